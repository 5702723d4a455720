#pragma once
// A lock with one condition to wait on, timed against the monotonic clock so that time-outs
// do not move when the wall clock is set. Events and semaphores are built on it.
#include <pthread.h>
#include <time.h>

#include <cstdint>

// Time-out that never expires, as the waits of the original platform spell it.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class SyncMonitor {
public:
    SyncMonitor();
    ~SyncMonitor();
    SyncMonitor(const SyncMonitor&) = delete;
    SyncMonitor& operator=(const SyncMonitor&) = delete;

    void Lock() { pthread_mutex_lock(&mMutex); }
    void Unlock() { pthread_mutex_unlock(&mMutex); }
    // Wake one waiter, or every waiter; either may be called with or without the lock.
    void NotifyOne() { pthread_cond_signal(&mCondition); }
    void NotifyAll() { pthread_cond_broadcast(&mCondition); }

    // With the lock held: waits until `ready()` is true or `milliseconds` have passed
    // (kWaitForever never passes; 0 only tests). Returns the last answer of `ready()`, so a
    // state reached just as the time ran out still counts.
    template <class Ready>
    bool WaitFor(uint32_t milliseconds, Ready ready) {
        if (ready())
            return true;
        if (milliseconds == kWaitForever) {
            do
                pthread_cond_wait(&mCondition, &mMutex);
            while (!ready());
            return true;
        }
        if (milliseconds == 0)
            return false;
        const timespec deadline = DeadlineAfter(milliseconds);
        while (!ready()) {
            if (!WaitUntil(deadline))
                return ready();
        }
        return true;
    }

private:
    static timespec DeadlineAfter(uint32_t milliseconds);
    // False once the deadline has passed; may also return true without a notification.
    bool WaitUntil(const timespec& deadline);

    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
};

// Holds a monitor's lock for the lifetime of the guard.
class SyncMonitorGuard {
public:
    explicit SyncMonitorGuard(SyncMonitor& monitor) : mMonitor(monitor) { mMonitor.Lock(); }
    ~SyncMonitorGuard() { mMonitor.Unlock(); }
    SyncMonitorGuard(const SyncMonitorGuard&) = delete;
    SyncMonitorGuard& operator=(const SyncMonitorGuard&) = delete;

private:
    SyncMonitor& mMonitor;
};
