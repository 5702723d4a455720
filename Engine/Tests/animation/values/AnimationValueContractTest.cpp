/*
 * Checks the rules that hold for animated values seen through their base classes: how flags and
 * the kind byte share one word, when a refresh happens, what the base methods return, and when
 * serializing is refused. A stub that counts its refreshes shows the base behaviour, and
 * KeyframedValue<float> shows that its second interface works on the same flags and the same
 * object. The last tests cover the block allocator of the serialize context and the start values
 * of ComputedValue records, into which values are evaluated.
 */
#include <gtest/gtest.h>

#include "animation/values/KeyframedValue.h"
#include "containers/Set.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A value that only counts how often it is refreshed; it clears the refresh bit when
// `mbClearsRefresh` says so.
class CountingValue : public AnimatedValueInterface<float> {
public:
    // Clearing the bit marks the work as done, so the next query finds nothing to refresh.
    void Refresh() override {
        ++mRefreshes;
        if (mbClearsRefresh)
            mFlags &= ~eNeedsRefresh;
    }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}

    int mRefreshes = 0;
    bool mbClearsRefresh = true;
};

}  // namespace

TEST(AnimationValueContract, KindByteAndFlagBits) {
    CountingValue value;
    EXPECT_EQ(value.mFlags, 0);
    EXPECT_EQ(value.mName, Symbol());
    value.mFlags = eAdditive | eOwnedByHolder | 0x00ABCDEF;
    // SetType stores the low byte of its argument in the top byte of mFlags: 0x1FF loses its ninth
    // bit and leaves 0xFF there. GetType reads that byte back as signed, which gives -1, and the
    // lower 24 bits keep their flags.
    value.SetType(0x1FF);
    EXPECT_EQ(static_cast<uint32_t>(value.mFlags), 0xFF000000u | 0x00ABCDEFu | eAdditive | eOwnedByHolder);
    EXPECT_EQ(value.GetType(), -1);
    value.SetType(eValueKind_SkeletonPose);
    EXPECT_EQ(value.GetType(), 8);
    EXPECT_EQ(value.mFlags & 0x00FFFFFF, 0x00ABCDEF | eAdditive | eOwnedByHolder);
    // Zero has to wipe the old kind, so SetType must replace the byte and not just set bits in it.
    value.SetType(0);
    EXPECT_EQ(value.GetType(), 0);

    // The flag values that stored data and other subsystems rely on.
    const std::pair<int32_t, int32_t> bits[] = {
        {eDisabled, 0x1},          {eHomogeneousPose, 0x200},        {eOwnedByHolder, 0x4000},
        {eNeedsRefresh, 0x8000},   {eAdditive, 0x10000},             {eExternallyOwned, 0x20000},
        {eSkipPausedControllers, 0x40000}, {eBehaviour1, 0x80000},   {eBehaviour2, 0x100000},
        {eBoundByChoreScript, 0x400000},
    };
    // The enumerators are checked against literals, so a renumbering that would still build fails
    // here.
    for (const auto& [flag, expected] : bits)
        EXPECT_EQ(flag, expected);
}

TEST(AnimationValueContract, IsAdditiveRefreshesFirstOnlyWhenAsked) {
    CountingValue value;
    EXPECT_FALSE(value.IsAdditive());
    EXPECT_EQ(value.mRefreshes, 0);
    // The refresh has to run before the additive bit is read, because a refresh may change the
    // flags.
    value.mFlags = eNeedsRefresh | eAdditive;
    EXPECT_TRUE(value.IsAdditive());
    EXPECT_EQ(value.mRefreshes, 1);
    EXPECT_TRUE(value.IsAdditive());  // refreshed: no second call
    EXPECT_EQ(value.mRefreshes, 1);
}

TEST(AnimationValueContract, BaseBehaviour) {
    CountingValue value;
    value.mName = Symbol("root");
    EXPECT_EQ(value.Clone(), nullptr);
    EXPECT_EQ(value.GetStartTime(), 10000.0f);
    EXPECT_EQ(value.GetLength(), 0.0f);
    EXPECT_EQ(value.QueryMixer(), nullptr);
    EXPECT_EQ(value.QueryMixerNode(), nullptr);
    EXPECT_FALSE(value.IsConstant());
    EXPECT_FALSE(value.IsEmpty());
    EXPECT_EQ(value.GetKeys(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(value.GetObject(), &value);
    EXPECT_FALSE(value.RemoveValues(nullptr));

    // AddValue drops what it is offered.
    CountingValue offered;
    Ptr<AnimationValueInterfaceBase> pointer(&offered);
    // AddValue takes the pointer by reference and clears it, so the caller's reference is gone
    // even though nothing was stored.
    value.AddValue(nullptr, pointer, HandleBase(), nullptr);
    EXPECT_EQ(pointer.Get(), nullptr);

    // The base derivative writes nothing.
    ComputedValue<float> out;
    // The 7 is a marker: a derivative that wrote even a zero would change it.
    out.mValue = 7.0f;
    const float weight = 1.0f;
    value.ComputeDerivativeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue, 7.0f);
}

TEST(AnimationValueContract, CollectValueNames) {
    Set<Symbol> names;
    CountingValue value;
    value.mName = Symbol("head");
    value.CollectValueNames(names);
    // Collecting the same name twice must leave a single entry.
    value.CollectValueNames(names);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(names.contains(Symbol("head")));

    // A value named SkeletonPose that carries the homogeneous pose flag adds no name, so the set
    // stays at its one entry.
    CountingValue pose;
    pose.mName = Symbol("SkeletonPose");
    pose.mFlags = eHomogeneousPose;
    pose.CollectValueNames(names);
    EXPECT_EQ(names.size(), 1u);
}

TEST(AnimationValueContract, KeyframedFlagTests) {
    KeyframedValue<float> value;
    KeyframedValueInterface& untyped = value;
    // 0x18000 is eNeedsRefresh (0x8000) together with eAdditive (0x10000). TestFlags answers true
    // when either bit is set, not just when both are.
    EXPECT_FALSE(untyped.TestFlags(0x18000));
    untyped.SetFlags(eNeedsRefresh);
    EXPECT_TRUE(untyped.TestFlags(0x18000));
    untyped.ClearFlags(eNeedsRefresh);
    untyped.SetFlags(eAdditive);
    EXPECT_TRUE(untyped.TestFlags(0x18000));
    EXPECT_EQ(value.mFlags, eAdditive);
    value.SetType(0xFE);
    EXPECT_EQ(untyped.GetType(), -2);
    // GetObject must give the address of the complete object from both base views, although a base
    // part can lie at a different address inside it.
    EXPECT_EQ(untyped.GetObject(), static_cast<void*>(&value));
    EXPECT_EQ(static_cast<AnimationValueInterfaceBase&>(value).GetObject(), static_cast<void*>(&value));
}

TEST(AnimationValueContract, SerializeRefusesWhatItCannotDo) {
    { // A class without a description.
        class Undescribed : public CountingValue {
        public:
            MetaClassDescription* GetDescription() const override { return nullptr; }
        } value;
        AnimationValueSerializeContext context;
        ConsoleCapture console;
        // This context has no stream either, but the message must be about the missing
        // description.
        EXPECT_EQ(value.Serialize(context, 0), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("no type description"));
    }
    { // A context without a stream.
        KeyframedValue<float> value;
        AnimationValueSerializeContext context;
        ConsoleCapture console;
        EXPECT_EQ(value.Serialize(context, 0), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("without a stream"));
    }
}

TEST(AnimationValueContract, SerializeContextAllocatesWithinItsBlock) {
    uint8_t block[8] = {};
    AnimationValueSerializeContext context;
    context.mpBase = block;
    context.mSize = sizeof(block);
    // Six bytes use up eight, because the used count is rounded up; the block is then full and a
    // request for one more byte gets null.
    EXPECT_EQ(context.Allocate(6), block);
    EXPECT_EQ(context.mUsed, 8);
    EXPECT_EQ(context.Allocate(1), nullptr);
}

TEST(ComputedValueRecord, FreshRecordsPerType) {
    const ComputedValue<float> number;
    EXPECT_EQ(number.mValue, 0.0f);
    EXPECT_EQ(number.mAdditiveValue, 0.0f);
    EXPECT_EQ(number.mContribution, 0.0f);
    EXPECT_EQ(number.mAdditiveMix, 1.0f);

    // The plain value starts at all zeroes, which for a rotation is not the identity, while the
    // additive part starts at the neutral value of its type. A fresh plain value is therefore no
    // usable rotation until something is written to it.
    const ComputedValue<Quaternion> rotation;
    EXPECT_EQ(rotation.mValue, Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rotation.mAdditiveValue, Quaternion::kIdentity);

    const ComputedValue<Transform> transform;
    EXPECT_EQ(transform.mValue.mRot, Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(transform.mAdditiveValue, Transform());
    EXPECT_EQ(transform.mRotationContribution, 0.0f);
    EXPECT_EQ(transform.mAdditiveMix, 1.0f);

    // The neutral additive colour has 1 in its fourth component, so it differs from the zero plain
    // value.
    const ComputedValue<Color> color;
    EXPECT_EQ(color.mValue, Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(color.mAdditiveValue, Color(0.0f, 0.0f, 0.0f, 1.0f));

    const ComputedValue<Polar> polar;
    EXPECT_EQ(polar.mValue, Polar(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(polar.mAdditiveValue, Polar(1.0f, 0.0f, 0.0f));

    const ComputedValue<String> text;
    EXPECT_TRUE(text.mValue.empty());
}
