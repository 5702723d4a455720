/*
 * Delivers a constant rotation under a weight that the controller, when there is one, decides.
 */
#include "animation/values/interface/SingleValue.h"

#include "script/runtime/PlaybackController.h"

void SingleQuaternionValue::ComputeValue(void* pOut, PlaybackController* controller, float, const float* contribution) {
    const float weight = controller != nullptr ? controller->GetEffectiveContribution() : *contribution;
    // Refresh comes first because it may change eAdditive, read just below.
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    SetComputedValue(*static_cast<ComputedValue<Quaternion>*>(pOut), (mFlags & eAdditive) != 0, mValue, weight);
}
