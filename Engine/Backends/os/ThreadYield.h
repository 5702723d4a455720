#pragma once
#include <cstdint>

// Sleeps the calling thread for `milliseconds` (0 gives up the rest of its time slice).
void SleepMilliseconds(uint32_t milliseconds);
// Lets another ready thread run; returns at once when there is none.
void YieldThread();
