// The sound functions of the scripts on a sound system whose audio thread is not started:
// SoundPlay gives a controller that drives a channel, SoundStopWithCoda stops it once,
// SoundLoadEventBank requests a bank for "Script", SoundPlayEventByName of an unknown event
// gives nil.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemImplementation.h"
#include "sound/system/SoundSystemTestSupport.h"
#include "sound/modules/MusicSystem.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class ScriptSoundBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        GetTypeDescription<SoundData>();
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
    }
    void TearDown() override {
        SoundSystem::Shutdown();
        SceneTestGame::TearDown();
    }
    // The channels after the frame's sound update, in which a played controller's channel
    // starts (what the update sent is taken, as the audio thread would).
    size_t ChannelsAfterUpdate() {
        SoundSystem::Update();
        SoundSystemTest::DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
        return mpImpl->mChannels.size();
    }
    SoundSystemImplementation* mpImpl = nullptr;
};

TEST_F(ScriptSoundBindings, APlayedSoundIsStoppedThroughItsController) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    EXPECT_EQ(RunChunk("return SoundPlay('missing')"), "nil");
    EXPECT_TRUE(mpImpl->mChannels.empty());
    EXPECT_EQ(RunChunk("sound = SoundPlay('tone', 0.5); return ControllerGetContribution(sound)"), "0.5");
    ASSERT_EQ(ChannelsAfterUpdate(), 1u);
    const int32_t id = mpImpl->mChannels.begin()->first;
    EXPECT_EQ(RunChunk("SoundStopWithCoda(sound); SoundStopWithCoda(sound); return 1"), "1");
    EXPECT_TRUE(SoundSystem::FindChannel(id)->mParameters.GetBlock().mbStopRequest != 0);
    RunChunk("sound = nil");
    // The sound named by a Symbol or by the handle a script holds plays as by its name.
    lua_State* L = ScriptManager::GetState();
    ScriptManager::PushSymbol(L, Symbol("tone.wav"));
    lua_setglobal(L, "gTone");
    for (const char* play : {"SoundPlay(gTone)", "AudioPlay(gTone)", "SoundPlay(Load('tone.wav'))"}) {
        const std::string chunk = std::string("local c = ") + play + " local ok = c ~= nil ControllerKill(c) return ok";
        EXPECT_EQ(RunChunk(chunk.c_str()), "true") << play;
    }
}

TEST_F(ScriptSoundBindings, BanksForTheScriptsAndEventsByName) {
    EXPECT_EQ(RunChunk("SoundLoadEventBank('music.bank'); return 1"), "1");
    ASSERT_EQ(mpImpl->mPendingLoads.count(Symbol("Script")), 1u);
    EXPECT_EQ(mpImpl->mPendingLoads[Symbol("Script")], (std::set<Symbol>{Symbol("music.bank")}));
    EXPECT_EQ(RunChunk("return SoundPlayEventByName('event:/Nowhere')"), "nil");
    EXPECT_TRUE(mpImpl->mChannels.empty());
}

// Volumes from scripts: a value that is no number plays at 1, others are held to 0 to 1; the
// stream flag belongs to the sound and every play sets it.
TEST_F(ScriptSoundBindings, VolumesAreHeldToTheirRangeAndEveryPlaySetsTheStreamFlag) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    for (const auto& [volume, expected] : {std::pair<const char*, const char*>{"'loud'", "1"}, {"0.5", "0.5"},
                                           {"'0.25'", "0.25"}, {"2.0", "1"}, {"-1", "0"}}) {
        const std::string chunk = std::string("local c = SoundPlay('tone', ") + volume +
                                  "); local v = ControllerGetContribution(c); ControllerKill(c); return v";
        EXPECT_EQ(RunChunk(chunk.c_str()), expected) << volume;
    }
    RunChunk("ControllerKill(SoundPlay('tone', 1, 0, nil, true))");
    Handle<SoundData> tone;
    tone.SetObjectByName("tone.wav");
    ASSERT_NE(tone.GetObject(), nullptr);
    EXPECT_EQ(tone.GetObject()->GetKind(), 1);
    RunChunk("SoundPlayNoReturn('tone')");  // no stream argument: the flag goes back to false
    EXPECT_EQ(tone.GetObject()->GetKind(), 0);
    EXPECT_EQ(RunChunk("return SoundPlayNoReturn('tone')"), "nil");  // no result
    EXPECT_EQ(RunChunk("SoundSetPitch(nil, 2); SoundRawSetTime(nil, 1); SoundRawAdjustTime(nil, 0.5); "
                       "return SoundGetRawTime(nil)"),
              "0");
}

// The sound system's threshold answers its own argument; the advanced features and the queue
// dump do nothing; banks unloaded for "Script"; a GUID from a property key of an event name only.
TEST_F(ScriptSoundBindings, ThresholdBanksAndEventGuidsFromProperties) {
    EXPECT_EQ(RunChunk("return SoundSystemSetAudioThreadPauseThreshold(2)"), "2");
    EXPECT_EQ(RunChunk("SoundSystemActivateAdvancedFeatures(1); SoundDebugDumpMessageQueueStatistics(); return 1"), "1");
    RunChunk("SoundLoadEventBank('music.bank'); SoundUnloadEventBank('music.bank')");
    EXPECT_EQ(mpImpl->mPendingUnloads[Symbol("Script")].count(Symbol("music.bank")), 1u);

    PropertySet& set = CachedSet("gull.prop");
    SoundEventName<0> cry;
    cry.mEventGuid = Symbol("{0b7e}");
    set.SetKeyValue(Symbol("Cry"), cry);
    set.SetKeyValue(Symbol("Wings"), 2.0f);
    EXPECT_NE(RunChunk("return SoundGetGuidFromProperty('gull.prop', 'Cry')"), "nil");
    EXPECT_NE(RunChunk("return SoundGetGuidFromProperty('gull', 'Cry')"), "nil");
    EXPECT_EQ(RunChunk("return SoundGetGuidFromProperty('gull.prop', 'Wings')"), "nil");
    EXPECT_EQ(RunChunk("return SoundGetGuidFromProperty('gull.prop', 'Nothing')"), "nil");
    EXPECT_EQ(RunChunk("return SoundGetGuidFromProperty('none.prop', 'Cry')"), "nil");
}

// A thread that plays and waits resumes when the sound's controller ends, not at the next
// frame; a sound that does not play does not wait.
TEST_F(ScriptSoundBindings, PlayAndWaitResumesWhenTheControllerEnds) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    lua_State* L = ScriptManager::GetState();
    RunChunk("stage = 0 ThreadStart(function() stage = 1 SoundPlayAndWait('missing') stage = 2 end)");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
    RunChunk("stage = 0 ThreadStart(function() stage = 1 SoundPlayAndWait('tone', 0.5) stage = 2 end)");
    ScriptManager::UpdateThreads(L);
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "1");
    ASSERT_EQ(ChannelsAfterUpdate(), 1u);
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
    {  // Outside a thread the sound plays and nothing waits: the script goes on.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("SoundPlayAndWait('tone', 0.5) return 'on'"), "on");
        EXPECT_TRUE(console.Contains("SoundPlayAndWait outside a script thread does not wait"));
        EXPECT_EQ(ChannelsAfterUpdate(), 2u);
    }
}

// Plays by GUID: any GUID gives a controller and a channel (what it sounds like is the sound
// thread's business), no GUID gives nil. The waiting forms resume when the controller ends; a
// display name that no bank knows plays nothing and does not wait.
TEST_F(ScriptSoundBindings, PlaysByGuidAndTheEventWaits) {
    lua_State* L = ScriptManager::GetState();
    EXPECT_EQ(RunChunk("return SoundPlayEventByGuid()"), "nil");
    EXPECT_TRUE(mpImpl->mChannels.empty());
    EXPECT_EQ(RunChunk("gull = SoundPlayEventByGuid('{0b7e}', 0.25) return ControllerGetContribution(gull)"), "0.25");
    EXPECT_EQ(ChannelsAfterUpdate(), 1u);
    RunChunk("gull = nil");
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();

    RunChunk("stage = 0 ThreadStart(function() stage = 1 SoundPlayEventByNameAndWait('event:/Nowhere') stage = 2 end)");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
    RunChunk("stage = 0 ThreadStart(function() stage = 1 SoundPlayEventByGuidAndWait('{0b7e}') stage = 2 end)");
    ScriptManager::UpdateThreads(L);
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "1");
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
}

// The audio and voice plays: no number as volume plays at 0 (unlike SoundPlay), a fade-in
// starts from 0; a voice play's controller carries the voice flag; the voice length is 0.
TEST_F(ScriptSoundBindings, AudioAndVoicePlays) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    lua_State* L = ScriptManager::GetState();
    EXPECT_EQ(RunChunk("return AudioPlay('missing')"), "nil");
    EXPECT_EQ(RunChunk("local c = AudioPlay('tone', 'loud'); local v = ControllerGetContribution(c); ControllerKill(c); "
                       "return v"),
              "0");
    EXPECT_EQ(RunChunk("local c = AudioPlay('tone', 0.5, 2); local v = ControllerGetContribution(c); ControllerKill(c); "
                       "return v"),
              "0");  // fading in from 0
    for (const auto& [chunk, voice] : {std::pair<const char*, bool>{"v = VoicePlay('tone', 1, true)", true},
                                       {"v = VoicePlay('tone', 1, false)", false}, {"v = VoicePlay('tone')", false}}) {
        RunChunk(chunk);
        lua_getglobal(L, "v");
        Ptr<PlaybackController> controller = ScriptManager::ToController(L, -1);
        lua_pop(L, 1);
        ASSERT_TRUE(controller) << chunk;
        EXPECT_EQ(controller->mFlags.Test(ePlaybackVoice), voice) << chunk;
        RunChunk("ControllerKill(v) v = nil");
    }
    EXPECT_EQ(RunChunk("return select('#', GetVoiceLength(1, 'x')) .. ' ' .. GetVoiceLength()"), "1 0");
    RunChunk("stage = 0 ThreadStart(function() stage = 1 VoicePlayAndWait('tone', 1, true) stage = 2 end)");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "1");
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
}

// With sound off for the run a quick play makes no controller: the plays give nil and the waiting
// forms still hold their thread for one update; a sound that does not load does not wait at all.
class ScriptSoundOffBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        GetTypeDescription<SoundData>();
    }
};

TEST_F(ScriptSoundOffBindings, WaitingPlaysYieldOnceWithoutAController) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    lua_State* L = ScriptManager::GetState();
    EXPECT_EQ(RunChunk("return AudioPlay('tone')"), "nil");
    for (const char* wait : {"AudioPlayAndWait('tone')", "VoicePlayAndWait('tone', 1, true)"}) {
        const std::string start = std::string("stage = 0 ThreadStart(function() stage = 1 ") + wait + " stage = 2 end)";
        RunChunk(start.c_str());  // a new thread runs at once, up to its first wait
        EXPECT_EQ(RunChunk("return stage"), "1") << wait;
        ScriptManager::UpdateThreads(L);
        EXPECT_EQ(RunChunk("return stage"), "2") << wait;
    }
    RunChunk("stage = 0 ThreadStart(function() stage = 1 AudioPlayAndWait('missing') stage = 2 end)");
    EXPECT_EQ(RunChunk("return stage"), "2");
}

// The same sound system over the scene "beach" with its agent "crab".
class ScriptSoundSceneBindings : public BeachSceneTest {
protected:
    void SetUp() override {
        ScriptApi_Register();
        BeachSceneTest::SetUp();
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
        OpenBeach([](Scene& beach) { AddRecord(beach, "crab", {}); });
        ASSERT_NE(Find("crab"), nullptr);
    }
    void TearDown() override {
        SoundSystemInternal::MainThread::MusicSystem::Get().Reset();
        SoundSystem::Shutdown();
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }
    SoundSystemImplementation* mpImpl = nullptr;
};

// The buses' keys join the agent's runtime properties with the buses' values; a name that
// gives no agent makes none.
TEST_F(ScriptSoundSceneBindings, CreateBusesGivesTheAgentEachBussKeys) {
    SoundSystemInternal::MainThread::Bus& bus = mpImpl->mBuses[Symbol("sfx")];
    bus.mName = String("sfx");
    bus.mKey = Symbol("sfx");
    bus.mVolume = 0.5f;
    bus.mReverbWetLevel = 0.25f;
    PropertySet* runtime = Find("crab")->GetRuntimeProperties();
    const Symbol volume(SoundSystemInternal::MainThread::Bus::MakePropertyKeyName(String("sfx"), "Volume"));
    const Symbol reverb(SoundSystemInternal::MainThread::Bus::MakePropertyKeyName(String("sfx"), "Reverb Wet Level"));
    RunChunk("SoundSystemCreateBuses('nobody')");
    EXPECT_FALSE(runtime->HasKey(volume, true));
    RunChunk("SoundSystemCreateBuses('crab')");
    ASSERT_NE(runtime->GetKeyValue<float>(volume), nullptr);
    EXPECT_FLOAT_EQ(*runtime->GetKeyValue<float>(volume), 0.5f);
    ASSERT_NE(runtime->GetKeyValue<float>(reverb), nullptr);
    EXPECT_FLOAT_EQ(*runtime->GetKeyValue<float>(reverb), 0.25f);
}

// The scene's music is marked to drift on when the scene stops being the current one; another
// scene's music, or no scene, marks nothing.
TEST_F(ScriptSoundSceneBindings, MusicDriftIsRequestedForTheScenesMusic) {
    SoundSystemInternal::MainThread::MusicSystem& music = SoundSystemInternal::MainThread::MusicSystem::Get();
    SoundEventNameBase tune;
    tune.mEventGuid = Symbol("{tune}");
    music.Request(*Find("crab")->GetScene(), SoundSource(tune));
    music.Update(*mpImpl);
    ASSERT_EQ(music.GetEntries().size(), 1u);
    EXPECT_EQ(music.GetEntries()[0].mbDriftRequested, 0);
    RunChunk("SoundStartMusicDriftForSceneChange('elsewhere') SoundStartMusicDriftForSceneChange()");
    EXPECT_EQ(music.GetEntries()[0].mbDriftRequested, 0);
    RunChunk("SoundStartMusicDriftForSceneChange('beach')");
    EXPECT_EQ(music.GetEntries()[0].mbDriftRequested, 1);
}

}  // namespace
