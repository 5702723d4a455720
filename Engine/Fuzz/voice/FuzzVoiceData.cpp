// The packet reader and decoder of voice lines. The input is the line's header fields and
// packet positions, then its packet area: byte 0 the flags (bit 0 enciphered), byte 1 the
// codec mode (signed), 4 bytes the declared area size, 4 bytes the sample rate, 1 byte the
// packet count, then that many 4-byte positions; the rest is the area. Every packet is read
// and the line decoded into an output that may be too short for it.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "voice/VoiceData.h"

namespace {

struct FuzzVoiceReader {
    const uint8_t* mpData;
    size_t mSize;
    size_t mPos = 0;

    bool Take(void* out, size_t count) {
        if (mSize - mPos < count)
            return false;
        std::memcpy(out, mpData + mPos, count);
        mPos += count;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sSetUp = [] {
        FuzzSetUpOnce();
        return true;
    }();
    (void)sSetUp;
    FuzzVoiceReader in{data, size};
    uint8_t flags = 0, count = 0;
    int8_t mode = 0;
    VoiceData voice;
    if (!in.Take(&flags, 1) || !in.Take(&mode, 1) || !in.Take(&voice.mAllPacketsSize, 4) ||
        !in.Take(&voice.mSampleRate, 4) || !in.Take(&count, 1))
        return 0;
    voice.mbEncrypted = (flags & 1) != 0;
    voice.mMode = mode;
    for (uint8_t i = 0; i < count; ++i) {
        int32_t position = 0;
        if (!in.Take(&position, 4))
            return 0;
        voice.mPacketPositions.AddElement(position);
    }
    voice.mpPacketStream = FuzzMemoryStream(data + in.mPos, size - in.mPos);
    std::vector<uint8_t> packet;
    for (int32_t i = 0; i < voice.GetPacketCount(); ++i)
        voice.ReadPacket(i, &packet);
    // Room for every frame of the widest mode; with flag bit 1 a third of it, so that short
    // outputs are met too.
    std::vector<int16_t> out(size_t(count) * 640 + 320);
    const uint32_t bytes = uint32_t(out.size() * sizeof(int16_t));
    voice.DecodeAll(out.data(), flags & 2 ? bytes / 3 : bytes);
    return 0;
}
