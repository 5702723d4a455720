#pragma once
// Computed values of the plain value types: the record a mixer or value fills, applied to the
// animated property by blending rather than assignment. With w = factor x mContribution:
//
//   int                       target + trunc(w x float(value - target)), 64-bit difference
//   float, vectors, Color,    per component target + (value - target) w
//   Polar
//   Quaternion                slerp from the target by w
//   Transform                 translation by factor x mContribution, rotation (slerp) by
//                             factor x mRotationContribution; its weight factor is the larger
//                             of the two contributions
//   LocationInfo              the location blend towards the value by w (LocationBlending)
//   PhonemeKey                nothing: the target stays
//   bool, String, Symbol ...  the value when w >= 0.5, else the target stays
//
// A caller applies a record of full contribution (1 or more) by taking its value as it is;
// only a partial contribution blends (see AnimationManager).
//
// Any other type's weight factor is 1.0 for a non-zero contribution (NaN counts as zero): a
// partial contribution still replaces the target when the caller applies it in full.
// Operation 48 of each plain type makes one (RegisterComputedValueCreation).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "animation/locations/LocationBlending.h"
#include "animation/values/interface/ValueInterpolation.h"
#include "containers/ComputedValue.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct PhonemeKey;

// Moves `target` towards `value` by `weight` under the rules above.
template <class T>
void BlendComputedInto(T& target, const T& value, float weight) {
    if constexpr (kIsFloatTuple<T> || std::is_same_v<T, int> || std::is_same_v<T, Quaternion>)
        target = Lerp<T>(target, value, weight);
    else if constexpr (std::is_same_v<T, LocationInfo>)
        LocationBlending::BlendTo(target, value, weight);
    else if constexpr (std::is_same_v<T, PhonemeKey>)
        return;  // a phoneme key is never blended: only a full contribution replaces it
    else if (weight >= 0.5f)
        target = value;
}

template <class T>
class BlendedComputedValue : public ComputedValueDerived<T> {
public:
    float GetWeightFactor() const override {
        if constexpr (std::is_same_v<T, Transform>)
            return this->GetContribution();  // the larger of the translation's and the rotation's
        else
            return ComputedValueDerived<T>::GetWeightFactor();
    }
    // Blends the T at `target` towards the value by `factor`; answers the weight used.
    float ApplyTo(void* target, float factor) override {
        if (target == nullptr)
            return 0.0f;
        T& into = *static_cast<T*>(target);
        if constexpr (std::is_same_v<T, Transform>) {
            into.mTrans = Lerp<Vector3>(into.mTrans, this->mValue.mTrans, factor * this->mContribution);
            into.mRot = Lerp<Quaternion>(into.mRot, this->mValue.mRot, factor * this->mRotationContribution);
        } else {
            BlendComputedInto(into, this->mValue, factor * this->mContribution);
        }
        return factor * this->mContribution;
    }
};

// Operation 48 of T: a BlendedComputedValue<T> in the caller's storage when it holds the
// object (size and alignment), else in a pool block; the initial value copied in when given.
// Answers 1, with a null result when no block could be had. A negative size is no storage.
template <class T>
int MakeBlendedComputedValue(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaComputedValueData*>(pUserData);
    using Made = BlendedComputedValue<T>;
    static_assert(sizeof(Made) == sizeof(ComputedValueDerived<T>), "the same pool blocks");
    void* storage = data->mpStorage;
    const bool fits = storage != nullptr && data->mStorageSize >= 0 &&
                      static_cast<std::size_t>(data->mStorageSize) >= sizeof(Made) &&
                      reinterpret_cast<std::uintptr_t>(storage) % alignof(Made) == 0;
    if (!fits)
        storage = Made::operator new(sizeof(Made));
    if (storage == nullptr) {
        data->mpResult = nullptr;
        return eMetaOp_Succeed;
    }
    std::memset(storage, 0, sizeof(Made));
    Made* made = new (storage) Made();
    if (data->mpInitialValue != nullptr)
        made->mValue = *static_cast<const T*>(data->mpInitialValue);
    data->mpResult = static_cast<ComputedValueBase*>(made);
    return eMetaOp_Succeed;
}

template <class T>
void RegisterComputedValueCreation() {
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, eMetaOperation_MakeComputedValue, &MakeBlendedComputedValue<T>);
}

// Installs operation 48 on the described plain value types of this area.
void Meta_RegisterComputedValueCreation();
