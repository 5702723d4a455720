#pragma once
// What a scene needs of the renderer's lighting, which sits above the scene layer and installs
// these hooks at start-up: the scene's lighting registry (SceneLightingData), made and torn
// down through them, and the two questions the scene's light groups ask of a light (which
// kinds of light it counts as, and to be told of a scene-wide change). Without the hooks a
// scene has no registry and its lights count as no kind.
#include <cstdint>

class LightInstance;
class Scene;
class SceneLightingData;

struct SceneLightingHooks {
    // A new registry for `scene`.
    SceneLightingData* (*mpCreate)(Scene* scene) = nullptr;
    // Tears a registry down, detaching every module and record still listed.
    void (*mpDestroy)(SceneLightingData* data) = nullptr;
    // The light-summary bits of one light (LightGroup::kSummary*, without the stale bit).
    uint32_t (*mpLightSummaryBits)(const LightInstance* light) = nullptr;
    // A change of the given level (1 appearance, 2 selection, 3 kind) reaches the light.
    void (*mpNotifyLight)(LightInstance* light, int32_t level) = nullptr;

    // The installed hooks (all null until the renderer installs them).
    static SceneLightingHooks& Get();
    static void Install(const SceneLightingHooks& hooks) { Get() = hooks; }
};
