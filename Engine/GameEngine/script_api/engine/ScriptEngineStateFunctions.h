#pragma once
// Engine state and game functions: the project's and the game's identity, preferences, the
// frame clock and time scale, full screen, the engine reset with its code and user bits,
// sub-projects, the shutdown, suspend and agent-setup callbacks and the loading of further
// scripts. Registered by the engine and engine-callback libraries (ScriptEngineLibrary.cpp).
#include <cstdint>

struct lua_State;

namespace ScriptEngineStateFunctions {

int GetProjectName(lua_State* L);
int ProjectSetID(lua_State* L);
int GameGetName(lua_State* L);
int GameSetName(lua_State* L);
int GameSetPermitsManualSaves(lua_State* L);
int GetExecutable(lua_State* L);
int GetPreferences(lua_State* L);
int UpdateUsagePrefs(lua_State* L);
int AddBuildVersionInfo(lua_State* L);
int GetBuildVersionInfo(lua_State* L);
int GetFrameNumber(lua_State* L);
int GetFrameTime(lua_State* L);
int GetAverageFrameTime(lua_State* L);
int GetTotalTime(lua_State* L);
int GetTimeScale(lua_State* L);
int SetTimeScale(lua_State* L);
int FullScreen(lua_State* L);
int IsFullScreen(lua_State* L);
int SuspendSystemExits(lua_State* L);
int GetNeedResetEngine(lua_State* L);
int ResetEngine(lua_State* L);
int ResetSystemHardware(lua_State* L);
int GetResetCode(lua_State* L);
int SetResetUserBit(lua_State* L);
int GetResetUserBit(lua_State* L);
int GetSubProjectExists(lua_State* L);
int EngineFlushCache(lua_State* L);
int RegisterShutdownCallback(lua_State* L);
int RegisterSuspendCallback(lua_State* L);
int EngineAddOnAgentSetupCallback(lua_State* L);
int EngineRemoveOnAgentSetupCallback(lua_State* L);
int LoadScript(lua_State* L);
int DoLoad(lua_State* L);
int DoString(lua_State* L);
int GetCurrentScriptName(lua_State* L);
int SetCurrentScriptName(lua_State* L);

// What GameSetPermitsManualSaves recorded (nothing else in the engine reads it).
bool GetPermitsManualSaves();

}  // namespace ScriptEngineStateFunctions
