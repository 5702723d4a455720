/*
 * Compares clock and counter readings with each other or with wide bounds, because the exact
 * values depend on the machine and the moment.
 */
#include <gtest/gtest.h>

#include "core/time/Clock.h"
#include "core/time/Timer.h"

TEST(Timer, CounterFrequencyAndItsReciprocal) {
    const uint64_t frequency = Timer::GetCyclesPerSecond();
    ASSERT_GT(frequency, 0u);
    EXPECT_DOUBLE_EQ(Timer::GetSecondsPerCycle() * double(frequency), 1.0);
    Timer::Initialize();  // again at application start: the same values
    EXPECT_EQ(Timer::GetCyclesPerSecond(), frequency);
    const uint64_t first = Timer::ReadCycles();
    // Two reads in a row may return the same count, so equality passes; only a step backwards
    // fails.
    EXPECT_GE(Timer::ReadCycles(), first);
}

TEST(Clock, WallClockIsPlausible) {
    EXPECT_GT(Clock::GetUnixTime(), int64_t(1600000000));  // after September 2020
    const LocalTime now = Clock::GetLocalTime();
    EXPECT_GE(now.mYear, 2020);
    EXPECT_GE(now.mMonth, 1);
    EXPECT_LE(now.mMonth, 12);
    EXPECT_GE(now.mDay, 1);
    EXPECT_LE(now.mDay, 31);
    EXPECT_LE(now.mHour, 23);
}
