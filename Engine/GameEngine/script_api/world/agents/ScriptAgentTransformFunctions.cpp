#include "script_api/world/agents/ScriptAgentTransformFunctions.h"

#include <lua.hpp>

#include <cmath>

#include "core/time/FrameTimer.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"

namespace {

constexpr float kTransformDegreesToRadians = 0.017453292f;
constexpr float kTransformRadiansToDegrees = 57.295776f;
const Vector3 kTransformForward(0.0f, 0.0f, 1.0f);
const Vector3 kTransformRight(-1.0f, 0.0f, 0.0f);

int TransformVector(lua_State* L, const Vector3& value) {
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, value);
    return 1;
}

int TransformQuaternion(lua_State* L, const Quaternion& value) {
    lua_settop(L, 0);
    ScriptManager::PushQuaternion(L, value);
    return 1;
}

int TransformNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int TransformNone(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// The rotation of `degrees` about `axis` in the node's own frame, appended to its rotation.
void TransformTurn(Node* node, const Vector3& axis, float degrees) {
    const float half = degrees * kTransformDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    Quaternion step(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    step.Normalize();
    node->SetLocalRotation(node->GetLocalTransform().mRot * step);
}

}  // namespace

// AgentGetPos(agent, [joint]) -> the local position, or nil.
int ScriptAgentTransformFunctions::AgentGetPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetPos");
    Node* node = agent != nullptr ? ScriptAgentArguments::ToNodeOrJoint(L, 2, agent, "AgentGetPos") : nullptr;
    return node != nullptr ? TransformVector(L, node->GetLocalTransform().mTrans) : TransformNil(L);
}

// AgentSetPos(agent, position).
int ScriptAgentTransformFunctions::AgentSetPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetPos");
    Vector3 position;
    if (agent != nullptr && ScriptAgentArguments::ReadVector3(L, 2, &position))
        agent->GetNode()->SetLocalPosition(position);
    else if (agent != nullptr)
        ScriptManager::Report("ScriptError", "AgentSetPos: position expected, got %s\n", luaL_typename(L, 2));
    return TransformNone(L);
}

// AgentGetRot(agent, [joint]) -> the local rotation in Euler degrees; (0, 0, 0) for a missing
// joint, nil without an agent.
int ScriptAgentTransformFunctions::AgentGetRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetRot");
    if (agent == nullptr)
        return TransformNil(L);
    Node* node = ScriptAgentArguments::ToNodeOrJoint(L, 2, agent, "AgentGetRot");
    return TransformVector(L, node != nullptr ? ScriptAgentArguments::ToEulerDegrees(node->GetLocalTransform().mRot) : Vector3());
}

// AgentGetQuat(agent, [joint]) -> the local rotation; nothing for a missing joint.
int ScriptAgentTransformFunctions::AgentGetQuat(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetQuat");
    if (agent == nullptr)
        return TransformNil(L);
    Node* node = ScriptAgentArguments::ToNodeOrJoint(L, 2, agent, "AgentGetQuat");
    return node != nullptr ? TransformQuaternion(L, node->GetLocalTransform().mRot) : TransformNone(L);
}

// AgentSetRot(agent, Euler degrees, [joint]).
int ScriptAgentTransformFunctions::AgentSetRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetRot");
    const Quaternion rotation = ScriptAgentArguments::FromEulerDegrees(ScriptAgentArguments::ToVector3(L, 2, Vector3()));
    if (Node* node = agent != nullptr ? ScriptAgentArguments::ToNodeOrJoint(L, 3, agent, "AgentSetRot") : nullptr)
        node->SetLocalRotation(rotation);
    return TransformNone(L);
}

// AgentSetRotFromQuat(agent, quaternion, [joint]).
int ScriptAgentTransformFunctions::AgentSetRotFromQuat(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetRotFromQuat");
    const Quaternion rotation = ScriptAgentArguments::ToQuaternion(L, 2, Quaternion());
    if (Node* node = agent != nullptr ? ScriptAgentArguments::ToNodeOrJoint(L, 3, agent, "AgentSetRotFromQuat") : nullptr)
        node->SetLocalRotation(rotation);
    return TransformNone(L);
}

// AgentIncYRot(agent, degrees): turns about the node's own Y axis.
int ScriptAgentTransformFunctions::AgentIncYRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIncYRot");
    const float degrees = static_cast<float>(lua_tonumber(L, 2));
    if (agent != nullptr)
        TransformTurn(agent->GetNode(), Vector3(0.0f, 1.0f, 0.0f), degrees);
    return TransformNone(L);
}

// AgentIncRot(agent, axis, degrees): turns about the axis in the node's own frame. Only the
// turn's quaternion is normalised, not the axis: games rely on an axis longer than 1 turning
// further (about 126.87 degrees for (0, 2, 0) and 90); a zero axis turns nothing.
int ScriptAgentTransformFunctions::AgentIncRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIncRot");
    const Vector3 axis = ScriptAgentArguments::ToVector3(L, 2, Vector3());
    const float degrees = static_cast<float>(lua_tonumber(L, 3));
    if (agent != nullptr)
        TransformTurn(agent->GetNode(), axis, degrees);
    return TransformNone(L);
}

// AgentGetForwardVec(agent, [world]) and AgentGetRightVec: the direction turned by the local
// rotation, or the world rotation when exactly two arguments are given and the second is true.
static int TransformDirection(lua_State* L, const Vector3& direction, const char* function) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, function);
    const bool world = lua_gettop(L) == 2 && lua_toboolean(L, 2) != 0;
    if (agent == nullptr)
        return TransformNil(L);
    Node* node = agent->GetNode();
    const Quaternion rotation = world ? node->GetWorldRot() : node->GetLocalTransform().mRot;
    return TransformVector(L, rotation * direction);
}

int ScriptAgentTransformFunctions::AgentGetForwardVec(lua_State* L) {
    return TransformDirection(L, kTransformForward, "AgentGetForwardVec");
}

int ScriptAgentTransformFunctions::AgentGetRightVec(lua_State* L) {
    return TransformDirection(L, kTransformRight, "AgentGetRightVec");
}

int ScriptAgentTransformFunctions::AgentGetWorldRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetWorldRot");
    return agent != nullptr ? TransformVector(L, ScriptAgentArguments::ToEulerDegrees(agent->GetNode()->GetWorldRot())) : TransformNil(L);
}

int ScriptAgentTransformFunctions::AgentGetWorldRotQuat(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetWorldRotQuat");
    return agent != nullptr ? TransformQuaternion(L, agent->GetNode()->GetWorldRot()) : TransformNil(L);
}

int ScriptAgentTransformFunctions::AgentSetWorldRot(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldRot");
    const Quaternion rotation = ScriptAgentArguments::FromEulerDegrees(ScriptAgentArguments::ToVector3(L, 2, Vector3()));
    if (agent != nullptr)
        agent->GetNode()->SetWorldRotation(rotation, false);
    return TransformNone(L);
}

int ScriptAgentTransformFunctions::AgentSetWorldRotFromQuat(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldRotFromQuat");
    const Quaternion rotation = ScriptAgentArguments::ToQuaternion(L, 2, Quaternion());
    if (agent != nullptr)
        agent->GetNode()->SetWorldRotation(rotation, false);
    return TransformNone(L);
}

int ScriptAgentTransformFunctions::AgentSetWorldPos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetWorldPos");
    Vector3 position;
    if (agent != nullptr && ScriptAgentArguments::ReadVector3(L, 2, &position))
        agent->GetNode()->SetWorldPosition(position, false);
    else if (agent != nullptr)
        ScriptManager::Report("ScriptError", "AgentSetWorldPos: position expected, got %s\n", luaL_typename(L, 2));
    return TransformNone(L);
}

// AgentFacePos(agent, world position): the node turns so that +Z points at the position; a
// position at the node itself gives no rotation.
int ScriptAgentTransformFunctions::AgentFacePos(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentFacePos");
    Vector3 target;
    const bool given = ScriptAgentArguments::ReadVector3(L, 2, &target);
    if (agent == nullptr || !given)
        return TransformNone(L);
    agent->GetNode()->FacePos(target);
    return TransformNone(L);
}

// AgentDistanceToAgent(agent, other) -> the distance between their world positions; 0 when
// either is missing.
int ScriptAgentTransformFunctions::AgentDistanceToAgent(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentDistanceToAgent");
    Agent* other = ScriptAgentArguments::ToAgent(L, 2, "AgentDistanceToAgent");
    float distance = 0.0f;
    if (agent != nullptr && other != nullptr)
        distance = (agent->GetNode()->GetWorldPosition() - other->GetNode()->GetWorldPosition()).Length();
    lua_settop(L, 0);
    lua_pushnumber(L, distance);
    return 1;
}

// The conversions between the agent's frame and the world: points move and turn, directions
// only turn.
static int TransformConvert(lua_State* L, const char* function, bool toWorld, bool point) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, function);
    Vector3 value;
    if (agent == nullptr || !ScriptAgentArguments::ReadVector3(L, 2, &value))
        return TransformNil(L);
    const Transform& frame = agent->GetNode()->GetWorldTransform();
    Vector3 result;
    if (toWorld)
        result = point ? frame.mRot * value + frame.mTrans : frame.mRot * value;
    else
        result = frame.mRot.Conjugate() * (point ? value - frame.mTrans : value);
    return TransformVector(L, result);
}

int ScriptAgentTransformFunctions::AgentLocalToWorld(lua_State* L) {
    return TransformConvert(L, "AgentLocalToWorld", true, true);
}
int ScriptAgentTransformFunctions::AgentWorldToLocal(lua_State* L) {
    return TransformConvert(L, "AgentWorldToLocal", false, true);
}
int ScriptAgentTransformFunctions::AgentRotateToWorld(lua_State* L) {
    return TransformConvert(L, "AgentRotateToWorld", true, false);
}
int ScriptAgentTransformFunctions::AgentRotateToLocal(lua_State* L) {
    return TransformConvert(L, "AgentRotateToLocal", false, false);
}

// AgentGetAnglesTo(agent, position, [offset]) -> yaw, pitch in degrees from the agent (plus
// the offset) to the position, in the agent's frame; 0, 0 without an agent.
int ScriptAgentTransformFunctions::AgentGetAnglesTo(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetAnglesTo");
    const Vector3 target = ScriptAgentArguments::ToVector3(L, 2, Vector3());
    const Vector3 offset = lua_gettop(L) >= 3 ? ScriptAgentArguments::ToVector3(L, 3, Vector3()) : Vector3();
    float yaw = 0.0f;
    float pitch = 0.0f;
    if (agent != nullptr) {
        const Transform& frame = agent->GetNode()->GetWorldTransform();
        const Vector3 local = frame.mRot.Conjugate() * (target - (frame.mTrans + offset));
        const float squared = local.LengthSquared();
        const float length = squared < kNormalizeMinLengthSquared ? 1.0f : std::sqrt(squared);
        yaw = std::atan2(local.x / length, local.z / length) * kTransformRadiansToDegrees;
        pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, local.y / length))) * kTransformRadiansToDegrees;
    }
    lua_settop(L, 0);
    lua_pushnumber(L, yaw);
    lua_pushnumber(L, pitch);
    return 2;
}

// AgentTurnTowards(agent, speed in degrees per second, position) -> whether the agent faces the
// position after turning about its Y axis by at most this frame's step.
int ScriptAgentTransformFunctions::AgentTurnTowards(lua_State* L) {
    const Vector3 target = ScriptAgentArguments::ToVector3(L, 3, Vector3());
    const float speed = static_cast<float>(lua_tonumber(L, 2));
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentTurnTowards");
    lua_settop(L, 0);
    if (agent == nullptr) {
        lua_pushboolean(L, false);
        return 1;
    }
    const float step = speed * kTransformDegreesToRadians * ScriptManager::GetFrameTimer().GetFrameTime();
    Node* node = agent->GetNode();
    const Transform& frame = node->GetWorldTransform();
    const Vector3 local = frame.mRot.Conjugate() * (target - frame.mTrans);
    float yaw = std::atan2(local.x, local.z);
    bool facing = true;
    if (step <= std::fabs(yaw)) {
        yaw = yaw > 0.0f ? step : (yaw < 0.0f ? -step : 0.0f);
        facing = false;
    }
    Quaternion turn;
    turn.SetEuler(0.0f, yaw, 0.0f);
    node->SetLocalRotation(node->GetLocalTransform().mRot * turn);
    lua_pushboolean(L, facing);
    return 1;
}
