/*
 * Checks animated values that hold one value instead of keys: what they deliver when evaluated,
 * how their descriptions make, copy and resolve them, and how they are stored, read back and
 * cloned. Evaluation fills a ComputedValue, where a plain value arrives with a contribution and an
 * additive one arrives in a separate field. The storage cases go through the meta stream and
 * compare exact bytes, so a changed layout fails even when reading and writing still agree. Cases
 * that serialise register the types first.
 */
#include <gtest/gtest.h>

#include "animation/Animation.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedStoredForm.h"
#include "animation/values/interface/SingleValue.h"

#include <cstring>

#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"
#include "script/runtime/PlaybackController.h"

namespace {

// T is named by the caller because it cannot be deduced from the arguments. There is no controller
// and the time is arbitrary, since these values depend on neither.
template <class T, class Single>
ComputedValue<T> Evaluate(Single& value, float weight) {
    ComputedValue<T> out;
    value.ComputeValue(&out, nullptr, 123.0f, &weight);
    return out;
}

}  // namespace

// A float's record is computed only from a float value: a Vector3 value would write past it.
TEST(SingleValue, AFloatRecordIsComputedOnlyFromAFloatValue) {
    const float weight = 1.0f;
    SingleValue<float> fov(50.0f);
    ComputedValue<float> out;
    out.mValue = 0.0f;
    EXPECT_TRUE(fov.ComputeFloatValue(&out, nullptr, 0.0f, &weight));
    EXPECT_EQ(out.mValue, 50.0f);
    SingleValue<Vector3> position(Vector3(1, 2, 3));
    // The 7 is a marker: it must survive, which shows that a refused call writes nothing to the
    // record.
    out.mValue = 7.0f;
    EXPECT_FALSE(position.ComputeFloatValue(&out, nullptr, 0.0f, &weight));
    EXPECT_EQ(out.mValue, 7.0f);
    // Without a record the call answers false, even for a float value.
    EXPECT_FALSE(fov.ComputeFloatValue(nullptr, nullptr, 0.0f, &weight));
}

TEST(SingleValue, DeliversItsValueAtAnyTime) {
    SingleValue<float> value(2.0f);
    ComputedValue<float> plain = Evaluate<float>(value, 0.5f);
    EXPECT_EQ(plain.mValue, 2.0f);
    EXPECT_EQ(plain.mContribution, 0.5f);
    // The flag moves the result from mValue to mAdditiveValue and scales it by the weight, 2 * 0.5
    // = 1. The contribution drops to 0, so an additive value takes no share in the weighted blend.
    value.mFlags = eAdditive;
    ComputedValue<float> half = Evaluate<float>(value, 0.5f);
    EXPECT_EQ(half.mAdditiveValue, 1.0f);
    EXPECT_EQ(half.mContribution, 0.0f);
    EXPECT_EQ(Evaluate<float>(value, 1.0f).mAdditiveValue, 2.0f);

    // Types that do not scale deliver additive values unscaled.
    SingleValue<Vector2> vector(Vector2(2, 2));
    vector.mFlags = eAdditive;
    EXPECT_EQ(Evaluate<Vector2>(vector, 0.25f).mAdditiveValue, Vector2(2, 2));
    SingleValue<Color> color(Color(1, 1, 1, 1));
    color.mFlags = eAdditive;
    EXPECT_EQ(Evaluate<Color>(color, 0.25f).mAdditiveValue, Color(1, 1, 1, 1));
    SingleValue<int> number(7);
    number.mFlags = eAdditive;
    EXPECT_EQ(Evaluate<int>(number, 0.25f).mAdditiveValue, 7);

    // Initial values, no keys, no derivative.
    EXPECT_EQ(SingleValue<Color>().mValue, Color(0, 0, 0, 1));
    EXPECT_EQ(SingleValue<Polar>().mValue, Polar(1, 0, 0));
    EXPECT_EQ(SingleValue<Quaternion>().mValue, Quaternion::kIdentity);
    EXPECT_TRUE(value.IsConstant());
    EXPECT_FALSE(value.IsEmpty());
    // With no keys to hand out, null output pointers are accepted.
    EXPECT_EQ(value.GetKeys(nullptr, nullptr, nullptr), 0);
    ComputedValue<float> untouched;
    // Another marker: a constant has no derivative to deliver, so the record keeps its 5.
    untouched.mValue = 5.0f;
    const float weight = 1.0f;
    value.ComputeDerivativeValue(&untouched, nullptr, 0.0f, &weight);
    EXPECT_EQ(untouched.mValue, 5.0f);
}

TEST(SingleValue, ContributionValueWeighsByItsScale) {
    SingleContributionValue<float> fieldOfView;
    fieldOfView.mValue = 60.0f;
    // A scale of 0 silences the value at full weight. Below, scale 0.5 at weight 0.5 gives a
    // contribution of 0.25, while the value itself stays 60: only the contribution is scaled.
    fieldOfView.mContributionScale = 0.0f;
    EXPECT_EQ(Evaluate<float>(fieldOfView, 1.0f).mContribution, 0.0f);
    fieldOfView.mContributionScale = 0.5f;
    const ComputedValue<float> out = Evaluate<float>(fieldOfView, 0.5f);
    EXPECT_EQ(out.mValue, 60.0f);
    EXPECT_EQ(out.mContribution, 0.25f);
}

TEST(SingleValue, PackedVectors) {
    struct Case {
        uint32_t word;
        Vector3 expected;
    };
    // The top two bits choose the range: index 0 spans -1 to 1, index 1 spans -1.5 to 1.5 and
    // index 2 spans -2 to 2, while the index 3 word gives zero although its fields are not. Below
    // them lie three fields of ten bits, x lowest and z highest, where 0 is the lower end and 1023
    // the upper.
    const Case cases[] = {
        {0x3FFFFFFFu, Vector3(1, 1, 1)},
        {0x00000000u, Vector3(-1, -1, -1)},
        {0xC0000000u | 0x3FFu | (512u << 10), Vector3(0, 0, 0)},  // range index 3
        {0x80000000u | 0x3FFu, Vector3(2, -2, -2)},                // range index 2
        {0x40000000u | (0x3FFu << 20), Vector3(-1.5f, -1.5f, 1.5f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleVector3Value::Unpack(c.word), c.expected) << std::hex << c.word;
}

TEST(SingleValue, Descriptions) {
    MetaClassDescription* single = GetTypeDescription<SingleValue<Vector3>>();
    EXPECT_EQ(single->mHash, Symbol("SingleValue<Vector3>"));
    ASSERT_NE(single->mpFirstMember, nullptr);
    EXPECT_STREQ(single->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    // The base is the only described member, so the value itself is unknown to the member list and
    // reaches the stream through the serialise operation checked next.
    EXPECT_EQ(single->mpFirstMember->mpNextMember, nullptr);
    EXPECT_NE(single->FindOperation(eMetaOperation_Serialize), nullptr);
    EXPECT_TRUE(single->InheritsFrom(GetTypeDescription<AnimationValueInterfaceBase>()));
    // In the descriptions a single value hangs directly on the untyped base; code that searches
    // for the typed interface will not find it.
    EXPECT_FALSE(single->InheritsFrom(GetTypeDescription<AnimatedValueInterface<Vector3>>()));
    EXPECT_EQ(GetTypeDescription<SingleVector3Value>()->mHash, Symbol("SingleVector3Value"));
    EXPECT_EQ(GetTypeDescription<SingleContributionValue<float>>()->FindOperation(eMetaOperation_Serialize), nullptr);

    // Resolving a single value held as the root.
    SingleValue<Vector3> value;
    // Starts from what a holder of the base pointer knows, the base address and the base
    // description. Resolving replaces both with those of the concrete object.
    void* object = static_cast<AnimationValueInterfaceBase*>(&value);
    MetaClassDescription* desc = GetTypeDescription<AnimationValueInterfaceBase>();
    desc->ResolveConcrete(&object, &desc);
    EXPECT_EQ(desc, single);
    EXPECT_EQ(object, static_cast<void*>(&value));

    // Made and copied through the description: name, flags and value.
    auto* made = static_cast<SingleValue<Vector3>*>(single->CreateObject());
    ASSERT_NE(made, nullptr);
    made->mName = Symbol("root");
    made->mValue = Vector3(1, 2, 3);
    auto* copy = static_cast<SingleValue<Vector3>*>(single->CreateObject());
    // The default object is ended first, because the copy is constructed in the same memory.
    single->DestroyObject(copy);
    single->CopyConstructObject(copy, made);
    EXPECT_EQ(copy->mName, Symbol("root"));
    EXPECT_EQ(copy->mValue, Vector3(1, 2, 3));
    single->DeleteObject(copy);
    single->DeleteObject(made);
}

TEST(SingleValue, QuaternionValueTakesTheControllersWeight) {
    Meta_RegisterAllTypes();
    SingleQuaternionValue value;
    EXPECT_EQ(value.mValue, Quaternion::kIdentity);
    // Half the square root of 2, so x and w together form a unit rotation of 90 degrees about x.
    const float half = 0.70710678f;
    value.mValue = Quaternion(half, 0, 0, half);
    {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(1.0f);
        controller->Play();
        ComputedValue<Quaternion> out;
        // The weight passed in is 0 but the contribution comes out as 1: this type ignores the
        // argument and asks the controller.
        const float none = 0.0f;
        value.ComputeValue(&out, controller.Get(), 0.0f, &none);
        EXPECT_EQ(out.mValue, value.mValue);
        EXPECT_EQ(out.mContribution, controller->GetEffectiveContribution());
        EXPECT_EQ(out.mContribution, 1.0f);
    }
    // Comes after the scope has dropped its reference, so that no playback runs on into later
    // cases.
    PlaybackController::StopAll();

    // Stored as one packed word, both ways.
    MetaClassDescription* desc = GetTypeDescription<SingleQuaternionValue>();
    EXPECT_EQ(desc->mHash, Symbol("SingleQuaternionValue"));
    Ptr<MetaStreamStorage> target(new metatest::MemoryStorage());
    MetaStream writer;
    ASSERT_TRUE(writer.OpenOnStorage(target, eMetaStream_Write, MetaStreamOpenParams{}));
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &value, desc, nullptr, &writer), eMetaOp_Succeed);
    writer.Close();
    const metatest::Bytes image = metatest::ReadAll(*target);
    uint32_t word = 0;
    // The image holds the whole stream with its header, and the packed word is its last four
    // bytes.
    std::memcpy(&word, image.data() + image.size() - 4, 4);
    // The number 1107 sits from bit 3 and 260100 = 510 * 510 from bit 14; the low three bits are
    // 0.
    EXPECT_EQ(word, (1107u << 3) | (260100u << 14));
    MetaStream reader;
    ASSERT_TRUE(reader.OpenOnStorage(metatest::MakeStorage(image), eMetaStream_Read, MetaStreamOpenParams{}));
    SingleQuaternionValue read;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_Serialize, &read, desc, nullptr, &reader), eMetaOp_Succeed);
    // Packing rounds the components, so the result is only close to the original.
    EXPECT_NEAR(read.mValue.x, half, 2e-3f);
    EXPECT_NEAR(read.mValue.w, half, 2e-3f);
}

// The stored forms, through the meta stream: a packed vector reads from its word, a written one
// reads back, a plain single value stores its value alone, and every serialise answers what
// the stream did.
TEST(SingleValue, StoredFormsAnswerWhatTheStreamDid) {
    using namespace metatest;
    Meta_RegisterAllTypes();
    MetaClassDescription* packed = GetTypeDescription<SingleVector3Value>();
    {
        SingleVector3Value value;
        EXPECT_EQ(keyedtest::ReadObject(&value, packed, ByteWriter().U32(0x3FFFFFFFu).Get(), {}), eMetaOp_Succeed);
        EXPECT_EQ(value.mValue, Vector3(1, 1, 1));
        // Reading into the same object again shows that the earlier value is fully replaced.
        EXPECT_EQ(keyedtest::ReadObject(&value, packed, ByteWriter().U32(0).Get(), {}), eMetaOp_Succeed);
        EXPECT_EQ(value.mValue, Vector3(-1, -1, -1));
    }
    {
        SingleVector3Value value;
        value.mValue = Vector3(0.25f, -7.0f, 3.5f);
        const Bytes written = keyedtest::WriteObject(&value, packed).main;
        // Writing uses the full form: a word with every bit set, then three plain floats. So -7,
        // outside the packed ranges, comes back exactly. That marker word must be recognised
        // before any unpacking, since its top bits would otherwise read as range index 3.
        EXPECT_EQ(written, ByteWriter().U32(0xFFFFFFFFu).F32(0.25f).F32(-7.0f).F32(3.5f).Get());
        SingleVector3Value read;
        EXPECT_EQ(keyedtest::ReadObject(&read, packed, written, {}), eMetaOp_Succeed);
        EXPECT_EQ(read.mValue, value.mValue);
    }
    {
        // A rotation of twice unit length: the word of its unit form (w 1107, ring 510, place
        // 0), and the value left at unit length.
        SingleQuaternionValue value;
        value.mValue = Quaternion(2.0f, 0.0f, 0.0f, 2.0f);
        const Bytes written = keyedtest::WriteObject(&value, GetTypeDescription<SingleQuaternionValue>()).main;
        // Lowest byte first this is 0xFE012298, which is (1107 << 3) | (260100 << 14): the same
        // word as for the unit rotation.
        EXPECT_EQ(written, ByteWriter().U8(0x98).U8(0x22).U8(0x01).U8(0xFE).Get());
        EXPECT_NEAR(value.mValue.x, 0.70710678f, 1e-6f);
        EXPECT_NEAR(value.mValue.w, 0.70710678f, 1e-6f);
    }
    {
        SingleValue<float> value;
        // Name and flags are set only to show that they stay out: the output is the four bytes of
        // the float, and the object read back has its default name and flags.
        value.mName = Symbol("kept out");
        value.mFlags = eAdditive;
        value.mValue = 2.5f;
        MetaClassDescription* desc = GetTypeDescription<SingleValue<float>>();
        const Bytes written = keyedtest::WriteObject(&value, desc).main;
        EXPECT_EQ(written, ByteWriter().F32(2.5f).Get());
        SingleValue<float> read;
        EXPECT_EQ(keyedtest::ReadObject(&read, desc, written, {}), eMetaOp_Succeed);
        EXPECT_EQ(read.mValue, 2.5f);
        EXPECT_EQ(read.mName, Symbol());
        EXPECT_EQ(read.mFlags, 0);
    }
    // Cut streams: each answers 0 instead of 1.
    struct Case {
        const char* name;
        MetaClassDescription* desc;
        Bytes bytes;
        // Untyped, so each row must pair the object with the description of its own type.
        void* object;
    };
    SingleVector3Value vector;
    SingleQuaternionValue rotation;
    SingleValue<float> number;
    SingleValue<String> text;
    // The rows end inside the first word, after one of three announced floats, halfway through a
    // word, inside a float, and after 2 of 50 announced characters.
    const Case cut[] = {
        {"packed vector, no word", packed, ByteWriter().U8(1).Get(), &vector},
        {"packed vector, full form cut", packed, ByteWriter().U32(0xFFFFFFFFu).F32(1.0f).Get(), &vector},
        {"packed rotation", GetTypeDescription<SingleQuaternionValue>(), ByteWriter().U8(1).U8(2).Get(), &rotation},
        {"float", GetTypeDescription<SingleValue<float>>(), ByteWriter().U8(1).Get(), &number},
        {"text", GetTypeDescription<SingleValue<String>>(), ByteWriter().U32(50).Text("ab").Get(), &text},
    };
    for (const Case& c : cut) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyedtest::ReadObject(c.object, c.desc, c.bytes, {}), eMetaOp_Fail);
    }
}

TEST(SingleValue, ClonesKeepValueNameAndFlags) {
    SingleValue<float> plain(2.5f);
    plain.mName = Symbol("Beam Intensity");
    plain.mFlags = eAdditive;
    SingleVector3Value packed;
    packed.mValue = Vector3(1.0f, 2.0f, 3.0f);
    SingleQuaternionValue rotation;
    rotation.mValue = Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    SingleContributionValue<float> scaled;
    scaled.mValue = 4.0f;
    scaled.mContributionScale = 0.5f;
    // The casts give the list one element type. Cloning is then called through the base, so the
    // override of the concrete type must answer.
    for (const AnimationValueInterfaceBase* value :
         {static_cast<const AnimationValueInterfaceBase*>(&plain), static_cast<const AnimationValueInterfaceBase*>(&packed),
          static_cast<const AnimationValueInterfaceBase*>(&rotation), static_cast<const AnimationValueInterfaceBase*>(&scaled)}) {
        AnimationValueInterfaceBase* copy = value->Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, value);
        // An equal description shows that the clone has the full concrete type, not just the base
        // part.
        EXPECT_EQ(copy->GetDescription(), value->GetDescription());
        EXPECT_EQ(copy->mName, value->mName);
        EXPECT_EQ(copy->mFlags, value->mFlags);
        // Each clone belongs to the caller.
        delete copy;
    }
    // The loop compared only what the base holds; the value and the scale need the concrete type.
    // The cast relies on the description check above.
    auto* copy = static_cast<SingleContributionValue<float>*>(scaled.Clone());
    EXPECT_EQ(copy->mValue, 4.0f);
    EXPECT_EQ(copy->mContributionScale, 0.5f);
    delete copy;
    auto* vector = static_cast<SingleVector3Value*>(packed.Clone());
    EXPECT_EQ(vector->mValue, Vector3(1.0f, 2.0f, 3.0f));
    delete vector;

    // An animation copied (into a chore resource's control animation, or out of it) keeps them.
    Animation animation;
    // The animation holds its values by counted pointer, so it gets a heap copy and not the local
    // object, which ends with the scope.
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(new SingleValue<float>(plain)));
    Animation copied(animation);
    ASSERT_EQ(copied.mValues.GetSize(), 1);
    // The cast holds because the one value added was a float.
    EXPECT_EQ(static_cast<SingleValue<float>*>(copied.mValues[0].Get())->mValue, 2.5f);
}
