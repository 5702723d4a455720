// Speech decoding of voice data: the packet area read packet by packet, deciphered where the
// line stores it so, and handed to Speex one frame at a time. The packaged codec keeps its own
// allocator (it takes no memory hooks); its bit buffer grows for a large packet.
#include <speex/speex.h>

#include <cstring>

#include "core/console/ConsoleBase.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "voice/VoiceData.h"

namespace {

// Packets this size or smaller stay plain even where the line enciphers.
constexpr int32_t kPlainPacketLimit = 8;

bool VoiceModeKnown(int32_t mode) { return mode >= VoiceData::eMode_Narrowband && mode <= VoiceData::eMode_UltraWideband; }

}  // namespace

// A voice with no packets, size 0 and no stream passes. Positions may repeat, which makes an empty
// packet: in an area of 100 bytes, 0, 40, 40, 100 is accepted, while 0, 50, 40 is refused at
// packet 2.
bool VoiceData::CheckPackets() const {
    if (!VoiceModeKnown(mMode)) {
        ConsolePrintf("Voice data: unknown codec mode %d\n", mMode);
        return false;
    }
    // The sign is tested first, so a negative size never reaches the cast to an unsigned number.
    if (mAllPacketsSize < 0 || (mAllPacketsSize > 0 && !mpPacketStream) ||
        (mpPacketStream && mpPacketStream->GetSize() < uint64_t(mAllPacketsSize))) {
        ConsolePrintf("Voice data: the packet area is shorter than its %d bytes\n", mAllPacketsSize);
        return false;
    }
    // Starting from 0 lets the one comparison below refuse a negative first position as well.
    int32_t previous = 0;
    for (int32_t i = 0; i < mPacketPositions.GetSize(); ++i) {
        const int32_t position = mPacketPositions[i];
        if (position < previous || position > mAllPacketsSize) {
            ConsolePrintf("Voice data: packet %d starts at %d, outside the packet area or before packet %d\n", i,
                          position, i - 1);
            return false;
        }
        previous = position;
    }
    return true;
}

// The output is cleared first and again on each later failure, so an empty result means either a
// failure or a packet of no bytes; only the answer tells them apart.
bool VoiceData::ReadPacket(int32_t index, std::vector<uint8_t>* pOut) const {
    pOut->clear();
    if (index < 0 || index >= GetPacketCount())
        return false;
    const int32_t start = mPacketPositions[index];
    // With positions 0, 40, 90 and an area of 120 bytes, packet 1 is bytes 40 to 90 and the last
    // packet runs from 90 to 120.
    const int32_t end = index + 1 < GetPacketCount() ? mPacketPositions[index + 1] : mAllPacketsSize;
    if (start < 0 || end < start || end > mAllPacketsSize)
        return false;
    const int32_t size = end - start;
    if (size == 0)
        return true;
    if (!mpPacketStream || mpPacketStream->GetSize() < uint64_t(end))
        return false;
    pOut->resize(size_t(size));
    DataStreamOp op;
    op.mpBuffer = pOut->data();
    op.mSize = uint64_t(size);
    op.mOffset = uint64_t(start);
    if (!mpPacketStream->Read(op) || op.mDone != uint32_t(size)) {
        pOut->clear();
        return false;
    }
    if (mbEncrypted && index % kCipheredPacketStride == 0 && size > kPlainPacketLimit) {
        Ptr<BlowfishCipher> cipher = BlowfishCipher::GetDefault();
        if (!cipher) {
            pOut->clear();
            return false;
        }
        // Only whole blocks are deciphered: of a 30-byte packet the first 24 bytes are, and the
        // last 6 stay as read.
        cipher->Decrypt(pOut->data(), uint64_t(size - size % BlowfishCipher::kBlockBytes));
    }
    return true;
}

bool VoiceData::OpenDecoder(SpeexBits* bits, void** pDecoder) {
    *pDecoder = nullptr;
    if (!VoiceModeKnown(mMode)) {
        ConsolePrintf("Voice data: unknown codec mode %d, nothing decoded\n", mMode);
        return false;
    }
    // The stored mode is passed on unchanged, because its values 0, 1 and 2 are Speex's own mode
    // numbers.
    const SpeexMode* mode = speex_lib_get_mode(mMode);
    void* decoder = mode != nullptr ? speex_decoder_init(mode) : nullptr;
    if (decoder == nullptr)
        return false;
    // The bits are set up only once a decoder exists, so a false answer leaves neither to be
    // released.
    speex_bits_init(bits);
    int enhance = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
    int frameSize = 0;
    speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    // This replaces the stored value with the codec's frame size, 160 samples for narrowband.
    // DecodePacket relies on it for both its room check and its answer.
    mPacketSamples = frameSize;
    int rate = mSampleRate;
    speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    *pDecoder = decoder;
    return true;
}

// The capacity counts samples, not bytes. The decoder carries state from one frame to the next, so
// packets of a line belong in order on the same decoder.
int32_t VoiceData::DecodePacket(SpeexBits* bits, void* decoder, int32_t index, int16_t* pOut, uint32_t capacity) {
    if (decoder == nullptr || mPacketSamples <= 0 || capacity < uint32_t(mPacketSamples))
        return 0;
    std::vector<uint8_t> packet;
    if (!ReadPacket(index, &packet))
        return 0;
    speex_bits_read_from(bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
    // A frame the codec rejects still counts as a full frame, which keeps the later packets at
    // their right time.
    if (speex_decode_int(decoder, bits, pOut) != 0)
        std::memset(pOut, 0, size_t(mPacketSamples) * sizeof(int16_t));  // a damaged frame is silence
    return mPacketSamples * int32_t(sizeof(int16_t));
}

bool VoiceData::DecodePackets(SpeexBits* bits, void* decoder, int16_t* pOut, uint32_t outBytes) {
    const uint32_t capacity = outBytes / sizeof(int16_t);
    uint32_t written = 0;
    bool complete = true;
    for (int32_t i = 0; i < GetPacketCount(); ++i) {
        const int32_t bytes = DecodePacket(bits, decoder, i, pOut + written, capacity - written);
        // For 1000 bytes (500 samples) and frames of 160, three frames fit; the fourth finds room
        // for 20 samples and ends the loop, and the last 40 bytes are zeroed below.
        if (bytes == 0) {
            complete = false;
            break;
        }
        written += uint32_t(bytes) / sizeof(int16_t);
    }
    // A voice of no packets may come with no buffer at all: nothing is left to clear then.
    const size_t rest = outBytes - written * sizeof(int16_t);
    if (rest != 0)
        std::memset(reinterpret_cast<uint8_t*>(pOut) + written * sizeof(int16_t), 0, rest);
    return complete;
}

// Without a decoder the bits were never initialised, so they must not be destroyed either.
void VoiceData::CloseDecoder(SpeexBits* bits, void* decoder) {
    if (decoder == nullptr)
        return;
    speex_bits_destroy(bits);
    speex_decoder_destroy(decoder);
}

bool VoiceData::DecodeAll(int16_t* pOut, uint32_t outBytes) {
    SpeexBits bits;
    void* decoder = nullptr;
    // On refusal the output is still filled with silence, and the bits, not yet initialised, are
    // left alone.
    if (!CheckPackets() || !OpenDecoder(&bits, &decoder)) {
        if (outBytes != 0)
            std::memset(pOut, 0, outBytes);
        return false;
    }
    const bool complete = DecodePackets(&bits, decoder, pOut, outBytes);
    CloseDecoder(&bits, decoder);
    return complete;
}
