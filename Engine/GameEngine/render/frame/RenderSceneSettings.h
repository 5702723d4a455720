#pragma once
// What a render scene takes from its game scene's render settings: the scene values its
// scene block is written from, the depth-of-field settings, and the post-effect values of its
// camera blocks (levels, tone mapping, bloom, vignette).
#include "render/frame/RenderFrameGraph.h"

class Scene;

// Fog colour (alpha times "Fog Alpha") and planes only with "Fog Enabled"; the colour filter
// from the scene's colour effect when it is on; shadow colour, shadow biases, NPR line values;
// the levels from the render preferences. Fog, shadow and filter colours are converted from
// gamma to linear on the high-end path. The draw flag is left as it is.
void FillRenderSceneValues(const Scene& scene, RenderSceneValues* pOut);
// "FX DOF ..." values; the automatic focus range stays as the caller set it.
void FillScenePostSettings(const Scene& scene, ScenePostSettings* pOut);
// The levels, tone-map, bloom and vignette values of a camera block's post values; the
// vignette tint is converted from gamma to linear on the high-end path.
void FillScenePostValues(const Scene& scene, RenderPostValues* pOut);
// The focus range of automatic focusing: the scene's range when near < far, else from 0 to
// the camera's far clip.
void ApplyAutoFocusRange(float rangeNear, float rangeFar, float cameraFar, RenderPostValues* pOut);
