#pragma once
#include <cstdint>

// Sleeps the calling thread for `milliseconds` (0 gives up the rest of its time slice).
void SleepMilliseconds(uint32_t milliseconds);
// Lets another ready thread run; returns at once when there is none.
void YieldThread();
// Tells the processor that the caller is spinning, so a spin-wait costs less power and leaves
// the core's resources to its sibling thread. Returns at once.
void PauseProcessor();
