#include "voice/VoiceData.h"

#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

VoiceData::VoiceData(const VoiceData& other)
    : mbEncrypted(other.mbEncrypted),
      mLength(other.mLength),
      mAllPacketsSize(other.mAllPacketsSize),
      mPacketSamples(other.mPacketSamples),
      mSampleRate(other.mSampleRate),
      mMode(other.mMode),
      mPacketPositions(other.mPacketPositions),
      mpHandleInfo(other.mpHandleInfo),
      mpPacketStream(other.mpPacketStream),
      mStreamName(other.mStreamName),
      mLastValue(other.mLastValue) {}

VoiceData::~VoiceData() {
    delete[] mpDecodedBlock;
}

namespace {

void DescribeAudioData(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<AudioData>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mFilename", KV_META_OFFSET_OF(AudioData, mFilename), GetTypeDescription<String>());
    members.Add(sMembers[1], "mLength", KV_META_OFFSET_OF(AudioData, mLength), GetTypeDescription<float>());
}

// Operation 29 of voice data has no work to do: it answers done, so callers that ask for it
// go no further than the voice data.
constexpr int32_t kVoiceDataOperation29 = 29;

void DescribeVoiceData(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOperations[1];
    desc->mpLifecycle = &MetaStandardLifecycle<VoiceData>::kTable;
    MetaAddOperation(desc, sOperations[0], kVoiceDataOperation29, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbEncrypted", KV_META_OFFSET_OF(VoiceData, mbEncrypted), GetTypeDescription<bool>());
    members.Add(sMembers[1], "mLength", KV_META_OFFSET_OF(VoiceData, mLength), GetTypeDescription<float>());
    members.Add(sMembers[2], "mAllPacketsSize", KV_META_OFFSET_OF(VoiceData, mAllPacketsSize), GetTypeDescription<int>());
    members.Add(sMembers[3], "mPacketSamples", KV_META_OFFSET_OF(VoiceData, mPacketSamples), GetTypeDescription<int>());
    members.Add(sMembers[4], "mSampleRate", KV_META_OFFSET_OF(VoiceData, mSampleRate), GetTypeDescription<int>());
    members.Add(sMembers[5], "mMode", KV_META_OFFSET_OF(VoiceData, mMode), GetTypeDescription<int>());
    members.Add(sMembers[6], "mPacketPositions", KV_META_OFFSET_OF(VoiceData, mPacketPositions),
                GetTypeDescription<DCArray<int32_t>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AudioData>::Get() {
    return MetaBuildDescription<AudioData>(&DescribeAudioData);
}

MetaClassDescription* MetaTypeDescriptor<VoiceData>::Get() {
    return MetaBuildDescription<VoiceData>(&DescribeVoiceData);
}
