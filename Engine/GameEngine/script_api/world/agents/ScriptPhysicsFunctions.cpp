#include "script_api/world/agents/ScriptPhysicsFunctions.h"

#include <lua.hpp>

#include <cstring>
#include <strings.h>

#include "animation/mover/PhysicsMotion.h"
#include "scene/world/Agent.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"

/// Physics movers throw agents: an agent moves from its current local position with a start
/// velocity and a constant acceleration (gravity is -9.8 world units per second squared on y),
/// optionally bouncing on the ground plane y = 0, until a duration runs out ("time") or it comes to
/// rest. `PhysicsMoveAgentToByTime` is the usual start; each motion runs on the scene's clock, and
/// the functions named with `PhysicsSetDoneMovingCallback` hear when one ends.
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

/// PhysicsSetDoneMovingCallback(functionName: string) -> nothing
/// Adds the global function of that name (the function it holds now) to the calls made, as a
/// script thread with the agent's name, whenever an agent's motion ends. Every call adds one more
/// entry, the same function again included, and entries stay for the rest of the game.
/// Bad: a name that is not a string or names no global function adds an entry that calls nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsSetDoneMovingCallback", luaPhysicsSetDoneMovingCallback);
/// PhysicsMoveAgentToByTime(agent: agent, position: vector, seconds: number, [moveNode: bool = false],
/// [gravity: bool = false]) -> nothing
/// Moves the agent from where it is to `position` (local, in world units) in `seconds`: in a
/// straight line, or on a falling arc with `gravity`; the motion ends on arrival. Without
/// `moveNode` only the simulated position moves (see `PhysicsGetMovingAgentPos`) and the agent
/// stays put. A motion the agent was making ends first, without its callbacks.
/// Bad: a missing agent does nothing, quietly; a missing position reports "Vector3 argument 2
/// missing", one that is not a vector "Vector3 expected, got <type>", and counts as (0, 0, 0);
/// a time of 0 or less, or a position where the agent already is, starts no motion.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentToByTime", luaPhysicsMoveAgentToByTime);
/// PhysicsMoveAgentToBySpeed(agent: agent, position: vector, speed: number, [moveNode: bool = false],
/// [gravity: bool = false]) -> nothing
/// As `PhysicsMoveAgentToByTime`, taking the distance divided by `speed` (world units per second)
/// as the time.
/// Bad: as for `PhysicsMoveAgentToByTime`; a speed of 0 or less, or no distance to go, starts
/// nothing and leaves a motion already under way alone.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentToBySpeed", luaPhysicsMoveAgentToBySpeed);
/// PhysicsMoveAgentThroughByTime(agent: agent, position: vector, seconds: number, moveNode: bool,
/// gravity: bool, mode: string, value: number, [bounce: bool = false],
/// [restitution: number = 0.5]) -> nothing
/// As `PhysicsMoveAgentToByTime`, with an end chosen by `mode`: "time" (any case) ends when the
/// agent passes `position` after `seconds`; any other text goes on until a frame moves it by 0.01
/// or less. With `bounce` it bounces on the ground y = 0, keeping `restitution` of its vertical
/// speed at each bounce. `value` is kept with the motion but not used.
/// Bad: as for `PhysicsMoveAgentToByTime`; a restitution given but not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentThroughByTime", luaPhysicsMoveAgentThroughByTime);
/// PhysicsMoveAgentThroughBySpeed(agent: agent, position: vector, speed: number, moveNode: bool,
/// gravity: bool, mode: string, value: number, [bounce: bool = false],
/// [restitution: number = 0.5]) -> nothing
/// As `PhysicsMoveAgentThroughByTime`, taking the distance divided by `speed` (world units per
/// second) as the time.
/// Bad: as for `PhysicsMoveAgentThroughByTime`; a speed of 0 or less, or no distance to go, starts
/// nothing and leaves a motion already under way alone.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgentThroughBySpeed", luaPhysicsMoveAgentThroughBySpeed);
/// PhysicsMoveAgent(agent: agent, velocity: vector, acceleration: vector, moveNode: bool, mode: string,
/// value: number, [bounce: bool = false], [restitution: number = 0.5]) -> nothing
/// Throws the agent from where it is with `velocity` (world units per second) and a constant
/// `acceleration` (units per second squared; pass (0, -9.8, 0) for gravity). The mode "time" (any
/// case) ends it after `value` seconds; any other text when a frame moves it by 0.01 or less.
/// `bounce` and `restitution` are as for `PhysicsMoveAgentThroughByTime`.
/// Bad: a missing agent does nothing, quietly; a vector that is missing or not a vector is reported
/// ("Vector3 argument <n> missing", "Vector3 expected, got <type>") and counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsMoveAgent", luaPhysicsMoveAgent);
/// PhysicsStopMovingAgent(agent: agent, [callbacks: bool = false]) -> nothing
/// Ends the agent's motion where it is; with `callbacks` true the done-moving functions are called
/// first (a motion they start stays).
/// Bad: a missing agent, or one that is not moving, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsStopMovingAgent", luaPhysicsStopMovingAgent);
/// PhysicsStopAllMovingAgents([callbacks: bool = false]) -> nothing
/// Ends every agent's motion, each with its done-moving calls when `callbacks` is true.
/// Bad: a value that is not a boolean counts as true unless it is nil or false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsStopAllMovingAgents", luaPhysicsStopAllMovingAgents);
/// PhysicsGetMovingAgentPos(agent: agent) -> vector
/// The position the agent's motion has reached (local, in world units), also when the motion does
/// not move the agent's node.
/// Bad: an agent that is not moving prints "PhysicsGetMovingAgentPos: <agent> is not moving"
/// (channel Console) and gives (0, 0, 0); a missing agent gives (0, 0, 0) quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Physics, "PhysicsGetMovingAgentPos", luaPhysicsGetMovingAgentPos);
