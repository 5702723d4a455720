// The program's wiring of every area into the engine: the start-up globals, the engine steps
// each area adds to the cycle's tables, the start-up type registration rows, the animated
// value types and the agent modules, in link order.
#include "program/ProgramAreas.h"

#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "acting/status/PaletteClassStatus.h"
#include "acting/styleidles/Style.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreInst.h"
#include "animation/lookat/LookAtSwitches.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "animation/mover/MoverLayers.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "animation/walking/WalkAnimator.h"
#include "core/base/StartupGlobals.h"
#include "core/base/CoreStartupGlobals.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogUI.h"
#include "dialog/registration/DialogStartupRows.h"
#include "engine/AppStartupGlobals.h"
#include "online/OnlineEngineSteps.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/core/RenderEngineSteps.h"
#include "render/device/GpuDeviceChoice.h"
#include "render/device/RenderDevice.h"
#include "render/lighting/modules/LightModules.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/modules/SceneEngineSteps.h"
#include "scene/world/SaveLoadManager.h"
#include "script/shell/ScriptEngineSteps.h"
#include "script_api/ScriptApiRegistration.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "sound/SoundSceneAudio.h"
#include "sound/registration/SoundStartupRows.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"
#include "voice/lipsync/LipSync.h"

// Calls straight down with no result and no branch, so nothing here can report a failure to main.
// main makes the call after it has changed into the game folder and installed the crash handler,
// and before GameEngine::Main, which finds the step tables already filled.
void Program_RegisterAreas() {
    // These three registrations stand ahead of ConstructAll so that its single pass covers the
    // core, app and acting globals together.
    Core_RegisterStartupGlobals();
    App_RegisterStartupGlobals();
    Acting_RegisterStartupGlobals();
    // The globals live from here until main calls StartupGlobals::DestroyAll, after
    // GameEngine::Main has returned, so the engine steps registered below can rely on them during
    // shutdown too.
    StartupGlobals::ConstructAll();
    ScriptEngineSteps_Register();
    SceneEngineSteps_Register();
    SaveLoadManager::RegisterEngineSteps();
    RenderEngineSteps_Register();
    // Hands over the function's address, not a device: nothing is made here, and the choice of
    // device waits until the factory is called.
    RenderDevice::SetDeviceFactory(&GpuDeviceChoice::MakeDevice);
    SoundSceneAudio_Register();
    OnlineEngineSteps_Register();
    Localization::RegisterEngineSteps();
    LanguageDatabase::RegisterEngineSteps();
    LanguageDB::RegisterEngineSteps();
    Subtitle::RegisterEngineSteps();
    DialogUI::RegisterEngineSteps();
    DialogManager::RegisterEngineSteps();
    Dlg::RegisterEngineSteps();
    ScriptApi_Register();
    // The areas above meta fill their rows of the start-up type registration.
    Animation_ProvideStartupRows();
    Acting_ProvideStartupRows();
    Dialog_ProvideStartupRows();
    Sound_ProvideStartupRows();
    Voice_ProvideStartupRows();
    Particles_ProvideStartupRows();
    // The areas above animation fill their rows of its type registrations first.
    Acting_ProvideAnimatedValueTypes();
    Voice_ProvideAnimatedValueTypes();
    LipSync::Register();
    Sound_ProvideAnimatedValueTypes();
    Particles_ProvideAnimatedValueTypes();
    Particles_RegisterTypes();
    ParticleRegistry_Install();
    LightModules_Install();
    RenderObject_Mesh::InstallModule();
    // Has to stay below the ProvideAnimatedValueTypes calls of acting, voice, sound and particles:
    // their rows belong to animation's type registrations and must be in place first.
    Animation_RegisterTypeOperations();
    Animation_InstallSkeletonModule();
    Animation_RegisterAnimationManagerSteps();
    Animation_RegisterChoreInstSteps();
    Animation_RegisterMoverSteps();
    Animation_InstallWalkAnimatorModule();
    Animation_InstallLookAtModule();
    // Acting builds on animation, so its type operations and its style module follow animation's
    // own.
    Acting_RegisterTypeOperations();
    Acting_InstallStyleModule();
    Meta_RegisterCompressedKeyTypes();
}
