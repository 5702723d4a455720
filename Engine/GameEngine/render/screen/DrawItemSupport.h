#pragma once
// What the screen and debug draws share: where a pass or view keeps its frame, heap and frame
// number; the colour a shader receives; the program lookup of an immediate draw; the parameter
// set of the simple effects (view, object and simple blocks, and the diffuse map) on the
// frame's heap; and the orthographic view block of pixel-space and full-view draws.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/shapes/Viewport.h"
#include "render/effects/K3EffectParameters.h"

class K3Texture;
class LinearHeap;
class RenderFrame;
class RenderPass;
class RenderView;
struct K3EffectCacheVariant;
struct K3EffectParameterGroup;

namespace drawsupport {

// Parameter ids of the simple effects.
constexpr int32_t kViewBlock = 0;
constexpr int32_t kObjectBlock = 3;
constexpr int32_t kSimpleBlock = 12;
constexpr int32_t kDiffuseMap = 40;
constexpr float kAspect16By9 = 16.0f / 9.0f;

struct DrawContext {
    RenderFrame* mpFrame = nullptr;  // null: nothing is requested or uploaded through a frame
    LinearHeap* mpHeap = nullptr;
    uint32_t mFrameNumber = 0;
};

DrawContext ContextOf(const RenderPass& pass);
DrawContext ContextOf(const RenderView& view);

// The colour as the shaders take it: converted from gamma to linear on the high-end path.
Color ShaderColor(const Color& color);
// The gamma value whose shader colour is `linear` (0 to 1): what a colour channel must hold
// to scale a picture's light by exactly `linear`, as an alpha of that value does.
float ShaderLinearFactor(float linear);

// The ready or loading variant of the simple effect `effectType` for the feature words (plus
// `extraLow` in the low word), with the blend mode's variant features and `extraVariant`, at
// the current quality; null when there is none.
K3EffectCacheVariant* FindProgram(const DrawContext& context, int32_t effectType, const uint32_t features[2],
                                  uint32_t extraLow, int32_t blendMode, uint32_t extraVariant);

// The sampler word of a screen draw's texture: clamped in U and V, filtered.
constexpr uint32_t kScreenDrawSampler = 0x100;

// The writable blocks of a parameter set made by AddBlocks (null when not asked for).
struct DrawBlocks {
    void* mpView = nullptr;
    void* mpObject = nullptr;
    void* mpSimple = nullptr;
    K3EffectParameterGroup* mpGroup = nullptr;
};

// Adds one group to `params` holding the object and simple blocks, the view block when
// `view`, and the diffuse map when `texture` is not null (bound to it). The blocks are
// zeroed. False when the heap or frame refuses.
bool AddBlocks(const DrawContext& context, K3EffectParameters* params, bool view, K3Texture* texture,
               DrawBlocks* pOut);

// The view block of an orthographic projection (left, right, bottom, top, near 0, far 1)
// with an identity view, for a viewport and target size, aspect value 16/9.
void FillOrthographicView(void* block, const PixelViewport& viewport, int32_t targetWidth, int32_t targetHeight,
                          float left, float right, float bottom, float top);

// The object block of a world matrix (alpha 1).
void FillObject(void* block, const Matrix4& world);

// The simple block: colour, shader vector (null: zero), the texture transform (null: identity).
void FillSimple(void* block, const Color& color, const float vector[4], const float textureTransform[6]);

// Asks the frame for every mip of the texture (request kind 2); nothing without a frame.
void RequestTexture(const DrawContext& context, K3Texture* texture);

}  // namespace drawsupport
