#pragma once
// What a scene asks of the renderer's technique level and render features (RenderFeatures),
// which sit above the scene layer and install these hooks when they are made. Without them the
// level is -1 and every feature is off.
#include <cstdint>

struct SceneRenderFeatureHooks {
    int32_t (*mpGetTechniqueLevel)() = nullptr;
    bool (*mpIsFeatureEnabled)(int32_t feature) = nullptr;

    // The installed hooks (null until the renderer installs them).
    static SceneRenderFeatureHooks& Get();
    static void Install(const SceneRenderFeatureHooks& hooks) { Get() = hooks; }

    static int32_t GetTechniqueLevel() { return Get().mpGetTechniqueLevel != nullptr ? Get().mpGetTechniqueLevel() : -1; }
    static bool IsFeatureEnabled(int32_t feature) {
        return Get().mpIsFeatureEnabled != nullptr && Get().mpIsFeatureEnabled(feature);
    }
};
