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
//       linear  when L is a knot and R a knot or stepped: Lerp(L, R, u) (compressed key
//               tracks, KnotIntoStepped::eCurve, draw knot into stepped as a curve);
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
#include "core/text/String.h"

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

// Which segment a knot key makes into a stepped key. Keyframed values draw it as a line;
// compressed key tracks, whose keys came through another tool, draw it as a curve (only two
// knots make a line there).
enum class KnotIntoStepped { eLinear, eCurve };

// The keys of prepared keyframed samples, as EvaluateKeys reads them. Any other kind of key
// storage supplies the same six operations.
template <class T>
struct KeyframedSampleKeys {
    const KeyframedValueSample<T>* mpSamples;
    int mCount;

    int Count() const { return mCount; }
    float Time(int i) const { return mpSamples[i].mTime; }
    const T& Value(int i) const { return mpSamples[i].mValue; }
    int32_t Mode(int i) const { return mpSamples[i].mTangentMode; }
    // 1 / (Time(lo + 1) - Time(lo)), or 0 for a gap of kMinKeyGap or less.
    float RecipGap(int lo) const { return mpSamples[lo].mRecipTimeToNextSample; }
    // The curve through four points (with their key times) at u.
    static T CurveValue(const T& p0, float t0, const T& p1, float t1, const T& p2, float t2, const T& p3, float t3,
                        float u) {
        return CatmullRomValue<T>(p0, t0, p1, t1, p2, t2, p3, t3, u);
    }
};

// The outer points P0 and P3 of the curved segment between keys lo and lo + 1.
template <class T, class Keys>
void KeyCurveOuterPoints(const Keys& keys, int lo, T& p0, T& p3) {
    const int count = keys.Count();
    const int hi = lo + 1;
    const T& left = keys.Value(lo);
    const T& right = keys.Value(hi);
    switch (keys.Mode(lo)) {
    case eTangentFlat: p0 = right; break;
    case eTangentSmooth: p0 = lo >= 1 ? keys.Value(lo - 1) : left; break;
    default: p0 = Lerp<T>(right, left, 2.0f); break;
    }
    switch (keys.Mode(hi)) {
    case eTangentFlat: p3 = left; break;
    case eTangentSmooth: p3 = hi + 1 < count ? keys.Value(hi + 1) : right; break;
    default: p3 = Lerp<T>(left, right, 2.0f); break;
    }
}

// The segment (lo, lo + 1) holding `time` among Count() >= 2 sorted keys, by bisection: among
// keys of equal time the last one at or before the time is lo.
template <class Keys>
int FindKeySegment(const Keys& keys, float time) {
    int lo = 0;
    int hi = keys.Count() - 1;
    do {
        const int mid = (lo + hi) / 2;
        if (time >= keys.Time(mid))
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    return lo;
}

// The curved segment between keys lo and lo + 1 at u.
template <class T, class Keys>
T EvaluateKeyCurve(const Keys& keys, int lo, float u) {
    const int count = keys.Count();
    const int hi = lo + 1;
    T p0, p3;
    KeyCurveOuterPoints<T>(keys, lo, p0, p3);
    const float time0 = lo >= 1 ? keys.Time(lo - 1) : keys.Time(lo);
    const float time3 = hi + 1 < count ? keys.Time(hi + 1) : keys.Time(hi);
    T value = keys.CurveValue(p0, time0, keys.Value(lo), keys.Time(lo), keys.Value(hi), keys.Time(hi), p3, time3, u);
    FinishCurveValue(value);
    return value;
}

// The value of sorted keys at `time` (see the top of this file); `keys` holds at least one.
template <class T, class Keys>
T EvaluateKeys(const Keys& keys, float time, KnotIntoStepped knotIntoStepped) {
    const int count = keys.Count();
    if (count == 1 || !(time >= keys.Time(0)))
        return keys.Value(0);
    if (time >= keys.Time(count - 1))
        return keys.Value(count - 1);
    const int lo = FindKeySegment(keys, time);
    const int hi = lo + 1;
    const float u = (time - keys.Time(lo)) * keys.RecipGap(lo);
    const int32_t leftMode = keys.Mode(lo);
    const int32_t rightMode = keys.Mode(hi);
    const bool rightEndsLine = rightMode == eTangentKnot ||
                               (rightMode == eTangentStepped && knotIntoStepped == KnotIntoStepped::eLinear);
    if (leftMode == eTangentKnot && rightEndsLine)
        return Lerp<T>(keys.Value(lo), keys.Value(hi), u);
    if (leftMode == eTangentStepped)
        return keys.Value(lo);
    return EvaluateKeyCurve<T>(keys, lo, u);
}

// The value of prepared, sorted keyframed samples at `time`; `samples` holds `count` keys,
// at least one.
template <class T>
T EvaluateSamples(const KeyframedValueSample<T>* samples, int count, float time) {
    return EvaluateKeys<T>(KeyframedSampleKeys<T>{samples, count}, time, KnotIntoStepped::eLinear);
}

// The same helpers over prepared keyframed samples.
template <class T>
int FindSampleSegment(const KeyframedValueSample<T>* samples, int count, float time) {
    return FindKeySegment(KeyframedSampleKeys<T>{samples, count}, time);
}

template <class T>
void SampleCurveOuterPoints(const KeyframedValueSample<T>* samples, int count, int lo, T& p0, T& p3) {
    KeyCurveOuterPoints<T>(KeyframedSampleKeys<T>{samples, count}, lo, p0, p3);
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
