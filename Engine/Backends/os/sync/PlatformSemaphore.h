#pragma once
// The engine's counting semaphore (maximum 0x7FFFFFFF counts). The job workers sleep on one
// each; the thread pool counts its wake-ups with one. Any thread may post or wait.
#include <cstdint>

#include "os/sync/SyncSemaphore.h"

class PlatformSemaphore {
public:
    static constexpr int32_t kMaximum = 0x7FFFFFFF;

    // Creates the semaphore with `initialCount` counts. A negative count creates nothing, as
    // the original platform refuses it: every wait then fails (the infinite one returns at
    // once) and posts do nothing.
    explicit PlatformSemaphore(int32_t initialCount);
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // Releases `count` counts. False, with nothing released, when `count` is not positive, the
    // total would pass the maximum, or the semaphore was not created.
    bool Post(int32_t count = 1);
    // Takes one count, waiting without time-out.
    void WaitInfinite();
    // Takes one count when one comes within `milliseconds` (0 polls, kWaitForever never gives
    // up); false on time-out.
    bool Wait(uint32_t milliseconds);
    // Takes one count when one is there now.
    bool TryWait() { return Wait(0); }

    bool IsCreated() const { return mbCreated; }

private:
    SyncSemaphore mSemaphore;
    bool mbCreated;
};

// Takes one count of the semaphore, waiting without time-out.
void PlatformWaitInfinite(PlatformSemaphore& semaphore);
