/*
 * Counts failed attempts, so that short waits spin and longer ones sleep.
 */
#include "core/threads/SpinFlag.h"

#include "os/threads/ThreadYield.h"

void SpinFlag::Lock() {
    int32_t failed = 0;
    while (!TryLock()) {
        if (failed > kSpinsBeforeSleep)
            SleepMilliseconds(1);
        else
            ++failed;
    }
}
