#pragma once
// KeyframedValue<T>: an authored animated value, a named track of keys (samples) sorted by
// time, each with a value of T and a tangent mode. Animations keep their tracks as keyframed
// (or compressed) values; chore resources build float curves for their "time" and
// "contribution"; untyped code edits keys through KeyframedValueInterface.
//
// The keys, their preparation and their evaluation are the shared keyframed sample code
// (containers/KeyframedSamples.h); this class adds the animated-value interface around them:
// no key evaluates to the zero value of T with contribution 0, and every result is stored
// with the caller's weight. A value is read by one thread at a time, and evaluation changes
// nothing in it.
#include <new>

#include "animation/values/interface/AnimatedValueInterface.h"
#include "animation/values/interface/KeyframedValueInterface.h"
#include "animation/values/ValueDerivative.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "containers/DCArray.h"
#include "containers/KeyframedSamples.h"
#include "core/console/ErrorMacros.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/base/TypeDescriptionHook.h"

struct LocationInfo;

// The rate of change of a keyframed value of T, for the value types that define one: Compute
// writes the derivative of `count` prepared keys at `time` and answers true, or answers false
// when there is none there (the value then stores T's default with no weight). Types without
// it keep the base behaviour, which writes nothing.
template <class T>
struct KeyframedDerivative {
    static constexpr bool kDefined = false;
};
template <>
struct KeyframedDerivative<LocationInfo> {
    static constexpr bool kDefined = true;
    static bool Compute(const KeyframedValueSample<LocationInfo>* samples, int count, float time, LocationInfo& out);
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
    // The rate of change at `time` (see ValueDerivative.h; locations have a rule of their
    // own): zero with contribution 0 outside the keys, with fewer than two keys and on a
    // stepped segment; the change per second between two knots; else the curve's derivative
    // per unit of the segment parameter.
    void ComputeDerivativeValue(void* pOut, PlaybackController* controller, float time,
                                const float* contribution) override;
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
    void ComputeGeneralDerivative(ComputedValue<T>& out, float time, const float* contribution);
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
    SortSamplesByTime<T>(mSamples);
    PrepareSamples();
    return true;
}

template <class T>
void KeyframedValue<T>::PrepareSamples() {
    ::PrepareSamples<T>(mSamples);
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
void KeyframedValue<T>::ComputeValue(void* pOut, PlaybackController*, float time, const float* contribution) {
    ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
    if (mSamples.IsEmpty()) {
        const float none = 0.0f;
        Output(out, ComputedValueZero<T>::Get(), &none);
        return;
    }
    Output(out, EvaluateSamples(mSamples.GetData(), mSamples.GetSize(), time), contribution);
}

template <class T>
void KeyframedValue<T>::ComputeDerivativeValue(void* pOut, PlaybackController* controller, float time,
                                               const float* contribution) {
    ComputedValue<T>& out = *static_cast<ComputedValue<T>*>(pOut);
    const float none = 0.0f;
    if constexpr (KeyframedDerivative<T>::kDefined) {
        // Types with a rate rule of their own (locations).
        (void)controller;
        T rate{};
        if (KeyframedDerivative<T>::Compute(mSamples.GetData(), mSamples.GetSize(), time, rate))
            Output(out, rate, contribution);
        else
            Output(out, T{}, &none);
    } else {
        (void)controller;
        ComputeGeneralDerivative(out, time, contribution);
    }
}

template <class T>
void KeyframedValue<T>::ComputeGeneralDerivative(ComputedValue<T>& out, float time, const float* contribution) {
    using Rate = ValueDerivative<T>;
    const float none = 0.0f;
    const int count = mSamples.GetSize();
    const Sample* samples = mSamples.GetData();
    if (count < 2 || !(time >= samples[0].mTime) || time > samples[count - 1].mTime) {
        Output(out, Rate::Zero(), &none);
        return;
    }
    // A time at the last key falls in the last segment, at t = 1.
    const int lo = FindSampleSegment(samples, count, time);
    const int hi = lo + 1;
    const float d = samples[lo].mRecipTimeToNextSample;
    const float t = (time - samples[lo].mTime) * d;
    if (samples[lo].mTangentMode == eTangentKnot && samples[hi].mTangentMode == eTangentKnot) {
        Output(out, Rate::Linear(samples[lo].mValue, samples[hi].mValue, d, t), contribution);
        return;
    }
    if (samples[lo].mTangentMode == eTangentStepped) {
        Output(out, Rate::Zero(), &none);
        return;
    }
    T p0, p3;
    SampleCurveOuterPoints(samples, count, lo, p0, p3);
    Output(out, Rate::Curve(p0, samples[lo].mValue, samples[hi].mValue, p3, t), contribution);
}
