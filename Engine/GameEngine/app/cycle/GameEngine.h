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

#include "app/window/AppMessage.h"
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

// Build identification: at most kMaxBuildVersionInfo texts in a pool of
// kBuildVersionInfoPoolSize bytes, duplicates and overflow dropped without a message.
constexpr int32_t kMaxBuildVersionInfo = 64;
constexpr int32_t kBuildVersionInfoPoolSize = 1024;
void AddBuildVersionInfo(const char* text);
// The texts, ended by a null entry; the count in *pOutCount when given.
const char* const* GetBuildVersionInfo(int32_t* pOutCount = nullptr);
// Forgets every text (tests only: the list lives for the process).
void ClearBuildVersionInfo();
// "YYYY.MM.DD HH:MM:SS <revision>" from the build settings.
String GetBuildString();
// "1.0.0.3" unless the build names another product version.
String GetProductVersion();
// Year, month and title joined by underscores, from the build settings.
String GetBuildBranch();

void SetExecutablePath(const char* path);
const char* GetExecutablePath();
// The current command line: set while Initialize runs (and by Run for its callers).
bool HasCommandLine();
const char* GetCommandLine();
void SetCommandLine(const char* commandLine);

void RequestRestart();
bool IsRestartRequested();
void SetRestartRequested(bool requested);
bool NeedsReset();
// The reset code: bits 4-6 the reason of the last reset, bits 8-15 eight user flags.
constexpr uint32_t kResetReasonMask = 0x70;
constexpr uint32_t kResetReasonScriptEngine = 0x20;
void SetResetReason(uint32_t bits, bool replace);
void SetResetCode(uint32_t code);
uint32_t GetResetCode();
void SetResetUserBit(int32_t index, bool on);
bool GetResetUserBit(int32_t index);

bool IsInitialized();

// Script callbacks of the engine (owned; null clears, a new one replaces the old): the
// shutdown callback runs with no argument as the game body ends, before the script world
// goes; the suspend callback runs with a bool (true when the engine pauses, false when it
// resumes) from SetPaused.
void SetShutdownCallback(FunctionBase* callback);
FunctionBase* GetShutdownCallback();
void CallShutdownCallback();
void SetSuspendCallback(FunctionBase* callback);
FunctionBase* GetSuspendCallback();

// ---- Initialisation and shutdown ----------------------------------------------------------
// The 59 steps of the start-up order; false only when a step reported a fatal error (the
// graphics device could not be made).
bool Initialize(const char* commandLine);
// A start-up step that found the game cannot run (its own console line says why): Initialize
// answers false, so the program shuts down what did start and ends with exit code 1. Steps
// after it that would only add to the failure ask HasStartFailed first.
void FailStart();
bool HasStartFailed();
// The 29 steps of the shutdown order; nothing when not initialised.
void Shutdown();
EngineStepTable& GetInitializeSteps();
EngineStepTable& GetShutdownSteps();
// The preferences set "kvcache:prefs.prop" (a null handle outside Initialize..Shutdown).
Handle<PropertySet>* GetPreferences();
// The preferences when they are loaded, else null.
PropertySet* GetPreferenceSet();
// Starts saving the preferences into "prefs.prop" (AsyncSavePrefs); false under the
// executable name "autorun.exe" and when no save was started.
bool SavePrefs();
// Seconds since 1970 at the first initialisation of this process.
int64_t GetEngineStartTime();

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
void SetQuitRequested(bool quit);
// Ends the main loop after the current pass, with `exitCode` as the game body's result (the
// program's exit code): how scripts quit the game ("EngineQuit"). The code stays until the
// next game body starts.
void RequestQuit(int exitCode);
int GetRequestedExitCode();
// Shows or hides the system cursor; answers the new state.
bool SetSystemCursorVisible(bool visible);
bool IsSystemCursorVisible();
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
// Text-entry requests of scripts: the box opens at the end of the next rendering step (a
// second request before then replaces the first).
void RequestPasswordBox(const String& email, const String& prompt, bool confirmationWanted);
void RequestGenericTextBox(const String& text, const String& prompt);
// Opens the requested box, after letting the render thread finish; clears the request.
void OpenRequestedEntryBox();
// 0 while the request waits or the box is open, 2 when closed without confirmation (also
// before any box), 1 when confirmed: the results are then handed over (the password and its
// confirmation only once; our copies are wiped).
int32_t GetPasswordBoxResults(String& email, String& password, String& confirmation);
int32_t GetGenericTextBoxResults(String& text);
// The same answers without handing anything over.
int32_t GetPasswordBoxState();
int32_t GetGenericTextBoxState();
// Frames that must pass without rendering; raised by scripts, scene loads and resuming.
int32_t GetFrameDelay();
void SetFrameDelay(int32_t frames);
void SetRenderingEnabled(bool enabled);
bool IsRenderingEnabled();
void SetRenderingSuspended(bool suspended);
bool IsRenderingSuspended();
int32_t GetRenderedFrameCount();
// The post-update script call ("EnginePostUpdate"), made after the frame's updates when on.
void SetDoPostUpdateScriptCall(bool on);
bool GetDoPostUpdateScriptCall();

// What the frame driver asks of the renderer and the script runtime, installed by those
// areas (the shell cannot include them). Null members do nothing and answer false.
struct FrameHooks {
    bool (*mpBuildFrame)() = nullptr;           // builds and hands over the frame's passes
    bool (*mpNeedsDeviceRecovery)() = nullptr;  // the render configuration asks for recovery
    void (*mpRecoverDevice)() = nullptr;
    void (*mpSetWindowed)(bool windowed) = nullptr;
    void (*mpWaitRenderIdle)() = nullptr;                        // the render thread took its frames
    void (*mpFlushRenderThread)() = nullptr;                     // the render thread finished its frames
    bool (*mpCallGlobalScriptFunction)(const char* name) = nullptr;  // the post-update call
    void (*mpEnginePaused)(bool paused) = nullptr;  // SetPaused changed the pause: the sound follows
};
FrameHooks& GetFrameHooks();

}  // namespace GameEngine
