/*
 * Forwards wall-clock queries to the os layer, with a fixed date standing in for a failed
 * local-time query.
 */
#include "core/time/Clock.h"

int64_t Clock::GetUnixTime() {
    return ::GetUnixTime();
}

LocalTime Clock::GetLocalTime() {
    LocalTime now;
    if (!QueryLocalTime(&now)) {
        now = LocalTime{};
        now.mYear = 1970;
        now.mMonth = 1;
        now.mDay = 1;
    }
    return now;
}
