#include "render/core/RenderEngineSteps.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "app/window/GameWindow.h"
#include "engine/steps/RendererStartup.h"
#include "app/prefs/GlobalPrefsObject.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/math/numbers/TRange.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "render/core/K3RenderStartup.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "render/core/K3GFXResource.h"
#include "render/core/K3RenderResource.h"
#include "render/core/RenderThread.h"
#include "render/core/RenderTypeRegistration.h"
#include "render/screen/EntryBoxOverlay.h"
#include "app/input/InputMapper.h"
#include "render/cursors/GameCursor.h"
#include "render/cursors/Rollover.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/BackBufferCapture.h"
#include "render/params/SharedParameterBlocks.h"
#include "render/device/RenderDevice.h"
#include "core/threads/Thread.h"
#include "core/time/FrameTimer.h"
#include "core/console/ConsoleBase.h"
#include "render/draw/DynamicDrawData.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectCache.h"
#include "script/framer/ResourceFramer.h"
#include "script/runtime/ScriptManager.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EnvLightCascadesGPU.h"
#include "render/lighting/cluster/LightClusteringGPU.h"
#include "render/frame/RenderFrameBuild.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/overlay/RenderObject_HLSMovie.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "render/frame/RenderObject_Viewport.h"
#include "render/frame/sceneview/RenderSceneFrame.h"
#include "render/frame/sceneview/SceneDeferredLights.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/post/PostEffects.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "render/features/RenderPreferences.h"
#include "scene/world/Scene.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/overlay/K3OverlayData.h"
#include "render/overlay/RenderOverlays.h"
#include "render/pool/FrameResourcePool.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"

namespace {

// A texture a waited preload brought in counts as used by the frame being filled, so that the
// frames right after the wait do not evict or re-stream it.
void MarkWaitedTexture(HandleObjectInfo* info) {
    if (info->mpDescription != GetTypeDescription<K3Texture>())
        return;
    info->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    if (info->mpObject == nullptr && !info->GetObjectName().IsEmpty())
        info->EnsureIsLoaded();
    RenderFrame* frame = RenderThread::GetCurrentFrame();
    if (info->mpObject != nullptr && frame != nullptr)
        static_cast<K3Texture*>(info->mpObject)->MarkUsed(*frame);
}

bool sbRendererStarted = false;

// The resource cache's memory-pressure path trims the dynamic draw data while it exists; the
// cache's other hooks are the other areas'.
void SetDynamicDrawMemoryHook(void (*release)(uint64_t bytes)) {
    HandleObjectCache::Hooks hooks = HandleObjectCache::GetHooks();
    hooks.mpReleaseDynamicDrawMemory = release;
    HandleObjectCache::InstallHooks(&hooks);
}

// What the renderer's neighbours ask of it, and it of them, while it runs: unloading
// everything lets the render thread release what it held back; a frame handed back for want
// of memory makes room in the resource cache, video memory first (when the device has a
// budget), then the heap; the main thread's waits for a free frame keep the window answering.
void ProcessRendererReleases() { RenderThread::IdleUpdate(); }

void PumpMessagesOnMainThread() {
    if (Thread::IsMainThread())
        GameEngine::PumpMessages();
}

void MakeRoomForHandedBackFrames(uint64_t heapBytes, uint64_t videoBytes) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    if (videoBytes > 0)
        cache->ReclaimVideoMemory(videoBytes, true);
    cache->ReclaimHeap(heapBytes, -1, true);
}

int64_t DeviceVideoMemoryBudget() {
    const GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    return context != nullptr ? int64_t(context->GetMemoryBudget()) : 0;
}

void SetRendererServiceHooks(bool installed) {
    HandleObjectCache::Hooks cacheHooks = HandleObjectCache::GetHooks();
    cacheHooks.mpProcessDeferredReleases = installed ? &ProcessRendererReleases : nullptr;
    HandleObjectCache::InstallHooks(&cacheHooks);
    RenderThreadHooks hooks = RenderThread::GetHooks();
    hooks.mpMakeRoom = installed ? &MakeRoomForHandedBackFrames : nullptr;
    hooks.mpGetVideoMemoryBudget = installed ? &DeviceVideoMemoryBudget : nullptr;
    hooks.mpPumpMessages = installed ? &PumpMessagesOnMainThread : nullptr;
    RenderThread::SetHooks(hooks);
}

// Runs a step of the renderer's start-up sequence by name.
void RunStartupStep(const char* name) {
    EngineStepTable& steps = RendererStartup::GetSteps();
    const int32_t index = steps.Find(name);
    if (index >= 0)
        steps.Run(index);
}

// Every GPU object the renderer keeps goes before the lost device does: pooled and post-effect
// targets, shared and default parameter blocks, default resources, effect programs with their
// layouts, the frame resource pool, dynamic draw records, and the device objects of every
// render resource (textures and buffers, font pages and overlay textures among them: what the
// renderer makes is made again on first use, what was read from a file when it is loaded
// again). The deferred releases run now, on the old device.
void ReleaseRendererDeviceObjects() {
    RenderDevice::WaitForGPU();
    PostEffects::DestroyTargets();
    RenderTargetPool::DestroyAll();
    SharedParameterBlocks::Destroy();
    DefaultRenderResources::Shutdown();
    K3EffectCache::ReleaseAllPrograms();
    FrameResourcePool::Destroy();
    DynamicDrawDataCache::Flush();
    RenderResourceLists::ReleaseAllDeviceObjects();
    GFXResourceLists::ReleaseAllPending();
}

// The render step's answer to a lost device (removed or reset at present): no object of the
// old device survives it, a new device and swap chain are made over the same window, and the
// device's part of the start-up runs again; the rest is made again when first used.
bool RestartLostDevice(void* nativeWindow) {
    ConsolePrintf("RenderDevice: the graphics device was lost; making a new one\n");
    ReleaseRendererDeviceObjects();
    RenderDevice::Shutdown();
    K3RenderStartup::ResetGpuCaps();
    const bool made = RenderDevice::Initialize(nativeWindow);
    FrameResourcePool::Create();
    if (!made) {
        ConsolePrintf("RenderDevice: no new graphics device could be made\n");
        return false;
    }
    RunStartupStep("K3Render::InitializeGpuCaps");
    RunStartupStep("K3Render::ClearBackBuffer");
    SharedParameterBlocks::Create();
    DefaultRenderResources::StartInitialise();
    PostEffects::CreateTargets();
    return true;
}

// A display change (size, mode, aspect, a lost device) is applied by the render step that
// finds it pending, and that step draws nothing. A change that stays pending because applying
// it keeps failing (the render thread holds the device and does not answer) is dropped after a
// few tries, so the game does not stop drawing for ever; a later change is tried afresh.
constexpr int32_t kDisplayChangeTries = 3;
int32_t sFailedDisplayChanges = 0;

bool IsDisplayChangePending() {
    return sbRendererStarted && RenderDevice::IsPendingChange();
}

void ApplyDisplayChange() {
    if (RenderDevice::ApplyPendingChanges() >= 0) {
        sFailedDisplayChanges = 0;
        return;
    }
    if (++sFailedDisplayChanges < kDisplayChangeTries)
        return;
    ConsolePrintf("RenderDevice: the display change could not be applied; drawing goes on without it\n");
    RenderDevice::SetPendingChange(false);
    sFailedDisplayChanges = 0;
}

// The graphics device (the program's factory chooses it, GpuDeviceChoice), its swap chain
// over the game window and the render thread, which takes the device at once. Without a
// device the engine cannot run: the platform's fatal error fails the start. Without a render
// thread rendering stays on the main thread.
void StartRenderer() {
    if (sbRendererStarted && !GameEngine::HasStartFailed())
        return;
    CreateRenderScratchHeap();
    RenderResourceLists::Create();
    GFXResourceLists::Create();
    FrameResourcePool::Create();
    DynamicDrawDataCache::Create();
    SetDynamicDrawMemoryHook(&ReleaseDynamicDrawMemoryHook);
    SetRendererServiceHooks(true);
    sbRendererStarted = true;
    GameWindow* window = GameWindow::Get();
    if (!RenderDevice::Initialize(window != nullptr ? window->GetHandle() : nullptr)) {
        if (KVPlatform* platform = KVPlatform::Get())
            platform->ShowFatalError(1);
        return;
    }
    RenderDevice::SetRestartHandler(&RestartLostDevice);
    SetEnvironmentShadowSetup(&SetupSceneEnvironmentShadows);  // the full view asks the lights
    // The overlay manager, whose pass the render thread runs from its first pass on.
    RenderOverlays::Create();
    RenderOverlays::InstallSaveLoadHooks(true);
    RenderThreadHooks hooks = RenderThread::GetHooks();
    hooks.mpOverlayPass = &RenderOverlays::RenderPass;
    RenderThread::SetHooks(hooks);
    // The renderer's defaults, the first clear and the render thread, in their fixed order.
    RendererStartup::InitializeDefaults();
}

// The engine frame's render step (a frame capture asked for this engine frame follows it to
// the render thread); the overlay manager then takes back what the render thread returned and
// counts its keep-alive frames when a frame was built.
bool BuildFrameAndUpdateOverlays() {
    BackBufferCapture::OnBuildFrame(FrameTimer::Get().GetFrameCount(), RenderThread::GetCurrentFrameNumber());
    const bool built = BuildEngineFrame();
    RenderOverlays::MainThreadUpdate(built);
    return built;
}

// The default font, once the game data's locations are known; a game without one draws no
// default text. A game that cannot start has no locations: the line that said why is the last
// word, not a missing font.
void LoadDefaultFont() {
    if (sbRendererStarted && !GameEngine::HasStartFailed())
        DefaultRenderResources::LoadDefaultFont();
}

// The global preference objects (the render preferences among them) read their keys from the
// user's preferences and follow later changes; at shutdown they stop following.
void AttachPreferences() {
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        GlobalPrefsObjectBase::BindAll(*prefs);
}

void DetachPreferences() {
    if (PropertySet* prefs = GameEngine::GetPreferenceSet())
        GlobalPrefsObjectBase::ReleaseAll(*prefs);
}

// The frame's post-effect work is handed over whether or not the render step drew a frame.
// The hooks' form of the flush: its answer (whether the thread finished) is the render
// thread's own business, reported by it.
void FlushRenderThread() { RenderThread::Flush(); }

// A pass of the main loop that runs no engine frame still hands the current frame over: the
// render thread goes on with its own passes (overlays, releases) meanwhile.
void SubmitRenderFrame() { RenderThread::SubmitFrame(); }

void EndPostEffectFrame() { PostEffects::EndFrame(GameEngine::WasRenderedLastFrame()); }

void StopRenderer() {
    PostEffects::Destroy();
    if (!sbRendererStarted) {
        PostEffects::DestroyTargets();
        K3EffectCache::Shutdown();
        return;
    }
    sbRendererStarted = false;
    RenderDevice::SetRestartHandler(nullptr);
    SetEnvironmentShadowSetup(nullptr);
    RenderThread::Flush();
    RenderThread::Stop();
    // A render thread that stopped answering still holds the device: shutdown goes on without
    // it, leaving what the device made to the end of the process.
    if (RenderThread::HasFailed())
        return;
    // The last frame the render thread drew is closed and waited for: resources released
    // below (the default font, drawn by an overlay until the end) wait for their last frame.
    RenderDevice::WaitForGPU();
    RenderThreadHooks hooks = RenderThread::GetHooks();
    hooks.mpOverlayPass = nullptr;
    RenderThread::SetHooks(hooks);
    RenderOverlays::InstallSaveLoadHooks(false);
    RenderOverlays::Destroy();
    RenderTargetPool::DestroyAll();
    EnvLightShadowCache::Get().Release();  // the next start-up makes a new texture
    ReleaseEnvLightCascadeBuffers();
    ReleaseLightClusterDepthBuffers();
    SharedParameterBlocks::Destroy();  // its page buffers go through the deferred lists
    DefaultRenderResources::Shutdown();
    K3EffectCache::Shutdown();  // its shaders and programs go before the device
    GFXResourceLists::Destroy();
    FrameResourcePool::Destroy();
    PostEffects::DestroyTargets();
    RenderFeatures::Destroy();
    SetDynamicDrawMemoryHook(nullptr);
    SetRendererServiceHooks(false);
    DynamicDrawDataCache::Destroy();
    // Textures the resource cache still holds (a mesh's material textures) give up their
    // device textures now: the cache goes after the renderer.
    RenderResourceLists::ReleaseAllDeviceObjects();
    RenderDevice::Shutdown();
    K3RenderStartup::ResetGpuCaps();
    RenderResourceLists::Destroy();
    DestroyRenderScratchHeap();
}

}  // namespace

// Masks of 0 and above mark the scenes' render objects, a light-instance refresh marks every
// light instance with 3, and a text refresh rebuilds every agent's dialog text.
void RenderEngineSteps_RefreshScenes(int32_t mask) {
    if (mask >= 0)
        Scene::MarkAllScenesRenderDirty(uint32_t(mask));
    else if (mask == RenderPreferences::kRefreshLightInstances)
        Scene::MarkAllSceneLightsDirty(3);
    else if (mask == RenderPreferences::kRefreshText)
        Scene::RefreshAllAgentTexts();
}

void RenderEngineSteps_InstallScriptResetHooks() {
    ScriptManager::ResetHooks hooks = ScriptManager::GetResetHooks();
    hooks.mpClearCursorScriptFunctions = &GameCursor::ClearRolloverCallbacks;
    ScriptManager::SetResetHooks(&hooks);
}

void RenderEngineSteps_InstallCursorUpdate() {
    InputMapper::SetCursorUpdate(&GameCursor::UpdateFromDevices);
}

void RenderEngineSteps_Register() {
    K3RenderStartup::Register();
    EngineStepTable& init = GameEngine::GetInitializeSteps();
    init.Add("Meta_RegisterAllTypes", &Render_RegisterTypes);
    init.Add("GameEngine::CreateWindowAndRenderer", &RenderThread::InstallSchedulerHooks);
    init.Add("GameEngine::CreateWindowAndRenderer", &StartRenderer);
    init.Add("GlobalPrefsObject::AttachAll", &AttachPreferences);
    init.Add("DefaultResources::Load", &LoadDefaultFont);
    init.Add("K3EffectCache::Initialize", &K3EffectCache::Initialize);
    init.Add("K3EffectCache::Initialize", &RenderFrameGraph::StartNullEffectCreation);
    init.Add("PostEffects::Create", &PostEffects::Create);
    init.Add("MouseCursor::CreateDefault", &GameCursor::CreateDefault);
    // The preload pack comes once the effect packages are read.
    init.Add("K3EffectCache::Initialize", &K3EffectPreloadPack::Create);
    GameEngine::GetFrameHooks().mpBuildFrame = &BuildFrameAndUpdateOverlays;
    GameEngine::GetFrameHooks().mpNeedsDeviceRecovery = &IsDisplayChangePending;
    GameEngine::GetFrameHooks().mpRecoverDevice = &ApplyDisplayChange;
    // A pause and an opening text-entry box let the render thread finish its frames first.
    GameEngine::GetFrameHooks().mpFlushRenderThread = &FlushRenderThread;
    // A paused pass hands the current frame to the render thread.
    GameEngine::GetFrameHooks().mpWaitRenderIdle = &SubmitRenderFrame;
    GameEngine::GetFrameSteps().Add("K3Texture::UpdateAll", &K3Texture::UpdateAll);
    GameEngine::GetFrameSteps().Add("PostEffects::EndFrame", &EndPostEffectFrame);
    GameEngine::GetFrameSteps().Add("K3EffectCache::UpdatePreload", &K3EffectPreloadPack::Write);
    GameEngine::GetGameBodyEndSteps().Add("RenderThread::Flush", &FlushRenderThread);
    Rollover::Register();
    AgentModuleAttach::SetRoutine(RenderObject_Viewport::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &RenderObject_Viewport::CreateForAgent);
    // The legacy text module attaches before the dialog text module.
    AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &RenderObject_Text::CreateForAgent);
    AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, AgentModuleAttachStep::eRoutine_Attach,
                                  &RenderObject_Text2::CreateForAgent);
    HLSMovieAttachment::SetRenderObjectHook(&RenderObject_HLSMovie::CreateForAgent);
    Scene::SetAgentTextRefreshHook(&RenderObject_Text2::RefreshAgentText);
    Scene::SetOpenedHook(&K3EffectPreloadPack::OnSceneOpened);
    AsyncLoadBatchHooks& batchHooks = AsyncLoadManager::GetBatchHooks();
    batchHooks.mpMarkWaitedResource = &MarkWaitedTexture;
    batchHooks.mpFlushRenderThread = &FlushRenderThread;
    InstallSceneFrameHooks();
    RenderEngineSteps_InstallScriptResetHooks();
    RenderEngineSteps_InstallCursorUpdate();
    RenderFeatures::SetRefreshHandler(&RenderEngineSteps_RefreshScenes);
    ResourceFramer::AddAssembledListener(&K3EffectCache::LoadNewPackages);
    EngineStepTable& shutdown = GameEngine::GetShutdownSteps();
    shutdown.Add("GameEngine::ShutdownRenderer", &StopRenderer);
    shutdown.Add("GameEngine::ShutdownRenderer", &GameWindowCursorSource::Uninstall);
    shutdown.Add("GameEngine::ShutdownRenderer", &GameCursor::DestroyAll);
    shutdown.Add("GameEngine::ShutdownRenderer", &EntryBoxOverlay::Uninstall);
    shutdown.Add("GameEngine::ShutdownRenderer", &RenderThread::RemoveSchedulerHooks);
    shutdown.Add("GlobalPrefsObject::DetachAll", &DetachPreferences);
    shutdown.Add("GameEngine::ShutdownRenderer", &K3EffectPreloadPack::Destroy);
}
