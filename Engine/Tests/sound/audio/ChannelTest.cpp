// The audio thread's channel base over a channel class whose answers the tests set: the state
// table, fade layers, start positions, suspension, temporary shutdown, notices and the bound on
// starts that keep failing. Time is the tests' own clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/audio/AudioThread.h"
#include "sound/queues/SoundMessages.h"
#include "support/engine/ConsoleCapture.h"

namespace {

using SoundSystemInternal::AudioThread;
using SoundSystemInternal::ChannelRequest;
using Channel = AudioThread::Channel;

// Time for this file is one static value handed out by reference: the fixture's clock lambda
// captures nothing and reads it here, ScriptedChannel measures positions with it, and tests move
// it by assigning to it.
double& ChannelTestNow() {
    static double now = 0.0;
    return now;
}

// A channel whose sound "plays" on the tests' clock.
class ScriptedChannel : public Channel {
public:
    using Channel::Channel;
    bool mbFailed = false;
    bool mbReady = true;
    // When false, Start still records the position it was asked for, then refuses.
    bool mbStartWorks = true;
    bool mbLooping = false;
    bool mbSeeks = true;
    float mLength = 10.0f;
    bool mbPlaying = false;
    // The position is derived, not counted: mStartedFrom plus the clock time since mStartedAt.
    // Started from 0 at 100.0, the sound is at 3.2 when the clock reads 103.2.
    double mStartedAt = 0.0;
    float mStartedFrom = 0.0f;
    // Arguments of the Start calls as received, refused calls and negative positions included.
    std::vector<float> mStarts;
    // Stays at -1 until ApplyVolume is called, a value no real gain has.
    float mLastGain = -1.0f;

    float GetAudibility() const override { return 1.0f; }
    bool HasFailed() const override { return mbFailed; }
    bool IsReady() const override { return mbReady; }
    bool IsLooping() const override { return mbLooping; }
    bool SupportsStartPosition() const override { return mbSeeks; }
    float GetLength() const override { return mLength; }
    // A negative position plays from the top, but mStarts keeps the raw argument, so a test can
    // tell Start(-1) from Start(0).
    bool Start(float position) override {
        mStarts.push_back(position);
        if (!mbStartWorks)
            return false;
        mbPlaying = true;
        mStartedAt = ChannelTestNow();
        mStartedFrom = position > 0.0f ? position : 0.0f;
        return true;
    }
    float GetPosition() const override {
        return mbPlaying ? mStartedFrom + static_cast<float>(ChannelTestNow() - mStartedAt) : 0.0f;
    }
    // A one-shot ends by itself once the clock passes mLength; mbPlaying stays set until Stop or
    // Suspend clears it.
    bool IsPlaying() const override { return mbPlaying && GetPosition() < mLength; }
    void Stop(bool) override { mbPlaying = false; }
    void Suspend() override {
        // The base goes first, while the sound still counts as playing: with mbPlaying cleared,
        // GetPosition would answer 0 and the place to resume from would be lost.
        Channel::Suspend();
        mbPlaying = false;
    }
    void ApplyVolume(float gain) override { mLastGain = gain; }
    // Opens the base's fade map, so tests can place layers under keys of their choosing without
    // going through SetFade.
    std::map<int32_t, Fade>& Layers() { return mFades; }
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChannelTestNow() = 100.0;
        mContext.mpChannelClock = [] { return ChannelTestNow(); };
        mContext.mpQueueM = &mQueueM;
        mHandlers.mpOwner = &mPlayed;
        // The payload is the main id in its first four bytes, then one byte that is 1 for a
        // channel that played and 0 for one that failed. The handler gets the owner as void*, so
        // its cast must match the type of mPlayed.
        mHandlers.Add(SoundSystemInternal::SoundMessage::kChannelPlayed, [](void* owner, const uint8_t* payload) {
            int32_t id = 0;
            std::memcpy(&id, payload, 4);
            static_cast<std::vector<std::pair<int32_t, int>>*>(owner)->emplace_back(id, payload[4]);
        });
    }
    // The channel is built directly and not entered in the context's maps, so it advances just
    // when a test ticks it.
    Ptr<ScriptedChannel> Make(const ChannelRequest& request = ChannelRequest()) {
        return Ptr<ScriptedChannel>(new ScriptedChannel(mContext, 1, Channel::eKind_Event, request, Symbol("tone")));
    }
    // Notices pile up in mPlayed over several calls; a test that counts them afresh clears it
    // first.
    std::vector<std::pair<int32_t, int>> Played() {
        mQueueM.Flush();
        mQueueM.Dispatch(mHandlers);
        return mPlayed;
    }
    void Pass(Channel& channel, double seconds) {
        // The clock moves before the tick, so the tick sees the full interval as elapsed.
        ChannelTestNow() += seconds;
        channel.Tick();
    }

    AudioThread::Context mContext;
    SoundSystemInternal::MessageQueue mQueueM{4096, false};
    SoundSystemInternal::MessageHandlerMap mHandlers;
    std::vector<std::pair<int32_t, int>> mPlayed;
};

TEST_F(ChannelTest, SetStateFollowsTheTransitionTable) {
    // The string at index n holds the digits of the states that state n may move to: state 1 may
    // go to 2, 3, 4 or 6, and state 5, with an empty string, is final.
    const char* kAllowed[7] = {"1", "2346", "14", "4", "5", "", "14"};
    // Each state is reached by a path the table allows, then every target is asked for.
    const std::vector<std::vector<int32_t>> paths = {{}, {1}, {1, 2}, {1, 3}, {1, 4}, {1, 4, 5}, {1, 6}};
    for (int32_t from = 0; from < 7; ++from) {
        for (int32_t to = 0; to < 7; ++to) {
            // A fresh channel for each of the 49 pairs, because an allowed move would change the
            // starting state of the next one.
            Ptr<ScriptedChannel> channel = Make();
            for (int32_t step : paths[from])
                ASSERT_TRUE(channel->SetState(step));
            ASSERT_EQ(channel->GetState(), from);
            // The digit is at least '0', so strchr cannot match the terminating zero, which it
            // would otherwise find even in the empty string of state 5.
            const bool allowed = std::strchr(kAllowed[from], '0' + to) != nullptr;
            EXPECT_EQ(channel->SetState(to), allowed) << from << " -> " << to;
            EXPECT_EQ(channel->GetState(), allowed ? to : from) << from << " -> " << to;
        }
    }
}

TEST_F(ChannelTest, FadeLayersRunOneAfterAnotherInKeyOrder) {
    Ptr<ScriptedChannel> channel = Make();
    // From 0 dB to -12 dB over one second. Key 7 is inserted before key 3, yet 3 runs first
    // because the map is ordered by key.
    channel->Layers()[7] = {0.0f, -12.0f, 1.0f, 0.0f};
    channel->Layers()[3] = {0.0f, -6.0f, 1.0f, 0.0f};
    // Time left over when a layer ends is not carried on: the 0.75 step takes layer 3 past its
    // second by 0.25, and layer 7 still stands at 0 dB. The step that completes the last layer
    // still returns true; the one after it returns false.
    const struct {
        float mDt;
        bool mbUnfinished;
        float mLayer3;
        float mLayer7;
    } steps[] = {{0.5f, true, -3.0f, 0.0f}, {0.75f, true, -6.0f, 0.0f}, {0.5f, true, -6.0f, -6.0f},
                 {2.0f, true, -6.0f, -12.0f}, {1.0f, false, -6.0f, -12.0f}};
    for (const auto& step : steps) {
        EXPECT_EQ(channel->AdvanceFades(step.mDt), step.mbUnfinished);
        EXPECT_FLOAT_EQ(channel->Layers()[3].Current(), step.mLayer3);
        EXPECT_FLOAT_EQ(channel->Layers()[7].Current(), step.mLayer7);
    }
    // Layers add up in decibels: -6 and -12 give -18 dB, a gain of about 0.126.
    EXPECT_NEAR(channel->GetFadeGain(), std::pow(10.0f, -18.0f / 20.0f), 1e-6);

    Ptr<ScriptedChannel> two = Make();
    EXPECT_FLOAT_EQ(two->GetFadeGain(), 1.0f);
    // Start and end are equal, so the layer counts as -6 dB without being advanced; two of them
    // make -12 dB, or 0.2512.
    two->Layers()[1] = {-6.0f, -6.0f, 0.0f, 0.0f};
    two->Layers()[2] = {-6.0f, -6.0f, 0.0f, 0.0f};
    EXPECT_NEAR(two->GetFadeGain(), 0.2512f, 1e-4);
}

TEST_F(ChannelTest, AZeroFadeTakesAMillisecondAndEndsAtItsLevel) {
    ChannelRequest request;
    request.mVolumeFactor = 0.5f;
    Ptr<ScriptedChannel> channel = Make(request);
    channel->Tick();
    ASSERT_EQ(channel->GetState(), Channel::ePlaying);
    // Key -1 asks for a new layer, and the returned key addresses it afterwards.
    const int32_t key = channel->SetFade(-1, -20.0f, 0.0f);
    EXPECT_FLOAT_EQ(channel->GetFades().at(key).mDuration, 0.001f);
    EXPECT_EQ(channel->SetFade(key, -20.0f, 0.0f), key);  // the same layer, retargeted
    // Two milliseconds outlast the one-millisecond fade, so a single tick completes it.
    Pass(*channel, 0.002);
    EXPECT_NEAR(channel->mLastGain, 0.05f, 1e-6);  // -20 dB of the volume factor 0.5
    EXPECT_FLOAT_EQ(channel->GetFades().at(key).Current(), -20.0f);
}

TEST_F(ChannelTest, StartPositionsFollowTheMinimumRemainingTime) {
    // An mStart of -1 is the argument Start gets for a start from the top, and -2 marks a row
    // where Start must not be called. With a minimum of 0.5 s, position 2.0 in a 1.5 s sound that
    // seeks ends the channel, while a 0.4 s sound that cannot seek still plays, from 0.
    const struct {
        float mPosition;
        float mLength;
        bool mbSeeks;
        int32_t mState;
        float mStart;
    } cases[] = {{0.05f, 10.0f, true, Channel::ePlaying, 0.0f},
                 {2.0f, 10.0f, true, Channel::ePlaying, 2.0f},
                 {2.0f, 1.5f, true, Channel::eStopping, -2.0f},  // ends without a start
                 {0.3f, 10.0f, true, Channel::ePlaying, -1.0f},  // inside the minimum: from the top
                 {2.0f, 10.0f, false, Channel::ePlaying, -1.0f},
                 {2.0f, 0.4f, false, Channel::ePlaying, 0.0f}};
    for (const auto& c : cases) {
        ChannelRequest request;
        request.mPlayPosition = c.mPosition;
        request.mMinimumRemaining = 0.5f;
        Ptr<ScriptedChannel> channel = Make(request);
        channel->mLength = c.mLength;
        channel->mbSeeks = c.mbSeeks;
        // One tick carries a ready channel from creation through its start, so the state and the
        // recorded start can both be checked after it.
        channel->Tick();
        EXPECT_EQ(channel->GetState(), c.mState) << c.mPosition << " of " << c.mLength;
        const std::vector<float> starts = c.mStart == -2.0f ? std::vector<float>() : std::vector<float>{c.mStart};
        EXPECT_EQ(channel->mStarts, starts) << c.mPosition << " of " << c.mLength;
    }
}

TEST_F(ChannelTest, ASuspendedChannelStartsAgainWhereItWas) {
    Ptr<ScriptedChannel> channel = Make();
    channel->Tick();
    Pass(*channel, 3.2);
    channel->Suspend();
    EXPECT_EQ(channel->GetState(), Channel::eSuspended);
    EXPECT_FLOAT_EQ(channel->GetRequest().mPlayPosition, 3.2f);
    // A second spent suspended must not move the stored position; the last check still expects
    // 3.2.
    Pass(*channel, 1.0);
    EXPECT_EQ(channel->GetState(), Channel::eSuspended);
    channel->Resume();
    // Resuming takes two passes: the first reaches eStarting, the second calls Start.
    Pass(*channel, 0.02);
    EXPECT_EQ(channel->GetState(), Channel::eStarting);
    Pass(*channel, 0.02);
    EXPECT_EQ(channel->GetState(), Channel::ePlaying);
    EXPECT_FLOAT_EQ(channel->mStarts.back(), 3.2f);
}

TEST_F(ChannelTest, PlayPositionAdvancesOnlyForUnpausedOneShots) {
    const struct {
        bool mbLooping;
        bool mbPaused;
        float mAdvance;
    } cases[] = {{false, false, 1.0f}, {false, true, 0.0f}, {true, false, 0.0f}};
    for (const auto& c : cases) {
        Ptr<ScriptedChannel> channel = Make();
        channel->mbLooping = c.mbLooping;
        channel->Tick();
        // Pausing comes after the tick that started the sound. The scripted position ignores
        // pauses and follows the clock, so the expected 0 has to come from the channel's own
        // bookkeeping in its request.
        channel->SetPaused(c.mbPaused);
        Pass(*channel, 1.0);
        EXPECT_FLOAT_EQ(channel->GetRequest().mPlayPosition, c.mAdvance);
    }
}

TEST_F(ChannelTest, TemporaryShutdownEndsOrHoldsANewChannel) {
    mContext.mbTemporarilyShutDown = true;
    Ptr<ScriptedChannel> ends = Make();
    ends->Tick();
    EXPECT_EQ(ends->GetState(), Channel::eStopping);
    ends->Tick();
    EXPECT_EQ(ends->GetState(), Channel::eDone);
    ChannelRequest waiting;
    // This is the request's flag; the scripted channel's own mbLooping stays false, so the request
    // decides between holding and ending.
    waiting.mbLooping = 1;
    Ptr<ScriptedChannel> waits = Make(waiting);
    waits->Tick();
    waits->Tick();
    EXPECT_EQ(waits->GetState(), Channel::eSuspended);
    // No Resume is needed here: clearing the flag lets the held channel play again within two
    // ticks.
    mContext.mbTemporarilyShutDown = false;
    waits->Tick();
    waits->Tick();
    EXPECT_EQ(waits->GetState(), Channel::ePlaying);
}

TEST_F(ChannelTest, FailedChannelsReportOnlyWhenAsked) {
    for (uint8_t report : {0, 1}) {
        mPlayed.clear();
        ChannelRequest request;
        request.mMainId = 42;
        request.mbReportPlayback = report;
        Ptr<ScriptedChannel> channel = Make(request);
        channel->mbFailed = true;
        channel->Tick();
        EXPECT_EQ(channel->GetState(), Channel::eStopping);
        // The failure ends the channel in both rounds; just the notice depends on the request.
        // Played() also has to run before mPlayed is read, since dispatching is what fills it.
        EXPECT_EQ(Played().size(), report ? 1u : 0u);
        if (report) {
            EXPECT_EQ(mPlayed[0], std::make_pair(42, 0));
        }
    }
    mPlayed.clear();
    ChannelRequest request;
    request.mMainId = 7;
    request.mbReportPlayback = 1;
    Ptr<ScriptedChannel> played = Make(request);
    played->Tick();
    ASSERT_EQ(Played().size(), 1u);
    EXPECT_EQ(mPlayed[0], std::make_pair(7, 1));
}

TEST_F(ChannelTest, AStartThatKeepsFailingGivesUp) {
    // Created before the ticks, so that it is in place when the message is printed.
    ConsoleCapture console;
    Ptr<ScriptedChannel> channel = Make();
    channel->mbStartWorks = false;
    // Each tick makes one failing attempt, so one tick short of the limit the channel is still
    // trying.
    for (int32_t i = 0; i < Channel::kMaxStartAttempts - 1; ++i)
        channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::eStarting);
    channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::eStopping);
    EXPECT_TRUE(console.Contains("did not start"));
}

TEST_F(ChannelTest, ANotReadyChannelWaitsInLoading) {
    Ptr<ScriptedChannel> channel = Make();
    channel->mbReady = false;
    channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::eLoading);
    channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::eStarting);  // not loading any more: try again
    channel->mbReady = true;
    channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::ePlaying);
    channel->RequestStop();
    channel->Tick();
    EXPECT_EQ(channel->GetState(), Channel::eStopping);
    // With the sound stopped, the next tick finds nothing playing and can finish the channel.
    channel->Stop(true);
    channel->Tick();
    EXPECT_TRUE(channel->IsDone());
}

}  // namespace
