/*
 * Checks how a condition set instance counts time, pauses and hands out input ids, with clock and
 * scene factor replaced by globals of the test. The fixture installs those sources in SetUp and
 * takes them out in TearDown. Tests build a DlgConditionSet, wrap it in a DlgConditionSetInstance
 * that points at the set, move gNow with Advance and call Evaluate. Time passes only through
 * Advance, so results do not depend on how fast the test runs.
 */
#include <gtest/gtest.h>

#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "dialog/conditions/DlgConditionInstance.h"
#include "dialog/runtime/execution/DlgContext.h"

namespace dlg_condition_instance_test {

uint64_t gNow = 0;
uint64_t TestClock() { return gNow; }
float gSceneFactor = 1.0f;
float TestSceneFactor() { return gSceneFactor; }

// Moves the injected clock on by `seconds`.
void Advance(double seconds) { gNow += static_cast<uint64_t>(seconds * Timer::GetCyclesPerSecond()); }

class DlgConditionInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 1000;
        gSceneFactor = 1.0f;
        DlgConditionInstanceTime::SetClockSource(&TestClock);
        DlgConditionInstanceTime::SetSceneFactorSource(&TestSceneFactor);
        // The time scale belongs to the shared FrameTimer, so it is saved here and put back in
        // TearDown; otherwise a case that sets 0.5 would slow the tests that follow.
        mScale = FrameTimer::Get().GetTimeScale();
    }
    void TearDown() override {
        DlgConditionInstanceTime::SetClockSource(nullptr);
        DlgConditionInstanceTime::SetSceneFactorSource(nullptr);
        FrameTimer::Get().SetTimeScale(mScale);
    }
    // A set of one time condition of `seconds`.
    static DlgConditionSet Timed(float seconds, int32_t durationClass = DlgConditionTime::eTimed) {
        DlgConditionSet set;
        auto* time = new DlgConditionTime();
        time->mSeconds = seconds;
        time->mDurationClass = durationClass;
        set.AddCondition(time);
        return set;
    }
    // Seconds of 60 Hz frames until the set holds (up to `limit`), or -1.
    static double SecondsUntilMet(DlgConditionSetInstance& instance, double limit) {
        // The clock moves before the first evaluation, so the earliest answer is 1/60 s; a limit
        // of 6.0 allows 360 frames. Both gNow and the instance keep the time that was spent.
        for (int frame = 1; frame <= static_cast<int>(limit * 60); ++frame) {
            Advance(1.0 / 60);
            if (instance.Evaluate(nullptr))
                return frame / 60.0;
        }
        return -1;
    }
    float mScale = 1.0f;
};

TEST_F(DlgConditionInstanceTest, TimeCountsScaledSecondsOnlyWhileTheSceneRuns) {
    const DlgConditionSet set = Timed(2.0f);
    // Both factors slow the count: at 0.5 a wait of 2 s takes 4 s of clock time. A scene factor of
    // 0 stops it, so 360 frames pass and the helper answers -1.
    struct Case {
        float mGlobal;
        float mScene;
        double mExpected;
    } cases[] = {{1.0f, 1.0f, 2.0}, {0.5f, 1.0f, 4.0}, {1.0f, 0.5f, 4.0}, {1.0f, 0.0f, -1}};
    for (const Case& c : cases) {
        FrameTimer::Get().SetTimeScale(c.mGlobal);
        gSceneFactor = c.mScene;
        // Made after the factors are set and anew for each case, so no counted time carries over.
        DlgConditionSetInstance instance(&set);
        // Two frames of tolerance absorb the whole-cycle truncation in Advance and the frame step.
        EXPECT_NEAR(SecondsUntilMet(instance, 6.0), c.mExpected, 1.0 / 30) << c.mGlobal << " " << c.mScene;
    }
}

TEST_F(DlgConditionInstanceTest, PausedTimeIsNotCountedAndEndlessWaitsReportTheirShape) {
    const DlgConditionSet set = Timed(2.0f);
    DlgConditionSetInstance instance(&set);
    Advance(1.5);
    EXPECT_FALSE(instance.Evaluate(nullptr));
    instance.PauseConditions();
    Advance(10.0);
    // 1.5 s are counted so far. Were the ten paused seconds added, the set would hold here or
    // right after the resume.
    EXPECT_FALSE(instance.Evaluate(nullptr)) << "paused";
    instance.ResumeConditions();
    Advance(0.4);
    EXPECT_FALSE(instance.Evaluate(nullptr)) << "1.9 s counted";
    Advance(0.1);
    EXPECT_TRUE(instance.Evaluate(nullptr));

    // The 2 s given here do not end an indefinite wait, not even after 100 s. Its time info is
    // still available, with the fixed figures 10000 remaining and -1 as duration.
    const DlgConditionSet endless = Timed(2.0f, DlgConditionTime::eIndefinitely);
    DlgConditionSetInstance waiting(&endless);
    Advance(100.0);
    EXPECT_FALSE(waiting.Evaluate(nullptr));
    int32_t id = 0;
    float remaining = 0, duration = 0;
    ASSERT_TRUE(waiting.GetTimeConditionInfo(id, remaining, duration));
    EXPECT_EQ(remaining, 10000.0f);
    EXPECT_EQ(duration, -1.0f);
}

TEST_F(DlgConditionInstanceTest, InputIdsAreConsecutiveAndSelectedOneByOne) {
    DlgConditionSet set;
    set.AddCondition(new DlgConditionInput());
    DlgConditionSetInstance first(&set);
    DlgConditionSetInstance second(&set);
    int32_t a = -1, b = -1;
    ASSERT_TRUE(first.GetInputConditionID(a));
    ASSERT_TRUE(second.GetInputConditionID(b));
    // Only a lower bound is checked for the first id, as instances made earlier in the process may
    // have used some. The second must follow directly, though both instances share one set.
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_FALSE(first.Evaluate(nullptr));
    // Selection goes by id through a static call, so it reaches the first instance and leaves the
    // second unmet.
    DlgConditionSetInstance::SetInputSelected(a, true);
    EXPECT_TRUE(first.Evaluate(nullptr));
    EXPECT_FALSE(second.Evaluate(nullptr));
    DlgConditionSetInstance::SetInputSelected(9999999, true);  // nobody's: nothing happens
    EXPECT_FALSE(DlgConditionSetInstance::IsInputSelected(9999999));

    DlgConditionSet none;
    DlgConditionSetInstance empty(&none);
    // Starts at 0 to show that a failed lookup still writes -1.
    int32_t id = 0;
    EXPECT_FALSE(empty.GetInputConditionID(id));
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(empty.Evaluate(nullptr)) << "an empty set holds";
}

}  // namespace dlg_condition_instance_test
