#include "script_api/world/arguments/ScriptAgentArguments.h"

#include <lua.hpp>

#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

constexpr float kArgumentDegreesToRadians = 0.017453292f;
constexpr float kArgumentRadiansToDegrees = 57.295776f;

}  // namespace

Agent* ScriptAgentArguments::ToAgent(lua_State* L, int index, const char* function) {
    // Scripts ask after agents that may be gone: a name no live agent holds and an explicit nil
    // give no agent quietly. Only a missing argument or one of another kind is reported.
    const int type = lua_type(L, index);
    if (type == LUA_TNIL)
        return nullptr;
    if (type == LUA_TSTRING || type == LUA_TNUMBER || ScriptManager::IsSymbol(L, index))
        return ScriptManager::GetAgent(L, index);
    if (type == LUA_TTABLE)  // a table that is no script object is reported by the reader
        return ScriptManager::ToScriptObject(L, index, false) ? ScriptManager::GetAgent(L, index) : nullptr;
    ScriptManager::Report("ScriptError", "%s: no agent for argument %d\n", function, index);
    return nullptr;
}

PropertySet* ScriptAgentArguments::ReadPropertySet(lua_State* L, int index) {
    return ScriptWorldArguments::ToResourceHandle<PropertySet>(L, index).GetObject();
}

PropertySet* ScriptAgentArguments::ToPropertySet(lua_State* L, int index, const char* function) {
    PropertySet* set = ReadPropertySet(L, index);
    if (set == nullptr)
        ScriptManager::Report("ScriptError", "%s: no property set for argument %d\n", function, index);
    return set;
}

Symbol ScriptAgentArguments::ToKey(lua_State* L, int index, const char* function) {
    if (lua_type(L, index) != LUA_TSTRING && !ScriptManager::IsSymbol(L, index)) {
        ScriptManager::Report("ScriptError", "%s: key expected for argument %d, got %s\n", function, index,
                              luaL_typename(L, index));
        return Symbol();
    }
    return ScriptManager::ToSymbol(L, index);
}

bool ScriptAgentArguments::ReadVector3(lua_State* L, int index, Vector3* pOut) {
    // A vector value or a table with x, y and z. Text is no vector here: the vector's text reader
    // takes any text, so a stray string would move an agent to the origin without a word.
    if (lua_gettop(L) < index || !(ScriptManager::IsVector3(L, index) || lua_istable(L, index)))
        return false;
    Vector3 value;
    if (!ScriptManager::ToValue(L, index, &value, GetTypeDescription<Vector3>()))
        return false;
    *pOut = value;
    return true;
}

Vector3 ScriptAgentArguments::ToVector3(lua_State* L, int index, const Vector3& fallback) {
    Vector3 value = fallback;
    ReadVector3(L, index, &value);
    return value;
}

Quaternion ScriptAgentArguments::ToQuaternion(lua_State* L, int index, const Quaternion& fallback) {
    Quaternion value = fallback;
    if (lua_gettop(L) < index || !lua_istable(L, index) || !ScriptManager::ToQuaternion(L, index, &value))
        value = fallback;
    return value;
}

Quaternion ScriptAgentArguments::FromEulerDegrees(const Vector3& degrees) {
    Quaternion rotation;
    rotation.SetEuler(degrees.x * kArgumentDegreesToRadians, degrees.y * kArgumentDegreesToRadians, degrees.z * kArgumentDegreesToRadians);
    return rotation;
}

Vector3 ScriptAgentArguments::ToEulerDegrees(const Quaternion& rotation) {
    return rotation.GetEuler() * kArgumentRadiansToDegrees;
}

bool ScriptAgentArguments::IsJointName(lua_State* L, int index) {
    // Read as text: a number names the joint of its text.
    const int type = lua_type(L, index);
    return (type == LUA_TSTRING && lua_rawlen(L, index) > 0) || type == LUA_TNUMBER;
}

Node* ScriptAgentArguments::ToJointNode(lua_State* L, int index, Agent* agent, const char* function) {
    const char* name = lua_tostring(L, index);
    Node* joint = agent->FindJointNode(Symbol(name));  // null without a skeleton
    if (joint == nullptr)
        ScriptManager::Report("ScriptError", "%s: agent %s has no joint %s\n", function, agent->GetName().c_str(), name);
    return joint;
}

Node* ScriptAgentArguments::ToNodeOrJoint(lua_State* L, int index, Agent* agent, const char* function) {
    if (lua_gettop(L) >= index && IsJointName(L, index))
        return ToJointNode(L, index, agent, function);
    return agent->GetNode();
}

int ScriptAgentArguments::AnswerAgent(lua_State* L, Agent* agent) {
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->PushScriptObject(L);
    else
        lua_pushnil(L);
    return 1;
}

int ScriptAgentArguments::AnswerBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}
