/*
 * Ranks cached records for eviction and keeps the candidates in a ring. EvictionClock::Now takes
 * one snapshot of the counters, and SortStrided passes it to EvictsBefore so that a whole pass
 * compares against the same moment. Pushing takes a reference, popping hands it to the caller, and
 * sorting only permutes slots.
 */
#include "resource/handles/CacheSweepState.h"

#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/time/TimeSourceRegistry.h"

namespace {

constexpr float kScheduleSoon = 4.0f;
constexpr float kHotMargin = 0.5f;
constexpr uint32_t kOldAge = 120;

}  // namespace

EvictionClock EvictionClock::Now() {
    EvictionClock clock;
    clock.mFrame = EngineFrameCounters::GetFrameNumber();
    clock.mPreloadBatch = EngineFrameCounters::GetPreloadBatchNumber();
    clock.mGameTime = FrameTimer::Get().GetGameTime();
    return clock;
}

bool EvictionClock::IsStale(const HandleObjectInfo& info) const {
    // With current batch 5, a record of batch 3 is stale (3 + 1 < 5) and one of batch 4 is not;
    // batch 0 or below never is.
    return info.mPreloadBatch > 0 && info.mPreloadBatch + 1 < mPreloadBatch;
}

bool EvictionClock::GetScheduleDelta(const HandleObjectInfo& info, float* pOut) const {
    float sourceTime = 0.0f;
    if (info.mAsyncLockTime == 0.0f || !TimeSourceRegistry::GetTime(info.mAsyncLoadTag, &sourceTime))
        return false;
    *pOut = info.mAsyncLockTime - sourceTime;
    return true;
}

// The first rule that separates the two decides: staleness, then a schedule delta under
// kScheduleSoon (smaller first), then deadline and age.
bool EvictionClock::EvictsBefore(const HandleObjectInfo& a, const HandleObjectInfo& b) const {
    const bool staleA = IsStale(a);
    const bool staleB = IsStale(b);
    if (staleA != staleB)
        return staleA;

    float deltaA = 0.0f;
    float deltaB = 0.0f;
    const bool scheduledA = GetScheduleDelta(a, &deltaA);
    const bool scheduledB = GetScheduleDelta(b, &deltaB);
    if (scheduledA && deltaA < kScheduleSoon)
        return !scheduledB || deltaA < deltaB;
    if (scheduledB && deltaB < kScheduleSoon)
        return false;

    // At game time 10, a deadline of 10.6 is hot and 10.4 is not. Of two hot records the later
    // deadline goes first.
    const bool hotA = a.mAsyncLoadDeadline != 0.0f && a.mAsyncLoadDeadline > mGameTime + kHotMargin;
    const bool hotB = b.mAsyncLoadDeadline != 0.0f && b.mAsyncLoadDeadline > mGameTime + kHotMargin;
    // The cast turns a negative age, from a stamp ahead of mFrame, into a huge one that passes
    // kOldAge.
    const uint32_t ageA = static_cast<uint32_t>(GetAge(a));
    const uint32_t ageB = static_cast<uint32_t>(GetAge(b));
    if (!hotA && ageA >= kOldAge)
        return hotB || ageA < ageB;
    if (!hotB && ageB >= kOldAge)
        return false;
    if (hotA)
        return !hotB || a.mAsyncLoadDeadline > b.mAsyncLoadDeadline;
    if (hotB)
        return false;
    return ageA < ageB;
}

bool CacheSweepState::PushBack(HandleObjectInfo* info) {
    if (IsFull())
        return false;
    info->ModifyRefCount(1);
    info->mFlags |= eHandleEvictionQueued;
    // The tail wraps: head 4095 with two queued writes slot 1.
    mQueue[(mHead + mCount) % kQueueCapacity] = info;
    ++mCount;
    return true;
}

HandleObjectInfo* CacheSweepState::PopFront() {
    if (mCount == 0)
        return nullptr;
    HandleObjectInfo* info = mQueue[mHead];
    mQueue[mHead] = nullptr;
    mHead = (mHead + 1) % kQueueCapacity;
    --mCount;
    info->mFlags &= ~eHandleEvictionQueued;
    // The caller now owns the queue's reference and must release it, as Clear does.
    return info;
}

HandleObjectInfo* CacheSweepState::PopBack() {
    if (mCount == 0)
        return nullptr;
    HandleObjectInfo*& slot = At(mCount - 1);
    HandleObjectInfo* info = slot;
    slot = nullptr;
    --mCount;
    info->mFlags &= ~eHandleEvictionQueued;
    return info;
}

void CacheSweepState::Clear() {
    while (HandleObjectInfo* info = PopFront())
        info->ModifyRefCount(-1);
    mHead = 0;
    mSortOffset = 0;
    mWindowStart = 0;
}

void CacheSweepState::SortStrided(int32_t first, int32_t end, int32_t stride, const EvictionClock& clock) {
    if (first < 0 || end > mCount || first >= end || stride <= 0)
        return;
    // A pass orders at most one window's worth of records: no allocation.
    HandleObjectInfo* picked[kWindowSize];
    int32_t count = 0;
    // Stride 64 over a full ring picks 0, 64, up to 4032, exactly 64 records; stride 1 stops after
    // the first 64 positions.
    for (int32_t i = first; i < end && count < kWindowSize; i += stride)
        picked[count++] = At(i);
    // Insertion sort: stable, and safe with an order that is not strictly weak.
    for (int32_t i = 1; i < count; ++i) {
        HandleObjectInfo* moving = picked[i];
        int32_t j = i;
        for (; j > 0 && clock.EvictsBefore(*moving, *picked[j - 1]); --j)
            picked[j] = picked[j - 1];
        picked[j] = moving;
    }
    // Writes back to the same positions, so records between the strides stay put.
    for (int32_t i = first, next = 0; next < count; i += stride)
        At(i) = picked[next++];
}
