#include "sound/modules/SoundModules.h"

#include "app/prefs/ModulePropertySets.h"
#include "sound/modules/Sound3dInstance.h"
#include "sound/modules/SoundEventEmitterInstance.h"
#include "sound/modules/SoundSnapshotInstance.h"
#include "sound/system/SoundSystem.h"

void SoundModules_Register() {
    constexpr int32_t kAttach = AgentModuleAttachStep::eRoutine_Attach;
    AgentModuleAttach::SetRoutine(Sound3dInstance::kModuleFile, kAttach, &Sound3dInstance::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundSnapshotInstance::kModuleFile, kAttach, &SoundSnapshotInstance::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundEventEmitterInstance::kModuleFile, kAttach, &SoundEventEmitterInstance::SetupAgent);
    SoundSystem::ModuleSteps steps = SoundSystem::GetModuleSteps();
    steps.mpPlaybackModules = &SoundModules_UpdatePlaybackModules;
    SoundSystem::SetModuleSteps(steps);
}

void SoundModules_CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    Sound3dInstance::CreateModuleProperties(location);
    SoundSnapshotInstance::CreateModuleProperties(location);
    SoundEventEmitterInstance::CreateModuleProperties(location);
}

void SoundModules_UpdatePlaybackModules() {
    Sound3dInstance::UpdateAll();
    SoundSnapshotInstance::UpdateAll();
    SoundEventEmitterInstance::UpdateAll();
}

void SoundModules_StopAll() {
    Sound3dInstance::StopAll();
    SoundSnapshotInstance::StopAll();
    SoundEventEmitterInstance::StopAll();
}
