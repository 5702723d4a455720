// The movie player on a short clip the test encodes itself, its status and the pause counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/movie/HLSMoviePlayer.h"
#include "movie/TestMovie.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/MountedLocationSupport.h"

namespace {

constexpr int kFrames = 6;
constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kFps = 50;

class HLSMoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mMovie.GetError(), ""); }

    TestMovieFolder mMovie{kFrames, kWidth, kHeight, kFps};
    const std::string mPath = mMovie.GetClipPath();
};

// Runs the player's update and hand-over like the render object, until `done` or 5 seconds.
// Collects the first pixel's red of every frame shown, once per change, into `pReds`.
template <class Done>
void RunFrames(HLSMoviePlayer& player, Done done, std::vector<uint8_t>* pReds = nullptr) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        player.Update();
        const HLSMovieFrame* frame = player.SubmitFrame();
        if (frame != nullptr && pReds != nullptr && (pReds->empty() || pReds->back() != frame->mPixels[0]))
            pReds->push_back(frame->mPixels[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(HLSMoviePlayerTest, PlaysEveryFrameToTheEnd) {
    HLSMoviePlayer player;
    EXPECT_FALSE(player.Update());
    EXPECT_EQ(player.SubmitFrame(), nullptr);
    player.SetSource(String(mPath.c_str()));
    std::vector<uint8_t> reds;
    RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Finished; }, &reds);
    ASSERT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Finished);
    EXPECT_STREQ(HLSMoviePlayer::GetStatusName(player.GetStatus()), "finished");
    // Every frame was shown once, in order (the left half's red grows by 20 per frame).
    ASSERT_EQ(reds.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(reds[i], TestMovieColor(i, 0).r);
    const HLSMovieFrame* last = player.SubmitFrame();
    ASSERT_NE(last, nullptr);  // the last frame stays visible
    EXPECT_EQ(last->mWidth, kWidth);
    EXPECT_EQ(last->mPixels[(kWidth - 1) * 4 + 2], TestMovieColor(kFrames - 1, 1).b);
    EXPECT_TRUE(player.Update());
    EXPECT_NEAR(player.GetDuration(), static_cast<float>(kFrames) / kFps, 0.03f);

    player.SetSource(String());  // no source: no movie, status none, times 0
    EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_None);
    EXPECT_EQ(player.GetTime(), 0.0f);
    EXPECT_EQ(player.GetDuration(), 0.0f);
    EXPECT_FALSE(player.Update());
}

TEST_F(HLSMoviePlayerTest, BadSourcesReportError) {
    { std::ofstream(mMovie.GetPath("bad.mkv")) << "this is not a movie"; }
    for (const std::string& source : {mMovie.GetPath("missing.mkv"), mMovie.GetPath("bad.mkv")}) {
        SCOPED_TRACE(source);
        HLSMoviePlayer player;
        player.SetSource(String(source.c_str()));
        RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Error; });
        EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Error);
        EXPECT_FALSE(player.Update());
        EXPECT_EQ(player.SubmitFrame(), nullptr);
    }
}

// A source naming a resource of the game reads the movie from the resource search (the game's
// archives in play), not from a file of that name; a resource that is no movie reads "error".
TEST_F(HLSMoviePlayerTest, PlaysAMovieResource) {
    { std::ofstream(mMovie.GetPath("broken.mkv")) << "this is not a movie"; }
    ResourceLogicalLocation root(Symbol("<>"));
    Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation_Directory::Create(
        Symbol("<Movies>/"), String((mMovie.GetPath("")).c_str()), false);
    ASSERT_TRUE(folder);
    root.AddChild(Symbol("Movies"), 100, folder.Get());
    {
        HLSMoviePlayer player;
        player.SetSource(String("clip.mkv"));
        std::vector<uint8_t> reds;
        RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Finished; }, &reds);
        EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Finished);
        ASSERT_EQ(reds.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(reds[2], TestMovieColor(2, 0).r);
        EXPECT_NEAR(player.GetDuration(), static_cast<float>(kFrames) / kFps, 0.03f);
        player.SetTime(0.0f);  // seeking works in memory as in a file
        player.SetPaused(false);
        RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Playing; });
        EXPECT_NE(player.GetStatus(), HLSMoviePlayer::eStatus_Error);
    }
    for (const char* source : {"broken.mkv", "absent.mkv"}) {
        SCOPED_TRACE(source);
        HLSMoviePlayer player;
        player.SetSource(String(source));
        RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Error; });
        EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Error);
        EXPECT_EQ(player.SubmitFrame(), nullptr);
    }
    root.ClearChildren();
    FreeMountedLocation(&folder);
}

TEST_F(HLSMoviePlayerTest, PauseReasonsAreCounted) {
    HLSMovieEntry entry;
    EXPECT_EQ(HLSMovieEntry::GetCount(), 1);
    entry.SetPropertyPause(true);
    entry.SetPropertyPause(true);  // twice counts once
    EXPECT_EQ(entry.GetPauseCount(), 1);
    HLSMovieEntry::PauseAll();
    EXPECT_EQ(entry.GetPauseCount(), 2);
    HLSMovieEntry::ResumeAll();
    EXPECT_EQ(entry.GetPauseCount(), 1);  // the property still pauses it

    // Paused while loading: the movie does not start by itself.
    HLSMoviePlayer& player = entry.GetPlayer();
    player.SetSource(String(mPath.c_str()));
    RunFrames(player, [&] { return player.HasMovie() && player.GetDuration() > 0.0f; });
    for (int i = 0; i < 20; ++i) {
        player.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Preparing);
    entry.SetPropertyPause(false);
    EXPECT_EQ(entry.GetPauseCount(), 0);
    RunFrames(player, [&] { return player.GetStatus() == HLSMoviePlayer::eStatus_Finished; });
    EXPECT_EQ(player.GetStatus(), HLSMoviePlayer::eStatus_Finished);
    {
        HLSMovieEntry second;
        EXPECT_EQ(HLSMovieEntry::GetCount(), 2);
    }
    EXPECT_EQ(HLSMovieEntry::GetCount(), 1);
}

TEST(HLSMovieModule, DefaultsAndStatusNames) {
    PropertySet props;
    HLSMovie::FillModuleProperties(props);
    ASSERT_NE(props.GetKeyValue<float>(Symbol("HLS - Width")), nullptr);
    EXPECT_EQ(*props.GetKeyValue<float>(Symbol("HLS - Volume")), 1.0f);
    EXPECT_FALSE(*props.GetKeyValue<bool>(Symbol("HLS - Pause")));
    EXPECT_TRUE(props.GetKeyValue<String>(Symbol("HLS - Source"))->empty());
    const char* names[] = {"none", "error", "preparing", "buffering", "playing", "paused", "finished", "stopped", "slow"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(HLSMoviePlayer::GetStatusName(i), names[i]);
    EXPECT_STREQ(HLSMoviePlayer::GetStatusName(42), "none");
}

}  // namespace
