/*
 * Checks the reflection descriptions of the animated value types against literal names, flags,
 * member lists and hashes, then uses those descriptions to handle real objects. The tests have no
 * fixture: each asks GetTypeDescription for what it needs and gets the one shared description for
 * that type. The Members helper flattens a description's linked member list so that order, flags
 * and types can be compared by index. Later tests go through the description alone to find bases,
 * resolve a base pointer to its full object, create and destroy values, and run operations by id.
 * The last one defines enumerations at run time, which are then looked up by name like the
 * built-in types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/mixers/AnimationMixer.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/DescriptionNames.h"
#include "animation/values/VertexSampleDescriptions.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// The name is held as std::string so that EXPECT_EQ compares the text; with the raw char pointers
// it would compare addresses.
struct Member {
    std::string name;
    uint32_t flags;
    MetaClassDescription* type;
};

// Follows the list one level deep and keeps its order. A base class shows up as a single entry
// named Baseclass_..., and its own members are not expanded. The description must not be null,
// since it is dereferenced at once.
std::vector<Member> Members(const MetaClassDescription* desc) {
    std::vector<Member> out;
    for (const MetaMemberRecord* m = desc->mpFirstMember; m != nullptr; m = m->mpNextMember)
        out.push_back({m->mpName, m->mFlags, m->mpMemberDesc});
    return out;
}

}  // namespace

TEST(AnimatedValueDescriptions, NamesAndNameCrcs) {
    struct Case {
        MetaClassDescription* desc;
        const char* name;
    };
    // The expected spelling puts a blank between two closing brackets, as in "Handle<PropertySet>
    // >", but none after "::Sample", where only one bracket closes. uint64_t is spelled "unsigned
    // __int64".
    const Case cases[] = {
        {GetTypeDescription<KeyframedValue<float>>(), "KeyframedValue<float>"},
        {GetTypeDescription<KeyframedValue<Vector3>>(), "KeyframedValue<Vector3>"},
        {GetTypeDescription<KeyframedValueSample<Vector3>>(), "KeyframedValue<Vector3>::Sample"},
        {GetTypeDescription<DCArray<KeyframedValueSample<Vector3>>>(), "DCArray<KeyframedValue<Vector3>::Sample>"},
        {GetTypeDescription<AnimatedValueInterface<Vector3>>(), "AnimatedValueInterface<Vector3>"},
        {GetTypeDescription<KeyframedValue<uint64_t>>(), "KeyframedValue<unsigned __int64>"},
        {GetTypeDescription<KeyframedValue<Handle<PropertySet>>>(), "KeyframedValue<Handle<PropertySet> >"},
        {GetTypeDescription<DCArray<KeyframedValueSample<Handle<PropertySet>>>>(),
         "DCArray<KeyframedValue<Handle<PropertySet> >::Sample>"},
        {GetTypeDescription<AnimationValueInterfaceBase>(), "AnimationValueInterfaceBase"},
        {GetTypeDescription<KeyframedValueInterface>(), "KeyframedValueInterface"},
        {GetTypeDescription<ScriptEnum>(), "ScriptEnum"},
    };
    for (const Case& c : cases) {
        // Has to be an ASSERT: the checks below dereference the description.
        ASSERT_NE(c.desc, nullptr) << c.name;
        // The raw name without its keywords is the name as written; the name CRC is the
        // meta layer's cleaned form of it, by which the description is found.
        nametest::ExpectNamed(c.desc, c.name);
        // The round trip from hash to description shows that the type is registered and that no
        // other type answers to the same hash.
        EXPECT_EQ(MetaClassDescription::FindBySymbol(c.desc->mHash), c.desc) << c.name;
    }
    EXPECT_EQ(GetTypeDescription<KeyframedValue<Vector3>>()->mHash, Symbol("KeyframedValue<Vector3>"));
    // Built once: the same pointer every time.
    EXPECT_EQ(GetTypeDescription<KeyframedValue<float>>(), GetTypeDescription<KeyframedValue<float>>());
    // The virtual slots answer the descriptions.
    KeyframedValue<float> value;
    EXPECT_EQ(value.GetDescription(), GetTypeDescription<KeyframedValue<float>>());
    // The same object seen through its other base must give the same answer, so code holding only
    // the untyped interface still learns the full type.
    EXPECT_EQ(static_cast<KeyframedValueInterface&>(value).GetDescription(), GetTypeDescription<KeyframedValue<float>>());
    EXPECT_EQ(value.GetSampleDescription(), GetTypeDescription<KeyframedValueSample<float>>());
    EXPECT_EQ(value.GetValueDescription(), GetTypeDescription<float>());
    EXPECT_EQ(value.mSamples.GetElementMetaClassDescription(), GetTypeDescription<KeyframedValueSample<float>>());
}

TEST(AnimatedValueDescriptions, MemberLists) {
    using Keyed = KeyframedValue<Vector3>;
    const std::vector<Member> keyed = Members(GetTypeDescription<Keyed>());
    // An ASSERT, because the loop and the keyed[2] check below index into fixed positions.
    ASSERT_EQ(keyed.size(), 5u);
    // The first entry keeps the literal "<T>"; the value type is not substituted into the names of
    // base entries.
    const char* const keyedNames[] = {"Baseclass_AnimatedValueInterface<T>", "Baseclass_KeyframedValueInterface",
                                      "mMinVal", "mMaxVal", "mSamples"};
    const uint32_t keyedFlags[] = {0x10, 0x10, 0, 0, 0};
    for (size_t i = 0; i < keyed.size(); ++i) {
        EXPECT_EQ(keyed[i].name, keyedNames[i]);
        EXPECT_EQ(keyed[i].flags, keyedFlags[i]) << keyedNames[i];
    }
    EXPECT_EQ(keyed[2].type, GetTypeDescription<Vector3>());
    // Masking out the registered bit leaves all the other bits under an exact comparison. The two
    // checks that mask with a single flag, for ScriptEnum and DCArray, accept whatever other bits
    // are set.
    EXPECT_EQ(GetTypeDescription<Keyed>()->mFlags.load() & ~kMetaClass_Registered, 0u);
    EXPECT_EQ(GetTypeDescription<KeyframedValueInterface>()->mFlags.load() & ~kMetaClass_Registered, 0x2001u);
    EXPECT_EQ(GetTypeDescription<ScriptEnum>()->mFlags.load() & kMetaClass_ScriptEnum, 0x200u);
    EXPECT_EQ(GetTypeDescription<DCArray<KeyframedValueSample<Vector3>>>()->mFlags.load() & kMetaClass_Container, 0x100u);

    const std::vector<Member> sample = Members(GetTypeDescription<KeyframedValueSample<Vector3>>());
    ASSERT_EQ(sample.size(), 5u);
    const char* const sampleNames[] = {"mTime", "mbInterpolateToNextKey", "mTangentMode", "mValue", "mRecipTimeToNextSample"};
    const uint32_t sampleFlags[] = {0, 0x2000, 0x40, 0, 0x2021};
    for (size_t i = 0; i < sample.size(); ++i) {
        EXPECT_EQ(sample[i].name, sampleNames[i]);
        EXPECT_EQ(sample[i].flags, sampleFlags[i]) << sampleNames[i];
    }
    // The tangent mode's value names, from the head: flat (4) down to unknown (0).
    const MetaValueName* name = GetTypeDescription<KeyframedValueSample<Vector3>>()->mpFirstMember->mpNextMember->mpNextMember->mpFirstValueName;
    const char* const modeNames[] = {"eTangentFlat", "eTangentSmooth", "eTangentKnot", "eTangentStepped", "eTangentUnknown"};
    // The values fall as the list advances: i = 0 expects eTangentFlat with 4, i = 4 expects
    // eTangentUnknown with 0. The null check after the loop proves that there is no sixth name.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->mpName, modeNames[i]);
        EXPECT_EQ(name->mValue, 4 - i);
        name = name->mpNext;
    }
    EXPECT_EQ(name, nullptr);

    const std::vector<Member> base = Members(GetTypeDescription<AnimationValueInterfaceBase>());
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(base[0].name, "mName");
    EXPECT_EQ(base[1].name, "mFlags");
    const std::vector<Member> typed = Members(GetTypeDescription<AnimatedValueInterface<Vector3>>());
    // The typed interface adds no data members of its own; its only entry is the link to the root,
    // whose two members are checked just above.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].name, "Baseclass_AnimationValueInterfaceBase");
}

TEST(AnimatedValueDescriptions, BasesAndResolve) {
    using Keyed = KeyframedValue<float>;
    MetaClassDescription* keyed = GetTypeDescription<Keyed>();
    EXPECT_TRUE(keyed->InheritsFrom(GetTypeDescription<AnimatedValueInterface<float>>()));
    // The root is not among the direct bases in the keyframed member list, so the search has to
    // climb through AnimatedValueInterface.
    EXPECT_TRUE(keyed->InheritsFrom(GetTypeDescription<AnimationValueInterfaceBase>()));
    EXPECT_TRUE(keyed->InheritsFrom(GetTypeDescription<KeyframedValueInterface>()));

    Keyed value;
    EXPECT_EQ(keyed->OffsetToBase(&value, GetTypeDescription<AnimationValueInterfaceBase>()),
              static_cast<void*>(static_cast<AnimationValueInterfaceBase*>(&value)));
    // The untyped interface starts at the address of the object itself although the member list
    // names it second. The order of base entries therefore says nothing about their place in
    // memory.
    EXPECT_EQ(keyed->OffsetToBase(&value, GetTypeDescription<KeyframedValueInterface>()), static_cast<void*>(&value));

    { // Held as the root: the complete object and its own description.
        // The cast to the base comes before the conversion to void*, because a void* carries no
        // offset. The address must match the type that desc claims; ResolveConcrete then rewrites
        // both variables together.
        void* object = static_cast<AnimationValueInterfaceBase*>(&value);
        MetaClassDescription* desc = GetTypeDescription<AnimationValueInterfaceBase>();
        desc->ResolveConcrete(&object, &desc);
        EXPECT_EQ(object, static_cast<void*>(&value));
        EXPECT_EQ(desc, keyed);
    }
    { // Held as the untyped interface.
        void* object = static_cast<KeyframedValueInterface*>(&value);
        MetaClassDescription* desc = GetTypeDescription<KeyframedValueInterface>();
        desc->ResolveConcrete(&object, &desc);
        EXPECT_EQ(object, static_cast<void*>(&value));
        EXPECT_EQ(desc, keyed);
    }
    { // Lifecycle: made, copied and ended through the description.
        auto* made = static_cast<Keyed*>(keyed->CreateObject());
        ASSERT_NE(made, nullptr);
        made->AddSample(1.0f, 2.0f, 0);
        alignas(Keyed) unsigned char storage[sizeof(Keyed)];
        // The copy is built in caller-owned stack storage, so it is ended with DestroyObject,
        // which leaves the memory alone. The object from CreateObject is ended with DeleteObject.
        // Swapping the two calls would free stack memory or leak the heap object.
        keyed->CopyConstructObject(storage, made);
        auto* copy = reinterpret_cast<Keyed*>(storage);
        EXPECT_EQ(copy->GetNumSamples(), 1);
        keyed->DestroyObject(copy);
        keyed->DeleteObject(made);
        // The root type cannot be made through its description: CreateObject answers null, so
        // callers holding an arbitrary description have to check the result.
        EXPECT_EQ(GetTypeDescription<AnimationValueInterfaceBase>()->CreateObject(), nullptr);
    }
}

TEST(AnimatedValueDescriptions, ScriptEnumOperations) {
    MetaClassDescription* desc = GetTypeDescription<ScriptEnum>();
    ScriptEnum a{String("walk")}, b{String("walk")}, c{String("run")};
    MetaAreEqualData equal;
    equal.mpOther = &b;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_AreEqual, &a, desc, nullptr, &equal), eMetaOp_Succeed);
    EXPECT_TRUE(equal.mbEqual);
    // The same data block is reused while mbEqual is still true from the first comparison, so a
    // false result shows that the operation really wrote it.
    equal.mpOther = &c;
    Meta_RunOperation(eMetaOperation_AreEqual, &a, desc, nullptr, &equal);
    EXPECT_FALSE(equal.mbEqual);
    String text;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &c, desc, nullptr, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("run"));
    const String next("idle");
    // The const_cast only fits the operation's untyped, non-const argument. The string is a const
    // object, so the operation may read it but must not write to it.
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &a, desc, nullptr, const_cast<String*>(&next)), eMetaOp_Succeed);
    EXPECT_EQ(a.mCurValue, String("idle"));

    // Its mixer and its computed value, made through the description.
    MakeAnimatedValueData mixer;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, &a, desc, nullptr, &mixer), eMetaOp_Succeed);
    ASSERT_NE(mixer.mpResult, nullptr);
    EXPECT_EQ(mixer.mpResult->GetDescription(), GetTypeDescription<AnimationMixer<ScriptEnum>>());
    // The result belongs to the caller, who deletes it through the pointer handed back.
    delete mixer.mpResult;
    MetaComputedValueData computed;
    // The initial value comes from c and not from the object the operation runs on: a holds "idle"
    // by now, yet the computed value must hold "run".
    computed.mpInitialValue = &c;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeComputedValue, &a, desc, nullptr, &computed), eMetaOp_Succeed);
    // The pointer passes through ComputedValueBase before the downcast, so the compiler applies
    // any offset between base and derived class.
    auto* made = static_cast<ComputedValueDerived<ScriptEnum>*>(static_cast<ComputedValueBase*>(computed.mpResult));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mValue.mCurValue, String("run"));
    delete made;
}

// The name CRCs that stored data carries, worked out by hand (CRC-64, ECMA-182 polynomial, of
// the cleaned name in lower case: keywords and blanks removed).
TEST(AnimatedValueDescriptions, NameCrcsOfStoredData) {
    struct Case {
        MetaClassDescription* desc;
        uint64_t crc;
    };
    // The hashes are literals rather than Symbol(name). A change to the name cleaning or the CRC
    // would alter both sides of a computed comparison and go unnoticed; here it fails.
    const Case cases[] = {
        {GetTypeDescription<KeyframedValue<Handle<D3DMesh>>>(), 0x5ab7a3011948922bull},
        {GetTypeDescription<SingleValue<uint64_t>>(), 0xfa26600c4954ea02ull},
        {GetTypeDescription<KeyframedValue<K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>>>(),
         0x4e41060ebafdf9c7ull},
        {GetTypeDescription<KeyframedValue<AnimOrChore>>(), 0xe2acf7cebea09992ull},
        {GetTypeDescription<AnimatedValueInterface<Vector3>>(), 0xcb17ba9e6ef9f5a9ull},
        {GetTypeDescription<KeyframedValueSample<Vector3>>(), 0x6e9b3398f0b327afull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.desc->mHash.GetCRC(), c.crc) << c.desc->mpTypeInfoName;
}

// Enumerations defined by scripts at run time: one description per name, ScriptEnum's layout
// with the allowed texts as value names of its one member, the script-enum family's flags and
// the five operations; a second definition keeps the first.
TEST(AnimatedValueDescriptions, ScriptEnumerationsMadeAtRunTime) {
    const String moods[] = {String("happy"), String("sad"), String("angry")};
    MetaClassDescription* desc = ScriptEnum::SetValues(String("Face Mood"), moods, 3);
    ASSERT_NE(desc, nullptr);
    // The blank in "Face Mood" is dropped from the type name, and the lookup uses the joined form.
    EXPECT_STREQ(desc->mpTypeInfoName, "ScriptEnum:FaceMood");
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("ScriptEnum:FaceMood")), desc);
    // 0x860C includes 0x200, the script-enum bit that ScriptEnum's own description carries.
    EXPECT_EQ(desc->mFlags.load() & ~kMetaClass_Registered, 0x860Cu);
    EXPECT_EQ(desc->mClassSize, sizeof(ScriptEnum));
    ASSERT_NE(desc->mpFirstMember, nullptr);
    EXPECT_STREQ(desc->mpFirstMember->mpName, "mCurValue");
    EXPECT_EQ(desc->mpFirstMember->mpMemberDesc, GetTypeDescription<String>());
    EXPECT_EQ(desc->mpFirstMember->mFlags, 0x480u);
    std::vector<std::string> names;
    for (const MetaValueName* name = desc->mpFirstMember->mpFirstValueName; name != nullptr; name = name->mpNext)
        names.emplace_back(name->mpName);
    // The names stay in the order of the array passed in.
    EXPECT_EQ(names, (std::vector<std::string>{"happy", "sad", "angry"}));
    // The operations from the head of the list: the last added first.
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        ids.push_back(entry->mId);
    // Read from the tail, 9 was added first and 48 last.
    EXPECT_EQ(ids, (std::vector<int32_t>{48, 7, 10, 23, 9}));

    // Values of the type are ScriptEnum values, made and compared through the description.
    auto* value = static_cast<ScriptEnum*>(desc->CreateObject());
    ASSERT_NE(value, nullptr);
    const String sad("sad");
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, value, desc, nullptr, const_cast<String*>(&sad)),
              eMetaOp_Succeed);
    // A plain ScriptEnum can be compared under the run-time description because both share one
    // layout.
    ScriptEnum other{String("sad")};
    EXPECT_TRUE(Meta_AreEqual(value, &other, desc));
    other.mCurValue = "Sad";  // letter case counts
    EXPECT_FALSE(Meta_AreEqual(value, &other, desc));
    desc->DeleteObject(value);

    // Defined again with other texts: the first definition stays.
    const String other_moods[] = {String("calm")};
    // A repeated definition returns the existing description, not null, so the pointer alone does
    // not tell the caller that the new texts were ignored.
    EXPECT_EQ(ScriptEnum::SetValues(String("Face Mood"), other_moods, 1), desc);
    EXPECT_STREQ(desc->mpFirstMember->mpFirstValueName->mpName, "happy");
    // A second enumeration is a description of its own.
    MetaClassDescription* walk = ScriptEnum::SetValues(String("WalkStyle"), nullptr, 0);
    ASSERT_NE(walk, nullptr);
    EXPECT_NE(walk, desc);
    // A null array with count 0 is accepted: the member still exists, with an empty list of value
    // names.
    EXPECT_EQ(walk->mpFirstMember->mpFirstValueName, nullptr);
}
