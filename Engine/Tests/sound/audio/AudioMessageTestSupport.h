#pragma once
// Helpers of the audio thread's message tests: payload fields written at their offsets, one
// message posted and dispatched through the context's own handler map, and an event bank
// built from description text and loaded into a back end.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "SoundBankSource.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/audio/AudioThread.h"

namespace AudioMessageTest {

template <size_t N, typename T>
void Put(std::array<uint8_t, N>& payload, size_t offset, const T& value) {
    std::memcpy(payload.data() + offset, &value, sizeof(T));
}

// Posts on queue A (B when immediate) and dispatches it with the context's map.
template <size_t N>
void Send(SoundSystemInternal::AudioThread::Context& context, const Symbol& id, const std::array<uint8_t, N>& payload,
          bool immediate = false) {
    SoundSystemInternal::MessageQueue& queue = immediate ? context.mQueueB : context.mQueueA;
    ASSERT_TRUE(queue.Post(id, payload.data(), N));
    queue.Flush();
    queue.Dispatch(immediate ? context.mHandlersB : context.mHandlersA);
}

// The bank of a description, loaded into `system`; null (with a test failure) when it is refused.
inline SoundBackendBank* LoadBank(SoundBackendSystem& system, const char* text, const char* name) {
    SoundBankData data;
    std::vector<uint8_t> bytes;
    std::string error;
    SoundBackendBank* bank = nullptr;
    EXPECT_TRUE(SoundBankSource::Parse(text, "", &data, &error)) << error;
    EXPECT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
    EXPECT_EQ(SoundBackendBank::LoadFromMemory(system, name, bytes.data(), bytes.size(), &bank), eSoundBackend_Ok);
    return bank;
}

}  // namespace AudioMessageTest
