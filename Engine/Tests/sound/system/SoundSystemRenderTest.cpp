// Plays from the main thread heard through the loopback device: what a frame sends is handed
// to the audio thread's handlers and rendered, so the sound follows its controller: silent
// until it plays, heard while it plays, at its contribution, and silent after its stop or once
// it no longer plays.
#include <gtest/gtest.h>

#include <memory>

#include "sound/SoundBackendSystem.h"
#include "sound/audio/AudioMessageTestSupport.h"
#include "sound/audio/SoundCache.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

double& RenderTestNow() {
    static double now = 0.0;
    return now;
}

constexpr const char* kRenderBank = R"(sound hum = tone 440 1.0
event {00000007-0000-0000-0000-000000000001} event:/Hum
    sound hum
    loop
)";
const Symbol kRenderHum("{00000007-0000-0000-0000-000000000001}");

class SoundSystemRenderTest : public SoundSystemTest::QueuedSystemTest {
protected:
    void SetUp() override {
        QueuedSystemTest::SetUp();
        mpBackend = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpBackend->Initialize(), eSoundBackend_Ok);
        ASSERT_NE(AudioMessageTest::LoadBank(*mpBackend, kRenderBank, "Render.bank"), nullptr);
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mpStudioSystem = mpBackend.get();
        context.mpLowLevelSystem = mpBackend.get();
        context.RebuildNameDirectory();
        RenderTestNow() = 5.0;
        context.mpChannelClock = [] { return RenderTestNow(); };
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
        QueuedSystemTest::TearDown();
        mpBackend.reset();
    }
    // One engine frame of `seconds`: the controllers advance, the sound system sends, the audio
    // thread takes the batch and passes once; answers the level rendered over the frame.
    double Frame(double seconds) {
        PlaybackController::UpdateAll(static_cast<float>(seconds), static_cast<float>(seconds));
        SoundSystem::Update();
        SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
        context.mQueueB.Dispatch(context.mHandlersB);
        context.mQueueA.Dispatch(context.mHandlersA);
        RenderTestNow() += seconds;
        const double level = LoopbackTest::RenderedLevel(*mpBackend, seconds);
        context.TickChannels();
        return level;
    }

    // The bank's looping hum, played at once.
    static SoundPlayResult PlayTheHum() {
        SoundEventName<0> name;
        name.mEventGuid = kRenderHum;
        SoundPlayParams params;
        params.mbAutoPlay = true;
        params.mbLooping = true;
        return SoundSystem::PlayEventByName(name, params);
    }
    // The hum on `controller` (a new one `length` seconds long when null), played at once.
    static SoundPlayResult PlayTheHumOn(Ptr<PlaybackController>& controller, float length, uint32_t flags = 0) {
        if (!controller) {
            controller = Ptr<PlaybackController>(new PlaybackController());
            controller->SetLength(length);
        }
        SoundEventName<0> name;
        name.mEventGuid = kRenderHum;
        SoundPlayParams params;
        params.mpController = controller;
        params.mbAutoPlay = true;
        params.mControllerFlags = flags;
        return SoundSystem::PlayEventByName(name, params);
    }
    // The level of the last of `count` frames of 0.1 s.
    double LevelAfterFrames(int count) {
        double level = 0.0;
        for (int i = 0; i < count; ++i)
            level = Frame(0.1);
        return level;
    }

    std::unique_ptr<SoundBackendSystem> mpBackend;
};

TEST_F(SoundSystemRenderTest, AnEventIsHeardAsItsControllerSays) {
    const SoundPlayResult result = PlayTheHum();
    EXPECT_FLOAT_EQ(result.mpController->GetLength(), 1.0f);  // the event's own length
    ASSERT_GE(result.mChannelId, 0);
    EXPECT_LT(Frame(0.1), 0.01);  // the request reaches the audio thread; the event starts
    double full = 0.0;
    for (int i = 0; i < 3; ++i)
        full = Frame(0.1);
    EXPECT_GT(full, 0.05);
    result.mpController->SetContribution(0.5f);
    Frame(0.1);
    EXPECT_NEAR(Frame(0.1) / full, 0.5, 0.05);
    SoundSystem::StopChannelWithCoda(result.mChannelId);
    for (int i = 0; i < 5; ++i)
        Frame(0.1);
    EXPECT_LT(Frame(0.1), 0.001);
    // The audio thread reported the end: the main thread forgot the channel.
    Frame(0.0);
    EXPECT_FALSE(SoundSystem::IsChannelKnown(result.mChannelId));
}

// A play is silent until its controller plays: one made without play-at-once until it is
// played, one under a chore's controller until the chore plays. When the controller stops
// playing without being stopped (a halted chore) its sound ends, and so does the play.
TEST_F(SoundSystemRenderTest, ASoundWaitsForItsControllerToPlayAndEndsWhenItNoLongerPlays) {
    for (const bool underChore : {false, true}) {
        SCOPED_TRACE(underChore ? "under a chore" : "played later");
        SoundEventName<0> name;
        name.mEventGuid = kRenderHum;
        Ptr<PlaybackController> chore(new PlaybackController());
        chore->SetLength(10.0f);
        SoundPlayParams params;
        params.mbLooping = true;
        if (underChore) {
            params.mpController = Ptr<PlaybackController>(new PlaybackController());
            params.mpController->SetLength(1.0f);
            params.mpController->SetParent(chore);
            params.mbAutoPlay = true;  // a controller under another plays when its root does
        }
        const SoundPlayResult result = SoundSystem::PlayEventByName(name, params);
        ASSERT_GE(result.mChannelId, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(Frame(0.1), 0.001);
        EXPECT_TRUE(SoundSystem::IsChannelKnown(result.mChannelId));  // waiting, not gone
        PlaybackController& root = underChore ? *chore : *result.mpController;
        root.Play();
        double level = 0.0;
        for (int i = 0; i < 4; ++i)
            level = Frame(0.1);
        EXPECT_GT(level, 0.05);
        root.Deactivate();
        for (int i = 0; i < 5; ++i)
            Frame(0.1);
        EXPECT_LT(Frame(0.1), 0.001);
        Frame(0.0);
        EXPECT_FALSE(SoundSystem::IsChannelKnown(result.mChannelId));
        EXPECT_EQ(mpImpl->FindPlay(result.mChannelId), nullptr);  // the play went with its sound
        EXPECT_FALSE(result.mpController->IsStopped());
    }
}

// A controller keeps its stopped mark after it stops, even when played again or held paused
// at its end: the mark alone takes no sound with it. A play on a controller played again after
// a stop is heard, and is silenced by the controller's next stop, in the frame of the stop; a
// play that let go of the controller leaves nothing on it.
TEST_F(SoundSystemRenderTest, AControllerPlayedAgainAfterItsStopIsHeardAgain) {
    Ptr<PlaybackController> controller;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first play" : "played again");
        const SoundPlayResult result = PlayTheHumOn(controller, 10.0f);
        ASSERT_GE(result.mChannelId, 0);
        EXPECT_GT(LevelAfterFrames(4), 0.05);
        EXPECT_EQ(controller->IsStopped(), round == 1);
        controller->Stop();
        const SoundSystemImplementation::PlaybackScheduler* play = mpImpl->FindPlay(result.mChannelId);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->GetPlayData(), nullptr);  // told at once
        EXPECT_LT(Frame(0.1), 0.001);
        LevelAfterFrames(3);
        EXPECT_FALSE(SoundSystem::IsChannelKnown(result.mChannelId));
    }
    // A play stopped by id takes its callback off the controller: a later stop reaches no play.
    controller->Play();
    const int32_t callbacks = controller->mStopCallbacks.GetCount();
    const SoundPlayResult result = PlayTheHumOn(controller, 10.0f);
    EXPECT_EQ(controller->mStopCallbacks.GetCount(), callbacks + 1);
    Frame(0.1);
    SoundSystem::StopChannelWithCoda(result.mChannelId);
    EXPECT_EQ(controller->mStopCallbacks.GetCount(), callbacks);
    LevelAfterFrames(3);
    EXPECT_EQ(mpImpl->FindPlay(result.mChannelId), nullptr);
    controller->Stop();
}

// A controller held at its end by its end pause keeps its sound, paused: played on from an
// earlier time, the sound is heard again.
TEST_F(SoundSystemRenderTest, AControllerHeldAtItsEndKeepsItsSoundPaused) {
    Ptr<PlaybackController> controller;
    const SoundPlayResult result = PlayTheHumOn(controller, 0.3f, ePlaybackEndPause);
    ASSERT_GE(result.mChannelId, 0);
    EXPECT_GT(LevelAfterFrames(3), 0.05);
    const double held = LevelAfterFrames(6);
    ASSERT_TRUE(controller->IsStopped());
    ASSERT_TRUE(controller->IsPaused());
    EXPECT_LT(held, 0.001);
    EXPECT_TRUE(SoundSystem::IsChannelKnown(result.mChannelId));
    controller->SetTime(0.0f);
    controller->Play();
    EXPECT_GT(LevelAfterFrames(2), 0.05);
    controller->Stop();
    EXPECT_LT(Frame(0.1), 0.001);
}

// The render keeps the main thread's time, not the moments the audio thread takes its commands:
// while the audio thread is held up, the main thread's frames go on, and a sound stopped then
// sounds until the frame that stopped it, however late the audio thread takes the stop. The
// back end's clock is the automatic one; the main thread's clock stands for the real one.
TEST_F(SoundSystemRenderTest, ARenderKeepsTheMainThreadsTimeWhileTheAudioThreadIsHeldUp) {
    SoundBackendSettings settings = LoopbackTest::LoopbackSettings();
    settings.mbManualClock = false;
    SoundBackendSystem backend(settings);
    ASSERT_EQ(backend.Initialize(), eSoundBackend_Ok);
    ASSERT_NE(AudioMessageTest::LoadBank(backend, kRenderBank, "Render.bank"), nullptr);
    SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
    context.mpStudioSystem = &backend;
    context.mpLowLevelSystem = &backend;
    context.mDevice = SoundDeviceKind::eLoopback;
    context.RebuildNameDirectory();
    const auto mainFrame = [](double seconds) {
        RenderTestNow() += seconds;
        PlaybackController::UpdateAll(static_cast<float>(seconds), static_cast<float>(seconds));
        SoundSystem::Update();
    };
    const auto audioPass = [&context, &backend] {
        SoundSystemInternal::AudioThread::Tick(context);
        backend.Update();
    };
    const SoundPlayResult result = PlayTheHum();
    ASSERT_GE(result.mChannelId, 0);
    for (int i = 0; i < 4; ++i) {  // the sound starts; 0.3 s of it
        mainFrame(0.1);
        audioPass();
    }
    for (int i = 0; i < 5; ++i)  // the audio thread takes nothing for half a second
        mainFrame(0.1);
    result.mpController->Stop();
    mainFrame(0.1);
    for (int i = 0; i < 6; ++i) {
        audioPass();
        mainFrame(0.1);
    }
    // Heard from the end of the frame that sent the play to the end of the frame in which the
    // controller stopped (the first that sends the stop follows it): 0.9 s, to within half a
    // frame (the measure counts 10 ms windows, and the event's own start and release edges
    // move it by one or two; a render that followed the audio thread's own moments would
    // hear next to nothing here).
    const std::vector<float>& capture = backend.GetCapture();
    const size_t window = 480;
    size_t first = capture.size(), end = 0;
    for (size_t at = 0; at + 2 * window <= capture.size(); at += 2 * window) {
        if (LoopbackTest::Rms(capture, at / 2, window) > 0.01) {
            first = std::min(first, at / 2);
            end = at / 2 + window;
        }
    }
    ASSERT_LT(first, end);
    EXPECT_NEAR(static_cast<double>(end - first) / settings.mSampleRate, 0.9, 0.05);
    context.mChannelLookup.clear();
    context.mChannels.clear();
    context.mPendingChannels.clear();
    context.mpSoundCache->ReleaseAll();
    context.mpStudioSystem = mpBackend.get();
    context.mpLowLevelSystem = mpBackend.get();
}

// The loopback device mixes stereo; the answer is kept once asked, and a system without a back
// end (or not running) has no speakers.
TEST_F(SoundSystemRenderTest, TheRawSpeakerCountIsTheOutputsAndIsKept) {
    EXPECT_EQ(mpBackend->GetSpeakerCount(), 2);
    EXPECT_EQ(SoundSystem::GetRawSpeakerCount(), 2);
    SoundSystemInternal::AudioThread::Context& context = mpImpl->mContext;
    SoundBackendSystem* backend = context.mpLowLevelSystem;
    context.mpLowLevelSystem = nullptr;
    EXPECT_EQ(SoundSystem::GetRawSpeakerCount(), 2);
    context.mpLowLevelSystem = backend;
    SoundBackendSystem silent(LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone));
    ASSERT_EQ(silent.Initialize(), eSoundBackend_Ok);
    EXPECT_EQ(silent.GetSpeakerCount(), 0);
}

}  // namespace
