// Particle entries of every mask and their arrays: layouts and defaults, reference counts on
// every storage path, and the reflected array's operations.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/buckets/ParticleEntryDescription.h"
#include "support/engine/LayoutTestSupport.h"

using layouttest::ByteWriter;
using layouttest::MemberNames;
using layouttest::MetaEqual;
using layouttest::OperationIds;
using layouttest::ReadBytes;
using layouttest::StoredLayoutTest;
using layouttest::StreamImage;
using layouttest::WriteImage;

namespace {

// A state held by the test; its count tells how many entries refer to it.
struct HeldState {
    Ptr<ParticleEmitterState> mState{ParticleEmitterState::Create()};
    int32_t Entries() const { return mState->GetRefCount() - 1; }
};

template <int N>
using Entry = typename ParticleBucketImpl<N>::ParticleEntry;
template <int N>
using Array = DCArray<Entry<N>>;

template <int N>
void ExpectDefaultEntry(const Entry<N>& e) {
    EXPECT_FALSE(e.mpEmitterState) << N;
    EXPECT_EQ(e.mColor, Color(0.0f, 0.0f, 0.0f, 1.0f)) << N;
    EXPECT_EQ(e.mPosition, Vector3()) << N;
    EXPECT_EQ(e.mVelocity, Vector3()) << N;
    EXPECT_EQ(e.mScale.x, 0.0f) << N;
    EXPECT_EQ(e.mRadius + e.mBounce + e.mLifetime + e.mSpriteAnimationRate + e.mAge + e.mTwist + e.mTwistSpeed, 0.0f);
    EXPECT_EQ(e.mSpriteAnimation, 0) << N;
    EXPECT_EQ(e.mPropertyAnimation, 0) << N;
    if constexpr (Entry<N>::kOriented) {
        EXPECT_EQ(e.mOrientation, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)) << N;
        EXPECT_EQ(e.mOrientation2, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)) << N;
        EXPECT_EQ(e.mAngularVelocity, Vector3()) << N;
    } else {
        EXPECT_EQ(e.mRotation + e.mRotationSpeed, 0.0f) << N;
    }
    if constexpr (Entry<N>::kFacing) {
        EXPECT_EQ(e.mScaleBySpeed, 0.0f) << N;
    }
}

// Size, alignment, the type of the animation row, the default entry from every constructor
// (in place, the create entry of the description, AddElement, AllocateElements) and the name.
template <int N>
void CheckMask() {
    using E = Entry<N>;
    constexpr size_t kSizes[4] = {104, 104, 160, 176};  // plain, facing, 3D, 3D facing
    EXPECT_EQ(sizeof(E), kSizes[(N >> 1) & 3]) << N;
    EXPECT_EQ(alignof(E), (N & 4) != 0 ? 16u : 8u) << N;
    EXPECT_EQ(KV_META_OFFSET_OF(E, mpEmitterState), 0) << N;
    EXPECT_EQ(KV_META_OFFSET_OF(E, mSpriteAnimation), 84) << N;
    if constexpr (E::kOriented) {
        EXPECT_EQ(KV_META_OFFSET_OF(E, mPropertyAnimation), 96) << N;
        EXPECT_EQ(KV_META_OFFSET_OF(E, mOrientation), E::kFacing ? 128 : 112) << N;
        EXPECT_EQ(KV_META_OFFSET_OF(E, mOrientation2) % 16, 0) << N;
    }
    static_assert(std::is_same_v<decltype(E::mPropertyAnimation), std::conditional_t<(N & 1) != 0, int32_t, float>>);
    E plain;
    ExpectDefaultEntry<N>(plain);
    MetaClassDescription* type = GetTypeDescription<E>();
    void* created = type->CreateObject();
    ASSERT_NE(created, nullptr);
    ExpectDefaultEntry<N>(*static_cast<E*>(created));
    type->DeleteObject(created);
    EXPECT_EQ(type->mpFirstMember, nullptr) << N;
    EXPECT_EQ(type->mpFirstOperation, nullptr) << N;
    EXPECT_EQ(type->mClassSize, sizeof(E)) << N;
    const String name = String("ParticleBucketImpl<") + String(N) + ">::ParticleEntry";
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(name)), type) << name.c_str();
    Array<N> array;
    ExpectDefaultEntry<N>(*array.AddElement());
    ASSERT_TRUE(array.AllocateElements(3));
    for (const E& e : array)
        ExpectDefaultEntry<N>(e);
    EXPECT_EQ(array.GetElementMetaClassDescription(), type);
    EXPECT_EQ(array.GetMetaClassDescription(), GetTypeDescription<Array<N>>());
}

template <int... N>
void CheckMasks(std::integer_sequence<int, N...>) {
    (CheckMask<N>(), ...);
}

}  // namespace

class ParticleEntryStorage : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Meta_RegisterAllTypes();
        ParticleEntry_InstallDescriptionHooks();
    }
};

TEST_F(ParticleEntryStorage, LayoutsAndDefaultsOfEveryMask) {
    CheckMasks(std::make_integer_sequence<int, 32>());
}

TEST_F(ParticleEntryStorage, CopiesTakeOneReferenceEach) {
    HeldState a, b;
    Entry<5> first;
    first.mpEmitterState = a.mState;
    first.mPropertyAnimation = 7;
    first.mOrientation = Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.Entries(), 1);
    {
        Entry<5> copy(first);
        EXPECT_EQ(a.Entries(), 2);
        EXPECT_EQ(copy.mPropertyAnimation, 7);
        EXPECT_EQ(copy.mOrientation, first.mOrientation);
        copy = std::as_const(copy);  // self-assignment changes no count
        EXPECT_EQ(a.Entries(), 2);
        Entry<5> other;
        other.mpEmitterState = b.mState;
        copy = other;  // takes b, drops a
        EXPECT_EQ(a.Entries(), 1);
        EXPECT_EQ(b.Entries(), 2);
        Entry<5> empty;
        Entry<5> fromEmpty(empty);  // a null state stays null and counts nothing
        EXPECT_FALSE(fromEmpty.mpEmitterState);
    }
    EXPECT_EQ(b.Entries(), 0);
    // An entry holding the last reference assigned from another entry of the same state.
    Entry<5> only;
    only.mpEmitterState = ParticleEmitterState::Create();
    Entry<5> twin(only);
    only = twin;
    twin = only;
    EXPECT_EQ(only.mpEmitterState->GetRefCount(), 2);
}

TEST_F(ParticleEntryStorage, GrowthResizeAndTruncation) {
    HeldState held;
    Array<3> array;
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        Entry<3>* e = array.AddElement();
        e->mpEmitterState = held.mState;
        e->mPropertyAnimation = i;
        EXPECT_EQ(array.GetCapacity(), expected[i]);
    }
    EXPECT_EQ(held.Entries(), 9);  // growth kept every reference, no more
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array[i].mPropertyAnimation, i);  // integer rows survive the copies
    Entry<3>* storage = array.GetData();
    EXPECT_TRUE(array.Resize(0));  // nothing allocated, nothing changed
    EXPECT_EQ(array.GetData(), storage);
    EXPECT_EQ(array.GetCapacity(), 16);
    EXPECT_TRUE(array.Resize(-10));  // capacity 6 below the size: the first 6 stay
    EXPECT_EQ(array.GetSize(), 6);
    EXPECT_EQ(array.GetCapacity(), 6);
    EXPECT_EQ(held.Entries(), 6);
    EXPECT_EQ(array[5].mPropertyAnimation, 5);
    EXPECT_TRUE(array.Resize(-array.GetCapacity()));  // frees all
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(held.Entries(), 0);
    EXPECT_TRUE(array.Resize(-5));  // never a negative size or capacity
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetSize(), 0);
    // A growth the heap cannot serve fails and changes nothing; AddElement then writes nothing.
    array.AddElement()->mpEmitterState = held.mState;
    ASSERT_TRUE(array.Resize(-3));  // capacity 1, full
    EXPECT_FALSE(array.Resize(0x7FFFFFFF));
    EXPECT_EQ(array.GetSize(), 1);
    EXPECT_EQ(held.Entries(), 1);
}

// A state held by nothing but the entries of one array survives every relocation.
TEST_F(ParticleEntryStorage, StatesHeldOnlyByEntriesSurviveRelocation) {
    Array<12> array;
    ParticleEmitterState* state = ParticleEmitterState::Create();
    {
        Ptr<ParticleEmitterState> start(state);
        for (int i = 0; i < 3; ++i)
            array.AddElement()->mpEmitterState = start;
    }
    EXPECT_EQ(state->GetRefCount(), 3);
    for (int i = 0; i < 6; ++i)
        array.AddElement();  // grows twice
    array.InsertElement(0, nullptr, nullptr, nullptr);
    array.RemoveElement(1);
    EXPECT_EQ(state->GetRefCount(), 2);
    EXPECT_EQ(array[0].mpEmitterState.Get(), nullptr);
    EXPECT_EQ(array[1].mpEmitterState.Get(), state);
    array.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(state->GetRefCount(), 1);
    array.SetElement(2, nullptr, nullptr, nullptr);  // the last reference: destroyed at once
    EXPECT_FALSE(array[2].mpEmitterState);
}

TEST_F(ParticleEntryStorage, ContainerOperations) {
    HeldState a, b, c;
    Array<22> array;
    auto entryOf = [](HeldState& held, int row) {
        Entry<22> e;
        e.mpEmitterState = held.mState;
        e.mPropertyAnimation = float(row);
        return e;
    };
    ContainerInterface& container = array;
    container.RemoveElement(0);  // empty: nothing
    EXPECT_EQ(array.GetSize(), 0);
    Entry<22> ea = entryOf(a, 0), eb = entryOf(b, 1), ec = entryOf(c, 2);
    container.InsertElement(0, nullptr, &ea, nullptr);  // at the size: appends
    container.InsertElement(1, nullptr, &eb, nullptr);
    container.InsertElement(0, nullptr, &ec, nullptr);  // at 0: shifts up
    ASSERT_EQ(array.GetSize(), 3);
    EXPECT_EQ(array[0].mpEmitterState, c.mState);
    EXPECT_EQ(array[1].mpEmitterState, a.mState);
    EXPECT_EQ(array[2].mpEmitterState, b.mState);
    EXPECT_EQ(a.Entries() + b.Entries() + c.Entries(), 6);  // three locals, three in the array
    container.InsertElement(5, nullptr, &ea, nullptr);      // beyond the size: nothing
    EXPECT_EQ(array.GetSize(), 3);
    EXPECT_EQ(container.GetElement(1), &array[1]);
    container.RemoveElement(7);  // past the last: removes the last, moves nothing
    EXPECT_EQ(array.GetSize(), 2);
    EXPECT_EQ(b.Entries(), 1);
    EXPECT_EQ(array[1].mpEmitterState, a.mState);
    container.SetElement(0, nullptr, &ea, nullptr);
    EXPECT_EQ(c.Entries(), 1);
    EXPECT_EQ(a.Entries(), 3);
    // A copy of the array holds its own references.
    {
        Array<22> copy(array);
        EXPECT_EQ(a.Entries(), 5);
        MetaClassDescription* type = GetTypeDescription<Array<22>>();
        alignas(Array<22>) unsigned char storage[sizeof(Array<22>)];
        type->CopyConstructObject(storage, &array);
        EXPECT_EQ(a.Entries(), 7);
        type->DestroyObject(storage);
        EXPECT_EQ(a.Entries(), 5);
    }
    container.ClearElements();
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(a.Entries(), 1);
    // AllocateElements builds default entries and releases those past a smaller size.
    array.AddElement(ea);
    array.AddElement(ea);
    EXPECT_EQ(a.Entries(), 3);
    ASSERT_TRUE(container.AllocateElements(1));
    EXPECT_EQ(array.GetSize(), 1);
    EXPECT_EQ(a.Entries(), 2);
    ASSERT_TRUE(container.AllocateElements(3));
    EXPECT_FALSE(array[1].mpEmitterState);
    EXPECT_FALSE(array[2].mpEmitterState);
    EXPECT_EQ(a.Entries(), 2);
}

TEST_F(ParticleEntryStorage, ReflectedArrayOperations) {
    HeldState held;
    Array<9> array;
    MetaClassDescription* type = GetTypeDescription<Array<9>>();
    EXPECT_EQ(type, GetTypeDescription<Array<9>>());  // built once
    EXPECT_EQ(MemberNames(type), (std::vector<String>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    EXPECT_EQ(OperationIds(type), (std::vector<int32_t>{74, 75, 15, 9, 10, 23, 54}));
    EXPECT_NE(type->GetFlags() & 0x100u, 0u);
    // Empty: stored as count 0.
    EXPECT_EQ(WriteImage(array).mMain, ByteWriter().I32(0).Get());
    for (int i = 0; i < 3; ++i) {
        Entry<9>* e = array.AddElement();
        e->mpEmitterState = held.mState;
        e->mPosition = Vector3(1.0f, 2.0f, 3.0f);
    }
    // Entries store nothing: the count alone.
    const StreamImage image = WriteImage(array);
    EXPECT_EQ(image.mMain, ByteWriter().I32(3).Get());
    Array<9> read;
    read.AddElement()->mpEmitterState = held.mState;
    ASSERT_EQ(ReadBytes(read, image.With(ByteWriter().I32(3).Get())), eMetaOp_Succeed);
    ASSERT_EQ(read.GetSize(), 4);  // appended three default entries
    ExpectDefaultEntry<9>(read[3]);
    EXPECT_EQ(held.Entries(), 4);
    // State CRC: the running value plus the count.
    MetaStateCrcData crc{};
    crc.mCrc = 100;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &array, type, nullptr, &crc), eMetaOp_Succeed);
    EXPECT_EQ(crc.mCrc, 103u);
    // Equality: same count and the same bytes.
    Array<9> copy(array);
    EXPECT_TRUE(MetaEqual(copy, array));
    copy[1].mAge = 1.0f;
    EXPECT_FALSE(MetaEqual(copy, array));
    copy.RemoveElement(0);
    EXPECT_FALSE(MetaEqual(copy, array));
    // Text to value empties the array and releases its references (the engine's container
    // reader refuses text that names elements; blank text empties).
    String text("");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &array, type, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(held.Entries(), 3);  // copy (2) and read (1)
}
