#include "script_api/world/scene/ScriptParticleFunctions.h"

#include <lua.hpp>

#include "particles/emission/ParticleEmitter.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

/// Particle emitters are agents whose particle-emitter module throws out particles (smoke, sparks,
/// rain). Scripts read how many live particles an emitter has (`ParticleEmitterGetCount`) and how
/// many it spawned since they last asked (`ParticleEmitterGetAndResetSpawnCounter`), for example to
/// time a sound to a burst. An emitter is started and stopped by its agent's keys:
/// `AgentSetProperty(emitter, "Emitter - Enabled", false)` stops it spawning (the live particles
/// live out their lives, or go at once with "Emitter - Kill Particles on disable" true), and
/// true starts it afresh.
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

/// ParticleEmitterGetCount(emitter: agent) -> integer
/// How many particles of the agent's emitter are alive now; 0 before it first emits.
/// Bad: a missing agent, or one without an emitter, gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ParticleEmitters, "ParticleEmitterGetCount", luaParticleEmitterGetCount);
/// ParticleEmitterGetAndResetSpawnCounter(emitter: agent) -> integer
/// How many particles the agent's emitter has spawned since the last call (or since it started),
/// and starts the count again from 0. An emitter spawns only once its particle properties
/// ("Emitter - Properties") and its sprite ("Emitter - Sprite") both load; until then it counts 0.
/// Bad: a missing agent, or one without an emitter, gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ParticleEmitters, "ParticleEmitterGetAndResetSpawnCounter",
                   luaParticleEmitterGetAndResetSpawnCounter);
