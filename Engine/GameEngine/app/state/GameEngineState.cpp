// The engine's process-wide state: build identification, executable path, current command
// line, restart request, reset code, the engine's script callbacks, the preferences handle,
// the start time and the frame driver's hooks.
#include "app/state/GameEngineState.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/state/BuildSettings.h"
#include "core/callbacks/FunctionBase.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"

namespace {

String sExecutablePath;
// Borrowed, not copied: the text given to SetCommandLine must stay alive until another is set.
const char* spCommandLine = nullptr;
bool sbRestartRequested = false;
uint32_t sResetCode = 16;
// Owned here, like the suspend callback; replacing one deletes its predecessor.
std::unique_ptr<FunctionBase> spShutdownCallback;
std::unique_ptr<FunctionBase> spSuspendCallback;

// Build identification: the texts live in one pool, the table ends with a null entry.
char sBuildInfoPool[GameEngine::kBuildVersionInfoPoolSize];
// Bytes taken so far, terminators included; the next text starts at this offset.
int32_t sBuildInfoPoolUsed = 0;
// One slot more than the maximum, so the closing null entry fits even when the table is full.
const char* sBuildInfo[GameEngine::kMaxBuildVersionInfo + 1] = {};
int32_t sBuildInfoCount = 0;

// 0 stands for "not taken yet".
int64_t sEngineStartTime = 0;
Handle<PropertySet> shPreferences;
GameEngine::FrameHooks sFrameHooks;

}  // namespace

namespace GameEngine {

void AddBuildVersionInfo(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    // Counts the terminator, so "abc" needs 4 bytes of the pool.
    const int32_t size = static_cast<int32_t>(std::strlen(text)) + 1;
    // A text that does not fit whole is dropped without a message; nothing is cut short.
    if (sBuildInfoPoolUsed + size > kBuildVersionInfoPoolSize || sBuildInfoCount >= kMaxBuildVersionInfo)
        return;
    for (int32_t i = 0; i < sBuildInfoCount; ++i)
        if (std::strcmp(sBuildInfo[i], text) == 0)
            return;
    char* copy = sBuildInfoPool + sBuildInfoPoolUsed;
    std::memcpy(copy, text, static_cast<size_t>(size));
    sBuildInfoPoolUsed += size;
    sBuildInfo[sBuildInfoCount++] = copy;
    // Moves the end mark behind the new entry, so the table can be walked up to the null at any
    // time.
    sBuildInfo[sBuildInfoCount] = nullptr;
}

const char* const* GetBuildVersionInfo(int32_t* pOutCount) {
    if (pOutCount != nullptr)
        *pOutCount = sBuildInfoCount;
    return sBuildInfo;
}

void ClearBuildVersionInfo() {
    // The bytes stay in the pool, but later additions overwrite them, so pointers taken from the
    // table must not be kept across this call.
    sBuildInfoPoolUsed = 0;
    sBuildInfoCount = 0;
    sBuildInfo[0] = nullptr;
}

String GetBuildString() {
    char text[128];
    // With the fallback values this is "1970.01.01 00:00:00 " and 40 zeros, 60 characters in all.
    // A longer text would be cut at 127.
    std::snprintf(text, sizeof(text), "%s.%s.%s %s %s", BuildSettings::GetYear(), BuildSettings::GetMonth(),
                  BuildSettings::GetDay(), BuildSettings::GetTime(), BuildSettings::GetRevision());
    return String(text);
}

String GetProductVersion() {
    // This system's executables carry no version resource: the default stays.
    return String("1.0.0.3");
}

String GetBuildBranch() {
    return String(BuildSettings::GetBranch());
}

void SetExecutablePath(const char* path) {
    sExecutablePath = String(path != nullptr ? path : "");
}

const char* GetExecutablePath() {
    // Points into the stored string, so it is good only until SetExecutablePath is called again.
    return sExecutablePath.c_str();
}

bool HasCommandLine() {
    return spCommandLine != nullptr && spCommandLine[0] != '\0';
}

const char* GetCommandLine() {
    return spCommandLine != nullptr ? spCommandLine : "";
}

void SetCommandLine(const char* commandLine) {
    spCommandLine = commandLine;
}

void RequestRestart() {
    sbRestartRequested = true;
}

bool IsRestartRequested() {
    return sbRestartRequested;
}

void SetRestartRequested(bool requested) {
    sbRestartRequested = requested;
}

bool NeedsReset() {
    return false;
}

void SetResetReason(uint32_t bits, bool replace) {
    if (replace)
        sResetCode = (sResetCode & ~kResetReasonMask) | (bits & kResetReasonMask);
    else
        sResetCode |= bits;
}

void SetResetCode(uint32_t code) {
    sResetCode = code;
}

uint32_t GetResetCode() {
    return sResetCode;
}

void SetResetUserBit(int32_t index, bool on) {
    if (index < 0 || index > 7)
        return;
    // User bits occupy bits 8 to 15: index 0 is 256 and index 7 is 32768. Turning index 0 on in
    // the initial code 16 gives 272. Other indices are ignored.
    const uint32_t bit = 1u << (index + 8);
    sResetCode = on ? (sResetCode | bit) : (sResetCode & ~bit);
}

bool GetResetUserBit(int32_t index) {
    if (index < 0 || index > 7)
        return false;
    return (sResetCode & (1u << (index + 8))) != 0;
}

void SetShutdownCallback(FunctionBase* callback) {
    // Takes ownership, so the callback must come from new and must not be the one already held,
    // which reset would delete. Null removes the callback.
    spShutdownCallback.reset(callback);
}

FunctionBase* GetShutdownCallback() {
    return spShutdownCallback.get();
}

void CallShutdownCallback() {
    // A value to point at: the engine's callback kinds call nothing for a null argument.
    static int sNoArgument = 0;
    // The callback stays registered afterwards, so a second call runs it again.
    if (spShutdownCallback != nullptr)
        spShutdownCallback->Call(&sNoArgument, nullptr);
}

void SetSuspendCallback(FunctionBase* callback) {
    spSuspendCallback.reset(callback);
}

FunctionBase* GetSuspendCallback() {
    return spSuspendCallback.get();
}

Handle<PropertySet>* GetPreferences() {
    // The address of the handle itself, so it is never null, even while no preferences are loaded.
    return &shPreferences;
}

PropertySet* GetPreferenceSet() {
    // Callers must be ready for null until the preferences are loaded.
    if (!shPreferences.IsLoaded())
        return nullptr;
    return shPreferences.GetObject();
}

int64_t GetEngineStartTime() {
    return sEngineStartTime;
}

void TakeEngineStartTime() {
    // Only the first call takes the time, in whole seconds; later calls leave it unchanged.
    if (sEngineStartTime == 0)
        sEngineStartTime = static_cast<int64_t>(std::time(nullptr));
}

FrameHooks& GetFrameHooks() {
    // Hands out the shared object itself, so hooks are set by writing through the reference.
    return sFrameHooks;
}

}  // namespace GameEngine
