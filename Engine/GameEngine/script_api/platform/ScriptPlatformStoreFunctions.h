#pragma once
// The platform library's store and player functions: the platform's global data (small named
// texts kept per user in the maker's registry store), the store clients' start, achievements,
// statistics and rich presence, the session and progress reports of other platforms (nothing
// here), and the password and text-entry boxes that scripts poll. Registered by the platform
// library (ScriptPlatformLibrary.cpp).
struct lua_State;

namespace ScriptPlatformStoreFunctions {

int PlatformGlobalData_Set(lua_State* L);
int PlatformGlobalData_Get(lua_State* L);
int StartExternalPlatforms(lua_State* L);
int PlatformUnlockAchievement(lua_State* L);
int PlatformGetAchievements(lua_State* L);
int PlatformResetStatsAndAchievements(lua_State* L);
int PlatformGetStat(lua_State* L);
int PlatformSetStat(lua_State* L);
int PlatformSetUserContext(lua_State* L);
int PlatformOpenAchievementUI(lua_State* L);
int PlatformPlayerSessionStart(lua_State* L);
int PlatformPlayerSessionEnd(lua_State* L);
int PlatformPlayerSessionPause(lua_State* L);
int PlatformPlayerSessionResume(lua_State* L);
int PlatformReportProgress(lua_State* L);
int PlatformReportEpisodesCompleted(lua_State* L);
int PlatformReportIncrementChoiceMade(lua_State* L);
int PlatformReportIncrementTimesDied(lua_State* L);

int IsPasswordBoxSupported(lua_State* L);
int ShowPasswordBox(lua_State* L);
int IsPasswordBoxFinished(lua_State* L);
int GetPasswordBoxResults(lua_State* L);
int ShowGenericTextBox(lua_State* L);
int IsGenericTextBoxFinished(lua_State* L);
int GetGenericTextBoxResults(lua_State* L);

// The achievement table of the store clients (Steam's when it runs, else Galaxy's) pushed as
// a table keyed by name of {id = name, achieved = boolean}; empty without a client. Shared
// with the console-user functions.
void PushAchievementTable(lua_State* L);

}  // namespace ScriptPlatformStoreFunctions
