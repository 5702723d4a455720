#include "render/lighting/K3LightEnvGroupInstance.h"

#include "render/lighting/SceneLightingData.h"

void K3LightEnvGroupInstance::ClearEntries() {
    for (uint32_t i = 0; i < mEntryCount && i < uint32_t(kMaxLights); ++i)
        mEntries[i] = LightEntry();
    mEntryCount = 0;
}

void K3LightEnvGroupInstance::Attach(SceneLightingData* data, int32_t group) {
    if (group < 0 || group >= kGroupCount)
        return;
    if (IsAttached())
        Detach(data);
    mGroupIndex = group;
    mDirtyFlags |= kDirtyLights;
    if (data != nullptr)
        data->AddObjectLightParameters(this);
}

void K3LightEnvGroupInstance::Detach(SceneLightingData* data) {
    ClearEntries();
    if (!IsAttached())
        return;
    if (data != nullptr)
        data->RemoveObjectLightParameters(this);
    mGroupIndex = kNoGroup;
}

void K3LightEnvGroupInstance::Invalidate() {
    ClearEntries();
    mDirtyFlags |= kDirtyLights;
}
