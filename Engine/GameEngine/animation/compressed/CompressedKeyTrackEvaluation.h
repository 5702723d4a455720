#pragma once
// Evaluation of a compressed key track of any value type: keys held as three arrays (values,
// ascending times, 2-bit tangent codes whose value plus one is the tangent mode) and read in
// place, with no state kept between calls.
//
// The keys are evaluated as keyframed samples are (containers/KeyframedSamples.h), with two
// differences: a knot key into a stepped key makes a curve, not a line, and the reciprocal
// gap between keys is worked out from the times on each call. So:
//   no keys                  the type's zero value, contribution 0
//   one key, before the      the first key (also for a time that is not a number)
//   first key
//   at or after the last     the last key
//   both keys knot           Lerp(left, right, u), u not clamped
//   left key stepped         the left key
//   otherwise                the Catmull-Rom segment; P0 from the left key's mode (flat: the
//                            right key, smooth: the key before, knot: Lerp(right, left, 2)),
//                            P3 likewise from the right key's mode
// A segment of 1e-4 s or less is evaluated at its start. Locations blend as keyframed
// locations do, but their curve is the default location. The types differ only in their
// ValueInterpolation rules, their zero value and whether an additive result is scaled
// (SetComputedValue).
#include <cstddef>
#include <cstdint>

#include "animation/compressed/BitBuffer.h"
#include "animation/locations/LocationBlending.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "containers/KeyframedSamples.h"
#include "scene/world/LocationInfo.h"

// The curve of a compressed track through four points at u: the type's Catmull-Rom curve,
// except for locations, whose sum is the default location, so that their curve is too.
template <class T>
struct CompressedTrackCurve {
    static T Value(const T& p0, const T& p1, const T& p2, const T& p3, float u) {
        return CatmullRomValue<T>(p0, 0.0f, p1, 0.0f, p2, 0.0f, p3, 0.0f, u);
    }
};
template <>
struct CompressedTrackCurve<LocationInfo> {
    static LocationInfo Value(const LocationInfo&, const LocationInfo&, const LocationInfo&, const LocationInfo&, float) {
        return LocationInfo();
    }
};

// The keys of a compressed track, as EvaluateKeys reads them.
template <class T>
struct CompressedTrackKeys {
    const T* mpValues = nullptr;
    const float* mpTimes = nullptr;
    const uint8_t* mpTangentCodes = nullptr;  // 2 bits per key, least significant first
    int mCount = 0;

    int Count() const { return mCount; }
    float Time(int i) const { return mpTimes[i]; }
    const T& Value(int i) const { return mpValues[i]; }
    int32_t Mode(int i) const {
        const size_t bytes = (2 * static_cast<size_t>(mCount) + 7) / 8;
        return static_cast<int32_t>(BitBuffer::ReadAt(mpTangentCodes, bytes, 2 * static_cast<uint64_t>(i), 2)) + 1;
    }
    float RecipGap(int lo) const {
        const float gap = mpTimes[lo + 1] - mpTimes[lo];
        return gap > kMinKeyGap ? 1.0f / gap : 0.0f;
    }
    static T CurveValue(const T& p0, float, const T& p1, float, const T& p2, float, const T& p3, float, float u) {
        return CompressedTrackCurve<T>::Value(p0, p1, p2, p3, u);
    }
};

// The value of the track's keys at `time`; the track holds at least one key.
template <class T>
T EvaluateCompressedTrack(const CompressedTrackKeys<T>& keys, float time) {
    return EvaluateKeys<T>(keys, time, KnotIntoStepped::eCurve);
}

// Writes the value of `track`'s keys at `time` into `out`: refreshes the track first when it
// needs it; then plain (mValue, *contribution) or, for an additive track, mAdditiveValue
// (scaled below full weight for the types that scale) with contribution 0. Without keys the
// zero value goes out with contribution 0 and `contribution` is not read.
template <class T>
void ComputeCompressedTrackValue(ComputedValue<T>& out, AnimationValueInterfaceBase& track,
                                 const CompressedTrackKeys<T>& keys, float time, const float* contribution) {
    if (keys.mCount == 0) {
        if ((track.mFlags & eNeedsRefresh) != 0)
            track.Refresh();
        SetComputedValue(out, (track.mFlags & eAdditive) != 0, ComputedValueZero<T>::Get(), 0.0f);
        return;
    }
    const T value = EvaluateCompressedTrack<T>(keys, time);
    if ((track.mFlags & eNeedsRefresh) != 0)
        track.Refresh();
    SetComputedValue(out, (track.mFlags & eAdditive) != 0, value, *contribution);
}
