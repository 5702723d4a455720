/*
 * Tests conversions between rotation forms, packed rotations and points, and colour transforms.
 * Most cases convert a value, convert it back and compare within a tolerance that reflects what
 * the form loses, while packed words are also compared bit by bit to fix their layout. The rest
 * feed in degenerate input, such as zero quaternions, flat boxes, not-a-number and values out of
 * range, and expect a defined result. The tests share only constants and one helper, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/MathExpect.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/PackedVector3.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

namespace rotation_and_colour_helpers_test {

using math_expect::Near;

namespace {
constexpr float kPi = 3.14159265358979323846f;
const Vector3 kZ(0, 0, 1);
const float kNaN = std::numeric_limits<float>::quiet_NaN();

bool FiniteVector(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

TEST(RotationHelpers, BothEulerConventionsGiveTheirAnglesBack) {
    Quaternion q;
    q.SetEuler(0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(Near(q.GetEuler(), Vector3(0.3f, 0.2f, 0.1f), 1e-5f));
    q.SetEulerZYX(0.3f, 0.2f, 0.1f);
    EXPECT_TRUE(Near(q.GetEulerZYX(), Vector3(0.3f, 0.2f, 0.1f), 1e-5f));
    // Z*Y*X: the turn about X is applied first.
    EXPECT_TRUE(Near(q, Quaternion(kZ, 0.1f) * Quaternion(Vector3(0, 1, 0), 0.2f) * Quaternion(Vector3(1, 0, 0), 0.3f),
                     1e-6f));
    // At the poles of Z*Y*X the turn about X takes the rest.
    q.SetEulerZYX(0.0f, kPi / 2, 0.0f);
    EXPECT_NEAR(q.GetEulerZYX().y, kPi / 2, 1e-5f);
    // This maps forward, +Z, onto the given direction, which the next check confirms by rotating
    // kZ.
    q.SetDirectionZYX(Vector3(1, 0, 0));
    EXPECT_TRUE(Near(q * kZ, Vector3(1, 0, 0), 1e-5f));
    const Quaternion before = q;
    q.SetDirectionZYX(Vector3(2, 0, 0));  // not a unit direction: unchanged
    EXPECT_EQ(q, before);
    // A zero quaternion has no orientation; the angles must be exactly zero, as the tolerance is
    // 0.
    EXPECT_TRUE(Near(Quaternion(0, 0, 0, 0).GetEulerZYX(), Vector3(0, 0, 0), 0.0f));
}

TEST(RotationHelpers, AxisAngleAndRotationVectors) {
    Vector3 axis;
    // Starting at -1 shows that the call really writes the angle 0.
    float angle = -1.0f;
    Quaternion::kIdentity.GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    // The identity has no axis of its own, so +X is the agreed answer and callers still get a unit
    // vector.
    EXPECT_TRUE(Near(axis, Vector3(1, 0, 0), 0.0f));
    Quaternion(kZ, 1.0f).GetAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 1.0f, 1e-5f);
    EXPECT_TRUE(Near(axis, kZ, 1e-5f));
    // With w = 2 an unguarded arc cosine, or the root of 1 - w * w, would be not-a-number.
    Quaternion(0, 0, 0, 2).GetAxisAngle(axis, angle);  // not a rotation: no not-a-number
    EXPECT_TRUE(std::isfinite(angle) && FiniteVector(axis));

    // The one-argument form takes a rotation vector: its direction is the axis and its length the
    // angle in radians.
    const Quaternion quarter(Vector3(0, 0, kPi / 2));
    EXPECT_TRUE(Near(quarter, Quaternion(kZ, kPi / 2), 1e-6f));
    EXPECT_TRUE(Near(quarter.ToRotationVector(), Vector3(0, 0, kPi / 2), 1e-5f));
    // Small angles take the series, and a near-identity has no rotation vector.
    EXPECT_TRUE(Near(Quaternion(Vector3(0.01f, 0, 0)), Quaternion(Vector3(1, 0, 0), 0.01f), 1e-6f));
    // This turn is about 0.0002 radians, and it is dropped to exactly zero rather than returned as
    // a tiny vector.
    EXPECT_TRUE(Near(Quaternion(0.0001f, 0, 0, 1).ToRotationVector(), Vector3(0, 0, 0), 0.0f));
}

TEST(RotationHelpers, ClosenessAndSimilarOrientation) {
    const Quaternion q(kZ, 0.5f);
    EXPECT_TRUE(q.IsNormalized());
    EXPECT_FALSE(Quaternion(0, 0, 0, 2).IsNormalized());
    EXPECT_TRUE(q.IsClose(Quaternion(-q.x, -q.y, -q.z, -q.w), 1.0f));  // the same rotation
    // The two differ by 0.1 radian, about 5.7 degrees, and are refused at tolerance 1, so the
    // tolerance cannot be read as radians.
    EXPECT_FALSE(q.IsClose(Quaternion(kZ, 0.6f), 1.0f));
    EXPECT_TRUE(Quaternion::IsSimilarOrientation(Quaternion::kIdentity, Quaternion(kZ, 0.2f)));
    EXPECT_FALSE(Quaternion::IsSimilarOrientation(Quaternion::kIdentity, Quaternion(kZ, kPi / 2)));
}

TEST(RotationHelpers, SlerpTakesTheShorterArcAndCatmullRomHoldsEqualKeys) {
    const Quaternion q(Vector3(0, 1, 0), 0.8f);
    Quaternion out;
    // Without the sign flip the halves would cancel: 0.5 * q + 0.5 * -q is zero.
    Quaternion::Slerp(out, q, Quaternion(-q.x, -q.y, -q.z, -q.w), 0.5f);
    EXPECT_TRUE(Near(out, q, 1e-6f));
    const Quaternion keys[4] = {q, q, q, q};
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        Quaternion::CatmullRom(keys, out, t);
        EXPECT_TRUE(Near(out, q, 1e-6f)) << t;
    }
    // t is clamped: beyond 1 it stays on the second middle key.
    const Quaternion turning[4] = {Quaternion(kZ, 0.0f), Quaternion(kZ, 0.5f), Quaternion(kZ, 1.0f), Quaternion(kZ, 1.5f)};
    Quaternion atOne, beyond;
    Quaternion::CatmullRom(turning, atOne, 1.0f);
    Quaternion::CatmullRom(turning, beyond, 3.0f);
    EXPECT_TRUE(Near(atOne, turning[2], 1e-5f));
    EXPECT_EQ(atOne, beyond);
}

TEST(RotationHelpers, PackedRotations) {
    const uint32_t identity = Quaternion::kIdentity.Compress32();
    EXPECT_EQ((identity >> 3) & 0x7FFu, 0u);
    EXPECT_EQ(Quaternion::Decompress32(identity), Quaternion::kIdentity);
    const Quaternion q = Quaternion(Vector3(0.48f, -0.6f, 0.64f), 1.1f);
    const Quaternion negated(-q.x, -q.y, -q.z, -q.w);
    // The 32-bit form does not keep which of q and -q was packed, which is harmless for rotating
    // but matters to code that compares components.
    EXPECT_EQ(q.Compress32(), negated.Compress32());
    EXPECT_NE(q.Compress64(), negated.Compress64());
    // Bit 3 of the 64-bit form holds the sign of w; here w is cos(0.55), about 0.85, so it is
    // clear.
    EXPECT_EQ(q.Compress64() & 8u, 0u);
    EXPECT_EQ(negated.Compress64() & 8u, 8u);
    EXPECT_TRUE(Near(Quaternion::Decompress64(q.Compress64()), q, 2e-3f));
    EXPECT_TRUE(Near(Quaternion::Decompress64(negated.Compress64()), negated, 2e-3f));
    EXPECT_TRUE(Near(Quaternion::Decompress32(q.Compress32()), q, 2e-2f));
    // A w field of 0 gives the identity with w's sign.
    EXPECT_EQ(Quaternion::Decompress64(8u), Quaternion(0, 0, 0, -1));
    EXPECT_EQ(Quaternion::Decompress64(Quaternion::kIdentity.Compress64()), Quaternion::kIdentity);
}

TEST(PackedPoints, FieldsOfTheThreeForms) {
    const Vector3 lo(0, 0, 0), hi(1, 1, 1);
    EXPECT_EQ(PackVector3_10_11_11(hi, lo, hi), 0xFFFFFFFFu);
    // x takes the low 10 bits, then y and z take 11 each. Fractions are cut off, not rounded: 0.5
    // * 1023 = 511.5 gives 511 and 0.5 * 2047 = 1023.5 gives 1023.
    EXPECT_EQ(PackVector3_10_11_11(Vector3(0.5f, 0.5f, 0.5f), lo, hi), 511u | 1023u << 10 | 1023u << 21);
    EXPECT_EQ(PackVector3_888(Vector3(0.5f, 1.0f, 0.0f), lo, hi), 127u | 255u << 8);
    EXPECT_EQ(PackVector3_565(hi, lo, hi), 0xFFFFu);
    // The middle field has 6 bits and the outer ones 5: 31.5 becomes 31 and 15.5 becomes 15.
    EXPECT_EQ(PackVector3_565(Vector3(0.5f, 0.5f, 0.5f), lo, hi), 15u | 31u << 5 | 15u << 11);
    EXPECT_TRUE(Near(UnpackVector3_10_11_11(0xFFFFFFFFu, Vector3(-2, 0, 1), Vector3(2, 4, 3)), Vector3(2, 4, 3), 1e-5f));
    // The cut-off fraction is not recovered: 0.5 comes back as 127/255, about 0.498.
    EXPECT_TRUE(Near(UnpackVector3_888(127u | 255u << 8, lo, hi), Vector3(127.0f / 255, 1, 0), 1e-6f));
    // A flat box axis stores 0 and unpacks to its minimum; points outside stay in their field.
    EXPECT_EQ(PackVector3_888(Vector3(3, 0.5f, 0.5f), Vector3(3, 0, 0), Vector3(3, 1, 1)) & 0xFFu, 0u);
    EXPECT_EQ(UnpackVector3_565(0xFFFFu, Vector3(3, 0, 0), Vector3(3, 1, 1)).x, 3.0f);
    // 5 is held to 255, while -5 and not-a-number both store 0, so nothing spills into a
    // neighbouring field.
    EXPECT_EQ(PackVector3_888(Vector3(5, -5, kNaN), lo, hi), 255u);
}

TEST(ColourHelpers, PackingAndTransferFunctions) {
    // Red is the lowest byte and alpha the highest; 0.5 * 255 = 127.5 is cut to 0x7F.
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 1.0f).ToRGBA8(), 0xFF007FFFu);
    EXPECT_EQ(Color(kNaN, 0.0f, 0.0f, 0.0f).ToRGBA8(), 0u);
    EXPECT_EQ(Color(2.0f, 0.0f, 0.0f, 0.0f).ToRGBA8(), 510u & 0xFFu);  // low eight bits, no clamp
    // -255 is 0xFFFFFF01 in two's complement, so its low byte is 1; the huge green must add
    // nothing.
    EXPECT_EQ(Color(-1.0f, 1e30f, 0.0f, 0.0f).ToRGBA8(), 0x01u);  // -255 and a number beyond int32

    Color xyz, lab;
    Color::SRGBToXYZ(Color(1, 1, 1, 0.25f), xyz);
    // XYZ is scaled so that white has Y = 100, and alpha passes through unchanged.
    EXPECT_NEAR(xyz.r, 95.05f, 0.01f);
    EXPECT_NEAR(xyz.g, 100.0f, 0.01f);
    EXPECT_NEAR(xyz.b, 108.9f, 0.01f);
    EXPECT_EQ(xyz.a, 0.25f);
    Color::SRGBToLab(Color(1, 1, 1), lab);
    // The r, g and b members hold L, a and b here; white is the reference, so its a and b are near
    // zero.
    EXPECT_NEAR(lab.r, 100.0f, 0.01f);
    EXPECT_NEAR(lab.g, 0.0f, 0.05f);
    EXPECT_NEAR(lab.b, 0.0f, 0.05f);

    const Color source(0.5f, 0.25f, 1.0f, 0.7f);
    Color rgbm, back;
    Color::EncodeRGBM(source, rgbm, 2.2f, 6.0f);
    // Alpha carries the shared multiplier in 8-bit steps. Such a step is far coarser than the 1e-4
    // allowed below, so the stored colour has to match the rounded multiplier.
    EXPECT_NEAR(rgbm.a * 255.0f, std::round(rgbm.a * 255.0f), 1e-3f);  // a multiple of 1/255
    Color::DecodeRGBM(rgbm, back, 2.2f, 6.0f);
    EXPECT_TRUE(Near(Vector3(back.r, back.g, back.b), Vector3(0.5f, 0.25f, 1.0f), 1e-4f));
    // The source alpha of 0.7 is lost, because the multiplier takes its place.
    EXPECT_EQ(back.a, 1.0f);
    // A range of 0 would mean dividing by zero; the result is black with multiplier 1.
    Color::EncodeRGBM(source, rgbm, 2.2f, 0.0f);
    EXPECT_EQ(rgbm, Color(0, 0, 0, 1));

    Color c(0.2f, 0.4f, 0.8f, 0.5f);
    c.GammaToLinear();
    c.LinearToGamma();
    EXPECT_TRUE(Near(Vector3(c.r, c.g, c.b), Vector3(0.2f, 0.4f, 0.8f), 1e-5f));
    Color negative(-0.5f, 0.0f, 1.0f);
    negative.GammaToLinear();
    // Negative input becomes 0, since a fractional power of a negative number is not-a-number.
    EXPECT_EQ(negative, Color(0.0f, 0.0f, 1.0f));

    Color grey(0.2f, 0.4f, 0.8f);
    // The argument is the share of colour kept, so 0 gives full grey: 0.06 + 0.236 + 0.088 =
    // 0.384.
    grey.Desaturate(0.0f);
    EXPECT_NEAR(grey.r, 0.3f * 0.2f + 0.59f * 0.4f + 0.11f * 0.8f, 1e-6f);
    EXPECT_EQ(grey.r, grey.b);
    Color bright(2.0f, 1.0f, 0.5f, 3.0f);
    bright.NormalizeToUnit();
    // The colour is divided by its largest channel, 2; alpha ends at 1, not at 3 / 2.
    EXPECT_EQ(bright, Color(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_TRUE(Color(1, 2, 3, 4).IsValid());
    EXPECT_FALSE(Color(1, kNaN, 3, 4).IsValid());
    // 1e31 is finite in a float, so validity also sets a limit on size.
    EXPECT_FALSE(Color(1e31f, 0, 0, 0).IsValid());
}

TEST(ColourHelpers, BroadcastSafeLimitsChromaOnly) {
    Color white(1, 1, 1);
    white.MakeBroadcastSafe();
    EXPECT_EQ(white, Color(1, 1, 1));
    Color yellow(1, 1, 0);
    yellow.MakeBroadcastSafe();
    EXPECT_NE(yellow, Color(1, 1, 0));
    // These weights add up to 1, so a grey's luma is its own value and pulling a colour toward
    // that grey leaves luma unchanged.
    const float luma = 0.299f * yellow.r + 0.587f * yellow.g + 0.114f * yellow.b;
    EXPECT_NEAR(luma, 0.299f + 0.587f, 1e-3f);  // the brightness stays
    Color overbright(1.5f, 1.5f, 1.5f);  // a grey above the range has no chroma to give up
    overbright.MakeBroadcastSafe();
    EXPECT_EQ(overbright, Color(1.5f, 1.5f, 1.5f));
}

}  // namespace rotation_and_colour_helpers_test
