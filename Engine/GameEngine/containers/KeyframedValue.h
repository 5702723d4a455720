#pragma once
// KeyframedValue<T>: a track of keys (samples), each a time, a value of T and a tangent mode,
// sorted by time, evaluated at any time between its keys. This is the track itself for the
// plain number types (the arc-length tables of path curves are KeyframedValue<float>); the
// animated-value interfaces and type descriptions of animation tracks build on it.
//
// Whoever adds keys sorts them by time (SortSamples) and then calls PrepareSamples, which
// derives each key's reciprocal time to the next key and resolves unknown tangent modes.
#include <algorithm>
#include <cstdint>

#include "containers/DCArray.h"
#include "core/MetaTypeName.h"

enum eTangentMode : int32_t {
    eTangentUnknown = 0,
    eTangentStepped = 1,  // the segment starting at the key holds its value
    eTangentKnot = 2,     // a segment from a knot key to a stepped or knot key is linear
    eTangentSmooth = 3,   // the tangent uses the neighbouring key beyond the segment
    eTangentFlat = 4,     // the tangent is flat
};

template <class T>
class KeyframedValue {
public:
    struct Sample {
        float mTime = 0.0f;
        float mRecipTimeToNextSample = 1.0f;  // run-time only
        bool mbInterpolateToNextKey = true;
        eTangentMode mTangentMode = eTangentUnknown;
        T mValue{};
    };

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

    // Stable sort by time: keys of equal time keep their order.
    void SortSamples() {
        std::stable_sort(mSamples.begin(), mSamples.end(),
                         [](const Sample& a, const Sample& b) { return a.mTime < b.mTime; });
    }

    // Each key's reciprocal time to the next key (0 for a gap of 1e-4 or less, 1 for the last
    // key) and the tangent mode of keys still unknown: knot when they interpolate to the next
    // key, else stepped.
    void PrepareSamples() {
        const int count = mSamples.GetSize();
        for (int i = 0; i + 1 < count; ++i) {
            const float gap = mSamples[i + 1].mTime - mSamples[i].mTime;
            mSamples[i].mRecipTimeToNextSample = gap > 1e-4f ? 1.0f / gap : 0.0f;
        }
        if (count > 0)
            mSamples[count - 1].mRecipTimeToNextSample = 1.0f;
        for (Sample& sample : mSamples) {
            if (sample.mTangentMode == eTangentUnknown)
                sample.mTangentMode = sample.mbInterpolateToNextKey ? eTangentKnot : eTangentStepped;
        }
    }

    // The value at `time`: T's zero without keys; the first key's value before the first key
    // (also for a time that is not a number) and the last key's at or after the last; between
    // keys found by bisection, a linear, held or Catmull-Rom segment by the two keys' modes.
    T ComputeValue(float time) const {
        const int count = mSamples.GetSize();
        if (count == 0)
            return T{};
        const Sample* s = mSamples.GetData();
        if (count == 1 || !(time >= s[0].mTime))
            return s[0].mValue;
        if (time >= s[count - 1].mTime)
            return s[count - 1].mValue;
        int lo = 0, hi = count - 1;
        do {
            const int mid = (lo + hi) / 2;
            if (time >= s[mid].mTime)
                lo = mid;
            else
                hi = mid;
        } while (hi - lo > 1);
        const Sample& left = s[lo];
        const Sample& right = s[hi];
        const float u = (time - left.mTime) * left.mRecipTimeToNextSample;
        if ((right.mTangentMode == eTangentStepped || right.mTangentMode == eTangentKnot) &&
            left.mTangentMode == eTangentKnot)
            return Lerp(left.mValue, right.mValue, u);
        if (left.mTangentMode == eTangentStepped)
            return left.mValue;
        T before, after;
        if (left.mTangentMode == eTangentFlat)
            before = right.mValue;
        else if (left.mTangentMode == eTangentSmooth)
            before = lo >= 1 ? s[lo - 1].mValue : left.mValue;
        else
            before = Lerp(right.mValue, left.mValue, 2.0f);
        if (right.mTangentMode == eTangentFlat)
            after = left.mValue;
        else if (right.mTangentMode == eTangentSmooth)
            after = hi + 1 < count ? s[hi + 1].mValue : right.mValue;
        else
            after = Lerp(left.mValue, right.mValue, 2.0f);
        return CatmullRom(before, left.mValue, right.mValue, after, u);
    }

    DCArray<Sample> mSamples;

private:
    static T Lerp(const T& a, const T& b, float t) { return a + (b - a) * t; }
    // The uniform Catmull-Rom curve through p1 and p2 at u clamped to [0, 1].
    static T CatmullRom(const T& p0, const T& p1, const T& p2, const T& p3, float u) {
        u = std::clamp(u, 0.0f, 1.0f);
        const T a = p1 * 2.0f;
        const T b = p2 - p0;
        const T c = p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3;
        const T d = p1 * 3.0f - p0 - p2 * 3.0f + p3;
        return (a + (b + (c + d * u) * u) * u) * 0.5f;
    }
};

template <class T>
struct MetaTypeName<KeyframedValue<T>> {
    static constexpr auto kText = MetaNameTemplate("class KeyframedValue", MetaTypeName<T>::kText);
};
