#include <gtest/gtest.h>

#include "animation/locations/LocationBlending.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"

namespace keyframed_location_test {

namespace {

LocationInfo At(float x) {
    LocationInfo location;
    location.mInitialLocalTransform.mTrans = Vector3(x, 0, 0);
    return location;
}

// A track of keys at the given times, at x = 10 * time, with the given modes, prepared.
KeyframedValue<LocationInfo> Track(std::initializer_list<std::pair<float, int>> keys, int32_t flags = 0) {
    KeyframedValue<LocationInfo> track;
    track.mFlags = flags;
    for (const auto& [time, mode] : keys) {
        auto* sample = track.mSamples.AddElement();
        sample->mTime = time;
        sample->mValue = At(10.0f * time);
        sample->mTangentMode = mode;
    }
    track.PrepareSamples();
    return track;
}

struct Result {
    float x;
    float contribution;
    float rotationW;
};

Result Value(KeyframedValue<LocationInfo>& track, float time, bool derivative = false) {
    ComputedValue<LocationInfo> out;
    const float weight = 0.5f;
    if (derivative)
        track.ComputeDerivativeValue(&out, nullptr, time, &weight);
    else
        track.ComputeValue(&out, nullptr, time, &weight);
    const LocationInfo& v = (track.mFlags & eAdditive) != 0 ? out.mAdditiveValue : out.mValue;
    return {v.mInitialLocalTransform.mTrans.x, out.mContribution, v.mInitialLocalTransform.mRot.w};
}

}  // namespace

TEST(KeyframedLocation, ValuesAtTheEdgesAndOnKeys) {
    auto none = Track({});
    auto one = Track({{1.0f, eTangentKnot}});
    auto knots = Track({{0.0f, eTangentKnot}, {1.0f, eTangentKnot}, {2.0f, eTangentKnot}});
    auto close = Track({{0.0f, eTangentKnot}, {0.00005f, eTangentKnot}});
    auto intoStepped = Track({{0.0f, eTangentKnot}, {1.0f, eTangentStepped}});
    struct Case {
        const char* what;
        KeyframedValue<LocationInfo>* track;
        float time, x, contribution;
    };
    const Case cases[] = {
        {"no keys", &none, 0.5f, 0.0f, 0.0f},
        {"one key, before", &one, -5.0f, 10.0f, 0.5f},
        {"one key, after", &one, 5.0f, 10.0f, 0.5f},
        {"before the first key", &knots, -1.0f, 0.0f, 0.5f},
        {"after the last key", &knots, 3.0f, 20.0f, 0.5f},
        {"on an interior key", &knots, 1.0f, 10.0f, 0.5f},
        {"linear", &knots, 1.25f, 12.5f, 0.5f},
        {"keys too close to divide", &close, 0.00004f, 0.0f, 0.5f},
        {"knot into stepped is linear", &intoStepped, 0.5f, 5.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const Result r = Value(*c.track, c.time);
        EXPECT_NEAR(r.x, c.x, 1e-4f) << c.what;
        EXPECT_EQ(r.contribution, c.contribution) << c.what;
    }
    EXPECT_EQ(close.mSamples[0].mRecipTimeToNextSample, 0.0f);
}

TEST(KeyframedLocation, DerivativesAndAdditiveValues) {
    auto knots = Track({{0.0f, eTangentKnot}, {0.5f, eTangentKnot}});
    auto stepped = Track({{0.0f, eTangentStepped}, {1.0f, eTangentKnot}});
    auto one = Track({{0.0f, eTangentKnot}});
    struct Case {
        const char* what;
        KeyframedValue<LocationInfo>* track;
        float time, contribution, rotationW;
    };
    const Case cases[] = {
        {"between knots: the reciprocal gap", &knots, 0.25f, 0.5f, 2.0f},
        {"on the last key: inside", &knots, 0.5f, 0.5f, 2.0f},
        {"past the last key", &knots, 0.75f, 0.0f, 1.0f},
        {"before the first key", &knots, -0.1f, 0.0f, 1.0f},
        {"after a stepped key", &stepped, 0.5f, 0.0f, 1.0f},
        {"one key", &one, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const Result r = Value(*c.track, c.time, true);
        EXPECT_EQ(r.contribution, c.contribution) << c.what;
        EXPECT_EQ(r.rotationW, c.rotationW) << c.what;
        EXPECT_EQ(r.x, 0.0f) << c.what;
    }

    // Additive: the additive slot and no weight, on every path.
    auto additive = Track({{0.0f, eTangentKnot}, {1.0f, eTangentStepped}, {2.0f, eTangentKnot}}, eAdditive);
    for (float time : {-1.0f, 0.5f, 1.5f, 3.0f}) {
        const Result r = Value(additive, time);
        EXPECT_EQ(r.contribution, 0.0f) << time;
        EXPECT_NEAR(r.x, time < 0.0f ? 0.0f : time < 1.0f ? 5.0f : time < 2.0f ? 10.0f : 20.0f, 1e-4f) << time;
    }
    EXPECT_EQ(Value(additive, 0.5f, true).contribution, 0.0f);
}

TEST(KeyframedLocation, PreparationAndDescriptions) {
    KeyframedValue<LocationInfo> track;
    for (bool interpolate : {false, true}) {
        auto* sample = track.mSamples.AddElement();
        sample->mTime = interpolate ? 1.0f : 0.0f;
        sample->mbInterpolateToNextKey = interpolate;
    }
    track.PrepareSamples();
    EXPECT_EQ(track.mSamples[0].mTangentMode, eTangentStepped);
    EXPECT_EQ(track.mSamples[1].mTangentMode, eTangentKnot);
    EXPECT_EQ(track.mSamples[1].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(track.GetStartTime(), 0.0f);
    EXPECT_EQ(track.GetLength(), 1.0f);
    EXPECT_EQ(KeyframedValue<LocationInfo>().GetStartTime(), 1000000.0f);

    MetaClassDescription* base = GetTypeDescription<AnimatedValueInterface<LocationInfo>>();
    ASSERT_NE(base->mpFirstMember, nullptr);
    EXPECT_STREQ(base->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(base->mpFirstMember->mpNextMember, nullptr);
    // The interface itself is made, built and copied through its description.
    using LocationInterface = AnimatedValueInterface<LocationInfo>;
    auto* made = static_cast<LocationInterface*>(base->mpLifecycle->mpCreate());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->mName.IsEmpty());
    EXPECT_EQ(made->mFlags, 0);
    made->mName = Symbol("crab");
    made->mFlags = 0x10000;
    alignas(LocationInterface) unsigned char storage[sizeof(LocationInterface)];
    base->mpLifecycle->mpCopyConstruct(storage, made);
    auto* copy = reinterpret_cast<LocationInterface*>(storage);
    EXPECT_EQ(copy->mName, Symbol("crab"));
    EXPECT_EQ(copy->mFlags, 0x10000);
    base->mpLifecycle->mpDestroy(copy);
    base->mpLifecycle->mpConstruct(storage);
    EXPECT_EQ(reinterpret_cast<LocationInterface*>(storage)->mFlags, 0);
    base->mpLifecycle->mpDestroy(storage);
    base->mpLifecycle->mpDelete(made);
    MetaClassDescription* desc = GetTypeDescription<KeyframedValue<LocationInfo>>();
    const char* expected[] = {"Baseclass_AnimatedValueInterface<T>", "Baseclass_KeyframedValueInterface", "mMinVal",
                              "mMaxVal", "mSamples"};
    const MetaMemberRecord* member = desc->mpFirstMember;
    for (const char* name : expected) {
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, name);
        member = member->mpNextMember;
    }
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(track.GetValueDescription(), GetTypeDescription<LocationInfo>());
}

}  // namespace keyframed_location_test
