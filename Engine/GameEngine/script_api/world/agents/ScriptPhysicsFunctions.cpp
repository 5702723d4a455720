#include "script_api/world/agents/ScriptPhysicsFunctions.h"

#include <lua.hpp>

#include <cstring>
#include <strings.h>

#include "animation/mover/PhysicsMotion.h"
#include "scene/world/Agent.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Physics, nullptr);

namespace {

Agent* PhysicsAgentArgument(lua_State* L, int index) {
    return lua_gettop(L) >= index ? ScriptManager::GetAgent(L, index) : nullptr;
}

Vector3 PhysicsVector(lua_State* L, int index) {
    if (lua_gettop(L) < index) {
        ScriptManager::Report("ScriptError", "Vector3 argument %d missing\n", index);
        return Vector3();
    }
    const Vector3* value = ScriptManager::ToVector3(L, index);
    return value != nullptr ? *value : Vector3();
}

float PhysicsNumber(lua_State* L, int index) {
    return lua_gettop(L) >= index && lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

bool PhysicsBool(lua_State* L, int index) {
    return lua_gettop(L) >= index && lua_toboolean(L, index) != 0;
}

// "time" in any case ends on time; "stopped" and any other text end at rest.
int32_t PhysicsStopMode(lua_State* L, int index) {
    const char* text = lua_gettop(L) >= index && lua_isstring(L, index) ? lua_tostring(L, index) : "";
    if (strcasecmp(text, "stopped") == 0)
        return Physics::eStopAtRest;
    return strcasecmp(text, "time") == 0 ? Physics::eStopOnTime : Physics::eStopAtRest;
}

// The end mode at `modeIndex`, the number after it and the optional bounce and restitution.
Physics::MoveOptions PhysicsOptions(lua_State* L, bool moveNode, int modeIndex) {
    static const Physics::GroundPlane sGround;
    Physics::MoveOptions options;
    options.mbMoveNode = moveNode;
    options.mStopMode = PhysicsStopMode(L, modeIndex);
    const float parameter = PhysicsNumber(L, modeIndex + 1);
    std::memcpy(&options.mStopParams[0], &parameter, sizeof(parameter));
    const int count = lua_gettop(L);
    options.mpGroundPlane = count >= modeIndex + 2 && PhysicsBool(L, modeIndex + 2) ? &sGround : nullptr;
    options.mRestitution = count >= modeIndex + 3 ? PhysicsNumber(L, modeIndex + 3) : Physics::kDefaultRestitution;
    return options;
}

int PhysicsDone(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaPhysicsSetDoneMovingCallback(lua_State* L) {
    const char* name = lua_gettop(L) >= 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
    // Every call adds an entry, the same function again included.
    Physics::GetDoneMovingCallbacks().AddLuaCallback(String(name));
    return PhysicsDone(L);
}

int luaPhysicsMoveAgentToByTime(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::MoveAgentToByTime(agent, PhysicsVector(L, 2), PhysicsNumber(L, 3), PhysicsBool(L, 4),
                                   PhysicsBool(L, 5));
    return PhysicsDone(L);
}

int luaPhysicsMoveAgentToBySpeed(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::MoveAgentToBySpeed(agent, PhysicsVector(L, 2), PhysicsNumber(L, 3), PhysicsBool(L, 4),
                                    PhysicsBool(L, 5));
    return PhysicsDone(L);
}

int luaPhysicsMoveAgentThroughByTime(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::MoveAgentThroughByTime(agent, PhysicsVector(L, 2), PhysicsNumber(L, 3), PhysicsBool(L, 5),
                                        PhysicsOptions(L, PhysicsBool(L, 4), 6));
    return PhysicsDone(L);
}

int luaPhysicsMoveAgentThroughBySpeed(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::MoveAgentThroughBySpeed(agent, PhysicsVector(L, 2), PhysicsNumber(L, 3), PhysicsBool(L, 5),
                                         PhysicsOptions(L, PhysicsBool(L, 4), 6));
    return PhysicsDone(L);
}

int luaPhysicsMoveAgent(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::MoveAgent(agent, PhysicsVector(L, 2), PhysicsVector(L, 3), PhysicsOptions(L, PhysicsBool(L, 4), 5));
    return PhysicsDone(L);
}

int luaPhysicsStopMovingAgent(lua_State* L) {
    if (Agent* agent = PhysicsAgentArgument(L, 1))
        Physics::StopMovingAgent(agent, PhysicsBool(L, 2));
    return PhysicsDone(L);
}

int luaPhysicsStopAllMovingAgents(lua_State* L) {
    Physics::StopAllMovingAgents(PhysicsBool(L, 1));
    return PhysicsDone(L);
}

int luaPhysicsGetMovingAgentPos(lua_State* L) {
    Agent* agent = PhysicsAgentArgument(L, 1);
    Vector3 position;
    if (agent != nullptr) {
        if (Physics::FindState(agent) == nullptr)
            ScriptManager::Report("Console", "PhysicsGetMovingAgentPos: %s is not moving\n", agent->GetName().c_str());
        position = Physics::GetMovingAgentPos(agent);
    }
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, position);
    return 1;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsSetDoneMovingCallback", luaPhysicsSetDoneMovingCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentToByTime", luaPhysicsMoveAgentToByTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentToBySpeed", luaPhysicsMoveAgentToBySpeed);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentThroughByTime", luaPhysicsMoveAgentThroughByTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentThroughBySpeed", luaPhysicsMoveAgentThroughBySpeed);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgent", luaPhysicsMoveAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsStopMovingAgent", luaPhysicsStopMovingAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsStopAllMovingAgents", luaPhysicsStopAllMovingAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsGetMovingAgentPos", luaPhysicsGetMovingAgentPos);
