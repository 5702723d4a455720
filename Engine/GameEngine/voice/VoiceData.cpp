#include "voice/VoiceData.h"

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/DArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"

#include <algorithm>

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

// Writes the packet area after the members: the packet stream's first mAllPacketsSize bytes.
// Reading takes the rest of the section as the packets, so a line written without them would
// read back silent.
int WriteVoicePackets(const VoiceData& voice, MetaStream* stream) {
    if (voice.mAllPacketsSize <= 0 || !voice.mpPacketStream)
        return eMetaOp_Succeed;
    std::vector<uint8_t> bytes(static_cast<size_t>(voice.mAllPacketsSize));
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    if (!voice.mpPacketStream->Read(op) || op.mDone != bytes.size())
        return eMetaOp_Fail;
    return stream->WriteData(bytes.data(), uint32_t(bytes.size())) == bytes.size() ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The rest of the current section: a sub-stream of the data stream that holds it, else (a
// section in some other storage) a copy in memory.
Ptr<DataStream> TakePacketArea(MetaStream* stream) {
    const uint64_t size = stream->GetSize(), pos = stream->GetPos();
    const uint64_t rest = size > pos ? size - pos : 0;
    if (Ptr<DataStream> area = stream->ReadStream(rest))
        return area;
    stream->SetPos(pos);  // the range was passed over even though no data stream holds it
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(rest, stream->GetBytesLeft())));
    bytes.resize(stream->ReadData(bytes.data(), uint32_t(bytes.size())));
    Ptr<DataStream> copy = DataStreamMemory::CreateNamed(stream->GetName());
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    if (!copy || (!bytes.empty() && (!copy->Write(op) || op.mDone != bytes.size())))
        return Ptr<DataStream>();
    return copy;
}

// 74: the members, then the packet area. Reading keeps the rest of the section as the packet
// stream and refuses a line whose packets do not lie inside it.
int VoiceDataSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto* voice = static_cast<VoiceData*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed || voice == nullptr || stream == nullptr)
        return result;
    if (stream->IsWriting())
        return WriteVoicePackets(*voice, stream);
    if (!stream->IsReading() || stream->HasReadError())
        return eMetaOp_Fail;
    voice->mpPacketStream = TakePacketArea(stream);
    if (!voice->CheckPackets()) {
        ConsolePrintf("Voice data '%s' is damaged: its packets are refused\n", SymbolTable::NameOf(stream->GetName()).c_str());
        voice->mpPacketStream = nullptr;
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

// 72: keeps the record that holds the object.
int VoiceDataAddToCache(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pObj != nullptr)
        static_cast<VoiceData*>(pObj)->mpHandleInfo = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

void DescribeVoiceData(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOperations[3];
    desc->mpLifecycle = &MetaStandardLifecycle<VoiceData>::kTable;
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &VoiceDataSerialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_RegisterEmbedded, &VoiceDataAddToCache);
    MetaAddOperation(desc, sOperations[2], kVoiceDataOperation29, &MetaOperation_AnswerDone);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbEncrypted", KV_META_OFFSET_OF(VoiceData, mbEncrypted), GetTypeDescription<bool>());
    members.Add(sMembers[1], "mLength", KV_META_OFFSET_OF(VoiceData, mLength), GetTypeDescription<float>());
    members.Add(sMembers[2], "mAllPacketsSize", KV_META_OFFSET_OF(VoiceData, mAllPacketsSize), GetTypeDescription<int>());
    members.Add(sMembers[3], "mPacketSamples", KV_META_OFFSET_OF(VoiceData, mPacketSamples), GetTypeDescription<int>());
    members.Add(sMembers[4], "mSampleRate", KV_META_OFFSET_OF(VoiceData, mSampleRate), GetTypeDescription<int>());
    members.Add(sMembers[5], "mMode", KV_META_OFFSET_OF(VoiceData, mMode), GetTypeDescription<int>());
    members.Add(sMembers[6], "mPacketPositions", KV_META_OFFSET_OF(VoiceData, mPacketPositions),
                GetTypeDescription<DArray<int32_t>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<AudioData>::Get() {
    return MetaBuildDescription<AudioData>(&DescribeAudioData);
}

MetaClassDescription* MetaTypeDescriptor<VoiceData>::Get() {
    return MetaBuildDescription<VoiceData>(&DescribeVoiceData);
}
