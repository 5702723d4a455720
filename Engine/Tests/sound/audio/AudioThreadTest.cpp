// The audio thread: its start and "InitComplete", a failed start, a thread that cannot be
// made, requests and holds across the thread, a temporary shutdown, the stop, and the seed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/math/numbers/RandomGenerator.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "core/threads/Thread.h"
#include "sound/SoundBackendChannel.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "core/threads/ThreadRegistry.h"
#include "sound/SoundBackendSystem.h"
#include "sound/audio/AudioThread.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/TempFolder.h"

namespace {

using LoopbackTest::Rms;
using SoundSystemInternal::AudioThread;
using SoundSystemInternal::MessageHandlerMap;
using SoundSystemInternal::MessageQueue;
using SoundSystemInternal::ReplySlot;
namespace SoundMessage = SoundSystemInternal::SoundMessage;

// The main thread's side: queue M and its "InitComplete" handler.
struct MainSide {
    // The audio thread posts its start result here; the queue must exist for as long as that
    // thread runs.
    MessageQueue mQueueM{AudioThread::kQueueMCapacity, false};
    MessageHandlerMap mHandlers;
    // Set last by the handler and watched by WaitForInitComplete, which ends its wait on it.
    std::atomic<bool> mbInitComplete{false};
    AudioThread::InitResult mInit;

    // The handler map keeps this object's address as its owner, so a MainSide must stay where it
    // was built. The handler is a plain function without captures and gets back to the object
    // through that pointer.
    MainSide() {
        mHandlers.mpOwner = this;
        mHandlers.Add(SoundMessage::kInitComplete, [](void* owner, const uint8_t* payload) {
            MainSide* self = static_cast<MainSide*>(owner);
            // The payload is raw bytes, so it is copied instead of cast. The copy comes before the
            // flag: whoever sees the flag set also finds the result complete.
            std::memcpy(&self->mInit, payload, sizeof(self->mInit));
            self->mbInitComplete.store(true);
        });
    }
};

// Gives a test one context and one main side. Members are destroyed in reverse order, mMain before
// mContext, so a test has to see its audio thread ended before it returns: the thread was started
// with mMain's queue.
class AudioThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        // A context takes its device from the environment when it is built; this replaces that
        // choice, so the tests do not depend on an output of the machine.
        mContext.mDevice = SoundDeviceKind::eNone;
    }
    AudioThread::Context mContext;
    MainSide mMain;
};

TEST_F(AudioThreadTest, StartsWithoutMasterBanksOnTheLowLevelPath) {
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    // The test does not dispatch queue M itself; the wait is given the handlers and the flag for
    // that. mInit may be read only after this returns true.
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    // Missing master banks are no failure: the start succeeds, with no bus system and no banks
    // reported.
    EXPECT_EQ(mMain.mInit.mFailed, 0);
    EXPECT_EQ(mMain.mInit.mBusSystemPresent, 0);
    EXPECT_EQ(mMain.mInit.mStudioBanksLoaded, 0);
    EXPECT_FALSE(mContext.mbDisabled.load());
    EXPECT_TRUE(AudioThread::Stop(mContext));
    EXPECT_TRUE(mContext.mbThreadEnded.load());
    // Stop also gives up the back end, so the pointer must not be used afterwards.
    EXPECT_EQ(mContext.mpStudioSystem, nullptr);
}

TEST_F(AudioThreadTest, FailedStartReportsAndEndsWithoutItsLoop) {
    // The refusal concerns the back end alone. The thread itself is made, so Start still returns
    // true and the failure arrives through InitComplete.
    mContext.mbRefuseBackendForTests = true;
    ConsoleCapture console;
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    EXPECT_EQ(mMain.mInit.mFailed, 1);
    EXPECT_EQ(mMain.mInit.mBusSystemPresent, 0);
    EXPECT_EQ(mMain.mInit.mStudioBanksLoaded, 0);
    // Stop succeeds here too, as the thread has ended by itself.
    EXPECT_TRUE(AudioThread::Stop(mContext));
    // Not one pass of the loop was made.
    EXPECT_EQ(mContext.mPasses.load(), 0u);
    EXPECT_TRUE(mContext.mbDisabled.load());
    EXPECT_TRUE(console.Contains("could not be started"));
}

TEST_F(AudioThreadTest, ThreadThatCannotBeMadeDisablesSound) {
    // Here there is no thread at all, so Start itself returns false and no InitComplete will be
    // posted.
    mContext.mbRefuseThreadForTests = true;
    ConsoleCapture console;
    EXPECT_FALSE(AudioThread::Start(mContext, mMain.mQueueM));
    EXPECT_TRUE(mContext.mbDisabled.load());
    EXPECT_TRUE(console.Contains("could not be created"));
    // Waiting for a start that cannot come returns at once instead of for ever.
    EXPECT_FALSE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete, 30.0));
    // Without a thread there is nothing to hold. Callers have to check for null before they touch
    // the context or call EndHold.
    EXPECT_EQ(AudioThread::BeginHold(mContext), nullptr);
}

TEST_F(AudioThreadTest, ShutdownAndRestartKeepTheQueues) {
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    // A channel of the back end, made while the audio thread is held.
    CriticalSection* setup = AudioThread::BeginHold(mContext);
    ASSERT_NE(setup, nullptr);
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Looped, because four samples at 48000 a second would be over in less than a tenth of a
    // millisecond of play.
    SoundBackendSound* sound = mContext.mpStudioSystem->CreateSoundFromPcm(samples, 4, 1, 48000, eSoundOpen_Loop);
    const uint32_t channel = mContext.mpStudioSystem->PlaySound(sound, nullptr, true);
    // The hold must end before the request below: a held thread cannot handle the message, and the
    // request waits for its answer.
    AudioThread::EndHold(setup);
    uint8_t answer = 0;
    ASSERT_TRUE(ReplySlot::Request(mContext.mQueueB, mContext.mWakeEvent, SoundMessage::kShutdownTemporarily, nullptr,
                                   0, &answer, 1));
    EXPECT_EQ(answer, 1);
    // A command posted while the back end is down waits in its queue and is handled.
    mContext.mLastHeartbeat.store(0);
    mContext.mQueueA.Post(SoundMessage::kHeartbeat, nullptr, 0, &mContext.mWakeEvent);
    // Posting alone only puts the message in the queue; the flush makes it available to the audio
    // thread and the wake gets that thread to look.
    ASSERT_TRUE(mContext.mQueueA.FlushAndWake(mContext.mWakeEvent));
    // Reset so that the next 1 can only be the answer to the restart.
    answer = 0;
    ASSERT_TRUE(ReplySlot::Request(mContext.mQueueB, mContext.mWakeEvent, SoundMessage::kRestartFromTemporaryShutdown,
                                   nullptr, 0, &answer, 1));
    EXPECT_EQ(answer, 1);
    CriticalSection* hold = AudioThread::BeginHold(mContext);
    ASSERT_NE(hold, nullptr);
    // Inside the hold the audio thread waits; its state may be written.
    EXPECT_NE(mContext.mLastHeartbeat.load(), 0u);
    EXPECT_FALSE(mContext.mbTemporarilyShutDown);
    ASSERT_NE(mContext.mpStudioSystem, nullptr);
    // The number handed out before the shutdown must still find its channel, so users of the back
    // end can keep their channel numbers across a restart.
    EXPECT_NE(mContext.mpStudioSystem->FindChannel(channel), nullptr);
    mContext.mPauseThreshold = 2.5;
    AudioThread::EndHold(hold);
    EXPECT_TRUE(AudioThread::Stop(mContext));
}

// A thread that does not end within the stop's limit (here held inside a hold) is abandoned
// with one line, so the quit goes on; once it ends, the context's end joins it.
TEST_F(AudioThreadTest, StopAbandonsAThreadThatDoesNotEndInTime) {
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    // The hold is kept across the Stop below, which makes the thread miss its limit for certain
    // and not by chance.
    CriticalSection* hold = AudioThread::BeginHold(mContext);
    ASSERT_NE(hold, nullptr);
    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AudioThread::Stop(mContext, 0.2));
    // Its 0.2 s, plus a margin for a loaded machine: the held thread never ends by then.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200) + std::chrono::seconds(10));
    EXPECT_TRUE(console.Contains("Sound: the audio thread did not end within 0.2 s; abandoned"));
    EXPECT_TRUE(mContext.mbThreadAbandoned);
    EXPECT_FALSE(AudioThread::Stop(mContext));  // a second stop does not wait again
    // Lets the thread go on to its end. Without this the poll below would run out, and the
    // context's end would wait for a thread that is still held.
    AudioThread::EndHold(hold);
    // Looks up to 500 times with 10 ms between, about 5 s at most, and stops as soon as the thread
    // has ended.
    for (int i = 0; i < 500 && !mContext.mbThreadEnded.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(mContext.mbThreadEnded.load());
}

TEST_F(AudioThreadTest, LoopbackRendersTheTimeThatPassesOnItsClock) {
    mContext.mDevice = SoundDeviceKind::eLoopback;
    // Device and capture are chosen before Start, since the audio thread sets up its back end from
    // the context.
    mContext.mbCapture = true;
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    CriticalSection* hold = AudioThread::BeginHold(mContext);
    ASSERT_NE(hold, nullptr);
    SoundBackendSystem* system = mContext.mpStudioSystem;
    // 4800 samples are a tenth of a second and exactly 100 periods of 1000 Hz, so the loop joins
    // without a jump that would disturb the level.
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
    system->PlaySound(system->CreateSoundFromPcm(tone.data(), tone.size(), 1, 48000, eSoundOpen_Loop), nullptr, false);
    // Drops what was rendered before the tone. As the thread is still held, nothing can be
    // rendered between this call and the start of the sound.
    system->ClearCapture();
    AudioThread::EndHold(hold);
    // The thread renders as its passes go by; look until a tenth of a second is there.
    size_t frames = 0;
    // Real time has to pass for frames to appear, so this polls: at most 500 looks of 10 ms, ended
    // early once 4800 frames are there.
    for (int look = 0; look < 500 && frames < 4800; ++look) {
        Thread::Sleep(10);
        // The audio thread appends to the capture while it runs, so each look takes a hold and
        // gives it back to let rendering go on.
        hold = AudioThread::BeginHold(mContext);
        ASSERT_NE(hold, nullptr);
        // The capture has two interleaved channels, so half its size is the number of frames.
        frames = system->GetCapture().size() / 2;
        if (frames >= 4800) {
            EXPECT_NEAR(Rms(system->GetCapture(), 1200, 2400), 0.21, 0.03);
        }
        AudioThread::EndHold(hold);
    }
    // Fails when the looks ran out first; in that case the level was not measured either.
    EXPECT_GE(frames, 4800u);
    EXPECT_TRUE(AudioThread::Stop(mContext));
}

TEST_F(AudioThreadTest, ListenerUpdateReachesTheBackEnd) {
    ASSERT_TRUE(AudioThread::Start(mContext, mMain.mQueueM));
    ASSERT_TRUE(AudioThread::WaitForInitComplete(mContext, mMain.mHandlers, mMain.mbInitComplete));
    // The payload travels as raw bytes, so sender and handler must agree on this structure's exact
    // layout and size.
    AudioThread::ListenerPayload listener;
    listener.mPosition = {1.0f, 2.0f, 3.0f};
    listener.mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
    listener.mbUseReferencePoint = 1;
    listener.mReferencePoint = {4.0f, 5.0f, 6.0f};
    ASSERT_TRUE(mContext.mQueueA.Post(SoundMessage::kUpdateListener, &listener, sizeof(listener)));
    ASSERT_TRUE(mContext.mQueueA.FlushAndWake(mContext.mWakeEvent));
    // The test counts on the flushed update being handled by the time the hold is granted; the
    // values can then be read without racing the audio thread.
    CriticalSection* hold = AudioThread::BeginHold(mContext);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(mContext.mListenerPosition.y, 2.0f);
    EXPECT_TRUE(mContext.mbListenerUseReferencePoint);
    EXPECT_EQ(mContext.mListenerReferencePoint.z, 6.0f);
    // The position must reach the back end as well as the context's own copy.
    EXPECT_EQ(mContext.mpStudioSystem->GetListenerPosition().z, 3.0f);
    AudioThread::EndHold(hold);
    EXPECT_TRUE(AudioThread::Stop(mContext));
}

// Master banks in a folder under the resource root: loaded only when both exist, and refused,
// each with its line, when they are another engine's banks.
TEST_F(AudioThreadTest, MasterBanksAreTriedOnlyWhenBothExist) {
    TempFolder folder("audiobanks");
    // A RIFF chunk of size 8: the four letters of its form type and four zero bytes. That is
    // enough for the loader to tell whose bank it is.
    const std::vector<char> foreign = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'F', 'E', 'V', ' ', 0, 0, 0, 0};
    auto write = [&folder, &foreign](const char* name) {
        std::ofstream out(folder.File(name), std::ios::binary);
        out.write(foreign.data(), static_cast<std::streamsize>(foreign.size()));
    };
    // The root must exist before a child can be added to it.
    ResourceFinder::CreateRootLocation();
    auto location = std::make_unique<ResourceConcreteLocation_Directory>(Symbol("<Banks>/"),
                                                                         String(folder.GetPath().c_str()));
    // The root gets a plain pointer while the unique pointer keeps ownership, so the child has to
    // be removed again before the location is destroyed.
    ResourceFinder::GetRootLocation()->AddChild(Symbol("Banks"), 100, location.get());
    write("Master Bank.bank");
    location->Rescan();
    // The order of the cases matters: the second bank is written in the second one and stays in
    // the folder. With one bank nothing is tried and no line appears; with both there is one line.
    const struct {
        bool mbWithStrings;
        int mLines;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        if (c.mbWithStrings) {
            write("Master Bank.strings.bank");
            location->Rescan();
        }
        // Looked up separately from the start, to show that a lone master bank counts as not
        // found.
        const AudioThread::MasterBankLocations banks = AudioThread::FindMasterBanks();
        EXPECT_EQ(banks.mMasterBank.IsEmpty(), !c.mbWithStrings);
        // Context and main side are new for each case, so no result or flag is carried over from
        // the run before.
        AudioThread::Context context;
        context.mDevice = SoundDeviceKind::eNone;
        MainSide main;
        ConsoleCapture console;
        ASSERT_TRUE(AudioThread::Start(context, main.mQueueM));
        ASSERT_TRUE(AudioThread::WaitForInitComplete(context, main.mHandlers, main.mbInitComplete));
        // Refused banks leave the start successful; they only stay unloaded.
        EXPECT_EQ(main.mInit.mFailed, 0);
        EXPECT_EQ(main.mInit.mStudioBanksLoaded, 0);
        EXPECT_TRUE(AudioThread::Stop(context));
        EXPECT_EQ(console.CountContaining("another sound engine"), c.mLines);
    }
    // Undoes the set-up in reverse order: the child first, then the root, and the location itself
    // when the function ends.
    ResourceFinder::GetRootLocation()->RemoveChild(Symbol("Banks"), location.get());
    ResourceFinder::ReleaseRootLocation();
}

TEST(AudioThreadSettings, OutputIsChosenByTheEnvironment) {
    // A null value stands for a variable that is not set. Upper and lower case do not matter, and
    // an unknown word falls back to the default device with a console line.
    const struct {
        const char* mpValue;
        SoundDeviceKind mKind;
        bool mbLine;
    } cases[] = {{nullptr, SoundDeviceKind::eDefault, false},
                 {"none", SoundDeviceKind::eNone, false},
                 {"LoopBack", SoundDeviceKind::eLoopback, false},
                 {"speakers", SoundDeviceKind::eDefault, true}};
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        if (c.mpValue != nullptr)
            environment.Set("PLAYHOST_SOUND_DEVICE", c.mpValue);
        else
            environment.Unset("PLAYHOST_SOUND_DEVICE");
        environment.Set("PLAYHOST_SOUND_WAV", "/tmp/render.wav");
        ConsoleCapture console;
        // The constructor reads the environment, so the variables and the console capture have to
        // be in place before this.
        AudioThread::Context context;
        EXPECT_EQ(context.mDevice, c.mKind) << (c.mpValue != nullptr ? c.mpValue : "unset");
        EXPECT_EQ(context.mWavPath, "/tmp/render.wav");
        EXPECT_EQ(console.Contains("names no output"), c.mbLine);
    }
}

TEST(AudioThreadSeed, CounterBelowTwoToThe32IsXoredIntoTheSecondWord) {
    // A counter with high bits gives them as the second word: 0x0000000A12345678 gives 0xA. Below
    // 2^32 that word would be zero, so the low word XORed with a constant is used: 0x12345678
    // gives 0x72393677.
    const struct {
        uint64_t mCounter;
        uint32_t mY;
    } cases[] = {{0x12345678u, 0x12345678u ^ 0x600d600fu}, {0x0000000A12345678ull, 0x0000000Au}};
    for (const auto& c : cases) {
        // A copy, so the two draws below leave the global generator as it was, and SeedRandom then
        // draws the same two numbers from it.
        RandomGenerator global = RandomGenerator::Global();
        const uint32_t first = global.NextUInt32();
        const uint32_t second = global.NextUInt32();
        RandomGenerator seeded;
        AudioThread::SeedRandom(seeded, c.mCounter);
        uint32_t state[4];
        seeded.GetState(state);
        EXPECT_EQ(state[0], static_cast<uint32_t>(c.mCounter));
        EXPECT_EQ(state[1], c.mY);
        // The two draws fill the last words in reverse: the second number comes before the first.
        EXPECT_EQ(state[2], second);
        EXPECT_EQ(state[3], first);
    }
}

}  // namespace
