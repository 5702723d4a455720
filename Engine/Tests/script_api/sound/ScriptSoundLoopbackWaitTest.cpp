// A script thread that plays a 3-second sound through the loopback device and waits for it
// resumes when the sound's controller ends, after the sound has been heard, not at the next
// frame.
// Plays of a sound are heard to their end while its other users (preload requests, the
// resource letting it go, other plays, a temporary shutdown) come and go.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>

#include "core/time/EngineFrameCounters.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/ScriptApiRegistration.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundFile.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemEngineSteps.h"
#include "sound/system/SoundSystemImplementation.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

constexpr float kLongToneSeconds = 3.0f;

double& LoopbackWaitNow() {
    static double now = 0.0;
    return now;
}

class ScriptSoundLoopbackWait : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        char file[64];
        SoundFile::MakeName(file, sizeof(file), Symbol(), Symbol("long.wav"));
        LoopbackTest::MemoryFiles::Files()[file] =
            LoopbackTest::SineWav(static_cast<uint32_t>(kLongToneSeconds * 48000), 480.0);
        auto* sound = new SoundData(Symbol("long.wav"), nullptr);
        sound->SetDuration(kLongToneSeconds);
        const Symbol name("long.wav");
        mhSound = Handle<SoundData>(
            HandleObjectCache::Get()->GetTable().AddGeneratedObject(sound, GetTypeDescription<SoundData>(), true, &name));
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        mpImpl = &SoundSystem::Get()->GetImplementation();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mpStudioSystem = mpBackend.get();
        context.mpLowLevelSystem = mpBackend.get();
        LoopbackWaitNow() = 3.0;
        context.mpChannelClock = [] { return LoopbackWaitNow(); };
        context.mpQueueM = &mpImpl->mQueueM;
    }
    void TearDown() override {
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mChannelLookup.clear();
        context.mChannels.clear();
        context.mPendingChannels.clear();
        context.mpSoundCache->ReleaseAll();
        context.mpStudioSystem = nullptr;
        context.mpLowLevelSystem = nullptr;
        SoundSystem::Shutdown();
        mpBackend.reset();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mhSound = Handle<SoundData>();
        SoundData::GetHooks() = SoundSystemHooks();
        SceneTestGame::TearDown();
    }
    // One frame of 0.1 s: controllers, the sound update, the audio thread's pass, the script
    // threads; answers the level rendered over it.
    double Frame() {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mpSoundCache->Maintain();
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        LoopbackWaitNow() += 0.1;
        const double level = LoopbackTest::RenderedLevel(*mpBackend, 0.1);
        context.TickChannels();
        ScriptManager::UpdateThreads(ScriptManager::GetState());
        return level;
    }

    // The sound's load request, flushed with the wake a running audio thread gets, until the
    // audio thread holds a request for it.
    bool Preload() {
        mhSound.GetObject()->RequestLoad();
        mpImpl->mContext.mQueueB.Flush();
        for (int frame = 0; frame < 10 && mpImpl->mContext.mpSoundCache->GetRequests().count(kLongKey) == 0; ++frame)
            Frame();
        return mpImpl->mContext.mpSoundCache->GetRequests().count(kLongKey) == 1;
    }

    static constexpr SoundSystemInternal::AudioThread::SoundCache::Key kLongKey{Symbol("long.wav"), Symbol()};
    SoundSystemImplementation* mpImpl = nullptr;
    std::unique_ptr<SoundBackendSystem> mpBackend;
    Handle<SoundData> mhSound;
};

TEST_F(ScriptSoundLoopbackWait, AudioPlayAndWaitResumesWhenItsThreeSecondSoundEnds) {
    RunChunk("stage = 0 ThreadStart(function() stage = 1 AudioPlayAndWait('long', 1) stage = 2 end)");
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    ASSERT_EQ(RunChunk("return stage"), "1");
    int heard = 0, resumedAt = -1;
    for (int frame = 0; frame < 45 && resumedAt < 0; ++frame) {
        heard += Frame() > 0.05 ? 1 : 0;
        if (RunChunk("return stage") == "2")
            resumedAt = frame;
    }
    // Heard for its 3 s (30 frames, one or two lost to the request's way to the audio thread),
    // and the thread went on only when the controller had run its length.
    EXPECT_GE(heard, 28);
    EXPECT_GE(resumedAt, 29);
    EXPECT_LE(resumedAt, 32);
}

// A sound the game preloaded and then let go is heard to its end while another play of it
// ends and the preload's request expires, whether the request was still there when the game
// let go (it gives its use back then) or had expired before the plays (the plays' uses stay
// theirs).
TEST_F(ScriptSoundLoopbackWait, ASoundLetGoIsHeardToItsEndWhileItsOtherUsersGo) {
    const auto& requests = mpImpl->mContext.mpSoundCache->GetRequests();
    SoundSystem_InstallSoundDataHooks();
    for (const bool expiredFirst : {false, true}) {
        SCOPED_TRACE(expiredFirst ? "request expired before the plays" : "let go before the plays");
        ASSERT_TRUE(Preload());
        if (expiredFirst) {
            EngineFrameCounters::AdvancePreloadBatchBy(2);
            Frame();
            ASSERT_EQ(requests.count(kLongKey), 0u);
        } else {
            mhSound.GetObject()->ReleaseData();
            Frame();
        }
        RunChunk("kept = AudioPlay('long') other = AudioPlay('long') ControllerSetVoice(other, true)");
        int heard = Frame() > 0.05 ? 1 : 0;  // the plays reach the audio thread
        if (expiredFirst)
            mhSound.GetObject()->ReleaseData();
        for (int frame = 1; frame < 35; ++frame) {
            if (frame == 5) {
                EngineFrameCounters::AdvancePreloadBatchBy(2);
                RunChunk("ControllerKill(other)");
            }
            heard += Frame() > 0.05 ? 1 : 0;
        }
        EXPECT_GE(heard, 28);
        EXPECT_LT(Frame(), 0.001);
    }
}

// A play carried through a temporary shutdown of the sound system is heard to its end when the
// preload request made before the shutdown expires: the request's use came back with the sound.
TEST_F(ScriptSoundLoopbackWait, APlayThroughATemporaryShutdownOutlivesAnEarlierRequest) {
    SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
    SoundSystem_InstallSoundDataHooks();
    ASSERT_TRUE(Preload());
    RunChunk("kept = AudioPlay('long')");
    int heard = 0;
    for (int frame = 0; frame < 35; ++frame) {
        if (frame == 3) {
            SoundSystemInternal::AudioThread::ShutdownTemporarily(context);
            SoundSystemInternal::AudioThread::RestartFromTemporaryShutdown(context);
        } else if (frame == 8) {
            EngineFrameCounters::AdvancePreloadBatchBy(2);  // the request expires mid-play
        }
        heard += Frame() > 0.05 ? 1 : 0;
    }
    EXPECT_GE(heard, 27);
}

// A reset that finds a sound's file gone stops its play; the sound opened again for later
// plays is heard to its end while the stopped play and a short play go.
TEST_F(ScriptSoundLoopbackWait, ASoundOpenedAgainAfterAResetOutlivesThePlayItStopped) {
    RunChunk("first = AudioPlay('long')");
    Frame();
    Frame();
    // What the main thread's reset hold does: no location holds the generated sound's file.
    mpImpl->mContext.mpSoundCache->ReleaseMovedSounds();
    RunChunk("kept = AudioPlay('long') ControllerSetVoice(kept, true) "
             "other = AudioPlay('long') ControllerSetVoice(other, true)");
    int heard = 0;
    for (int frame = 0; frame < 35; ++frame) {
        if (frame == 5)
            RunChunk("ControllerKill(other)");
        heard += Frame() > 0.05 ? 1 : 0;
    }
    EXPECT_GE(heard, 28);
}

}  // namespace
