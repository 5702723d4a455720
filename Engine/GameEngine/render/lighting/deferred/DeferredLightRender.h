#pragma once
// The deferred lights' draws, made once the frame's shadow-grid jobs are done: per drawn entry
// of the frame the light's stencil marks (the first entry of a run of one light's entries), the
// apply draw over the entry's covered screen tiles (or the whole screen) with the light's
// shadow block and shadow map, and for the farther cascades a draw that clears the scratch bit
// where they drew, so that nearer cascades leave those pixels alone.
#include <cstdint>

#include "render/lighting/deferred/DeferredLightDraws.h"

class Camera;
class FrameRenderTargets;
class LightGroup;
class LightInstance;
class RenderFrame;

struct DeferredLightDrawInput {
    FrameRenderTargets* mpTargets = nullptr;
    RenderFrame* mpFrame = nullptr;  // the frame's dynamic vertices, blocks and effects
    Camera* mpCamera = nullptr;      // the game scene's active camera
    // The game scene's light groups: how many, whether a light is in group i (asked with
    // mpGroupContext; null: in none) and how many of them own a stencil bit.
    int32_t mGroupCount = 0;
    bool (*mpIsInGroup)(const void* context, int32_t group, const LightInstance* light) = nullptr;
    const void* mpGroupContext = nullptr;
    int32_t mStencilGroups = 0;
    // The groups' stencil codes (the scene's light-group layer codes), mGroupCount of them: a
    // code below 1 << b is the group's own bits, a larger one its identifier. Null: group i's
    // bit is 1 << i below b and its identifier (i - b + 1) << b above.
    const uint32_t* mpGroupCodes = nullptr;
    // False when the scene's draws wrote no group codes into the stencil (a view without a
    // depth pre-pass): a light in any group (or a scene without groups) then marks every pixel
    // something was drawn at.
    bool mbGroupStencilWritten = true;
    int32_t mTechniqueLevel = -1;  // -1: the current one
    bool mbOcclusionMode = false;
    bool mbLinearDepthFeature = false;  // render feature "shadowlineardepth"
    bool mbSharpShadows = false;        // the scene's "FX Sharp Shadows Enabled"
    uint32_t mWaitMilliseconds = 10000;  // for the frame's grid jobs
};

// A group test over an array of the scene's light groups (the context).
bool IsLightInGroupArray(const void* groups, int32_t group, const LightInstance* light);

// The variant key of the apply draws: 0x40000 with linear depth or in occlusion mode, plus
// 0x10000 for sharp shadows.
uint32_t GetDeferredLightVariantKey(const DeferredLightDrawInput& input);

// Fills the passes AddDeferredLightPasses made. Waits for the frame's grid jobs first; when
// they do not finish in time (or one failed) nothing is drawn and every shadow view is
// disabled. In occlusion mode the "Clear occlusion" pass stays enabled only when no list-0
// light drew. Returns the number of apply draws.
int32_t DrawDeferredLights(const DeferredLightDrawInput& input, DeferredLightFrame& frame);
