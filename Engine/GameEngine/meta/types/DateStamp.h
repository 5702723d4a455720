#pragma once
// DateStamp: a local calendar time as the fields of the C library's broken-down time, cut to
// small widths: seconds, minutes, hours, day of the month, month (0-11), years since 1900
// (one byte: 1900 to 2155), day of the week (0 = Sunday), then the day of the year (0-365)
// and the daylight-saving flag. All zero is the unset stamp. Resource directories report file
// times with it; it is a plain value and is stored by the meta system like any other member.
//
// Described with the members mSec, mMin, mHour, mMday, mMon, mYear, mWday (uint8), mYday
// (uint16) and mIsdst (uint8), in this order.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct DateStamp {
    uint8_t mSec = 0;
    uint8_t mMin = 0;
    uint8_t mHour = 0;
    uint8_t mMday = 0;
    uint8_t mMon = 0;
    uint8_t mYear = 0;
    uint8_t mWday = 0;
    uint16_t mYday = 0;
    uint8_t mIsdst = 0;

    // The local time of `seconds` since 1970 (UTC). A time the local-time conversion rejects
    // gives the unset stamp.
    static DateStamp FromTime(int64_t seconds);
    // A file time: 100-nanosecond ticks since 1 January 1601 (UTC).
    static DateStamp FromFileTime(uint64_t fileTime);
    static DateStamp Now();

    bool IsUnset() const { return *this == DateStamp(); }
    bool operator==(const DateStamp& other) const = default;
};

KV_META_STRUCT_NAME(DateStamp)
KV_META_DECLARE_TYPE(DateStamp)
