// The light set-up's local shadows: at technique levels 0 to 2 the point and spot lights that
// hold a tile of the shadow cache this frame draw their cached maps, slice by slice, under the
// frame's "EnvLight Shadows" view (at level 0 converted into their tiles).
#include "render/lighting/modules/SceneLightingData.h"

#include <cstdio>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cached/LocalLightShadowMaps.h"
#include "render/lighting/setup/ShadowFrameSetup.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kLocalShadowDepthSamplingCapability = 9;

// Says on the console how many shadowed point and spot lights the scene has and how many maps
// were drawn, once when that starts and again when it changes (the cached maps of lights that
// did not move are not drawn again: the count falls to 0 and says so once).
void ReportLocalShadows(const SceneRenderContext& scene, int32_t level, int32_t lights,
                        const LocalShadowMapResult& result) {
    char line[192];
    std::snprintf(line, sizeof line,
                  "Render: local light shadows of '%s' at technique level %d: %d shadowed light%s, %d map%s drawn\n",
                  scene.mpScene != nullptr ? scene.mpScene->mName.c_str() : "", level, lights, lights == 1 ? "" : "s",
                  result.mLightsDrawn, result.mLightsDrawn == 1 ? "" : "s");
    static char last[192] = "";
    if (std::strcmp(line, last) == 0)
        return;
    std::memcpy(last, line, sizeof last);
    ConsolePrintf("%s", line);
}

}  // namespace

void SceneLightingData::SetupLocalShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    const int32_t level = record.GetTechniqueLevel();
    if (level < 0 || level > 2 || record.mShadowCacheTarget < 0 || record.mpTargets == nullptr ||
        record.mShadowedLightCount == 0)
        return;
    LocalShadowMapFrame frame;
    FillShadowFrame(frame, record, scene, heap, OpenShadowView(record, scene));
    frame.mbSeparateDepth = level == 1 && !RenderDevice::HasCapability(kLocalShadowDepthSamplingCapability);
    if (frame.mpParent == nullptr)
        return;
    const LocalShadowMapResult result = RenderLocalLightShadowMaps(frame);
    if (result.mViews > 0)
        ShowShadowView(record);
    ReportLocalShadows(scene, level, record.mShadowedLightCount, result);
}
