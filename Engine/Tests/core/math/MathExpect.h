/*
 * Compares vectors, quaternions and matrices component by component against an absolute tolerance.
 * The result is a gtest assertion result instead of a bool, so a failed expectation prints the
 * values that differ. Quaternions are compared through the Vector4 overload, and the others test
 * their components with Close.
 */
#pragma once
// Component-wise float comparisons for the math tests, as gtest predicates:
// EXPECT_TRUE(Near(a, b, 1e-6f)).
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

namespace math_expect {

// The bound is inclusive. A NaN on either side fails, and so do two equal infinities, since their
// difference is NaN.
inline bool Close(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance) {
    if (Close(a.x, b.x, tolerance) && Close(a.y, b.y, tolerance) && Close(a.z, b.z, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult Near(const Vector4& a, const Vector4& b, float tolerance) {
    if (Close(a.x, b.x, tolerance) && Close(a.y, b.y, tolerance) && Close(a.z, b.z, tolerance) &&
        Close(a.w, b.w, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The signs count: q and -q describe the same rotation but are reported as different.
inline ::testing::AssertionResult Near(const Quaternion& a, const Quaternion& b, float tolerance) {
    return Near(Vector4(a.x, a.y, a.z, a.w), Vector4(b.x, b.y, b.z, b.w), tolerance);
}

// Stops at the first mismatch in row order, so the message names one element even if several
// differ.
inline ::testing::AssertionResult Near(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!Close(a.m[i][j], b.m[i][j], tolerance))
                return ::testing::AssertionFailure()
                       << "m[" << i << "][" << j << "] " << a.m[i][j] << " vs " << b.m[i][j];
    return ::testing::AssertionSuccess();
}

// A matrix from its 16 elements in storage (row) order.
inline Matrix4 Rows(const float (&e)[16]) {
    Matrix4 out;
    // Element 6, for example, lands in m[1][2].
    for (int i = 0; i < 16; ++i)
        out.m[i / 4][i % 4] = e[i];
    return out;
}

}  // namespace math_expect
