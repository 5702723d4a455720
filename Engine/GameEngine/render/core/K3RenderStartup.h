#pragma once
// The renderer's work in its start-up sequence (engine/steps/RendererStartup.h): the GPU capability
// record, the first clear of the back buffer with its letterboxed viewport, and the render
// thread's start and resume. The techniques, default resources, feature set and post-effect
// targets join their steps as they arrive.
#include <cstdint>

namespace K3RenderStartup {

// Adds the renderer's functions to the sequence's steps. The program calls it once.
void Register();

// The GPU capability record, made from the device once: flag bit 0 asks to limit the device
// jobs that run at once to mWorkerLimit.
struct GpuCapsRecord {
    uint32_t mFlags = 0;
    int32_t mWorkerLimit = 0;
};
// The record, or null before the first start-up.
const GpuCapsRecord* GetGpuCaps();
// Forgets the record (the renderer's shutdown; tests).
void ResetGpuCaps();

}  // namespace K3RenderStartup
