#include <gtest/gtest.h>

#include <cstdint>

#include "os/system/SystemTime.h"
#include "os/threads/ThreadYield.h"

TEST(SystemTime, HighResolutionCounterNeverGoesBack) {
    EXPECT_GE(GetHighResolutionFrequency(), 1000000u);  // finer than a microsecond
    EXPECT_EQ(GetHighResolutionFrequency(), GetHighResolutionFrequency());
    uint64_t previous = ReadHighResolutionCounter();
    for (int i = 0; i < 100000; ++i) {
        const uint64_t now = ReadHighResolutionCounter();
        ASSERT_GE(now, previous) << i;
        previous = now;
    }
}

TEST(SystemTime, ClocksMeasureASleep) {
    const uint64_t counterStart = ReadHighResolutionCounter();
    const uint32_t millisecondStart = ReadMillisecondTimer();
    SleepMilliseconds(50);
    const double seconds = double(ReadHighResolutionCounter() - counterStart) / double(GetHighResolutionFrequency());
    const uint32_t milliseconds = ReadMillisecondTimer() - millisecondStart;  // unsigned, as callers take it
    EXPECT_GE(seconds, 0.049);
    EXPECT_LT(seconds, 30.0);
    EXPECT_GE(milliseconds, 49u);
    EXPECT_LT(milliseconds, 30000u);
}

TEST(SystemTime, LocalTimeFieldsAreInRange) {
    LocalTime now;
    ASSERT_TRUE(QueryLocalTime(&now));
    EXPECT_GE(now.mYear, 2020);
    EXPECT_GE(now.mMonth, 1);
    EXPECT_LE(now.mMonth, 12);
    EXPECT_GE(now.mDay, 1);
    EXPECT_LE(now.mDay, 31);
    EXPECT_GE(now.mDayOfWeek, 0);
    EXPECT_LE(now.mDayOfWeek, 6);
    EXPECT_GE(now.mHour, 0);
    EXPECT_LE(now.mHour, 23);
    EXPECT_GE(now.mMinute, 0);
    EXPECT_LE(now.mMinute, 59);
    EXPECT_GE(now.mSecond, 0);
    EXPECT_LE(now.mSecond, 60);
    EXPECT_GE(now.mMillisecond, 0);
    EXPECT_LE(now.mMillisecond, 999);
    EXPECT_GE(now.mDayOfYear, 0);
    EXPECT_LE(now.mDayOfYear, 365);
    EXPECT_GT(GetUnixTime(), int64_t(1577836800));  // after 2020-01-01
    { // No record to fill.
        EXPECT_FALSE(QueryLocalTime(nullptr));
    }
}
