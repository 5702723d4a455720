#include "script_api/render/ScriptRenderFunctions.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/GameEngine.h"
#include "app/window/PlatformLayer.h"
#include "containers/DCArray.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/features/RenderFeatures.h"
#include "render/target/RenderTargetPool.h"
#include "scene/modules/AfterEffect.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

/// The frame's drawing and the display: switching rendering off or delaying it, the window and
/// game-view sizes, the aspect ratio, render scale, quality levels and the named render features,
/// and the effect preload packs that compile a scene's shader effects ahead of time. Quality
/// levels go from 1 (plainest) to 9 (richest); `RenderSetCurQualityLevel` and
/// `RenderSetFeatureEnabled` are the usual settings. Several functions are kept only so that games
/// written for other platforms run; their entries say so.
KV_SCRIPT_LIBRARY(gScriptLibrary_Render, nullptr);

namespace {

// RenderSetAgentSelectableAE(agent, selectable): the flag of the agent's after-effect record,
// set directly (the "Selectable" key is not written); nothing without agent or record.
int luaRenderSetAgentSelectableAE(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool selectable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (AfterEffect* effect = AfterEffect::FindForAgent(agent))
        effect->mSelectable = selectable;
    return 0;
}

// RenderSetSelectDimAmountAE(amount) and RenderAfterEffectsOnOff(on): nothing reads them.
int luaRenderIgnoredSetting(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// Quality levels as scripts see them, against the renderer's technique levels (0 richest):
// level 0 reports 9, 1 reports 6, 2 reports 4, 3 reports 3; without the renderer's features 9.
int32_t QualityOfTechniqueLevel(int32_t level) {
    switch (level) {
        case 1: return 6;
        case 2: return 4;
        case 3: return 3;
        default: return 9;
    }
}

int32_t TechniqueLevelOfQuality(int32_t quality) {
    return quality >= 7 ? 0 : quality >= 5 ? 1 : quality >= 4 ? 2 : 3;
}

// RenderGetCurQualityLevel(): the quality level of the current technique level.
int luaRenderGetCurQualityLevel(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, QualityOfTechniqueLevel(RenderFeatures::GetTechniqueLevel()));
    return 1;
}

// RenderSetCurQualityLevel(level): the technique level the quality level selects (the level
// truncated toward zero; 7 and above the richest, 3 and below the plainest); answers true.
int luaRenderSetCurQualityLevel(lua_State* L) {
    // Truncated with the clamping reader: a cast of NaN or a huge value would be undefined.
    const int32_t quality = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    const int32_t level = TechniqueLevelOfQuality(quality);
    RenderFeatures::SetTechniqueLevel(level);
    lua_pushboolean(L, 1);
    return 1;
}

// RenderSetEffectPreloadRecordingEnabled(on) and RenderSetEffectPreloadAutoRecordingEnabled(on).
int luaRenderSetEffectPreloadRecordingEnabled(lua_State* L) {
    const bool enabled = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    K3EffectPreloadPack::SetRecordingEnabled(enabled);
    return 0;
}

int luaRenderSetEffectPreloadAutoRecordingEnabled(lua_State* L) {
    const bool enabled = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    K3EffectPreloadPack::SetAutoRecordingEnabled(enabled);
    return 0;
}

// RenderBeginEffectPreloadRecording(name) -> whether recording began.
int luaRenderBeginEffectPreloadRecording(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    const bool begun = name != nullptr && K3EffectPreloadPack::BeginRecording(name);
    lua_settop(L, 0);
    lua_pushboolean(L, begun ? 1 : 0);
    return 1;
}

int luaRenderEndEffectPreloadRecording(lua_State* L) {
    lua_settop(L, 0);
    K3EffectPreloadPack::EndRecording();
    return 0;
}

// The priority a script names, read as a symbol (so case does not matter): "normal" 0,
// "critical" 1, anything else (or none) "low" -1. A value with no symbol form is reported.
int32_t ScriptPreloadPriority(lua_State* L, int index) {
    const Symbol priority = ScriptManager::ToSymbol(L, index);
    if (priority == Symbol("normal")) return 0;
    if (priority == Symbol("critical")) return 1;
    return -1;
}

// RenderEffectPreloadPackage(name, time = 0, priority = "low", wait = false): replays the
// pack's effects; a pack that cannot be found or opened does nothing.
int luaRenderEffectPreloadPackage(lua_State* L) {
    const int count = lua_gettop(L);
    const String name = lua_isstring(L, 1) ? String(lua_tostring(L, 1)) : String();
    const auto time = count >= 2 ? float(lua_tonumber(L, 2)) : 0.0f;
    const int32_t priority = count >= 3 ? ScriptPreloadPriority(L, 3) : -1;
    const bool wait = count >= 4 && lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    if (!name.empty())
        K3EffectPreloadPack::Preload(name.c_str(), time, priority, wait);
    return 0;
}

// ---- The frame's rendering step and the display -------------------------------------------

// Render(...) runs the rendering step now; RenderReset(...) does nothing. Both leave their
// arguments on the stack as their results.
int luaRender(lua_State* L) {
    GameEngine::RenderStep();
    return lua_gettop(L);
}

int luaRenderReset(lua_State* L) {
    return lua_gettop(L);
}

// Functions kept for scripts written for other platforms: they read nothing and do nothing.
int luaRenderDoesNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaRenderSetMultithreadEnable(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderThread::SetMultithreaded(on);
    return 0;
}

// RenderFullscreenTexture(texture, on) -> false: no full-screen texture on this platform.
int luaRenderFullscreenTexture(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaRenderEnable(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    GameEngine::SetRenderingEnabled(on);
    return 0;
}

// RenderDelay(frames): the delay only grows here; each rendering step lowers it by one.
int luaRenderDelay(lua_State* L) {
    const int32_t frames = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    GameEngine::SetFrameDelay(std::max(GameEngine::GetFrameDelay(), frames));
    return 0;
}

int luaRenderIsRendering(lua_State* L) {
    lua_settop(L, 0);
    const bool rendering =
        GameEngine::IsRenderingEnabled() && !RenderDevice::IsSuspended() && GameEngine::GetFrameDelay() <= 0;
    lua_pushboolean(L, rendering ? 1 : 0);
    return 1;
}

// RenderGetQualityLevel() -> 0; RenderSetQualityLevel(level) does nothing.
int luaRenderGetQualityLevel(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

// ScreenShot(name): reads the name and writes no file on this platform.
int luaScreenShot(lua_State* L) {
    static_cast<void>(ScriptManager::ToString(L, 1));
    lua_settop(L, 0);
    return 0;
}

bool HasGameWindow() {
    return PlatformLayer::Get().HasGameWindow();
}

// RenderSetScreenSize(width, height): the windowed and full-screen sizes, once the window exists.
int luaRenderSetScreenSize(lua_State* L) {
    const Vector2 size(float(ScriptManager::ToInt32(L, 1)), float(ScriptManager::ToInt32(L, 2)));
    lua_settop(L, 0);
    if (HasGameWindow()) {
        RenderDevice::SetWindowSize(size);
        RenderDevice::SetFullscreenSize(size);
    }
    return 0;
}

int luaTestResolution(lua_State* L) {
    const int32_t width = ScriptManager::ToInt32(L, 1), height = ScriptManager::ToInt32(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, HasGameWindow() && RenderDevice::TestResolution(width, height) ? 1 : 0);
    return 1;
}

void PushSizeTable(lua_State* L, float x, float y) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
}

// RenderGetDisplayResolutions() -> {{x, y}, ...}, or nothing without display modes.
int luaRenderGetDisplayResolutions(lua_State* L) {
    lua_settop(L, 0);
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayResolutions(&modes);
    if (modes.GetSize() == 0)
        return 0;
    lua_createtable(L, modes.GetSize(), 0);
    for (int i = 0; i < modes.GetSize(); ++i) {
        PushSizeTable(L, modes[i].x, modes[i].y);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaRenderGetScreenResolution(lua_State* L) {
    lua_settop(L, 0);
    int32_t width = 0, height = 0;
    RenderDevice::GetGameViewSize(&width, &height);
    PushSizeTable(L, float(width), float(height));
    return 1;
}

int luaRenderGetDeviceResolution(lua_State* L) {
    lua_settop(L, 0);
    int32_t width = 0, height = 0;
    RenderDevice::GetWindowSize(&width, &height);
    PushSizeTable(L, float(width), float(height));
    return 1;
}

int luaRenderGetAspectRatio(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, RenderDevice::GetAspectRatio());
    return 1;
}

int luaRenderSetAspectRatio(lua_State* L) {
    const auto ratio = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    RenderDevice::SetForcedAspectRatio(ratio);
    return 0;
}

int luaRenderForce16By9AspectRatio(lua_State* L) {
    lua_settop(L, 0);
    RenderDevice::SetLetterboxEnabled(true);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    return 0;
}

// RenderSetScale(scale): within 0.1..1; anything not at least 0.1 (NaN included) is 0.1.
int luaRenderSetScale(lua_State* L) {
    const auto scale = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    RenderFeatures::SetRenderScale(scale >= 1.0f ? 1.0f : scale >= 0.1f ? scale : 0.1f);
    return 0;
}

// RenderSetScaleForResolution(height): scenes drawn at least 100 pixels high.
int luaRenderSetScaleForResolution(lua_State* L) {
    const int32_t height = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    RenderFeatures::SetRenderHeight(std::max(height, 100));
    return 0;
}

int luaRenderGetGamma(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, 0.5);
    return 1;
}

// RenderTargetDebugDump(): the frame being filled goes to the render thread, and once the
// thread has finished its frames, one console line per free render target.
int luaRenderTargetDebugDump(lua_State* L) {
    lua_settop(L, 0);
    RenderThread::SubmitFrame();
    RenderThread::Flush();
    RenderTargetPool::List();
    return 0;
}

// ---- Quality levels, features and texture detail --------------------------------------------

// RenderGetQualityLevels() -> {1, 2, ..., n}: nine levels on a device with capability 6, else six.
int luaRenderGetQualityLevels(lua_State* L) {
    lua_settop(L, 0);
    const int count = RenderDevice::HasCapability(6) ? 9 : 6;
    lua_createtable(L, count, 0);
    for (int i = 1; i <= count; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

// The feature named by the first argument (case does not matter), or -1 reported.
int32_t FindScriptFeature(lua_State* L, const char* function) {
    const String name = ScriptManager::ToString(L, 1);
    const int32_t feature = RenderFeatures::Find(Symbol(name.c_str()));
    if (feature < 0)
        ScriptManager::Report("ScriptError", "%s: no render feature \"%s\"\n", function, name.c_str());
    return feature;
}

int luaRenderSetFeatureEnabled(lua_State* L) {
    const int32_t feature = FindScriptFeature(L, "RenderSetFeatureEnabled");
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (feature >= 0)
        RenderFeatures::SetEnabled(feature, on);
    return 0;
}

// RenderGetFeatureEnabled(name) -> enabled, available; nothing for an unknown name.
int luaRenderGetFeatureEnabled(lua_State* L) {
    const int32_t feature = FindScriptFeature(L, "RenderGetFeatureEnabled");
    lua_settop(L, 0);
    if (feature < 0)
        return 0;
    lua_pushboolean(L, RenderFeatures::IsEnabled(feature) ? 1 : 0);
    lua_pushboolean(L, RenderFeatures::IsInLevel(feature) ? 1 : 0);
    return 2;
}

// RenderSetTextureQuality(mips): how many top mip levels textures leave out.
int luaRenderSetTextureQuality(lua_State* L) {
    const int32_t quality = ScriptManager::ToInt32(L, 1);
    lua_settop(L, 0);
    RenderDevice::SetTextureQuality(quality);
    return 0;
}

}  // namespace

#define PH_RENDER_FN(name, fn) KV_SCRIPT_FUNCTION(gScriptLibrary_Render, name, fn)
/// Render(...) -> ...
/// Runs the frame's rendering step now (a frame is drawn unless rendering is off or delayed) and
/// gives back its own arguments.
/// Bad: any arguments are given back unchanged.
PH_RENDER_FN("Render", luaRender);
/// RenderReset(...) -> ...
/// Does nothing here; kept so that games that call it run. Gives back its own arguments.
/// Bad: any arguments are given back unchanged.
PH_RENDER_FN("RenderReset", luaRenderReset);
/// RenderSetMultithreadEnable(on: bool) -> nothing
/// Whether frames are drawn on a render thread of their own (true) or on the main thread.
/// Bad: nil or a missing value counts as false.
PH_RENDER_FN("RenderSetMultithreadEnable", luaRenderSetMultithreadEnable);
/// RenderSetRebootTexture(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetRebootTexture", luaRenderDoesNothing);
/// RenderFullscreenTexture(texture: resource, on: bool) -> bool
/// Does nothing here (there is no full-screen texture on this platform); kept so that games that
/// call it run. Always false.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderFullscreenTexture", luaRenderFullscreenTexture);
/// RenderEnable(on: bool) -> nothing
/// Switches the drawing of frames on or off; the game goes on running while it is off.
/// Bad: nil or a missing value counts as false and switches rendering off.
PH_RENDER_FN("RenderEnable", luaRenderEnable);
/// RenderDelay(frames: integer) -> nothing
/// Skips drawing for the next `frames` rendering steps (each skipped step counts one down). A
/// delay only grows here: a smaller number than the one left changes nothing.
/// Bad: a non-number counts as 0 and changes nothing.
PH_RENDER_FN("RenderDelay", luaRenderDelay);
/// RenderIsRendering() -> bool
/// True when frames are being drawn: rendering is on, the renderer is not paused and no delay
/// is left.
PH_RENDER_FN("RenderIsRendering", luaRenderIsRendering);
/// RenderLightmaps(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderLightmaps", luaRenderDoesNothing);
/// RenderGetQualityLevel() -> integer
/// Always 0 here; kept so that games that call it run. The quality level in use is
/// `RenderGetCurQualityLevel`.
PH_RENDER_FN("RenderGetQualityLevel", luaRenderGetQualityLevel);
/// RenderSetQualityLevel(level: integer) -> nothing
/// Does nothing here; kept so that games that call it run. `RenderSetCurQualityLevel` sets the
/// quality.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetQualityLevel", luaRenderDoesNothing);
/// ScreenShot(name: string) -> nothing
/// Does nothing here (no file is written); kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("ScreenShot", luaScreenShot);
/// RenderSetScreenSize(width: integer, height: integer) -> nothing
/// Sets the window's size and the full-screen size to `width` x `height` pixels. A size that
/// changes is applied by the next render step (also while drawing is off or delayed), which then
/// draws no frame. Nothing happens before the game window exists.
/// Bad: non-numbers count as 0.
PH_RENDER_FN("RenderSetScreenSize", luaRenderSetScreenSize);
/// TestResolution(width: integer, height: integer) -> bool
/// Whether the display can show `width` x `height`: always false here.
/// Bad: any arguments give false.
PH_RENDER_FN("TestResolution", luaTestResolution);
/// RenderGetDisplayResolutions() -> table|nil
/// The display's modes as a list (from 1) of tables {x = width, y = height} in pixels, each size
/// once; nothing (nil) when they cannot be read.
PH_RENDER_FN("RenderGetDisplayResolutions", luaRenderGetDisplayResolutions);
/// RenderGetQualityLevels() -> table
/// The quality levels offered: {1, 2, ..., 9} on a graphics device with the richer features, else
/// {1, ..., 6}.
PH_RENDER_FN("RenderGetQualityLevels", luaRenderGetQualityLevels);
/// RenderGetCurQualityLevel() -> integer
/// The quality level in use, as the level its renderer setting stands for: 9, 6, 4 or 3 (so a
/// level set with `RenderSetCurQualityLevel` may come back as another); 9 before the renderer is
/// ready.
PH_RENDER_FN("RenderGetCurQualityLevel", luaRenderGetCurQualityLevel);
/// RenderUseLightsRadiusForDistances(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderUseLightsRadiusForDistances", luaRenderDoesNothing);
/// RenderSetCurQualityLevel(level: integer) -> bool
/// Selects the renderer's detail by quality level (truncated toward zero): 7 and above the
/// richest, 5 and 6 the next, 4 the next, 3 and below the plainest. Always gives true.
/// Bad: a non-number or a negative level counts as 0, the plainest.
PH_RENDER_FN("RenderSetCurQualityLevel", luaRenderSetCurQualityLevel);
/// RenderSetFeatureEnabled(feature: string, on: bool) -> nothing
/// Switches a named render feature on or off (case ignored): "normalmap", "shadows",
/// "shadowshq", "dof", "glow", "motionblur", "brush", "lowresalpha", "lineardepth",
/// "shadowlineardepth", "particlelineardepth", "finalresolve", "bakelit", "nprlines". A feature
/// the quality level leaves out stays off.
/// Bad: an unknown name reports "RenderSetFeatureEnabled: no render feature "<feature>"" and
/// changes nothing; a missing `on` counts as false.
PH_RENDER_FN("RenderSetFeatureEnabled", luaRenderSetFeatureEnabled);
/// RenderGetFeatureEnabled(feature: string) -> bool, bool
/// Two answers for a named render feature (see `RenderSetFeatureEnabled`): whether it is on now,
/// and whether the current quality level has it at all.
/// Bad: an unknown name reports "RenderGetFeatureEnabled: no render feature "<feature>"" and gives
/// nothing.
PH_RENDER_FN("RenderGetFeatureEnabled", luaRenderGetFeatureEnabled);
/// RenderSetScale(scale: number) -> nothing
/// Draws scenes at `scale` times the game view's resolution (0.1 to 1), then stretches them to fit;
/// it replaces a height set by `RenderSetScaleForResolution`.
/// Bad: values above 1 count as 1; values below 0.1, non-numbers and NaN as 0.1.
PH_RENDER_FN("RenderSetScale", luaRenderSetScale);
/// RenderSetScaleForResolution(height: integer) -> nothing
/// Draws scenes `height` pixels high, then stretches them to fit; it replaces a scale set by
/// `RenderSetScale`.
/// Bad: a height below 100 (a non-number included) counts as 100.
PH_RENDER_FN("RenderSetScaleForResolution", luaRenderSetScaleForResolution);
/// RenderSetIphoneEmulation(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetIphoneEmulation", luaRenderDoesNothing);
/// ResetShaderEmulation(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("ResetShaderEmulation", luaRenderDoesNothing);
/// RenderSetAgentSelectableAE(agent: agent, selectable: bool) -> nothing
/// Sets the "selectable" flag of the agent's after-effect module (agents whose property set
/// inherits "module_after_effect.prop"), without writing its "Selectable" property.
/// Bad: an agent that does not exist or has no after-effect module changes nothing, quietly; Lua
/// truth applies, so 0 counts as true.
PH_RENDER_FN("RenderSetAgentSelectableAE", luaRenderSetAgentSelectableAE);
/// RenderSetSelectDimAmountAE(amount: number) -> nothing
/// Does nothing here (nothing reads the setting); kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetSelectDimAmountAE", luaRenderIgnoredSetting);
/// RenderForce_16_by_9_AspectRatio() -> nothing
/// Letterboxes the game view to 16:9 inside the window (a 1024 x 768 window shows 1024 x 576),
/// from the next display change.
PH_RENDER_FN("RenderForce_16_by_9_AspectRatio", luaRenderForce16By9AspectRatio);
/// RenderGetScreenResolution() -> table
/// The game view's size in pixels as {x = width, y = height}: the window less any letterbox bars.
PH_RENDER_FN("RenderGetScreenResolution", luaRenderGetScreenResolution);
/// RenderGetDeviceResolution() -> table
/// The window's size in pixels as {x = width, y = height}.
PH_RENDER_FN("RenderGetDeviceResolution", luaRenderGetDeviceResolution);
/// RenderGetAspectRatio() -> number
/// The game view's width divided by its height.
PH_RENDER_FN("RenderGetAspectRatio", luaRenderGetAspectRatio);
/// RenderSetAspectRatio(ratio: number) -> nothing
/// The width-to-height ratio the game view is letterboxed to while letterboxing is on (see
/// `RenderForce_16_by_9_AspectRatio`), from the next display change.
/// Bad: a non-number counts as 0.
PH_RENDER_FN("RenderSetAspectRatio", luaRenderSetAspectRatio);
/// RenderSetFXToonRenderingQuality(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetFXToonRenderingQuality", luaRenderDoesNothing);
/// RenderSetFXShadowsRenderingQuality(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetFXShadowsRenderingQuality", luaRenderDoesNothing);
/// RenderAfterEffectsOnOff(on: bool) -> nothing
/// Does nothing here (nothing reads the setting); kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderAfterEffectsOnOff", luaRenderIgnoredSetting);
/// RenderSetGamma(gamma: number) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderSetGamma", luaRenderDoesNothing);
/// RenderGetGamma() -> number
/// Always 0.5 here; kept so that games that call it run.
PH_RENDER_FN("RenderGetGamma", luaRenderGetGamma);
/// RenderPreloadShader(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_RENDER_FN("RenderPreloadShader", luaRenderDoesNothing);
/// RenderTargetDebugDump() -> nothing
/// Hands the frame being built to the render thread, waits for it to finish its frames, then
/// prints one console line for each free render target (for finding memory use).
PH_RENDER_FN("RenderTargetDebugDump", luaRenderTargetDebugDump);
/// RenderSetTextureQuality(mips: integer) -> nothing
/// How many of their largest mip levels textures leave out (0 full detail); unloads the textures
/// that may go, so that each is read again at the new detail when next used.
/// Bad: a non-number counts as 0.
PH_RENDER_FN("RenderSetTextureQuality", luaRenderSetTextureQuality);
/// RenderSetEffectPreloadRecordingEnabled(on: bool) -> nothing
/// Allows or forbids recording effect preload packs (see `RenderBeginEffectPreloadRecording`).
/// Bad: nil or a missing value counts as false.
PH_RENDER_FN("RenderSetEffectPreloadRecordingEnabled", luaRenderSetEffectPreloadRecordingEnabled);
/// RenderSetEffectPreloadAutoRecordingEnabled(on: bool) -> nothing
/// While on (and recording allowed), each scene that opens starts recording a preload pack of its
/// own.
/// Bad: nil or a missing value counts as false.
PH_RENDER_FN("RenderSetEffectPreloadAutoRecordingEnabled", luaRenderSetEffectPreloadAutoRecordingEnabled);
/// RenderBeginEffectPreloadRecording(name: string) -> bool
/// Starts recording the shader effects drawn from now on into the preload pack `name` (a plain
/// file name, given the extension ".k3fxpreloadpack", made beside the resource it names); true
/// when recording, also when a pack is open already.
/// Bad: recording not allowed, a missing name, a name that leaves its location or a location that
/// does not exist gives false.
PH_RENDER_FN("RenderBeginEffectPreloadRecording", luaRenderBeginEffectPreloadRecording);
/// RenderEndEffectPreloadRecording() -> nothing
/// Writes what the open preload pack has left and stops recording.
PH_RENDER_FN("RenderEndEffectPreloadRecording", luaRenderEndEffectPreloadRecording);
/// RenderEffectPreloadPackage(pack: string, [time: number = 0], [priority: string = "low"],
/// [wait: bool = false]) -> nothing
/// Compiles ahead the shader effects the preload pack recorded, from `time` seconds into it, at
/// `priority` "low", "normal" or "critical" (case ignored); with `wait` the effects of its first
/// 20 seconds hold the frame being prepared until they are ready.
/// Bad: a pack that cannot be found or opened does nothing, quietly; an unknown priority counts as
/// "low" (a table also reports "Symbol expected, got table").
PH_RENDER_FN("RenderEffectPreloadPackage", luaRenderEffectPreloadPackage);
#undef PH_RENDER_FN
