// The plays' schedulers: a chore element's windows across jumps, pauses and contributions on
// a chore clock built in the test, the curves a chore element hands its play, the removal of
// finished plays, the cut of a play stopped early, the channel operations that store into a
// play's data, and the per-frame values of a play's channel (a table of cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "animation/chores/ChoreResource.h"
#include "animation/values/KeyframedValue.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundTypes.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

SoundSource SchedulerTestEvent() {
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    return SoundSource(name);
}

// A chore's clock: the chore controller and the element's controller under it, both playing.
class SchedulerTest : public QueuedSystemTest {
protected:
    void SetUp() override {
        QueuedSystemTest::SetUp();
        mpChore = Ptr<PlaybackController>(new PlaybackController());
        mpElement = Ptr<PlaybackController>(new PlaybackController());
        mpChore->SetLength(10.0f);
        mpElement->SetLength(10.0f);
        mpElement->SetParent(mpChore);
        mpChore->Play();
        mpElement->Play();
        ChoreResource::Block block;
        block.mStartTime = 1.0f;
        block.mEndTime = 2.0f;
        mElement.mBlocks.AddElement(block);
    }
    void TearDown() override {
        mpElement = nullptr;
        mpChore = nullptr;
        QueuedSystemTest::TearDown();
    }
    int32_t Start(bool stopAtWindowEnd) {
        SoundPlayRequest request;
        BuildChoreSoundRequest(&request, mElement, nullptr, mpElement, SchedulerTestEvent());
        request.mbStopAtWindowEnd = stopAtWindowEnd;
        return SoundSystem::PlayChoreRequest(request);
    }
    // One frame at chore time `t`: how many channels started and stopped.
    struct Frame {
        int mStarts = 0;
        int mStops = 0;
    };
    Frame At(float t) {
        mpChore->SetTime(t);
        SoundSystem::Update();
        Frame frame;
        for (const Record& record : DrainA()) {
            frame.mStarts += record.mId == Msg::kPlaySoundEventData ? 1 : 0;
            frame.mStops += record.mId == Msg::kStopChannel ? 1 : 0;
        }
        return frame;
    }
    Ptr<PlaybackController> mpChore;
    Ptr<PlaybackController> mpElement;
    ChoreResource mElement;
};

TEST_F(SchedulerTest, AWindowStartsInsideItsTimeAndAJumpBackStopsIt) {
    const int32_t id = Start(true);
    ASSERT_GE(id, 0);
    EXPECT_EQ(SoundSystem::GetChannelId(*mpElement), id);
    EXPECT_EQ(At(0.9995f).mStarts, 0);  // within a millisecond of the start: not yet
    EXPECT_EQ(At(1.001f).mStarts, 1);
    EXPECT_EQ(At(1.5f).mStarts, 0);  // once per window
    EXPECT_EQ(At(0.5f).mStops, 1);   // the chore jumps back before the window
    EXPECT_EQ(At(1.2f).mStarts, 1);  // and in again
    EXPECT_EQ(At(2.0f).mStops, 1);   // the window is half open: its end stops it
}

TEST_F(SchedulerTest, AnElementWithoutAChoreAboveFollowsItsOwnControllersTime) {
    Ptr<PlaybackController> element(new PlaybackController());
    element->SetLength(10.0f);
    element->Play();
    SoundPlayRequest request;
    BuildChoreSoundRequest(&request, mElement, nullptr, element, SchedulerTestEvent());
    ASSERT_GE(SoundSystem::PlayChoreRequest(request), 0);
    element->SetTime(1.5f);
    SoundSystem::Update();
    EXPECT_EQ(SoundSystemTest::Ids(DrainA()), std::vector<Symbol>{Msg::kPlaySoundEventData});
    element->Stop();
    SoundSystem::Update();
}

TEST_F(SchedulerTest, WithoutTheStopFlagASoundOutlivesItsWindow) {
    Start(false);
    EXPECT_EQ(At(1.5f).mStarts, 1);
    const Frame after = At(2.5f);
    EXPECT_EQ(after.mStops, 0);
    EXPECT_EQ(after.mStarts, 0);
}

TEST_F(SchedulerTest, ContributionZeroStartsNothingAndStopsNothing) {
    Start(true);
    mpChore->SetContribution(0.0f);
    EXPECT_EQ(At(1.5f).mStarts, 0);
    mpChore->SetContribution(1.0f);
    EXPECT_EQ(At(1.5f).mStarts, 1);
    mpChore->SetContribution(0.0f);
    EXPECT_EQ(At(1.6f).mStops, 0);
}

TEST_F(SchedulerTest, PausingTheChoreStopsItsWindowSoundsAndResumingRestartsThem) {
    Start(true);
    EXPECT_EQ(At(1.5f).mStarts, 1);
    mpChore->mFlags.Set(ePlaybackPaused);
    EXPECT_EQ(At(1.5f).mStops, 1);
    EXPECT_EQ(At(1.5f).mStarts, 0);
    mpChore->mFlags.Clear(ePlaybackPaused);
    EXPECT_EQ(At(1.6f).mStarts, 1);
}

TEST_F(SchedulerTest, TheElementsCurvesBecomeTheContributionAndTheEventParameters) {
    mElement.AddControlValue(Symbol("contribution"), 0);
    AnimationValueInterfaceBase* voice = mElement.AddControlValue(Symbol("voice contribution"), 0);
    mElement.AddControlValue(Symbol("Intensity"), 0);
    mElement.AddControlValue(Symbol("Stop Trigger"), 0);
    mElement.AddControlValue(Symbol("pan"), 0);  // a channel's curve too, and not reserved
    const int32_t id = Start(true);
    const SoundSystemImplementation::PlaybackScheduler* play = mpImpl->FindPlay(id);
    ASSERT_NE(play, nullptr);
    const SoundSystemImplementation::SoundInstanceParams& data = *play->GetPlayData();
    EXPECT_EQ(data.mContribution.mpTrack, voice);  // "voice contribution" wins
    ASSERT_EQ(data.mExtraTracks.size(), 2u);
    EXPECT_EQ(data.mExtraTracks[0].mKey, Symbol("Intensity"));
    EXPECT_EQ(data.mExtraTracks[1].mKey, Symbol("pan"));
    EXPECT_TRUE(SoundEventData::IsReservedParameterName(Symbol("contribution")));
    EXPECT_TRUE(SoundEventData::IsReservedParameterName(Symbol("Stop Trigger")));
    EXPECT_FALSE(SoundEventData::IsReservedParameterName(Symbol("Intensity")));
}

// An event parameter set on a play before its window opens goes with the window's channel.
TEST_F(SchedulerTest, AnEventParameterSetBeforeTheWindowGoesWithItsStart) {
    const int32_t id = Start(true);
    SoundSystem::SetChannelEventParameter(id, Symbol("Intensity"), 0.75f);
    mpChore->SetTime(1.5f);
    SoundSystem::Update();
    const std::vector<Record> records = DrainA();
    const auto start = std::find_if(records.begin(), records.end(),
                                    [](const Record& r) { return r.mId == Msg::kPlaySoundEventData; });
    ASSERT_NE(start, records.end());
    const auto parameter = std::find_if(start, records.end(),
                                        [](const Record& r) { return r.mId == Msg::kChangeChannelEventParameter; });
    ASSERT_NE(parameter, records.end());
    EXPECT_EQ(parameter->Get<Symbol>(8), Symbol("Intensity"));
    EXPECT_FLOAT_EQ(parameter->Get<float>(16), 0.75f);
}

TEST_F(SchedulerTest, AControllerStoppedBeforeItsEndCutsItsSoundsWhileOneAtItsEndLetsThemFinish) {
    // The cut drops the channel's minimum remaining time to 0 just before its stop, so the audio
    // thread does not let a sound close to its end play on.
    struct Case {
        float mStopTime;
        std::vector<Symbol> mMessages;
    };
    const std::vector<Case> cases = {
        {1.5f, {Msg::kChangeChannelParameter, Msg::kStopChannel}},
        {10.0f, {Msg::kStopChannel}},
    };
    for (const Case& c : cases) {
        mpElement = Ptr<PlaybackController>(new PlaybackController());
        mpElement->SetLength(10.0f);
        mpElement->SetParent(mpChore);
        mpElement->Play();
        Start(true);
        ASSERT_EQ(At(1.5f).mStarts, 1);
        mpElement->SetTime(c.mStopTime);
        mpElement->Stop();
        SoundSystem::Update();
        const std::vector<Record> records = DrainA();
        EXPECT_EQ(SoundSystemTest::Ids(records), c.mMessages) << c.mStopTime;
        if (records.size() == 2) {
            EXPECT_EQ(records[0].Get<int32_t>(0), records[1].Get<int32_t>(0));
            EXPECT_EQ(records[0].Get<int32_t>(4), 4);
            EXPECT_EQ(records[0].Get<float>(8), 0.0f);
        }
    }
}

TEST_F(QueuedSystemTest, APlayWhoseControllerAndChannelsStoppedLeavesThePlaysMap) {
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    SoundSystem::Update();
    DrainA();
    result.mpController->Stop();
    SoundSystem::Update();
    EXPECT_EQ(SoundSystemTest::Ids(DrainA()), std::vector<Symbol>{Msg::kStopChannel});
    EXPECT_NE(mpImpl->FindPlay(result.mChannelId), nullptr);  // its channel is still known
    uint8_t stopped[8] = {};
    std::memcpy(stopped, &result.mChannelId, 4);
    ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kChannelStopped, stopped, sizeof(stopped)));
    ASSERT_TRUE(mpImpl->mQueueM.Flush());
    SoundSystem::Update();
    EXPECT_EQ(mpImpl->FindPlay(result.mChannelId), nullptr);
    EXPECT_FALSE(SoundSystem::IsChannelKnown(result.mChannelId));
}

// A play still going when the sound system shuts down takes its stop callback off its
// controller, which lives on: the controller's stop reaches no play that is gone.
TEST_F(QueuedSystemTest, APlayGoneWithTheSystemLeavesNothingOnItsController) {
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    SoundSystem::Update();
    const int32_t callbacks = result.mpController->mStopCallbacks.GetCount();
    SoundSystem::Shutdown();
    EXPECT_EQ(result.mpController->mStopCallbacks.GetCount(), callbacks - 1);
    result.mpController->Stop();
}

TEST_F(QueuedSystemTest, ChannelOperationsStoreIntoThePlayAndReachItsChannel) {
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    SoundSystem::Update();
    DrainA();
    SoundSystem::SetChannelPitch(result.mChannelId, 2.0f);
    SoundSystem::SetChannel3dDistances(result.mChannelId, 3.0f, 30.0f);
    SoundSystem::SetChannelRawTime(result.mChannelId, 4.0f);
    SoundSystem::SetChannelPitch(12345, 9.0f);  // no such play: nothing
    SoundSystem::Update();
    struct Expected {
        int32_t mIndex;
        float mValue;
    };
    std::vector<Expected> sent;
    for (const Record& record : DrainA())
        if (record.mId == Msg::kChangeChannelParameter)
            sent.push_back({record.Get<int32_t>(4), record.Get<float>(8)});
    const std::vector<std::pair<int32_t, float>> expected = {{1, 4.0f}, {3, 2.0f}, {10, 3.0f}, {11, 30.0f}};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].mIndex, expected[i].first);
        EXPECT_FLOAT_EQ(sent[i].mValue, expected[i].second);
    }
}

// The clock owner of a play's controllers: a scene's factor without a scene.
class SchedulerTestOwner : public PlaybackClockOwner {
public:
    float GetPlaybackTimeFactor() const override { return mFactor; }
    float mFactor = 1.0f;
};

TEST_F(QueuedSystemTest, AChannelFollowsItsOwnersClockAndItsVolumeHasAFloor) {
    struct Case {
        float mFactor;
        float mContribution;
        float mTolerance;
        bool mbPaused;
        float mVolume;
    };
    // Each row follows the last on one channel: the tolerance only ever rises.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, true, 1.0f},            // an inactive scene pauses it
        {0.95f, 1.0f, 0.625f / 0.95f, false, 1.0f},  // a scene just slower than real time
        {1.0f, 1.0f, 0.625f / 0.95f, false, 1.0f},   // back to 1: the tolerance stays
        {1.0f, 0.009f, 0.625f / 0.95f, false, 0.0f},  // below 1 percent: silence
    };
    SchedulerTestOwner owner;
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    SoundPlayParams params = SoundSystemTest::PlayAtOnce();
    params.mpOwnerObject = &owner;
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, params);
    for (const Case& c : cases) {
        owner.mFactor = c.mFactor;
        result.mpController->SetContribution(c.mContribution);
        SoundSystem::Update();
        DrainA();
        const SoundSystemInternal::ChannelRequest& block = SoundSystem::FindChannel(result.mChannelId)->mParameters.GetBlock();
        EXPECT_FLOAT_EQ(block.mMinimumRemaining, c.mTolerance) << c.mFactor;
        EXPECT_EQ(block.mbPaused != 0, c.mbPaused) << c.mFactor;
        EXPECT_FLOAT_EQ(block.mVolumeFactor, c.mVolume) << c.mContribution;
    }
    result.mpController->Stop();
    SoundSystem::Update();
}

TEST(SoundPitchCentsTest, TwelveHundredCentsDoubleOrHalveTheSoundFilesPitch) {
    Meta_RegisterResourceOperations();  // a loaded resource is deleted with its record
    ASSERT_TRUE(HandleObjectCache::Create());
    SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
    SoundSystemImplementation& impl = SoundSystem::Get()->GetImplementation();
    struct Case {
        int32_t mCents;
        float mPitch;
    };
    int made = 0;
    for (const Case c : {Case{1200, 2.0f}, Case{-1200, 0.5f}, Case{0, 1.0f}}) {
        auto* properties = new PropertySet();
        properties->SetKeyValue(Symbol("Sound Data: Pitch Cents"), c.mCents, true);
        const String name = String("pitch") + String(std::to_string(made++).c_str()) + ".prop";
        Ptr<SoundSystemImplementation::SoundInstanceParams> data(new SoundSystemImplementation::SoundInstanceParams(
            SoundSystemTest::PresentSoundFile((std::string(name.c_str()) + ".wav").c_str())));
        data->mProperties = HandleObjectCache::Get()->AddGeneratedObject(properties, GetTypeDescription<PropertySet>(),
                                                                         Symbol(name), false);
        data->mpController = SoundSystemTest::PlayingController();
        const SoundSystemImplementation::SoundChannelState& channel = impl.CreateChannelForPlay(data);
        EXPECT_FLOAT_EQ(channel.mParameters.GetBlock().mPitch, c.mPitch) << c.mCents;
    }
    SoundSystem::Shutdown();
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    HandleObjectCache::Destroy();
}

TEST_F(QueuedSystemTest, ASoundFilesReverbSendAndBusFollowItsKindWithoutAScene) {
    Meta_RegisterResourceOperations();  // a loaded resource is deleted with its record
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(!ownCache || HandleObjectCache::Create());
    struct Case {
        uint32_t mFlags;
        float mReverb;
        const char* mpBus;
    };
    for (const Case c : {Case{ePlaybackVoice, 1.0f, "voice"}, Case{ePlaybackMusic, 0.0f, "music"},
                         Case{ePlaybackAmbient, 0.0f, "ambient"}, Case{ePlaybackVoice | ePlaybackMusic, 0.0f, "voice"},
                         Case{0, 0.0f, "sfx"}}) {
        Ptr<SoundSystemImplementation::SoundInstanceParams> data(
            new SoundSystemImplementation::SoundInstanceParams(SoundSystemTest::PresentSoundFile(
                ("reverb" + std::to_string(c.mFlags) + ".wav").c_str())));
        data->mpController = SoundSystemTest::PlayingController();
        data->mpController->mFlags.Set(static_cast<int32_t>(c.mFlags));
        const SoundSystemImplementation::SoundChannelState& channel = mpImpl->CreateChannelForPlay(data);
        EXPECT_FLOAT_EQ(channel.mParameters.GetBlock().mReverbWetLevel, c.mReverb) << c.mFlags;
        EXPECT_EQ(channel.mParameters.GetBlock().mBusName, Symbol(c.mpBus)) << c.mFlags;
    }
    // The channels hold the sound's handle: they go before the cache.
    if (ownCache) {
        SoundSystem::Shutdown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        HandleObjectCache::Destroy();
    }
}

TEST(SoundEventDataTest, AnyNameIsAnEventAndGetOrCreateKeepsOneInfoForAKey) {
    Meta_RegisterResourceOperations();  // the loaded event is deleted with its record
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        const Handle<SoundEventData> first = SoundEventData::GetOrCreate(Symbol("{a}"));
        const Handle<SoundEventData> second = SoundEventData::GetOrCreate(Symbol("{a}"));
        ASSERT_NE(first.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(first.GetHandleObjectInfo(), second.GetHandleObjectInfo());
        EXPECT_TRUE(first.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
        EXPECT_EQ(first.GetObject()->mEventGuid, Symbol("{a}"));
        EXPECT_EQ(first.GetObject()->mEventName, Symbol("{a}"));
        // A name nothing stores loads as event data all the same.
        Handle<SoundEventData> loaded;
        loaded.SetObject(Symbol("{never stored}"));
        ASSERT_NE(loaded.GetObject(), nullptr);
        EXPECT_EQ(loaded.GetObject()->mEventGuid, Symbol("{never stored}"));
        // Without a sound system its length is 0, asked again each time.
        EXPECT_EQ(loaded.GetObject()->GetLength(false), 0.0f);
    }
    HandleObjectCache::Destroy();
}

}  // namespace
