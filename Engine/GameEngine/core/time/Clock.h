#pragma once
// Wall-clock time: the calendar time of now, for save-game stamps, logs and the like. Frame
// timing uses the monotonic clocks of Timer and FrameTimer instead, which setting the wall
// clock does not move.
#include <cstdint>

#include "os/system/SystemTime.h"

class Clock {
public:
    // Seconds since 1970-01-01 00:00 UTC.
    static int64_t GetUnixTime();
    // The broken-down local time of now. When the system cannot give it, every field is 0
    // (and the year, month and day 1970, 1 and 1).
    static LocalTime GetLocalTime();
};
