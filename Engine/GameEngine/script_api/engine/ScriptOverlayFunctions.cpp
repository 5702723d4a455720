#include "script_api/engine/ScriptOverlayFunctions.h"

#include <lua.hpp>

#include "render/overlay/OverlayPreferences.h"
#include "render/overlay/RenderOverlays.h"
#include "script_api/resource/ScriptResourceArguments.h"

namespace {

// The overlay argument 1: a name (given "overlay" when it has none), a Symbol or a handle.
Handle<K3OverlayData> OverlayArgument(lua_State* L) {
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

KV_SCRIPT_LIBRARY(gScriptLibrary_Overlays, nullptr);

KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayBump", ScriptOverlayFunctions::OverlayBump);
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayBumpOnHitch", ScriptOverlayFunctions::OverlayBumpOnHitch);
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayShow", ScriptOverlayFunctions::OverlayShow);
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayShowLoadingScreen", ScriptOverlayFunctions::OverlayShowLoadingScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayIsLoadingScreenShowing",
                   ScriptOverlayFunctions::OverlayIsLoadingScreenShowing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Overlays, "OverlayIsShowing", ScriptOverlayFunctions::OverlayIsShowing);
