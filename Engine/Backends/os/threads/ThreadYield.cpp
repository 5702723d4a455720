/*
 * Thin wrappers over the scheduler, nanosleep and the processor's spin hint.
 */
#include "os/threads/ThreadYield.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

void SleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes back the time left, so
    // the loop sleeps only the remainder.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void YieldThread() {
    sched_yield();
}

void PauseProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
