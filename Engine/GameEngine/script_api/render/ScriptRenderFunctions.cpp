#include "script_api/render/ScriptRenderFunctions.h"

#include <lua.hpp>

#include <cstring>

#include "render/effects/K3EffectPreloadPack.h"
#include "render/features/RenderFeatures.h"
#include "scene/modules/AfterEffect.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/render/ScriptRenderDisplayFunctions.h"
#include "script_api/render/ScriptRenderQualityFunctions.h"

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
    const lua_Number quality = lua_tonumber(L, 1);
    lua_settop(L, 0);
    const int32_t level = quality >= 7.0 ? 0 : TechniqueLevelOfQuality(quality < 0.0 ? 0 : int32_t(quality));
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

// The priority a script names: "normal" 0, "critical" 1, anything else (or none) "low" -1.
int32_t ScriptPreloadPriority(const char* text) {
    if (text != nullptr && std::strcmp(text, "normal") == 0) return 0;
    if (text != nullptr && std::strcmp(text, "critical") == 0) return 1;
    return -1;
}

// RenderEffectPreloadPackage(name, time = 0, priority = "low", critical = false) -> whether the
// pack was replayed.
int luaRenderEffectPreloadPackage(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    const auto time = float(luaL_optnumber(L, 2, 0.0));
    const int32_t priority = ScriptPreloadPriority(lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : nullptr);
    const bool critical = lua_toboolean(L, 4) != 0;
    const bool done = name != nullptr && K3EffectPreloadPack::Preload(name, time, priority, critical);
    lua_settop(L, 0);
    lua_pushboolean(L, done ? 1 : 0);
    return 1;
}

}  // namespace

// Declared in the library's order (script/names/ScriptSystemNames.cpp): a library's functions
// register as one chain, so every one of them is declared here.
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "Render", ScriptRenderDisplay::luaRender);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderReset", ScriptRenderDisplay::luaRenderPassThrough);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetMultithreadEnable",
                   ScriptRenderDisplay::luaRenderSetMultithreadEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetRebootTexture", ScriptRenderDisplay::luaRenderDisplayNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderFullscreenTexture", ScriptRenderDisplay::luaRenderFullscreenTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderEnable", ScriptRenderDisplay::luaRenderEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderDelay", ScriptRenderDisplay::luaRenderDelay);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderIsRendering", ScriptRenderDisplay::luaRenderIsRendering);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderLightmaps", ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetQualityLevel", ScriptRenderQuality::luaRenderGetQualityLevel);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetQualityLevel", ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "ScreenShot", ScriptRenderDisplay::luaRenderDisplayNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetScreenSize", ScriptRenderDisplay::luaRenderSetScreenSize);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "TestResolution", ScriptRenderDisplay::luaTestResolution);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetDisplayResolutions",
                   ScriptRenderDisplay::luaRenderGetDisplayResolutions);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetQualityLevels", ScriptRenderQuality::luaRenderGetQualityLevels);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetCurQualityLevel", luaRenderGetCurQualityLevel);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderUseLightsRadiusForDistances",
                   ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetCurQualityLevel", luaRenderSetCurQualityLevel);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetFeatureEnabled", ScriptRenderQuality::luaRenderSetFeatureEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetFeatureEnabled", ScriptRenderQuality::luaRenderGetFeatureEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetScale", ScriptRenderDisplay::luaRenderSetScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetScaleForResolution",
                   ScriptRenderDisplay::luaRenderSetScaleForResolution);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetIphoneEmulation", ScriptRenderDisplay::luaRenderDisplayNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "ResetShaderEmulation", ScriptRenderDisplay::luaRenderDisplayNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetAgentSelectableAE", luaRenderSetAgentSelectableAE);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetSelectDimAmountAE", luaRenderIgnoredSetting);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderForce_16_by_9_AspectRatio",
                   ScriptRenderDisplay::luaRenderForce16By9AspectRatio);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetScreenResolution",
                   ScriptRenderDisplay::luaRenderGetScreenResolution);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetDeviceResolution",
                   ScriptRenderDisplay::luaRenderGetDeviceResolution);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetAspectRatio", ScriptRenderDisplay::luaRenderGetAspectRatio);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetAspectRatio", ScriptRenderDisplay::luaRenderSetAspectRatio);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetFXToonRenderingQuality",
                   ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetFXShadowsRenderingQuality",
                   ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderAfterEffectsOnOff", luaRenderIgnoredSetting);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetGamma", ScriptRenderDisplay::luaRenderDisplayNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderGetGamma", ScriptRenderDisplay::luaRenderGetGamma);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderPreloadShader", ScriptRenderQuality::luaRenderQualityNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetTextureQuality", ScriptRenderQuality::luaRenderSetTextureQuality);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetEffectPreloadRecordingEnabled",
                   luaRenderSetEffectPreloadRecordingEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetEffectPreloadAutoRecordingEnabled",
                   luaRenderSetEffectPreloadAutoRecordingEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderBeginEffectPreloadRecording", luaRenderBeginEffectPreloadRecording);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderEndEffectPreloadRecording", luaRenderEndEffectPreloadRecording);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderEffectPreloadPackage", luaRenderEffectPreloadPackage);
