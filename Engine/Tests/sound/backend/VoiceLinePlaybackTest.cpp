// A voice line heard: a 600 Hz tone encoded with Speex (wideband, 16 kHz), decoded by the
// voice data and played through the loopback device comes out at its pitch and near its level.
#include <gtest/gtest.h>

#include <speex/speex.h>

#include <cmath>
#include <vector>

#include "resource/streams/kinds/DataStreamMemory.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "voice/VoiceData.h"

namespace {

constexpr int kVoiceLineRate = 16000;
constexpr double kVoiceLineHertz = 600.0;
constexpr int kVoiceLineFrames = 40;  // 0.8 s of 320-sample frames

// The tone's packets laid end to end in `voice`'s packet area.
void EncodeVoiceLine(VoiceData& voice) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(VoiceData::eMode_Wideband));
    int quality = 8, frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<uint8_t> area;
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    for (int f = 0; f < kVoiceLineFrames; ++f) {
        for (int i = 0; i < frameSize; ++i)
            frame[size_t(i)] = int16_t(12000.0 * std::sin(2.0 * M_PI * kVoiceLineHertz * (f * frameSize + i) / kVoiceLineRate));
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame.data(), &bits);
        std::vector<char> packet(size_t(speex_bits_nbytes(&bits)));
        packet.resize(size_t(speex_bits_write(&bits, packet.data(), int(packet.size()))));
        voice.mPacketPositions.AddElement(int32_t(area.size()));
        area.insert(area.end(), packet.begin(), packet.end());
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    voice.mMode = VoiceData::eMode_Wideband;
    voice.mSampleRate = kVoiceLineRate;
    voice.mAllPacketsSize = int32_t(area.size());
    voice.mpPacketStream = DataStreamMemory::CreateNamed(Symbol("line.vox"));
    DataStreamOp op;
    op.mpBuffer = area.data();
    op.mSize = area.size();
    ASSERT_TRUE(voice.mpPacketStream->Write(op));
}

}  // namespace

TEST(VoiceLinePlayback, ADecodedToneIsHeardAtItsPitch) {
    VoiceData voice;
    EncodeVoiceLine(voice);
    std::vector<int16_t> pcm(size_t(kVoiceLineFrames) * 320);
    ASSERT_TRUE(voice.DecodeAll(pcm.data(), uint32_t(pcm.size() * sizeof(int16_t))));
    std::vector<float> samples(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        samples[i] = float(pcm[i]) / 32768.0f;

    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    SoundBackendSound* sound = system.CreateSoundFromPcm(samples.data(), samples.size(), 1, kVoiceLineRate, 0);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(system.PlaySound(sound, nullptr, false), 0u);
    system.ClearCapture();
    system.AdvanceClock(0.6);
    // From 0.2 s to 0.6 s (past the codec's start-up), left side, resampled to 48 kHz.
    const std::vector<float>& capture = system.GetCapture();
    const size_t first = size_t(0.2 * LoopbackTest::kRate), last = size_t(0.6 * LoopbackTest::kRate);
    ASSERT_GE(capture.size() / 2, last);
    int crossings = 0;
    for (size_t frame = first + 1; frame < last; ++frame)
        crossings += (capture[frame * 2] >= 0.0f) != (capture[(frame - 1) * 2] >= 0.0f) ? 1 : 0;
    EXPECT_NEAR(crossings * 0.5 / 0.4, kVoiceLineHertz, 20.0);
    // A centred mono tone of peak 12000/32768 (RMS 0.26) reaches each side at about 0.6 of it.
    EXPECT_NEAR(LoopbackTest::Rms(capture, first, last - first), 0.26 * 0.6, 0.05);
}
