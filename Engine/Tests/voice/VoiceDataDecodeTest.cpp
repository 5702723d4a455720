// Voice lines decoded: a tone encoded here with Speex, stored by hand (members, then the packet
// area) and read through a data stream, decodes to the samples a decoder of its own gives the
// same packets; enciphered packets are taken back to their plain bytes; damaged lines are
// refused when read and never decoded past the output.
#include <gtest/gtest.h>

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/VoiceData.h"

namespace voice_data_decode_test {

using namespace layouttest;

namespace {

using Packets = std::vector<Bytes>;

constexpr double kPi = 3.14159265358979323846;

// `frames` frames of a `hertz` tone at `rate`, encoded at quality 8 in `mode`.
Packets EncodeTone(int mode, int rate, int frames, double hertz) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(mode));
    int quality = 8, frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    Packets packets;
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < frameSize; ++i)
            frame[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * kPi * hertz * double(f * frameSize + i) / rate));
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame.data(), &bits);
        Bytes packet(size_t(speex_bits_nbytes(&bits)));
        packet.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()))));
        packets.push_back(packet);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return packets;
}

// What a decoder of the test's own makes of `packets` (enhancement on, as the engine decodes).
std::vector<int16_t> ReferenceDecode(int mode, int rate, const Packets& packets) {
    void* decoder = speex_decoder_init(speex_lib_get_mode(mode));
    int enhance = 1, frameSize = 0;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> out(packets.size() * size_t(frameSize));
    for (size_t p = 0; p < packets.size(); ++p) {
        Bytes packet = packets[p];
        speex_bits_read_from(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
        speex_decode_int(decoder, &bits, out.data() + p * size_t(frameSize));
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return out;
}

struct StoredLine {
    bool mbEncrypted = false;
    int32_t mPacketSamples = 160;
    int32_t mSampleRate = 8000;
    int32_t mMode = 0;
    std::vector<int32_t> mPositions;
    int32_t mAllPacketsSize = 0;
    Bytes mArea;  // the packet area as stored

    // The members as the binary stream stores them, then the packet area.
    Bytes Main() const {
        ByteWriter out;
        out.Text(mbEncrypted ? "1" : "0").F32(1.25f).I32(mAllPacketsSize).I32(mPacketSamples).I32(mSampleRate).I32(mMode);
        out.I32(int32_t(4 + 4 + 4 * mPositions.size())).I32(int32_t(mPositions.size()));
        for (int32_t position : mPositions)
            out.I32(position);
        return out.Append(mArea).Get();
    }
};

// Packets laid end to end; with `encrypted`, packets 0, 64, ... over 8 bytes enciphered over
// their whole blocks, as the stored form keeps them.
StoredLine LineOf(const Packets& packets, bool encrypted, int mode = 0, int rate = 8000) {
    StoredLine line;
    line.mbEncrypted = encrypted;
    line.mMode = mode;
    line.mSampleRate = rate;
    for (size_t i = 0; i < packets.size(); ++i) {
        line.mPositions.push_back(int32_t(line.mArea.size()));
        Bytes packet = packets[i];
        if (encrypted && i % 64 == 0 && packet.size() > 8)
            BlowfishCipher::GetDefault()->Encrypt(packet.data(), packet.size() - packet.size() % 8);
        line.mArea.insert(line.mArea.end(), packet.begin(), packet.end());
    }
    line.mAllPacketsSize = int32_t(line.mArea.size());
    return line;
}

double ToneHertz(const std::vector<int16_t>& samples, size_t from, size_t to, int rate) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return crossings * 0.5 * rate / double(to - from);
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

class VoiceDataDecode : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        ASSERT_TRUE(BlowfishCipher::InitDefault());
        VoiceData empty;
        mImage = WriteImage(empty);
    }
    void TearDown() override {
        BlowfishCipher::ReleaseDefault();
        StoredLayoutTest::TearDown();
    }

    // Reads the stored line through a memory data stream, as a resource location serves it.
    int Read(VoiceData& voice, const StoredLine& line) {
        const Bytes bytes = mImage.With(line.Main());
        Ptr<DataStream> stream = DataStreamMemory::CreateNamed(Symbol("line.vox"));
        DataStreamOp op;
        op.mpBuffer = const_cast<uint8_t*>(bytes.data());
        op.mSize = bytes.size();
        EXPECT_TRUE(stream->Write(op));
        MetaStream meta;
        if (!meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
            return -1;
        const int answer = Meta_SerializeFull(&meta, &voice, GetTypeDescription<VoiceData>());
        meta.Close();
        return answer;
    }

    StreamImage mImage;
};

}  // namespace

TEST_F(VoiceDataDecode, ThreePacketsOfAToneDecodeAsTheCodecDecodesThem) {
    const Packets packets = EncodeTone(0, 8000, 3, 440.0);
    StoredLine line = LineOf(packets, false);
    ASSERT_EQ(line.mPositions, (std::vector<int32_t>{0, 38, 76}));  // 15 kbit/s frames
    ASSERT_EQ(line.mAllPacketsSize, 114);
    VoiceData voice;
    ASSERT_EQ(Read(voice, line), eMetaOp_Succeed);
    ASSERT_EQ(voice.GetPacketCount(), 3);
    std::vector<uint8_t> packet;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(voice.ReadPacket(i, &packet));
        EXPECT_EQ(packet, packets[size_t(i)]) << "packet " << i;
    }
    // Room for four frames: the fourth is zeroed.
    std::vector<int16_t> out(4 * 160, int16_t(0x5555));
    ASSERT_TRUE(voice.DecodeAll(out.data(), uint32_t(out.size() * 2)));
    const std::vector<int16_t> expected = ReferenceDecode(0, 8000, packets);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 480, out.end(), [](int16_t s) { return s == 0; }));
    // The stored form is written back as it was read, packet area and all.
    EXPECT_EQ(WriteImage(voice).mMain, line.Main());
}

TEST_F(VoiceDataDecode, AToneComesBackAtItsPitchAndLevelPacketByPacketOrAllAtOnce) {
    struct Case {
        int mMode, mRate, mFrameSize;
    };
    for (const Case& c : {Case{0, 8000, 160}, Case{1, 16000, 320}}) {
        SCOPED_TRACE(c.mMode);
        const Packets packets = EncodeTone(c.mMode, c.mRate, 25, 500.0);
        StoredLine line = LineOf(packets, true, c.mMode, c.mRate);
        line.mPacketSamples = 77;  // replaced by the decoder's frame size
        VoiceData voice;
        ASSERT_EQ(Read(voice, line), eMetaOp_Succeed);
        const size_t total = packets.size() * size_t(c.mFrameSize);
        std::vector<int16_t> all(total);
        ASSERT_TRUE(voice.DecodeAll(all.data(), uint32_t(total * 2)));
        EXPECT_EQ(voice.mPacketSamples, c.mFrameSize);

        voice.mPacketSamples = 77;
        SpeexBits bits;
        void* decoder = nullptr;
        ASSERT_TRUE(voice.OpenDecoder(&bits, &decoder));
        EXPECT_EQ(voice.mPacketSamples, c.mFrameSize);
        std::vector<int16_t> stepwise(total);
        for (int i = 0; i < voice.GetPacketCount(); ++i)
            ASSERT_EQ(voice.DecodePacket(&bits, decoder, i, stepwise.data() + size_t(i * c.mFrameSize),
                                         uint32_t(total - size_t(i * c.mFrameSize))),
                      c.mFrameSize * 2);
        VoiceData::CloseDecoder(&bits, decoder);
        EXPECT_EQ(stepwise, all);
        EXPECT_EQ(all, ReferenceDecode(c.mMode, c.mRate, packets));
        // Past the codec's start-up: a 500 Hz tone near the level it was encoded at.
        EXPECT_NEAR(ToneHertz(all, total / 4, total, c.mRate), 500.0, 25.0);
        EXPECT_NEAR(Rms(all, total / 4, total), 8000.0 / std::sqrt(2.0), 8000.0 * 0.25);
    }
}

TEST_F(VoiceDataDecode, OnlyPacketsAtMultiplesOf64OverEightBytesAreDeciphered) {
    // Plain packets of known bytes: packet 64 of 38 bytes, 65 of 38, 0 of 8, 128 of 13.
    Packets packets(129);
    for (size_t i = 0; i < packets.size(); ++i) {
        const size_t size = i == 0 ? 8 : i == 128 ? 13 : 38;
        for (size_t b = 0; b < size; ++b)
            packets[i].push_back(uint8_t(i * 7 + b));
    }
    StoredLine line = LineOf(packets, true);
    // By hand: packet 64 is stored enciphered over 32 bytes, 38 - 32 plain; 0 and 65 as they are.
    const size_t at64 = size_t(line.mPositions[64]);
    EXPECT_NE(Bytes(line.mArea.begin() + at64, line.mArea.begin() + at64 + 32), Bytes(packets[64].begin(), packets[64].begin() + 32));
    EXPECT_EQ(Bytes(line.mArea.begin() + at64 + 32, line.mArea.begin() + at64 + 38), Bytes(packets[64].begin() + 32, packets[64].end()));
    EXPECT_EQ(Bytes(line.mArea.begin(), line.mArea.begin() + 8), packets[0]);
    VoiceData voice;
    ASSERT_EQ(Read(voice, line), eMetaOp_Succeed);
    std::vector<uint8_t> packet;
    for (int index : {0, 1, 63, 64, 65, 127, 128}) {
        ASSERT_TRUE(voice.ReadPacket(index, &packet));
        EXPECT_EQ(packet, packets[size_t(index)]) << "packet " << index;
    }
    // The same area read as plain hands back the stored bytes.
    voice.mbEncrypted = false;
    ASSERT_TRUE(voice.ReadPacket(64, &packet));
    EXPECT_EQ(packet, Bytes(line.mArea.begin() + at64, line.mArea.begin() + at64 + 38));
    EXPECT_FALSE(voice.ReadPacket(129, &packet));
    EXPECT_FALSE(voice.ReadPacket(-1, &packet));
}

TEST_F(VoiceDataDecode, DamagedLinesAreRefusedAndNeverDecodedPastTheOutput) {
    const Packets packets = EncodeTone(0, 8000, 3, 440.0);
    struct Case {
        const char* mpWhat;
        std::vector<int32_t> mPositions;
        int32_t mAllPacketsSize, mMode, mAreaBytes;
    };
    const Case cases[] = {
        {"a negative position", {-4, 38, 76}, 114, 0, 114},
        {"a position past the end", {0, 38, 120}, 114, 0, 114},
        {"positions going back", {0, 76, 38}, 114, 0, 114},
        {"an unknown mode", {0, 38, 76}, 114, 3, 114},
        {"a negative mode", {0, 38, 76}, 114, -1, 114},
        {"an area shorter than its size", {0, 38, 76}, 114, 0, 100},
        {"a negative size", {}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        StoredLine line = LineOf(packets, false);
        line.mPositions = c.mPositions;
        line.mAllPacketsSize = c.mAllPacketsSize;
        line.mMode = c.mMode;
        line.mArea.resize(size_t(c.mAreaBytes));
        VoiceData voice;
        EXPECT_NE(Read(voice, line), eMetaOp_Succeed);
        // Changed after a good read, the same line is not decoded either.
        VoiceData good;
        ASSERT_EQ(Read(good, LineOf(packets, false)), eMetaOp_Succeed);
        good.mMode = c.mMode;
        good.mAllPacketsSize = c.mAllPacketsSize;
        for (size_t i = 0; i < c.mPositions.size(); ++i)
            good.mPacketPositions[int32_t(i)] = c.mPositions[i];
        if (std::string(c.mpWhat) == "an area shorter than its size")
            good.mAllPacketsSize = 200;
        std::vector<int16_t> out(480, 1);
        EXPECT_FALSE(good.DecodeAll(out.data(), uint32_t(out.size() * 2)));
    }
    // Room for one and a half frames: one frame decoded, the rest zeroed, nothing written past.
    VoiceData voice;
    ASSERT_EQ(Read(voice, LineOf(packets, false)), eMetaOp_Succeed);
    std::vector<int16_t> out(240, 1);
    EXPECT_FALSE(voice.DecodeAll(out.data(), uint32_t(out.size() * 2)));
    const std::vector<int16_t> expected = ReferenceDecode(0, 8000, packets);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 160, expected.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 160, out.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace voice_data_decode_test
