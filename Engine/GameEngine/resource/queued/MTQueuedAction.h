#pragma once
// Work that only the main thread may do, wrapped so that another thread can hand it over: the
// action is pushed on a queue of MTQueuedActionQueue, the main thread runs it when it pumps the
// queue, and the queuing thread may sleep until it is done. An action may carry a condition
// that must hold before it runs.
//
// Property reads for other threads are actions of their own (resource/propertyset/EnsureGetKeyValue.h).
//
// Actions are reference-counted (Ptr<MTQueuedAction>, atomic) and delete themselves when the
// last reference goes, on whichever thread drops it.
#include <atomic>
#include <cstdint>

#include "core/base/Ptr.h"
#include "resource/queued/MTQACondition.h"

class HandleBase;
class HandleObjectInfo;
class MTQueuedActionQueue;

class MTQueuedAction {
public:
    // Serial of an action that was never pushed.
    static constexpr int32_t kNoSerial = -999;

    MTQueuedAction();
    virtual ~MTQueuedAction();
    MTQueuedAction(const MTQueuedAction&) = delete;
    MTQueuedAction& operator=(const MTQueuedAction&) = delete;

    // The work; runs on the main thread.
    virtual void Run() = 0;
    // The action's result block, or null when it has none.
    virtual void* GetResult() { return nullptr; }
    // GetResult, for the collector of a completed action.
    void* GetResultValue() { return GetResult(); }

    // True without a condition, else the condition's answer.
    bool IsReady() const;
    // Run, then mark the action done; an action that was pushed (it carries a serial) is handed
    // to its owning queue (NotifyCompleted), which keeps it for collection and wakes its waiter.
    void RunAndComplete();
    // Hands `action` to the plain queue and blocks until the main thread ran it (on the main
    // thread it runs at once, since nothing else would run it). Answers the action's serial,
    // kNoSerial for a null action.
    static int32_t QueueAndWait(const Ptr<MTQueuedAction>& action);
    // Replaces the condition (null: always ready), releasing the old one.
    void SetCondition(Ptr<MTQACondition> condition);

    int32_t GetSerial() const { return mSerial.load(std::memory_order_acquire); }
    void SetSerial(int32_t serial) { mSerial.store(serial, std::memory_order_release); }
    bool IsDone() const { return mbDone.load(std::memory_order_acquire); }
    void MarkDone() { mbDone.store(true, std::memory_order_release); }
    // Whether the action was dropped from a queue without running (shutdown).
    bool IsDropped() const { return mbDropped.load(std::memory_order_acquire); }
    void MarkDropped() { mbDropped.store(true, std::memory_order_release); }
    MTQueuedActionQueue* GetOwningQueue() const { return mpOwningQueue; }

    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(MTQueuedAction* action, int delta) {
        if (action->mRefCount.Modify(delta) == 0)
            delete action;
    }

private:
    AtomicRefCount mRefCount;
    MTQueuedActionQueue* mpOwningQueue;
    Ptr<MTQACondition> mpCondition;
    std::atomic<int32_t> mSerial{kNoSerial};
    std::atomic<bool> mbDone{false};
    std::atomic<bool> mbDropped{false};
};

// Loads a record on the main thread. The record is not counted: the queuing thread waits for
// the action and keeps the record alive meanwhile.
template <class T>
class EnsureIsLoaded;

template <>
class EnsureIsLoaded<HandleObjectInfo> final : public MTQueuedAction {
public:
    explicit EnsureIsLoaded(HandleObjectInfo* info) : mpInfo(info) {}
    // HandleObjectInfo::Load without a cipher; a failure shows in the record's flags.
    void Run() override;

private:
    HandleObjectInfo* mpInfo;
};

// Reverts the resource of a handle on the main thread; the handle is kept by the waiting caller.
class EnsureHandleObjectInfoReverted final : public MTQueuedAction {
public:
    EnsureHandleObjectInfoReverted(HandleBase* handle, int32_t userWord) : mpHandle(handle), mUserWord(userWord) {}
    // HandleBase::Revert; nothing for a null handle pointer.
    void Run() override;

private:
    HandleBase* mpHandle;
    [[maybe_unused]] int32_t mUserWord;  // carried with the request; reverting does not read it
};

// Does nothing: queued and waited for, it returns once every action before it has run.
class EnsureSkip final : public MTQueuedAction {
public:
    void Run() override {}
};
