#pragma once
// The engine's process-wide state that every area may ask and set: the build identification,
// the executable path and current command line, the restart request and reset code, the
// engine's script callbacks, the preferences set, the engine's start time and the hooks the
// frame driver calls into the renderer and the script runtime. The engine cycle (engine/)
// runs start-up, the frame loop and shutdown over this state; the services of app/ read it
// without reaching into the cycle.
#include <cstdint>

#include "core/text/String.h"

class FunctionBase;
class PropertySet;
template <class T>
class Handle;

namespace GameEngine {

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

// Script callbacks of the engine (owned; null clears, a new one replaces the old): the
// shutdown callback runs with no argument as the game body ends, before the script world
// goes; the suspend callback runs with a bool (true when the engine pauses, false when it
// resumes) from SetPaused.
void SetShutdownCallback(FunctionBase* callback);
FunctionBase* GetShutdownCallback();
void CallShutdownCallback();
void SetSuspendCallback(FunctionBase* callback);
FunctionBase* GetSuspendCallback();

// The preferences set "kvcache:prefs.prop" (a null handle outside Initialize..Shutdown).
Handle<PropertySet>* GetPreferences();
// The preferences when they are loaded, else null.
PropertySet* GetPreferenceSet();
// Seconds since 1970 at the first initialisation of this process.
int64_t GetEngineStartTime();
// Records the engine's start time (seconds since 1970) once; later calls keep the first.
void TakeEngineStartTime();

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
