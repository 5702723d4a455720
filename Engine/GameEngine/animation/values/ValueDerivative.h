#pragma once
// The rate of change of each animated value type, for KeyframedValue<T>::ComputeDerivativeValue.
// A segment between keys lo and hi (d = 1 / (hi time - lo time), t the segment parameter) has
//
//   Zero()                        no segment: outside the keys, one key, a stepped lo key
//   Linear(lo, hi, d, t)          both keys knots: the change per second
//   Curve(p0, p1, p2, p3, t)      otherwise: the derivative of the Catmull-Rom segment through
//                                 the four points, per unit of t (not multiplied by d)
//
//   type                      Linear                          Curve
//   float tuples              (hi - lo) d per component       cubic derivative per component
//   int, uint64               trunc(float(hi - lo) d)         trunc of the cubic derivative
//   bool                      (hi - lo) d != 0                the 0/1 derivative != 0
//   Quaternion                identity near t = 0, else       normalise((3 p0 t + 2 p1) t + p2)
//                             slerp(lo, hi, t)
//   Transform                 rotation as Quaternion;         rotation as Quaternion;
//                             (hi.trans - lo.trans) in lo's   translation curve derivative
//                             frame, times d
//   LocationInfo              rotation (0, 0, 0, d)           the world-space derivative (the
//                                                             default in simplified blending)
//   String                    hi                              empty
//   ScriptEnum, AnimOrChore   hi                              p1
//   handles                   hi                              p3
//   everything else           hi                              p0 (vertex samples made unique,
//                                                             normals renormalised)
//
// Zero is the record's zero value (ComputedValueZero): all components 0, rotations
// (0, 0, 0, 0), empty texts and handles.
#include <array>
#include <cstdint>
#include <type_traits>

#include "animation/locations/LocationBlending.h"
#include "animation/values/ScriptEnum.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "core/text/String.h"
#include "core/math/transforms/Transform.h"
#include "core/math/transforms/TransformSpline.h"

// (3 c0 t + 2 c1) t + c2 of a cubic's coefficients, t clamped to [0, 1].
inline float CubicDerivative(const std::array<float, 4>& c, float t) {
    t = ClampCurveParameter(t);
    return (3.0f * c[0] * t + 2.0f * c[1]) * t + c[2];
}

// The derivative of the cubic through four numbers.
inline float CatmullRomDerivativeOf(float p0, float p1, float p2, float p3, float t) {
    return CubicDerivative(CatmullRomCoefficients(p0, p1, p2, p3), t);
}

// Picks one of the neighbouring values: the discrete types.
template <class T, int kCurvePick>
struct PickedDerivative {
    static T Zero() { return ComputedValueZero<T>::Get(); }
    static T Linear(const T&, const T& hi, float, float) { return hi; }
    static T Curve(const T& p0, const T& p1, const T& p2, const T& p3, float) {
        const T* points[4] = {&p0, &p1, &p2, &p3};
        T value = *points[kCurvePick];
        FinishCurveValue(value);
        return value;
    }
};

// The primary template: the curve answers p0 (Symbol, sound event names, vertex samples).
template <class T, class Enable = void>
struct ValueDerivative : PickedDerivative<T, 0> {};

template <class T>
struct ValueDerivative<T, std::enable_if_t<kIsFloatTuple<T>>> {
    static T Zero() { return ComputedValueZero<T>::Get(); }
    static T Linear(const T& lo, const T& hi, float d, float) {
        auto out = ToFloats(lo);
        const auto h = ToFloats(hi);
        for (int i = 0; i < kFloatCount<T>; ++i)
            out[i] = (h[i] - out[i]) * d;
        return FromFloats<T>(out);
    }
    static T Curve(const T& p0, const T& p1, const T& p2, const T& p3, float t) {
        const auto f0 = ToFloats(p0), f1 = ToFloats(p1), f2 = ToFloats(p2), f3 = ToFloats(p3);
        std::array<float, kFloatCount<T>> out{};
        for (int i = 0; i < kFloatCount<T>; ++i)
            out[i] = CatmullRomDerivativeOf(f0[i], f1[i], f2[i], f3[i], t);
        return FromFloats<T>(out);
    }
};

template <>
struct ValueDerivative<int> {
    static int Zero() { return 0; }
    static int Linear(int lo, int hi, float d, float) {
        const auto difference = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
        return SaturatingFloatToInt<int>(static_cast<float>(difference) * d);
    }
    static int Curve(int p0, int p1, int p2, int p3, float t) {
        auto c = CatmullRomCoefficients(static_cast<float>(p0), static_cast<float>(p1), static_cast<float>(p2),
                                        static_cast<float>(p3));
        for (float& k : c)
            k = static_cast<float>(SaturatingFloatToInt<int>(k));
        return SaturatingFloatToInt<int>(CubicDerivative(c, t));
    }
};

// A falling track has a negative rate, which an unsigned value cannot hold: it saturates to 0.
template <>
struct ValueDerivative<uint64_t> {
    static uint64_t Zero() { return 0; }
    static uint64_t Linear(uint64_t lo, uint64_t hi, float d, float) {
        const float rate = static_cast<float>(hi - lo) * d;
        return rate <= 0.0f ? 0 : SaturatingFloatToInt<uint64_t>(rate);
    }
    static uint64_t Curve(uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3, float t) {
        auto c = CatmullRomCoefficients(static_cast<float>(p0), static_cast<float>(p1), static_cast<float>(p2),
                                        static_cast<float>(p3));
        for (float& k : c)
            k = std::trunc(k);
        const float rate = CubicDerivative(c, t);
        return rate <= 0.0f ? 0 : SaturatingFloatToInt<uint64_t>(rate);
    }
};

template <>
struct ValueDerivative<bool> {
    static bool Zero() { return false; }
    static bool Linear(bool lo, bool hi, float d, float) {
        return (static_cast<float>(hi) - static_cast<float>(lo)) * d != 0.0f;
    }
    static bool Curve(bool p0, bool p1, bool p2, bool p3, float t) {
        auto c = CatmullRomCoefficients(p0 ? 1.0f : 0.0f, p1 ? 1.0f : 0.0f, p2 ? 1.0f : 0.0f, p3 ? 1.0f : 0.0f);
        for (float& k : c)
            k = k != 0.0f ? 1.0f : 0.0f;
        return CubicDerivative(c, t) != 0.0f;
    }
};

template <>
struct ValueDerivative<Quaternion> {
    static Quaternion Zero() { return ComputedValueZero<Quaternion>::Get(); }
    static Quaternion Linear(const Quaternion& lo, const Quaternion& hi, float, float t) {
        if (t >= -1e-6f && t <= 1e-6f)
            return Quaternion::kIdentity;
        Quaternion out;
        Quaternion::Slerp(out, lo, hi, t);
        return out;
    }
    // The four rotations stand where the coefficients would: (3 p0 t + 2 p1) t + p2, normalised.
    static Quaternion Curve(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3,
                            float t) {
        Quaternion q = TransformSpline(Transform(p0, Vector3()), Transform(p1, Vector3()), Transform(p2, Vector3()),
                                       Transform(p3, Vector3()))
                           .RotationDerivative(t);
        q.Normalize();
        return q;
    }
};

template <>
struct ValueDerivative<Transform> {
    static Transform Zero() { return ComputedValueZero<Transform>::Get(); }
    static Transform Linear(const Transform& lo, const Transform& hi, float d, float t) {
        return {ValueDerivative<Quaternion>::Linear(lo.mRot, hi.mRot, d, t), lo.mRot.Conjugate() * (hi.mTrans - lo.mTrans) * d};
    }
    static Transform Curve(const Transform& p0, const Transform& p1, const Transform& p2, const Transform& p3, float t) {
        const TransformSpline spline(p0, p1, p2, p3);
        Quaternion rotation = spline.RotationDerivative(t);
        rotation.Normalize();
        return {rotation, spline.TranslationDerivative(t)};
    }
};

template <>
struct ValueDerivative<String> {
    static String Zero() { return String(); }
    static String Linear(const String&, const String& hi, float, float) { return hi; }
    static String Curve(const String&, const String&, const String&, const String&, float) { return String(); }
};

template <class X>
struct ValueDerivative<Handle<X>> : PickedDerivative<Handle<X>, 3> {};

template <>
struct ValueDerivative<ScriptEnum> : PickedDerivative<ScriptEnum, 1> {};

// A location's change: the difference of two locations is the default location and scaling
// multiplies its seven transform floats, so the linear rate is the rotation (0, 0, 0, d).
template <>
struct ValueDerivative<LocationInfo> {
    static LocationInfo Zero() { return LocationInfo(); }
    static LocationInfo Linear(const LocationInfo&, const LocationInfo&, float d, float) {
        LocationInfo out;
        out.mInitialLocalTransform = Transform(Quaternion(0.0f, 0.0f, 0.0f, d), Vector3());
        return out;
    }
    static LocationInfo Curve(const LocationInfo& p0, const LocationInfo& p1, const LocationInfo& p2,
                              const LocationInfo& p3, float t) {
        return LocationBlending::CatmullRomDerivative(p0, p1, p2, p3, t);
    }
};
