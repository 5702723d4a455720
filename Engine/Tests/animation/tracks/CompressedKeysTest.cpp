#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "animation/Animation.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "animation/tracks/CompressedKeys.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/types/SoundData.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace compressed_keys_test {

using namespace layouttest;

namespace {

// A read stream over `main` (a bare main section, no version entries).
class BlockReader {
public:
    explicit BlockReader(const Bytes& main) {
        ByteWriter whole;
        whole.Text("6VSM").U32(static_cast<uint32_t>(main.size())).U32(0).U32(0).I32(0).Append(main);
        mOpened = mStream.OpenOnStorage(metatest::MakeStorage(whole.Get()), eMetaStream_Read, MetaStreamOpenParams{});
        mContext.mpStream = &mStream;
    }
    // Hands the reader a key-data buffer of `size` bytes.
    void GiveBuffer(int32_t size) {
        mBuffer.assign(static_cast<size_t>(size), 0xEE);
        mContext.mpBase = mBuffer.data();
        mContext.mSize = size;
    }

    bool mOpened = false;
    MetaStream mStream;
    AnimationValueSerializeContext mContext;
    std::vector<uint8_t> mBuffer;
};

ByteWriter& U16(ByteWriter& out, uint16_t value) {
    return out.Raw(&value, 2);
}

// A float block: `count` keys of value i and time i / 10, then `codes`.
Bytes FloatBlock(uint16_t count, const Bytes& codes) {
    ByteWriter out;
    U16(out, count);
    for (int i = 0; i < count; ++i)
        out.F32(static_cast<float>(i)).F32(static_cast<float>(i) / 10.0f);
    return out.Append(codes).Get();
}

class CompressedKeysTest : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Meta_RegisterCompressedKeyTypes();
    }
    // The start of a version 5 value block: N 2, key data D, K 2, a float track's entry with
    // `trackWord`, then a single float's entry.
    static ByteWriter TrackThenSingle(int32_t dataSize, uint16_t trackWord) {
        ByteWriter body;
        body.I32(2).I32(dataSize).I32(2).U64(GetTypeDescription<CompressedKeys<float>>()->GetTypeNameSymbol().GetCRC());
        U16(body, 1);
        U16(body, trackWord);
        body.U64(GetTypeDescription<SingleValue<float>>()->GetTypeNameSymbol().GetCRC());
        U16(body, 1);
        U16(body, 0);
        return body;
    }
    // The members of an empty animation written to `image`, then `body` as the value block.
    static Bytes AnimationMain(const StreamImage& image, const ByteWriter& body) {
        const Bytes members(image.mMain.begin(), image.mMain.end() - 18);
        return ByteWriter().Append(members).I32(static_cast<int32_t>(4 + body.Size())).Append(body.Get()).Get();
    }
};

}  // namespace

TEST_F(CompressedKeysTest, TheFamilyDescribesEveryValueTypeThatHasADescription) {
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<Handle<SoundData>>>(), nullptr);
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<Handle<D3DMesh>>>(), nullptr);
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<AnimOrChore>>(), nullptr);
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<Polar>>(), nullptr);
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<CompressedPathBlockingValue::CompressedPathInfoKey>>(), nullptr);
    EXPECT_NE(GetHookedTypeDescription<CompressedKeys<Handle<PropertySet>>>(), nullptr);
}

TEST_F(CompressedKeysTest, TangentCodesTakeTwoBitsAKey) {
    struct Case {
        uint16_t count;
        int tangentBytes;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{65535, 16384}}) {
        SCOPED_TRACE(c.count);
        BlockReader reader(FloatBlock(c.count, Bytes(static_cast<size_t>(c.tangentBytes), 0x55)));
        ASSERT_TRUE(reader.mOpened);
        CompressedKeys<float> track;
        EXPECT_EQ(track.SerializeIn(reader.mContext), c.tangentBytes);
        EXPECT_EQ(reader.mStream.GetBytesLeft(), 0u);
        ASSERT_EQ(track.GetNumKeys(), c.count);
        EXPECT_EQ(track.GetKeyValue(c.count - 1), static_cast<float>(c.count - 1));
        EXPECT_EQ(track.GetTangentMode(c.count - 1), eTangentKnot);  // code 1
    }
    // 0x1B = codes 3, 2, 1, 0 from the lowest bits up; with a fifth key the high bits of the
    // second byte belong to nobody.
    BlockReader reader(FloatBlock(5, Bytes{0x1B, 0xFC}));
    CompressedKeys<float> track;
    EXPECT_EQ(track.SerializeIn(reader.mContext), 2);
    const int expected[] = {eTangentFlat, eTangentSmooth, eTangentKnot, eTangentStepped, eTangentStepped};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(track.GetTangentMode(i), expected[i]) << i;
}

TEST_F(CompressedKeysTest, CarvesPlainTypesFromTheKeyData) {
    { // float, 3 keys: 12 bytes of values, 12 of times, 4 of codes, in that order.
      BlockReader reader(FloatBlock(3, Bytes{0x15}));
      reader.GiveBuffer(64);
      reader.mContext.mUsed = 32;
      CompressedKeys<float> track;
      EXPECT_EQ(track.SerializeIn(reader.mContext), 1);
      EXPECT_EQ(reader.mContext.mUsed, 32 + 28);
      const uint8_t* base = reader.mBuffer.data() + 32;
      EXPECT_EQ(reinterpret_cast<uint8_t*>(track.mpValues), base);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(track.mpTimes), base + 12);
      EXPECT_EQ(track.mpTangentModes, base + 24);
      EXPECT_EQ(track.mStorageFlags, 0);
      EXPECT_EQ(track.GetKeyTime(2), 0.2f);
      EXPECT_EQ(track.GetKeyValue(1), 1.0f); }
    { // bool, 5 keys: single value bytes between the times; 8 + 20 + 4 bytes.
      ByteWriter block;
      U16(block, 5);
      for (int i = 0; i < 5; ++i)
          block.U8(static_cast<uint8_t>(i % 2)).F32(static_cast<float>(i));
      block.U8(0).U8(0);
      BlockReader reader(block.Get());
      reader.GiveBuffer(32);
      CompressedKeys<bool> track;
      EXPECT_EQ(track.SerializeIn(reader.mContext), 2);
      EXPECT_EQ(reader.mContext.mUsed, 32);
      EXPECT_EQ(track.mStorageFlags, 0);
      EXPECT_TRUE(track.GetKeyValue(3));
      EXPECT_FALSE(track.GetKeyValue(4));
      EXPECT_EQ(track.GetKeyTime(4), 4.0f);
      EXPECT_EQ(track.GetValueDescription(), GetTypeDescription<bool>()); }
    { // String, 2 keys: the texts are the track's own block; times and codes are carved.
      ByteWriter block;
      U16(block, 2);
      block.Str("open").F32(0.0f).Str("shut").F32(1.5f).U8(0x00);
      BlockReader reader(block.Get());
      reader.GiveBuffer(16);
      CompressedKeys<String> track;
      EXPECT_EQ(track.SerializeIn(reader.mContext), 1);
      EXPECT_EQ(track.mStorageFlags, compressed_track::eOwnsValues);
      EXPECT_EQ(reader.mContext.mUsed, 12);
      EXPECT_EQ(track.GetKeyValue(1), String("shut"));
      EXPECT_EQ(track.GetKeyTime(1), 1.5f); }
    { // No key-data buffer (a written animation read back): every array from the heap.
      BlockReader reader(FloatBlock(2, Bytes{0x05}));
      CompressedKeys<float> track;
      EXPECT_EQ(track.SerializeIn(reader.mContext), 1);
      EXPECT_EQ(track.mStorageFlags, 0x7);
      EXPECT_EQ(track.GetKeyValue(1), 1.0f); }
}

TEST_F(CompressedKeysTest, EmptyAndDamagedBlocks) {
    { // 0x00 0x00: no keys, two bytes read, nothing taken, also for a heap type.
      BlockReader reader(Bytes{0x00, 0x00, 0xAA});
      reader.GiveBuffer(8);
      CompressedKeys<String> track;
      EXPECT_EQ(track.SerializeIn(reader.mContext), 0);
      EXPECT_EQ(reader.mStream.GetBytesLeft(), 1u);
      EXPECT_EQ(track.mpValues, nullptr);
      EXPECT_EQ(track.mStorageFlags, 0);
      EXPECT_EQ(reader.mContext.mUsed, 0); }
    { // A key count the stream cannot hold is refused before anything is taken.
      ConsoleCapture console;
      ByteWriter block;
      U16(block, 60000);
      block.F32(1.0f).F32(0.0f);
      BlockReader reader(block.Get());
      AnimationValueSerializeContext& context = reader.mContext;
      CompressedKeys<float> track;
      EXPECT_EQ(track.Serialize(context, CompressedKeys<float>::kKeyBlockTypeWord), eMetaOp_Fail);
      EXPECT_EQ(track.GetNumKeys(), 0);
      EXPECT_EQ(track.mpValues, nullptr);
      EXPECT_TRUE(console.Contains("do not fit")); }
    { // A block cut short inside its texts: refused, nothing kept.
      ConsoleCapture console;
      ByteWriter block;
      U16(block, 2);
      block.Str("open").F32(0.0f).U32(400).Text("sh");
      BlockReader reader(block.Get());
      CompressedKeys<String> track;
      EXPECT_EQ(track.Serialize(reader.mContext, CompressedKeys<String>::kKeyBlockTypeWord), eMetaOp_Fail);
      EXPECT_EQ(track.GetNumKeys(), 0);
      EXPECT_EQ(track.mpValues, nullptr);
      EXPECT_TRUE(console.Contains("cut short")); }
}

TEST_F(CompressedKeysTest, DescriptionsMakeCopyAndDestroyTracks) {
    MetaClassDescription* desc = GetTypeDescription<CompressedKeys<String>>();
    EXPECT_STREQ(desc->mpTypeInfoName, "class CompressedKeys<class String>");
    ASSERT_NE(desc->mpFirstMember, nullptr);
    EXPECT_STREQ(desc->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(desc->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(desc->FindOperation(eMetaOperation_Serialize), nullptr);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(desc->GetTypeNameSymbol()), desc);

    auto* made = static_cast<CompressedKeys<String>*>(desc->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetNumKeys(), 0);
    EXPECT_EQ(made->mpTimes, nullptr);
    EXPECT_EQ(made->GetDescription(), desc);
    desc->DeleteObject(made);
    desc->DeleteObject(nullptr);
    desc->ConstructObject(nullptr);
    desc->CopyConstructObject(nullptr, nullptr);

    // A copy owns arrays of its own and outlives its source.
    ByteWriter block;
    U16(block, 2);
    block.Str("open").F32(0.0f).Str("shut").F32(1.0f).U8(0x09);
    BlockReader reader(block.Get());
    reader.GiveBuffer(32);
    auto* source = new CompressedKeys<String>();
    source->mName = Symbol("door");
    ASSERT_EQ(source->SerializeIn(reader.mContext), 1);
    alignas(CompressedKeys<String>) unsigned char storage[sizeof(CompressedKeys<String>)];
    desc->CopyConstructObject(storage, source);
    auto* copy = reinterpret_cast<CompressedKeys<String>*>(storage);
    std::unique_ptr<AnimationValueInterfaceBase> clone(source->Clone());
    delete source;
    EXPECT_EQ(copy->mName, Symbol("door"));
    EXPECT_EQ(copy->mStorageFlags, 0x7);
    EXPECT_EQ(copy->GetKeyValue(1), String("shut"));
    EXPECT_EQ(copy->GetTangentMode(1), eTangentSmooth);
    EXPECT_EQ(static_cast<CompressedKeys<String>*>(clone.get())->GetKeyTime(1), 1.0f);
    desc->DestroyObject(copy);
}

TEST_F(CompressedKeysTest, AnimationsReadTheKeyBlockOfEachTrack) {
    // Version 5: a float track "t" (2 keys, 20 bytes of key data after 32-byte alignment) and
    // then a single float "s", which must be read in step after the block.
    ByteWriter body = TrackThenSingle(32, CompressedKeys<float>::kKeyBlockTypeWord);
    U16(body, 2);
    body.F32(3.0f).F32(0.0f).F32(5.0f).F32(2.0f).U8(0x05);  // the track's block
    body.F32(7.5f);                                         // the single value
    body.I32(eBehaviour1).I32(eBehaviour1);
    U16(body, 0);
    body.U64(Symbol("t").GetCRC()).U64(Symbol("s").GetCRC());

    Animation empty;
    const StreamImage image = WriteImage(empty);
    const Bytes main = AnimationMain(image, body);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    auto* track = static_cast<CompressedKeys<float>*>(read.mValues[0].Get());
    ASSERT_EQ(track->GetNumKeys(), 2);
    EXPECT_EQ(track->GetKeyValue(1), 5.0f);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(track->mpValues), read.mpValueData);
    EXPECT_EQ(static_cast<SingleValue<float>*>(read.mValues[1].Get())->mValue, 7.5f);
    EXPECT_EQ(read.mValues[1]->mName, Symbol("s"));

    // Written back (without key data) and read again, the keys survive; a copy of the
    // animation keeps its track.
    const StreamImage written = WriteImage(read);
    Animation again;
    ASSERT_EQ(ReadBytes(again, written.With(written.mMain)), eMetaOp_Succeed);
    Animation copied(again);
    auto* copiedTrack = static_cast<CompressedKeys<float>*>(copied.FindAnimatedValue(Symbol("t"), nullptr, 0, 0));
    ASSERT_NE(copiedTrack, nullptr);
    EXPECT_NE(copiedTrack, again.mValues[0].Get());
    ASSERT_EQ(copiedTrack->GetNumKeys(), 2);
    EXPECT_EQ(copiedTrack->GetKeyTime(1), 2.0f);
    EXPECT_EQ(copiedTrack->GetTangentMode(0), eTangentKnot);

    { // A track whose key count runs past the end of the file fails the animation.
      ConsoleCapture console;
      Bytes bad = main;
      const size_t countAt = main.size() - body.Size() + 12 + 24;  // after N, D, K and the entries
      bad[countAt] = 0xFF;
      bad[countAt + 1] = 0xFF;
      Animation refused;
      EXPECT_NE(ReadBytes(refused, image.With(bad)), eMetaOp_Succeed);
      EXPECT_TRUE(console.Contains("do not fit")); }
}

// In a type entry without the key-block word (the older layouts, other tools' files) a track
// is its name and flags, the default walk of its description, and has no keys.
TEST_F(CompressedKeysTest, AnimationsOfOtherWordsStoreOnlyTheTrackNameAndFlags) {
    ByteWriter body = TrackThenSingle(0, 0);
    body.I32(16).U64(Symbol("t").GetCRC()).I32(eBehaviour2);  // block of the base: mName, mFlags
    body.F32(7.5f);
    body.I32(eBehaviour1).I32(eBehaviour1);
    U16(body, 1);  // names omitted: the track keeps the name its own data gave it

    Animation empty;
    const StreamImage image = WriteImage(empty);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(AnimationMain(image, body))), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    auto* track = static_cast<CompressedKeys<float>*>(read.mValues[0].Get());
    EXPECT_EQ(track->mName, Symbol("t"));
    EXPECT_EQ(track->GetNumKeys(), 0);
    EXPECT_EQ(static_cast<SingleValue<float>*>(read.mValues[1].Get())->mValue, 7.5f);
    EXPECT_EQ(read.mpValueData, nullptr);
}

TEST_F(CompressedKeysTest, EvaluatesKeysWithTheWeight) {
    BlockReader reader(FloatBlock(3, Bytes{0x00}));
    CompressedKeys<float> track;
    ASSERT_EQ(track.SerializeIn(reader.mContext), 1);
    struct Case {
        float time, value;
    };
    for (const Case& c : {Case{-1.0f, 0.0f}, Case{0.15f, 1.0f}, Case{5.0f, 2.0f}}) {
        ComputedValue<float> out;
        const float weight = 0.5f;
        track.ComputeValue(&out, nullptr, c.time, &weight);
        EXPECT_EQ(out.mValue, c.value) << c.time;
        EXPECT_EQ(out.mContribution, 0.5f);
    }
    { // Knot keys (code 1) give the line between them.
        BlockReader knots(FloatBlock(3, Bytes{0x15}));
        CompressedKeys<float> line;
        ASSERT_EQ(line.SerializeIn(knots.mContext), 1);
        for (const Case& c : {Case{0.05f, 0.5f}, Case{0.15f, 1.5f}, Case{0.2f, 2.0f}}) {
            ComputedValue<float> out;
            const float weight = 1.0f;
            line.ComputeValue(&out, nullptr, c.time, &weight);
            EXPECT_NEAR(out.mValue, c.value, 1e-5f) << c.time;
        }
    }
    CompressedKeys<float> none;
    ComputedValue<float> out;
    const float weight = 1.0f;
    none.ComputeValue(&out, nullptr, 0.0f, &weight);
    EXPECT_EQ(out.mContribution, 0.0f);
}

}  // namespace compressed_keys_test
