#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "animation/Animation.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/mover/PathMover.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/KeyframedValue.h"
#include "meta/containers/ContainerDescriptions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace animation_layout_test {

using namespace layouttest;

namespace {

class AnimationLayout : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<SingleValue<float>>();  // stored types are found by name once described
        GetTypeDescription<KeyframedValue<float>>();
    }

    // The members of an animation named "walk" of length 2 stored as `version`: what precedes
    // the value block.
    static Bytes Members(int32_t version) {
        Animation empty;
        empty.mName = Symbol("walk");
        empty.mLength = 2.0f;
        const StreamImage image = WriteImage(empty);
        constexpr size_t kEmptyBlock = 4 + 4 + 4 + 4 + 2;  // size, N, D, K, names-omitted word
        Bytes members(image.mMain.begin(), image.mMain.end() - kEmptyBlock);
        EXPECT_EQ(members[0], 5);  // mVersion first
        std::memcpy(members.data(), &version, 4);
        return members;
    }
    static StreamImage Image() {
        Animation empty;
        return WriteImage(empty);
    }
    static ByteWriter& U16(ByteWriter& out, uint16_t value) { return out.Raw(&value, 2); }
    static uint64_t SingleFloatType() { return GetTypeDescription<SingleValue<float>>()->GetTypeNameSymbol().GetCRC(); }

    // The value block: the size (counting itself) before `body`.
    static Bytes Block(const Bytes& body) {
        return ByteWriter().I32(static_cast<int32_t>(4 + body.size())).Append(body).Get();
    }

    // Two SingleValue<float> "a" = 1.5 and "b" = 2.5 in layout 4 and later.
    static Bytes CurrentBody(int32_t count = 2, uint16_t typeCount16 = 2, int32_t flagsA = 0x80000) {
        ByteWriter body;
        body.I32(count).I32(0).I32(1).U64(SingleFloatType());
        U16(body, typeCount16);
        U16(body, 0);
        body.F32(1.5f).F32(2.5f).I32(flagsA).I32(0x100000);
        U16(body, 0);
        body.U64(Symbol("a").GetCRC()).U64(Symbol("b").GetCRC());
        return body.Get();
    }
};

float FloatOf(AnimationValueInterfaceBase* value) {
    return static_cast<SingleValue<float>*>(value)->mValue;
}

}  // namespace

TEST_F(AnimationLayout, WritesVersionFiveThatReadsBack) {
    Animation animation;
    animation.mName = Symbol("walk");
    animation.mLength = 2.0f;
    auto* a = new SingleValue<float>(1.5f);
    a->mName = Symbol("a");
    a->mFlags = eBehaviour1;
    auto* b = new SingleValue<float>(2.5f);
    b->mName = Symbol("b");
    b->mFlags = eBehaviour2;
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(a));
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(b));
    const StreamImage image = WriteImage(animation);
    EXPECT_EQ(animation.mVersion, 5);
    const Bytes expected = ByteWriter().Append(Members(5)).Append(Block(CurrentBody())).Get();
    EXPECT_EQ(image.mMain, expected);

    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 2);
    EXPECT_EQ(read.mName, Symbol("walk"));
    EXPECT_EQ(FloatOf(read.mValues[0].Get()), 1.5f);
    EXPECT_EQ(read.mValues[1]->mName, Symbol("b"));
    EXPECT_EQ(read.mValues[1]->mFlags, eBehaviour2);
    // Both values live in the one block, back to back.
    EXPECT_NE(read.mpValueBlock, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(read.mValues[0].Get()), read.mpValueBlock);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(read.mValues[1].Get()),
              read.mpValueBlock + GetTypeDescription<SingleValue<float>>()->mClassSize);
    EXPECT_EQ(read.mpValueData, nullptr);  // D = 0: no key data buffer
}

TEST_F(AnimationLayout, KeyframedValuesReadBackAndBelongToTheAnimation) {
    // A keyframed value's animated-value part does not start the object; its own stored
    // flags claim it is owned elsewhere, which a read must not believe.
    KeyframedValue<float> keyed;  // externally owned: the written animation leaves it alone
    keyed.mName = Symbol("contribution");
    keyed.SetType(eValueKind_Contribution);
    keyed.mFlags |= eExternallyOwned;
    keyed.AddSample(0.0f, 0.0f, eTangentKnot);
    keyed.AddSample(2.0f, 1.0f, eTangentSmooth);
    StreamImage image;
    {
        Animation animation;
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(&keyed));
        image = WriteImage(animation);
    }
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), 1);
    AnimationValueInterfaceBase* value = read.mValues[0].Get();
    EXPECT_EQ(value->GetDescription(), GetTypeDescription<KeyframedValue<float>>());
    EXPECT_EQ(value->mName, Symbol("contribution"));
    EXPECT_EQ(value->GetType(), eValueKind_Contribution);
    EXPECT_EQ(value->mFlags & eExternallyOwned, 0);  // the read animation destroys it
    EXPECT_EQ(value->GetLength(), 2.0f);
}

TEST_F(AnimationLayout, ReadsOlderLayouts) {
    const StreamImage image = Image();
    { // Version 3: groups with Symbol names, flag words (one without behaviour bits), names.
      ByteWriter body;
      body.I32(2).I32(1).U64(SingleFloatType()).I32(2).F32(1.5f).F32(2.5f).I32(0x4).I32(0x100000);
      U16(body, 0);
      body.U64(Symbol("a").GetCRC()).U64(Symbol("b").GetCRC());
      const Bytes main = ByteWriter().Append(Members(3)).Append(Block(body.Get())).Get();
      Animation read;
      ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
      ASSERT_EQ(read.mValues.GetSize(), 2);
      EXPECT_EQ(read.mValues[0]->mFlags, 0x4 | eBehaviour1);  // marked as read in the older form
      EXPECT_EQ(read.mValues[0]->mName, Symbol("a"));
      EXPECT_EQ(FloatOf(read.mValues[1].Get()), 2.5f);
      EXPECT_EQ(read.mpValueBlock, nullptr); }  // allocated one by one
    { // Version 0: the type name as a String, no flags, no names.
      ByteWriter body;
      body.I32(1).I32(1).Str(GetTypeDescription<SingleValue<float>>()->GetCleanTypeName().c_str()).I32(1).F32(4.0f);
      const Bytes main = ByteWriter().Append(Members(0)).Append(Block(body.Get())).Get();
      Animation read;
      ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
      ASSERT_EQ(read.mValues.GetSize(), 1);
      EXPECT_EQ(FloatOf(read.mValues[0].Get()), 4.0f);
      EXPECT_EQ(read.mValues[0]->mFlags, 0); }
    { // Version 2 with names omitted: the values keep their own.
      ByteWriter body;
      body.I32(1).I32(1).U64(SingleFloatType()).I32(1).F32(4.0f);
      U16(body, 1);
      const Bytes main = ByteWriter().Append(Members(2)).Append(Block(body.Get())).Get();
      Animation read;
      ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
      EXPECT_EQ(read.mValues[0]->mName, Symbol()); }
}

TEST_F(AnimationLayout, RefusesDamagedAndHostileFiles) {
    const StreamImage image = Image();
    struct Case {
        const char* mpName;
        Bytes mBody;
        const char* mpMessage;
    };
    ByteWriter stringType;
    stringType.I32(1).I32(0).I32(1).U64(GetTypeDescription<String>()->GetTypeNameSymbol().GetCRC());
    U16(stringType, 1);
    U16(stringType, 0);
    stringType.I32(0);
    ByteWriter manyTypes;
    manyTypes.I32(1).I32(0).I32(0x10000000);
    ByteWriter manyData;
    manyData.I32(1).I32(0x7FFFFFF0).I32(1);
    const Case cases[] = {
        {"String values", stringType.Get(), "not an animated value"},
        {"value count past the end", ByteWriter().I32(0x7FFFFFFF).Get(), "do not fit"},
        {"negative value count", ByteWriter().I32(-1).Get(), "do not fit"},
        {"type count past the end", manyTypes.Get(), "do not fit"},
        {"key data past the end", manyData.Get(), "do not fit"},
        {"types list more than N", CurrentBody(1), "more than 1 values"},
        {"types list fewer than N", CurrentBody(3, 2), "list 2 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        const Bytes main = ByteWriter().Append(Members(5)).Append(Block(c.mBody)).Get();
        ConsoleCapture console;
        Animation read;
        EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
        EXPECT_TRUE(console.Contains(c.mpMessage));
    }
    { // Truncated anywhere in the value block: a clean failure.
      const Bytes full = ByteWriter().Append(Members(5)).Append(Block(CurrentBody())).Get();
      for (size_t cut = Members(5).size() + 4; cut < full.size(); cut += 3) {
          ConsoleCapture console;
          Animation read;
          const Bytes main(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
          EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed) << cut;
      } }
    { // Ownership bits in a stored flag word are not taken from the file.
      const Bytes main = ByteWriter().Append(Members(5)).Append(Block(CurrentBody(2, 2, eOwnedByHolder | eExternallyOwned | eBehaviour1))).Get();
      Animation read;
      ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
      EXPECT_EQ(read.mValues[0]->mFlags, eBehaviour1); }
}

// A stored value of a typed interface is made through its description, in place (layout 4 and
// later) or one by one (older layouts), and holds the stored name and flags; the abstract root
// makes no value and is refused.
TEST_F(AnimationLayout, InterfaceValuesAreMadeThroughTheirDescriptions) {
    const StreamImage image = Image();
    struct Case {
        const char* mpName;
        MetaClassDescription* mpType;
        int32_t mVersion;
        const char* mpMessage;  // null: read
    };
    const Case cases[] = {
        {"float interface in place", GetTypeDescription<AnimatedValueInterface<float>>(), 5, nullptr},
        {"Vector3 interface one by one", GetTypeDescription<AnimatedValueInterface<Vector3>>(), 3, nullptr},
        {"root in place", GetTypeDescription<AnimationValueInterfaceBase>(), 5, "not an animated value"},
        {"root one by one", GetTypeDescription<AnimationValueInterfaceBase>(), 3, "not an animated value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        ByteWriter body;
        body.I32(1);
        if (c.mVersion >= 4) {
            body.I32(0).I32(1).U64(c.mpType->GetTypeNameSymbol().GetCRC());
            U16(body, 1);
            U16(body, 0);
        } else {
            body.I32(1).U64(c.mpType->GetTypeNameSymbol().GetCRC()).I32(1);
        }
        // The value: its base-class block with the name and flags, then the flag word and name.
        body.U32(16).U64(Symbol("stored").GetCRC()).I32(0x4).I32(0x100000);
        U16(body, 0);
        body.U64(Symbol("a").GetCRC());
        const Bytes main = ByteWriter().Append(Members(c.mVersion)).Append(Block(body.Get())).Get();
        ConsoleCapture console;
        Animation read;
        const int answer = ReadBytes(read, image.With(main));
        if (c.mpMessage != nullptr) {
            EXPECT_NE(answer, eMetaOp_Succeed);
            EXPECT_TRUE(console.Contains(c.mpMessage));
            continue;
        }
        ASSERT_EQ(answer, eMetaOp_Succeed);
        ASSERT_EQ(read.mValues.GetSize(), 1);
        EXPECT_EQ(read.mValues[0]->GetDescription(), c.mpType);
        EXPECT_EQ(read.mValues[0]->mName, Symbol("a"));
        EXPECT_EQ(read.mValues[0]->mFlags, 0x100000);
    }
}

// Every value type the engine registers is written into an animation and read back as itself,
// whatever the place of AnimationValueInterfaceBase inside it (KeyframedValue<T> holds it
// behind its KeyframedValueInterface base).
TEST_F(AnimationLayout, EveryRegisteredValueTypeRoundTrips) {
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    Animation animation;
    std::vector<MetaClassDescription*> types;
    {
        CriticalSectionGuard guard(GetMetaCriticalSection());
        for (MetaClassDescription* type = MetaClassDescription::GetFirstDescription(); type != nullptr; type = type->mpNext) {
            const std::string name = type->GetCleanTypeName().c_str();
            // Compressed keys are read-only: the engine never writes them.
            if (name.find("CompressedKeys") != std::string::npos || type->mpLifecycle == nullptr ||
                type->mpLifecycle->mpCreate == nullptr)
                continue;
            // Not the key records ("KeyframedValue<T>::Sample"), which other tests may have described.
            if (name.find("::Sample") != std::string::npos)
                continue;
            if (name.find("KeyframedValue<") == 0 || name.find("SingleValue<") == 0 ||
                name.find("class KeyframedValue<") == 0 || name.find("class SingleValue<") == 0)
                types.push_back(type);
        }
    }
    ASSERT_GE(types.size(), 50u);  // keyframed and single values of the types registered below the sound area
    for (size_t i = 0; i < types.size(); ++i) {
        AnimationValueInterfaceBase* value = Animation::AsAnimatedValue(types[i]->CreateObject(), types[i]);
        ASSERT_NE(value, nullptr) << types[i]->GetCleanTypeName().c_str();
        ASSERT_EQ(value->GetDescription(), types[i]);
        value->mName = Symbol(("value" + std::to_string(i)).c_str());
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    }
    int answer = eMetaOp_Fail;
    const StreamImage image = WriteImage(animation, &answer);
    ASSERT_EQ(answer, eMetaOp_Succeed);
    Animation read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mValues.GetSize(), static_cast<int>(types.size()));
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i]->GetCleanTypeName().c_str());
        EXPECT_EQ(read.mValues[static_cast<int>(i)]->GetDescription(), types[i]);
        EXPECT_EQ(read.mValues[static_cast<int>(i)]->mName, Symbol(("value" + std::to_string(i)).c_str()));
    }
}

TEST(Animation, OwnershipLookupCopiesAndMoves) {
    Meta_RegisterIntrinsicSerialize();
    int destroyed = 0;
    struct Counted : SingleValue<float> {
        int* mpCount = nullptr;
        ~Counted() override { ++*mpCount; }
        AnimationValueInterfaceBase* Clone() const override { return nullptr; }  // cannot copy itself
    };
    Animation animation;
    EXPECT_EQ(animation.FindAnimatedValue(Symbol("x"), nullptr, 0, 0), nullptr);
    EXPECT_TRUE(animation.AllValuesHaveAtMostOneKey());
    EXPECT_TRUE(animation.AllValuesHaveNoKeys());
    EXPECT_FALSE(animation.HasAdditiveValue());

    auto* external = new Counted();
    external->mpCount = &destroyed;
    external->mName = Symbol("x");
    external->mFlags = eExternallyOwned;
    auto* keyed = new KeyframedValue<float>();
    keyed->mName = Symbol("x");
    keyed->SetType(eValueKind_Property);
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(external));
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(keyed));
    animation.mLength = 3.0f;
    EXPECT_EQ(animation.FindAnimatedValue(Symbol("x"), nullptr, 0, 0), external);
    EXPECT_EQ(animation.FindAnimatedValue(Symbol("x"), nullptr, eValueKind_Property, 0), keyed);
    EXPECT_EQ(animation.FindAnimatedValue(Symbol("x"), nullptr, 0, eExternallyOwned), external);
    EXPECT_TRUE(animation.HasValueOfKind(eValueKind_Property));
    EXPECT_TRUE(animation.HasValueWithFlags(eExternallyOwned));

    // A copy owns copies of the values that can copy themselves; the source keeps its own.
    {
        Animation copy(animation);
        ASSERT_EQ(copy.mValues.GetSize(), 1);
        EXPECT_NE(copy.mValues[0].Get(), keyed);
        EXPECT_EQ(copy.mValues[0]->mName, Symbol("x"));
        EXPECT_EQ(copy.mLength, 3.0f);
    }
    // A move takes the values; the source is left empty.
    Animation moved(std::move(animation));
    EXPECT_EQ(animation.mValues.GetSize(), 0);
    ASSERT_EQ(moved.mValues.GetSize(), 2);
    AnimationValueInterfaceBase* missing = nullptr;
    moved.RemoveValue(missing);
    EXPECT_EQ(moved.mValues.GetSize(), 2);
    AnimationValueInterfaceBase* first = moved.mValues[0].Get();
    moved.RemoveValue(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(moved.mValues.GetSize(), 1);
    EXPECT_EQ(destroyed, 0);  // externally owned: removed from the list, not destroyed
    moved.ClearValues();
    EXPECT_EQ(moved.mLength, 0.0f);
    delete external;
    EXPECT_EQ(destroyed, 1);
}

// The state checksum of an animation covers its values, each by its own description.
TEST(Animation, TheStateChecksumCoversTheValues) {
    Meta_RegisterIntrinsicStateCrc();
    const auto checksum = [](Animation& animation) {
        MetaStateCrcData crc;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &animation, GetTypeDescription<Animation>(), nullptr, &crc),
                  eMetaOp_Succeed);
        return crc.mCrc;
    };
    const auto withKey = [](Animation& animation, float value) {
        auto* keyed = new KeyframedValue<float>();
        keyed->mName = Symbol("x");
        KeyframedValueSample<float>* sample = keyed->mSamples.AddElement();
        sample->mValue = value;
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(keyed));
    };
    Animation a, b, c;
    withKey(a, 1.0f);
    withKey(b, 2.0f);
    withKey(c, 1.0f);
    EXPECT_NE(checksum(a), checksum(b));
    EXPECT_EQ(checksum(a), checksum(c));
}

}  // namespace animation_layout_test

// Code that holds a procedural animation as an Animation (a script value, a chore's embedded
// resource) asks the description for the object's own type and address.
TEST(Animation, TheDescriptionResolvesAProceduralAnimationToItsOwnType) {
    Animation plain;
    PathMover mover;
    ProceduralEyes eyes;
    const struct {
        Animation* mpSeen;
        void* mpObject;
        MetaClassDescription* mpType;
    } kCases[] = {
        {&plain, &plain, GetTypeDescription<Animation>()},
        {&mover, static_cast<void*>(&mover), GetTypeDescription<PathMover>()},
        {&eyes, static_cast<void*>(&eyes), GetTypeDescription<ProceduralEyes>()},
    };
    for (const auto& c : kCases) {
        void* object = c.mpSeen;
        MetaClassDescription* type = GetTypeDescription<Animation>();
        type->ResolveConcrete(&object, &type);
        EXPECT_EQ(type, c.mpType) << c.mpType->mpTypeInfoName;
        EXPECT_EQ(object, c.mpObject) << c.mpType->mpTypeInfoName;
    }
    // The eyes' and the look-at's own descriptions (a chore's embedded resource) resolve them
    // too, for a caller that has no type yet; a look-at is no Animation.
    Procedural_LookAt lookAt;
    const std::pair<void*, MetaClassDescription*> kOwn[] = {
        {static_cast<void*>(&eyes), GetTypeDescription<ProceduralEyes>()},
        {static_cast<void*>(&lookAt), GetTypeDescription<Procedural_LookAt>()},
    };
    for (const auto& [complete, type] : kOwn) {
        void* object = complete;
        MetaClassDescription* own = nullptr;
        type->ResolveConcrete(&object, &own);
        EXPECT_EQ(own, type) << type->mpTypeInfoName;
        EXPECT_EQ(object, complete) << type->mpTypeInfoName;
    }
}
