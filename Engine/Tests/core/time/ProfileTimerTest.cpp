#include <gtest/gtest.h>

#include <sstream>

#include "core/time/ProfileTimer.h"
#include "support/engine/FakeFrameClock.h"

TEST(ProfileTimer, MeasuresBetweenStartAndStop) {
    FakeFrameClock clock;
    ProfileTimer timer("Load", "", false, &clock);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetElapsed(), 0.0);
    timer.Start();
    clock.Advance(250);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_DOUBLE_EQ(timer.GetElapsed(), 0.25);  // running: the time so far
    timer.Stop();
    clock.Advance(100);
    EXPECT_DOUBLE_EQ(timer.GetElapsed(), 0.25);  // stopped: the kept time
    EXPECT_DOUBLE_EQ(timer.GetTimeSinceStart(), 0.35);
    timer.Stop();  // not running: nothing changes
    EXPECT_DOUBLE_EQ(timer.GetElapsed(), 0.25);
    timer.Start();  // a restart begins again at 0
    EXPECT_EQ(timer.GetElapsed(), 0.0);

    std::ostringstream text;
    timer.Stop();
    clock.Advance(500);
    text << timer;
    EXPECT_EQ(text.str(), "Load -  Elapsed: 0\n");
}

TEST(ProfileTimer, RecordsSamplesAndCategoryTotals) {
    ProfileStats& stats = ProfileStats::Get();
    stats.Clear();
    FakeFrameClock clock;
    {
        ProfileTimer timer("Scene", "Load", true, &clock);
        timer.Start();
        clock.Advance(500);
    }  // destruction stops and records
    {
        ProfileTimer timer("", "Load", true, &clock);  // no name: only the total
        timer.Start();
        clock.Advance(250);
        timer.Stop();
    }
    {
        ProfileTimer timer("Untracked", "Load", false, &clock);  // not recording
        timer.Start();
        clock.Advance(1000);
        timer.Stop();
    }
    EXPECT_DOUBLE_EQ(stats.GetSample("Scene", "Load"), 0.5);
    EXPECT_DOUBLE_EQ(stats.GetCategoryTotal("Load"), 0.75);
    EXPECT_EQ(stats.GetSample("Untracked", "Load"), -1.0);
    EXPECT_EQ(stats.GetSample("Scene", "Other"), -1.0);
    EXPECT_EQ(stats.GetCategoryTotal("Other"), -1.0);
    stats.Clear();
}

TEST(ProfileStats, DuplicateSampleKeepsTheFirstAndWarns) {
    ProfileStats stats;
    stats.AddSample("Draw", "Render", 0.5);
    testing::internal::CaptureStderr();
    stats.AddSample("Draw", "Render", 2.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Duplicate profile found! Draw:Render \n");
    EXPECT_DOUBLE_EQ(stats.GetSample("Draw", "Render"), 0.5);
}

TEST(ProfileStats, DumpListsEachCategoryWithItsOwnSamples) {
    ProfileStats stats;
    // Names sharing letters with their category, and a category whose name starts another's:
    // each sample is printed under its own category only, with its name intact.
    stats.AddSample("Download", "Load", 0.25);
    stats.AddSample("Unload", "Load", 0.25);
    stats.AddSample("Parse", "Loader", 1.0);
    stats.AddToCategoryTotal("Load", 0.25);
    stats.AddToCategoryTotal("Load", 0.25);
    stats.AddToCategoryTotal("Loader", 1.0);
    std::ostringstream text;
    stats.Dump(text);
    EXPECT_EQ(text.str(),
              "Load : 0.5\n"
              "\tDownload : 0.25\n"
              "\tUnload : 0.25\n"
              "Loader : 1\n"
              "\tParse : 1\n");
}
