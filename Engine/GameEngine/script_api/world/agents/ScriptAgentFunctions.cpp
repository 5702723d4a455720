#include "script_api/world/agents/ScriptAgentFunctions.h"

#include <lua.hpp>

#include "core/callbacks/FunctionBase.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Agent.h"
#include "scene/world/Mover.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/agents/ScriptAgentAnimationFunctions.h"
#include "script_api/world/agents/ScriptAgentRenderFunctions.h"
#include "script_api/world/agents/ScriptAgentHierarchyFunctions.h"
#include "script_api/world/agents/ScriptAgentMovieFunctions.h"
#include "script_api/world/agents/ScriptAgentPickingFunctions.h"
#include "script_api/world/agents/ScriptAgentPropertyFunctions.h"
#include "script_api/world/agents/ScriptAgentScreenFunctions.h"
#include "script_api/world/agents/ScriptAgentTransformFunctions.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Agents, nullptr);

namespace {

constexpr const char* kScriptError = "ScriptError";
constexpr float kDegreesToRadians = 0.017453292f;

// The agent of argument `index`; null (reported) when it gives none.
Agent* AgentArgument(lua_State* L, int index, const char* function) {
    Agent* agent = ScriptManager::GetAgent(L, index);
    if (agent == nullptr)
        ScriptManager::Report(kScriptError, "%s: no agent for argument %d\n", function, index);
    return agent;
}

void PushAgent(lua_State* L, Agent* agent) {
    if (agent != nullptr)
        agent->PushScriptObject(L);
    else
        lua_pushnil(L);
}

void PushSet(lua_State* L, const HandleBase& handle) {
    if (handle.GetHandleObjectInfo() != nullptr)
        ScriptManager::PushHandle(L, handle);
    else
        lua_pushnil(L);
}

// A Lua function called with the agent's table when the agent is destroyed. The registry
// reference belongs to the state it was made in; once that state is gone nothing is called.
class AgentDestroyLuaCallback final : public FunctionBase {
public:
    AgentDestroyLuaCallback(lua_State* L, int reference) : mpState(L), mReference(reference) {}
    ~AgentDestroyLuaCallback() override {
        if (ScriptManager::GetState() == mpState)
            luaL_unref(mpState, LUA_REGISTRYINDEX, mReference);
    }
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void* argument, MetaClassDescription*) override {
        lua_State* L = ScriptManager::GetState();
        if (L != mpState || argument == nullptr)
            return;
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, mReference);
        static_cast<Agent*>(argument)->PushScriptObject(L);
        ScriptManager::PCall(L, 1, 0);
        lua_settop(L, top);
    }

private:
    lua_State* mpState;
    int mReference;
};

// AgentCreate(name, properties, [position], [rotation in degrees], [scene], [hidden], [transient])
int luaAgentCreate(lua_State* L) {
    const String name(lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "");
    Handle<PropertySet> properties = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    const int count = lua_gettop(L);
    Vector3 position;
    Quaternion rotation;
    Scene* scene = nullptr;
    bool hidden = false;
    bool transient = true;
    if (count >= 3 && count <= 7) {
        if (count >= 5)
            scene = ScriptWorldArguments::ToScene(L, 5);
        if (count >= 6)
            hidden = lua_toboolean(L, 6) != 0;
        if (count == 7)
            transient = lua_toboolean(L, 7) != 0;
        if (count >= 4 && ScriptManager::IsVector3(L, 4)) {
            const Vector3 degrees = *ScriptManager::ToVector3(L, 4);
            rotation.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
                              degrees.z * kDegreesToRadians);
        }
        if (ScriptManager::IsVector3(L, 3))
            position = *ScriptManager::ToVector3(L, 3);
    }
    lua_settop(L, 0);
    if (scene == nullptr)
        scene = Scene::GetBottomScene().Get();
    if (scene == nullptr) {
        ScriptManager::Report(kScriptError, "AgentCreate: no scene for '%s'\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    if (properties.GetObject() == nullptr) {
        ScriptManager::Report(kScriptError, "AgentCreate: no property set for '%s'\n", name.c_str());
        lua_pushnil(L);
        return 1;
    }
    Ptr<Agent> agent =
        scene->AgentCreate(name, properties, position, rotation, transient, hidden, Map<String, String>());
    PushAgent(L, agent.Get());
    return 1;
}

// AgentDuplicate(new name, source, [children], [keep parent], [copy keys], [class parents],
// [referenced class], [scene], [name function])
int luaAgentDuplicate(lua_State* L) {
    const String name(lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "");
    Agent* source = AgentArgument(L, 2, "AgentDuplicate");
    const int count = lua_gettop(L);
    bool flags[5] = {};
    for (int i = 0; i < 5; ++i)
        flags[i] = count >= 7 && lua_toboolean(L, 3 + i) != 0;
    Scene* scene = count >= 8 ? ScriptWorldArguments::ToScene(L, 8) : nullptr;
    const int namingIndex = count >= 9 && lua_isfunction(L, 9) ? 9 : 0;
    if (source == nullptr) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    if (scene == nullptr)
        scene = source->GetScene();
    Node* parent = scene == source->GetScene() && flags[1] ? source->GetNode()->GetParent() : nullptr;
    Ptr<Agent> copy = scene != nullptr ? scene->DuplicateAgent(source, name, name, flags[0], flags[2], flags[3],
                                                               flags[4], parent, L, namingIndex)
                                       : nullptr;
    lua_settop(L, 0);
    if (!copy)
        ScriptManager::Report(kScriptError, "AgentDuplicate: no copy of '%s' made\n", source->GetName().c_str());
    PushAgent(L, copy.Get());
    return 1;
}

int luaAgentDestroy(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentDestroy");
    lua_settop(L, 0);
    if (agent != nullptr && agent->GetScene() != nullptr)
        agent->GetScene()->DestroyAgent(agent);
    return 0;
}

// AgentPreLoad(agent): every object attached to the agent's node whose type preloads is asked
// to, at once (a delay of 0); types without a preload step are skipped.
int luaAgentPreLoad(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentPreLoad");
    lua_settop(L, 0);
    if (agent == nullptr || agent->GetNode() == nullptr)
        return 0;
    float delay = 0.0f;
    agent->GetNode()->ForEachObjData(
        +[](void* object, MetaClassDescription* type, void* user) {
            if (type == nullptr)
                return;
            if (MetaOperation preload = type->FindOperation(eMetaOperation_Preload))
                preload(object, type, nullptr, user);
        },
        &delay);
    return 0;
}

int luaAgentFind(lua_State* L) {
    const Symbol name = lua_type(L, 1) == LUA_TSTRING || ScriptManager::IsSymbol(L, 1) ? ScriptManager::ToSymbol(L, 1)
                                                                                       : Symbol();
    // The miss names the agent as the script gave it, not by its symbol's number.
    const String given = lua_type(L, 1) == LUA_TSTRING ? String(lua_tostring(L, 1)) : name.AsString();
    lua_settop(L, 0);
    Ptr<Agent> agent = name.IsEmpty() ? nullptr : Agent::FindAgent(name);
    if (!agent)
        ScriptManager::Report(kScriptError, "AgentFind: no agent %s\n", given.c_str());
    PushAgent(L, agent.Get());
    return 1;
}

Agent* FindInSceneArguments(lua_State* L) {
    const Symbol name = ScriptManager::ToSymbol(L, 1);
    Scene* scene = ScriptWorldArguments::ToScene(L, 2);
    lua_settop(L, 0);
    return scene != nullptr ? Agent::FindAgentInScene(name, scene, false).Get() : nullptr;
}

int luaAgentFindInScene(lua_State* L) {
    Agent* agent = FindInSceneArguments(L);
    if (agent == nullptr)
        ScriptManager::Report(kScriptError, "AgentFindInScene: no such agent in that scene\n");
    PushAgent(L, agent);
    return 1;
}

int luaAgentExists(lua_State* L) {
    const Symbol name = ScriptManager::ToSymbol(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, !name.IsEmpty() && Agent::FindAgent(name));
    return 1;
}

int luaAgentExistsInScene(lua_State* L) {
    lua_pushboolean(L, FindInSceneArguments(L) != nullptr);
    return 1;
}

int luaAgentIsValid(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    if (agent != nullptr)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int luaAgentIsReferenced(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    if (agent != nullptr)
        lua_pushboolean(L, agent->IsReferenced());
    else
        lua_pushnil(L);
    return 1;
}

int luaAgentGetName(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, agent != nullptr ? agent->GetName().c_str() : "");
    return 1;
}

int luaAgentSetName(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentSetName");
    const String name(lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "");
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->SetName(name);
    return 0;
}

int luaAgentGetScene(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    if (agent == nullptr || agent->GetScene() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Handle<Scene> handle;
    agent->GetScene()->GetHandle(handle);
    if (handle.GetHandleObjectInfo() == nullptr)
        return 0;
    ScriptManager::PushHandle(L, handle);
    return 1;
}

// AgentRestore(agent, [mode]): without a mode placement and visibility, mode below 2 the
// placement, else the visibility.
int luaAgentRestore(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    uint32_t flags = 0xFFFFFFF;
    if (lua_isnumber(L, 2))
        flags = static_cast<int32_t>(lua_tonumber(L, 2)) < 2 ? 1u : 2u;
    lua_settop(L, 0);
    if (agent != nullptr && agent->GetScene() != nullptr)
        agent->GetScene()->RestoreAgentState(agent, flags);
    return 0;
}

int luaAgentAddOnDestroyCallback(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentAddOnDestroyCallback");
    if (agent == nullptr || lua_type(L, 2) != LUA_TFUNCTION) {
        if (agent != nullptr)
            ScriptManager::Report(kScriptError, "AgentAddOnDestroyCallback: function expected\n");
        lua_settop(L, 0);
        return 0;
    }
    lua_pushvalue(L, 2);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    agent->GetDestroyCallbacks().AddCallback(new AgentDestroyLuaCallback(ScriptManager::GetState(), reference));
    return 0;
}

int luaAgentHide(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentHide");
    const bool hidden = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (agent != nullptr) {
        if (PropertySet* props = agent->GetAgentProperties())
            props->SetKeyValue(kAgentRuntimeVisibleKey, !hidden);
    }
    return 0;
}

int luaAgentIsHidden(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, agent != nullptr && agent->IsHidden());
    return 1;
}

int luaAgentGetProperties(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetAgentPropertiesHandle() : Handle<PropertySet>());
    return 1;
}

int luaAgentGetRuntimeProperties(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetRuntimePropertiesHandle() : Handle<PropertySet>());
    return 1;
}

int luaAgentGetSceneProperties(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetSceneProperties() : Handle<PropertySet>());
    return 1;
}

// AgentGetProperty(agent, key, [report missing value])
int luaAgentGetProperty(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    const bool report = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The value goes on top of the arguments; the key's text stays there for the report.
    ScriptManager::PushPropertyValue(L, agent->GetAgentProperties(), key, report, 2);
    return 1;
}

int luaAgentHasProperty(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    lua_pushboolean(L, props != nullptr && props->HasKey(key, true));
    return 1;
}

int luaAgentSetProperty(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentSetProperty");
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    if (agent != nullptr)
        ScriptManager::SetPropertyValue(L, agent->GetAgentProperties(), key, 3, 2);
    lua_settop(L, 0);
    return 0;
}



// AgentGetWorldPos(agent [, joint]): the global position of the agent's node, or of its joint
// (posed for this frame) when a joint name is given; nil without an agent or that joint.
int luaAgentGetWorldPos(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentGetWorldPos");
    const char* joint = lua_gettop(L) >= 2 ? lua_tolstring(L, 2, nullptr) : nullptr;
    const String jointName = joint != nullptr ? String(joint) : String();
    lua_settop(L, 0);
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (jointName.empty()) {
        ScriptManager::PushVector3(L, agent->GetWorldPos());
        return 1;
    }
    Node* node = agent->FindJointNode(Symbol(jointName));
    if (node == nullptr) {
        ScriptManager::Report(kScriptError, "AgentGetWorldPos: agent '%s' has no joint '%s'\n", agent->GetName().c_str(), jointName.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushVector3(L, node->GetWorldPosition());
    return 1;
}

// AgentEnableMover(agent, enable): the agent's node gets a mover (made when it has none),
// enabled or disabled.
int luaAgentEnableMover(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentEnableMover");
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    if (node == nullptr)
        return 0;
    Mover* mover = Mover::Find(node);
    if (mover == nullptr) {
        mover = new Mover();
        if (node->AddObjData(mover, Symbol()) == nullptr) {
            delete mover;
            return 0;
        }
    }
    mover->SetAgent(Ptr<Agent>(agent));
    if (enable)
        mover->mFlags &= ~Mover::kDisabled;
    else
        mover->mFlags |= Mover::kDisabled;
    return 0;
}

}  // namespace

// In the order of the library's name table.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentCreate", luaAgentCreate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDuplicate", luaAgentDuplicate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDestroy", luaAgentDestroy);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtCursorPos", ScriptAgentPickingFunctions::AgentAtCursorPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentPreLoad", luaAgentPreLoad);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsUnderCursor", ScriptAgentPickingFunctions::AgentIsUnderCursor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtScreenPos", ScriptAgentPickingFunctions::AgentAtScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtLogicalScreenPos", ScriptAgentPickingFunctions::AgentAtLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentsAtLogicalScreenPos", ScriptAgentPickingFunctions::AgentsAtLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "IsAgentAtLogicalScreenPos", ScriptAgentPickingFunctions::IsAgentAtLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSelectionIsOccluded", ScriptAgentPickingFunctions::AgentSelectionIsOccluded);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAttach", ScriptAgentHierarchyFunctions::AgentAttach);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAttachToNode", ScriptAgentHierarchyFunctions::AgentAttachToNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDetach", ScriptAgentHierarchyFunctions::AgentDetach);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentCollide", ScriptAgentPickingFunctions::AgentCollide);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentContaining", ScriptAgentPickingFunctions::AgentContaining);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFind", luaAgentFind);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFindInScene", luaAgentFindInScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentExists", luaAgentExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentExistsInScene", luaAgentExistsInScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPos", ScriptAgentTransformFunctions::AgentGetPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetPos", ScriptAgentTransformFunctions::AgentSetPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRot", ScriptAgentTransformFunctions::AgentGetRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetQuat", ScriptAgentTransformFunctions::AgentGetQuat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetRot", ScriptAgentTransformFunctions::AgentSetRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetRotFromQuat", ScriptAgentTransformFunctions::AgentSetRotFromQuat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIncYRot", ScriptAgentTransformFunctions::AgentIncYRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIncRot", ScriptAgentTransformFunctions::AgentIncRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetForwardVec", ScriptAgentTransformFunctions::AgentGetForwardVec);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRightVec", ScriptAgentTransformFunctions::AgentGetRightVec);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetName", luaAgentGetName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetName", luaAgentSetName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsAncestor", ScriptAgentHierarchyFunctions::AgentIsAncestor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetParent", ScriptAgentHierarchyFunctions::AgentGetParent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetParentNode", ScriptAgentHierarchyFunctions::AgentGetParentNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasChild", ScriptAgentHierarchyFunctions::AgentHasChild);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetChild", ScriptAgentHierarchyFunctions::AgentGetChild);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetChildren", ScriptAgentHierarchyFunctions::AgentGetChildren);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetAttachments", ScriptAgentHierarchyFunctions::AgentGetAttachments);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetScreenPos", ScriptAgentScreenFunctions::AgentGetScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetLogicalScreenPos", ScriptAgentScreenFunctions::AgentGetLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromLogicalScreenPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromLogicalScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSelectionScreenPos", ScriptAgentScreenFunctions::AgentGetSelectionScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldRot", ScriptAgentTransformFunctions::AgentGetWorldRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldRotQuat", ScriptAgentTransformFunctions::AgentGetWorldRotQuat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldRot", ScriptAgentTransformFunctions::AgentSetWorldRot);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldRotFromQuat", ScriptAgentTransformFunctions::AgentSetWorldRotFromQuat);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPos", luaAgentGetWorldPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasNode", ScriptAgentHierarchyFunctions::AgentHasNode);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPos", ScriptAgentTransformFunctions::AgentSetWorldPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromScreenPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPosFromScreenPos", ScriptAgentScreenFunctions::AgentGetWorldPosFromScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromCursorPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromCursorPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPosFromCursorPos", ScriptAgentScreenFunctions::AgentGetWorldPosFromCursorPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHide", luaAgentHide);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentInsert", ScriptAgentHierarchyFunctions::AgentInsert);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsHidden", luaAgentIsHidden);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFacePos", ScriptAgentTransformFunctions::AgentFacePos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetProperties", luaAgentGetProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetTransientProperties", ScriptAgentPropertyFunctions::AgentGetTransientProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRuntimeProperties", luaAgentGetRuntimeProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSceneProperties", luaAgentGetSceneProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetClassProperties", ScriptAgentPropertyFunctions::AgentGetClassProperties);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetProperty", luaAgentGetProperty);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasProperty", luaAgentHasProperty);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetProperty", luaAgentSetProperty);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetSceneProperty", ScriptAgentPropertyFunctions::AgentSetSceneProperty);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRemovePropertyKeyValues", ScriptAgentPropertyFunctions::AgentRemovePropertyKeyValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentImportPropertyKeyValues", ScriptAgentPropertyFunctions::AgentImportPropertyKeyValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentImportAgentPropertyKeyValues", ScriptAgentPropertyFunctions::AgentImportAgentPropertyKeyValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsParentProperty", ScriptAgentPropertyFunctions::AgentIsParentProperty);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRestore", luaAgentRestore);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetSelectable", ScriptAgentPickingFunctions::AgentSetSelectable);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetCamera", ScriptAgentPropertyFunctions::AgentGetCamera);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentEnableMover", luaAgentEnableMover);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetScene", luaAgentGetScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPixelScale", ScriptAgentScreenFunctions::AgentGetPixelScale);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDistanceToAgent", ScriptAgentTransformFunctions::AgentDistanceToAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDistanceToScreenPos", ScriptAgentPickingFunctions::AgentDistanceToScreenPos);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSelectionCenter", ScriptAgentPickingFunctions::AgentGetSelectionCenter);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentLocalToWorld", ScriptAgentTransformFunctions::AgentLocalToWorld);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentWorldToLocal", ScriptAgentTransformFunctions::AgentWorldToLocal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRotateToWorld", ScriptAgentTransformFunctions::AgentRotateToWorld);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRotateToLocal", ScriptAgentTransformFunctions::AgentRotateToLocal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetAnglesTo", ScriptAgentTransformFunctions::AgentGetAnglesTo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsOnScreen", ScriptAgentPickingFunctions::AgentIsOnScreen);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsReferenced", luaAgentIsReferenced);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsValid", luaAgentIsValid);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentTurnTowards", ScriptAgentTransformFunctions::AgentTurnTowards);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAddOnDestroyCallback", luaAgentAddOnDestroyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetCorner", ScriptAgentPickingFunctions::AgentGetCorner);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentResetSkeletonHomogenousInfo",
                   ScriptAgentAnimationFunctions::AgentResetSkeletonHomogenousInfo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetLightingForAllTextures",
                   ScriptAgentRenderFunctions::AgentSetLightingForAllTextures);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasAlphaBlendedTexture",
                   ScriptAgentRenderFunctions::AgentHasAlphaBlendedTexture);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetControllers", ScriptAgentAnimationFunctions::AgentGetControllers);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPriorityOfHighestPriorityContoller",
                   ScriptAgentAnimationFunctions::AgentGetPriorityOfHighestPriorityContoller);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetStatus", ScriptAgentMovieFunctions::MovieGetStatus);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetTime", ScriptAgentMovieFunctions::MovieGetTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieSetTime", ScriptAgentMovieFunctions::MovieSetTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetDuration", ScriptAgentMovieFunctions::MovieGetDuration);
