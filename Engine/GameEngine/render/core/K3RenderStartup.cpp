#include "render/core/K3RenderStartup.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/defaults/UnitContributionTable.h"
#include "render/params/SharedParameterBlocks.h"

#include "engine/steps/EngineStepTable.h"
#include "app/services/MachineIdentity.h"
#include "engine/steps/RendererStartup.h"
#include "gpu/GpuDevice.h"
#include "render/core/RenderThread.h"
#include "render/screen/EntryBoxOverlay.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/features/RenderFeatures.h"
#include "render/post/PostEffects.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"

namespace {

K3RenderStartup::GpuCapsRecord sGpuCaps;
bool sbHaveGpuCaps = false;

void InitializeGpuCaps() {
    if (!sbHaveGpuCaps) {
        // The devices of this system ask for no worker limit.
        sGpuCaps = K3RenderStartup::GpuCapsRecord{};
        sbHaveGpuCaps = RenderDevice::GetDevice() != nullptr;
    }
    if (sbHaveGpuCaps)
        RendererStartup::ApplyWorkerLimit(sGpuCaps.mFlags, sGpuCaps.mWorkerLimit);
}

// Binds the back buffer with its depth buffer, clears them as the first clear asks and sets
// the viewport to the letterboxed game view.
void ClearBackBuffer() {
    GpuContext* context = RenderDevice::GetContext();
    if (context == nullptr)
        return;
    const RenderClearRequest clear = RendererStartup::GetFirstClear();
    const GpuTargetView target = RenderDevice::GetBackBufferTarget();
    const GpuDepthView depth = RenderDevice::GetDepthTarget();
    context->SetRenderTargets(1, &target, depth);
    if (clear.mbClearColor)
        context->ClearTarget(target, clear.mColor);
    const uint32_t depthFlags = (clear.mbClearDepth ? eGpuClear_Depth : 0u) | (clear.mbClearStencil ? eGpuClear_Stencil : 0u);
    if (depthFlags != 0)
        context->ClearDepth(depth, depthFlags, clear.mDepth, static_cast<uint8_t>(clear.mStencil));
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    RenderDevice::GetGameViewSize(&renderWidth, &renderHeight);
    const PixelViewport viewport = RendererStartup::ComputeFirstViewport(
        static_cast<int32_t>(RenderDevice::GetBackBufferWidth()), static_cast<int32_t>(RenderDevice::GetBackBufferHeight()),
        renderWidth, renderHeight);
    RenderDevice::SetViewport(float(viewport.mOriginX), float(viewport.mOriginY), float(viewport.mWidth), float(viewport.mHeight),
                              viewport.mMinDepth, viewport.mMaxDepth);
}

// A render thread that is still alive is kept; a new one takes the device at once.
void StartRenderThread() {
    if (RenderThread::IsRunning())
        return;
    RenderThread::Start();
    RenderThread::ReleaseDevice();
}

// The adapter of the device for the machine's description; the device layer knows only the
// dedicated memory, which stands for the video memory as well.
// The packed-state field tables and the effect-type tables. The effect cache is made later,
// with the reading of the effect packages ("K3EffectCache::Initialize"): nothing between
// here and there builds a frame or asks for an effect (no frame is built before the main loop,
// no script runs before then), and the packages the resource framer's assembly would have
// read in between are read there all the same.
void InitializeTechniques() {
    K3RenderStateBlock::InitTables();
    K3SamplerStateBlock::InitTables();
    K3EffectParameterTables::Initialize();
    K3EffectTypes::Build();
}

// The shared parameter blocks, the unit-contribution table, then the default resources.
void CreateDefaultResources() {
    SharedParameterBlocks::Create();
    InitUnitContributionTable();
    DefaultRenderResources::StartInitialise();
}

bool DescribeAdapter(String* pOutName, uint64_t* pOutVideoMemory, uint64_t* pOutDedicatedMemory) {
    GpuDevice* device = RenderDevice::GetDevice();
    if (device == nullptr)
        return false;
    const GpuAdapterInfo adapter = device->GetAdapterInfo();
    *pOutName = String(adapter.mDescription.c_str());
    *pOutVideoMemory = adapter.mDedicatedVideoMemory;
    *pOutDedicatedMemory = adapter.mDedicatedVideoMemory;
    return true;
}

}  // namespace

namespace K3RenderStartup {

void Register() {
    EngineStepTable& steps = RendererStartup::GetSteps();
    steps.Add("K3Render::InitializeGpuCaps", &InitializeGpuCaps);
    steps.Add("K3Render::ClearBackBuffer", &ClearBackBuffer);
    steps.Add("K3Render::InitializeTechniques", &InitializeTechniques);
    steps.Add("DefaultResources::Create", &CreateDefaultResources);
    steps.Add("DefaultResources::Create", &GameWindowCursorSource::Install);
    steps.Add("DefaultResources::Create", [] { EntryBoxOverlay::Install(); });
    steps.Add("RenderFeatures::Create", &RenderFeatures::Create);
    steps.Add("PostEffects::CreateTargets", &PostEffects::CreateTargets);
    steps.Add("RenderThread::Start", &StartRenderThread);
    steps.Add("RenderThread::Resume", &RenderThread::Resume);
    MachineIdentity::SetAdapterSource(&DescribeAdapter);
}

const GpuCapsRecord* GetGpuCaps() {
    return sbHaveGpuCaps ? &sGpuCaps : nullptr;
}

void ResetGpuCaps() {
    sbHaveGpuCaps = false;
}

}  // namespace K3RenderStartup
