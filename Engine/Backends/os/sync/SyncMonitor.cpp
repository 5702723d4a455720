/*
 * Sets up the mutex and condition and turns relative time-outs into absolute deadlines on the
 * monotonic clock.
 */
#include "os/sync/SyncMonitor.h"

#include <cerrno>

SyncMonitor::SyncMonitor() {
    // Neither call can fail with these attributes on this system.
    pthread_mutex_init(&mMutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must match the clock read in DeadlineAfter; the default is the realtime clock, against which
    // these deadlines would be meaningless.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&mCondition, &attributes);
    pthread_condattr_destroy(&attributes);
}

SyncMonitor::~SyncMonitor() {
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

timespec SyncMonitor::DeadlineAfter(uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // pthread_cond_timedwait rejects nanoseconds of a full second or more, so they carry over:
    // 2500 ms from 10 s 700000000 ns gives 12 s 1200000000 ns, then 13 s 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

bool SyncMonitor::WaitUntil(const timespec& deadline) {
    return pthread_cond_timedwait(&mCondition, &mMutex, &deadline) != ETIMEDOUT;
}
