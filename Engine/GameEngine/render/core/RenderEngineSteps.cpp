#include "render/core/RenderEngineSteps.h"

#include "app/EngineStepTable.h"
#include "app/GameEngine.h"
#include "app/KVPlatform.h"
#include "app/RendererStartup.h"
#include "render/core/K3RenderStartup.h"
#include "render/core/K3GFXResource.h"
#include "render/core/K3RenderResource.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/pool/FrameResourcePool.h"
#include "render/target/RenderTargetPool.h"

namespace {

bool sbRendererStarted = false;

// The graphics device (headless until a window and a real back end exist), its swap chain and
// the render thread, which takes the device at once. Without a device the engine cannot run:
// the platform's fatal error fails the start. Without a render thread rendering stays on the
// main thread.
void StartRenderer() {
    if (sbRendererStarted)
        return;
    RenderResourceLists::Create();
    GFXResourceLists::Create();
    FrameResourcePool::Create();
    sbRendererStarted = true;
    if (!RenderDevice::Initialize(nullptr)) {
        if (KVPlatform* platform = KVPlatform::Get())
            platform->ShowFatalError(1);
        return;
    }
    // The renderer's defaults, the first clear and the render thread, in their fixed order.
    RendererStartup::InitializeDefaults();
}

void StopRenderer() {
    if (!sbRendererStarted)
        return;
    sbRendererStarted = false;
    RenderThread::Flush();
    RenderThread::Stop();
    RenderTargetPool::DestroyAll();
    GFXResourceLists::Destroy();
    FrameResourcePool::Destroy();
    RenderDevice::Shutdown();
    K3RenderStartup::ResetGpuCaps();
    RenderResourceLists::Destroy();
}

}  // namespace

void RenderEngineSteps_Register() {
    K3RenderStartup::Register();
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    init.Add("GameEngine::CreateWindowAndRenderer", &RenderThread::InstallSchedulerHooks);
    init.Add("GameEngine::CreateWindowAndRenderer", &StartRenderer);
    EngineStepTable& shutdown = GameEngine::GetShutdownSteps();
    shutdown.Add("GameEngine::ShutdownRenderer", &StopRenderer);
    shutdown.Add("GameEngine::ShutdownRenderer", &RenderThread::RemoveSchedulerHooks);
}
