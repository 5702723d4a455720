#pragma once
// The quality and feature functions of the rendering library (library 29), registered in the
// library's order with the others in ScriptRenderFunctions.cpp.
struct lua_State;

namespace ScriptRenderQuality {
int luaRenderQualityNothing(lua_State* L);
int luaRenderGetQualityLevel(lua_State* L);
int luaRenderGetQualityLevels(lua_State* L);
int luaRenderSetFeatureEnabled(lua_State* L);
int luaRenderGetFeatureEnabled(lua_State* L);
int luaRenderSetTextureQuality(lua_State* L);
}  // namespace ScriptRenderQuality
