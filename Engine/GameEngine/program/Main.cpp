// Playhost's entry point: reads the command line, allows one instance per executable name,
// checks that the window and GPU layers can start, builds the start-up globals, lets every
// area add its steps to the engine cycle (ProgramAreas) and runs the engine main until it is done.
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "program/ProgramAreas.h"
#include "app/window/GameWindowPlatformLayer.h"
#include "app/window/PlatformLayer.h"
#include "core/base/StartupGlobals.h"
#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "engine/CrashHandler.h"
#include "engine/FrameLimit.h"
#include "engine/GameEngine.h"
#include "engine/process/ProgramOptions.h"
#include "engine/process/QuitSignals.h"
#include "engine/process/SingleInstanceLock.h"
#include "os/system/ZeroFilledPages.h"
#include "render/core/RenderThread.h"
#include "render/device/BackBufferCapture.h"

namespace {

// The running executable's full path, from the system.
std::string ExecutablePath(const char* argv0) {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


// Blocks of 256 KiB and more (render targets and textures the Vulkan driver keeps in host memory,
// upload blocks) stay mapped on their own and go back to the system when freed. By default the C
// library starts at 128 KiB but raises the threshold to the largest block freed so far (up to 32
// MiB), and the full-HD targets freed between stages then stayed in its heap, unused: some 200 MB
// by the demo's end. Not 128 KiB: the driver makes and frees blocks of 128-256 KiB over and over
// as its device starts, and each one mapped afresh cost a page fault for every page it touched
// (some 1,500 in all, 2 ms of the start).
constexpr size_t kOwnMappingBytes = 256 * 1024;
void KeepLargeBlocksMapped() { mallopt(M_MMAP_THRESHOLD, int(kOwnMappingBytes)); }

// Runs before every static initialiser of the program (the C++ runtime linked into it included),
// once the dynamic loader has finished.
void BeforeStaticInitialisers(int, char**, char**) { PopulateZeroFilledData(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kBeforeStaticInitialisers)(int, char**, char**) =
    &BeforeStaticInitialisers;

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocksMapped();
    ProgramOptions options;
    if (!options.Parse(argc, argv)) {
        std::fprintf(stderr, "Playhost: %s\nRun 'Playhost --help' for usage.\n", options.mError.c_str());
        return 2;
    }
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
        options.mGameFolder = getcwd(folder, sizeof(folder)) != nullptr ? folder : ".";
    }
    if (!IsExistingFolder(options.mGameFolder)) {
        std::fprintf(stderr, "Playhost: the game folder '%s' does not exist or is not a folder\n",
                     options.mGameFolder.c_str());
        return 2;
    }

    const std::string executable = ExecutablePath(argv[0]);
    SingleInstanceLock instance;
    if (instance.Acquire(FileName(executable).c_str()) == SingleInstanceLock::eHeldElsewhere) {
        // Another instance of this executable runs: this one ends at once, as the engine always
        // has, but says so, or a second start looks like a game that did nothing.
        std::fprintf(stderr, "Playhost: another copy of %s is already running; this one ends\n",
                     FileName(executable).c_str());
        return 0;
    }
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
    Program_RegisterAreas();
    InstallQuitSignalHandlers();
    for (const FrameCaptureOption& capture : options.mCaptures) {
        if (!capture.mAfterLine.empty())
            BackBufferCapture::RequestAfterLine(capture.mAfterLine, capture.mFrame, capture.mPath);
        else if (capture.mOverlayPhase != 0)
            BackBufferCapture::RequestOverlayPass(capture.mOverlayPhase, capture.mFrame, capture.mPath);
        else
            BackBufferCapture::Request(capture.mFrame, capture.mPath);
    }
    FrameLimit frameLimit;
    if (options.mFrames > 0 || options.mbQuitAfterCaptures)
        frameLimit.Start(options.mFrames > 0 ? options.mFrames : 0,
                         options.mbQuitAfterCaptures ? &BackBufferCapture::IsPendingOnceDrawn : nullptr);
    ConsolePrintf("Playhost: game folder '%s'\n", options.mGameFolder.c_str());
    if (options.mFrames <= 0 && !options.mbQuitAfterCaptures)
        ConsolePrintf("Playhost: running until asked to quit (Ctrl-C)\n");
    GameEngine::SetExecutablePath(executable.c_str());
    int exitCode = GameEngine::Main(options.mCommandLine.c_str());
    frameLimit.Stop();
    if (BackBufferCapture::ReportUnreached() > 0 && exitCode == 0)
        exitCode = 1;
    // A render thread left at shutdown (it did not end) ends no game body: the code says it here.
    if (RenderThread::HasFailed() && exitCode == 0)
        exitCode = 1;
    ConsolePrintf("Playhost: %d frames, shutdown complete, exit code %d\n", FrameTimer::Get().GetFrameCount(),
                  exitCode);
    RemoveQuitSignalHandlers();
    StartupGlobals::DestroyAll();
    return exitCode;
}
