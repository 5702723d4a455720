// Voice tones of the game-data tool: a "*.vox.txt" line becomes voice data that, written by the
// meta stream writer and read back as the engine loads it, decodes to that tone (its pitch
// from zero crossings, its level near half of full scale); lines that are no tone are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameData/VoiceSource.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/locations/ResourceAddress.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/VoiceData.h"

namespace voice_tone_source_test {

namespace {

double CrossingHertz(const std::vector<int16_t>& samples, size_t from, size_t to, int rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return crossings * 0.5 * rate / double(to - from);
}

double RootMeanSquare(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

class VoiceToneSource : public layouttest::StoredLayoutTest {
protected:
    // Written as the tool writes it, then read back as a loaded resource.
    static bool RoundTrip(VoiceData& written, VoiceData& read) {
        MetaStream out;
        if (!out.OpenInMemory(ResourceAddress(Symbol("tone.vox"), ResourceAddress::eScheme_Memory), MetaStreamOpenParams()) ||
            Meta_SerializeFull(&out, &written, GetTypeDescription<VoiceData>()) != eMetaOp_Succeed)
            return false;
        Ptr<DataStream> stream = out.CloseAndDetachStream();
        MetaStream in;
        if (!stream || !in.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
            return false;
        const bool ok = Meta_SerializeFull(&in, &read, GetTypeDescription<VoiceData>()) == eMetaOp_Succeed;
        in.Close();
        return ok;
    }
};

}  // namespace

TEST_F(VoiceToneSource, AToneDecodesBackToItsPitchAndLevelInTheModeOfItsRate) {
    struct Case {
        const char* mpText;
        int32_t mRate;
        int32_t mMode;
        int32_t mFrame;
        double mHertz;
    };
    for (const Case& c : {Case{"# a greeting\ntone 500 0.5 rate 8000\n", 8000, 0, 160, 500.0},
                          Case{"tone 600 0.5", 16000, 1, 320, 600.0},
                          Case{"tone 700 0.25 rate 32000", 32000, 2, 640, 700.0}}) {
        SCOPED_TRACE(c.mpText);
        VoiceData built, loaded;
        std::string error;
        ASSERT_TRUE(BuildVoiceToneFromText(c.mpText, built, &error)) << error;
        EXPECT_EQ(built.mSampleRate, c.mRate);
        EXPECT_EQ(built.mMode, c.mMode);
        EXPECT_EQ(built.mPacketSamples, c.mFrame);
        EXPECT_FALSE(built.mbEncrypted);
        ASSERT_TRUE(RoundTrip(built, loaded));
        EXPECT_EQ(loaded.GetPacketCount(), built.GetPacketCount());
        const size_t samples = size_t(loaded.GetPacketCount()) * size_t(c.mFrame);
        EXPECT_GE(double(samples), built.mLength * c.mRate);  // the last frame padded with silence
        std::vector<int16_t> pcm(samples);
        ASSERT_TRUE(loaded.DecodeAll(pcm.data(), uint32_t(pcm.size() * 2)));
        // The codec takes a few frames to settle: the middle half is measured.
        const size_t from = samples / 4, to = samples * 3 / 4;
        EXPECT_NEAR(CrossingHertz(pcm, from, to, c.mRate), c.mHertz, c.mHertz * 0.05);
        EXPECT_NEAR(RootMeanSquare(pcm, from, to), 16383.0 / std::sqrt(2.0), 3000.0);
    }
}

TEST_F(VoiceToneSource, LinesThatAreNoToneAreRefused) {
    for (const char* text : {"", "tune 500 1", "tone 500", "tone 0 1", "tone 500 0", "tone 500 601", "tone 500 1 rate 44100",
                             "tone 5000 1 rate 8000", "tone 500 1 rate", "tone 500 1 rate 8000 loud", "tone x 1"}) {
        VoiceData voice;
        std::string error;
        EXPECT_FALSE(BuildVoiceToneFromText(text, voice, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(voice.GetPacketCount(), 0) << text;
    }
}

}  // namespace voice_tone_source_test
