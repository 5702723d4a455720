#pragma once
// A counting semaphore in place of a Win32 semaphore: each wait takes one count, released
// counts are kept until taken, so no wake-up is lost.
#include <cstdint>

#include "os/sync/SyncMonitor.h"

class SyncSemaphore {
public:
    static constexpr uint32_t kDefaultMaximum = 0x7FFFFFFF;

    // Starts with `initialCount` counts, which is cut to `maximum`.
    explicit SyncSemaphore(uint32_t initialCount, uint32_t maximum = kDefaultMaximum)
        : mCount(initialCount < maximum ? initialCount : maximum), mMaximum(maximum) {}
    SyncSemaphore(const SyncSemaphore&) = delete;
    SyncSemaphore& operator=(const SyncSemaphore&) = delete;

    // Adds `count` counts. Returns false and changes nothing when `count` is 0 or the total
    // would pass the maximum.
    bool Release(uint32_t count = 1);
    // Takes one count, waiting without time-out while there is none.
    void Wait();
    // Takes one count, waiting at most `milliseconds` (0 polls, kWaitForever never gives up).
    // False on time-out, with nothing taken.
    bool WaitFor(uint32_t milliseconds);
    bool TryWait() { return WaitFor(0); }

    // The counts not yet taken; already stale when another thread uses the semaphore.
    uint32_t GetCount();
    uint32_t GetMaximum() const { return mMaximum; }

private:
    SyncMonitor mMonitor;
    uint32_t mCount;
    const uint32_t mMaximum;
};
