#pragma once
// What executing a frame graph asks of the device: binding targets (plain, keeping depth, the
// back buffer, pushed and popped), clears, viewports and drawing a pass's items.
// RenderGraphDeviceContext issues them on the renderer's device; tests record them.
#include <cstdint>

#include "core/math/vectors/Vector4.h"
#include "core/math/shapes/Viewport.h"
#include "render/draw/DevicePassContext.h"

class RenderPass;
class RenderTargetTable;
struct K3RenderTargetSet;
struct RenderTargetClear;

class RenderGraphDevice {
public:
    virtual ~RenderGraphDevice() = default;
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    // Around the views of a frame (outside BeginFrame/EndFrame): the device starts from no
    // bound targets; at the end it pops the levels the frame pushed and left, then lets go of
    // every bound target.
    virtual void BeginFrameTargets() {}
    virtual void EndFrameTargets() {}
    virtual void SetTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) = 0;
    // The colour targets change; the bound depth buffer stays.
    virtual void SetTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& clear) = 0;
    virtual void SetBackBufferTargets(const RenderTargetClear& clear) = 0;
    virtual void PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) = 0;
    virtual void PopTargets() = 0;
    virtual void Clear(const RenderTargetClear& clear) = 0;
    virtual void SetViewport(const PixelViewport& viewport) = 0;
    virtual void GetBackBufferClearColor(float pOut[4]) = 0;
    // The bound targets changed: the next draw binds its program and parameters afresh.
    virtual void ForgetProgram() {}
    // The formats and size of the targets the next DrawPass draws into.
    virtual void SetPassTargets(const PassTargetFormats&) {}
    // Draws the pass's items with the view's clip planes (already in clip space when the
    // device has no user clip planes).
    virtual void DrawPass(const RenderPass& pass, RenderTargetTable& targets, const Vector4* clipPlanes,
                          uint32_t clipPlaneCount) = 0;
};
