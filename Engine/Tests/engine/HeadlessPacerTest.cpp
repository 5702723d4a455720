#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/HeadlessPacer.h"

namespace {

// A clock that moves only when the pacer sleeps or the test says a pass took time.
double gNow = 0.0;
std::vector<uint32_t> gSleeps;

double FakeClock() {
    return gNow;
}

void FakeSleep(uint32_t milliseconds) {
    gSleeps.push_back(milliseconds);
    gNow += milliseconds / 1000.0;
}

class HeadlessPacerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 100.0;
        gSleeps.clear();
    }
    // Runs `passes` passes of `work` seconds each at `rate`; answers the seconds they took.
    double Run(HeadlessPacer& pacer, int passes, double work, float rate) {
        const double start = gNow;
        for (int i = 0; i < passes; ++i) {
            gNow += work;
            pacer.Pace(rate);
        }
        return gNow - start;
    }
};

TEST_F(HeadlessPacerTest, PassesFollowTheFrameRate) {
    struct Case {
        float mRate;
        double mWork;
        double mMinSeconds;  // 120 passes
        double mMaxSeconds;
    };
    const Case cases[] = {
        {60.0f, 0.001, 1.98, 2.03},   // light passes wait: 120 frames take two seconds
        {30.0f, 0.005, 3.95, 4.03},
        {60.0f, 0.020, 2.39, 2.41},   // passes slower than a frame never wait
        {0.0f, 0.001, 0.119, 0.121},  // 0: unpaced
        {-5.0f, 0.001, 0.119, 0.121},
    };
    for (const Case& c : cases) {
        HeadlessPacer pacer(&FakeClock, &FakeSleep);
        gSleeps.clear();
        const double seconds = Run(pacer, 120, c.mWork, c.mRate);
        EXPECT_GE(seconds, c.mMinSeconds) << c.mRate << " " << c.mWork;
        EXPECT_LE(seconds, c.mMaxSeconds) << c.mRate << " " << c.mWork;
        if (c.mWork >= 0.02 || !(c.mRate > 0.0f)) {
            EXPECT_TRUE(gSleeps.empty()) << c.mRate;
        }
    }
}

TEST_F(HeadlessPacerTest, AStallDoesNotMakeTheNextFramesRush) {
    HeadlessPacer pacer(&FakeClock, &FakeSleep);
    Run(pacer, 10, 0.001, 50.0f);
    gNow += 1.0;  // one pass stalls for a second
    pacer.Pace(50.0f);
    gSleeps.clear();
    const double seconds = Run(pacer, 50, 0.001, 50.0f);
    EXPECT_NEAR(seconds, 1.0, 0.03);
    EXPECT_EQ(gSleeps.size(), 50u);
}

TEST_F(HeadlessPacerTest, WithoutPreferencesTheRateIsSixty) {
    EXPECT_EQ(HeadlessPacer::GetPreferredFrameRate(), HeadlessPacer::kDefaultFrameRate);
    EXPECT_EQ(HeadlessPacer::kDefaultFrameRate, 60.0f);
}

}  // namespace
