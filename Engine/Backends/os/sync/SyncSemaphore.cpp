/*
 * Counts under the monitor's lock: a release adds counts and wakes waiters, and a wait takes one.
 */
#include "os/sync/SyncSemaphore.h"

bool SyncSemaphore::Release(uint32_t count) {
    SyncMonitorGuard guard(mMonitor);
    // Subtracting avoids the wrap that mCount + count could have. With a maximum of 10 and 8
    // counts held, releasing 3 is refused whole, since only 2 fit.
    if (count == 0 || count > mMaximum - mCount)
        return false;
    mCount += count;
    // Several counts can satisfy several waiters, so all are woken; those that find none left
    // sleep again.
    if (count == 1)
        mMonitor.NotifyOne();
    else
        mMonitor.NotifyAll();
    return true;
}

void SyncSemaphore::Wait() {
    WaitFor(kWaitForever);
}

bool SyncSemaphore::WaitFor(uint32_t milliseconds) {
    SyncMonitorGuard guard(mMonitor);
    if (!mMonitor.WaitFor(milliseconds, [this] { return mCount > 0; }))
        return false;
    // Still under the lock that covered the test, so the count cannot drop below 0.
    --mCount;
    return true;
}

uint32_t SyncSemaphore::GetCount() {
    SyncMonitorGuard guard(mMonitor);
    return mCount;
}
