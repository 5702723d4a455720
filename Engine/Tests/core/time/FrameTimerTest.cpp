#include <gtest/gtest.h>

#include <vector>

#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "support/engine/FakeFrameClock.h"

namespace {

// A timer whose previous-frame stamp is the fake clock's now.
struct FrameFixture {
    FakeFrameClock mClock;
    FrameTimer mTimer{mClock};
    FrameFixture() { mTimer.MarkFrameClock(); }

    // Runs one frame that took `milliseconds`.
    void Frame(uint32_t milliseconds, float minimum = 0.0f) {
        mClock.Advance(milliseconds);
        mTimer.Update(minimum);
    }
};

}  // namespace

TEST(FrameTimer, ClampsThenScalesTheStep) {
    struct Case {
        uint32_t mMilliseconds;
        float mTimeScale;
        float mStep;
    };
    const Case cases[] = {
        {7000, 1.0f, 0.0f},    // a stall advances nothing
        {5001, 1.0f, 0.0f},
        {5000, 1.0f, 0.1f},    // exactly 5 s is not a stall, only too long
        {250, 1.0f, 0.1f},
        {100, 1.0f, 0.1f},
        {50, 0.5f, 0.025f},    // the scale comes after the clamp
        {250, 2.0f, 0.2f},
        {16, 1.0f, 0.016f},
        {0, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mMilliseconds << " ms at scale " << c.mTimeScale);
        FrameFixture f;
        f.mTimer.SetTimeScale(c.mTimeScale);
        f.Frame(c.mMilliseconds);
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), float(c.mMilliseconds) * 0.001f);
        EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), c.mStep);
        EXPECT_EQ(f.mTimer.GetFrameCount(), 1);
    }
}

// A fixed step replaces whatever the clock measured (a stall too), before the time scale;
// 0 measures again.
TEST(FrameTimer, AFixedStepIgnoresTheClock) {
    FrameFixture f;
    f.mTimer.SetFixedStep(1.0f / 30.0f);
    for (uint32_t milliseconds : {0u, 16u, 250u, 7000u}) {
        f.Frame(milliseconds);
        EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), 1.0f / 30.0f) << milliseconds;
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), float(milliseconds) * 0.001f);
    }
    f.mTimer.SetTimeScale(2.0f);
    f.Frame(5);
    EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), 2.0f / 30.0f);
    f.mTimer.SetTimeScale(1.0f);
    f.mTimer.SetFixedStep(0.0f);
    f.Frame(16);
    EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), 0.016f);
}

TEST(FrameTimer, WrappedClockGivesAZeroStep) {
    FakeFrameClock clock(0xFFFFFFF0u);
    FrameTimer timer(clock);
    timer.MarkFrameClock();
    clock.Advance(0x20);  // wraps to 0x10
    timer.Update();
    EXPECT_EQ(timer.GetFrameTime(), 0.0f);
    clock.Advance(16);  // measured from the stamp after the wrap
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), 0.016f);
}

TEST(FrameTimer, PacingSleepsTowardsTheMinimum) {
    { // 5 ms into a 20 ms frame: one sleep keeping 10 ms spare, then 1 ms steps.
        FrameFixture f;
        f.Frame(5, 0.02f);
        std::vector<uint32_t> expected{5};
        expected.insert(expected.end(), 10, 1u);
        EXPECT_EQ(f.mClock.mSleeps, expected);
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), 0.02f);
        EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), 0.02f);
    }
    { // 10 ms into a 100 ms frame: too far to wait, the frame counts as the minimum.
        FrameFixture f;
        f.Frame(10, 0.1f);
        EXPECT_TRUE(f.mClock.mSleeps.empty());
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), 0.1f);
        EXPECT_FLOAT_EQ(f.mTimer.GetFrameTime(), 0.1f);
        // The next frame measures from the real clock, not from the minimum.
        f.Frame(16);
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), 0.016f);
    }
    { // Already past the minimum: no sleep.
        FrameFixture f;
        f.Frame(30, 0.02f);
        EXPECT_TRUE(f.mClock.mSleeps.empty());
        EXPECT_FLOAT_EQ(f.mTimer.GetRawFrameTime(), 0.03f);
    }
}

TEST(FrameTimer, HistoryAverageAndGameTime) {
    FrameFixture f;
    f.Frame(20);  // the first positive step clears the history and leaves the average alone
    EXPECT_EQ(f.mTimer.GetAverageFrameTime(), 0.0f);
    EXPECT_FLOAT_EQ(f.mTimer.GetGameTime(), 0.02f);
    f.Frame(16);
    f.Frame(32);
    EXPECT_FLOAT_EQ(f.mTimer.GetAverageFrameTime(), 0.024f);
    f.mTimer.SetTimeScale(0.0f);  // zero steps are not history and add no game time
    f.Frame(40);
    EXPECT_FLOAT_EQ(f.mTimer.GetAverageFrameTime(), 0.024f);
    EXPECT_FLOAT_EQ(f.mTimer.GetGameTime(), 0.068f);
    EXPECT_EQ(f.mTimer.GetFrameCount(), 4);
}

TEST(FrameTimer, AverageCoversTheLast64Frames) {
    FrameFixture f;
    f.Frame(10);
    for (int i = 0; i < 64; ++i)
        f.Frame(10);
    EXPECT_NEAR(f.mTimer.GetAverageFrameTime(), 0.01f, 1e-6);
    for (int i = 0; i < 64; ++i)
        f.Frame(30);
    EXPECT_NEAR(f.mTimer.GetAverageFrameTime(), 0.03f, 1e-6);
}

TEST(FrameTimer, EventCounterKeepsEightFrames) {
    FrameFixture f;
    FrameEventCounter& events = f.mTimer.GetEventCounter();
    for (int frame = 1; frame <= 9; ++frame) {
        f.Frame(16);
        for (int i = 0; i < frame; ++i)
            events.Increment();
        EXPECT_EQ(events.GetCurrent(), frame);
        f.mTimer.EndFrame();
        EXPECT_EQ(events.GetCurrent(), 0);
    }
    // Frames 2..9 remain; frame 1's count was overwritten by frame 9's.
    EXPECT_EQ(events.GetRecent(), 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
    events.Increment();
    EXPECT_EQ(events.GetRecent(), 45);
}

TEST(FrameTimer, RenderCounterSlotsAlternate) {
    FrameFixture f;
    f.Frame(16);
    EXPECT_EQ(f.mTimer.GetRenderCounterSlot(0), 0);
    // Milliseconds sum as they come, fractions included.
    f.mTimer.AddToRenderCounter(FrameTimer::eRenderCounter_Lighting, 0.25f);
    f.mTimer.AddToRenderCounter(FrameTimer::eRenderCounter_Lighting, 4.5f);
    f.mTimer.AddToRenderCounter(FrameTimer::eRenderCounter_SkeletonUpdate, 7.0f);
    f.mTimer.EndFrame();
    EXPECT_EQ(f.mTimer.GetRenderCounterSlot(0), 1);
    EXPECT_EQ(f.mTimer.GetRenderCounterSlot(1), 1);
    f.Frame(16);
    f.mTimer.AddToRenderCounter(0, 2.0f);
    EXPECT_FLOAT_EQ(f.mTimer.GetRenderCounter(0, 0), 4.75f);  // last frame's value stays readable
    EXPECT_FLOAT_EQ(f.mTimer.GetRenderCounter(0, 1), 2.0f);
    EXPECT_FLOAT_EQ(f.mTimer.GetRenderCounter(1, 0), 7.0f);
    f.mTimer.EndFrame();
    f.Frame(16);  // back in slot 0, which Update zeroed
    EXPECT_EQ(f.mTimer.GetRenderCounter(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(f.mTimer.GetRenderCounter(0, 1), 2.0f);
    { // Pairs and slots out of range are ignored.
        f.mTimer.AddToRenderCounter(2, 1.0f);
        f.mTimer.AddToRenderCounter(-1, 1.0f);
        EXPECT_EQ(f.mTimer.GetRenderCounter(2, 0), 0.0f);
        EXPECT_EQ(f.mTimer.GetRenderCounter(0, 2), 0.0f);
        EXPECT_EQ(f.mTimer.GetRenderCounterSlot(5), 0);
    }
    // The time since a reading of the timer's counter.
    const uint64_t start = f.mClock.ReadCounter();
    f.mClock.Advance(3);
    f.mTimer.AddElapsedToRenderCounter(FrameTimer::eRenderCounter_SkeletonUpdate, start);
    const double expected = double(f.mClock.ReadCounter() - start) * Timer::GetSecondsPerCycle() * 1000.0;
    EXPECT_FLOAT_EQ(f.mTimer.GetRenderCounter(FrameTimer::eRenderCounter_SkeletonUpdate, 0), float(expected));
}

TEST(FrameTimer, GlobalTimerRunsOnTheSystemClock) {
    FrameTimer& timer = FrameTimer::Get();
    EXPECT_EQ(&timer.GetClock(), &FrameClock::System());
    EXPECT_EQ(timer.GetTimeScale(), 1.0f);
    timer.MarkFrameClock();
    timer.Update();
    EXPECT_GE(timer.GetRawFrameTime(), 0.0f);
    EXPECT_LT(timer.GetRawFrameTime(), 5.0f);
}
