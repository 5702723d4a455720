#include "script_api/world/scene/ScriptParticleFunctions.h"

#include <lua.hpp>

#include "particles/emission/ParticleEmitter.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ParticleEmitters, nullptr);

namespace {

// The emitter of the agent named by argument 1; null without agent or emitter.
ParticleEmitter* ScriptParticleEmitterArgument(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<ParticleEmitter>(Symbol());
}

int luaParticleEmitterGetCount(lua_State* L) {
    const ParticleEmitter* emitter = ScriptParticleEmitterArgument(L);
    lua_settop(L, 0);
    lua_pushinteger(L, emitter != nullptr ? emitter->GetParticleCount() : 0);
    return 1;
}

int luaParticleEmitterGetAndResetSpawnCounter(lua_State* L) {
    ParticleEmitter* emitter = ScriptParticleEmitterArgument(L);
    lua_settop(L, 0);
    lua_pushinteger(L, emitter != nullptr ? emitter->TakeEmittedCount() : 0);
    return 1;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_ParticleEmitters, "ParticleEmitterGetCount", luaParticleEmitterGetCount);
KV_SCRIPT_FUNCTION(gScriptLibrary_ParticleEmitters, "ParticleEmitterGetAndResetSpawnCounter",
                   luaParticleEmitterGetAndResetSpawnCounter);
