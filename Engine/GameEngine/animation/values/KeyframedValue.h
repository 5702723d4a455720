#pragma once
// KeyframedValue<T>: an authored animated value, a named track of keys (samples) sorted by
// time, each with a value of T and a tangent mode. Animations keep their tracks as keyframed
// (or compressed) values; chore resources build float curves for their "time" and
// "contribution"; untyped code edits keys through KeyframedValueInterface.
//
// Whoever adds or moves keys keeps them sorted by time and then calls PrepareSamples, which
// derives each key's reciprocal gap to the next key and resolves unknown tangent modes;
// evaluation relies on both and never sorts. A value is read by one thread at a time, and
// evaluation changes nothing in it.
//
// Evaluation at a time (ComputeValue):
//   - no key: the zero value of T with contribution 0;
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
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

#include "animation/values/AnimatedValueInterface.h"
#include "animation/values/KeyframedValueInterface.h"
#include "animation/values/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "containers/DCArray.h"
#include "core/ErrorMacros.h"
#include "core/MetaTypeName.h"
#include "core/String.h"
#include "core/TypeDescriptionHook.h"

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

// One key of a KeyframedValue<T> (KeyframedValue<T>::Sample).
template <class T>
struct KeyframedValueSample {
    float mTime = 0.0f;
    float mRecipTimeToNextSample = 1.0f;  // derived by PrepareSamples; never stored
    bool mbInterpolateToNextKey = true;   // picks the mode of a key whose mode is unknown
    int32_t mTangentMode = eTangentUnknown;
    T mValue = T();
};

template <class T>
class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    using Sample = KeyframedValueSample<T>;
    using AnimationValueInterfaceBase::mFlags;
    using AnimationValueInterfaceBase::mName;

    // Empty name and flags, default limits, no samples.
    KeyframedValue() = default;
    // Copies name, flags, limits and samples (not the sample array's callbacks or binding).
    KeyframedValue(const KeyframedValue& other)
        : KeyframedValueInterface(), AnimatedValueInterface<T>(other), mMinVal(other.mMinVal), mMaxVal(other.mMaxVal) {
        mSamples = other.mSamples;
    }
    KeyframedValue& operator=(const KeyframedValue&) = delete;
    ~KeyframedValue() override = default;

    // Appends a key (mode eTangentKnot when `tangentMode` is 0), sorts the keys by time (the
    // new key goes after keys of equal time) and prepares them. False, with nothing added,
    // when the sample array cannot grow.
    bool AddSample(float time, const T& value, int tangentMode);

    // Derives each key's reciprocal gap to the next (0 for a gap of kMinKeyGap or less, 1.0
    // on the last key) and resolves modes: every bool key becomes stepped; an unknown mode
    // becomes stepped for String, else knot or stepped by mbInterpolateToNextKey.
    virtual void PrepareSamples();

    // ---- AnimationValueInterfaceBase --------------------------------------------------------
    AnimationValueInterfaceBase* Clone() const override { return new KeyframedValue(*this); }
    float GetStartTime() const override { return mSamples.IsEmpty() ? 1000000.0f : mSamples[0].mTime; }
    float GetLength() const override { return mSamples.IsEmpty() ? 0.0f : mSamples[mSamples.GetSize() - 1].mTime; }
    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<T>(); }
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    bool IsConstant() const override { return mSamples.GetSize() < 2; }
    bool IsEmpty() const override { return mSamples.IsEmpty(); }
    // Copy-constructs each key's value into values[i] (uninitialised storage of T).
    int GetKeys(float* times, int* tangentModes, void* values) const override;
    MetaClassDescription* GetDescription() const override { return GetHookedTypeDescription<KeyframedValue<T>>(); }
    void* GetObject() override { return this; }

    // ---- KeyframedValueInterface ------------------------------------------------------------
    Symbol GetName() const override { return mName; }
    int GetNumSamples() const override { return mSamples.GetSize(); }
    void* GetSample(int index) override { return IsSampleIndex(index) ? &mSamples[index] : nullptr; }
    MetaClassDescription* GetSampleDescription() const override { return GetHookedTypeDescription<Sample>(); }
    void* GetSampleValue(int index) override { return IsSampleIndex(index) ? &mSamples[index].mValue : nullptr; }
    bool TestFlags(int mask) const override { return (mFlags & mask) != 0; }
    void SetFlags(int mask) override { mFlags |= mask; }
    void ClearFlags(int mask) override { mFlags &= ~mask; }
    int GetType() const override { return AnimationValueInterfaceBase::GetType(); }

    T mMinVal = T();  // limits of the track's values, for authoring; evaluation ignores them
    T mMaxVal = T();
    DCArray<Sample> mSamples;

private:
    bool IsSampleIndex(int index) const { return index >= 0 && index < mSamples.GetSize(); }
    // Stores `value` with the weight *contribution, refreshing first when the value asks.
    void Output(ComputedValue<T>& out, const T& value, const float* contribution);
    // The curved segment between keys lo and lo + 1.
    T EvaluateCurve(int lo, float u) const;
};

template <class T>
struct MetaTypeName<KeyframedValue<T>> {
    static constexpr auto kText = MetaNameTemplate("class KeyframedValue", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<KeyframedValueSample<T>> {
    static constexpr auto kText = MetaNameNested("struct ", MetaTypeName<KeyframedValue<T>>::kText, "::Sample");
};

// ---- Implementation ----------------------------------------------------------------------------

template <class T>
bool KeyframedValue<T>::AddSample(float time, const T& value, int tangentMode) {
    Sample* sample = mSamples.AddElement();
    KV_FAIL_COND_V_MSG(sample == nullptr, false, "Out of memory adding a key to an animated value\n");
    sample->mTime = time;
    sample->mValue = value;
    sample->mTangentMode = tangentMode != 0 ? tangentMode : eTangentKnot;
    std::stable_sort(mSamples.begin(), mSamples.end(),
                     [](const Sample& a, const Sample& b) { return a.mTime < b.mTime; });
    PrepareSamples();
    return true;
}

template <class T>
void KeyframedValue<T>::PrepareSamples() {
    const int count = mSamples.GetSize();
    if (count == 0)
        return;
    for (int i = 0; i + 1 < count; ++i) {
        const float gap = mSamples[i + 1].mTime - mSamples[i].mTime;
        mSamples[i].mRecipTimeToNextSample = gap > kMinKeyGap ? 1.0f / gap : 0.0f;
    }
    mSamples[count - 1].mRecipTimeToNextSample = 1.0f;
    for (Sample& sample : mSamples) {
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

template <class T>
int KeyframedValue<T>::GetKeys(float* times, int* tangentModes, void* values) const {
    const int count = mSamples.GetSize();
    T* typedValues = static_cast<T*>(values);
    for (int i = 0; i < count; ++i) {
        if (times != nullptr)
            times[i] = mSamples[i].mTime;
        if (tangentModes != nullptr)
            tangentModes[i] = mSamples[i].mTangentMode;
        if (typedValues != nullptr)
            new (typedValues + i) T(mSamples[i].mValue);
    }
    return count;
}

template <class T>
void KeyframedValue<T>::Output(ComputedValue<T>& out, const T& value, const float* contribution) {
    if ((mFlags & eNeedsRefresh) != 0)
        this->Refresh();
    SetComputedValue(out, (mFlags & eAdditive) != 0, value, *contribution);
}

template <class T>
T KeyframedValue<T>::EvaluateCurve(int lo, float u) const {
    const int hi = lo + 1;
    const int count = mSamples.GetSize();
    const Sample& left = mSamples[lo];
    const Sample& right = mSamples[hi];
    T p0, p3;
    switch (left.mTangentMode) {
    case eTangentFlat: p0 = right.mValue; break;
    case eTangentSmooth: p0 = lo >= 1 ? mSamples[lo - 1].mValue : left.mValue; break;
    default: p0 = Lerp<T>(right.mValue, left.mValue, 2.0f); break;
    }
    switch (right.mTangentMode) {
    case eTangentFlat: p3 = left.mValue; break;
    case eTangentSmooth: p3 = hi + 1 < count ? mSamples[hi + 1].mValue : right.mValue; break;
    default: p3 = Lerp<T>(left.mValue, right.mValue, 2.0f); break;
    }
    const float time0 = lo >= 1 ? mSamples[lo - 1].mTime : left.mTime;
    const float time3 = hi + 1 < count ? mSamples[hi + 1].mTime : right.mTime;
    T value = CatmullRomValue<T>(p0, time0, left.mValue, left.mTime, right.mValue, right.mTime, p3, time3, u);
    FinishCurveValue(value);
    return value;
}

template <class T>
void KeyframedValue<T>::ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) {
    ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
    const int count = mSamples.GetSize();
    if (count == 0) {
        const float none = 0.0f;
        Output(out, ComputedValueZero<T>::Get(), &none);
        return;
    }
    const Sample* samples = mSamples.GetData();
    if (count == 1 || !(time >= samples[0].mTime)) {
        Output(out, samples[0].mValue, contribution);
        return;
    }
    if (time >= samples[count - 1].mTime) {
        Output(out, samples[count - 1].mValue, contribution);
        return;
    }
    int lo = 0;
    int hi = count - 1;
    do {
        const int mid = (lo + hi) / 2;
        if (time >= samples[mid].mTime)
            lo = mid;
        else
            hi = mid;
    } while (hi - lo > 1);
    const Sample& left = samples[lo];
    const Sample& right = samples[hi];
    const float u = (time - left.mTime) * left.mRecipTimeToNextSample;
    const bool rightEndsLine = right.mTangentMode == eTangentStepped || right.mTangentMode == eTangentKnot;
    if (left.mTangentMode == eTangentKnot && rightEndsLine)
        Output(out, Lerp<T>(left.mValue, right.mValue, u), contribution);
    else if (left.mTangentMode == eTangentStepped)
        Output(out, left.mValue, contribution);
    else
        Output(out, EvaluateCurve(lo, u), contribution);
}
