// The voice tones of the game-data tool ("*.vox.txt": "tone <hertz> <seconds> [rate <hertz>]"),
// built into voice data and decoded back as the engine would. Tones longer than a second are
// passed over: the codec's work grows with the length, not the parsing.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GameData/VoiceSource.h"
#include "voice/VoiceData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t tone = text.find("tone");
    float hertz = 0.0f, seconds = 0.0f;
    if (tone != std::string::npos && std::sscanf(text.c_str() + tone, "tone %f %f", &hertz, &seconds) == 2 &&
        !(seconds <= 1.0f))
        return 0;
    VoiceData voice;
    std::string error;
    if (BuildVoiceToneFromText(text, voice, &error) && voice.mPacketSamples > 0) {
        std::vector<int16_t> pcm(static_cast<size_t>(voice.GetPacketCount()) * static_cast<size_t>(voice.mPacketSamples));
        voice.DecodeAll(pcm.data(), static_cast<uint32_t>(pcm.size() * sizeof(int16_t)));
    }
    return 0;
}
