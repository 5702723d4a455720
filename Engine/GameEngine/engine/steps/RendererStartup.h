#pragma once
// The renderer's start-up sequence (K3Render::InitializeDefaults): once a device exists on the
// game window, the renderer's global services come up in this fixed order:
//
//   1 K3Render::InitializeGpuCaps        the GPU capability record (made once), worker limit
//   2 K3Render::ClearBackBuffer          the first clear, with kFirstClear, and the viewport
//   3 K3Render::InitializeTechniques     technique levels and shader variant tables
//   4 DefaultResources::Create           default textures, font, debug-draw resources
//   5 RenderFeatures::Create             the feature set and its level (made once)
//   6 PostEffects::CreateTargets         the post-effect targets (made once)
//   7 RenderThread::Start                the render thread (made once) and its first frame
//   8 RenderThread::Resume               lets a paused render thread run again
//
// The steps belong to the renderer, which adds its work to them by name (the shell cannot
// include it); a step without work runs nothing. Main thread only.
#include <cstdint>

#include "core/math/shapes/Viewport.h"

class EngineStepTable;

// What the first clear asks for: black, depth 1.0, stencil 0, all three cleared.
struct RenderClearRequest {
    float mColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mDepth = 1.0f;
    int32_t mStencil = 0;
    bool mbClearColor = true;
    bool mbClearDepth = true;
    bool mbClearStencil = true;
};

namespace RendererStartup {

constexpr int32_t kStepCount = 8;

// The sequence's step table.
EngineStepTable& GetSteps();
// Runs the sequence.
void InitializeDefaults();

// The first clear's request.
RenderClearRequest GetFirstClear();
// The letterboxed render area of `renderWidth` x `renderHeight` centred in the back buffer
// (integer division), depth 0 to 1.
PixelViewport ComputeFirstViewport(int32_t backBufferWidth, int32_t backBufferHeight, int32_t renderWidth,
                                           int32_t renderHeight);
// The capability record's worker rule: with flag bit 0 set, at most `workerValue` device jobs
// run at once (the scheduler keeps it between 1 and its worker count). Answers whether a
// limit was applied (false without a scheduler).
bool ApplyWorkerLimit(uint32_t capabilityFlags, int32_t workerValue);

}  // namespace RendererStartup
