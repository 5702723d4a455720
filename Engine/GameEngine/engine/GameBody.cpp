// The game body, the application object and the main loop with its message pump.
#include <iterator>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineCommand.h"
#include "engine/HeadlessPacer.h"
#include "app/movie/HLSMoviePlayer.h"
#include "app/services/KVPlatform.h"
#include "app/window/MessageLoop.h"
#include "app/window/PlatformLayer.h"
#include "core/callbacks/FunctionBase.h"
#include "core/console/ConsoleBase.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/time/Timer.h"
#include "os/threads/ThreadYield.h"

namespace {

constexpr const char* kGameBodyEndStepNames[] = {
    "ScriptManager::Shutdown",
    "Scene::RemoveAll",
    // The renderer draws and presents every frame it was handed before the window goes: the
    // last frames of the loop would otherwise present into a destroyed window.
    "RenderThread::Flush",
};

bool sbApplicationStarted = false;
bool sbApplicationStopped = false;
bool sbQuit = false;
// A quit a script asked for stands as the window's quit message: it waits for the next pump,
// so one asked before the main loop (in the project script) survives the loop's clearing of
// the quit flag and ends the first pass; its exit code goes with it.
bool sbQuitPosted = false;
int sRequestedExitCode = 0;
bool sbPaused = false;
int32_t sPumpDepth = 0;
bool sbHavePausedStamp = false;
uint64_t sPausedStamp = 0;

// A paused pass waits this long when passes come faster than kPausedPassSeconds.
constexpr uint32_t kPausedSleepMilliseconds = 30;
constexpr float kPausedPassSeconds = 0.033f;

void ThrottlePausedPass() {
    if (GameEngine::GetFrameHooks().mpWaitRenderIdle != nullptr)
        GameEngine::GetFrameHooks().mpWaitRenderIdle();
    const uint64_t now = Timer::ReadCycles();
    if (!sbHavePausedStamp) {
        sPausedStamp = now;
        sbHavePausedStamp = true;
    }
    const double elapsed = static_cast<double>(now - sPausedStamp) * Timer::GetSecondsPerCycle();
    if (elapsed < static_cast<double>(kPausedPassSeconds))
        SleepMilliseconds(kPausedSleepMilliseconds);
    sPausedStamp = now;
}

// The system cursor shows outside the game view and, over it, as the game window wants.
void UpdateSystemCursor() {
    PlatformLayer& layer = PlatformLayer::Get();
    bool shown = true;
    if (layer.HasGameWindow() && layer.IsGameWindowActive()) {
        float x = 0.0f;
        float y = 0.0f;
        if (layer.GetCursorNormalizedPos(&x, &y) && x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)
            shown = layer.GetShowSystemCursor();
    }
    if (shown != GameEngine::IsSystemCursorVisible())
        GameEngine::SetSystemCursorVisible(shown);
}

void CallSuspendCallback(bool paused) {
    if (FunctionBase* suspend = GameEngine::GetSuspendCallback())
        suspend->Call(&paused, nullptr);
}

bool IsRepeatedKeyDown(const AppMessage& message) {
    return (message.mType == eAppMessage_KeyDown || message.mType == eAppMessage_SysKeyDown) &&
           (message.mParam2 & AppMessage::kPreviousKeyStateBit) != 0;
}

// Runs the current command line as an engine command; false when nothing was dispatched (the
// body then shows the window itself). "Run " alone and one-character lines dispatch nothing.
bool DispatchCommandLine(int* pResult) {
    if (!GameEngine::HasCommandLine())
        return false;
    const String commandLine(GameEngine::GetCommandLine());
    if (commandLine == "Run " || commandLine.size() < 2)
        return false;
    DCArray<String>& arguments = GameEngine::GetArgumentList();
    if (!GameEngineCommand::ExecuteCommandLine(commandLine.c_str(), &arguments))
        PlatformLayer::Get().ShowMessageBox(commandLine.c_str(), "Command Line Error");
    *pResult = arguments.GetSize() >= 1 && arguments[0] == "false" ? 1 : 0;
    return true;
}

}  // namespace

namespace GameEngine {

EngineStepTable& GetGameBodyEndSteps() {
    static EngineStepTable sTable("GameBody", kGameBodyEndStepNames,
                                  static_cast<int32_t>(std::size(kGameBodyEndStepNames)));
    return sTable;
}

int GameBody() {
    if (!StartApplication()) {
        PlatformLayer::Get().ShowMessageBox("The application failed to intialize.", "Kelvane Games");
        return 1;
    }
    int result = 0;
    // A quit still waiting for its pump (asked while the engine started) keeps its code.
    if (!sbQuitPosted)
        sRequestedExitCode = 0;
    if (!DispatchCommandLine(&result) && PlatformLayer::Get().HasGameWindow())
        PlatformLayer::Get().ShowGameWindow();
    RunMainLoop();
    GetGameBodyEndSteps().RunAll();
    if (!IsRestartRequested())
        PlatformLayer::Get().DestroyGameWindow();
    return result != 0 ? result : sRequestedExitCode;
}

bool StartApplication() {
    sbQuit = false;
    if (sbApplicationStarted)
        return true;
    if (KVPlatform* platform = KVPlatform::Get(); platform != nullptr && !platform->VerifyAccess())
        return false;
    sbApplicationStarted = true;
    sbApplicationStopped = false;
    return true;
}

void StopApplication() {
    if (sbApplicationStopped)
        return;
    sbApplicationStarted = false;
    sbApplicationStopped = true;
}

bool IsApplicationStarted() {
    return sbApplicationStarted;
}

void RunMainLoop() {
    sbQuit = false;
    do {
        RunMainLoopPass();
    } while (!sbQuit);
}

void RunMainLoopPass() {
    if (!sbPaused) {
        if (!Loop() || IsRestartRequested())
            sbQuit = true;
    } else {
        ThrottlePausedPass();
    }
    if (KVPlatform* platform = KVPlatform::Get())
        platform->Update();
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(0);
    UpdateSystemCursor();
    PlatformLayer& layer = PlatformLayer::Get();
    if (!layer.HasGameWindow() || !layer.IsFramePacedByDisplay())
        HeadlessPacer::GetMainLoopPacer().Pace(HeadlessPacer::GetPreferredFrameRate());
    else if (layer.IsGameWindowActive() || layer.IsApplicationActive())
        SleepMilliseconds(0);
    else
        MessageLoop::Get().WaitMessage();
    PumpMessages();
    MessageLoop::Get().RunIdleHandlers();
}

void PumpMessages() {
    if (sPumpDepth > 0)
        return;
    ++sPumpDepth;
    MessageLoop& loop = MessageLoop::Get();
    AppMessage message;
    while (loop.Peek(&message)) {
        if (IsRepeatedKeyDown(message))
            continue;
        if (!loop.PreTranslateMessage(message))
            PlatformLayer::Get().DispatchMessage(message);
        if (message.mType == eAppMessage_Quit) {
            sbQuit = true;
            break;
        }
    }
    if (sbQuitPosted) {
        sbQuitPosted = false;
        sbQuit = true;
    }
    --sPumpDepth;
}

bool PreTranslateMessage(AppMessage& message) {
    return MessageLoop::Get().PreTranslateMessage(message);
}

bool IsQuitRequested() {
    return sbQuit;
}

void SetQuitRequested(bool quit) {
    sbQuit = quit;
    if (!quit) {
        sbQuitPosted = false;
        sRequestedExitCode = 0;
    }
}

void RequestQuit(int exitCode) {
    sRequestedExitCode = exitCode;
    sbQuit = true;
    sbQuitPosted = true;
}

int GetRequestedExitCode() {
    return sRequestedExitCode;
}

void SetPaused(bool paused) {
    if (paused == sbPaused)
        return;
    sbPaused = paused;
    // The game's suspend callback is told first when the engine pauses, and last when it
    // resumes: by then the sound runs again and the next frames render nothing.
    if (paused) {
        CallSuspendCallback(true);
        HLSMovieEntry::PauseAll();
    } else {
        HLSMovieEntry::ResumeAll();
    }
    if (GetFrameHooks().mpEnginePaused != nullptr)
        GetFrameHooks().mpEnginePaused(paused);
    if (paused) {
        if (GetFrameHooks().mpFlushRenderThread != nullptr)
            GetFrameHooks().mpFlushRenderThread();
        return;
    }
    Timer::Initialize();
    if (GetFrameDelay() < 4)
        SetFrameDelay(4);
    CallSuspendCallback(false);
}

bool IsPaused() {
    return sbPaused;
}

}  // namespace GameEngine
