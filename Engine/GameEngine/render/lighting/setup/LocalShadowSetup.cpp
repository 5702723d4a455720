// The light set-up's local shadows: at technique levels 0 to 2 the point and spot lights that
// hold a tile of the shadow cache this frame draw their cached maps, slice by slice, under the
// frame's "EnvLight Shadows" view (at level 0 converted into their tiles).
#include "render/lighting/modules/SceneLightingData.h"

#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cached/LocalLightShadowMaps.h"
#include "render/lighting/setup/ShadowFrameSetup.h"

namespace {

constexpr int32_t kLocalShadowDepthSamplingCapability = 9;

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
    if (RenderLocalLightShadowMaps(frame).mViews > 0)
        ShowShadowView(record);
}
