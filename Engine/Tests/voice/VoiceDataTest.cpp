#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resource/streams/kinds/DataStreamMemory.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/VoiceData.h"

namespace voice_data_test {

using namespace layouttest;

namespace {

using VoiceDataLayout = StoredLayoutTest;

// A voice line as stored: encrypted, 2.5 s, 300 bytes of packets of 160 samples at 16 kHz,
// mode 1, packets at 0, 100 and 200 (the array in a block of its own), then the packet area.
Bytes StoredVoiceLine() {
    ByteWriter out;
    out.Text("1").F32(2.5f).I32(300).I32(160).I32(16000).I32(1);
    out.I32(4 + 4 + 12).I32(3).I32(0).I32(100).I32(200);
    for (int i = 0; i < 300; ++i)
        out.U8(uint8_t(i));
    return out.Get();
}

}  // namespace

TEST_F(VoiceDataLayout, ReadsAndWritesTheStoredMembers) {
    VoiceData empty;
    const StreamImage image = WriteImage(empty);
    VoiceData line;
    ASSERT_EQ(ReadBytes(line, image.With(StoredVoiceLine())), eMetaOp_Succeed);
    EXPECT_TRUE(line.mbEncrypted);
    EXPECT_EQ(line.mLength, 2.5f);
    EXPECT_EQ(line.mSampleRate, 16000);
    ASSERT_EQ(line.mPacketPositions.GetSize(), 3);
    EXPECT_EQ(line.mPacketPositions[2], 200);
    EXPECT_EQ(WriteImage(line).mMain, StoredVoiceLine());
    // The positions are the plain array type, which streams and tools know as "DArray<int>".
    const MetaMemberRecord* positions = GetTypeDescription<VoiceData>()->mpFirstMember;
    while (positions != nullptr && std::strcmp(positions->mpName, "mPacketPositions") != 0)
        positions = positions->mpNextMember;
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->mpMemberDesc->mHash, Symbol("DArray<int>"));
    // Serialise, register embedded and 29, in that order; audio data has none of its own.
    EXPECT_EQ(OperationIds(GetTypeDescription<VoiceData>()), (std::vector<int32_t>{74, 72, 29}));
    EXPECT_TRUE(OperationIds(GetTypeDescription<AudioData>()).empty());

    AudioData audio;
    audio.mFilename = "line_01.ogg";
    audio.mLength = 1.5f;
    const Bytes storedAudio = ByteWriter().I32(4 + 4 + 11).Str("line_01.ogg").F32(1.5f).Get();
    EXPECT_EQ(WriteImage(audio).mMain, storedAudio);
}

TEST_F(VoiceDataLayout, CopiesNeverShareTheOwnedBlock) {
    MetaClassDescription* desc = GetTypeDescription<VoiceData>();
    auto* source = static_cast<VoiceData*>(desc->CreateObject());
    ASSERT_NE(source, nullptr);
    source->mLength = 3.0f;
    source->mMode = 2;
    source->mpDecodedBlock = new uint8_t[64];
    source->mPacketPositions.AddElement(7);
    source->mpPacketStream = DataStreamMemory::CreateNamed(Symbol("line.vox"));
    source->mStreamName = "line.vox";
    DataStream* stream = source->mpPacketStream.Get();
    ASSERT_NE(stream, nullptr);
    const int32_t references = stream->GetRefCount();

    alignas(VoiceData) unsigned char storage[sizeof(VoiceData)];
    desc->CopyConstructObject(storage, source);
    auto* copy = reinterpret_cast<VoiceData*>(storage);
    EXPECT_EQ(stream->GetRefCount(), references + 1);
    EXPECT_EQ(copy->mpDecodedBlock, nullptr);
    desc->DeleteObject(source);  // frees its block once
    EXPECT_EQ(copy->mLength, 3.0f);
    EXPECT_EQ(copy->mMode, 2);
    EXPECT_EQ(copy->mPacketPositions[0], 7);
    EXPECT_EQ(copy->mStreamName, String("line.vox"));
    EXPECT_EQ(copy->mpPacketStream.Get(), stream);
    desc->DestroyObject(copy);

    // Null objects and addresses are ignored.
    desc->DeleteObject(nullptr);
    desc->ConstructObject(nullptr);
    desc->CopyConstructObject(nullptr, nullptr);
    GetTypeDescription<AudioData>()->DeleteObject(nullptr);
}

}  // namespace voice_data_test
