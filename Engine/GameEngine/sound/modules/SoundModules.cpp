/*
 * Connects the sound modules of agents to the engine's agent setup and to the sound system's frame
 * loop. Start-up code registers an attach routine per module file and hands the sound system a
 * table of function pointers. From then on the sound system calls back through that table for the
 * playback modules, ambience and music, channel events, shutdown and preload folders. The small
 * functions at the top are the adapters behind those pointers. They keep no state of their own and
 * forward to the ambience and music singletons or to the module classes.
 */
#include "sound/modules/SoundModules.h"

#include "app/prefs/ModulePropertySets.h"
#include "sound/SoundTypes.h"
#include "sound/modules/AmbienceSystem.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"
#include "sound/modules/MusicSystem.h"
#include "sound/modules/Sound3dInstance.h"
#include "sound/modules/SoundAmbienceInterface.h"
#include "sound/modules/SoundMusicInterface.h"
#include "sound/modules/SoundEventPreloadInterface.h"
#include "sound/modules/SoundSfxInterface.h"
#include "sound/modules/VoiceSpeaker.h"
#include "sound/system/SoundSystemImplementation.h"
#include "sound/modules/SoundEventEmitterInstance.h"
#include "sound/modules/SoundSnapshotInstance.h"
#include "sound/system/SoundSystem.h"

namespace {

using SoundSystemInternal::MainThread::AmbienceSystem;
using SoundSystemInternal::MainThread::MusicSystem;

// The ambience, then the music, of the running sound system.
void ModulesUpdateAmbienceAndMusic() {
    // Both updates need the implementation object of the running system, so the whole step is
    // skipped while no system exists.
    if (SoundSystem* system = SoundSystem::Get()) {
        AmbienceSystem::Get().Update(system->GetImplementation());
        MusicSystem::Get().Update(system->GetImplementation());
    }
}

// Playbacks are released first: each controller drops its stop callback and is flagged to finish,
// so no module is called back later. Then ambience and music drop their own state.
void ModulesSystemShutdown() {
    SoundModules_StopAll();
    AmbienceSystem::Get().Reset();
    MusicSystem::Get().Reset();
}

// Channel ids are passed on unfiltered, so the music system also hears of channels that other
// modules started.
void ModulesChannelPlayed(int32_t channelId, uint8_t played) {
    SoundSystemInternal::MainThread::MusicSystem::Get().OnChannelPlayed(channelId, played);
}

void ModulesChannelStopped(int32_t channelId) {
    SoundSystemInternal::MainThread::MusicSystem::Get().OnChannelStopped(channelId);
}

}  // namespace

// Each routine is filed under the same kModuleFile name that the module's defaults set is saved
// under. A new module therefore needs an entry here and one in
// SoundModules_CreateModuleProperties.
void SoundModules_Register() {
    constexpr int32_t kAttach = AgentModuleAttachStep::eRoutine_Attach;
    AgentModuleAttach::SetRoutine(Sound3dInstance::kModuleFile, kAttach, &Sound3dInstance::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundSnapshotInstance::kModuleFile, kAttach, &SoundSnapshotInstance::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundEventEmitterInstance::kModuleFile, kAttach, &SoundEventEmitterInstance::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundListenerInterface::kModuleFile, kAttach, &SoundListenerInterface::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundReverbInterface::kModuleFile, kAttach, &SoundReverbInterface::CreateForAgent);
    AgentModuleAttach::SetRoutine(SoundAmbienceInterface::kModuleFile, kAttach, &SoundAmbienceInterface::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundMusicInterface::kModuleFile, kAttach, &SoundMusicInterface::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundSfxInterface::kModuleFile, kAttach, &SoundSfxInterface::SetupAgent);
    AgentModuleAttach::SetRoutine(SoundEventPreloadInterface::kModuleFile, kAttach, &SoundEventPreloadInterface::SetupAgent);
    AgentModuleAttach::SetRoutine(VoiceSpeaker::kModuleFile, kAttach, &VoiceSpeaker::SetupAgent);
    AgentModuleAttach::SetRoutine(FootSteps::kModuleFile, kAttach, &FootSteps::SetupAgent);
    AgentModuleAttach::SetRoutine(Footsteps2::kModuleFile, kAttach, &Footsteps2::SetupAgent);
    // The current steps are read, changed and written back, so that entries not assigned here keep
    // their values. Nothing takes effect until SetModuleSteps.
    SoundSystem::ModuleSteps steps = SoundSystem::GetModuleSteps();
    steps.mpPlaybackModules = &SoundModules_UpdatePlaybackModules;
    steps.mpAmbienceAndMusic = &ModulesUpdateAmbienceAndMusic;
    steps.mpChannelPlayed = &ModulesChannelPlayed;
    steps.mpChannelStopped = &ModulesChannelStopped;
    steps.mpSystemShutdown = &ModulesSystemShutdown;
    steps.mpCollectPreloadFolders = &SoundEventPreloadInterface::CollectFolders;
    SoundSystem::SetModuleSteps(steps);
}

void SoundModules_CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    Sound3dInstance::CreateModuleProperties(location);
    SoundSnapshotInstance::CreateModuleProperties(location);
    SoundEventEmitterInstance::CreateModuleProperties(location);
    SoundListenerInterface::CreateModuleProperties(location);
    SoundReverbInterface::CreateModuleProperties(location);
    SoundAmbienceInterface::CreateModuleProperties(location);
    SoundMusicInterface::CreateModuleProperties(location);
    SoundSfxInterface::CreateModuleProperties(location);
    // This call may write two sets: the module's own and the game-wide common preload set, the
    // latter only when no set of that name loads.
    SoundEventPreloadInterface::CreateModuleProperties(location);
    VoiceSpeaker::CreateModuleProperties(location);
    FootSteps::CreateModuleProperties(location);
    Footsteps2::CreateModuleProperties(location);
}

// Each type has its own pending list, so oldest-first order holds within a type only. An emitter
// changed before a 3D sound in the same frame is still updated after it.
void SoundModules_UpdatePlaybackModules() {
    Sound3dInstance::UpdateAll();
    SoundSnapshotInstance::UpdateAll();
    SoundEventEmitterInstance::UpdateAll();
}

// Only the running playbacks go; pending levels stay. A module still waiting at level 2 or 3 with
// play set starts again at the next ready update, while one at level 0 stays silent until a key
// changes.
void SoundModules_StopAll() {
    Sound3dInstance::StopAll();
    SoundSnapshotInstance::StopAll();
    SoundEventEmitterInstance::StopAll();
}
