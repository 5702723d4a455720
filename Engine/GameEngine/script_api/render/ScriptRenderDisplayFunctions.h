#pragma once
// The display functions of the rendering library (library 29), registered in the library's
// order with the others in ScriptRenderFunctions.cpp.
struct lua_State;

namespace ScriptRenderDisplay {
int luaRender(lua_State* L);
int luaRenderPassThrough(lua_State* L);
int luaRenderEnable(lua_State* L);
int luaRenderDelay(lua_State* L);
int luaRenderIsRendering(lua_State* L);
int luaRenderSetMultithreadEnable(lua_State* L);
int luaRenderDisplayNothing(lua_State* L);
int luaRenderFullscreenTexture(lua_State* L);
int luaRenderSetScreenSize(lua_State* L);
int luaTestResolution(lua_State* L);
int luaRenderGetDisplayResolutions(lua_State* L);
int luaRenderSetScale(lua_State* L);
int luaRenderSetScaleForResolution(lua_State* L);
int luaRenderForce16By9AspectRatio(lua_State* L);
int luaRenderGetScreenResolution(lua_State* L);
int luaRenderGetDeviceResolution(lua_State* L);
int luaRenderGetAspectRatio(lua_State* L);
int luaRenderSetAspectRatio(lua_State* L);
int luaRenderGetGamma(lua_State* L);
}  // namespace ScriptRenderDisplay
