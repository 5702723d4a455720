// The frame's light set-up of a scene (SceneLightingData::SetupFrame).
#include "render/lighting/modules/SceneLightingData.h"

#include "render/lighting/FrameLightingData.h"

// Until the set-up reads the registry, a lit scene's record stays as the frame builder made
// it: no key light, no local lights, no tiles beyond the null one.
bool SceneLightingData::SetupFrame(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    (void)record;
    (void)scene;
    (void)heap;
    return true;
}
