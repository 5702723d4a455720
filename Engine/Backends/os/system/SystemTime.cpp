/*
 * Reads the monotonic clock for the counter and the millisecond timer, and the wall clock for Unix
 * and local time; readings of the two must not be subtracted from each other.
 */
#include "os/system/SystemTime.h"

#include <time.h>

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;

uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * kNanosecondsPerSecond + uint64_t(now.tv_nsec);
}
}  // namespace

uint64_t ReadHighResolutionCounter() {
    return MonotonicNanoseconds();
}

uint64_t GetHighResolutionFrequency() {
    return kNanosecondsPerSecond;
}

uint32_t ReadMillisecondTimer() {
    // Dividing before the cut to 32 bits makes the wrap fall at 2^32 ms, where the count restarts
    // at 0.
    return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000ull);
}

int64_t GetUnixTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec);
}

bool QueryLocalTime(LocalTime* pOut) {
    timespec now{};
    tm fields{};
    if (pOut == nullptr || clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &fields) == nullptr)
        return false;
    // `tm` counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    pOut->mYear = fields.tm_year + 1900;
    pOut->mMonth = fields.tm_mon + 1;
    pOut->mDayOfWeek = fields.tm_wday;
    pOut->mDay = fields.tm_mday;
    pOut->mHour = fields.tm_hour;
    pOut->mMinute = fields.tm_min;
    pOut->mSecond = fields.tm_sec;
    pOut->mMillisecond = static_cast<int32_t>(now.tv_nsec / 1000000L);
    pOut->mDayOfYear = fields.tm_yday;
    // tm_isdst is negative when unknown, which counts as no daylight saving.
    pOut->mbDaylightSaving = fields.tm_isdst > 0;
    return true;
}
