#pragma once
// Platform and device queries: which platform and build run, the store clients, the system's
// language and region, the desktop answers of other platforms' functions, the synthesised
// click and the conversions between device, screen and game-view coordinates. Registered by
// the engine library (ScriptEngineLibrary.cpp).
#include <cstdint>

struct lua_State;

namespace ScriptPlatformQueryFunctions {

int IsRunningFromCommandLine(lua_State* L);
int IsRunningSteam(lua_State* L);
int IsRunningGog(lua_State* L);
int ToolModeGet(lua_State* L);
int GetUserSystemLanguage(lua_State* L);
int RegionGetGeo(lua_State* L);
int RegionGetLocale(lua_State* L);
int GetDateTimeWii(lua_State* L);
int SystemInterruptionEnable(lua_State* L);
int PointerEnable(lua_State* L);
int MouseClick(lua_State* L);
int DeveloperKeyPressed(lua_State* L);
int DeviceToViewport(lua_State* L);
int ScreenToViewport(lua_State* L);
int ViewportToScreen(lua_State* L);
int GetViewportDimensions(lua_State* L);
int GetDevicePhysicalSize(lua_State* L);
int ReadArgument(lua_State* L);

// What SystemInterruptionEnable recorded [true]; nothing else reads it.
bool IsSystemInterruptionEnabled();
// The geographical identifier (the desktop's numbering) of a two-letter territory; -1 for
// one not in the table.
int32_t GeoIdOfTerritory(const char* territory);

}  // namespace ScriptPlatformQueryFunctions
