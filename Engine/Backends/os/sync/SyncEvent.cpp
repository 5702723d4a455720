/*
 * Keeps a flag under the monitor's lock; setting it wakes waiters, which test it again before they
 * return.
 */
#include "os/sync/SyncEvent.h"

void SyncEvent::Set() {
    SyncMonitorGuard guard(mMonitor);
    mbSet = true;
    if (mbAutoReset)
        mMonitor.NotifyOne();
    else
        mMonitor.NotifyAll();
}

void SyncEvent::Reset() {
    SyncMonitorGuard guard(mMonitor);
    mbSet = false;
}

void SyncEvent::Wait() {
    WaitFor(kWaitForever);
}

bool SyncEvent::WaitFor(uint32_t milliseconds) {
    SyncMonitorGuard guard(mMonitor);
    if (!mMonitor.WaitFor(milliseconds, [this] { return mbSet; }))
        return false;
    // Cleared under the same lock as the test, so two waiters cannot both pass on one set.
    if (mbAutoReset)
        mbSet = false;
    return true;
}
