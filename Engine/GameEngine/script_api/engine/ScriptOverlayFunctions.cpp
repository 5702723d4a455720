#include "script_api/engine/ScriptOverlayFunctions.h"

#include <lua.hpp>

#include "render/overlay/OverlayPreferences.h"
#include "render/overlay/RenderOverlays.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/resource/ScriptResourceArguments.h"

namespace {

// The overlay argument 1: a name (given "overlay" when it has none; a number is read as its
// text, as Lua reads it), a Symbol or a handle; anything else (nil, a boolean) is reported and
// names nothing.
Handle<K3OverlayData> OverlayArgument(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER)
        lua_tostring(L, 1);  // the number becomes its text in place
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TTABLE && !ScriptManager::IsSymbol(L, 1)) {
        ScriptManager::Report("ScriptError", "an overlay is named by text, a symbol or a handle, not a %s\n",
                              luaL_typename(L, 1));
        return Handle<K3OverlayData>();
    }
    return Handle<K3OverlayData>(ScriptResourceArguments::ToHandle(L, 1, GetTypeDescription<K3OverlayData>()));
}

// The two bumps: the overlay and its seconds, then `queue` (Bump or BumpOnHitch).
int QueueBump(lua_State* L, void (*queue)(const Handle<K3OverlayData>&, float)) {
    const Handle<K3OverlayData> overlay = OverlayArgument(L);
    const float seconds = static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    queue(overlay, seconds);
    return 0;
}

int PushBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

}  // namespace

namespace ScriptOverlayFunctions {

int OverlayShow(lua_State* L) {
    const Handle<K3OverlayData> overlay = OverlayArgument(L);
    const bool show = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    RenderOverlays::Show(overlay, show ? RenderOverlays::eShowExclusive : RenderOverlays::eHide);
    return 0;
}

int OverlayBump(lua_State* L) {
    return QueueBump(L, &RenderOverlays::Bump);
}

int OverlayBumpOnHitch(lua_State* L) {
    return QueueBump(L, &RenderOverlays::BumpOnHitch);
}

int OverlayIsShowing(lua_State* L) {
    const Handle<K3OverlayData> overlay = OverlayArgument(L);
    return PushBoolean(L, RenderOverlays::IsShowing(overlay));
}

// Shown with the exclusive mark; hidden four rendered frames later, so that a show in between
// keeps it up without a flicker.
int OverlayShowLoadingScreen(lua_State* L) {
    const bool show = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    if (show)
        RenderOverlays::ShowLoadingScreen();
    else
        RenderOverlays::FinishLoadingScreen();
    return 0;
}

int OverlayIsLoadingScreenShowing(lua_State* L) {
    return PushBoolean(L, RenderOverlays::IsShowing(OverlayPreferences::GetLoadingScreenOverlay()));
}

}  // namespace ScriptOverlayFunctions

/// Overlays: pictures drawn over the game by the render thread itself, so that they keep animating while the
/// game is busy loading (loading screens, progress pictures, notices). An overlay is an ".overlay" resource;
/// once shown it stays up at least its minimum display time. An overlay with a background is shown
/// exclusively: the screen fades through black to it and back. Start with OverlayShow and
/// OverlayShowLoadingScreen.
KV_SCRIPT_LIBRARY(gScriptLibrary_Overlays, nullptr);

/// OverlayBump(overlay: resource, seconds: number) -> nothing
/// Shows the overlay (".overlay" is added to a name without an extension) for at least `seconds` more: its
/// time left becomes the larger of what it had and `seconds`; one that was not up shows at least its
/// minimum display time.
/// Bad: an overlay that does not exist or does not load, or no overlay manager, does nothing; a missing
/// `seconds` counts as 0. An overlay that is not a name, a symbol or a
/// handle (nil, a boolean; a number is read as its text) is reported on "ScriptError" as "an overlay is named by text, a symbol or a handle".
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayBump", ScriptOverlayFunctions::OverlayBump);
/// OverlayBumpOnHitch(overlay: resource, seconds: number) -> nothing
/// From now on, whenever more than 0.5 seconds pass between two drawn frames (the game stalls), the overlay
/// is shown for `seconds` more, as OverlayBump does. 0 turns this off again.
/// Bad: an overlay that does not exist or does not load, or no overlay manager, does nothing; a missing
/// `seconds` counts as 0. An overlay that is not a name, a symbol or a
/// handle (nil, a boolean; a number is read as its text) is reported on "ScriptError" as "an overlay is named by text, a symbol or a handle".
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayBumpOnHitch", ScriptOverlayFunctions::OverlayBumpOnHitch);
/// OverlayShow(overlay: resource, show: bool) -> nothing
/// With `show` true, shows the overlay (".overlay" is added to a name without an extension) and holds it up
/// until it is hidden; an overlay with a background becomes the exclusive one and the screen fades through
/// black to it. With `show` false, lets it go: it stays until its time left (at least its minimum display
/// time) runs out, then an exclusive overlay fades back to the game.
/// Bad: an overlay that does not exist or does not load, or no overlay manager, does nothing; hiding an
/// overlay never shown does nothing; a missing `show` hides. An overlay that is not a name, a symbol or a
/// handle (nil, a boolean; a number is read as its text) is reported on "ScriptError" as "an overlay is named by text, a symbol or a handle".
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayShow", ScriptOverlayFunctions::OverlayShow);
/// OverlayShowLoadingScreen(show: bool) -> nothing
/// Shows (true) or hides (false) the loading screen: the overlay that the preference "Loading Screen
/// Overlay" names, shown exclusively. A hide takes effect four drawn frames later, so a show in between
/// keeps it up without a flicker.
/// Bad: a missing `show` hides; nothing happens while the preference names no overlay that loads.
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayShowLoadingScreen", ScriptOverlayFunctions::OverlayShowLoadingScreen);
/// OverlayIsLoadingScreenShowing() -> bool
/// Whether the loading screen (the overlay the preference "Loading Screen Overlay" names) is up: from its
/// show until the render thread has finished drawing it. False without one.
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayIsLoadingScreenShowing",
                   ScriptOverlayFunctions::OverlayIsLoadingScreenShowing);
/// OverlayIsShowing(overlay: resource) -> bool
/// Whether the overlay is up: true from a show or bump until the render thread has finished drawing it
/// (after a hide, once its time left has run out).
/// Bad: an overlay that does not exist, does not load or was never shown answers false. An overlay that is not a name, a symbol or a
/// handle (nil, a boolean; a number is read as its text) is reported on "ScriptError" as "an overlay is named by text, a symbol or a handle".
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayIsShowing", ScriptOverlayFunctions::OverlayIsShowing);
