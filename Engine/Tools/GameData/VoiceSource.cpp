/*
 * Turns a one-line tone statement into Speex voice data. The statement is parsed and checked in
 * full, the sine is synthesised and coded frame by frame into one byte area with a list of packet
 * offsets, and that area is written to a memory stream. The VoiceData is assigned only after the
 * last step that can return false, so a failed call leaves it untouched.
 */
#include "GameData/VoiceSource.h"

#include <speex/speex.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

#include "resource/streams/kinds/DataStreamMemory.h"
#include "voice/VoiceData.h"

namespace {

constexpr double kVoiceTonePi = 3.14159265358979323846;
constexpr double kVoiceToneAmplitude = 16383.0;  // half of full scale
// At 32000 Hz this is 19,200,000 samples, or 30,000 frames of 640, which keeps the packet offsets
// far inside int32_t.
constexpr float kVoiceToneMaxSeconds = 600.0f;
constexpr int kVoiceToneQuality = 8;

// The Speex mode index of a sampling rate, -1 for a rate the codec has no mode for.
int ModeOfRate(int32_t rate) {
    // Doubles as the check of the rate: 44100, for example, gives -1, and the caller refuses it
    // before an encoder is created.
    switch (rate) {
        case 8000:
            return VoiceData::eMode_Narrowband;
        case 16000:
            return VoiceData::eMode_Wideband;
        case 32000:
            return VoiceData::eMode_UltraWideband;
        default:
            return -1;
    }
}

// The first line that is neither empty nor a comment.
std::string FirstStatement(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Counting '\r' as white space makes the blank lines of a CRLF file blank here too. Text
        // without a statement yields an empty string, on which the caller's word extraction then
        // fails.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#')
            return line.substr(first);
    }
    return std::string();
}

// Codes `frames` frames of the tone; each packet is one frame.
void EncodeVoiceTone(int mode, int32_t rate, double hertz, int64_t samples, std::vector<uint8_t>* pArea,
                     std::vector<int32_t>* pPositions, int32_t* pFrameSize) {
    // One encoder serves the whole tone, because Speex carries state from frame to frame; the
    // frames must be coded in order.
    void* encoder = speex_encoder_init(speex_lib_get_mode(mode));
    int quality = kVoiceToneQuality, frameSize = 0, codecRate = rate;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &codecRate);
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    // The last frame is filled up with silence. At 16000 Hz, 0.03 s is 480 samples, so with frames
    // of 320 there are two packets, the second holding 160 samples of tone and 160 zeros.
    for (int64_t start = 0; start < samples; start += frameSize) {
        for (int i = 0; i < frameSize; ++i) {
            const int64_t n = start + i;
            // The phase comes from the absolute sample number, so the sine runs on without a jump
            // at frame borders.
            const double value = n < samples ? kVoiceToneAmplitude * std::sin(2.0 * kVoiceTonePi * hertz * double(n) / rate) : 0.0;
            frame[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(value));
        }
        // Without the reset, each packet would also hold the bits of the frames before it.
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame.data(), &bits);
        std::vector<char> packet(static_cast<size_t>(speex_bits_nbytes(&bits)));
        const int written = speex_bits_write(&bits, packet.data(), static_cast<int>(packet.size()));
        // Taken before the bytes are appended, so it is the offset at which this packet starts.
        pPositions->push_back(static_cast<int32_t>(pArea->size()));
        pArea->insert(pArea->end(), packet.begin(), packet.begin() + written);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    *pFrameSize = frameSize;
}

}  // namespace

bool BuildVoiceToneFromText(const std::string& text, VoiceData& voice, std::string* pError) {
    std::istringstream words(FirstStatement(text));
    std::string keyword, rateWord, rest;
    float hertz = 0.0f, seconds = 0.0f;
    int32_t rate = 16000;
    words >> keyword >> hertz >> seconds;
    bool ok = !words.fail();
    // The rate clause is optional: if no word follows, `ok` stays true and the rate stays 16000.
    // "tone 440 2 8000" fails because the word before the rate is missing.
    if (ok && words >> rateWord)
        ok = rateWord == "rate" && static_cast<bool>(words >> rate);
    const int mode = ModeOfRate(rate);
    // The negated comparisons also refuse NaN, which compares false with everything. The pitch
    // must lie below half the rate, so at 16000 Hz 7999 passes and 8000 does not.
    if (!ok || keyword != "tone" || (words >> rest) || !(hertz > 0.0f) || !(hertz < float(rate) / 2.0f) ||
        !(seconds > 0.0f) || seconds > kVoiceToneMaxSeconds || mode < 0) {
        *pError = "a voice tone is \"tone <hertz> <seconds> [rate 8000|16000|32000]\" (up to 600 s, below half the rate)";
        return false;
    }
    std::vector<uint8_t> area;
    std::vector<int32_t> positions;
    int32_t frameSize = 0;
    EncodeVoiceTone(mode, rate, hertz, static_cast<int64_t>(std::llround(double(seconds) * rate)), &area, &positions,
                    &frameSize);
    Ptr<DataStream> packets = DataStreamMemory::CreateNamed(Symbol("voice_tone_packets"));
    DataStreamOp op;
    op.mpBuffer = area.data();
    op.mSize = area.size();
    // A short write counts as a failure too, since the positions would then point past the stored
    // bytes.
    if (!packets || !packets->Write(op) || op.mDone != area.size()) {
        *pError = "cannot hold the packets in memory";
        return false;
    }
    voice.mbEncrypted = false;
    // The length asked for, without the silence that fills the last frame.
    voice.mLength = seconds;
    voice.mAllPacketsSize = static_cast<int32_t>(area.size());
    voice.mPacketSamples = frameSize;
    voice.mSampleRate = rate;
    voice.mMode = mode;
    voice.mPacketPositions.Clear();
    for (int32_t position : positions)
        voice.mPacketPositions.AddElement(position);
    voice.mpPacketStream = packets;
    return true;
}
