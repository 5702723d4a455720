// Numeric helpers: root finding, dequantisation, spherical directions and the float-to-half
// conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/numbers/NumericHelpers.h"

TEST(NumericHelpers, QuadraticRoots) {
    float x1 = 7.0f, x2 = 7.0f;
    // The zero linear term takes the positive branch: q = -2, so -2 first.
    ASSERT_TRUE(SolveQuadratic(1.0f, 0.0f, -4.0f, x1, x2));
    EXPECT_EQ(x1, -2.0f);
    EXPECT_EQ(x2, 2.0f);
    // A double root counts as none, and a negative discriminant too; the outputs stay.
    EXPECT_FALSE(SolveQuadratic(1.0f, 2.0f, 1.0f, x1, x2));
    EXPECT_FALSE(SolveQuadratic(1.0f, 0.0f, 1.0f, x1, x2));
    EXPECT_EQ(x1, -2.0f);
    // x^2 - 3x + 2: q = -(-3 - 1) / 2 = 2, so 2 then 1.
    ASSERT_TRUE(SolveQuadratic(1.0f, -3.0f, 2.0f, x1, x2));
    EXPECT_FLOAT_EQ(x1, 2.0f);
    EXPECT_FLOAT_EQ(x2, 1.0f);
}

TEST(NumericHelpers, CubicRoots) {
    const struct {
        float mA, mB, mC, mD;
        int32_t mCount;
        float mRoots[3];
    } rows[] = {
        {-6.0f, 11.0f, -6.0f, 1.0f, 3, {3.0f, 2.0f, 1.0f}},   // x^3 - 6x^2 + 11x - 6
        {2.0f, -3.0f, 0.0f, 1.0f, 2, {-2.0f, 1.0f, 0.0f}},    // double root at 1
        {0.0f, 0.0f, 0.0f, 1.0f, 1, {0.0f, 0.0f, 0.0f}},      // triple root at 0
        {-8.0f, 0.0f, 0.0f, 1.0f, 1, {2.0f, 0.0f, 0.0f}},     // x^3 - 8: one real root
        {16.0f, 0.0f, 0.0f, 2.0f, 1, {-2.0f, 0.0f, 0.0f}},    // 2x^3 + 16, normalised first
        {-1.0f, 3.0f, -3.0f, 1.0f, 1, {1.0f, 0.0f, 0.0f}},    // (x - 1)^3: shifted triple root
    };
    for (const auto& row : rows) {
        float x[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(SolveCubic(row.mA, row.mB, row.mC, row.mD, x[0], x[1], x[2]), row.mCount) << row.mA;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], row.mRoots[i], 2e-5f) << row.mA << " root " << i;
    }
}

TEST(NumericHelpers, DequantizeAndDirections) {
    EXPECT_EQ(DequantizeFloat(1023, 10, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(DequantizeFloat(0, 10, 1.0f, 0.0f), 0.0f);  // bounds swapped
    EXPECT_EQ(DequantizeFloat(0xFFFFFC00u | 511u, 10, -1.0f, 1.0f), DequantizeFloat(511, 10, -1.0f, 1.0f));
    EXPECT_NEAR(DequantizeFloat(2, 2, 10.0f, 40.0f), 30.0f, 1e-5f);
    EXPECT_EQ(DequantizeFloat(0xFFFFFFFFu, 32, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(DequantizeFloat(0xFFFFFFFFu, 0, 0.0f, 2.0f), 2.0f);  // no bits: all 32

    const Vector3 up = DirectionFromSpherical(1.0f, 0.0f);
    EXPECT_EQ(up, Vector3(0.0f, 0.0f, 1.0f));
    const Vector3 y = DirectionFromSpherical(1.5707964f, 1.5707964f);
    EXPECT_NEAR(y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(y.y, 1.0f, 1e-6f);
    EXPECT_NEAR(y.z, 0.0f, 1e-6f);
}

TEST(NumericHelpers, FloatToHalf) {
    const struct {
        float mValue;
        uint16_t mHalf;
    } rows[] = {
        {1.0f, 0x3C00},     {65520.0f, 0x7C00},  {-0.0f, 0x8000},   {5.96e-8f, 0x0001},
        {0.0f, 0x0000},     {-2.0f, 0xC000},     {65504.0f, 0x7BFF}, {6.1035156e-5f, 0x0400},  // smallest normal
        {0.5f, 0x3800},     {1e-10f, 0x0000},    {-1e10f, 0xFC00},  {1.0009766f, 0x3C01},
        {1.00048828125f, 0x3C00},  // halfway between 0x3C00 and 0x3C01: to even
        {1.00146484375f, 0x3C02},  // halfway between 0x3C01 and 0x3C02: to even
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
        {2.9802322e-8f, 0x0000},   // 2^-25, halfway to the smallest denormal: to even
    };
    for (const auto& row : rows)
        EXPECT_EQ(FloatToHalf(row.mValue), row.mHalf) << row.mValue;
}

// Every half that is not a NaN reads back to a float that packs to it again; a NaN stays a NaN.
TEST(NumericHelpers, HalfToFloatIsExact) {
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604645e-8f);  // the smallest denormal, 2^-24
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    for (uint32_t half = 0; half <= 0xFFFFu; ++half) {
        const float value = HalfToFloat(uint16_t(half));
        if ((half & 0x7C00u) == 0x7C00u && (half & 0x3FFu) != 0)
            EXPECT_TRUE(std::isnan(value)) << half;
        else
            EXPECT_EQ(FloatToHalf(value), half) << half;
    }
}
