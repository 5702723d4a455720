#pragma once
// The agent library's render-side queries: AgentSetLightingForAllTextures and
// AgentHasAlphaBlendedTexture (the names as scripts call them). Registered by the agent
// library (ScriptAgentFunctions.cpp). Main thread only.
struct lua_State;

namespace ScriptAgentRenderFunctions {

// (agent, group name): every entry of the agent's "Render Lighting Groups" map (found in its
// set or a parent) names that group, stored in the agent's own set; nothing without the key.
int AgentSetLightingForAllTextures(lua_State* L);
// (agent) -> whether its mesh is drawn as alpha: forced by "Render Force As Alpha", or a
// material of its first mesh blends (blend mode 1).
int AgentHasAlphaBlendedTexture(lua_State* L);

}  // namespace ScriptAgentRenderFunctions
