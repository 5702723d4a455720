#pragma once
// One incremental eviction sweep of the handle object cache: where its walk over the table
// resumes, its pressure fraction and mode, and a fixed ring of candidate records kept in
// approximate eviction order (head first to go). Every queued record holds one reference and
// the flag eHandleEvictionQueued. Main thread only.
#include <cstdint>

#include "resource/handles/HandleObjectInfoTable.h"

// What the eviction order compares records against: the engine's counters of the moment.
struct EvictionClock {
    int32_t mFrame = 0;         // handle frame stamp
    int32_t mPreloadBatch = 0;  // current preload batch
    float mGameTime = 0.0f;     // seconds of game time

    // The counters as they stand now.
    static EvictionClock Now();

    // Stale: requested for a preload batch that is two or more batches old.
    bool IsStale(const HandleObjectInfo& info) const;
    // Seconds from now until the record's scheduled use on its time source; false when it has
    // no schedule (no registered source, or a seen time of 0).
    bool GetScheduleDelta(const HandleObjectInfo& info, float* pOut) const;
    // Frames since the record was last used.
    int32_t GetAge(const HandleObjectInfo& info) const { return mFrame - info.mLastUsedFrame; }
    // True when `a` should be evicted before `b`.
    bool EvictsBefore(const HandleObjectInfo& a, const HandleObjectInfo& b) const;
};

struct CacheSweepState {
    static constexpr int32_t kQueueCapacity = 4096;
    static constexpr int32_t kTrimThreshold = 0xE00;
    static constexpr int32_t kSortStride = 64;
    static constexpr int32_t kWindowSize = 64;

    enum Mode : int32_t {
        eMode_HeapTypes = 0,   // records whose type is not a video-memory type
        eMode_VideoTypes = 1,  // records of video-memory types
        eMode_All = 2,
    };

    CacheSweepState(float fraction, int32_t mode) : mFraction(fraction), mMode(mode) {}
    CacheSweepState(const CacheSweepState&) = delete;
    CacheSweepState& operator=(const CacheSweepState&) = delete;

    int32_t GetCount() const { return mCount; }
    bool IsFull() const { return mCount >= kQueueCapacity; }
    // The record at position `index` from the head.
    HandleObjectInfo*& At(int32_t index) { return mQueue[(mHead + index) % kQueueCapacity]; }
    // Takes a reference and the queued flag; false when the ring is full.
    bool PushBack(HandleObjectInfo* info);
    // Removes the head (or tail) record and returns it with the queue's reference still on
    // it; null when empty. The queued flag is cleared.
    HandleObjectInfo* PopFront();
    HandleObjectInfo* PopBack();
    // Releases every queued record and empties the ring.
    void Clear();
    // Sorts positions first, first + stride, ... below `end` in eviction order.
    void SortStrided(int32_t first, int32_t end, int32_t stride, const EvictionClock& clock);

    HandleObjectInfoTable::Cursor mCursor;
    int64_t mSortOffset = 0;
    int64_t mWindowStart = 0;
    int64_t mVisitBudget = 0;
    float mFraction;
    int32_t mMode;
    bool mbForced = false;

private:
    HandleObjectInfo* mQueue[kQueueCapacity] = {};
    int32_t mHead = 0;
    int32_t mCount = 0;
};
