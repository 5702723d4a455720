// The sound functions of the scripts on a sound system whose audio thread is not started:
// SoundPlay gives a controller that drives a channel, SoundStopWithCoda stops it once,
// SoundLoadEventBank requests a bank for "Script", SoundPlayEventByName of an unknown event
// gives nil.
#include <gtest/gtest.h>

#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/PlaybackController.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemImplementation.h"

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
    SoundSystemImplementation* mpImpl = nullptr;
};

TEST_F(ScriptSoundBindings, APlayedSoundIsStoppedThroughItsController) {
    WriteBytes("tone.wav", {'R', 'I', 'F', 'F'});
    EXPECT_EQ(RunChunk("return SoundPlay('missing')"), "nil");
    EXPECT_TRUE(mpImpl->mChannels.empty());
    EXPECT_EQ(RunChunk("sound = SoundPlay('tone', 0.5); return ControllerGetContribution(sound)"), "0.5");
    ASSERT_EQ(mpImpl->mChannels.size(), 1u);
    const int32_t id = mpImpl->mChannels.begin()->first;
    EXPECT_EQ(RunChunk("SoundStopWithCoda(sound); SoundStopWithCoda(sound); return 1"), "1");
    EXPECT_TRUE(SoundSystem::FindChannel(id)->mParameters.GetBlock().mbStopRequest != 0);
    RunChunk("sound = nil");
}

TEST_F(ScriptSoundBindings, BanksForTheScriptsAndEventsByName) {
    EXPECT_EQ(RunChunk("SoundLoadEventBank('music.bank'); return 1"), "1");
    ASSERT_EQ(mpImpl->mPendingLoads.count(Symbol("Script")), 1u);
    EXPECT_EQ(mpImpl->mPendingLoads[Symbol("Script")], (std::set<Symbol>{Symbol("music.bank")}));
    EXPECT_EQ(RunChunk("return SoundPlayEventByName('event:/Nowhere')"), "nil");
    EXPECT_TRUE(mpImpl->mChannels.empty());
}

}  // namespace
