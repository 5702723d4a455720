/*
 * Owns the table of start-up steps, to which work is added through GetSteps before
 * InitializeDefaults runs it, and computes the values for the first clear, the first viewport and
 * the job limit.
 */
#include "engine/steps/RendererStartup.h"

#include <iterator>

#include "engine/steps/EngineStepTable.h"
#include "core/jobs/JobScheduler.h"

namespace {

constexpr const char* kStepNames[] = {
    "K3Render::InitializeGpuCaps",
    "K3Render::ClearBackBuffer",
    "K3Render::InitializeTechniques",
    "DefaultResources::Create",
    "RenderFeatures::Create",
    "PostEffects::CreateTargets",
    "RenderThread::Start",
    "RenderThread::Resume",
};
// The table's constructor reads kStepCount names, so a shorter list would be read past its end.
static_assert(std::size(kStepNames) == RendererStartup::kStepCount);

}  // namespace

namespace RendererStartup {

EngineStepTable& GetSteps() {
    // Built on first use and never deleted, so it stays valid even while static objects are
    // destroyed.
    static EngineStepTable* spTable = new EngineStepTable("K3Render::InitializeDefaults", kStepNames, kStepCount);
    return *spTable;
}

void InitializeDefaults() {
    GetSteps().RunAll();
}

RenderClearRequest GetFirstClear() {
    return RenderClearRequest{};
}

PixelViewport ComputeFirstViewport(int32_t backBufferWidth, int32_t backBufferHeight, int32_t renderWidth,
                                   int32_t renderHeight) {
    // A 1280x720 back buffer with a 960x720 render area gives offsets 160 and 0.
    return PixelViewport(renderWidth, renderHeight, (backBufferWidth - renderWidth) / 2,
                         (backBufferHeight - renderHeight) / 2, 0.0f, 1.0f);
}

bool ApplyWorkerLimit(uint32_t capabilityFlags, int32_t workerValue) {
    JobScheduler* scheduler = JobScheduler::Get();
    if ((capabilityFlags & 1u) == 0 || scheduler == nullptr)
        return false;
    scheduler->SetDeviceJobLimit(workerValue);
    return true;
}

}  // namespace RendererStartup
