// The display functions of the rendering library: the game view and window sizes, the aspect
// ratio and its letterbox, the render scale, the render thread's mode, and the functions kept
// for scripts of other platforms, which do nothing here.
#include <lua.hpp>

#include <cmath>

#include "app/cycle/GameEngine.h"
#include "app/window/GameWindow.h"
#include "core/math/vectors/Vector2.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/render/ScriptRenderDisplayFunctions.h"

namespace ScriptRenderDisplay {

constexpr float kRenderDisplayMinScale = 0.1f;
constexpr int32_t kRenderDisplayMinHeight = 100;

// A number argument truncated toward zero; anything else reads as 0.
int32_t RenderDisplayWholeArg(lua_State* L, int index) {
    if (!lua_isnumber(L, index))
        return 0;
    const double value = lua_tonumber(L, index);
    return std::isfinite(value) ? int32_t(std::trunc(value)) : 0;
}

int RenderDisplayPushSize(lua_State* L, int32_t width, int32_t height) {
    lua_settop(L, 0);
    ScriptManager::PushVector2(L, Vector2(float(width), float(height)));
    return 1;
}

// Render(...) runs the rendering step now (which may draw nothing: rendering off, a delay);
// it and RenderReset(...) give their arguments back.
int luaRender(lua_State* L) {
    GameEngine::RenderStep();
    return lua_gettop(L);
}

int luaRenderPassThrough(lua_State* L) { return lua_gettop(L); }

// RenderEnable(on): while off the rendering step draws nothing.
int luaRenderEnable(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    GameEngine::SetRenderingEnabled(on);
    return 0;
}

// RenderDelay(frames): that many rendering steps draw nothing; a delay is only ever raised.
int luaRenderDelay(lua_State* L) {
    const int32_t frames = RenderDisplayWholeArg(L, 1);
    lua_settop(L, 0);
    if (frames > GameEngine::GetFrameDelay())
        GameEngine::SetFrameDelay(frames);
    return 0;
}

int luaRenderIsRendering(lua_State* L) {
    lua_settop(L, 0);
    const bool rendering =
        GameEngine::IsRenderingEnabled() && !GameEngine::IsRenderingSuspended() && GameEngine::GetFrameDelay() <= 0;
    lua_pushboolean(L, rendering ? 1 : 0);
    return 1;
}

// The functions scripts of other platforms call: they read nothing and do nothing.
int luaRenderDisplayNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// RenderFullscreenTexture(texture, on): nothing is drawn full screen; false.
int luaRenderFullscreenTexture(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// TestResolution(width, height): no display mode is tested on this window; false.
int luaTestResolution(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// RenderGetDisplayResolutions(): the window lists no display modes, so no result at all.
int luaRenderGetDisplayResolutions(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaRenderGetGamma(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, 0.5);
    return 1;
}

// RenderSetMultithreadEnable(on): queued frames are drawn before the mode changes.
int luaRenderSetMultithreadEnable(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    if (on != RenderThread::IsMultithreaded()) {
        RenderThread::Flush();
        RenderThread::SetMultithreaded(on);
    }
    return 0;
}

// RenderSetScreenSize(width, height): the window and full-screen sizes, while the game window
// exists; the next rendering step applies them.
int luaRenderSetScreenSize(lua_State* L) {
    const Vector2 size(float(RenderDisplayWholeArg(L, 1)), float(RenderDisplayWholeArg(L, 2)));
    lua_settop(L, 0);
    if (GameWindow::Get() == nullptr)
        return 0;
    RenderDevice::SetWindowSize(size);
    RenderDevice::SetFullscreenSize(size);
    return 0;
}

int luaRenderGetScreenResolution(lua_State* L) {
    int32_t width = 0, height = 0;
    RenderDevice::GetGameViewSize(&width, &height);
    return RenderDisplayPushSize(L, width, height);
}

int luaRenderGetDeviceResolution(lua_State* L) {
    int32_t width = 0, height = 0;
    RenderDevice::GetWindowSize(&width, &height);
    return RenderDisplayPushSize(L, width, height);
}

int luaRenderGetAspectRatio(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, RenderDevice::GetAspectRatio());
    return 1;
}

// RenderSetAspectRatio(ratio): the ratio the letterbox keeps when it is forced.
int luaRenderSetAspectRatio(lua_State* L) {
    const float ratio = lua_isnumber(L, 1) ? float(lua_tonumber(L, 1)) : 0.0f;
    lua_settop(L, 0);
    if (ratio > 0.0f && std::isfinite(ratio))
        RenderDevice::SetForcedAspectRatio(ratio);
    return 0;
}

// RenderForce_16_by_9_AspectRatio(): the game view is letterboxed to 16:9.
int luaRenderForce16By9AspectRatio(lua_State* L) {
    lua_settop(L, 0);
    RenderDevice::SetLetterboxEnabled(true);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    return 0;
}

// RenderSetScale(scale): the scene drawn at 0.1 to 1 of the game view's resolution (anything
// not at least 0.1, NaN and non-numbers included, is 0.1).
int luaRenderSetScale(lua_State* L) {
    const float scale = lua_isnumber(L, 1) ? float(lua_tonumber(L, 1)) : 0.0f;
    lua_settop(L, 0);
    RenderFeatures::SetRenderScale(scale >= 1.0f ? 1.0f : (scale >= kRenderDisplayMinScale ? scale : kRenderDisplayMinScale));
    return 0;
}

// RenderSetScaleForResolution(height): the scene drawn this many pixels high (100 at least),
// never above the game view's own height.
int luaRenderSetScaleForResolution(lua_State* L) {
    const int32_t height = RenderDisplayWholeArg(L, 1);
    lua_settop(L, 0);
    RenderFeatures::SetRenderHeight(height > kRenderDisplayMinHeight ? height : kRenderDisplayMinHeight);
    return 0;
}

}  // namespace ScriptRenderDisplay
