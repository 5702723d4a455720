#pragma once
// Helpers of the main-thread sound system tests: a system without its audio thread, whose
// messages stay in the queues, and the records of a queue read back in order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/types/SoundData.h"
#include "script/runtime/PlaybackController.h"
#include "sound/queues/MessageQueue.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundSystemTest {

struct Record {
    Symbol mId;
    std::vector<uint8_t> mPayload;

    template <typename T>
    T Get(size_t offset) const {
        T value;
        std::memcpy(&value, mPayload.data() + offset, sizeof(T));
        return value;
    }
};

inline void AppendRecords(const SoundSystemInternal::MessageBuffer* buffer, std::vector<Record>* pOut) {
    if (buffer == nullptr)
        return;
    Symbol id;
    const uint8_t* cursor = nullptr;
    while (buffer->Next(&id, &cursor)) {
        const size_t length = SoundSystemInternal::MessageBuffer::PayloadLength(cursor);
        pOut->push_back({id, std::vector<uint8_t>(cursor, cursor + length)});
    }
}

// Everything posted on `queue` since the last call: the published batch, then what waits in
// the write buffer (both are emptied).
inline std::vector<Record> Drain(SoundSystemInternal::MessageQueue& queue) {
    std::vector<Record> records;
    AppendRecords(queue.Take(), &records);
    AppendRecords(queue.WriteBuffer(), &records);
    queue.WriteBuffer()->Clear();
    return records;
}

// The same without the frame's "Heartbeat" records.
inline std::vector<Record> DrainWithoutHeartbeat(SoundSystemInternal::MessageQueue& queue) {
    std::vector<Record> records = Drain(queue);
    std::erase_if(records, [](const Record& record) { return record.mId == Symbol("Heartbeat"); });
    return records;
}

inline std::vector<Symbol> Ids(const std::vector<Record>& records) {
    std::vector<Symbol> ids;
    for (const Record& record : records)
        ids.push_back(record.mId);
    return ids;
}

// A sound file whose object is there, held by the object cache (which must exist; with the
// resource operations registered the record deletes it) under a name not used before: a
// channel stops once its play's sound is no longer available.
// A controller that plays: a channel sounds only while its controller plays.
inline Ptr<PlaybackController> PlayingController() {
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->Play();
    return controller;
}

// Play parameters that start the play at once, as the game's plays do.
inline SoundPlayParams PlayAtOnce() {
    SoundPlayParams params;
    params.mbAutoPlay = true;
    return params;
}

inline SoundSource PresentSoundFile(const char* name) {
    const HandleBase handle = HandleObjectCache::Get()->AddGeneratedObject(new SoundData(), GetTypeDescription<SoundData>(),
                                                                           Symbol(name), false);
    return SoundSource(handle, SoundSource::eKind_SoundData);
}

// A sound system whose audio thread never starts: what it sends is read from its queues.
class QueuedSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundSystem::InitializeForTests(SoundSystem::TestStart::eNoAudioThread);
        ASSERT_TRUE(SoundSystem::IsInitialized());
        mpImpl = &SoundSystem::Get()->GetImplementation();
        mpImpl->mpLocateForTests = &LocateInTests;
    }
    void TearDown() override {
        SoundSystem::Shutdown();
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
    }
    // Queue A's records without the frame's "Heartbeat" (DrainAllA keeps it).
    std::vector<Record> DrainA() {
        mpImpl->mbHeartbeatWaiting = false;
        return DrainWithoutHeartbeat(mpImpl->mContext.mQueueA);
    }
    std::vector<Record> DrainAllA() {
        mpImpl->mbHeartbeatWaiting = false;
        return Drain(mpImpl->mContext.mQueueA);
    }
    std::vector<Record> DrainB() { return Drain(mpImpl->mContext.mQueueB); }

    // Files the tests' locations hold: "<Loc>" has every name ending in ".bank" or ".wav".
    static Symbol LocateInTests(const Symbol& name) {
        for (const char* known : {"7.wav", "a.bank", "b.bank", "c.bank", "x.bank", "lines.bank"})
            if (name == Symbol(known))
                return Symbol("<Loc>/");
        return Symbol();
    }

    SoundSystemImplementation* mpImpl = nullptr;
};

}  // namespace SoundSystemTest
