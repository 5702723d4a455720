#pragma once
// Conditions that hold a queued main-thread action back until they are true: a timer, a handle
// leaving the conditional queue's busy set, a record's asynchronous load finishing, and their
// AND, OR and NOT. Conditions are reference-counted like actions and take counted references
// to the conditions and handles they hold.
#include <cstdint>
#include <utility>

#include "core/base/Ptr.h"
#include "resource/handles/Handle.h"

class MTQueuedActionQueue;

class MTQACondition {
public:
    MTQACondition() = default;
    virtual ~MTQACondition() = default;
    MTQACondition(const MTQACondition&) = delete;
    MTQACondition& operator=(const MTQACondition&) = delete;

    // Whether the condition holds now; asked on the main thread.
    virtual bool IsTrue() const = 0;

    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(MTQACondition* condition, int delta) {
        if (condition->mRefCount.Modify(delta) == 0)
            delete condition;
    }

private:
    AtomicRefCount mRefCount;
};

class AlwaysTrueCondition final : public MTQACondition {
public:
    bool IsTrue() const override { return true; }
};

// True once `seconds` have passed since the condition was made (0 holds at once).
class TimerCondition final : public MTQACondition {
public:
    explicit TimerCondition(float seconds);
    bool IsTrue() const override;

private:
    float mSeconds;
    int64_t mStartCycles;
};

// True when the handle is not in the queue's busy-handle set.
class HandleFreeCondition final : public MTQACondition {
public:
    HandleFreeCondition(const HandleBase& handle, MTQueuedActionQueue* queue) : mHandle(handle), mpQueue(queue) {}
    bool IsTrue() const override;

private:
    HandleBase mHandle;
    MTQueuedActionQueue* mpQueue;
};

// True when the handle's record has no pending asynchronous load; a null handle is complete.
class AsyncLoadingOfHandleComplete final : public MTQACondition {
public:
    explicit AsyncLoadingOfHandleComplete(const HandleBase& handle) : mHandle(handle) {}
    bool IsTrue() const override;

private:
    HandleBase mHandle;
};

// a and then b (b is not asked when a fails). A null inner condition counts as true.
class ANDCondition final : public MTQACondition {
public:
    ANDCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b) : mpA(std::move(a)), mpB(std::move(b)) {}
    bool IsTrue() const override;

private:
    Ptr<MTQACondition> mpA;
    Ptr<MTQACondition> mpB;
};

// a, or else b. A null inner condition counts as true.
class ORCondition final : public MTQACondition {
public:
    ORCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b) : mpA(std::move(a)), mpB(std::move(b)) {}
    bool IsTrue() const override;

private:
    Ptr<MTQACondition> mpA;
    Ptr<MTQACondition> mpB;
};

// The inner condition does not hold. A null inner condition counts as true (so NOT is false).
class NOTCondition final : public MTQACondition {
public:
    explicit NOTCondition(Ptr<MTQACondition> inner) : mpInner(std::move(inner)) {}
    bool IsTrue() const override;

private:
    Ptr<MTQACondition> mpInner;
};

// Makers of the conditions above. Each answers null only when no memory is left; a null
// condition counts as always true wherever a condition is expected.
Ptr<MTQACondition> MakeAlwaysTrueCondition();
// Reads the performance counter now.
Ptr<MTQACondition> MakeTimerCondition(float seconds);
// Bound to the conditional queue.
Ptr<MTQACondition> MakeHandleFreeCondition(const HandleBase& handle);
Ptr<MTQACondition> MakeAsyncLoadingOfHandleComplete(const HandleBase& handle);
Ptr<MTQACondition> MakeANDCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b);
Ptr<MTQACondition> MakeORCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b);
Ptr<MTQACondition> MakeNOTCondition(Ptr<MTQACondition> a);
