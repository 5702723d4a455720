/*
 * Converts second counts and file times to broken-down local time and describes the resulting
 * fields to the meta system. FromFileTime and Now both reduce their input to seconds since 1970
 * and hand it to FromTime, the one place where the conversion and the narrowing happen. The result
 * therefore depends on the time zone of the machine.
 */
#include "meta/types/DateStamp.h"

#include <ctime>

#include "meta/reflection/values/IntrinsicTypes.h"

DateStamp DateStamp::FromTime(int64_t seconds) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The caller-supplied result struct avoids the shared static buffer of plain localtime.
    if (localtime_r(&value, &local) == nullptr)
        return DateStamp();
    DateStamp stamp;
    stamp.mSec = static_cast<uint8_t>(local.tm_sec);
    stamp.mMin = static_cast<uint8_t>(local.tm_min);
    stamp.mHour = static_cast<uint8_t>(local.tm_hour);
    stamp.mMday = static_cast<uint8_t>(local.tm_mday);
    stamp.mMon = static_cast<uint8_t>(local.tm_mon);
    // The C library already counts from 1900, so 2024 is kept as 124 and fits the byte.
    stamp.mYear = static_cast<uint8_t>(local.tm_year);
    stamp.mWday = static_cast<uint8_t>(local.tm_wday);
    // Day 365 of a leap year is beyond a byte's 255, hence the wider field.
    stamp.mYday = static_cast<uint16_t>(local.tm_yday);
    stamp.mIsdst = static_cast<uint8_t>(local.tm_isdst);
    return stamp;
}

DateStamp DateStamp::FromFileTime(uint64_t fileTime) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // Ticks become whole seconds first, dropping the fraction, and the cast to signed comes before
    // the subtraction so that times before 1970 turn negative instead of wrapping. For example,
    // 116444736010000000 ticks give 11644473601 seconds, which becomes 1.
    return FromTime(static_cast<int64_t>(fileTime / 10000000u) - kSecondsFrom1601To1970);
}

DateStamp DateStamp::Now() {
    return FromTime(static_cast<int64_t>(std::time(nullptr)));
}

namespace {

void DescribeDateStamp(MetaClassDescription* desc) {
    // Static storage keeps the records alive after this function returns; each Add below uses its
    // own element.
    static MetaMemberRecord sMembers[9];
    desc->mpLifecycle = &MetaStandardLifecycle<DateStamp>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mSec", offsetof(DateStamp, mSec), GetTypeDescription<uint8_t>());
    members.Add(sMembers[1], "mMin", offsetof(DateStamp, mMin), GetTypeDescription<uint8_t>());
    members.Add(sMembers[2], "mHour", offsetof(DateStamp, mHour), GetTypeDescription<uint8_t>());
    members.Add(sMembers[3], "mMday", offsetof(DateStamp, mMday), GetTypeDescription<uint8_t>());
    members.Add(sMembers[4], "mMon", offsetof(DateStamp, mMon), GetTypeDescription<uint8_t>());
    members.Add(sMembers[5], "mYear", offsetof(DateStamp, mYear), GetTypeDescription<uint8_t>());
    members.Add(sMembers[6], "mWday", offsetof(DateStamp, mWday), GetTypeDescription<uint8_t>());
    members.Add(sMembers[7], "mYday", offsetof(DateStamp, mYday), GetTypeDescription<uint16_t>());
    members.Add(sMembers[8], "mIsdst", offsetof(DateStamp, mIsdst), GetTypeDescription<uint8_t>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DateStamp>::Get() {
    return MetaBuildDescription<DateStamp>(&DescribeDateStamp);
}
