#pragma once
// Pieces of the shadow frame tests' scenes, shared by the fixtures that draw shadowed boxes on
// the Vulkan device: the cleared main pass, the copy of the frame's image onto the back buffer,
// the checker texture of the boxes' materials and the meshes' draw context.
#include <cstdint>

#include "core/memory/LinearHeap.h"
#include "render/screen/DrawTestSupport.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace shadowframehelpers {

// The scene's pass (slot 5) into the frame's image and depth, clearing colour, depth and
// stencil to a dark blue.
RenderPassParams ClearedScenePass();

// A view named "Scene" of `scene` seen by `camera`, with the cleared scene pass.
RenderView* MakeSceneView(drawtest::DrawFrame& frame, RenderScene* scene, Camera* camera);

// Target `sourceTarget` of a `width` x `height` frame copied onto the back buffer by the copy
// effect at technique level `level`, in a view named "Copy".
void AddCopyToBackBuffer(drawtest::DrawFrame& frame, int32_t width, int32_t height, int32_t level,
                         int32_t sourceTarget = eRenderTargetID_BackBufferHDR);

// `material` samples `texture` as its first material input, from a group made on `heap`;
// `firstMaskWord`: parameters 0-31 the group holds besides. False when the group could not
// be made (the material is left as it was).
bool GiveCheckerTexture(K3MaterialInstance& material, LinearHeap& heap, K3Texture* texture,
                        uint32_t firstMaskWord = 0);

// The meshes' draw context of frame `number` of `frame`, lit by `lighting` at `level`, for a
// game view `height` pixels high.
MeshDrawContext MeshContext(drawtest::DrawFrame& frame, FrameLightingData* lighting, int32_t level, uint32_t number,
                            int32_t height);

}  // namespace shadowframehelpers
