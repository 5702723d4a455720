#pragma once
// A counting semaphore for one waiting thread that spins briefly before it sleeps. A post to
// a waiter that has not gone to sleep yet costs one atomic add and no system call, so a
// worker handed its next job within a microsecond or two of going idle never sleeps at all;
// one that stays idle longer sleeps, leaving the processor to other threads. Each post is
// taken by exactly one wait, as with PlatformSemaphore.
#include <atomic>
#include <cstdint>

#include "os/threads/ThreadYield.h"

class SpinSemaphore {
public:
    // Processor pauses a wait spends looking for a post before it sleeps: a few microseconds
    // at most (a pause takes some 10 to 40 ns). Longer spins only burn the processor of a
    // worker with nothing to do, and the time of the threads that would run there instead.
    static constexpr int32_t kSpins = 100;

    SpinSemaphore() = default;
    SpinSemaphore(const SpinSemaphore&) = delete;
    SpinSemaphore& operator=(const SpinSemaphore&) = delete;

    // Adds one count, waking the waiter if it sleeps. The semaphore must outlive the call.
    void Post() {
        if (mCount.fetch_add(1, std::memory_order_acq_rel) < 0) {
            mWakes.fetch_add(1, std::memory_order_release);
            mWakes.notify_one();
        }
    }

    // Takes one count, spinning for a while, then sleeping without time-out.
    void Wait() {
        for (int32_t spin = 0; spin < kSpins; ++spin) {
            int32_t count = mCount.load(std::memory_order_relaxed);
            if (count > 0 && mCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire))
                return;
            PauseProcessor();
        }
        if (mCount.fetch_sub(1, std::memory_order_acq_rel) > 0)
            return;
        // The count went negative: the next post hands over a wake, taken here. The wait is
        // a bare futex wait where the platform has one: no lock between poster and waiter.
        for (;;) {
            int32_t wakes = mWakes.load(std::memory_order_acquire);
            if (wakes > 0 && mWakes.compare_exchange_weak(wakes, wakes - 1, std::memory_order_acquire))
                return;
            if (wakes == 0)
                mWakes.wait(0, std::memory_order_acquire);
        }
    }

private:
    std::atomic<int32_t> mCount{0};  // posts not yet taken; -1 while the waiter sleeps
    std::atomic<int32_t> mWakes{0};  // posts made to a sleeping waiter, not yet taken
};
