/*
 * Turns a light group into the numbers a shader block holds, in two stages. Refresh collects the
 * turned-on lights of the group into the instance's static and dynamic lists; WriteBlock then
 * walks those lists and hands each light to ParticleLightWriteEntry. Refresh has to run first,
 * because the second stage reads world transforms straight from the lights and looks nothing up
 * itself.
 */
#include "particles/jobs/ParticleLightBlock.h"

#include <cstring>

#include "render/lighting/LightGroupInstance.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/Scene.h"

namespace {

// Float offsets of the block's members.
constexpr uint32_t kMinDistanceWord = 0;
// Rows hold four floats, one per point light, so light 2 fills words 2, 6, 10, 14, 18, 102, 106
// and 110.
constexpr uint32_t kInvDeltaDistanceWord = 4;
constexpr uint32_t kPositionXWord = 8;  // then Y at 12, Z at 16
constexpr uint32_t kAmbientWord = 20;   // sSHParam0
constexpr uint32_t kKeyDirectionWord = 60;
constexpr uint32_t kKeyColorWord = 84;
constexpr uint32_t kColorRWord = 100;  // then G at 104, B at 108

enum class ParticleLightKind { kPoint, kAmbient, kDirectional, kOther };

ParticleLightKind ParticleLightKindOf(int32_t type) {
    switch (type) {
    case LightType::eLightType_Point:
    case LightType::eLightType_PointShadows:
    case LightType::eLightType_GoboShadows:
    case LightType::eLightType_GoboColor:
    case LightType::eLightType_PointSimple:
    case LightType::eLightType_LightmapSpecular:
        return ParticleLightKind::kPoint;
    case LightType::eLightType_LocalAmbient:
    case LightType::eLightType_LocalAmbientFalloff:
        return ParticleLightKind::kAmbient;
    case LightType::eLightType_Directional:
    case LightType::eLightType_DirectionalShadows:
    case LightType::eLightType_DirectionalSceneShadows:
        return ParticleLightKind::kDirectional;
    // Types not listed above end up as kOther and leave the block untouched.
    default:
        return ParticleLightKind::kOther;
    }
}

// pPoints and pKey carry over from call to call, so slots are shared by both lists of one
// WriteBlock run.
void ParticleLightWriteEntry(const LightInstance& light, int32_t* pPoints, bool* pKey, float* block) {
    const Color& colour = light.mEffectiveColor;
    switch (ParticleLightKindOf(light.mLightType)) {
    case ParticleLightKind::kPoint: {
        const int32_t i = *pPoints;
        // Lights past the fourth are dropped in order of arrival, not by distance or brightness.
        // An index of 4 would spill into the next row.
        if (i >= particlelights::kMaxPointLights)
            return;
        ++*pPoints;
        const Vector3& p = light.mWorldTransform.mTrans;
        block[kPositionXWord + i] = p.x;
        block[kPositionXWord + 4 + i] = p.y;
        block[kPositionXWord + 8 + i] = p.z;
        block[kColorRWord + i] = colour.r;
        block[kColorRWord + 4 + i] = colour.g;
        block[kColorRWord + 8 + i] = colour.b;
        const float range = light.mMaxDistance - light.mMinDistance;
        block[kMinDistanceWord + i] = light.mMinDistance;
        // Minimum 2 and maximum 10 store 0.125; equal distances store 0 instead of dividing by
        // zero.
        block[kInvDeltaDistanceWord + i] = range > 0.0f ? 1.0f / range : 0.0f;
        return;
    }
    case ParticleLightKind::kAmbient:
        // Adds to what is there, without a clamp, so the block must start zeroed.
        block[kAmbientWord] += colour.r;
        block[kAmbientWord + 1] += colour.g;
        block[kAmbientWord + 2] += colour.b;
        return;
    case ParticleLightKind::kDirectional: {
        if (*pKey)
            return;
        *pKey = true;
        const Vector3 direction = light.GetDirection();
        block[kKeyDirectionWord] = direction.x;
        block[kKeyDirectionWord + 1] = direction.y;
        block[kKeyDirectionWord + 2] = direction.z;
        block[kKeyColorWord] = colour.r;
        block[kKeyColorWord + 1] = colour.g;
        block[kKeyColorWord + 2] = colour.b;
        return;
    }
    case ParticleLightKind::kOther:
        return;
    }
}

}  // namespace

namespace particlelights {

bool Refresh(LightGroupInstance& instance, Scene* scene) {
    // Emptied before the lookup, so a failed refresh leaves no entries from an earlier one.
    instance.mStaticLights.ClearElements();
    instance.mDynamicLights.ClearElements();
    // Once found, the group stays cached, and neither the name nor the scene is consulted again
    // while it is set.
    if (instance.mpLightGroup == nullptr && scene != nullptr)
        instance.mpLightGroup = scene->GetLightGroupInstance(instance.mGroupName, false);
    if (instance.mpLightGroup == nullptr)
        return false;
    for (LightInstance* light : instance.mpLightGroup->GetLights()) {
        if (light == nullptr || !light->mbTurnedOn)
            continue;
        // Called for its effect on mWorldTransform, which ParticleLightWriteEntry reads directly.
        light->GetWorldTransform();
        LightGroupInstance::SHLightEntry entry;
        entry.mpLight = light;
        entry.mIntensity = light->mIntensity;
        entry.mbShadowed = light->CastsShadows();
        (light->mbStatic ? instance.mStaticLights : instance.mDynamicLights).AddElement(entry);
    }
    return true;
}

void WriteBlock(const LightGroupInstance& instance, float* block) {
    std::memset(block, 0, kBlockWords * sizeof(float));
    int32_t points = 0;
    bool key = false;
    // Static lights go first and so win scarce slots: with three static and two dynamic point
    // lights, the second dynamic one is left out.
    for (const DCArray<LightGroupInstance::SHLightEntry>* list : {&instance.mStaticLights, &instance.mDynamicLights})
        for (int32_t i = 0; i < list->GetSize(); ++i)
            if (const auto* light = static_cast<const LightInstance*>((*list)[i].mpLight))
                ParticleLightWriteEntry(*light, &points, &key, block);
}

}  // namespace particlelights
