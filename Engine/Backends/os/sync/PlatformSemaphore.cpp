/*
 * Adapts signed counts to the unsigned SyncSemaphore and makes posts and waits fail at once when
 * the initial count was negative.
 */
#include "os/sync/PlatformSemaphore.h"

PlatformSemaphore::PlatformSemaphore(int32_t initialCount)
    : mSemaphore(initialCount > 0 ? uint32_t(initialCount) : 0u, uint32_t(kMaximum)), mbCreated(initialCount >= 0) {}

bool PlatformSemaphore::Post(int32_t count) {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    return mbCreated && count > 0 && mSemaphore.Release(uint32_t(count));
}

void PlatformSemaphore::WaitInfinite() {
    if (mbCreated)
        mSemaphore.Wait();
}

bool PlatformSemaphore::Wait(uint32_t milliseconds) {
    return mbCreated && mSemaphore.WaitFor(milliseconds);
}

void PlatformWaitInfinite(PlatformSemaphore& semaphore) {
    semaphore.WaitInfinite();
}
