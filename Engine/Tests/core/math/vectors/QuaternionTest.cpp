#include <gtest/gtest.h>

#include <cmath>

#include "core/math/MathExpect.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

namespace quaternion_test {

using math_expect::Near;

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfSqrt2 = 0.70710678f;
const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
}  // namespace

TEST(Vector3, CrossIsRightHandedAndNormalizeKeepsShortVectors) {
    EXPECT_EQ(Vector3::Cross(kX, kY), kZ);
    EXPECT_EQ(Vector3::Cross(kY, kZ), kX);
    EXPECT_EQ(Vector3::Cross(kZ, kX), kY);

    Vector3 v(3, 0, 4);
    v.Normalize();
    EXPECT_TRUE(Near(v, Vector3(0.6f, 0, 0.8f), 1e-7f));
    // Squared length 1e-22 is below the 1e-20 threshold: unchanged; zero stays zero.
    for (Vector3 shortVector : {Vector3(1e-11f, 0, 0), Vector3()}) {
        const Vector3 before = shortVector;
        shortVector.Normalize();
        EXPECT_EQ(shortVector, before);
    }
}

TEST(Vector3, SetLengthReturnsThePreviousLength) {
    Vector3 v(0, 3, 4);
    EXPECT_FLOAT_EQ(v.SetLength(10), 5);
    EXPECT_TRUE(Near(v, Vector3(0, 6, 8), 1e-6f));
    Vector3 zero;
    EXPECT_FLOAT_EQ(zero.SetLength(2), 1);  // too short: counts as length 1
    EXPECT_EQ(zero, Vector3());
}

TEST(Quaternion, HamiltonProductOfTheUnitAxes) {
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const struct { Quaternion a, b, product; } cases[] = {
        {i, j, k}, {j, k, i}, {k, i, j},
        {j, i, Quaternion(0, 0, -1, 0)},
        {i, i, Quaternion(0, 0, 0, -1)},
        {Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Quaternion(24, 48, 48, -6)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a * c.b, c.product);
    Quaternion q = i;
    q *= j;
    EXPECT_EQ(q, k);  // in place, other on the right
}

TEST(Quaternion, RotatesVectorsRightHanded) {
    const struct { Vector3 axis; Vector3 v; Vector3 rotated; } cases[] = {
        {kY, kX, Vector3(0, 0, -1)},   // a quarter turn about up takes +X to -Z
        {kY, kZ, kX},                  // and forward to +X
        {kZ, kX, kY},
        {kX, kY, kZ},
    };
    for (const auto& c : cases) {
        const Quaternion q(c.axis, kPi / 2);
        EXPECT_TRUE(Near(q * c.v, c.rotated, 1e-6f));
        Vector3 inPlace = c.v;
        inPlace.RotateByQuaternion(q);
        EXPECT_TRUE(Near(inPlace, c.rotated, 1e-6f));
    }
    // The axis-angle form is (n sin(a/2), cos(a/2)).
    EXPECT_TRUE(Near(Quaternion(kY, kPi / 2), Quaternion(0, kHalfSqrt2, 0, kHalfSqrt2), 1e-7f));
}

TEST(Quaternion, ProductRotatesByTheRightOperandFirst) {
    const Quaternion aboutZ(kZ, kPi / 2), aboutX(kX, kPi / 2);
    // +Y: about X first gives +Z, which the turn about Z keeps.
    EXPECT_TRUE(Near((aboutZ * aboutX) * kY, kZ, 1e-6f));
    EXPECT_TRUE(Near((aboutZ * aboutX) * kY, aboutZ * (aboutX * kY), 1e-6f));
    // The other order: about Z gives -X, which the turn about X keeps.
    EXPECT_TRUE(Near((aboutX * aboutZ) * kY, Vector3(-1, 0, 0), 1e-6f));
}

TEST(Quaternion, NormalizeFallsBackToIdentity) {
    const struct { Quaternion in, out; } cases[] = {
        {Quaternion(0, 0, 0, 2), Quaternion(0, 0, 0, 1)},
        {Quaternion(3, 0, 4, 0), Quaternion(0.6f, 0, 0.8f, 0)},
        {Quaternion(1e-11f, 0, 0, 0), Quaternion::kIdentity},   // squared length below 1e-20
        {Quaternion(0, 0, 0, 0), Quaternion::kIdentity},
    };
    for (const auto& c : cases) {
        Quaternion q = c.in;
        q.Normalize();
        EXPECT_TRUE(Near(q, c.out, 1e-7f));
    }
}

TEST(Quaternion, NlerpFlipsTheFirstOperand) {
    const Quaternion quarter(kY, kPi / 2);
    Quaternion out;
    Quaternion::Nlerp(out, Quaternion::kIdentity, quarter, 0.5f);
    EXPECT_TRUE(Near(out, Quaternion(kY, kPi / 4), 1e-6f));
    Quaternion::Nlerp(out, Quaternion(0, 0, 0, 2), quarter, 0);
    EXPECT_EQ(out, Quaternion::kIdentity);  // normalised
    Quaternion::Nlerp(out, Quaternion::kIdentity, quarter, 1);
    EXPECT_TRUE(Near(out, quarter, 1e-7f));
    // Negative dot: t = 0 gives -q1, t = 1 gives q2 itself.
    const Quaternion negated(0, 0, 0, -1);
    Quaternion::Nlerp(out, Quaternion::kIdentity, negated, 0);
    EXPECT_EQ(out, negated);
    Quaternion::Nlerp(out, quarter, Quaternion(0, -kHalfSqrt2, 0, -kHalfSqrt2), 1);
    EXPECT_TRUE(Near(out, Quaternion(0, -kHalfSqrt2, 0, -kHalfSqrt2), 1e-7f));
}

TEST(Quaternion, SlerpEndpointsAndArc) {
    const Quaternion from(kX, 0.3f), to(kZ, 1.2f);
    Quaternion out;
    Quaternion::Slerp(out, from, to, 0);
    EXPECT_EQ(out, from);  // exactly
    Quaternion::Slerp(out, from, to, 1);
    EXPECT_TRUE(Near(out, to, 1e-6f));
    // Half way along a quarter turn is an eighth turn; t = 2 extrapolates to a half turn.
    const Quaternion quarter(kZ, kPi / 2);
    Quaternion::Slerp(out, Quaternion::kIdentity, quarter, 0.5f);
    EXPECT_TRUE(Near(out, Quaternion(kZ, kPi / 4), 1e-6f));
    Quaternion::Slerp(out, Quaternion::kIdentity, quarter, 2);
    EXPECT_TRUE(Near(out, Quaternion(kZ, kPi), 1e-6f));
    // The shorter arc: the negated target gives the same result.
    Quaternion viaNegated;
    Quaternion::Slerp(viaNegated, Quaternion::kIdentity, Quaternion(0, 0, -kHalfSqrt2, -kHalfSqrt2), 0.5f);
    EXPECT_TRUE(Near(viaNegated, Quaternion(kZ, kPi / 4), 1e-6f));
    // From the identity at weight 0 stays the identity, even toward a zero quaternion.
    Quaternion::Slerp(out, Quaternion::kIdentity, Quaternion(0, 0, 0, 0), 0);
    EXPECT_EQ(out, Quaternion::kIdentity);
}

TEST(Quaternion, SlerpNearlyEqualUsesLinearWeightsAndMayAlias) {
    const Quaternion a(0, 0, 0, 1), b(0, 0, 1e-4f, 1);   // 1 - dot is 0 in float
    Quaternion out;
    Quaternion::Slerp(out, a, b, 0.25f);
    EXPECT_EQ(out, Quaternion(0, 0, 0.25f * 1e-4f, 1));   // not normalised
    Quaternion q = Quaternion::kIdentity;
    const Quaternion quarter(kZ, kPi / 2);
    QuatSlerp(q, quarter, 0.5f, q);   // output is the first input
    EXPECT_TRUE(Near(q, Quaternion(kZ, kPi / 4), 1e-6f));
}

// The slerp's weights come from a series at small angles and from polynomials beyond (no libm
// call) for 0 <= t <= 1: against the blend in double precision of the same inputs, across
// angles from just above the linear threshold through the series' limit (between 0.45 and
// 0.46) to the widest shorter arc, on both sides of the hemisphere.
TEST(Quaternion, SlerpStaysCloseToTheExactBlendBetweenItsEnds) {
    const Vector3 axes[] = {kX, Vector3(0.48f, -0.6f, 0.64f), Vector3(-0.36f, 0.48f, 0.8f)};
    const float halfAngles[] = {1.5e-3f, 0.01f, 0.2f, 0.45f, 0.46f, 0.7f, 1.2f, kPi / 2 - 1e-3f};
    float largest = 0.0f;
    for (const Vector3& axis : axes) {
        for (float halfAngle : halfAngles) {
            for (float sign : {1.0f, -1.0f}) {
                const Quaternion from(kZ, 0.4f * float(&axis - axes));
                const Quaternion turn(axis, 2.0f * halfAngle);
                Quaternion to = turn * from;
                to = Quaternion(to.x * sign, to.y * sign, to.z * sign, to.w * sign);
                double cosine = double(from.x) * to.x + double(from.y) * to.y + double(from.z) * to.z +
                                double(from.w) * to.w;
                const double s = cosine < 0.0 ? -1.0 : 1.0;
                cosine *= s;
                const double theta = std::acos(cosine);
                for (float t : {0.0f, 0.1f, 0.5f, 0.73f, 1.0f}) {
                    const double a = std::sin((1.0 - t) * theta) / std::sin(theta);
                    const double b = s * std::sin(t * theta) / std::sin(theta);
                    Quaternion out;
                    Quaternion::Slerp(out, from, to, t);
                    const double exact[4] = {a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z,
                                             a * from.w + b * to.w};
                    const float got[4] = {out.x, out.y, out.z, out.w};
                    for (int c = 0; c < 4; ++c)
                        largest = std::fmax(largest, float(std::fabs(got[c] - exact[c])));
                    if (t == 0.0f) {
                        EXPECT_EQ(out, from);
                    }
                }
            }
        }
    }
    EXPECT_LE(largest, 2.5e-7f);  // about two steps of a float near 1
}

TEST(Quaternion, EulerAnglesComposeYawRollPitch) {
    Quaternion q;
    q.SetEuler(0.3f, -0.7f, 0.4f);
    const Quaternion expected = Quaternion(kY, -0.7f) * Quaternion(kZ, 0.4f) * Quaternion(kX, 0.3f);
    EXPECT_TRUE(Near(q, expected, 1e-6f));
    EXPECT_TRUE(Near(q.GetEuler(), Vector3(0.3f, -0.7f, 0.4f), 1e-5f));
    // At the pole the roll is +-pi/2 and the turn about Y takes the rest.
    q.SetEuler(0, 0.5f, kPi / 2);
    EXPECT_TRUE(Near(q.GetEuler(), Vector3(0, 0.5f, kPi / 2), 1e-5f));
    q.SetEuler(0, 0.5f, -kPi / 2);
    EXPECT_TRUE(Near(q.GetEuler(), Vector3(0, 0.5f, -kPi / 2), 1e-5f));
}

TEST(Quaternion, SetDirectionTurnsForwardOntoTheDirection) {
    for (const Vector3 d : {Vector3(1.0f / 3, 2.0f / 3, 2.0f / 3), kX, Vector3(0, 0, -1), Vector3(0, 1, 0)}) {
        Quaternion q;
        q.SetDirection(d);
        EXPECT_TRUE(Near(q * kZ, d, 1e-6f));
    }
    { // Not a unit vector: unchanged.
        Quaternion q(1, 2, 3, 4);
        q.SetDirection(Vector3(0, 0, 2));
        EXPECT_EQ(q, Quaternion(1, 2, 3, 4));
    }
    { // Within the tolerance but a hair above 1 in y: still defined.
        Quaternion q;
        q.SetDirection(Vector3(0, 1.0000005f, 0));
        EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.w));
    }
}

TEST(Quaternion, PackedWords) {
    // Words written by hand from the layout: signs, w field, direction index. The form keeps
    // about two decimals near the poles of its direction rings (its own sine series).
    struct Word {
        Quaternion rotation;
        uint32_t word;
    };
    const float half = 0.70710678f;
    const Word words[] = {
        {Quaternion::kIdentity, 0u},
        {Quaternion(1, 0, 0, 0), (2047u << 3) | (260100u << 14)},                  // half turn about x
        {Quaternion(half, 0, 0, half), (1107u << 3) | (260100u << 14)},            // quarter turn about x
        {Quaternion(0, -half, 0, half), 2u | (1107u << 3) | (0u << 14)},           // about -y: ring 0
        {Quaternion(-half, 0, 0, -half), (1107u << 3) | (260100u << 14)},          // -q packs as q
    };
    for (const Word& w : words) {
        EXPECT_EQ(w.rotation.Compress32(), w.word) << w.rotation.x << " " << w.rotation.y << " " << w.rotation.z;
        if (w.rotation.w < 0.0f)
            continue;
        const Quaternion back = Quaternion::Decompress32(w.word);
        EXPECT_NEAR(back.x, w.rotation.x, 1.5e-2f);
        EXPECT_NEAR(back.y, w.rotation.y, 1.5e-2f);
        EXPECT_NEAR(back.z, w.rotation.z, 1.5e-2f);
        EXPECT_NEAR(back.w, w.rotation.w, 1.5e-2f);
    }
    // Any rotation comes back as nearly the same rotation (or its negation).
    Quaternion q;
    q.SetEuler(0.3f, -1.1f, 2.0f);
    const Quaternion back = Quaternion::Decompress32(q.Compress32());
    EXPECT_NEAR(std::fabs(Quaternion::Dot(back, q)), 1.0f, 1e-3f);
    EXPECT_EQ(Quaternion::Decompress32(0x12345u & ~(0x7FFu << 3)), Quaternion::kIdentity);  // w field 0
}

}  // namespace quaternion_test
