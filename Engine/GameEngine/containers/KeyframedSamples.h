#pragma once
// The keys of a keyframed value and what every user of keys does with them: the key record
// (KeyframedValue<T>::Sample is KeyframedValueSample<T>), the stable sort by time, the
// preparation after editing and the evaluation at a time. The animated value
// KeyframedValue<T> (animation/values/KeyframedValue.h) keeps its keys in a
// DCArray<KeyframedValueSample<T>> and runs these functions on it; code below the animation
// layer that only needs a track of keys (the arc-length tables of path curves) uses
// KeyframedSampleTrack<T>, the same array and functions without the animated-value interface.
//
// Whoever adds or moves keys keeps them sorted by time and then prepares them, which derives
// each key's reciprocal gap to the next key and resolves unknown tangent modes; evaluation
// relies on both and never sorts.
//
// Evaluation at a time (EvaluateSamples), for a track of at least one key:
//   - one key, or a time before the first key (or NaN): the first key's value;
//   - at or after the last key: the last key's value (no extrapolation at either end);
//   - otherwise the keys L and R around the time are found by bisection (among keys of equal
//     time the last one at or before the time is L), u = (time - L.time) * L's reciprocal
//     gap, and the segment is
//       linear  when L is a knot and R a knot or stepped: Lerp(L, R, u);
//       held    when L is stepped: L's value;
//       curved  otherwise: the Catmull-Rom segment P0, L, R, P3, where each key's own mode
//               picks the outer point on its side: flat the other key of the segment,
//               smooth the neighbour beyond (or the key itself at an end of the track),
//               anything else the phantom reflection Lerp(other, this, 2) through the key.
// Blends and curves follow the per-type rules of ValueInterpolation<T>.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "containers/DCArray.h"
#include "containers/ValueInterpolation.h"
#include "core/String.h"

// How the segment around a key is shaped.
enum eTangentMode : int32_t {
    eTangentUnknown = 0,  // resolved by PrepareSamples
    eTangentStepped = 1,  // the segment from this key holds its value
    eTangentKnot = 2,     // a segment from a knot into a stepped or knot key is linear
    eTangentSmooth = 3,   // the tangent uses the neighbouring key beyond the segment
    eTangentFlat = 4,     // the tangent is flat
};

// Gaps between keys of this many seconds or less have no reciprocal (0).
constexpr float kMinKeyGap = 1e-4f;

// One key of a keyframed value (KeyframedValue<T>::Sample).
template <class T>
struct KeyframedValueSample {
    float mTime = 0.0f;
    float mRecipTimeToNextSample = 1.0f;  // derived by PrepareSamples; never stored
    bool mbInterpolateToNextKey = true;   // picks the mode of a key whose mode is unknown
    int32_t mTangentMode = eTangentUnknown;
    T mValue = T();
};

template <class T>
using KeyframedSampleArray = DCArray<KeyframedValueSample<T>>;

// Stable sort by time: keys of equal time keep their order.
template <class T>
void SortSamplesByTime(KeyframedSampleArray<T>& samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const KeyframedValueSample<T>& a, const KeyframedValueSample<T>& b) { return a.mTime < b.mTime; });
}

// Derives each key's reciprocal gap to the next (0 for a gap of kMinKeyGap or less, 1.0 on
// the last key) and resolves modes: every bool key becomes stepped; an unknown mode becomes
// stepped for String, else knot or stepped by mbInterpolateToNextKey.
template <class T>
void PrepareSamples(KeyframedSampleArray<T>& samples) {
    const int count = samples.GetSize();
    if (count == 0)
        return;
    for (int i = 0; i + 1 < count; ++i) {
        const float gap = samples[i + 1].mTime - samples[i].mTime;
        samples[i].mRecipTimeToNextSample = gap > kMinKeyGap ? 1.0f / gap : 0.0f;
    }
    samples[count - 1].mRecipTimeToNextSample = 1.0f;
    for (KeyframedValueSample<T>& sample : samples) {
        if constexpr (std::is_same_v<T, bool>)
            sample.mTangentMode = eTangentStepped;
        if (sample.mTangentMode == eTangentUnknown) {
            if constexpr (std::is_same_v<T, String>)
                sample.mTangentMode = eTangentStepped;
            else
                sample.mTangentMode = sample.mbInterpolateToNextKey ? eTangentKnot : eTangentStepped;
        }
    }
}

// The outer points P0 and P3 of the curved segment between keys lo and lo + 1 of `count`:
// each key's own mode picks the point on its side (see the top of this file).
template <class T>
void SampleCurveOuterPoints(const KeyframedValueSample<T>* samples, int count, int lo, T& p0, T& p3) {
    const int hi = lo + 1;
    const KeyframedValueSample<T>& left = samples[lo];
    const KeyframedValueSample<T>& right = samples[hi];
    switch (left.mTangentMode) {
    case eTangentFlat: p0 = right.mValue; break;
    case eTangentSmooth: p0 = lo >= 1 ? samples[lo - 1].mValue : left.mValue; break;
    default: p0 = Lerp<T>(right.mValue, left.mValue, 2.0f); break;
    }
    switch (right.mTangentMode) {
    case eTangentFlat: p3 = left.mValue; break;
    case eTangentSmooth: p3 = hi + 1 < count ? samples[hi + 1].mValue : right.mValue; break;
    default: p3 = Lerp<T>(left.mValue, right.mValue, 2.0f); break;
    }
}

// The curved segment between keys lo and lo + 1 of `count` at u.
template <class T>
T EvaluateSampleCurve(const KeyframedValueSample<T>* samples, int count, int lo, float u) {
    const int hi = lo + 1;
    const KeyframedValueSample<T>& left = samples[lo];
    const KeyframedValueSample<T>& right = samples[hi];
    T p0, p3;
    SampleCurveOuterPoints(samples, count, lo, p0, p3);
    const float time0 = lo >= 1 ? samples[lo - 1].mTime : left.mTime;
    const float time3 = hi + 1 < count ? samples[hi + 1].mTime : right.mTime;
    T value = CatmullRomValue<T>(p0, time0, left.mValue, left.mTime, right.mValue, right.mTime, p3, time3, u);
    FinishCurveValue(value);
    return value;
}

// The value of prepared, sorted keys at `time` (see the top of this file); `samples` holds
// `count` keys, at least one.
template <class T>
T EvaluateSamples(const KeyframedValueSample<T>* samples, int count, float time) {
    if (count == 1 || !(time >= samples[0].mTime))
        return samples[0].mValue;
    if (time >= samples[count - 1].mTime)
        return samples[count - 1].mValue;
    int lo = 0;
    int hi = count - 1;
    do {
        const int mid = (lo + hi) / 2;
        if (time >= samples[mid].mTime)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    const KeyframedValueSample<T>& left = samples[lo];
    const KeyframedValueSample<T>& right = samples[hi];
    const float u = (time - left.mTime) * left.mRecipTimeToNextSample;
    const bool rightEndsLine = right.mTangentMode == eTangentStepped || right.mTangentMode == eTangentKnot;
    if (left.mTangentMode == eTangentKnot && rightEndsLine)
        return Lerp<T>(left.mValue, right.mValue, u);
    if (left.mTangentMode == eTangentStepped)
        return left.mValue;
    return EvaluateSampleCurve(samples, count, lo, u);
}

// A bare track of keys: the keys of a KeyframedValue<T> without its name, flags, limits and
// animated-value interface.
template <class T>
class KeyframedSampleTrack {
public:
    using Sample = KeyframedValueSample<T>;

    int GetNumSamples() const { return mSamples.GetSize(); }
    const Sample& GetSample(int index) const { return mSamples[index]; }
    void ClearSamples() { mSamples.Truncate(0); }

    // Appends `sample` unsorted, growing the storage by at least 4. False without memory.
    bool AppendSample(const Sample& sample) {
        Sample* added = mSamples.AddElement();
        if (added == nullptr)
            return false;
        *added = sample;
        return true;
    }
    void SortSamples() { SortSamplesByTime<T>(mSamples); }
    void PrepareSamples() { ::PrepareSamples<T>(mSamples); }
    // The value at `time`; T's zero without keys.
    T ComputeValue(float time) const {
        return mSamples.IsEmpty() ? T() : EvaluateSamples(mSamples.GetData(), mSamples.GetSize(), time);
    }

    KeyframedSampleArray<T> mSamples;
};
