#pragma once
// The system's clocks, in place of QueryPerformanceCounter / QueryPerformanceFrequency,
// timeGetTime and the local-time query.
#include <cstdint>

// Ticks of the monotonic high-resolution counter: never goes back, not moved by setting the
// wall clock. Elapsed seconds are (later - earlier) / GetHighResolutionFrequency().
uint64_t ReadHighResolutionCounter();
// Ticks per second of ReadHighResolutionCounter; constant for the whole process.
uint64_t GetHighResolutionFrequency();

// Milliseconds of the monotonic clock as a 32-bit count that wraps every 49.7 days; take the
// difference of two readings as unsigned.
uint32_t ReadMillisecondTimer();

// Seconds since 1970-01-01 00:00 UTC.
int64_t GetUnixTime();

// Broken-down local time, with the fields of the standard library's `tm` in familiar units.
struct LocalTime {
    int32_t mYear = 0;          // e.g. 2024
    int32_t mMonth = 0;         // 1-12
    int32_t mDayOfWeek = 0;     // 0 = Sunday
    int32_t mDay = 0;           // 1-31
    int32_t mHour = 0;          // 0-23
    int32_t mMinute = 0;        // 0-59
    int32_t mSecond = 0;        // 0-60 (a leap second)
    int32_t mMillisecond = 0;   // 0-999
    int32_t mDayOfYear = 0;     // 0-365
    bool mbDaylightSaving = false;
};

// Fills `pOut` with the local time of now. False, leaving `pOut` untouched, when the system
// cannot give it.
bool QueryLocalTime(LocalTime* pOut);
