// The light set-up's rig shadows: at technique level 0 every rig of the frame's rig table (a
// rig with a shadow light that visible meshes name) draws its own shadow map under the frame's
// "EnvLight Shadows" view, which then runs before the scene's views.
#include "render/lighting/modules/SceneLightingData.h"

#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/setup/ShadowFrameSetup.h"
#include "render/lighting/shadow/rig/RigShadowMaps.h"

void SceneLightingData::SetupCinematicRigShadows(FrameLightingData& record, SceneRenderContext& scene,
                                                 LinearHeap& heap) {
    if (record.GetTechniqueLevel() != 0 || record.mpTargets == nullptr)
        return;
    for (int32_t rig = 0; rig < record.mRigCount; ++rig)
        SetupCinematicRigShadow(record, scene, heap, rig);
    if (record.mRigShadowCount > 0)
        ShowShadowView(record);
}

void SceneLightingData::SetupCinematicRigShadow(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap,
                                                int32_t rigIndex) {
    RigShadowFrame frame;
    FillShadowFrame(frame, record, scene, heap, OpenShadowView(record, scene));
    frame.mpViewer = scene.mpCamera;
    if (frame.mpParent != nullptr)
        RenderRigShadowMaps(frame, rigIndex);
}
