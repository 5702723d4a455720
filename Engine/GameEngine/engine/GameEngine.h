#pragma once
// The engine cycle: the engine main with its restart loop, the initialisation and shutdown
// orders, the game body with the main loop, and the frame driver. Everything here runs on
// the main thread.
//
//     GameEngine::SetExecutablePath(path);
//     int exitCode = GameEngine::Main(commandLine);   // passes until no restart is asked for
//
// The orders are step tables (EngineStepTable): areas above the shell add their work to the
// named steps before Main runs.
#include <cstdint>

#include "app/services/TextEntryRequests.h"
#include "app/state/GameEngineState.h"
#include "app/window/AppMessage.h"
#include "app/window/SystemCursorVisibility.h"
#include "core/text/String.h"

class EngineStepTable;
class FunctionBase;
class PropertySet;
template <class T>
class Handle;

namespace GameEngine {

// ---- Engine main -------------------------------------------------------------------------
// The restart loop: per pass, the main thread's record, Startup, the game body, Shutdown.
// Returns the exit code of the last game body (1 when the engine could not start).
int Main(const char* commandLine);
// Records the build string, initialises the engine unless it is initialised, clears the
// restart request; answers whether the engine is initialised.
bool Startup(const char* commandLine);
// Makes `commandLine` (null for none) current and runs the game body; answers its result.
int Run(const char* commandLine);


// ---- Initialisation and shutdown ----------------------------------------------------------
// The 59 steps of the start-up order; false only when a step reported a fatal error (the
// graphics device could not be made).
bool Initialize(const char* commandLine);
bool IsInitialized();
// A start-up step that found the game cannot run (its own console line says why): Initialize
// answers false, so the program shuts down what did start and ends with exit code 1. Steps
// after it that would only add to the failure ask HasStartFailed first.
void FailStart();
bool HasStartFailed();
// The 29 steps of the shutdown order; nothing when not initialised.
void Shutdown();
EngineStepTable& GetInitializeSteps();
EngineStepTable& GetShutdownSteps();
// Starts saving the preferences into "prefs.prop" (AsyncSavePrefs); false under the
// executable name "autorun.exe" and when no save was started.
bool SavePrefs();

// ---- Game body and main loop ---------------------------------------------------------------
// Starts the application, shows the game window, runs the main loop, then ends the script
// world and the scenes. 0, or 1 when the application could not start.
int GameBody();
bool StartApplication();
void StopApplication();
bool IsApplicationStarted();
// What the game body does after its main loop: end the script world, remove the scenes.
EngineStepTable& GetGameBodyEndSteps();
// Runs passes until the quit flag is set after one.
void RunMainLoop();
void RunMainLoopPass();
// Takes every waiting message: drops auto-repeat key-downs, offers the rest to the message
// filters and dispatches what none took; the quit message sets the quit flag. Does not nest.
void PumpMessages();
bool PreTranslateMessage(AppMessage& message);
bool IsQuitRequested();
// Sets or clears the quit flag; clearing it also drops a quit RequestQuit asked for, with its
// exit code (a restart pass starts without one).
void SetQuitRequested(bool quit);
// Ends the main loop after the current pass, with `exitCode` as the game body's result (the
// program's exit code): how scripts quit the game ("EngineQuit"). Asked before the main loop
// (the project script), it ends the loop's first pass: the request waits for the pump as the
// window's quit message does.
void RequestQuit(int exitCode);
int GetRequestedExitCode();
void SetPaused(bool paused);
bool IsPaused();

// ---- Frame driver ----------------------------------------------------------------------------
// One engine frame; false when the game window is gone or hidden.
bool Loop();
// Ends the frame's event: "Frame Time" (severity 10) when the frame took over 0.5 s of real
// time, "Frame" (severity 0), then the logs' per-frame update.
void EndFrameEvent(float rawFrameSeconds, int32_t frameCount);
// The rendering step of a frame; whether a frame was submitted (or the device recovered).
bool RenderStep();
// The rendering step without the entry-box requests.
bool BuildFrameForRenderStep();
EngineStepTable& GetFrameSteps();
bool WasRenderedLastFrame();
// Frames that must pass without rendering; raised by scripts, scene loads and resuming.
int32_t GetFrameDelay();
void SetFrameDelay(int32_t frames);
void SetRenderingEnabled(bool enabled);
bool IsRenderingEnabled();
// Set and cleared by the renderer while its thread is paused; no frame is rendered meanwhile.
void SetRenderingSuspended(bool suspended);
bool IsRenderingSuspended();
int32_t GetRenderedFrameCount();
// The post-update script call ("EnginePostUpdate"), made after the frame's updates when on.
void SetDoPostUpdateScriptCall(bool on);
bool GetDoPostUpdateScriptCall();


}  // namespace GameEngine
