// A graph dialog's line heard through the loopback device: started as a chore resource, its
// voice plays under the line's controller for its length while its subtitle lives and stops
// with the line; a silent line shows its subtitle and is not heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "core/time/EngineFrameCounters.h"
#include "engine/GameEngine.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResPlayback.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundChorePlayback.h"
#include "sound/SoundFile.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/system/SoundSystemImplementation.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "voice/LanguageRes.h"
#include "voice/language/Localization.h"

namespace {

// Both the generated wave file and the SoundData's duration are made from this, so the two agree:
// 0.6 s is 28800 at 48000 a second, and 6 of the 0.1 s frames that Frame() steps.
constexpr float kGraphVoiceSeconds = 0.6f;

// Held in a function's static because the clock lambda given to the audio context captures
// nothing. The value outlives a test, so SetUp sets it again before each one.
double& GraphVoiceNow() {
    static double now = 0.0;
    return now;
}

// Runs a line from controller to rendered sound on one thread. Time moves when a test calls
// Frame(), so levels can be counted frame by frame without waiting on a real clock.
class GraphLineVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        const Symbol prefsName("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &prefsName));
        char file[64];
        // The in-memory file is stored under the name MakeName builds for "hail.wav" with an empty
        // first symbol, not under the bare file name.
        SoundFile::MakeName(file, sizeof(file), Symbol(), Symbol("hail.wav"));
        LoopbackTest::MemoryFiles::Files()[file] = LoopbackTest::SineWav(static_cast<uint32_t>(kGraphVoiceSeconds * 48000), 520.0);
        auto* voice = new SoundData(Symbol("hail.wav"), nullptr);
        voice->SetDuration(kGraphVoiceSeconds);
        const Symbol voiceName("hail.wav");
        mhVoice = Handle<SoundData>(
            HandleObjectCache::Get()->GetTable().AddGeneratedObject(voice, GetTypeDescription<SoundData>(), true, &voiceName));

        mDatabase.Link();
        // The number 5 ties the pieces together: the map key, mID, and the name "5.lang", which
        // the cached line and mResource carry as well.
        LanguageRes& stored = mDatabase.mLanguageResources[5];
        stored.mID = 5;
        stored.mResName = Symbol("5.lang");
        stored.mhVoiceData = mhVoice;
        stored.mFlags = Flags(eLanguageRes_NoAnim);
        stored.mLocalData.AddElement()->mText = "Ahoy";
        LanguageDB::MarkLinesEdited();
        const Symbol lineName("5.lang");
        // The cache gets a copy of the database's entry. A later change to mLanguageResources[5]
        // therefore does not reach the object behind mhLine, and the other way round.
        mhLine = Handle<LanguageRes>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new LanguageRes(stored), GetTypeDescription<LanguageRes>(), true, &lineName));

        // Without an audio thread nothing empties the context's queues in the background; Frame()
        // dispatches them by hand.
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        SoundChorePlayback_Install();
        LanguageResPlayback::Install();
        mpImpl = &SoundSystem::Get()->GetImplementation();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // One loopback backend serves as both the studio and the low-level system. The context
        // holds plain pointers to it while the fixture owns it, so TearDown clears both before the
        // backend goes.
        context.mpStudioSystem = mpBackend.get();
        context.mpLowLevelSystem = mpBackend.get();
        GraphVoiceNow() = 3.0;
        context.mpChannelClock = [] { return GraphVoiceNow(); };
        context.mpQueueM = &mpImpl->mQueueM;

        mpAgent = Agent::Create("speaker", nullptr, false);
        mChore.AddAgent(String("speaker"));
        mpAgentInst.reset(ChoreAgentInst::Create(mChore, mChore.GetAgent(0), mpAgent.Get(), nullptr, nullptr));
        ChoreResource::Block block;
        // The block and both controllers last 2 s, well past the 0.6 s voice, so silence after 6
        // heard frames comes from the voice ending and not from the line running out.
        block.mStartTime = 0.0f;
        block.mEndTime = 2.0f;
        mResource.mBlocks.AddElement(block);
        mResource.mResName = Symbol("5.lang");
    }
    void TearDown() override {
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        // Channels and cached sounds are let go while the backend still exists. The context's
        // pointers are cleared next, then the system shuts down, and the backend is destroyed
        // last.
        context.mChannelLookup.clear();
        context.mChannels.clear();
        context.mPendingChannels.clear();
        context.mpSoundCache->ReleaseAll();
        context.mpStudioSystem = nullptr;
        context.mpLowLevelSystem = nullptr;
        SoundSystem::Shutdown();
        mpBackend.reset();
        // Stopped controllers are processed here, before the fixture drops its own references and
        // before the agent and database they were started with are taken down.
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mpChoreController = nullptr;
        mpLineController = nullptr;
        // The instance was created from the agent's raw pointer, so it goes before the agent is
        // destroyed.
        mpAgentInst.reset();
        if (mpAgent)
            Agent::DestroyNow(mpAgent);
        mDatabase.Unlink();
        // The handles name objects in the engine's cache, so they are emptied before the engine
        // shuts down.
        mhLine = Handle<LanguageRes>();
        mhVoice = Handle<SoundData>();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        Localization::Reset();
        GameEngine::Shutdown();
    }
    // One frame of 0.1 s: the controllers, the sound update, the audio thread's pass; answers
    // the level rendered over it.
    double Frame() {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        // The clock moves between the dispatch and the tick: requests handled above see the
        // frame's start time, TickChannels sees its end. Rendering before the tick means a channel
        // that the tick ends has already been measured for this frame.
        GraphVoiceNow() += 0.1;
        const double level = LoopbackTest::RenderedLevel(*mpBackend, 0.1);
        context.TickChannels();
        return level;
    }
    // The line started as its chore's resource: the chore's controller over the line's.
    int StartLine() {
        // Each call makes a fresh pair of controllers and replaces the fixture's references to the
        // former pair, so a test may start the line more than once.
        mpChoreController = Ptr<PlaybackController>(new PlaybackController());
        mpChoreController->SetLength(2.0f);
        mpLineController = Ptr<PlaybackController>(new PlaybackController());
        mpLineController->SetLength(2.0f);
        mpLineController->SetParent(mpChoreController);
        ChoreResourceContext context;
        context.mpAgentInst = mpAgentInst.get();
        context.mpResource = &mResource;
        context.mpController = mpLineController.Get();
        // The context is a local that points at the fixture's objects. The line is added to the
        // chore first and the controllers play afterwards, the parent before its child.
        const int result = Meta_RunOperation(eMetaOperation_AddToChoreInst, mhLine.GetObject(),
                                             GetTypeDescription<LanguageRes>(), nullptr, &context);
        mpChoreController->Play();
        mpLineController->Play();
        return result;
    }

    SoundSystemImplementation* mpImpl = nullptr;
    std::unique_ptr<SoundBackendSystem> mpBackend;
    Handle<SoundData> mhVoice;
    Handle<LanguageRes> mhLine;
    LanguageDB mDatabase;
    Chore mChore;
    ChoreResource mResource;
    Ptr<Agent> mpAgent;
    std::unique_ptr<ChoreAgentInst> mpAgentInst;
    Ptr<PlaybackController> mpChoreController;
    Ptr<PlaybackController> mpLineController;
};

TEST_F(GraphLineVoiceTest, TheVoiceIsHeardForItsLengthWhileItsSubtitleLives) {
    ASSERT_EQ(StartLine(), eMetaOp_Succeed);
    Subtitle* subtitle = mpLineController->GetObjData<Subtitle>(Subtitle::GetControllerDataKey());
    ASSERT_NE(subtitle, nullptr);
    // Heard for its 0.6 s (6 frames) once the request has reached the audio thread, at one
    // steady level, while the subtitle lives.
    std::vector<double> levels;
    // Ten frames leave room for the latest allowed start: first heard at index 2, the voice fills
    // 2 to 7, and 8 and 9 must be silent.
    for (int i = 0; i < 10; ++i) {
        levels.push_back(Frame());
        if (levels.back() > 0.05) {
            EXPECT_EQ(Subtitle::FindByID(subtitle->GetID()), subtitle);
        }
    }
    int first = -1, heard = 0;
    for (int i = 0; i < 10; ++i)
        if (levels[size_t(i)] > 0.05) {
            // Keeps the first loud frame's index; every later loud frame is compared with that
            // level.
            first = first < 0 ? i : first;
            ++heard;
            EXPECT_NEAR(levels[size_t(i)], levels[size_t(first)], 0.02) << i;
        }
    EXPECT_EQ(heard, 6);
    // Frame 0 has to be silent, since the request needs at least one pass to reach the channels.
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2);
    EXPECT_LT(levels.back(), 1e-3) << "silence after the voice";
}

TEST_F(GraphLineVoiceTest, StoppingTheLineSilencesItsVoice) {
    ASSERT_EQ(StartLine(), eMetaOp_Succeed);
    // Stopped 0.2 s into its 0.6 s voice, the line is heard no more from the next frame on.
    int heard = 0;
    // Four frames are enough for two heard ones even when the voice starts at index 2.
    for (int i = 0; i < 4 && heard < 2; ++i)
        heard += Frame() > 0.05 ? 1 : 0;
    ASSERT_EQ(heard, 2);
    mpLineController->Stop();
    // At the stop 0.4 s of voice is left, so a voice that played on would be loud in the first
    // four of these six frames.
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(Frame(), 1e-3) << "frame " << i << " after the stop";
}

TEST_F(GraphLineVoiceTest, ASilentLineShowsItsSubtitleButIsNotHeard) {
    // Set in the database after the cached copy was made, so the silence expected below depends on
    // playback reading the database's entry.
    mDatabase.mLanguageResources[5].mFlags.Set(eLanguageRes_IsSilent);
    ASSERT_EQ(StartLine(), eMetaOp_Succeed);
    EXPECT_NE(mpLineController->GetObjData<Subtitle>(Subtitle::GetControllerDataKey()), nullptr);
    double loudest = 0.0;
    // A voice that did play would start by index 2 and show up in at least three of these five
    // frames.
    for (int i = 0; i < 5; ++i)
        loudest = std::max(loudest, Frame());
    EXPECT_LT(loudest, 1e-3);
}

std::vector<SoundPreloadRequest>& GraphVoicePreloads() {
    static std::vector<SoundPreloadRequest> preloads;
    return preloads;
}

// A chore's sound file: a line's voice is routed by its agent's name, or as "/Voice" once the
// system has a voice bus; the line's priority makes it a kind 1 sound, and its data is asked
// for the batch before the current one at the cache's time. A plain element is routed by no
// name and stays kind 0 under a low priority.
TEST_F(GraphLineVoiceTest, AChoreSoundFileIsRoutedKindedAndPreloadedForItsElement) {
    // Records the request and still passes it on, so the sound is queued as well as observed.
    SoundData::GetHooks().mpQueueSoundDataForPreload = [](const SoundPreloadRequest& request) {
        GraphVoicePreloads().push_back(request);
        SoundSystem::QueueSoundDataForPreload(request.mBatch, request.mName, request.mLocationName, request.mTime,
                                              request.mValue, request.mbUrgent);
    };
    GraphVoicePreloads().clear();
    mResource.SetHandle(mhLine);
    // The counter is shared beyond this test, so the 3 added here is taken off again at the end.
    const int32_t batch = EngineFrameCounters::AdvancePreloadBatchBy(3);
    // Gives the last entry in the map's own order, or null when there is none; the checks rely on
    // that being the newest play.
    auto lastPlay = [this]() -> const SoundSystemImplementation::SoundInstanceParams* {
        const SoundSystemImplementation::SoundInstanceParams* last = nullptr;
        for (auto& [id, play] : mpImpl->mPlays)
            last = play.GetPlayData().Get();
        return last;
    };
    ASSERT_EQ(StartLine(), eMetaOp_Succeed);
    const SoundSystemImplementation::SoundInstanceParams* play = lastPlay();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->mBus, Symbol("speaker"));
    EXPECT_EQ(play->mLanguage, 1);
    EXPECT_EQ(mhVoice.GetObject()->GetKind(), 1);
    ASSERT_EQ(GraphVoicePreloads().size(), 1u);
    EXPECT_EQ(GraphVoicePreloads()[0].mName, Symbol("hail.wav"));
    EXPECT_EQ(GraphVoicePreloads()[0].mBatch, batch - 1);
    EXPECT_EQ(GraphVoicePreloads()[0].mTime, HandleObjectCache::Get()->GetCacheTime());

    // Setting this flag is what turns the voice bus on here. The same line is then started again,
    // so the bus name is the part expected to change.
    mpImpl->mbStudioMasterBanksLoaded = true;
    ASSERT_TRUE(SoundSystem::IsVoiceBusEnabled());
    ASSERT_EQ(StartLine(), eMetaOp_Succeed);
    EXPECT_EQ(lastPlay()->mBus, Symbol("/Voice"));
    mpImpl->mbStudioMasterBanksLoaded = false;

    ChoreResource plain;
    plain.mBlocks = mResource.mBlocks;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetPriority(10);
    ChoreResourceContext context;
    context.mpAgentInst = mpAgentInst.get();
    context.mpResource = &plain;
    context.mpController = controller.Get();
    // Run on the SoundData itself instead of the LanguageRes, with a resource that has the same
    // blocks but no handle to the line.
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_AddToChoreInst, mhVoice.GetObject(), GetTypeDescription<SoundData>(),
                                nullptr, &context),
              eMetaOp_Succeed);
    EXPECT_EQ(lastPlay()->mBus, Symbol());
    EXPECT_EQ(lastPlay()->mLanguage, 0);
    // The same SoundData was kind 1 after the line's starts, so the kind is set anew by each start
    // and does not stick.
    EXPECT_EQ(mhVoice.GetObject()->GetKind(), 0);
    // One request for each start: two from StartLine and one from the plain element.
    EXPECT_EQ(GraphVoicePreloads().size(), 3u);
    EngineFrameCounters::AdvancePreloadBatchBy(-3);
    SoundData::GetHooks().mpQueueSoundDataForPreload = nullptr;
}

}  // namespace
