#pragma once
// The full-screen copy of the depth buffer into a pass's target ("FX_Copy" with the copy size
// in BufferSimple), drawn before the particles' soft-depth pass and the deferred lights.
#include <cstdint>

class FrameRenderTargets;
struct K3EffectCacheVariant;
class K3GFXVertexState;
class LinearHeap;
class RenderPass;

// Adds to `pass` one draw of `copy` over the full-screen strip `quad`, reading the depth buffer
// (`width` x `height`), without culling or depth test; `pass` keeps the depth buffer until it is
// done. False when a parameter slot, the heap or the draw item is missing.
bool AddDepthBufferCopyDraw(RenderPass& pass, FrameRenderTargets& targets, LinearHeap& heap, uint32_t width,
                            uint32_t height, K3EffectCacheVariant* copy, K3GFXVertexState* quad);
