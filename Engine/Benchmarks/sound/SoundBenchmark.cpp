// The sound system's hot paths beside their peers:
// - 10,000 channel messages per frame from the main thread to the audio thread through the
//   triple-buffered message queue, beside a plain single-producer ring buffer moving the same
//   records between the same two threads;
// - a 64-voice mix rendered through OpenAL Soft's loopback device for 10 s of sound; the
//   "share" counter is the wall time the mix takes as a share of the time it plays (1 = real
//   time), beside the same voices advanced by the back end without a device;
// - the frame's sound update and flush of 200 playing sounds, every sound changing its volume
//   and none changing, beside a plain loop computing the same gains over 200 structs with the
//   same dead band and writing the same records (a floor: it reads none of the inputs a real
//   update must look at), and beside a plain update that does look at them: the controller's
//   flags, time and volumes, the clock owner's time factor, the play's volume, pitch,
//   distances, bus and position, the listener and the bus volumes; and the still frame of 200
//   sounds under one chore's controller beside the same plain update with a root to look up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/sync/SyncEvent.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSystem.h"
#include "script/runtime/PlaybackController.h"
#include "sound/queues/MessageQueue.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemImplementation.h"

namespace {

constexpr int kMessagesPerFrame = 10000;
constexpr uint32_t kPayloadSize = 12;  // "ChangeChannelParameter": channel id, parameter, value

struct Consumed {
    std::atomic<uint64_t> mCount{0};
    uint64_t mSum = 0;
};

void SoundBenchHandler(void* owner, const uint8_t* payload) {
    Consumed* consumed = static_cast<Consumed*>(owner);
    uint32_t value = 0;
    std::memcpy(&value, payload, sizeof(value));
    consumed->mSum += value;
    consumed->mCount.fetch_add(1, std::memory_order_release);
}

void BM_MessageQueue(benchmark::State& state) {
    SoundSystemInternal::MessageQueue queue(81920, true);
    SoundSystemInternal::MessageHandlerMap handlers;
    Consumed consumed;
    handlers.mpOwner = &consumed;
    const Symbol id("ChangeChannelParameter");
    handlers.Add(id, &SoundBenchHandler);
    SyncEvent wake(EventReset::Manual);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_acquire)) {
            if (queue.Dispatch(handlers) == 0)
                std::this_thread::yield();
        }
    });
    uint8_t payload[kPayloadSize] = {};
    uint64_t expected = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMessagesPerFrame; ++i) {
            std::memcpy(payload, &i, sizeof(i));
            // A full buffer waits for the audio thread to take the last batch, then goes out.
            while (!queue.WriteBuffer()->Append(id, payload, kPayloadSize)) {
                while (!queue.Flush())
                    std::this_thread::yield();
            }
        }
        while (!queue.Flush())
            std::this_thread::yield();
        expected += kMessagesPerFrame;
        while (consumed.mCount.load(std::memory_order_acquire) < expected || !queue.IsIdle())
            std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    state.SetItemsProcessed(static_cast<int64_t>(expected));
}
BENCHMARK(BM_MessageQueue)->UseRealTime();

// The peer: a byte ring with one producer and one consumer, the same records.
class PlainRing {
public:
    explicit PlainRing(size_t capacity) : mData(capacity) {}
    bool Push(uint64_t id, const uint8_t* payload, uint64_t length) {
        const size_t size = 16 + length;
        const size_t head = mHead.load(std::memory_order_relaxed);
        const size_t tail = mTail.load(std::memory_order_acquire);
        if (mData.size() - (head - tail) < size)
            return false;
        Write(head, &id, 8);
        Write(head + 8, &length, 8);
        Write(head + 16, payload, length);
        mHead.store(head + size, std::memory_order_release);
        return true;
    }
    template <typename F>
    size_t Drain(F&& handle) {
        size_t tail = mTail.load(std::memory_order_relaxed);
        const size_t head = mHead.load(std::memory_order_acquire);
        size_t count = 0;
        uint8_t record[64];
        while (tail < head) {
            uint64_t length = 0;
            Read(tail + 8, &length, 8);
            Read(tail + 16, record, length);
            handle(record);
            tail += 16 + length;
            ++count;
        }
        mTail.store(tail, std::memory_order_release);
        return count;
    }

private:
    // Copies in at most two pieces, round the end of the ring.
    void Write(size_t at, const void* bytes, size_t count) {
        const size_t start = at % mData.size();
        const size_t first = std::min(count, mData.size() - start);
        std::memcpy(mData.data() + start, bytes, first);
        std::memcpy(mData.data(), static_cast<const uint8_t*>(bytes) + first, count - first);
    }
    void Read(size_t at, void* bytes, size_t count) const {
        const size_t start = at % mData.size();
        const size_t first = std::min(count, mData.size() - start);
        std::memcpy(bytes, mData.data() + start, first);
        std::memcpy(static_cast<uint8_t*>(bytes) + first, mData.data(), count - first);
    }
    std::vector<uint8_t> mData;
    alignas(64) std::atomic<size_t> mHead{0};
    alignas(64) std::atomic<size_t> mTail{0};
};

void BM_PlainRing(benchmark::State& state) {
    PlainRing ring(81920);
    Consumed consumed;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_acquire)) {
            if (ring.Drain([&consumed](const uint8_t* payload) { SoundBenchHandler(&consumed, payload); }) == 0)
                std::this_thread::yield();
        }
    });
    uint8_t payload[kPayloadSize] = {};
    const uint64_t id = Symbol("ChangeChannelParameter").GetCRC();
    uint64_t expected = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMessagesPerFrame; ++i) {
            std::memcpy(payload, &i, sizeof(i));
            while (!ring.Push(id, payload, kPayloadSize))
                std::this_thread::yield();
        }
        expected += kMessagesPerFrame;
        while (consumed.mCount.load(std::memory_order_acquire) < expected)
            std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    state.SetItemsProcessed(static_cast<int64_t>(expected));
}
BENCHMARK(BM_PlainRing)->UseRealTime();

constexpr int kVoices = 64;
constexpr double kMixSeconds = 10.0;

void RunMix(benchmark::State& state, SoundDeviceKind device) {
    SoundBackendSettings settings;
    settings.mDevice = device;
    settings.mbManualClock = true;
    settings.mbCapture = false;
    SoundBackendSystem system(settings);
    if (system.Initialize() != eSoundBackend_Ok) {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<float> tone(48000);
    for (int voice = 0; voice < kVoices; ++voice) {
        const float hertz = 110.0f + 20.0f * static_cast<float>(voice);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.01f * std::sin(2.0f * static_cast<float>(M_PI) * hertz * static_cast<float>(i) / 48000.0f);
        const uint32_t mode = eSoundOpen_Loop | (voice % 2 == 0 ? eSoundOpen_3D : 0u);
        SoundBackendSound* sound = system.CreateSoundFromPcm(tone.data(), tone.size(), 1, 48000, mode);
        SoundBackendChannel* channel = system.FindChannel(system.PlaySound(sound, nullptr, false));
        channel->Set3DPosition({static_cast<float>(voice % 8) - 4.0f, 0.0f, -static_cast<float>(voice / 8)});
        channel->SetPan(static_cast<float>(voice % 5) / 2.0f - 1.0f);
        channel->SetLowPassCutoff(voice % 3 == 0 ? 2000.0f : 0.0f);
        channel->SetReverbSend(0.3f);
    }
    SoundReverbProperties reverb;
    reverb.mbEnabled = true;
    reverb.mRoom = -1000.0f;
    reverb.mReverb = -200.0f;
    reverb.mDecayTime = 1.5f;
    system.SetReverb(reverb);
    for (auto _ : state) {
        // The audio thread's passes: 20 ms each.
        for (int pass = 0; pass < static_cast<int>(kMixSeconds / 0.02); ++pass)
            system.AdvanceClock(0.02);
    }
    state.counters["share"] =
        benchmark::Counter(kMixSeconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoopbackMix64(benchmark::State& state) { RunMix(state, SoundDeviceKind::eLoopback); }
BENCHMARK(BM_LoopbackMix64)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_NoDeviceMix64(benchmark::State& state) { RunMix(state, SoundDeviceKind::eNone); }
BENCHMARK(BM_NoDeviceMix64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

constexpr int kPlayingSounds = 200;

// 200 plays of an event on a system without its audio thread; each frame's batch is taken as
// the audio thread would. `inChore`: every play's controller is the child of one playing chore
// controller, as a chore's sounds are.
void RunSoundUpdate(benchmark::State& state, bool changing, bool inChore = false) {
    SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
    SoundSystemImplementation& impl = SoundSystem::Get()->GetImplementation();
    std::vector<Ptr<PlaybackController>> controllers;
    SoundEventNameBase name(0);
    name.mEventGuid = Symbol("{bench}");
    // The plays start at once: a scheduler starts no channel while its controller is not
    // playing, and an update over idle controllers would time nothing of what this reports.
    SoundPlayParams params;
    params.mbAutoPlay = true;
    for (int i = 0; i < kPlayingSounds; ++i)
        controllers.push_back(SoundSystem::PlayEventByName(name, params).mpController);
    Ptr<PlaybackController> chore;
    if (inChore) {
        chore = new PlaybackController();
        chore->Play();
        for (const Ptr<PlaybackController>& controller : controllers)
            controller->SetParent(chore);
    }
    auto take = [&impl] {
        impl.mContext.mQueueA.Take();
        impl.mContext.mQueueA.WriteBuffer()->Clear();
        impl.mbHeartbeatWaiting = false;
    };
    SoundSystem::Update();
    take();
    size_t playing = 0;
    for (const Ptr<PlaybackController>& controller : controllers)
        playing += controller != nullptr && controller->IsPlaying() ? 1 : 0;
    if (playing != kPlayingSounds || impl.mChannels.size() != kPlayingSounds)
        state.SkipWithError(("the setup plays " + std::to_string(playing) + " sounds on " +
                             std::to_string(impl.mChannels.size()) + " channels, not " +
                             std::to_string(kPlayingSounds))
                                .c_str());
    float step = 0.0f;
    for (auto _ : state) {
        if (changing) {
            step = step > 0.5f ? 0.0f : step + 0.01f;
            for (const Ptr<PlaybackController>& controller : controllers)
                controller->SetContribution(0.4f + step);
        }
        SoundSystem::Update();
        take();
    }
    state.counters["sounds"] = kPlayingSounds;
    controllers.clear();
    chore = nullptr;
    SoundSystem::Shutdown();
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
}

void BM_SoundUpdateChanging(benchmark::State& state) { RunSoundUpdate(state, true); }
BENCHMARK(BM_SoundUpdateChanging)->Unit(benchmark::kMicrosecond);
void BM_SoundUpdateStill(benchmark::State& state) { RunSoundUpdate(state, false); }
BENCHMARK(BM_SoundUpdateStill)->Unit(benchmark::kMicrosecond);
void BM_SoundUpdateStillInChore(benchmark::State& state) { RunSoundUpdate(state, false, true); }
BENCHMARK(BM_SoundUpdateStillInChore)->Unit(benchmark::kMicrosecond);

// The peer: the same gains over plain structs, the same 1e-6 dead band, the same 12-byte
// records appended to a buffer.
struct PlainSound {
    float mContribution = 1.0f;
    float mSoundVolume = 1.0f;
    float mFactor = 1.0f;
    float mSent = 1.0f;
};

void RunPlainGains(benchmark::State& state, bool changing) {
    std::vector<PlainSound> sounds(kPlayingSounds);
    std::vector<uint8_t> out;
    out.reserve(kPlayingSounds * 16);
    float step = 0.0f;
    for (auto _ : state) {
        if (changing) {
            step = step > 0.5f ? 0.0f : step + 0.01f;
            for (PlainSound& sound : sounds)
                sound.mContribution = 0.4f + step;
        }
        out.clear();
        for (int32_t i = 0; i < kPlayingSounds; ++i) {
            PlainSound& sound = sounds[static_cast<size_t>(i)];
            const float gain = sound.mContribution * sound.mSoundVolume * sound.mFactor;
            if (!(std::fabs(gain - sound.mSent) > 0.000001f))
                continue;
            sound.mSent = gain;
            uint8_t record[12];
            const int32_t parameter = 2;
            std::memcpy(record, &i, 4);
            std::memcpy(record + 4, &parameter, 4);
            std::memcpy(record + 8, &gain, 4);
            out.insert(out.end(), record, record + sizeof(record));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["sounds"] = kPlayingSounds;
}

void BM_PlainGainsChanging(benchmark::State& state) { RunPlainGains(state, true); }
BENCHMARK(BM_PlainGainsChanging)->Unit(benchmark::kMicrosecond);
void BM_PlainGainsStill(benchmark::State& state) { RunPlainGains(state, false); }
BENCHMARK(BM_PlainGainsStill)->Unit(benchmark::kMicrosecond);


// The fair peer: what the update must look at for each sound, in plain structs, each sound's
// controller and play allocated apart as ours are. Per sound: the controller's stopped and
// looping flags, its time, contribution and sound volume; its root's pause and clock owner's
// time factor (no owner here, as in ours; the root is the chore's controller for the "InChore"
// row); the play's volume, pitch, distances, bus, 3D flag and agent position (no agent here, as
// in ours); the gains with the same 1 percent silence and dead band; the time kept in step on
// the frame's counter reading as ours does (an estimate moved by the counter, a record when it
// drifts by the tolerance); every value compared with the one sent and a 12-byte record for each
// that changed. Per frame: the listener and five bus volumes compared with the ones sent.
struct PlainInputsOwner {
    float mTimeFactor = 1.0f;
};
struct PlainInputsController {
    uint32_t mFlags = 0x1000010;  // playing and active
    float mTime = 0.0f;
    float mContribution = 1.0f;
    float mSoundVolume = 1.0f;
    PlainInputsOwner* mpOwner = nullptr;
    PlainInputsController* mpParent = nullptr;
};
struct PlainInputsAgent {
    float mPosition[3] = {};
};
struct PlainInputsPlay {
    PlainInputsController* mpController = nullptr;
    PlainInputsAgent* mpAgent = nullptr;
    float mVolume = 1.0f;
    float mPitch = 1.0f;
    float mMinDistance = -1.0f;
    float mMaxDistance = -1.0f;
    uint64_t mBus = 0;
    uint8_t mPlayIn3d = 0;
};
struct PlainInputsChannel {
    PlainInputsPlay* mpPlay = nullptr;
    float mVolume = 1.0f;
    float mSecondVolume = 1.0f;
    float mPitch = 1.0f;
    float mMinDistance = -1.0f;
    float mMaxDistance = -1.0f;
    float mPosition[3] = {};
    uint64_t mBus = 0;
    float mPlayPosition = 0.0f;
    float mEstimatedPosition = 0.0f;
    float mTolerance = 0.5f;
    uint64_t mStamp = 0;
    uint8_t mPaused = 0;
    uint8_t mLooped = 0;
};

void PlainInputsRecord(std::vector<uint8_t>* out, int32_t id, int32_t parameter, float value) {
    uint8_t record[12];
    std::memcpy(record, &id, 4);
    std::memcpy(record + 4, &parameter, 4);
    std::memcpy(record + 8, &value, 4);
    out->insert(out->end(), record, record + sizeof(record));
}

void PlainInputsFloat(std::vector<uint8_t>* out, int32_t id, int32_t parameter, float* sent, float value) {
    if (!(std::fabs(*sent - value) > 0.000001f))
        return;
    *sent = value;
    PlainInputsRecord(out, id, parameter, value);
}

void RunPlainInputs(benchmark::State& state, bool changing, bool inChore = false) {
    std::vector<std::unique_ptr<PlainInputsController>> controllers;
    std::vector<std::unique_ptr<PlainInputsPlay>> plays;
    std::vector<PlainInputsChannel> channels(kPlayingSounds);
    for (int i = 0; i < kPlayingSounds; ++i) {
        controllers.push_back(std::make_unique<PlainInputsController>());
        plays.push_back(std::make_unique<PlainInputsPlay>());
        plays.back()->mpController = controllers.back().get();
        channels[static_cast<size_t>(i)].mpPlay = plays.back().get();
    }
    PlainInputsController chore;
    if (inChore)
        for (const std::unique_ptr<PlainInputsController>& controller : controllers)
            controller->mpParent = &chore;
    float listener[3] = {};
    float sentListener[3] = {};
    float busVolumes[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float sentBusVolumes[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<uint8_t> out;
    out.reserve(kPlayingSounds * 64);
    const double secondsPerCycle = 1.0 / 3.0e9;
    uint64_t now = 0;
    float step = 0.0f;
    for (auto _ : state) {
        if (changing) {
            step = step > 0.5f ? 0.0f : step + 0.01f;
            for (const std::unique_ptr<PlainInputsController>& controller : controllers)
                controller->mContribution = 0.4f + step;
        }
        out.clear();
        now += 50000000;  // a frame of the counter
        benchmark::DoNotOptimize(now);
        for (int32_t i = 0; i < kPlayingSounds; ++i) {
            PlainInputsChannel& channel = channels[static_cast<size_t>(i)];
            const PlainInputsPlay& play = *channel.mpPlay;
            const PlainInputsController& controller = *play.mpController;
            if ((controller.mFlags & 0x1000) != 0) {
                PlainInputsRecord(&out, i, 0, 0.0f);
                continue;
            }
            // The owner's factor and the pause are the root's.
            const PlainInputsController* root = &controller;
            while (root->mpParent != nullptr)
                root = root->mpParent;
            const float timeFactor = root->mpOwner != nullptr ? root->mpOwner->mTimeFactor : 1.0f;
            const bool paused = (root->mFlags & 0x20) != 0 || timeFactor < 0.01f;
            const float u = controller.mSoundVolume * controller.mContribution * play.mVolume;
            PlainInputsFloat(&out, i, 2, &channel.mVolume, u >= 0.01f ? u : 0.0f);
            PlainInputsFloat(&out, i, 14, &channel.mSecondVolume, u);
            PlainInputsFloat(&out, i, 3, &channel.mPitch, play.mPitch);
            PlainInputsFloat(&out, i, 10, &channel.mMinDistance, play.mMinDistance);
            PlainInputsFloat(&out, i, 11, &channel.mMaxDistance, play.mMaxDistance);
            if (play.mBus != channel.mBus) {
                channel.mBus = play.mBus;
                PlainInputsRecord(&out, i, 15, 0.0f);
            }
            const uint8_t looped = (controller.mFlags & 0x40) != 0 ? 1 : 0;
            if (looped != channel.mLooped) {
                channel.mLooped = looped;
                PlainInputsRecord(&out, i, 16, 0.0f);
            }
            if (play.mPlayIn3d != 0 && play.mpAgent != nullptr) {
                for (int axis = 0; axis < 3; ++axis)
                    PlainInputsFloat(&out, i, 17 + axis, &channel.mPosition[axis], play.mpAgent->mPosition[axis]);
            }
            channel.mEstimatedPosition += static_cast<float>(static_cast<double>(now - channel.mStamp) * secondsPerCycle);
            channel.mStamp = now;
            if (paused || std::fabs(channel.mEstimatedPosition - controller.mTime) >= channel.mTolerance) {
                PlainInputsFloat(&out, i, 1, &channel.mPlayPosition, controller.mTime);
                channel.mEstimatedPosition = controller.mTime;
            } else {
                channel.mPlayPosition = controller.mTime;
            }
            const uint8_t pausedByte = paused ? 1 : 0;
            if (pausedByte != channel.mPaused) {
                channel.mPaused = pausedByte;
                PlainInputsRecord(&out, i, 20, 0.0f);
            }
        }
        for (int axis = 0; axis < 3; ++axis)
            PlainInputsFloat(&out, -1, 21 + axis, &sentListener[axis], listener[axis]);
        for (int bus = 0; bus < 5; ++bus)
            PlainInputsFloat(&out, -1, 24 + bus, &sentBusVolumes[bus], busVolumes[bus]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["sounds"] = kPlayingSounds;
}

void BM_PlainInputsChanging(benchmark::State& state) { RunPlainInputs(state, true); }
BENCHMARK(BM_PlainInputsChanging)->Unit(benchmark::kMicrosecond);
void BM_PlainInputsStill(benchmark::State& state) { RunPlainInputs(state, false); }
BENCHMARK(BM_PlainInputsStill)->Unit(benchmark::kMicrosecond);
void BM_PlainInputsStillInChore(benchmark::State& state) { RunPlainInputs(state, false, true); }
BENCHMARK(BM_PlainInputsStillInChore)->Unit(benchmark::kMicrosecond);

}  // namespace
