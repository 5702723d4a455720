#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/values/interface/ValueInterpolation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace value_interpolation_test {

namespace {

void ExpectQuaternionNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// A detached handle record of its own, for handles that tell apart.
Handle<PropertySet> NamedHandle(const char* name) {
    return Handle<PropertySet>(new HandleObjectInfo(ResourceAddress(name), GetTypeDescription<PropertySet>(), nullptr, true));
}

}  // namespace

TEST(ValueInterpolation, FloatCurvesAndBlends) {
    // The knot phantoms of keys 0 and 10 make the straight line 10 t.
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
        EXPECT_FLOAT_EQ(CatmullRomValue<float>(-10, 0, 0, 0, 10, 0, 20, 0, t), 10.0f * t);
    // Flat at both ends: 10 (3t^2 - 2t^3).
    struct Case {
        float t, expected;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.25f, 1.5625f}, Case{0.5f, 5.0f}, Case{0.75f, 8.4375f}, Case{1.0f, 10.0f}})
        EXPECT_FLOAT_EQ(CatmullRomValue<float>(10, 0, 0, 0, 10, 0, 0, 0, c.t), c.expected) << c.t;
    // Smooth without neighbours (P0 = P1, P3 = P2): half the straight slope at the ends.
    EXPECT_FLOAT_EQ(CatmullRomValue<float>(0, 0, 0, 0, 10, 0, 10, 0, 0.25f), 2.03125f);
    // The parameter is clamped to [0, 1].
    EXPECT_FLOAT_EQ(CatmullRomValue<float>(3, 0, 0, 0, 10, 0, -4, 0, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(CatmullRomValue<float>(3, 0, 0, 0, 10, 0, -4, 0, 7.0f), 10.0f);
    EXPECT_FLOAT_EQ(CatmullRomValue<float>(3, 0, 0, 0, 10, 0, -4, 0, std::nanf("")), 0.0f);

    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_FLOAT_EQ(Lerp(10.0f, 0.0f, 2.0f), -10.0f);  // the phantom before a segment 0 -> 10
}

TEST(ValueInterpolation, VectorTypesBlendPerComponent) {
    EXPECT_EQ(Lerp(Vector2(0, 4), Vector2(2, 8), 0.5f), Vector2(1, 6));
    EXPECT_EQ(Lerp(Vector3(0, 4, 8), Vector3(2, 8, 0), 0.25f), Vector3(0.5f, 5, 6));
    EXPECT_EQ(Lerp(Vector4(0, 0, 0, 4), Vector4(4, 4, 4, 0), 0.5f), Vector4(2, 2, 2, 2));
    EXPECT_EQ(Lerp(Color(0, 0, 0, 0), Color(1, 0.5f, 0, 1), 0.5f), Color(0.5f, 0.25f, 0, 0.5f));
    EXPECT_EQ(Lerp(Polar(1, 0, 0), Polar(3, 2, -2), 0.5f), Polar(2, 1, -1));

    // Curves per component: a knot line in every component, ends at P1 and P2.
    const Vector3 line = CatmullRomValue<Vector3>(Vector3(-10, 0, 5), 0, Vector3(0, 0, 5), 0, Vector3(10, 0, 5), 0,
                                                  Vector3(20, 0, 5), 0, 0.5f);
    EXPECT_EQ(line, Vector3(5, 0, 5));
    const Color end = CatmullRomValue<Color>(Color(9, 9, 9, 9), 0, Color(1, 2, 3, 4), 0, Color(5, 6, 7, 8), 0,
                                             Color(0, 0, 0, 0), 0, 1.0f);
    EXPECT_EQ(end, Color(5, 6, 7, 8));
    const Polar start = CatmullRomValue<Polar>(Polar(9, 9, 9), 0, Polar(1, 2, 3), 0, Polar(5, 6, 7), 0, Polar(0, 0, 0), 0, 0.0f);
    EXPECT_EQ(start, Polar(1, 2, 3));
}

TEST(ValueInterpolation, Integers) {
    struct Case {
        int a, b;
        float t;
        int expected;
    };
    const Case cases[] = {
        {0, 3, 0.5f, 1},  // 1.5 truncated
        {3, 0, 0.5f, 2},  // 3 + trunc(-1.5)
        {0, 3, 2.0f, 6},
        {3, 0, 2.0f, -3},
        // Differences past 32 bits neither overflow nor wrap.
        {INT32_MIN, INT32_MAX, 1.0f, INT32_MAX},
        {INT32_MAX, INT32_MIN, 2.0f, INT32_MIN},
        {5, 6, std::numeric_limits<float>::quiet_NaN(), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lerp(c.a, c.b, c.t), c.expected) << c.a << " to " << c.b << " at " << c.t;

    // Coefficients truncated to integers, the result truncated: the knot line 0 -> 3.
    EXPECT_EQ(CatmullRomValue<int>(-3, 0, 0, 0, 3, 0, 6, 0, 0.5f), 1);
    EXPECT_EQ(CatmullRomValue<int>(-3, 0, 0, 0, 3, 0, 6, 0, 1.0f), 3);
    // A curve far outside the range saturates.
    EXPECT_EQ(CatmullRomValue<int>(INT32_MIN, 0, INT32_MAX, 0, INT32_MAX, 0, INT32_MIN, 0, 0.5f), INT32_MAX);
}

TEST(ValueInterpolation, UnsignedSixtyFourBit) {
    EXPECT_EQ(Lerp<uint64_t>(0, 4, 0.5f), 2u);
    EXPECT_EQ(Lerp<uint64_t>(4, 0, 0.5f), 2u);    // falling: blends downwards
    EXPECT_EQ(Lerp<uint64_t>(4, 0, 2.0f), 0u);    // below zero: saturates at 0
    EXPECT_EQ(Lerp<uint64_t>(UINT64_MAX - 1, UINT64_MAX, 4.0f), UINT64_MAX);
    EXPECT_EQ(Lerp<uint64_t>(1ull << 40, 3ull << 40, 0.5f), 2ull << 40);
    EXPECT_EQ(CatmullRomValue<uint64_t>(0, 0, 0, 0, 10, 0, 10, 0, 1.0f), 10u);
    EXPECT_EQ(CatmullRomValue<uint64_t>(0, 0, 10, 0, 0, 0, 10, 0, 1.0f), 0u);
}

TEST(ValueInterpolation, BoolSwitchesAtTheMiddle) {
    EXPECT_FALSE(Lerp(false, true, 0.4999f));
    EXPECT_TRUE(Lerp(false, true, 0.5f));
    // Knot left key (phantom false), smooth right key at the end of the track (P3 true).
    EXPECT_FALSE(CatmullRomValue<bool>(false, 0, false, 0, true, 0, true, 0, 0.0f));
    for (float t : {0.001f, 0.25f, 0.5f, 1.0f})
        EXPECT_TRUE(CatmullRomValue<bool>(false, 0, false, 0, true, 0, true, 0, t)) << t;
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_FALSE(CatmullRomValue<bool>(false, 0, false, 0, false, 0, false, 0, t)) << t;
}

TEST(ValueInterpolation, Rotations) {
    const Quaternion quarter(Vector3(0, 1, 0), 1.5707964f);
    // q and -q are one rotation: the shorter arc keeps q.
    const Quaternion negated(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
    ExpectQuaternionNear(Lerp(quarter, negated, 0.5f), quarter);
    // Halfway along the arc from the identity.
    ExpectQuaternionNear(Lerp(Quaternion::kIdentity, quarter, 0.5f), Quaternion(Vector3(0, 1, 0), 0.7853982f));
    // The curve through equal neighbours passes P1 and P2.
    const Quaternion p[4] = {Quaternion::kIdentity, Quaternion::kIdentity, quarter, quarter};
    ExpectQuaternionNear(CatmullRomValue(p[0], 0, p[1], 0, p[2], 0, p[3], 0, 0.0f), Quaternion::kIdentity);
    ExpectQuaternionNear(CatmullRomValue(p[0], 0, p[1], 0, p[2], 0, p[3], 0, 1.0f), quarter);
    ExpectQuaternionNear(CatmullRomValue(p[0], 0, p[1], 0, p[2], 0, p[3], 0, 2.0f), quarter);

    // Transforms: the rotation by slerp, the translation per component.
    const Transform a(Quaternion::kIdentity, Vector3(0, 0, 0));
    const Transform b(quarter, Vector3(4, 0, -4));
    const Transform half = Lerp(a, b, 0.5f);
    ExpectQuaternionNear(half.mRot, Quaternion(Vector3(0, 1, 0), 0.7853982f));
    EXPECT_EQ(half.mTrans, Vector3(2, 0, -2));
}

TEST(ValueInterpolation, DiscreteTypesPickAnEndOrTheirDefault) {
    EXPECT_EQ(Lerp(String("a"), String("b"), 0.4999f), String("a"));
    EXPECT_EQ(Lerp(String("a"), String("b"), 0.5f), String("b"));
    EXPECT_EQ(CatmullRomValue(String("0"), 0, String("1"), 0, String("2"), 0, String("3"), 0, 0.49f), String("1"));
    EXPECT_EQ(CatmullRomValue(String("0"), 0, String("1"), 0, String("2"), 0, String("3"), 0, 0.5f), String("2"));
    EXPECT_EQ(CatmullRomValue(String("0"), 0, String("1"), 0, String("2"), 0, String("3"), 0, 7.0f), String("2"));

    const Symbol s[4] = {Symbol("p0"), Symbol("p1"), Symbol("p2"), Symbol("p3")};
    EXPECT_EQ(Lerp(s[1], s[2], 0.5f), s[2]);
    EXPECT_EQ(Lerp(s[1], s[2], 0.25f), s[1]);
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(CatmullRomValue(s[0], 0, s[1], 0, s[2], 0, s[3], 0, t), s[0]);

    const Handle<PropertySet> h[4] = {NamedHandle("h0.prop"), NamedHandle("h1.prop"), NamedHandle("h2.prop"),
                                      NamedHandle("h3.prop")};
    EXPECT_EQ(Lerp(h[1], h[2], 0.0f).GetHandleObjectInfo(), h[2].GetHandleObjectInfo());
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(CatmullRomValue(h[0], 0, h[1], 0, h[2], 0, h[3], 0, t).GetHandleObjectInfo(), h[3].GetHandleObjectInfo());
}

TEST(ValueInterpolation, StoringResults) {
    { // Plain: the value with the weight as given, even outside [0, 1]; the additive part untouched.
        ComputedValue<float> out;
        out.mAdditiveValue = 9.0f;
        SetComputedValue(out, false, 2.0f, 1.5f);
        EXPECT_EQ(out.mValue, 2.0f);
        EXPECT_EQ(out.mContribution, 1.5f);
        EXPECT_EQ(out.mAdditiveValue, 9.0f);
    }
    { // Additive numbers scale below full weight only.
        struct Case {
            float weight, expected;
        };
        for (const Case& c : {Case{0.5f, 1.0f}, Case{0.99999f, 2.0f}, Case{0.999995f, 2.0f}, Case{1.0f, 2.0f}, Case{0.0f, 0.0f}}) {
            ComputedValue<float> out;
            out.mValue = 7.0f;
            out.mContribution = 3.0f;
            SetComputedValue(out, true, 2.0f, c.weight);
            EXPECT_EQ(out.mAdditiveValue, c.expected) << c.weight;
            EXPECT_EQ(out.mContribution, 0.0f);
            EXPECT_EQ(out.mValue, 7.0f);
        }
    }
    { // Vector3 scales; Vector2 and Color do not.
        ComputedValue<Vector3> v3;
        SetComputedValue(v3, true, Vector3(2, 4, 6), 0.5f);
        EXPECT_EQ(v3.mAdditiveValue, Vector3(1, 2, 3));
        ComputedValue<Vector2> v2;
        SetComputedValue(v2, true, Vector2(2, 2), 0.5f);
        EXPECT_EQ(v2.mAdditiveValue, Vector2(2, 2));
        ComputedValue<Color> color;
        SetComputedValue(color, true, Color(1, 1, 1, 1), 0.25f);
        EXPECT_EQ(color.mAdditiveValue, Color(1, 1, 1, 1));
    }
    { // Rotations slerp from the identity; a transform writes both contributions.
        const Quaternion quarter(Vector3(1, 0, 0), 1.5707964f);
        ComputedValue<Quaternion> rotation;
        SetComputedValue(rotation, true, quarter, 0.0f);
        EXPECT_EQ(rotation.mAdditiveValue, Quaternion::kIdentity);
        ComputedValue<Transform> transform;
        SetComputedValue(transform, true, Transform(quarter, Vector3(2, 0, 0)), 0.5f);
        ExpectQuaternionNear(transform.mAdditiveValue.mRot, Quaternion(Vector3(1, 0, 0), 0.7853982f));
        EXPECT_EQ(transform.mAdditiveValue.mTrans, Vector3(1, 0, 0));
        EXPECT_EQ(transform.mContribution, 0.0f);
        EXPECT_EQ(transform.mRotationContribution, 0.0f);
        SetComputedValue(transform, false, Transform(), 0.75f);
        EXPECT_EQ(transform.mContribution, 0.75f);
        EXPECT_EQ(transform.mRotationContribution, 0.75f);
    }
}

}  // namespace value_interpolation_test
