// The rate of change of keyframed values: the reference values of the knot, flat, smooth and
// mixed segments, the no-segment cases, transforms and additive scaling; clones of tracks.
#include <gtest/gtest.h>

#include "animation/mixers/K3VertexSampleData.h"
#include "animation/values/KeyframedValue.h"

namespace {

// Evaluates the rate into a fresh record, so whatever the call leaves untouched shows its start
// value, such as a contribution of 0 where there is no segment.
template <class T>
ComputedValue<T> Derivative(KeyframedValue<T>& value, float time, float weight = 1.0f) {
    ComputedValue<T> out;
    value.ComputeDerivativeValue(&out, nullptr, time, &weight);
    return out;
}

KeyframedValue<float> FloatTrack(float t0, float v0, int m0, float t1, float v1, int m1) {
    KeyframedValue<float> value;
    value.AddSample(t0, v0, m0);
    value.AddSample(t1, v1, m1);
    return value;
}

}  // namespace

TEST(KeyframedDerivative, FloatReferenceValues) {
    // The first key stands at time 0; t1 is the time of the second, so it is also the length of
    // the segment in seconds.
    struct Case {
        const char* name;
        float t1, v0, v1;
        int m0, m1;
        float time, expected, contribution;
    };
    // Between knots the rate is the value step over the segment's length: 10 / 2 s = 5. Flat ends
    // follow 10(3t^2 - 2t^3), whose rate 60t(1 - t) is 15 at t = 0.5 and 0 at both ends. Smooth
    // ends without neighbours follow -10t^3 + 15t^2 + 5t, whose rate -30t^2 + 30t + 5 is 5 at the
    // ends and 12.5 in the middle.
    const Case cases[] = {
        {"knots, start", 1, 0, 10, eTangentKnot, eTangentKnot, 0.0f, 10, 1},
        {"knots, middle", 1, 0, 10, eTangentKnot, eTangentKnot, 0.3f, 10, 1},
        {"knots, at the last key", 1, 0, 10, eTangentKnot, eTangentKnot, 1.0f, 10, 1},
        {"knots, falling", 1, 10, 0, eTangentKnot, eTangentKnot, 0.5f, -10, 1},
        {"knots, per second", 2, 0, 10, eTangentKnot, eTangentKnot, 1.0f, 5, 1},
        {"flat, start", 1, 0, 10, eTangentFlat, eTangentFlat, 0.0f, 0, 1},
        {"flat, middle", 1, 0, 10, eTangentFlat, eTangentFlat, 0.5f, 15, 1},
        {"flat, end", 1, 0, 10, eTangentFlat, eTangentFlat, 1.0f, 0, 1},
        {"smooth, start", 1, 0, 10, eTangentSmooth, eTangentSmooth, 0.0f, 5, 1},
        {"smooth, middle", 1, 0, 10, eTangentSmooth, eTangentSmooth, 0.5f, 12.5f, 1},
        {"smooth, end", 1, 0, 10, eTangentSmooth, eTangentSmooth, 1.0f, 5, 1},
        // A knot into a stepped key is a curve here, per unit of t (the value blends linearly).
        {"knot into stepped", 2, 0, 10, eTangentKnot, eTangentStepped, 1.0f, 10, 1},
        {"stepped segment", 1, 0, 10, eTangentStepped, eTangentKnot, 0.5f, 0, 0},
        {"before the first key", 1, 0, 10, eTangentKnot, eTangentKnot, -0.5f, 0, 0},
        {"after the last key", 1, 0, 10, eTangentKnot, eTangentKnot, 1.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyframedValue<float> value = FloatTrack(0, c.v0, c.m0, c.t1, c.v1, c.m1);
        const ComputedValue<float> out = Derivative(value, c.time);
        EXPECT_FLOAT_EQ(out.mValue, c.expected);
        // The contribution tells a real rate of zero from no rate: the flat ends give 0 with
        // contribution 1, while a stepped segment or a time outside the keys gives 0 with
        // contribution 0.
        EXPECT_EQ(out.mContribution, c.contribution);
    }
}

TEST(KeyframedDerivative, NoSegment) {
    KeyframedValue<float> single;
    // One key has no segment on either side, so even exactly on the key the rate is zero and
    // contributes nothing.
    single.AddSample(2.0f, 7.0f, eTangentKnot);
    for (const float time : {1.0f, 2.0f, 3.0f}) {
        const ComputedValue<float> out = Derivative(single, time);
        EXPECT_EQ(out.mValue, 0.0f);
        EXPECT_EQ(out.mContribution, 0.0f);
    }
    // Without keys the rate is the zero quaternion, not the identity; the identity is what a
    // segment without turning yields, as the transform test below shows.
    KeyframedValue<Quaternion> empty;
    const ComputedValue<Quaternion> rotation = Derivative(empty, 0.0f);
    EXPECT_EQ(rotation.mValue, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(rotation.mContribution, 0.0f);
}

TEST(KeyframedDerivative, TransformsAndAdditiveScaling) {
    KeyframedValue<Transform> motion;
    motion.AddSample(0.0f, Transform(Quaternion::kIdentity, Vector3(0, 0, 0)), eTangentKnot);
    motion.AddSample(1.0f, Transform(Quaternion::kIdentity, Vector3(2, 0, 0)), eTangentKnot);
    const ComputedValue<Transform> step = Derivative(motion, 0.0f);
    EXPECT_EQ(step.mValue.mRot, Quaternion::kIdentity);
    EXPECT_EQ(step.mValue.mTrans, Vector3(2, 0, 0));
    EXPECT_EQ(step.mContribution, 1.0f);

    // The translation step is expressed in the lo key's frame: a quarter turn about z.
    KeyframedValue<Transform> turned;
    // 0.70710678 is the sine and cosine of 45 degrees, half the turn. The step (0, 2, 0) turned
    // back by 90 degrees about z becomes (2, 0, 0).
    const Quaternion quarter(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    turned.AddSample(0.0f, Transform(quarter, Vector3(0, 0, 0)), eTangentKnot);
    turned.AddSample(1.0f, Transform(quarter, Vector3(0, 2, 0)), eTangentKnot);
    const Vector3 local = Derivative(turned, 0.0f).mValue.mTrans;
    EXPECT_NEAR(local.x, 2.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);

    KeyframedValue<float> additive = FloatTrack(0, 0, eTangentKnot, 1, 10, eTangentKnot);
    additive.mFlags = eAdditive;
    // An additive track puts its rate in mAdditiveValue, scaled by the weight, 10 * 0.5 = 5, and
    // leaves the plain contribution at 0.
    const ComputedValue<float> half = Derivative(additive, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(half.mAdditiveValue, 5.0f);
    EXPECT_EQ(half.mContribution, 0.0f);
    KeyframedValue<Vector3> vectors;
    vectors.mFlags = eAdditive;
    vectors.AddSample(0.0f, Vector3(0, 0, 0), eTangentKnot);
    vectors.AddSample(1.0f, Vector3(4, 0, 0), eTangentKnot);
    // Vectors are scaled in the same way: a rate of 4 at weight 0.25 gives 1.
    EXPECT_EQ(Derivative(vectors, 0.5f, 0.25f).mAdditiveValue, Vector3(1, 0, 0));
}

TEST(KeyframedDerivative, DiscreteTypes) {
    KeyframedValue<String> text;
    text.AddSample(0.0f, String("a"), eTangentKnot);
    text.AddSample(1.0f, String("b"), eTangentKnot);
    // Texts have no difference to take, so a knot segment yields the right key's value as its
    // rate.
    EXPECT_EQ(Derivative(text, 0.5f).mValue, String("b"));
    // With a flat left key the same segment is a curve, whose rate for texts comes out empty.
    text.mSamples[0].mTangentMode = eTangentFlat;
    EXPECT_EQ(Derivative(text, 0.5f).mValue, String());

    KeyframedValue<int> numbers;
    numbers.AddSample(0.0f, 0, eTangentKnot);
    numbers.AddSample(2.0f, 7, eTangentKnot);
    EXPECT_EQ(Derivative(numbers, 1.0f).mValue, 3);  // trunc(7 / 2)
    KeyframedValue<bool> flags;
    flags.AddSample(0.0f, false, eTangentKnot);
    flags.AddSample(1.0f, true, eTangentKnot);
    flags.mSamples[0].mTangentMode = eTangentKnot;  // prepared bool keys are stepped
    flags.mSamples[1].mTangentMode = eTangentKnot;
    EXPECT_TRUE(Derivative(flags, 0.5f).mValue);
}

// Integer cubic segments: each coefficient is truncated toward zero, then the value and the
// rate at the fraction are truncated again.
TEST(KeyframedDerivative, IntegerCurveSegments) {
    // The count tells how many of the four values become keys; the others are zero fill and are
    // not added.
    struct Case {
        const char* name;
        int values[4];
        int count;
        float time;
        int value, rate;
    };
    // In the first case the end keys are repeated as the missing neighbours. At t = 0.5 the value
    // is -1.25 + 3.75 + 2.5 = 5, and the rate is -7.5 + 15 + 5 = 12.5, truncated to 12.
    const Case cases[] = {
        {"0 0 10 10 at one half", {0, 10}, 2, 0.5f, 5, 12},  // a -10, b 15, c 5: rate 12.5
        {"0 1 2 3 at one half", {0, 1, 2, 3}, 4, 1.5f, 1, 1},  // a 0, b 0, c 1, d 1: value 1.5
        {"at the segment end", {0, 10}, 2, 1.0f, 10, 5},       // a + b + c + d, 3a + 2b + c
    };
    for (const Case& c : cases) {
        KeyframedValue<int> numbers;
        // Keys are one second apart, so time 1.5 in the second case is t = 0.5 between keys 1 and
        // 2, where both outer neighbours are real keys.
        for (int i = 0; i < c.count; ++i)
            numbers.AddSample(float(i), c.values[i], eTangentSmooth);
        ComputedValue<int> value;
        const float one = 1.0f;
        numbers.ComputeValue(&value, nullptr, c.time, &one);
        EXPECT_EQ(value.mValue, c.value) << c.name;
        EXPECT_EQ(Derivative(numbers, c.time).mValue, c.rate) << c.name;
    }
}

TEST(KeyframedDerivative, ClonesAreIndependent) {
    KeyframedValue<float> empty;
    empty.mName = Symbol("fov");
    empty.mFlags = eAdditive;
    empty.mMinVal = -1.0f;
    empty.mMaxVal = 1.0f;
    // A track without keys still has to copy its name, flags and value range.
    AnimationValueInterfaceBase* clone = empty.Clone();
    ASSERT_NE(clone, nullptr);
    // static_cast does no run-time check, so this relies on Clone returning the same type as its
    // source. The caller owns the clone and deletes it through the base pointer.
    auto* copy = static_cast<KeyframedValue<float>*>(static_cast<AnimatedValueInterface<float>*>(clone));
    EXPECT_EQ(copy->mName, Symbol("fov"));
    EXPECT_EQ(copy->mFlags, eAdditive);
    EXPECT_EQ(copy->mMinVal, -1.0f);
    EXPECT_EQ(copy->mMaxVal, 1.0f);
    EXPECT_EQ(copy->GetNumSamples(), 0);
    delete clone;

    // Vertex samples share their blocks until one side writes.
    using Positions = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;
    KeyframedValue<Positions> vertices;
    Positions key;
    // The key must have a block before it is added, because the reference counts below are read
    // from that block.
    ASSERT_NE(key.GetData(), nullptr);
    vertices.AddSample(0.0f, key, eTangentKnot);
    // Counted after AddSample, so the reference held by the source track is already included and
    // the clone accounts for exactly one more.
    const int32_t before = key.GetDataIfAny()->GetRefCount();
    AnimationValueInterfaceBase* verticesClone = vertices.Clone();
    auto* sharing = static_cast<KeyframedValue<Positions>*>(static_cast<AnimatedValueInterface<Positions>*>(verticesClone));
    EXPECT_EQ(key.GetDataIfAny()->GetRefCount(), before + 1);
    EXPECT_EQ(sharing->mSamples[0].mValue.GetDataIfAny(), key.GetDataIfAny());
    // MakeDataUnique parts the clone from the shared block, as has to happen before a write; the
    // source track keeps the block it had.
    sharing->mSamples[0].mValue.MakeDataUnique();
    EXPECT_NE(sharing->mSamples[0].mValue.GetDataIfAny(), vertices.mSamples[0].mValue.GetDataIfAny());
    delete verticesClone;
    // With the clone gone the count is back at its old value, so neither the split nor the
    // destruction left a reference behind.
    EXPECT_EQ(key.GetDataIfAny()->GetRefCount(), before);
}
