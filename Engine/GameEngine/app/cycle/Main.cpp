// Playhost's entry point: reads the command line, allows one instance per executable name,
// checks that the window and GPU layers can start, builds the start-up globals, lets every
// area add its steps to the engine cycle and runs the engine main until it is done.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "acting/TransitionMap.h"
#include "acting/registration/ActingStartupRows.h"
#include "acting/status/PaletteClassStatus.h"
#include "acting/styleidles/Style.h"
#include "animation/mixers/AnimationTypeOperations.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreInst.h"
#include "animation/mover/MoverLayers.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "animation/lookat/LookAtSwitches.h"
#include "animation/tracks/CompressedKeyTypes.h"
#include "app/cycle/AppStartupGlobals.h"
#include "app/cycle/CrashHandler.h"
#include "app/cycle/FrameLimit.h"
#include "app/cycle/GameEngine.h"
#include "app/window/GameWindowPlatformLayer.h"
#include "app/window/PlatformLayer.h"
#include "app/cycle/process/ProgramOptions.h"
#include "app/cycle/process/QuitSignals.h"
#include "app/cycle/process/SingleInstanceLock.h"
#include "core/console/ConsoleBase.h"
#include "core/base/CoreStartupGlobals.h"
#include "core/time/FrameTimer.h"
#include "core/base/StartupGlobals.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/Subtitle.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogUI.h"
#include "dialog/registration/DialogStartupRows.h"
#include "online/OnlineEngineSteps.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/lighting/modules/LightModules.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/core/RenderEngineSteps.h"
#include "render/device/BackBufferCapture.h"
#include "render/device/GpuDeviceChoice.h"
#include "render/device/RenderDevice.h"
#include "scene/modules/SceneEngineSteps.h"
#include "scene/world/SaveLoadManager.h"
#include "script/shell/ScriptEngineSteps.h"
#include "script_api/ScriptApiRegistration.h"
#include "sound/SoundSceneAudio.h"
#include "sound/registration/SoundStartupRows.h"
#include "sound/SoundAnimatedValueTypes.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/lipsync/LipSync.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"

namespace {

// The running executable's full path, from the system.
std::string ExecutablePath(const char* argv0) {
    char path[PATH_MAX + 1] = {};
    // readlink writes no terminating zero and returns the number of bytes it wrote, so the string
    // is built from that length. A result of zero or below falls back to argv0 as the program was
    // started, which may be a relative path.
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0);
}

// The text after the last slash: for "/opt/game/Playhost" rfind gives 9 and substr(10) gives
// "Playhost". A path without a slash comes back whole, and one ending in a slash gives an empty
// name.
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every area's start-up globals and engine steps, in link order.
void RegisterAreas() {
    Core_RegisterStartupGlobals();
    App_RegisterStartupGlobals();
    Acting_RegisterStartupGlobals();
    // Constructs what the three calls above registered, before the other areas add their steps, so
    // a new registration of start-up globals belongs above this line. main undoes it with
    // DestroyAll.
    StartupGlobals::ConstructAll();
    ScriptEngineSteps_Register();
    SceneEngineSteps_Register();
    SaveLoadManager::RegisterEngineSteps();
    RenderEngineSteps_Register();
    // Hands over a function rather than a device, so the choice of device is left until the
    // factory is called.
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
    Animation_RegisterTypeOperations();
    Animation_InstallSkeletonModule();
    Animation_RegisterAnimationManagerSteps();
    Animation_RegisterChoreInstSteps();
    Animation_RegisterMoverSteps();
    Animation_InstallWalkAnimatorModule();
    Animation_InstallLookAtModule();
    Acting_RegisterTypeOperations();
    Acting_InstallStyleModule();
    Meta_RegisterCompressedKeyTypes();
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions options;
    // Exit codes: 2 for a bad command line or game folder, 1 when the window or GPU cannot start,
    // 0 for help or when another instance runs. These early returns all come before RegisterAreas,
    // so none of them has start-up globals to destroy.
    if (!options.Parse(argc, argv)) {
        std::fprintf(stderr, "Playhost: %s\nRun 'Playhost --help' for usage.\n", options.mError.c_str());
        return 2;
    }
    // Answered ahead of the folder checks, so that help is printed even where there is no game.
    if (options.mbHelp) {
        std::fputs(ProgramOptions::GetUsage(), stdout);
        return 0;
    }
    if (options.mGameFolder.empty()) {
        // No folder given: the working folder, when it is a game's (not a source tree's).
        if (!HoldsGame(".")) {
            std::fprintf(stderr, "Playhost: no game folder given, and the working folder holds no game\n\n%s",
                         ProgramOptions::GetUsage());
            return 2;
        }
        char folder[PATH_MAX] = {};
        // getcwd returns null on failure, for instance when the path does not fit the buffer; "."
        // then names the same folder.
        options.mGameFolder = getcwd(folder, sizeof(folder)) != nullptr ? folder : ".";
    }
    if (!IsExistingFolder(options.mGameFolder)) {
        std::fprintf(stderr, "Playhost: the game folder '%s' does not exist or is not a folder\n",
                     options.mGameFolder.c_str());
        return 2;
    }

    const std::string executable = ExecutablePath(argv[0]);
    SingleInstanceLock instance;
    // The lock is keyed by the file name without its folder, so two copies of Playhost in
    // different folders exclude each other while a renamed copy can run beside the first. Results
    // other than eHeldElsewhere let the start go on.
    if (instance.Acquire(FileName(executable).c_str()) == SingleInstanceLock::eHeldElsewhere)
        return 0;  // another instance of this executable runs
    // Installed before PlatformLayer::Get is first used here, since both the start check and the
    // message box go through that layer.
    GameWindowPlatformLayer::Install();
    if (!PlatformLayer::Get().CanStartWindowAndGpu()) {
        PlatformLayer::Get().ShowMessageBox("Please install Direct3D.\n", "Kelvane Games");
        return 1;
    }
    // The game folder is the working folder, where the platform finds the game's data.
    if (chdir(options.mGameFolder.c_str()) != 0) {
        std::fprintf(stderr, "Playhost: cannot enter the game folder '%s'\n", options.mGameFolder.c_str());
        return 2;
    }

    // Crash dumps go to the working folder, the game folder; no engine service exists yet.
    CrashHandler::Install();
    RegisterAreas();
    InstallQuitSignalHandlers();
    for (const FrameCaptureOption& capture : options.mCaptures) {
        // The first form that matches wins: a capture with both a line to wait for and an overlay
        // phase is requested by its line, and the phase is ignored. The requests are placed before
        // GameEngine::Main, so that they stand when the first frame runs.
        if (!capture.mAfterLine.empty())
            BackBufferCapture::RequestAfterLine(capture.mAfterLine, capture.mFrame, capture.mPath);
        else if (capture.mOverlayPhase != 0)
            BackBufferCapture::RequestOverlayPass(capture.mOverlayPhase, capture.mFrame, capture.mPath);
        else
            BackBufferCapture::Request(capture.mFrame, capture.mPath);
    }
    FrameLimit frameLimit;
    // With mFrames 300 alone this is Start(300, nullptr). With mFrames -1 and mbQuitAfterCaptures
    // it is Start(0, &IsPending), the negative count having been turned into 0. With neither, the
    // limit is not started and the message below says that the engine runs until asked to quit.
    if (options.mFrames > 0 || options.mbQuitAfterCaptures)
        frameLimit.Start(options.mFrames > 0 ? options.mFrames : 0,
                         options.mbQuitAfterCaptures ? &BackBufferCapture::IsPending : nullptr);
    ConsolePrintf("Playhost: game folder '%s'\n", options.mGameFolder.c_str());
    if (options.mFrames <= 0 && !options.mbQuitAfterCaptures)
        ConsolePrintf("Playhost: running until asked to quit (Ctrl-C)\n");
    GameEngine::SetExecutablePath(executable.c_str());
    // Stays inside the engine for the whole run. The text passed belongs to options, which lives
    // until main returns.
    int exitCode = GameEngine::Main(options.mCommandLine.c_str());
    frameLimit.Stop();
    // ReportUnreached stands first in the condition so that it runs whatever the exit code is. An
    // unreached capture turns success into 1, but a failure code from the engine, say 3, is kept.
    if (BackBufferCapture::ReportUnreached() > 0 && exitCode == 0)
        exitCode = 1;
    ConsolePrintf("Playhost: %d frames, shutdown complete, exit code %d\n", FrameTimer::Get().GetFrameCount(),
                  exitCode);
    RemoveQuitSignalHandlers();
    // Follows main's last use of the console and the frame timer. The quit handlers are removed
    // first, so that none of them runs while the globals are being destroyed.
    StartupGlobals::DestroyAll();
    return exitCode;
}
