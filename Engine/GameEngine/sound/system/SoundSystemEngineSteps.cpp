#include "sound/system/SoundSystemEngineSteps.h"

#include <cstdlib>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/window/GameWindow_WTL.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/types/SoundData.h"
#include "script/framer/ResourceFramer.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundChorePlayback.h"
#include "sound/system/SoundSystem.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundOutputPreopen.h"

namespace {

// Enabling a resource set re-reads the bank maps; disabling one also drops the sounds whose
// files went with it.
void SoundStepsResourceSetsChanged(bool refreshData) {
    SoundSystem::NotifyResourcesChanged();
    if (refreshData)
        SoundSystem::RequestReset();
}

float SoundStepsQueryLength(const Symbol& name, const Symbol& locationName, int32_t kind) {
    return SoundSystem::GetSoundLength(name, locationName, kind);
}

void SoundStepsQueuePreload(const SoundPreloadRequest& request) {
    SoundSystem::QueueSoundDataForPreload(request.mBatch, request.mName, request.mLocationName, request.mTime,
                                          request.mValue, request.mbUrgent);
}

void SoundStepsWaitForPreloads() {
    SoundSystem::WaitForPreloads();
}

// A line's voice under the line's own timer (the dialogs' timed texts).
void SoundStepsPlayUnderController(const HandleBase& sound, PlaybackController* controller) {
    SoundPlayParams params;
    params.mpController = Ptr<PlaybackController>(controller);
    SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
}

// The default output opens beside the rest of the start-up (its probing of the sound server
// and ALSA is most of the sound system's start); the audio thread takes it when it starts.
void SoundStepsBeginOutput() {
    SoundDeviceKind kind = SoundDeviceKind::eDefault;
    if (const char* device = std::getenv("PLAYHOST_SOUND_DEVICE"); device != nullptr && device[0] != '\0')
        SoundBackendSystem::ParseDeviceKind(device, &kind);
    if (kind == SoundDeviceKind::eDefault)
        SoundOutputPreopen::Begin();
}

void SoundStepsInitialize() {
    SoundChorePlayback_Install();
    SoundSystem::Initialize();
    SoundSystem_InstallSoundDataHooks();
}

void SoundStepsShutdown() {
    SoundData::GetHooks() = SoundSystemHooks();
    AsyncLoadBatchHooks& batchHooks = AsyncLoadManager::GetBatchHooks();
    batchHooks.mpPreloadSoundData = nullptr;
    batchHooks.mpPreloadSoundEvent = nullptr;
    batchHooks.mpWaitForSoundPreloads = nullptr;
    SoundSystem::Shutdown();
    SoundOutputPreopen::Discard();  // an output the system never took
}

void SoundStepsApplicationActive(bool active) { SoundSystem::OnWindowActivated(active); }

// A resource assembly may have mounted master banks: a running sound system loads them again,
// also while bank requests of its own are still pending (without a system, or with sound off,
// the reload does nothing).
void SoundStepsResourcesAssembled() { SoundSystem::ReloadMasterBanks(); }

}  // namespace

void SoundSystem_InstallSoundDataHooks() {
    SoundSystemHooks& hooks = SoundData::GetHooks();
    hooks.mpQuerySoundLength = &SoundStepsQueryLength;
    hooks.mpQueueSoundDataForPreload = &SoundStepsQueuePreload;
    hooks.mpUnloadSoundData = &SoundSystem::UnloadSoundData;
    hooks.mpPlayUnderController = &SoundStepsPlayUnderController;
    // The sounds of preload batches, and the wait for them.
    AsyncLoadBatchHooks& batchHooks = AsyncLoadManager::GetBatchHooks();
    batchHooks.mpPreloadSoundData = &SoundSystem::QueueSoundDataForPreload;
    batchHooks.mpPreloadSoundEvent = &SoundSystem::QueueSoundEventDataForPreload;
    batchHooks.mpWaitForSoundPreloads = &SoundStepsWaitForPreloads;
}

void SoundSystem_RegisterEngineSteps() {
    GameEngine::GetInitializeSteps().Add("GameEngine::TakeEngineStartTime", &SoundStepsBeginOutput);
    GameEngine::GetInitializeSteps().Add("SoundSystem::Initialize", &SoundStepsInitialize);
    GameEngine::GetShutdownSteps().Add("SoundSystem::Shutdown", &SoundStepsShutdown);
    GameEngine::GetFrameSteps().Add("SoundSystem::Update", &SoundSystem::Update);
    GameEngine::GetFrameHooks().mpEnginePaused = &SoundSystem::OnEnginePaused;
    ResourcePatchSet::Hooks patchHooks = ResourcePatchSet::GetHooks();
    patchHooks.mpReloadSoundBankMaps = &SoundStepsResourceSetsChanged;
    ResourcePatchSet::InstallHooks(&patchHooks);
    ResourceFramer::AddAssembledListener(&SoundStepsResourcesAssembled);
    GameWindow_WTL::Hooks windowHooks = GameWindow_WTL::GetHooks();
    windowHooks.mOnApplicationActive = &SoundStepsApplicationActive;
    GameWindow_WTL::SetHooks(windowHooks);
}
