#include <gtest/gtest.h>

#include "animation/values/KeyframedStoredForm.h"
#include "animation/values/DescriptionNames.h"
#include "animation/values/KeyframedValue.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/types/SoundEventName.h"

namespace sound_event_name_test {

TEST(SoundEventName, KindStaysWithTheTarget) {
    const SoundEventName<2> empty;
    EXPECT_EQ(empty.GetKind(), 2);
    EXPECT_EQ(empty.mEventGuid, Symbol());
    SoundEventNameBase any(1);
    any.mEventGuid = Symbol("guid");
    any.mEventName = Symbol("door");
    SoundEventNameBase copy(any);
    EXPECT_EQ(copy.GetKind(), 1);
    SoundEventNameBase assigned(0);
    assigned = any;
    EXPECT_EQ(assigned.GetKind(), 0);
    EXPECT_EQ(assigned.mEventName, Symbol("door"));
}

TEST(SoundEventName, BlendsSwitchNamesAndCurvesTakeTheFirstPoint) {
    SoundEventName<1> before, left, right;
    before.mEventGuid = Symbol("before");
    left.mEventGuid = Symbol("left");
    right.mEventGuid = Symbol("right");
    EXPECT_EQ(Lerp(left, right, 0.4999f).mEventGuid, Symbol("left"));
    EXPECT_EQ(Lerp(left, right, 0.5f).mEventGuid, Symbol("right"));
    EXPECT_EQ(Lerp(left, right, 0.5f).GetKind(), 1);

    KeyframedValue<SoundEventName<1>> track;
    track.AddSample(0.0f, before, eTangentKnot);
    track.AddSample(1.0f, left, eTangentFlat);
    track.AddSample(2.0f, right, eTangentKnot);
    ComputedValue<SoundEventName<1>> out;
    const float weight = 1.0f;
    track.ComputeValue(&out, nullptr, 1.5f, &weight);  // flat left key: P0 is the right value
    EXPECT_EQ(out.mValue.mEventGuid, Symbol("right"));
    track.mSamples[1].mTangentMode = eTangentSmooth;    // smooth: the key before
    track.ComputeValue(&out, nullptr, 1.5f, &weight);
    EXPECT_EQ(out.mValue.mEventGuid, Symbol("before"));
}

namespace {

using namespace metatest;
using namespace keyedtest;

// A sound event name in its block: the base-class block holding the identifier alone.
ByteWriter& NameBytes(ByteWriter& out, uint64_t guid) {
    return out.U32(16).U32(12).U64(guid);
}

}  // namespace

// A two-key track of dialog event names, written by hand: only the identifiers are stored, and
// names read back keep the kind of their type.
TEST(SoundEventName, KeyframedTrackBothWays) {
    Meta_RegisterAllTypes();
    const uint64_t hello = Symbol("vo_hello").GetCRC();
    const uint64_t bye = Symbol("vo_bye").GetCRC();
    ByteWriter out;
    KeyedHeader(out);
    NameBytes(out, 0);  // mMinVal, mMaxVal: empty names
    NameBytes(out, 0);
    out.U32(8 + 2 * (9 + 16)).I32(2);
    NameBytes(out.F32(0.0f).U8('1').I32(eTangentStepped), hello);
    NameBytes(out.F32(1.5f).U8('1').I32(eTangentStepped), bye);
    const Bytes expected = out.Get();
    ASSERT_EQ(expected.size(), 110u);

    KeyframedValue<SoundEventName<2>> value;
    SoundEventName<2> first, second;
    first.mEventGuid = Symbol("vo_hello");
    first.mEventName = Symbol("not stored");
    second.mEventGuid = Symbol("vo_bye");
    value.AddSample(0.0f, first, eTangentStepped);
    value.AddSample(1.5f, second, eTangentStepped);
    EXPECT_EQ(Write(value).main, expected);

    KeyframedValue<SoundEventName<2>> read;
    ASSERT_EQ(Read(read, expected, DirectEntries<SoundEventName<2>>()), eMetaOp_Succeed);
    ASSERT_EQ(read.GetNumSamples(), 2);
    EXPECT_EQ(read.mSamples[0].mValue.mEventGuid, Symbol("vo_hello"));
    EXPECT_EQ(read.mSamples[0].mValue.mEventName, Symbol());
    EXPECT_EQ(read.mSamples[0].mValue.GetKind(), 2);
    EXPECT_EQ(read.mSamples[1].mValue.mEventGuid, Symbol("vo_bye"));
    EXPECT_FLOAT_EQ(read.mSamples[0].mRecipTimeToNextSample, 1.0f / 1.5f);
}

TEST(SoundEventName, Descriptions) {
    struct Case {
        MetaClassDescription* desc;
        const char* name;
    };
    const Case cases[] = {
        {GetTypeDescription<SoundEventName<0>>(), "SoundEventName<0>"},
        {GetTypeDescription<KeyframedValue<SoundEventName<0>>>(), "KeyframedValue<SoundEventName<0> >"},
        {GetTypeDescription<KeyframedValueSample<SoundEventName<1>>>(), "KeyframedValue<SoundEventName<1> >::Sample"},
        {GetTypeDescription<SingleValue<SoundEventName<2>>>(), "SingleValue<SoundEventName<2> >"},
    };
    for (const Case& c : cases)
        nametest::ExpectNamed(c.desc, c.name);
    // The name CRC stored data carries, worked out by hand.
    EXPECT_EQ(GetTypeDescription<KeyframedValue<SoundEventName<0>>>()->mHash.GetCRC(), 0x62e12e4195fd62d1ull);
    const MetaMemberRecord* base = GetTypeDescription<SoundEventName<1>>()->mpFirstMember;
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->mpName, "Baseclass_SoundEventNameBase");
    EXPECT_EQ(base->mFlags, static_cast<uint32_t>(kMetaMember_BaseClass));
    EXPECT_EQ(base->mpNextMember, nullptr);
    const MetaMemberRecord* guid = GetTypeDescription<SoundEventNameBase>()->mpFirstMember;
    EXPECT_STREQ(guid->mpName, "mEventGuid");
    EXPECT_EQ(guid->mpNextMember, nullptr);
    // Equal when the identifiers are, whatever the second names.
    SoundEventName<0> a, b;
    a.mEventGuid = b.mEventGuid = Symbol("step");
    a.mEventName = Symbol("left");
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<SoundEventName<0>>()));
    b.mEventGuid = Symbol("jump");
    EXPECT_FALSE(Meta_AreEqual(&a, &b, GetTypeDescription<SoundEventName<0>>()));
}

}  // namespace sound_event_name_test
