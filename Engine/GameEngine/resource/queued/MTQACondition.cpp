/*
 * Answers whether a queued action may run yet, through leaf conditions that look at the clock, the
 * busy-handle set or a record, and combinators that ask other conditions. Nothing is cached: each
 * IsTrue call looks at the current state again, so an answer can change between two pumps.
 */
#include "resource/queued/MTQACondition.h"

#include <new>

#include "core/time/Timer.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/queued/MTQueuedActionQueue.h"

TimerCondition::TimerCondition(float seconds) : mSeconds(seconds), mStartCycles(int64_t(Timer::ReadCycles())) {}

bool TimerCondition::IsTrue() const {
    const int64_t elapsed = int64_t(Timer::ReadCycles()) - mStartCycles;
    // Compared in double, since a cycle count soon outgrows the precision of a float. With 0.5
    // seconds, an elapsed 0.4 answers false and 0.5 or more answers true.
    return double(mSeconds) <= double(elapsed) * Timer::GetSecondsPerCycle();
}

bool HandleFreeCondition::IsTrue() const {
    return mpQueue == nullptr || !mpQueue->IsHandleBusy(mHandle);
}

bool AsyncLoadingOfHandleComplete::IsTrue() const {
    const HandleObjectInfo* info = mHandle.GetHandleObjectInfo();
    return info == nullptr || !info->HasAsyncLoad();
}

namespace {

bool Holds(const Ptr<MTQACondition>& condition) {
    // The combinators ask through here, so that a null child means "no restriction", as a null
    // condition does on an action.
    return !condition || condition->IsTrue();
}

}  // namespace

bool ANDCondition::IsTrue() const {
    return Holds(mpA) && Holds(mpB);
}

bool ORCondition::IsTrue() const {
    return Holds(mpA) || Holds(mpB);
}

bool NOTCondition::IsTrue() const {
    return !Holds(mpInner);
}

Ptr<MTQACondition> MakeAlwaysTrueCondition() {
    return Ptr<MTQACondition>(new AlwaysTrueCondition);
}

Ptr<MTQACondition> MakeTimerCondition(float seconds) {
    return Ptr<MTQACondition>(new TimerCondition(seconds));
}

Ptr<MTQACondition> MakeHandleFreeCondition(const HandleBase& handle) {
    // Marks made with MarkHandleBusy on the plain queue are not seen by this condition, as each
    // queue has its own busy set.
    return Ptr<MTQACondition>(new HandleFreeCondition(handle, &MTQueuedActionQueue::GetConditional()));
}

Ptr<MTQACondition> MakeAsyncLoadingOfHandleComplete(const HandleBase& handle) {
    return Ptr<MTQACondition>(new AsyncLoadingOfHandleComplete(handle));
}

Ptr<MTQACondition> MakeANDCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b) {
    return Ptr<MTQACondition>(new ANDCondition(std::move(a), std::move(b)));
}

Ptr<MTQACondition> MakeORCondition(Ptr<MTQACondition> a, Ptr<MTQACondition> b) {
    return Ptr<MTQACondition>(new ORCondition(std::move(a), std::move(b)));
}

Ptr<MTQACondition> MakeNOTCondition(Ptr<MTQACondition> a) {
    return Ptr<MTQACondition>(new NOTCondition(std::move(a)));
}
