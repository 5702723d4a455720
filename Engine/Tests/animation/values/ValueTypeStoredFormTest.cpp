// Keyframed values of the value types with stored forms of their own (AnimOrChore, vertex
// position and normal samples): two-sample tracks written by hand from the layouts, both
// ways, and damaged vertex blocks refused.
#include <gtest/gtest.h>

#include "animation/compressed/CompressedVertexKeys.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/DescriptionNames.h"
#include "animation/values/KeyframedStoredForm.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/HandleObjectInfoTable.h"
#include "resource/locations/ResourceAddress.h"
#include "support/engine/ConsoleCapture.h"

namespace value_type_stored_form_test {

using namespace metatest;
using namespace keyedtest;

namespace {

using Positions = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
using Normals = K3VertexBufferSample<K3NormalSampleData, K3HeapAllocator>;

class ValueTypeStoredForm : public ::testing::Test {
protected:
    // Runs before each case, so a case started alone also finds its types registered, and repeated
    // registration in one process must do no harm.
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// Builds the handle's record directly instead of looking it up, so a track can be filled and
// written before the table of handle records is initialised.
template <class T>
Handle<T> Detached(const char* name) {
    return Handle<T>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<T>(), nullptr, true));
}

// An AnimOrChore in its block: the block size, then each handle in a block of its own.
ByteWriter& AnimOrChoreBytes(ByteWriter& out, uint64_t anim, uint64_t chore) {
    // Block sizes include their own four bytes: 4 + 8 = 12 for a handle and 4 + 12 + 12 = 28 for
    // the pair. An empty handle still takes its 12 bytes, with a name of 0.
    return out.U32(28).U32(12).U64(anim).U32(12).U64(chore);
}

// A vertex sample in its block: count, element size 12, then the elements' floats.
ByteWriter& VertexBytes(ByteWriter& out, std::initializer_list<float> floats) {
    // The leading 12 covers the block size, the count and the element size. Six floats give 12 +
    // 24 = 36 bytes and a count of 2; the number of floats must be a multiple of three, or the
    // count would round down.
    out.U32(static_cast<uint32_t>(12 + 4 * floats.size())).I32(static_cast<int32_t>(floats.size() / 3)).I32(12);
    for (float f : floats)
        out.F32(f);
    return out;
}

template <class D>
void SetElements(K3VertexBufferSample<D, K3HeapAllocator>& sample, std::initializer_list<float> floats) {
    // Unique data is asked for before writing, since a block shared with a copied sample would
    // change under its other owner.
    D* data = sample.MakeDataUnique();
    ASSERT_TRUE(data->Resize(static_cast<int32_t>(floats.size() / 3)));
    // The elements lie next to each other, so one float pointer runs through them all from element
    // 0. The list must hold at least one element for that pointer to exist.
    float* out = data->GetElement(0);
    for (float f : floats)
        *out++ = f;
}

template <class D>
std::vector<float> Elements(const K3VertexBufferSample<D, K3HeapAllocator>& sample) {
    // A sample without data and one with zero elements both give an empty list, so callers need
    // not tell them apart, and element 0 is not asked of an empty block.
    const D* data = sample.GetDataIfAny();
    if (data == nullptr || data->GetNumVerts() == 0)
        return {};
    return std::vector<float>(data->GetElement(0), data->GetElement(0) + 3 * data->GetNumVerts());
}

// The expected track is put together by hand, because merely reading back what was written would
// miss a mistake made the same way in both directions.
template <class Sample>
Bytes VertexTrackBytes() {
    ByteWriter out;
    KeyedHeader(out, Symbol("mouth").GetCRC());
    VertexBytes(out, {});                                   // mMinVal, mMaxVal: no data
    VertexBytes(out, {});
    // The 8 is the block's own size and the sample count. Each sample has 9 bytes before its
    // value: time 4, flag 1, tangent mode 4. One element takes 12 + 12 = 24 bytes and two take 36,
    // so the block is 8 + 33 + 45 = 86.
    out.U32(8 + (9 + 24) + (9 + 36)).I32(2);
    // The interpolation flag is stored as the character '1' or '0', not as the number.
    out.F32(0.0f).U8('1').I32(eTangentKnot);
    VertexBytes(out, {1.0f, 2.0f, 3.0f});
    out.F32(0.5f).U8('0').I32(eTangentStepped);
    VertexBytes(out, {0.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f});
    return out.Get();
}

template <class D>
void CheckVertexTrackBothWays() {
    using Sample = K3VertexBufferSample<D, K3HeapAllocator>;
    const Bytes expected = VertexTrackBytes<Sample>();
    // 20 bytes of header, two empty vertex blocks of 12 and the sample block of 86 make 130. A
    // slip in the hand-written layout stops the case here, before it can be mistaken for a writing
    // error.
    ASSERT_EQ(expected.size(), 130u);

    KeyframedValue<Sample> value;
    value.mName = Symbol("mouth");
    Sample first, second;
    SetElements(first, {1.0f, 2.0f, 3.0f});
    SetElements(second, {0.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f});
    value.AddSample(0.0f, first, eTangentKnot);
    value.AddSample(0.5f, second, eTangentStepped);
    // Adding a sample with a stepped tangent does not clear this flag, so it is cleared by hand to
    // match the '0' in the expected bytes.
    value.mSamples[1].mbInterpolateToNextKey = false;
    EXPECT_EQ(Write(value).main, expected);
    // Writing made the shared keys' blocks unique: the caller's samples kept theirs.
    EXPECT_EQ(Elements(first), (std::vector<float>{1.0f, 2.0f, 3.0f}));

    KeyframedValue<Sample> read;
    ASSERT_EQ(Read(read, expected, DirectEntries<Sample>()), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, Symbol("mouth"));
    ASSERT_EQ(read.GetNumSamples(), 2);
    EXPECT_EQ(Elements(read.mSamples[0].mValue), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(Elements(read.mSamples[1].mValue), (std::vector<float>{0.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(read.mSamples[1].mTangentMode, eTangentStepped);
    // The reciprocal is not among the stored bytes. Reading works it out from the neighbouring
    // times: 1 / (0.5 - 0) = 2.
    EXPECT_FLOAT_EQ(read.mSamples[0].mRecipTimeToNextSample, 2.0f);
    EXPECT_TRUE(Elements(read.mMinVal).empty());
}

}  // namespace

TEST_F(ValueTypeStoredForm, AnimOrChoreTrackBothWays) {
    const uint64_t walk = Symbol("walk.anm").GetCRC();
    const uint64_t wave = Symbol("wave.chore").GetCRC();
    ByteWriter out;
    KeyedHeader(out);
    AnimOrChoreBytes(out, 0, 0);  // mMinVal, mMaxVal: empty
    AnimOrChoreBytes(out, 0, 0);
    // Each of the two samples takes 9 bytes plus a value block of 28, so this block is 8 + 2 * 37
    // = 82. With the header of 20 and two empty values of 28 the whole track is 158.
    out.U32(8 + 2 * (9 + 28)).I32(2);
    // The sample's leading fields are appended while the argument is evaluated, so they come
    // before the value's block in the stream.
    AnimOrChoreBytes(out.F32(0.0f).U8('1').I32(eTangentStepped), walk, 0);
    AnimOrChoreBytes(out.F32(2.0f).U8('1').I32(eTangentStepped), 0, wave);
    const Bytes expected = out.Get();
    ASSERT_EQ(expected.size(), 158u);

    KeyframedValue<AnimOrChore> value;
    AnimOrChore first, second;
    // Each sample fills a different one of the two handles, so animation and chore stored in the
    // wrong order would show in the bytes.
    first.mhAnim = Detached<Animation>("walk.anm");
    second.mhChore = Detached<Chore>("wave.chore");
    value.AddSample(0.0f, first, eTangentStepped);
    value.AddSample(2.0f, second, eTangentStepped);
    EXPECT_EQ(Write(value).main, expected);

    // Reading names handles through the table of handle records.
    const bool madeTable = HandleObjectInfoTable::Initialize();
    {
        // The inner scope ends the read handles before the table can be shut down below.
        KeyframedValue<AnimOrChore> read;
        ASSERT_EQ(Read(read, expected, DirectEntries<AnimOrChore>()), eMetaOp_Succeed);
        ASSERT_EQ(read.GetNumSamples(), 2);
        EXPECT_EQ(read.mSamples[0].mValue.mhAnim.GetObjectName(), Symbol("walk.anm"));
        // A stored name of 0 comes back as a handle with no record, not as a record with an empty
        // name.
        EXPECT_EQ(read.mSamples[0].mValue.mhChore.GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(read.mSamples[1].mValue.mhChore.GetObjectName(), Symbol("wave.chore"));
        // The bytes carry only the hash of the name, so the record's description has to come from
        // the type of the handle being read.
        EXPECT_EQ(read.mSamples[1].mValue.mhChore.GetHandleObjectInfo()->mpDescription, GetTypeDescription<Chore>());
        EXPECT_FALSE(read.mSamples[1].mValue.IsLocked());
    }
    // Only a table made by this case is taken down; one that was there before stays for whoever
    // made it.
    if (madeTable)
        HandleObjectInfoTable::Shutdown();
}

// Positions and normals share one stored layout, so the same expected bytes serve both. The trace
// tells which kind failed, since both report from the same lines.
TEST_F(ValueTypeStoredForm, VertexTracksBothWays) {
    {
        SCOPED_TRACE("positions");
        CheckVertexTrackBothWays<K3PositionSampleData>();
    }
    {
        SCOPED_TRACE("normals");
        CheckVertexTrackBothWays<K3NormalSampleData>();
    }
}

TEST_F(ValueTypeStoredForm, DamagedVertexBlocksRefused) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t size;
        size_t floats;
        const char* message;
    };
    // Fields wrong in themselves are "refused"; counts that need more bytes than remain are
    // "announced". The first row has 16 bytes for one element of 16, so only the element size is
    // at fault. Three floats hold one element, and 0x7FFFFFFF * 12 does not fit in 32 bits, so the
    // last row also tests the size arithmetic.
    const Case cases[] = {
        {"element size not 12", 1, 16, 4, "refused"},
        {"negative count", -1, 12, 0, "refused"},
        {"more elements than bytes", 1000000, 12, 3, "announced"},
        {"huge count", 0x7FFFFFFF, 12, 3, "announced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter out;
        // Read on its own, a vertex sample has no block size in front: the bytes begin with the
        // count.
        out.I32(c.count).I32(c.size);
        for (size_t i = 0; i < c.floats; ++i)
            out.F32(1.0f);
        Positions sample;
        SetElements(sample, {7.0f, 8.0f, 9.0f});
        ConsoleCapture console;
        EXPECT_EQ(ReadObject(&sample, GetTypeDescription<Positions>(), out.Get(), {}), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains(c.message));
        // The refused block keeps what it held.
        EXPECT_EQ(Elements(sample), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    }
    { // A shared block is never overwritten by a read: the reader gets its own.
        Positions held;
        SetElements(held, {1.0f, 1.0f, 1.0f});
        // Copying a sample shares its block, so the block has two owners when the read begins.
        Positions reader(held);
        const Bytes bytes = ByteWriter().I32(1).I32(12).F32(2.0f).F32(3.0f).F32(4.0f).Get();
        ASSERT_EQ(ReadObject(&reader, GetTypeDescription<Positions>(), bytes, {}), eMetaOp_Succeed);
        EXPECT_EQ(Elements(reader), (std::vector<float>{2.0f, 3.0f, 4.0f}));
        EXPECT_EQ(Elements(held), (std::vector<float>{1.0f, 1.0f, 1.0f}));
        // The count is back to 1 because the reader let go of the shared block when it took its
        // own.
        EXPECT_EQ(held.GetDataIfAny()->GetRefCount(), 1);
    }
}

TEST_F(ValueTypeStoredForm, DescriptionsOfTheValueTypes) {
    struct Case {
        MetaClassDescription* desc;
        const char* name;
    };
    // The exact spelling matters: a space parts two closing brackets, none follows a comma, and a
    // sample is named as a type nested in its keyframed value.
    const Case cases[] = {
        {GetTypeDescription<KeyframedValue<AnimOrChore>>(), "KeyframedValue<AnimOrChore>"},
        {GetTypeDescription<SingleValue<AnimOrChore>>(), "SingleValue<AnimOrChore>"},
        {GetTypeDescription<KeyframedValue<Handle<Chore>>>(), "KeyframedValue<Handle<Chore> >"},
        {GetTypeDescription<KeyframedValueSample<Handle<Chore>>>(), "KeyframedValue<Handle<Chore> >::Sample"},
        {GetTypeDescription<KeyframedValue<Positions>>(),
         "KeyframedValue<K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator> >"},
        {GetTypeDescription<DCArray<KeyframedValueSample<Normals>>>(),
         "DCArray<KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator> >::Sample>"},
        {GetTypeDescription<SingleValue<Normals>>(),
         "SingleValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator> >"},
        {GetTypeDescription<KeyframedValue<Polar>>(), "KeyframedValue<Polar>"},
        {GetTypeDescription<AnimOrChore>(), "AnimOrChore"},
        {GetTypeDescription<Chore>(), "Chore"},
        {GetTypeDescription<K3VertexSampleDataBase>(), "K3VertexSampleDataBase"},
    };
    for (const Case& c : cases)
        nametest::ExpectNamed(c.desc, c.name);
    EXPECT_STREQ(GetTypeDescription<Chore>()->mpExt, "chore");
    // The compressed vertex tracks now name their value descriptions.
    EXPECT_EQ(CompressedVertexPositionKeys().GetValueDescription(), GetTypeDescription<Positions>());
    EXPECT_EQ(CompressedVertexNormalKeys().GetValueDescription(), GetTypeDescription<Normals>());
    // The base's description can be looked up but makes no objects, so it answers null.
    EXPECT_EQ(GetTypeDescription<K3VertexSampleDataBase>()->CreateObject(), nullptr);
    // Vertex samples make their mixer.
    MakeAnimatedValueData request;
    // The object is null because the request concerns the type alone; the answer comes back in the
    // request.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, GetTypeDescription<Positions>(), nullptr,
                                &request),
              eMetaOp_Succeed);
    ASSERT_NE(request.mpResult, nullptr);
    EXPECT_EQ(request.mpResult->GetDescription(), GetTypeDescription<AnimationMixer<Positions>>());
    // The mixer made for the request belongs to the caller.
    delete request.mpResult;
    // AnimOrChore values are equal when they name the same resource (the animation first).
    AnimOrChore a, b;
    a.mhAnim = Detached<Animation>("a.anm");
    b.mhAnim = a.mhAnim;
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<AnimOrChore>()));
    // Only b gains a chore, yet the two stay equal: both name an animation, so the chore is not
    // compared.
    b.mhChore = Detached<Chore>("c.chore");
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<AnimOrChore>()));
    // Without its animation b stands for its chore, while a still stands for a.anm.
    b.mhAnim.Clear();
    EXPECT_FALSE(Meta_AreEqual(&a, &b, GetTypeDescription<AnimOrChore>()));
}

}  // namespace value_type_stored_form_test
