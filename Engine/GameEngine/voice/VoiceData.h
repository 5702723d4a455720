#pragma once
// The resources of recorded speech:
//
// AudioData: an audio file by name and its length. Stored members: mFilename (String),
// mLength (float).
//
// VoiceData: a voice line's compressed speech, a run of packets in a data stream. Stored
// members, in order: mbEncrypted (bool), mLength (float), mAllPacketsSize, mPacketSamples,
// mSampleRate, mMode (int32), mPacketPositions (DArray<int>: int32 count, the offsets). The
// rest is runtime state: the decoded block the object owns, the record that holds it (not
// counted), the counted stream of the packets, a name and a last value.
//
// A copy of a VoiceData (its copy constructor, the copy entry of its description) copies every
// field and shares the packet stream (one more reference), but starts without the owned block:
// only one object ever frees a block.
//
// The packet area follows the members in the same section of the stored stream: packet i runs
// from mPacketPositions[i] to the next position (the last to mAllPacketsSize) and is one Speex
// frame. When mbEncrypted is set, packets 0, 64, 128, ... larger than 8 bytes are enciphered
// with the shared data cipher over their whole 8-byte blocks; the rest is stored plain. A
// stream whose positions leave the area, go backwards or whose mode is not 0 to 2 is refused
// when read, and the decoder checks the same again before it touches a packet.
#include <cstdint>
#include <vector>

#include "containers/DArray.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/streams/base/DataStream.h"

class HandleObjectInfo;
struct SpeexBits;

class AudioData {
public:
    String mFilename;
    float mLength = 0.0f;
};

class VoiceData {
public:
    VoiceData() = default;
    VoiceData(const VoiceData& other);
    VoiceData& operator=(const VoiceData&) = delete;
    ~VoiceData();

    // ---- Speech decoding (VoiceDataDecode.cpp): 16-bit PCM, one channel ------------------
    // The codec modes the data may name.
    enum Mode : int32_t { eMode_Narrowband = 0, eMode_Wideband = 1, eMode_UltraWideband = 2 };
    static constexpr int32_t kCipheredPacketStride = 64;

    int32_t GetPacketCount() const { return mPacketPositions.GetSize(); }
    // The positions lie inside the packet area in order, the area is held by a packet stream
    // at least mAllPacketsSize bytes long, and the mode is known. Prints why when not.
    bool CheckPackets() const;
    // The bytes of packet `index` as the codec reads them (deciphered where stored so).
    // False when the index, the positions or the read fail.
    bool ReadPacket(int32_t index, std::vector<uint8_t>* pOut) const;
    // Opens a decoder for the data's mode (perceptual enhancement on, the data's rate) and
    // sets mPacketSamples to its frame size. False, with nothing to close, for an unknown mode.
    bool OpenDecoder(SpeexBits* bits, void** pDecoder);
    // Decodes one packet into `pOut`, which has room for `capacity` samples; answers the bytes
    // written (mPacketSamples x 2), 0 when the packet cannot be read or there is no room.
    int32_t DecodePacket(SpeexBits* bits, void* decoder, int32_t index, int16_t* pOut, uint32_t capacity);
    // Every packet in order into consecutive frames of `pOut` (of `outBytes` bytes), then zero
    // bytes up to `outBytes`. Stops at the output's end; false when a packet failed or did not fit.
    bool DecodePackets(SpeexBits* bits, void* decoder, int16_t* pOut, uint32_t outBytes);
    static void CloseDecoder(SpeexBits* bits, void* decoder);
    // Open, decode every packet, close. False as DecodePackets, or when the data is damaged.
    bool DecodeAll(int16_t* pOut, uint32_t outBytes);

    bool mbEncrypted = false;
    float mLength = 0.0f;
    uint8_t* mpDecodedBlock = nullptr;  // the object's own (new[]), freed with it
    int32_t mAllPacketsSize = 0;
    int32_t mPacketSamples = 0;
    int32_t mSampleRate = 0;
    int32_t mMode = 0;
    DArray<int32_t> mPacketPositions;
    HandleObjectInfo* mpHandleInfo = nullptr;  // the record that holds this object
    Ptr<DataStream> mpPacketStream;
    String mStreamName;
    int32_t mLastValue = 0;
};

KV_META_CLASS_NAME(AudioData)
KV_META_CLASS_NAME(VoiceData)
KV_META_DECLARE_TYPE(AudioData)
KV_META_DECLARE_TYPE(VoiceData)
