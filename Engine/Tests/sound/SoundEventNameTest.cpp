#include <gtest/gtest.h>

#include "animation/values/KeyframedValue.h"
#include "sound/SoundEventName.h"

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
