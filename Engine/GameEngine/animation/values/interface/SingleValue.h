#pragma once
// Single values: animated values that hold one constant. Whatever the time, they deliver
// their value with the caller's contribution (plain, or as an additive offset scaled as the
// value type scales). They have no keys, clone into a copy of themselves (so that an
// animation copied into or out of a chore keeps them) and store only their value, not their
// name or flags.
//
//   SingleValue<T>                  a constant T
//   SingleVector3Value              a constant Vector3 stored as one packed word (or the
//                                   word 0xFFFFFFFF followed by the full vector)
//   SingleQuaternionValue           a constant rotation stored as one packed word
//                                   (Quaternion::Compress32), weighed by the driving
//                                   controller's contribution instead of the caller's
//   SingleContributionValue<float>  a constant float weighed by a scale of its own
#include <cstdint>

#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "core/text/MetaTypeName.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

// What every single value shares: no keys, constant.
class SingleValueBase : public AnimationValueInterfaceBase {
public:
    bool IsConstant() const override { return true; }
    bool IsEmpty() const override { return false; }
};

template <class T>
class SingleValue : public SingleValueBase {
public:
    SingleValue() = default;
    explicit SingleValue(const T& value) : mValue(value) {}

    AnimationValueInterfaceBase* Clone() const override { return new SingleValue(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<T>(); }
    MetaClassDescription* GetDescription() const override { return GetHookedTypeDescription<SingleValue<T>>(); }
    void ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) override {
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        SetComputedValue(*static_cast<ComputedValue<T>*>(pOut), (mFlags & eAdditive) != 0, mValue, *contribution);
    }

    T mValue = T();
};

// A constant Vector3 whose stored form is one word: bits 0-9, 10-19 and 20-29 the x, y and z
// quantised to 10 bits over [-range, range], bits 30-31 the range (1.0, 1.5, 2.0 or 0.0);
// the word 0xFFFFFFFF says that the full vector follows instead.
class SingleVector3Value : public SingleValue<Vector3> {
public:
    static constexpr uint32_t kUnpacked = 0xFFFFFFFFu;

    AnimationValueInterfaceBase* Clone() const override { return new SingleVector3Value(*this); }
    MetaClassDescription* GetDescription() const override { return GetHookedTypeDescription<SingleVector3Value>(); }

    // The vector of a packed word (not kUnpacked).
    static Vector3 Unpack(uint32_t word);
};

// A constant rotation weighed by the driving controller's current contribution (the
// caller's weight when there is no controller).
class SingleQuaternionValue : public SingleValueBase {
public:
    AnimationValueInterfaceBase* Clone() const override { return new SingleQuaternionValue(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<Quaternion>(); }
    MetaClassDescription* GetDescription() const override { return GetHookedTypeDescription<SingleQuaternionValue>(); }
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;

    Quaternion mValue;
};

// A constant float whose weight is its own scale times the caller's contribution.
template <class T>
class SingleContributionValue : public SingleValueBase {
public:
    AnimationValueInterfaceBase* Clone() const override { return new SingleContributionValue(*this); }
    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<T>(); }
    MetaClassDescription* GetDescription() const override {
        return GetHookedTypeDescription<SingleContributionValue<T>>();
    }
    void ComputeValue(void* pOut, PlaybackController*, float, const float* contribution) override {
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        SetComputedValue(*static_cast<ComputedValue<T>*>(pOut), (mFlags & eAdditive) != 0, mValue,
                         mContributionScale * *contribution);
    }

    T mValue = T();
    float mContributionScale = 1.0f;
};

template <class T>
struct MetaTypeName<SingleValue<T>> {
    static constexpr auto kText = MetaNameTemplate("class SingleValue", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<SingleContributionValue<T>> {
    static constexpr auto kText = MetaNameTemplate("class SingleContributionValue", MetaTypeName<T>::kText);
};
KV_META_CLASS_NAME(SingleVector3Value)
KV_META_CLASS_NAME(SingleQuaternionValue)
