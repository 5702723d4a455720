// The render-side questions the renderer asks of a scene, answered from the render settings
// its agent's keys set and the renderer's technique level and features.
#include "scene/world/Scene.h"
#include "scene/base/SceneRenderFeatureHooks.h"

namespace {

// The render features these answers depend on (numbered as the renderer numbers them).
constexpr int32_t kBrushFeature = 6;
constexpr int32_t kBakeLitFeature = 12;
constexpr int32_t kNPRLinesFeature = 13;

}  // namespace

SceneRenderFeatureHooks& SceneRenderFeatureHooks::Get() {
    static SceneRenderFeatureHooks sHooks;
    return sHooks;
}

bool Scene::IsNPRLinesActive() const {
    return mRenderSettings.mbGenerateNPRLines && SceneRenderFeatureHooks::GetTechniqueLevel() == 0 &&
           SceneRenderFeatureHooks::IsFeatureEnabled(kNPRLinesFeature);
}

bool Scene::UsesBakedLightEnvironment() const {
    if (SceneRenderFeatureHooks::GetTechniqueLevel() != 0)
        return true;
    return mRenderSettings.mbLightEnvBakeEnabled && SceneRenderFeatureHooks::IsFeatureEnabled(kBakeLitFeature);
}

bool Scene::IsBrushEffectActive() const {
    return SceneRenderFeatureHooks::IsFeatureEnabled(kBrushFeature) &&
           (mRenderSettings.mbFXBrushOutlineEnable || mRenderSettings.mbFXBrushDOFEnable);
}
