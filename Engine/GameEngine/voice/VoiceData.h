#pragma once
// The resources of recorded speech:
//
// AudioData: an audio file by name and its length. Stored members: mFilename (String),
// mLength (float).
//
// VoiceData: a voice line's compressed speech, a run of packets in a data stream. Stored
// members, in order: mbEncrypted (bool), mLength (float), mAllPacketsSize, mPacketSamples,
// mSampleRate, mMode (int32), mPacketPositions (DCArray<int>: int32 count, the offsets). The
// rest is runtime state: the decoded block the object owns, the record that holds it (not
// counted), the counted stream of the packets, a name and a last value.
//
// A copy of a VoiceData (its copy constructor, the copy entry of its description) copies every
// field and shares the packet stream (one more reference), but starts without the owned block:
// only one object ever frees a block.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/streams/base/DataStream.h"

class HandleObjectInfo;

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

    bool mbEncrypted = false;
    float mLength = 0.0f;
    uint8_t* mpDecodedBlock = nullptr;  // the object's own (new[]), freed with it
    int32_t mAllPacketsSize = 0;
    int32_t mPacketSamples = 0;
    int32_t mSampleRate = 0;
    int32_t mMode = 0;
    DCArray<int32_t> mPacketPositions;
    HandleObjectInfo* mpHandleInfo = nullptr;  // the record that holds this object
    Ptr<DataStream> mpPacketStream;
    String mStreamName;
    int32_t mLastValue = 0;
};

KV_META_CLASS_NAME(AudioData)
KV_META_CLASS_NAME(VoiceData)
KV_META_DECLARE_TYPE(AudioData)
KV_META_DECLARE_TYPE(VoiceData)
