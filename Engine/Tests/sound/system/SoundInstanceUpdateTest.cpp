// The per-frame values of a playing sound from its parameters: a table of cases over a sound
// file's tracks and properties, what the flush sends when surround turns on, event parameters
// sent once a frame, the look-ahead contribution, the chore curves a play collects from nested
// chores, a dialog line's windows and line, and snapshots as chore resources.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/KeyframedValue.h"
#include "core/time/FrameTimer.h"
#include "engine/GameEngine.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundChorePlayback.h"
#include "sound/SoundTypes.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "voice/LanguageRes.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using Params = SoundSystemInternal::MainThread::SoundInstanceParams;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

// Compared exactly, so no case may use -1000 as a real curve or key value. The distance overrides
// use -1 for unset instead, because they are written to the play in every case.
constexpr float kNone = -1000.0f;  // a case's curve or key that is not there

// Curves for the cases' tracks, kept for the test's length.
class InstanceCurves {
public:
    // Keys at times 0 and 1 (one key when both values are equal).
    KeyframedValue<float>* Curve(float atZero, float atOne) {
        // One key makes a constant curve, two make a ramp. For example, Curve(0, 1) has keys at
        // times 0 and 1, while Curve(0.8, 0.8) has a single key at time 0.
        auto curve = std::make_unique<KeyframedValue<float>>();
        AddKey(*curve, 0.0f, atZero);
        if (atOne != atZero)
            AddKey(*curve, 1.0f, atOne);
        // Called once the last key is in, before any track can read the curve.
        curve->PrepareSamples();
        // The caller gets a bare pointer for a track's mpTrack and must not delete it; this list
        // stays the owner.
        mCurves.push_back(std::move(curve));
        return mCurves.back().get();
    }
    KeyframedValue<float>* Constant(float value) { return Curve(value, value); }

private:
    static void AddKey(KeyframedValue<float>& curve, float time, float value) {
        auto* sample = curve.mSamples.AddElement();
        sample->mTime = time;
        sample->mValue = value;
        sample->mTangentMode = 0;
    }
    // Holding pointers rather than curves matters: when the vector grows it moves the pointers,
    // and the curves already attached to tracks keep their addresses.
    std::vector<std::unique_ptr<KeyframedValue<float>>> mCurves;
};

// Adds a handle cache and ready-made sound file plays to the queued system fixture. Channel values
// can be read straight after CreateChannelForPlay, without a running audio thread.
class InstanceUpdateTest : public QueuedSystemTest {
protected:
    void SetUp() override {
        Meta_RegisterResourceOperations();  // a loaded resource is deleted with its record
        // The cache is created here when there is none yet, and the flag remembers that, so
        // TearDown does not destroy a cache that something else set up.
        mbOwnCache = HandleObjectCache::Get() == nullptr;
        ASSERT_TRUE(!mbOwnCache || HandleObjectCache::Create());
        QueuedSystemTest::SetUp();
    }
    void TearDown() override {
        // The sound system goes first, because its plays hold handles and locks on records in the
        // cache.
        QueuedSystemTest::TearDown();
        if (mbOwnCache)
            HandleObjectCache::Destroy();
    }
    // A sound file's play with a property set of its own and a chore clock at 0.
    Ptr<Params> SoundFilePlay(PropertySet** ppProperties) {
        // The counter gives each play of a test its own resource names, such as instance0.prop and
        // instance0.prop.wav, so the keys set for one case cannot show up in the next.
        const std::string name = "instance" + std::to_string(mMade++) + ".prop";
        Ptr<Params> data(new Params(SoundSystemTest::PresentSoundFile((name + ".wav").c_str())));
        auto* properties = new PropertySet();
        // The set is registered with the cache and reached by the play through a handle. The
        // caller's pointer is for writing keys before the channel is created, not for deleting.
        data->mProperties = HandleObjectCache::Get()->AddGeneratedObject(properties, GetTypeDescription<PropertySet>(),
                                                                         Symbol(name.c_str()), false);
        data->mpController = SoundSystemTest::PlayingController();
        // A new controller stands at time 0, which is where the tracks are then read.
        data->mpChoreController = Ptr<PlaybackController>(new PlaybackController());
        *ppProperties = properties;
        return data;
    }

    // Members are destroyed after TearDown has run, so the curves outlive the plays and channels
    // whose tracks point at them.
    InstanceCurves mCurves;
    bool mbOwnCache = false;
    int mMade = 0;
};

// A channel whose sound is no longer available stops, unless its play waits through a load.
TEST_F(InstanceUpdateTest, AChannelWhoseSoundIsGoneStopsUnlessItKeepsWhileLoading) {
    Handle<SoundData> missing;
    // Naming the resource does not load it, so the handle has a name but can deliver no object.
    // That separates this source from the default one, which has no resource at all.
    missing.SetObject(Symbol("missing_sound.wav"));  // no location holds it
    SoundEventNameBase named(0);
    // The identifier is what makes the event playable by name. The table's other event, built
    // without one, has to stop.
    named.mEventGuid = Symbol("{event}");
    struct Case {
        const char* mpName;
        SoundSource mSource;
        bool mbKeep;
        bool mbStops;
    };
    const Case cases[] = {
        {"a sound file that is there", SoundSystemTest::PresentSoundFile("present.wav"), false, false},
        {"a sound file that does not load", SoundSource(missing, SoundSource::eKind_SoundData), false, true},
        {"the same, kept while loading", SoundSource(missing, SoundSource::eKind_SoundData), true, false},
        {"an event by name", SoundSource(named), false, false},
        {"an event without a name", SoundSource(SoundEventNameBase(0)), false, true},
        {"nothing", SoundSource(), false, true},
        {"nothing, kept while loading", SoundSource(), true, false},
    };
    for (const Case& c : cases) {
        Ptr<Params> data(new Params(c.mSource));
        data->mpController = SoundSystemTest::PlayingController();
        SoundSystemImplementation::SoundChannelState& channel = mpImpl->CreateChannelForPlay(data);
        SoundSystemInternal::ChannelRequest& block = channel.mParameters.GetBlock();
        // Creating the channel already evaluates the play and may have asked for the stop.
        // Clearing the request makes the check below depend on the one Update that follows.
        block.mbStopRequest = 0;
        // Set on the block by hand after creation, so that both missing sources can be tried with
        // the flag and without it while everything else is equal.
        block.mbKeepWhileLoading = c.mbKeep ? 1 : 0;
        channel.Update(*mpImpl, false);
        EXPECT_EQ(block.mbStopRequest != 0, c.mbStops) << c.mpName;
    }
}

// A play's data locks the resource it plays, so that the cache cannot unload it under the play;
// the lock goes with the data.
TEST_F(InstanceUpdateTest, APlaysDataLocksItsResourceWhileItLives) {
    const SoundSource source = SoundSystemTest::PresentSoundFile("locked.wav");
    HandleObjectInfo* info = source.mResource.GetHandleObjectInfo();
    // A baseline rather than an assumed 0, since the source made above may hold locks of its own.
    const int32_t locks = info->GetLockCount();
    Ptr<Params> data(new Params(source));
    EXPECT_EQ(info->GetLockCount(), locks + 1);
    // The unload must be refused while the play lives, and the refusal must leave the record
    // usable for the checks below.
    EXPECT_FALSE(HandleObjectCache::Get()->UnloadInfo(info));
    // Drops the last reference, which destroys the play's data and gives back its one lock. The
    // local source still refers to the record, so its count can be read.
    data = nullptr;
    EXPECT_EQ(info->GetLockCount(), locks);
}

// Each case sets tracks and properties, creates a channel and compares the whole request block, so
// a value leaking from one feature into another shows up. Unfiltered sounds read 22000 and 0 as
// cutoffs, and sounds outside 3D read -1 for both distances.
TEST_F(InstanceUpdateTest, ASoundFilesTracksAndPropertiesGiveItsChannelValues) {
    struct Case {
        const char* mpName;
        // The play's tracks (kNone: no curve) and properties.
        int32_t mCents;
        // The pitch curve multiplies the factor from the cents: 1200 cents give 2 to the power 1,
        // which is 2.0, and -1200 give 0.5, which a curve of 1.5 turns into 0.75.
        float mPitchCurve, mPan, mDirection, mExtent, mLfe;
        bool mbLowPass;
        // With a curve at 0.5 the cutoff lies halfway between the key's value and the open end of
        // the filter: (1000 + 22000) / 2 = 11500 for low pass, (0 + 200) / 2 = 100 for high pass.
        float mLowCut, mLowCurve, mHighCut, mHighCurve;
        bool mbIn3dKey;
        // An override of -1 leaves the distance to the Sound3d keys, so keys of 2 and 20 come
        // through. Overrides of 5 and 50 replace them.
        float mMinKey, mMaxKey, mMinOverride, mMaxOverride;
        // What the channel is asked for.
        float mPitch;
        // Surround needs both a direction and an extent. With a direction alone, the pan of 0.25
        // is used and direction and LFE read 0. With both, the pan reads 0 and direction, extent
        // and LFE come through.
        bool mbSurround;
        float mPanOut, mDirectionOut, mExtentOut, mLfeOut, mLowCutOut, mHighCutOut;
        bool mb3d;
        float mMinOut, mMaxOut;
    };
    const Case cases[] = {
        {"twelve hundred cents double the pitch", 1200, kNone, kNone, kNone, kNone, kNone, false, kNone, kNone, kNone,
         kNone, false, kNone, kNone, -1, -1, 2.0f, false, 0, 0, 0, 0, 22000, 0, false, -1, -1},
        {"minus twelve hundred halve it, a pitch curve scales it", -1200, 1.5f, kNone, kNone, kNone, kNone, false, kNone,
         kNone, kNone, kNone, false, kNone, kNone, -1, -1, 0.75f, false, 0, 0, 0, 0, 22000, 0, false, -1, -1},
        {"a direction without an extent pans with the pan curve", 0, kNone, 0.25f, 0.3f, kNone, 0.2f, false, kNone, kNone,
         kNone, kNone, false, kNone, kNone, -1, -1, 1.0f, false, 0.25f, 0, 0, 0, 22000, 0, false, -1, -1},
        {"direction and extent turn surround on", 0, kNone, 0.25f, 0.3f, 0.6f, 0.2f, false, kNone, kNone, kNone, kNone,
         false, kNone, kNone, -1, -1, 1.0f, true, 0, 0.3f, 0.6f, 0.2f, 22000, 0, false, -1, -1},
        {"filter cut-offs follow their curves", 0, kNone, kNone, kNone, kNone, kNone, true, 1000, 0.5f, 200, 0.5f, false,
         kNone, kNone, -1, -1, 1.0f, false, 0, 0, 0, 0, 11500, 100, false, -1, -1},
        {"play in 3D on the chore agent takes the Sound3d distances", 0, kNone, kNone, kNone, kNone, kNone, false, kNone,
         kNone, kNone, kNone, true, 2, 20, -1, -1, 1.0f, false, 0, 0, 0, 0, 22000, 0, true, 2, 20},
        {"the channel's distances win over the properties'", 0, kNone, kNone, kNone, kNone, kNone, false, kNone, kNone,
         kNone, kNone, true, 2, 20, 5, 50, 1.0f, false, 0, 0, 0, 0, 22000, 0, true, 5, 50},
    };
    for (const Case& c : cases) {
        PropertySet* properties = nullptr;
        Ptr<Params> data = SoundFilePlay(&properties);
        properties->SetKeyValue(Symbol("Sound Data: Pitch Cents"), c.mCents, true);
        properties->SetKeyValue(Symbol("Sound Data: Enable Low Pass Filter"), c.mbLowPass, true);
        // High pass has no flag of its own in the table: giving a cutoff enables it. Low pass has
        // one because the block's flag is checked against it.
        properties->SetKeyValue(Symbol("Sound Data: Enable High Pass Filter"), c.mHighCut != kNone, true);
        if (c.mLowCut != kNone)
            properties->SetKeyValue(Symbol("Sound Data: Low Pass Filter Cutoff Frequence"), c.mLowCut, true);
        if (c.mHighCut != kNone)
            properties->SetKeyValue(Symbol("Sound Data: High Pass Filter Cutoff Frequence"), c.mHighCut, true);
        properties->SetKeyValue(Symbol("Sound Data: Play in 3d On Chore Agent"), c.mbIn3dKey, true);
        // The minimum stands for the pair, so a case that gives one distance key must give both.
        if (c.mMinKey != kNone) {
            properties->SetKeyValue(Symbol("Sound3d: Min distance"), c.mMinKey, true);
            properties->SetKeyValue(Symbol("Sound3d: Max distance"), c.mMaxKey, true);
        }
        // Written in every case, unlike the keys, so -1 has to mean unset here.
        data->mMinDistance = c.mMinOverride;
        data->mMaxDistance = c.mMaxOverride;
        const std::pair<Params::Track, float> curves[] = {
            {Params::eTrack_Pitch, c.mPitchCurve},         {Params::eTrack_Pan, c.mPan},
            {Params::eTrack_SurroundDirection, c.mDirection}, {Params::eTrack_SurroundExtent, c.mExtent},
            {Params::eTrack_LfeSend, c.mLfe},              {Params::eTrack_LowPassCutoff, c.mLowCurve},
            {Params::eTrack_HighPassCutoff, c.mHighCurve}};
        // A track without a curve is left untouched, so that a missing curve is tested and not a
        // curve with a neutral value.
        for (const auto& [track, value] : curves)
            if (value != kNone)
                data->GetTrack(track).mpTrack = mCurves.Constant(value);
        // Creation fills the block from the play, so all keys, overrides and tracks must be in
        // place before this call.
        const SoundSystemInternal::ChannelRequest& block = mpImpl->CreateChannelForPlay(data).mParameters.GetBlock();
        EXPECT_FLOAT_EQ(block.mPitch, c.mPitch) << c.mpName;
        EXPECT_EQ(block.mbSurroundPanner != 0, c.mbSurround) << c.mpName;
        EXPECT_FLOAT_EQ(block.mPan, c.mPanOut) << c.mpName;
        EXPECT_FLOAT_EQ(block.mSurroundDirection, c.mDirectionOut) << c.mpName;
        EXPECT_FLOAT_EQ(block.mSurroundExtent, c.mExtentOut) << c.mpName;
        EXPECT_FLOAT_EQ(block.mLfeSend, c.mLfeOut) << c.mpName;
        EXPECT_EQ(block.mbLowPass != 0, c.mbLowPass) << c.mpName;
        EXPECT_FLOAT_EQ(block.mLowPassCutoff, c.mLowCutOut) << c.mpName;
        EXPECT_FLOAT_EQ(block.mHighPassCutoff, c.mHighCutOut) << c.mpName;
        EXPECT_EQ(block.mb3D != 0, c.mb3d) << c.mpName;
        EXPECT_FLOAT_EQ(block.mMinDistance, c.mMinOut) << c.mpName;
        EXPECT_FLOAT_EQ(block.mMaxDistance, c.mMaxOut) << c.mpName;
    }
}

// The time a sound follows is the engine's time scale times its scene's: standing still pauses
// it, running just slower than real time lets its timeline drift a little further.
TEST_F(InstanceUpdateTest, TheEnginesTimeScaleReachesASoundsPauseAndDrift) {
    const struct {
        float mScale;
        bool mbPaused;
        // At normal speed the tolerance is 0.5. At 0.95 it is 0.625 / 0.95, about 0.658. At 0 the
        // sound is paused and the tolerance stays 0.5, so nothing is divided by the zero scale.
        float mTolerance;
    } cases[] = {{1.0f, false, 0.5f}, {0.0f, true, 0.5f}, {0.95f, false, 0.625f / 0.95f}};
    for (const auto& c : cases) {
        // Set before the channel is created, since creation already reads the scale into the
        // block.
        FrameTimer::Get().SetTimeScale(c.mScale);
        PropertySet* properties = nullptr;
        const SoundSystemInternal::ChannelRequest& block =
            mpImpl->CreateChannelForPlay(SoundFilePlay(&properties)).mParameters.GetBlock();
        EXPECT_EQ(block.mbPaused != 0, c.mbPaused) << c.mScale;
        EXPECT_FLOAT_EQ(block.mMinimumRemaining, c.mTolerance) << c.mScale;
    }
    // The timer is shared with the tests that follow. The checks in the loop are EXPECTs, which do
    // not return on failure, so this line is still reached.
    FrameTimer::Get().SetTimeScale(1.0f);
}

// With the five default buses a sound file goes by its controller's kind; a bus the play names
// counts only with a bus description or the Studio banks.
TEST_F(InstanceUpdateTest, OverTheDefaultBusesASoundFileGoesByItsKind) {
    const struct {
        int32_t mFlags;
        const char* mpBus;
    } cases[] = {{0, "sfx"}, {ePlaybackVoice, "voice"}, {ePlaybackMusic, "music"}, {ePlaybackAmbient, "ambient"}};
    for (const auto& c : cases) {
        PropertySet* properties = nullptr;
        Ptr<Params> data = SoundFilePlay(&properties);
        // Each case names the music bus, yet one with flags of 0 must end on sfx and a voice on
        // voice. That shows the name is ignored here and the controller's flags decide.
        data->mBus = Symbol("music");
        data->mpController->mFlags.Set(c.mFlags);
        const SoundSystemInternal::ChannelRequest& block = mpImpl->CreateChannelForPlay(data).mParameters.GetBlock();
        EXPECT_EQ(block.mBusName, Symbol(c.mpBus)) << c.mpBus;
    }
}

TEST_F(InstanceUpdateTest, SurroundTurningOnSendsItsThreeParametersAndTheEffectButNoPan) {
    PropertySet* properties = nullptr;
    Ptr<Params> data = SoundFilePlay(&properties);
    // The channel starts out panned at 0.5, so turning surround on later does change the pan in
    // its block.
    data->GetTrack(Params::eTrack_Pan).mpTrack = mCurves.Constant(0.5f);
    SoundSystemImplementation::SoundChannelState& channel = mpImpl->CreateChannelForPlay(data);
    // Clears every change bit, so the messages collected below come from the new curves and not
    // from the channel's creation.
    channel.mParameters.ClearChangeBits(~0u);  // as if started
    data->GetTrack(Params::eTrack_SurroundDirection).mpTrack = mCurves.Constant(0.3f);
    data->GetTrack(Params::eTrack_SurroundExtent).mpTrack = mCurves.Constant(0.6f);
    data->GetTrack(Params::eTrack_LfeSend).mpTrack = mCurves.Constant(0.2f);
    // The pan curve moves in the same frame. The expected list still holds no pan message, because
    // surround has taken over the placement.
    data->GetTrack(Params::eTrack_Pan).mpTrack = mCurves.Constant(-0.5f);
    // Collecting evaluates the channels again and returns the changed ones; posting then turns
    // their change bits into messages. No Update runs here, so the queue holds no other records of
    // a frame.
    mpImpl->PostChannelMessages(mpImpl->CollectChangedChannels());
    const std::vector<Record> records = DrainA();
    ASSERT_EQ(SoundSystemTest::Ids(records),
              (std::vector<Symbol>{Msg::kChangeChannelParameter, Msg::kChangeChannelParameter,
                                   Msg::kChangeChannelParameter, Msg::kChangeChannelEffectEnabled}));
    // Parameter kinds 6, 7 and 8 are direction, extent and LFE send, in that order. The kind is
    // read at byte 4 of the record and the value at byte 8.
    const std::pair<int32_t, float> expected[] = {{6, 0.3f}, {7, 0.6f}, {8, 0.2f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].Get<int32_t>(4), expected[i].first);
        EXPECT_FLOAT_EQ(records[i].Get<float>(8), expected[i].second);
    }
    EXPECT_EQ(records[3].Get<int32_t>(4), 0);  // surround
    EXPECT_EQ(records[3].mPayload[8], 1);
}

TEST_F(InstanceUpdateTest, AnEventParameterIsSentOnceAFrameAndNotAgainWhileItKeepsItsValue) {
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    const SoundPlayResult result = SoundSystem::PlayEventByName(name, SoundSystemTest::PlayAtOnce());
    // The first frame sends the start of the play. Draining it here keeps those records out of the
    // counts below.
    SoundSystem::Update();
    DrainA();
    // Every call empties the queue, so a result covers just what was sent since the previous
    // drain. The parameter's name is read at byte 8 and its value at byte 16.
    const auto sentParameters = [this]() {
        std::vector<std::pair<Symbol, float>> sent;
        for (const Record& record : DrainA())
            if (record.mId == Msg::kChangeChannelEventParameter)
                sent.emplace_back(record.Get<Symbol>(8), record.Get<float>(16));
        return sent;
    };
    // Three values within one frame must collapse into the last: 0.2 and 0.4 are overwritten
    // before the update and 0.6 is sent.
    for (float value : {0.2f, 0.4f, 0.6f})
        SoundSystem::SetChannelEventParameter(result.mChannelId, Symbol("Intensity"), value);
    // This one is written straight into the play's data, past the public call, and must be picked
    // up by the same frame.
    mpImpl->FindPlay(result.mChannelId)->GetPlayData()->mEventParameterValues[Symbol("Depth")] = 0.5f;
    SoundSystem::Update();
    const std::vector<std::pair<Symbol, float>> first = sentParameters();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].first, Symbol("Intensity"));
    EXPECT_FLOAT_EQ(first[0].second, 0.6f);
    EXPECT_EQ(first[1].first, Symbol("Depth"));
    // Setting 0.6 again is no change, so the next frame has to stay silent for both parameters.
    SoundSystem::SetChannelEventParameter(result.mChannelId, Symbol("Intensity"), 0.6f);
    SoundSystem::Update();
    EXPECT_TRUE(sentParameters().empty());
    // Ends the play and gives the system one more frame to see the stop before the teardown.
    result.mpController->Stop();
    SoundSystem::Update();
}

// Covers the look-ahead by itself: it applies when the sound is at its start, its own contribution
// is 0 and the element's curve is steady. If one of these fails, the sound keeps the contribution
// of its controller.
TEST_F(InstanceUpdateTest, ASoundStartingAtContributionZeroLooksAheadOnItsElementsCurve) {
    struct Case {
        const char* mpName;
        float mAtZero, mAtOne;  // the contribution curve
        float mContribution;    // the sound's controller
        float mTime;
        float mExpected;
    };
    // The first case meets all conditions and takes 0.8 from the curve. Each of the others breaks
    // one: the curve runs from 0 to 1, the contribution is already 0.5, or the time is 0.1.
    const Case cases[] = {
        {"a steady curve ahead is taken", 0.8f, 0.8f, 0.0f, 0.0f, 0.8f},
        {"a curve that moves ahead is not", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {"a contribution above 0 is kept", 0.8f, 0.8f, 0.5f, 0.0f, 0.5f},
        {"a sound past its first frames keeps its 0", 0.8f, 0.8f, 0.0f, 0.1f, 0.0f},
    };
    for (const Case& c : cases) {
        Params play;
        play.mpChoreController = Ptr<PlaybackController>(new PlaybackController());
        // Equal values give a curve with one key, different ones a ramp over the first second,
        // which is the movement the look-ahead must refuse.
        play.mContribution.mpTrack = mCurves.Curve(c.mAtZero, c.mAtOne);
        Ptr<PlaybackController> sound(new PlaybackController());
        sound->SetLength(10.0f);
        sound->SetContribution(c.mContribution);
        sound->SetTime(c.mTime);
        // The function is static and takes the play and the controller directly, so no channel,
        // queue or frame is involved.
        EXPECT_NEAR(SoundSystemInternal::MainThread::SoundChannelState::LookaheadContribution(play, *sound), c.mExpected,
                    1e-5f)
            << c.mpName;
    }
}

// A chore whose chore agent's own resource animates `key` at `value`, on a controller of its own.
struct InstanceTestChore {
    // Builds the smallest chore that can animate a key: one agent, that agent's own resource, and
    // a single curve on it. The name is used for the chore, its resource and the cache entry, so
    // chores in one test need different names.
    InstanceTestChore(const char* name, const char* key, float value) {
        // The handle cache owns the chore: its agents point back at it.
        Chore* chore = new Chore();
        HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(),
                                                     Symbol((std::string(name) + ".chore").c_str()), false);
        chore->mName = name;
        chore->AddChoreAgent();
        const int index = chore->AddResource(Symbol(name), nullptr, eAddResource_AgentResource);
        Ptr<ChoreResource> resource = chore->GetResource(index);
        KeyframedValue<float>* curve = resource->AddControlValue(Symbol(key), 0);
        auto* sample = curve->mSamples.AddElement();
        // A single key holds its value for the whole chore, so the result does not depend on the
        // time at which the sound reads it.
        sample->mValue = value;
        curve->PrepareSamples();
        mpController = Ptr<PlaybackController>(new PlaybackController());
        auto* inst = new ChoreInst();
        inst->SetChore(chore);
        // Attaching the instance to the controller links the two: a sound whose controller sits
        // below this one can reach the chore and its curves.
        mpController->AddObjData(inst, Symbol());
    }
    Ptr<PlaybackController> mpController;
};

TEST_F(InstanceUpdateTest, ASoundInANestedChoreTakesTheChoreVolumeOfBothMainAgents) {
    InstanceTestChore outer("outer", "Chore Volume", 0.5f);
    InstanceTestChore inner("inner", "Chore Volume", 0.4f);
    // The chain runs from the element through the inner chore to the outer one. Collecting volumes
    // has to climb past the nearest chore to find both.
    inner.mpController->SetParent(outer.mpController);
    Ptr<PlaybackController> element(new PlaybackController());
    element->SetParent(inner.mpController);
    element->SetLength(10.0f);
    outer.mpController->Play();  // the chores play, and the element's sound with them
    element->Play();
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{event}");
    SoundPlayRequest request;
    request.mSource = SoundSource(name);
    request.mpController = element;
    // Returns the play's id, and a negative value means that nothing was played. The id is checked
    // before it is used for the lookups.
    const int32_t id = SoundSystem::PlayChoreRequest(request);
    ASSERT_GE(id, 0);
    // Both curves are gathered when the request is played, before any frame has run.
    EXPECT_EQ(mpImpl->FindPlay(id)->GetPlayData()->GetTrack(Params::eTrack_Volume).mContributions.size(), 2u);
    SoundSystem::Update();
    ASSERT_NE(SoundSystem::FindChannel(id), nullptr);
    // The contributions multiply: 0.5 from the outer chore times 0.4 from the inner one gives 0.2.
    EXPECT_NEAR(SoundSystem::FindChannel(id)->mParameters.GetBlock().mVolumeFactor, 0.2f, 1e-5f);
    element->Stop();
    SoundSystem::Update();
}

// The preferences of the line-buffer tests, put back afterwards.
class InstanceLineTest : public InstanceUpdateTest {
protected:
    // The base set-up must come first, because the preferences and the line resource are both
    // registered in the handle cache.
    void SetUp() override {
        InstanceUpdateTest::SetUp();
        // Keeps the handle of the current preferences, so the whole set is exchanged and put back
        // and no single key has to be restored.
        mSaved = *GameEngine::GetPreferences();
        auto* prefs = new PropertySet();
        prefs->SetKeyValue(Symbol("Lipsync Line Start Buffer"), 0.25f, true);
        prefs->SetKeyValue(Symbol("Lipsync Line End Buffer"), 0.5f, true);
        // A direct pointer to the registered set, with which a test switches the buffers on and
        // off between its cases.
        mpPrefs = prefs;
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            prefs, GetTypeDescription<PropertySet>(), Symbol("instance_prefs.prop"), false));
        mpChore = Ptr<PlaybackController>(new PlaybackController());
        mpLine = Ptr<PlaybackController>(new PlaybackController());
        mpElement = Ptr<PlaybackController>(new PlaybackController());
        // Three levels are needed: element below line below chore. They let a test tell whether a
        // sound follows its direct parent or the controller above it.
        mpLine->SetParent(mpChore);
        mpElement->SetParent(mpLine);
        auto* line = new LanguageRes();
        // The number from which the line id and the name of the dialog wave are expected to be
        // derived.
        line->mID = 7;
        mElement.SetHandle(HandleObjectCache::Get()->AddGeneratedObject(line, GetTypeDescription<LanguageRes>(),
                                                                        Symbol("line7.langres"), false));
        ChoreResource::Block block;
        // The window before any buffer is applied, from 1 to 3 seconds.
        block.mStartTime = 1.0f;
        block.mEndTime = 3.0f;
        mElement.mBlocks.AddElement(block);
    }
    void TearDown() override {
        // The element and the preferences let go of their cached resources before the base
        // teardown, which may destroy the cache.
        mElement.SetHandle(HandleBase());
        *GameEngine::GetPreferences() = mSaved;
        mpElement = nullptr;
        mpLine = nullptr;
        mpChore = nullptr;
        InstanceUpdateTest::TearDown();
    }
    Handle<PropertySet> mSaved;
    PropertySet* mpPrefs = nullptr;
    Ptr<PlaybackController> mpChore;
    Ptr<PlaybackController> mpLine;
    Ptr<PlaybackController> mpElement;
    ChoreResource mElement;
};

// Both ends are worked out from the original block: 1 + 0.25 = 1.25 for the start and 3 - 0.5 =
// 2.5 for the end. The start buffer does not push the end back as well.
TEST_F(InstanceLineTest, ALinesWindowIsShiftedByTheStartBufferAndShortenedByTheEndBuffer) {
    struct Case {
        bool mbBuffers;
        float mStart, mEnd;
        bool mbLanguage;
    };
    for (const Case c : {Case{true, 1.25f, 2.5f, true}, Case{false, 1.0f, 3.0f, false}}) {
        mpPrefs->SetKeyValue(Symbol("Enable Lipsync Line Buffers"), c.mbBuffers, true);
        SoundPlayRequest request;
        // The request is built but not played, so an empty event handle is enough as the source.
        BuildChoreSoundRequest(&request, mElement, nullptr, mpElement, SoundSource(HandleBase(), SoundSource::eKind_EventData));
        ASSERT_EQ(request.mWindows.size(), 1u);
        EXPECT_FLOAT_EQ(request.mWindows[0].mStart, c.mStart) << c.mbBuffers;
        EXPECT_FLOAT_EQ(request.mWindows[0].mEnd, c.mEnd) << c.mbBuffers;
        // With the buffers off the line is not treated as a language line: the value stays 0, the
        // window stays as authored and the sound follows the line's own controller.
        EXPECT_EQ(request.mLanguage != 0, c.mbLanguage);
        // A line's sound follows the chore above the line's own controller.
        EXPECT_EQ(request.mpChoreController.Get(), (c.mbLanguage ? mpChore : mpLine).Get());
    }
}

TEST_F(InstanceLineTest, AnEventPlayedForALineCarriesTheLinesNumberAndVoice) {
    // Has to run before the operation below, which reaches the sound code through what is
    // installed here.
    SoundChorePlayback_Install();
    const Handle<SoundEventData> event = SoundEventData::GetOrCreate(Symbol("{line event}"));
    // The operation learns the element and its controller from this context alone; the event
    // itself knows nothing of the line.
    ChoreResourceContext context;
    context.mpResource = &mElement;
    context.mpController = mpElement.Get();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, event.GetObject(), GetTypeDescription<SoundEventData>(),
                                nullptr, &context),
              eMetaOp_Succeed);
    // The operation hands back no id, so the play is looked up through the controller it was
    // attached to.
    const int32_t id = SoundSystem::GetChannelId(*mpElement);
    ASSERT_NE(mpImpl->FindPlay(id), nullptr);
    const Params& data = *mpImpl->FindPlay(id)->GetPlayData();
    EXPECT_EQ(data.mLineId, 7);
    // The wave name is the line's number with the extension added, so 7 becomes 7.wav.
    EXPECT_EQ(data.mDialogWave, Symbol("7.wav"));
    // A line's event may run on past its window, unlike a snapshot, for which the same flag is
    // set.
    EXPECT_FALSE(data.mbStopAtWindowEnd);
}

// A chore's sound file reads the properties of its chore element, not those of the file.
TEST_F(InstanceUpdateTest, AChoresSoundFileReadsItsElementsProperties) {
    SoundChorePlayback_Install();
    const SoundSource sound = SoundSystemTest::PresentSoundFile("element_pitch.wav");
    ChoreResource element;
    ChoreResource::Block block;
    block.mEndTime = 10.0f;
    element.mBlocks.AddElement(block);
    // The key is set on the element and not on the sound file, so a pitch other than 1 can come
    // only from the element.
    element.mResourceProperties.SetKeyValue(Symbol("Sound Data: Pitch Cents"), int32_t(1200), true);
    Ptr<PlaybackController> chore(new PlaybackController());
    chore->SetLength(10.0f);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetParent(chore);
    chore->Play();
    // Puts the chore inside the element's window, which ends at 10, so that the next frame starts
    // the sound.
    chore->SetTime(0.5f);
    ChoreResourceContext context;
    context.mpResource = &element;
    context.mpController = controller.Get();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, Handle<SoundData>(sound.mResource).GetObject(),
                                GetTypeDescription<SoundData>(), nullptr, &context),
              eMetaOp_Succeed);
    // Adding the sound to the chore creates the play; its channel is looked for after this frame
    // has started it.
    SoundSystem::Update();
    const int32_t id = SoundSystem::GetChannelId(*controller);
    ASSERT_NE(mpImpl->FindPlay(id), nullptr);
    // The play and the sounds it starts have separate ids. The channel must be found through the
    // started sound, not through the id of the play.
    ASSERT_EQ(mpImpl->FindPlay(id)->GetStartedSounds().size(), 1u);
    const SoundSystemImplementation::SoundChannelState* channel =
        SoundSystem::FindChannel(mpImpl->FindPlay(id)->GetStartedSounds().begin()->second);
    ASSERT_NE(channel, nullptr);
    // 1200 cents are one octave, so the factor is 2.0.
    EXPECT_FLOAT_EQ(channel->mParameters.GetBlock().mPitch, 2.0f);
    chore->Stop();
    SoundSystem::Update();
}

// Follows a snapshot from the cache into a chore: one record per key, an object even for a name
// that was never stored, a fixed length, and a play that ends with its window.
TEST_F(InstanceUpdateTest, SnapshotsAreResourcesOfAnyNameThatAChoreStopsAtTheirWindowsEnd) {
    SoundChorePlayback_Install();
    const Handle<SoundEventSnapshotData> first = SoundEventSnapshotData::GetOrCreate(Symbol("{quiet}"));
    const Handle<SoundEventSnapshotData> second = SoundEventSnapshotData::GetOrCreate(Symbol("{quiet}"));
    ASSERT_NE(first.GetHandleObjectInfo(), nullptr);
    // Asking twice for the same key must give the same cache record, not a second object.
    EXPECT_EQ(first.GetHandleObjectInfo(), second.GetHandleObjectInfo());
    EXPECT_TRUE(first.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_EQ(first.GetObject()->mKey, Symbol("{quiet}"));
    // Goes through an ordinary handle and not GetOrCreate. Loading has to make the object on
    // demand and name it after the requested key.
    Handle<SoundEventSnapshotData> loaded;
    loaded.SetObject(Symbol("{never stored}"));
    ASSERT_NE(loaded.GetObject(), nullptr);
    EXPECT_EQ(loaded.GetObject()->mName, Symbol("{never stored}"));
    float length = 0.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, first.GetObject(), GetTypeDescription<SoundEventSnapshotData>(),
                                nullptr, &length),
              eMetaOp_Succeed);
    // A snapshot has no audio to measure, so the length operation must still succeed and report
    // 0.5.
    EXPECT_FLOAT_EQ(length, 0.5f);

    ChoreResource element;
    ChoreResource::Block block;
    block.mStartTime = 0.0f;
    block.mEndTime = 1.0f;
    element.mBlocks.AddElement(block);
    Ptr<PlaybackController> chore(new PlaybackController());
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetParent(chore);
    ChoreResourceContext context;
    context.mpResource = &element;
    context.mpController = controller.Get();
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, first.GetObject(),
                                GetTypeDescription<SoundEventSnapshotData>(), nullptr, &context),
              eMetaOp_Succeed);
    // The play exists as soon as the operation returns; no frame has to run before it can be
    // found.
    const SoundSystemImplementation::PlaybackScheduler* play = mpImpl->FindPlay(SoundSystem::GetChannelId(*controller));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->GetPlayData()->mbStopAtWindowEnd);
    // The kind has to survive the way through the chore, since the key alone does not tell a
    // snapshot from an event.
    EXPECT_EQ(play->GetPlayData()->mSource.mKind, SoundSource::eKind_SnapshotData);
}

}  // namespace
