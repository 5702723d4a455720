#pragma once
// The copy of a view's depth buffer that its soft-depth particles read: a nested view just
// before the view's blended pass copies the depth the opaque passes left into a target of its
// own, so that the particles never sample the depth target their pass tests against. The copy
// holds the far plane where nothing opaque was drawn.
#include <cstdint>

class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderView;

// The copy for `view` (the target id; -1 when the view has no blended pass, the depth buffer
// has no size, or the frame's heap or the copy program is missing).
int32_t AddParticleDepthCopy(RenderView& view, FrameRenderTargets& targets, RenderFrame* frame, LinearHeap& heap);
