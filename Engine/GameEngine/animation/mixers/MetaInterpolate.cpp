/*
 * Supplies the in-place blend operation for eight basic types and attaches it to their type
 * descriptions. Meta_RegisterInterpolate must run before generic code can find the operation
 * there. A handler receives the value as an untyped pointer and the factor and target through the
 * user data, so both must really be of the type it was installed for; nothing checks this.
 */
#include "animation/mixers/MetaInterpolate.h"

#include <cmath>

#include "animation/values/interface/ValueInterpolation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace {

template <class T>
int InterpolateBlended(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const auto* data = static_cast<const MetaInterpolateData*>(pUserData);
    T& value = *static_cast<T*>(pObj);
    value = Lerp<T>(value, *static_cast<const T*>(data->mpTarget), data->mFactor);
    return eMetaOp_Succeed;
}

// Values that switch: a NaN factor takes the target too.
template <class T>
int InterpolateSwitched(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const auto* data = static_cast<const MetaInterpolateData*>(pUserData);
    // The negated test is what lets NaN through, since every comparison with NaN is false. A
    // factor of exactly 0.5 already switches.
    if (!(data->mFactor < 0.5f))
        *static_cast<T*>(pObj) = *static_cast<const T*>(data->mpTarget);
    return eMetaOp_Succeed;
}

int InterpolateUnsigned(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const auto* data = static_cast<const MetaInterpolateData*>(pUserData);
    uint32_t& value = *static_cast<uint32_t*>(pObj);
    // The subtraction is done in 64 bits so that it can go negative: from 10 towards 4 the
    // difference is -6, a factor of 0.5 makes the step -3, and the value becomes 7.
    const int64_t difference = static_cast<int64_t>(*static_cast<const uint32_t*>(data->mpTarget)) - value;
    const int64_t step = SaturatingFloatToInt<int64_t>(data->mFactor * static_cast<float>(difference));
    value = static_cast<uint32_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(step));
    return eMetaOp_Succeed;
}

template <class T>
void Install(MetaOperation op) {
    // Each T gets its own static entry, which outlives the call. T must match the type that op
    // casts to.
    static MetaOperationEntry sEntry;
    MetaAddOperation(GetTypeDescription<T>(), sEntry, eMetaOperation_Lerp, op);
}

}  // namespace

void Meta_RegisterInterpolate() {
    Install<String>(&InterpolateSwitched<String>);
    Install<bool>(&InterpolateSwitched<bool>);
    Install<int>(&InterpolateBlended<int>);
    Install<float>(&InterpolateBlended<float>);
    Install<unsigned int>(&InterpolateUnsigned);
    Install<Vector3>(&InterpolateBlended<Vector3>);
    Install<Quaternion>(&InterpolateBlended<Quaternion>);
    Install<Transform>(&InterpolateBlended<Transform>);
}
