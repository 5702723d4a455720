#pragma once
// Evaluation of a compressed vector, rotation or transform track at a time: the time decoder
// finds the key segment [c, c + 1], the value decoder brings keys c - 1 .. c + 2 into its
// window (restarting when the segment lies behind it), and the segment is interpolated with
// the tangent modes of its two keys, exactly as the keyframed track the keys came from:
//   both knot      the two-key blend Lerp<T>
//   c stepped      key c
//   otherwise      the Catmull-Rom segment; P0 is key c + 1 (c flat), key c - 1 (c smooth) or
//                  key c mirrored about key c + 1; P3 likewise from key c + 1's mode.
// Both decoders are the caller's, so each controller can keep its own.
#include <cstdint>

#include "animation/compressed/CompressedKeyTimes.h"
#include "animation/compressed/CompressedValueDecoder.h"
#include "containers/ValueInterpolation.h"
#include "core/math/transforms/Transform.h"

namespace compressed_keys {

// Tangent codes as stored: the tangent mode is the code plus one.
enum TangentCode : uint32_t { eStepped = 0, eKnot = 1, eSmooth = 2, eFlat = 3 };

inline void FromComponents(const float* p, Vector3& out) { out = Vector3(p[0], p[1], p[2]); }
inline void FromComponents(const float* p, Quaternion& out) {
    out = Quaternion(p[0], p[1], p[2], p[3]);
}
inline void FromComponents(const float* p, Transform& out) {
    out = Transform(Quaternion(p[0], p[1], p[2], p[3]), Vector3(p[4], p[5], p[6]));
}

template <class T>
T KeyValue(const CompressedValueDecoder& values, int32_t key) {
    T out;
    FromComponents(values.GetKey(key), out);
    return out;
}

// The value of the track at time; the caller has checked the track has keys.
template <class T>
T EvaluateCompressedKeys(CompressedKeyTimes& times, CompressedValueDecoder& values, float time) {
    const int32_t keyCount = values.GetKeyCount();
    float t0 = 0.0f, t1 = 0.0f;
    const int32_t c = times.Seek(time, keyCount, t0, t1);
    if (c + 2 < values.GetLastKey())
        values.Restart();
    values.DecodeUntil(c + 2);

    float u = time - t0;
    if (u < 0.0f)
        u = 0.0f;
    if (t1 != t0)
        u = u / (t1 - t0);
    else if (u > 1.0f)
        u = 1.0f;

    const uint32_t codeC = values.GetTangentCode(c);
    const uint32_t codeC1 = values.GetTangentCode(c + 1);
    const T keyC = KeyValue<T>(values, c);
    const T keyC1 = KeyValue<T>(values, c + 1);
    if (codeC == eKnot && codeC1 == eKnot)
        return Lerp<T>(keyC, keyC1, u);
    if (codeC == eStepped)
        return keyC;
    const T p0 = codeC == eFlat     ? keyC1
                 : codeC == eSmooth ? KeyValue<T>(values, c - 1)
                                    : Lerp<T>(keyC1, keyC, 2.0f);
    const T p3 = codeC1 == eFlat     ? keyC
                 : codeC1 == eSmooth ? KeyValue<T>(values, c + 2)
                                     : Lerp<T>(keyC, keyC1, 2.0f);
    T result = CatmullRomValue<T>(p0, 0.0f, keyC, 0.0f, keyC1, 0.0f, p3, 0.0f, u);
    FinishCurveValue(result);
    return result;
}

}  // namespace compressed_keys
