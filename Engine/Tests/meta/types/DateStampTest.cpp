/*
 * Checks how DateStamp breaks a time into calendar fields and how the type is described to the
 * meta layer. The time test pins the local zone to UTC first, because the fields are in local time
 * and would otherwise vary with the machine.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "meta/types/DateStamp.h"
#include "support/host/ScopedEnvironment.h"

namespace {

// Local time is UTC while it lives.
class DateStampUtc {
public:
    DateStampUtc() {
        // The variable has to be set before tzset, which makes the C library read TZ again.
        mEnvironment.Set("TZ", "UTC");
        tzset();
    }
    ~DateStampUtc() { tzset(); }

private:
    ScopedEnvironment mEnvironment;
};

}  // namespace

TEST(DateStamp, TheFieldsOfTheLocalTime) {
    DateStampUtc utc;
    EXPECT_TRUE(DateStamp().IsUnset());
    // The fields count as in the C library's tm: years from 1900, months and days of the year from
    // 0, weekdays from Sunday as 0. So 1970 gives 70, January 0 and Thursday 4.
    const DateStamp epoch = DateStamp::FromTime(0);  // Thursday 1 January 1970
    EXPECT_EQ(epoch.mYear, 70);
    EXPECT_EQ(epoch.mMon, 0);
    EXPECT_EQ(epoch.mMday, 1);
    EXPECT_EQ(epoch.mWday, 4);
    EXPECT_EQ(epoch.mYday, 0);
    EXPECT_EQ(epoch.mHour, 0);
    // 2024-12-31 23:59:58, a leap year's last day.
    const DateStamp late = DateStamp::FromTime(1735689598);
    EXPECT_EQ(late.mYear, 124);
    EXPECT_EQ(late.mMon, 11);
    EXPECT_EQ(late.mMday, 31);
    // The 366th day of a leap year, counted from 0. The value exceeds 255, so this field cannot be
    // stored in 8 bits.
    EXPECT_EQ(late.mYday, 365);
    EXPECT_EQ(late.mHour, 23);
    EXPECT_EQ(late.mMin, 59);
    EXPECT_EQ(late.mSec, 58);
    EXPECT_EQ(late.mWday, 2);
    // File times count 100-nanosecond ticks from 1601.
    EXPECT_EQ(DateStamp::FromFileTime(116444736000000000ull), epoch);
    // The offset is 1735689598 seconds times 10,000,000 ticks, added to the tick count of 1970.
    EXPECT_EQ(DateStamp::FromFileTime(116444736000000000ull + 17356895980000000ull), late);
    EXPECT_FALSE(DateStamp::Now().IsUnset());
}

TEST(DateStamp, DescribedWithNineMembersInFieldOrder) {
    MetaClassDescription* desc = GetTypeDescription<DateStamp>();
    std::vector<std::string> names, types;
    for (const MetaMemberRecord* m = desc->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.emplace_back(m->mpName);
        types.emplace_back(m->mpMemberDesc->mpTypeInfoName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mSec", "mMin", "mHour", "mMday", "mMon", "mYear", "mWday", "mYday",
                                               "mIsdst"}));
    // Only mYday is 16 bits wide.
    EXPECT_EQ(types, (std::vector<std::string>{"uint8", "uint8", "uint8", "uint8", "uint8", "uint8", "uint8", "uint16",
                                               "uint8"}));
    EXPECT_STREQ(desc->mpTypeInfoName, "struct DateStamp");
}
