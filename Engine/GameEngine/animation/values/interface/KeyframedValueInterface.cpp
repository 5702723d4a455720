/*
 * Reads a key's time and tangent mode without knowing the value type, by viewing the sample from
 * GetSample through a header that mirrors its leading members.
 */
#include "animation/values/interface/KeyframedValueInterface.h"

#include "containers/KeyframedSamples.h"
#include "core/base/TypeDescriptionHook.h"

namespace {

// The members every KeyframedValueSample<T> starts with, whatever T is.
struct KeyframedSampleHeader {
    float mTime;
    float mRecipTimeToNextSample;
    bool mbInterpolateToNextKey;
    int32_t mTangentMode;
};

// Checked with a 4-byte and an 8-byte value type, since a stricter alignment could shift the
// leading members away from the header's layout.
static_assert(offsetof(KeyframedValueSample<float>, mTangentMode) == offsetof(KeyframedSampleHeader, mTangentMode));
static_assert(offsetof(KeyframedValueSample<double>, mTangentMode) == offsetof(KeyframedSampleHeader, mTangentMode));

// A null from GetSample passes through the cast unchanged, so callers must test the result.
const KeyframedSampleHeader* KeyframedSampleHeaderAt(KeyframedValueInterface& value, int index) {
    return static_cast<const KeyframedSampleHeader*>(value.GetSample(index));
}

}  // namespace

MetaClassDescription* KeyframedValueInterface::GetDescription() const {
    return GetHookedTypeDescription<KeyframedValueInterface>();
}

float KeyframedValueInterface::GetSampleTime(int index) {
    const KeyframedSampleHeader* sample = KeyframedSampleHeaderAt(*this, index);
    return sample != nullptr ? sample->mTime : 0.0f;
}

int KeyframedValueInterface::GetSampleTangentMode(int index) {
    const KeyframedSampleHeader* sample = KeyframedSampleHeaderAt(*this, index);
    return sample != nullptr ? sample->mTangentMode : eTangentUnknown;
}
