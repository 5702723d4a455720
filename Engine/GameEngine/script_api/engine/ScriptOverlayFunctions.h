#pragma once
// The overlay functions: show, hide, bump and query overlays (full-screen presentations over
// the game) and the loading screen the preferences name. They only queue commands for the
// renderer's overlay manager; without it (before the renderer started) they do nothing and
// the queries answer false. The overlay library, in the order of its name table.
#include "script/base/ScriptFunctionLibrary.h"

struct lua_State;

extern ScriptFunctionLibrary gScriptLibrary_Overlays;

namespace ScriptOverlayFunctions {

constexpr int kLibraryNumber = 54;

int OverlayShow(lua_State* L);
int OverlayBump(lua_State* L);
int OverlayBumpOnHitch(lua_State* L);
int OverlayIsShowing(lua_State* L);
int OverlayShowLoadingScreen(lua_State* L);
int OverlayIsLoadingScreenShowing(lua_State* L);

}  // namespace ScriptOverlayFunctions
