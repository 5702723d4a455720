#pragma once
// The arithmetic that every animated value type gives key evaluation:
//
//   Lerp<T>(a, b, t)            the blend of two neighbouring keys (t not clamped: segments
//                               pass [0, 1), the outer-point rule passes 2.0);
//   CatmullRomCurve<T>          one uniform Catmull-Rom segment through P1 (t = 0) and P2
//                               (t = 1) shaped by P0 and P3; Evaluate clamps t to [0, 1];
//   CatmullRomValue<T>(...)     builds the curve from four points and evaluates it (the key
//                               times are taken and not used: the segment is uniform);
//   SetComputedValue(out, ...)  stores a result into a ComputedValue<T> record;
//   FinishCurveValue(v)         what a curve result of some types needs after evaluation.
//
// Numbers, vectors and colours blend per float component. Rotations blend along the
// shorter arc. Types that cannot blend switch at t = 0.5 or take a fixed pick, and their
// curves run through their own scale and add rules, so that a curve answers one of its
// points or the type's default:
//
//   type                 Lerp(a, b, t)          curve result
//   String               t >= 0.5 ? b : a       u >= 0.5 ? P2 : P1
//   Symbol               t >= 0.5 ? b : a       P0  (v * s = v, a + b = a)
//
// Resource handles add their rules in animation/values/interface/ValueInterpolation.h; the keyframed
// sample track (containers/KeyframedSamples.h) evaluates through these rules.
//
// Integers blend in float and convert back saturating (a blend never wraps around); an
// unsigned 64-bit value that falls between two keys blends on the signed difference, and
// any result outside the unsigned range saturates to it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "containers/ComputedValue.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Polar.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "core/math/transforms/TransformSpline.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

// ---- Helpers ----------------------------------------------------------------------------------

// Weights of at least this count as full: additive results are not scaled.
constexpr float kFullContribution = 0.99999f;

// The uniform Catmull-Rom basis: coefficient k = P0 m[k][0] + P1 m[k][1] + P2 m[k][2] +
// P3 m[k][3], for t^3, t^2, t and 1.
inline constexpr float kCatmullRomBasis[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

// Catmull-Rom coefficients of four floats, each formed as ((P0 m0 + P1 m1) + P2 m2) + P3 m3.
inline std::array<float, 4> CatmullRomCoefficients(float p0, float p1, float p2, float p3) {
    std::array<float, 4> c{};
    for (int k = 0; k < 4; ++k) {
        const float* m = kCatmullRomBasis[k];
        c[k] = ((p0 * m[0] + p1 * m[1]) + p2 * m[2]) + p3 * m[3];
    }
    return c;
}

// ((c0 t + c1) t + c2) t + c3.
inline float EvaluateCubic(const std::array<float, 4>& c, float t) {
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

// The integer nearest zero of `value` in [lowest, highest]; NaN gives 0. Blends never wrap.
template <class Int>
Int SaturatingFloatToInt(float value) {
    if (!(value == value))
        return 0;
    constexpr float kLowest = static_cast<float>(std::numeric_limits<Int>::lowest());
    // The highest value as a float rounds up past the type's range: compare with >=.
    constexpr float kAbove = static_cast<float>(std::numeric_limits<Int>::max());
    if (value <= kLowest)
        return std::numeric_limits<Int>::lowest();
    if (value >= kAbove)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// ---- Types that blend per float component -----------------------------------------------------

template <class T>
inline constexpr bool kIsFloatTuple = std::is_same_v<T, float> || std::is_same_v<T, Vector2> ||
                                      std::is_same_v<T, Vector3> || std::is_same_v<T, Vector4> ||
                                      std::is_same_v<T, Color> || std::is_same_v<T, Polar>;

template <class T>
inline constexpr int kFloatCount = static_cast<int>(sizeof(T) / sizeof(float));

template <class T>
std::array<float, kFloatCount<T>> ToFloats(const T& value) {
    return std::bit_cast<std::array<float, kFloatCount<T>>>(value);
}
template <class T>
T FromFloats(const std::array<float, kFloatCount<T>>& floats) {
    return std::bit_cast<T>(floats);
}

// The per-type rules. The primary template is the float-tuple form.
template <class T, class Enable = void>
struct ValueInterpolation;

template <class T>
struct ValueInterpolation<T, std::enable_if_t<kIsFloatTuple<T>>> {
    static T Lerp(const T& a, const T& b, float t) {
        auto fa = ToFloats(a);
        const auto fb = ToFloats(b);
        for (int i = 0; i < kFloatCount<T>; ++i)
            fa[i] = fa[i] + (fb[i] - fa[i]) * t;
        return FromFloats<T>(fa);
    }
    class Curve {
    public:
        Curve(const T& p0, const T& p1, const T& p2, const T& p3) {
            const auto f0 = ToFloats(p0), f1 = ToFloats(p1), f2 = ToFloats(p2), f3 = ToFloats(p3);
            for (int i = 0; i < kFloatCount<T>; ++i)
                mCoefficients[i] = CatmullRomCoefficients(f0[i], f1[i], f2[i], f3[i]);
        }
        T Evaluate(float t) const {
            t = ClampCurveParameter(t);
            std::array<float, kFloatCount<T>> out{};
            for (int i = 0; i < kFloatCount<T>; ++i)
                out[i] = EvaluateCubic(mCoefficients[i], t);
            return FromFloats<T>(out);
        }

    private:
        std::array<float, 4> mCoefficients[kFloatCount<T>];
    };
};

// Vector3 curves are the shared position curve.
template <>
struct ValueInterpolation<Vector3> {
    static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
    using Curve = Vector3Spline;
};

// ---- Integers --------------------------------------------------------------------------------

// int: a + trunc(t * float(b - a)), the difference taken in 64 bits; curves with float
// coefficients truncated to integers, evaluated in float and truncated.
template <>
struct ValueInterpolation<int> {
    static int Lerp(int a, int b, float t) {
        const float step = t * static_cast<float>(static_cast<int64_t>(b) - a);
        const int64_t sum = static_cast<int64_t>(a) + SaturatingFloatToInt<int64_t>(step);
        return static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
    class Curve {
    public:
        Curve(int p0, int p1, int p2, int p3) {
            const auto c = CatmullRomCoefficients(static_cast<float>(p0), static_cast<float>(p1),
                                                  static_cast<float>(p2), static_cast<float>(p3));
            for (int k = 0; k < 4; ++k)
                mCoefficients[k] = static_cast<float>(SaturatingFloatToInt<int>(c[k]));
        }
        int Evaluate(float t) const { return SaturatingFloatToInt<int>(EvaluateCubic(mCoefficients, ClampCurveParameter(t))); }

    private:
        std::array<float, 4> mCoefficients;
    };
};

// uint64: the difference b - a is taken with its sign (a falling track blends downwards), the
// blend is formed in float, and results saturate to [0, 2^64 - 1]. Curves keep their float
// coefficients (truncated toward zero, as for int) and saturate the result.
template <>
struct ValueInterpolation<uint64_t> {
    static uint64_t Lerp(uint64_t a, uint64_t b, float t) {
        const bool rising = b >= a;
        const float magnitude = static_cast<float>(rising ? b - a : a - b) * t;
        const float step = rising ? magnitude : -magnitude;
        if (!(step == step))
            return a;
        if (step >= 0.0f) {
            const uint64_t up = SaturatingFloatToInt<uint64_t>(step);
            return up > UINT64_MAX - a ? UINT64_MAX : a + up;
        }
        const uint64_t down = SaturatingFloatToInt<uint64_t>(-step);
        return down > a ? 0 : a - down;
    }
    class Curve {
    public:
        Curve(uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3) {
            const auto c = CatmullRomCoefficients(static_cast<float>(p0), static_cast<float>(p1),
                                                  static_cast<float>(p2), static_cast<float>(p3));
            for (int k = 0; k < 4; ++k)
                mCoefficients[k] = std::trunc(c[k]);
        }
        uint64_t Evaluate(float t) const {
            const float value = EvaluateCubic(mCoefficients, ClampCurveParameter(t));
            return value <= 0.0f ? 0 : SaturatingFloatToInt<uint64_t>(value);
        }

    private:
        std::array<float, 4> mCoefficients;
    };
};

// bool: a step at 0.5; curves over 0/1 with coefficients stored as (coefficient != 0).
template <>
struct ValueInterpolation<bool> {
    static bool Lerp(bool a, bool b, float t) { return t >= 0.5f ? b : a; }
    class Curve {
    public:
        Curve(bool p0, bool p1, bool p2, bool p3) {
            const auto c = CatmullRomCoefficients(p0 ? 1.0f : 0.0f, p1 ? 1.0f : 0.0f, p2 ? 1.0f : 0.0f, p3 ? 1.0f : 0.0f);
            for (int k = 0; k < 4; ++k)
                mCoefficients[k] = c[k] != 0.0f ? 1.0f : 0.0f;
        }
        bool Evaluate(float t) const { return EvaluateCubic(mCoefficients, ClampCurveParameter(t)) != 0.0f; }

    private:
        std::array<float, 4> mCoefficients;
    };
};

// ---- Rotations -------------------------------------------------------------------------------

template <>
struct ValueInterpolation<Quaternion> {
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
        Quaternion out;
        Quaternion::Slerp(out, a, b, t);
        return out;
    }
    class Curve {
    public:
        Curve(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3)
            : mPoints{p0, p1, p2, p3} {}
        Quaternion Evaluate(float t) const { return TransformSpline::QuaternionCatmullRom(mPoints, t); }

    private:
        Quaternion mPoints[4];
    };
};

// Transform: the rotation as a Quaternion, the translation as a Vector3.
template <>
struct ValueInterpolation<Transform> {
    static Transform Lerp(const Transform& a, const Transform& b, float t) {
        return {ValueInterpolation<Quaternion>::Lerp(a.mRot, b.mRot, t),
                ValueInterpolation<Vector3>::Lerp(a.mTrans, b.mTrans, t)};
    }
    // The transform curve is the shared TransformSpline.
    using Curve = TransformSpline;
};

// ---- Discrete types --------------------------------------------------------------------------

// Types that switch from the first value to the second at 0.5, and whose curve answers P1 or
// P2 by the same test (u not clamped).
template <class T>
struct SteppedInterpolation {
    static T Lerp(const T& a, const T& b, float t) { return t >= 0.5f ? b : a; }
    class Curve {
    public:
        Curve(const T&, const T& p1, const T& p2, const T&) : mP1(p1), mP2(p2) {}
        T Evaluate(float u) const { return u >= 0.5f ? mP2 : mP1; }

    private:
        T mP1, mP2;
    };
};

template <>
struct ValueInterpolation<String> : SteppedInterpolation<String> {};

// Symbol: scaling keeps the value and addition keeps the left operand, so every coefficient
// of a curve is P0 and so is its value.
template <>
struct ValueInterpolation<Symbol> {
    static Symbol Lerp(const Symbol& a, const Symbol& b, float t) { return t >= 0.5f ? b : a; }
    class Curve {
    public:
        Curve(const Symbol& p0, const Symbol&, const Symbol&, const Symbol&) : mP0(p0) {}
        Symbol Evaluate(float) const { return mP0; }

    private:
        Symbol mP0;
    };
};

// ---- The names used by evaluation ------------------------------------------------------------

template <class T>
T Lerp(const T& a, const T& b, float t) {
    return ValueInterpolation<T>::Lerp(a, b, t);
}

template <class T>
using CatmullRomCurve = typename ValueInterpolation<T>::Curve;

// The curve through the four points evaluated at t; the key times are not used.
template <class T>
T CatmullRomValue(const T& p0, float, const T& p1, float, const T& p2, float, const T& p3, float, float t) {
    return CatmullRomCurve<T>(p0, p1, p2, p3).Evaluate(t);
}

// What a curve result needs before it is stored: rotations are normalised.
template <class T>
void FinishCurveValue(T&) {}
inline void FinishCurveValue(Quaternion& value) {
    value.Normalize();
}
inline void FinishCurveValue(Transform& value) {
    value.mRot.Normalize();
}

// ---- Storing a result -------------------------------------------------------------------------

// An additive result scaled by a weight below full: numbers and Vector3 multiplied, rotations
// blended from the identity; every other type unscaled.
template <class T>
void ScaleAdditiveValue(T&, float) {}
inline void ScaleAdditiveValue(float& value, float weight) {
    value *= weight;
}
inline void ScaleAdditiveValue(Vector3& value, float weight) {
    value *= weight;
}
inline void ScaleAdditiveValue(Quaternion& value, float weight) {
    Quaternion::Slerp(value, Quaternion::kIdentity, value, weight);
}
inline void ScaleAdditiveValue(Transform& value, float weight) {
    ScaleAdditiveValue(value.mRot, weight);
    value.mTrans *= weight;
}

// Stores `value`: an additive value into mAdditiveValue (scaled by `contribution` below full
// weight where the type scales) with contribution 0; a plain one into mValue with
// `contribution`. A transform writes both of its contributions.
template <class T>
void SetComputedValue(ComputedValue<T>& out, bool additive, const T& value, float contribution) {
    if (additive) {
        out.mAdditiveValue = value;
        if (!(contribution >= kFullContribution))
            ScaleAdditiveValue(out.mAdditiveValue, contribution);
        out.mContribution = 0.0f;
        if constexpr (std::is_same_v<T, Transform>)
            out.mRotationContribution = 0.0f;
    } else {
        out.mValue = value;
        out.mContribution = contribution;
        if constexpr (std::is_same_v<T, Transform>)
            out.mRotationContribution = contribution;
    }
}
