#pragma once
// The copy of a view's depth buffer that its soft-depth particles read: a nested view just
// before the view's blended pass copies the depth the opaque passes left into a target of its
// own, so that the particles never sample the depth target their pass tests against. The copy
// holds the far plane where nothing opaque was drawn. Low-resolution particles read a
// quarter-size copy made the same way before their pass.
#include <cstdint>

class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderView;

// The copy for `view` (the target id; -1 when the view has no blended pass, the depth buffer
// has no size, or the frame's heap or the copy program is missing).
int32_t AddParticleDepthCopy(RenderView& view, FrameRenderTargets& targets, RenderFrame* frame, LinearHeap& heap);
// The same for the view's low-resolution pass (9): the depth buffer brought down, nearest
// texel, into the quarter-size depth target (eRenderTargetID_DepthBufferQuarter) just before
// it, which low-resolution particles read for their soft depth test. The target's id, or -1
// as above (no pass 9).
int32_t AddParticleQuarterDepth(RenderView& view, FrameRenderTargets& targets, RenderFrame* frame, LinearHeap& heap);
