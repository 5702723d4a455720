// The quality functions of the rendering library: the quality levels scripts may choose, the
// render features by name, texture detail, and the settings of other platforms, which nothing
// reads here.
#include <lua.hpp>

#include <cmath>

#include "core/text/Symbol.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/render/ScriptRenderQualityFunctions.h"

namespace ScriptRenderQuality {

// The device capability that offers all nine quality levels (else six).
constexpr int32_t kRenderQualityNineLevelsCapability = 6;

// RenderGetQualityLevels(): {1 = 1, ..., n = n}.
int luaRenderGetQualityLevels(lua_State* L) {
    lua_settop(L, 0);
    const int32_t count = RenderDevice::HasCapability(kRenderQualityNineLevelsCapability) ? 9 : 6;
    lua_createtable(L, count, 0);
    for (int32_t i = 1; i <= count; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

// RenderGetQualityLevel(): the old single level, always 0.
int luaRenderGetQualityLevel(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

// RenderSetQualityLevel, RenderLightmaps, RenderUseLightsRadiusForDistances,
// RenderSetFXToonRenderingQuality, RenderSetFXShadowsRenderingQuality, RenderPreloadShader.
int luaRenderQualityNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// The feature named by argument 1 (any case), or -1 after a "ScriptError" line.
int32_t RenderQualityFeatureArg(lua_State* L, const char* function) {
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    const int32_t feature = name != nullptr ? RenderFeatures::Find(Symbol(name)) : -1;
    if (feature < 0)
        ScriptManager::Report("ScriptError", "%s: no render feature named '%s'\n", function,
                              name != nullptr ? name : "(not a string)");
    return feature;
}

// RenderSetFeatureEnabled(name, on).
int luaRenderSetFeatureEnabled(lua_State* L) {
    const int32_t feature = RenderQualityFeatureArg(L, "RenderSetFeatureEnabled");
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (feature >= 0)
        RenderFeatures::SetEnabled(feature, on);
    return 0;
}

// RenderGetFeatureEnabled(name) -> enabled, available; nothing for an unknown name.
int luaRenderGetFeatureEnabled(lua_State* L) {
    const int32_t feature = RenderQualityFeatureArg(L, "RenderGetFeatureEnabled");
    lua_settop(L, 0);
    if (feature < 0)
        return 0;
    lua_pushboolean(L, RenderFeatures::IsEnabled(feature) ? 1 : 0);
    lua_pushboolean(L, RenderFeatures::IsInLevel(feature) ? 1 : 0);
    return 2;
}

// RenderSetTextureQuality(mips): the mip levels textures skip.
int luaRenderSetTextureQuality(lua_State* L) {
    const double value = lua_isnumber(L, 1) ? lua_tonumber(L, 1) : 0.0;
    lua_settop(L, 0);
    RenderDevice::SetTextureQuality(std::isfinite(value) ? int32_t(std::trunc(value)) : 0);
    return 0;
}

}  // namespace ScriptRenderQuality
