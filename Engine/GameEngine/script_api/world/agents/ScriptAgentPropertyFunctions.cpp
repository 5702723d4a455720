#include "script_api/world/agents/ScriptAgentPropertyFunctions.h"

#include <lua.hpp>

#include <vector>

#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

void AgentPropPushSet(lua_State* L, const Handle<PropertySet>& handle) {
    if (handle.GetObject() != nullptr)
        ScriptManager::PushHandle(L, handle);
    else
        lua_pushnil(L);
}

// The set of argument `index`, loaded; empty when it gives none. Quietly: the functions that
// take a set here do nothing without their sets.
Handle<PropertySet> AgentPropSetArgument(lua_State* L, int index) {
    Handle<PropertySet> handle = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, index);
    if (handle.GetObject() == nullptr)
        handle = Handle<PropertySet>();
    return handle;
}

// Removes from, or copies into, the agent's own set the keys of B (with its parents') that A
// has values for; B is argument 3 when exactly three arguments are given, else A.
int AgentPropMoveKeys(lua_State* L, bool import, const char* function) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, function);
    const Handle<PropertySet> a = AgentPropSetArgument(L, 2);
    const Handle<PropertySet> b = lua_gettop(L) == 3 ? AgentPropSetArgument(L, 3) : a;
    lua_settop(L, 0);
    PropertySet* own = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    PropertySet* source = a.GetObject();
    PropertySet* keySource = b.GetObject();
    if (own == nullptr || source == nullptr || keySource == nullptr)
        return 0;
    if (!source->HasParent(b, true))
        ScriptManager::Report("ScriptOutput", "%s: the key set is not the value set or one of its parents\n", function);
    if (own == source) {
        ScriptManager::Report("ScriptError", "%s: the agent's own property set cannot be its own source\n", function);
        return 0;
    }
    // The agent's set writes its keys into the set it forwards to; removals go there too.
    PropertySet* holder = own->GetKeyHolder() != nullptr ? own->GetKeyHolder() : own;
    Set<Symbol> keys;
    keySource->GetKeys(keys, true);
    for (const Symbol& key : keys) {
        void* value = source->GetKeyValuePtr(key, true);
        if (value == nullptr)
            continue;
        if (import)
            own->SetKeyValue(key, value, source->GetKeyValueType(key), true);
        else
            holder->RemoveKey(key);
    }
    return 0;
}

}  // namespace

int ScriptAgentPropertyFunctions::AgentGetTransientProperties(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetTransientProperties");
    lua_settop(L, 0);
    AgentPropPushSet(L, agent != nullptr ? agent->GetTransientPropsHandle() : Handle<PropertySet>());
    return 1;
}

// AgentGetClassProperties(agent) -> one result per class set, the last in set order first.
int ScriptAgentPropertyFunctions::AgentGetClassProperties(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetClassProperties");
    lua_settop(L, 0);
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const Set<Handle<PropertySet>> sets = agent->GetClassProperties();
    std::vector<Handle<PropertySet>> loaded;
    for (const Handle<PropertySet>& set : sets) {
        if (set.GetObject() != nullptr)
            loaded.insert(loaded.begin(), set);
    }
    if (!lua_checkstack(L, static_cast<int>(loaded.size()) + 1)) {
        ScriptManager::Report("ScriptError", "AgentGetClassProperties: too many class sets\n");
        return 0;
    }
    for (const Handle<PropertySet>& set : loaded)
        ScriptManager::PushHandle(L, set);
    return static_cast<int>(loaded.size());
}

// AgentSetSceneProperty(agent, key, value): stores the value under an existing key of the
// scene's set for the agent.
int ScriptAgentPropertyFunctions::AgentSetSceneProperty(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetSceneProperty");
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    if (agent != nullptr) {
        const Handle<PropertySet> scene = agent->GetSceneProperties();
        if (PropertySet* set = scene.GetObject())
            ScriptManager::SetPropertyValue(L, set, key, 3, 2);
    }
    lua_settop(L, 0);
    return 0;
}

int ScriptAgentPropertyFunctions::AgentRemovePropertyKeyValues(lua_State* L) {
    return AgentPropMoveKeys(L, false, "AgentRemovePropertyKeyValues");
}

int ScriptAgentPropertyFunctions::AgentImportPropertyKeyValues(lua_State* L) {
    return AgentPropMoveKeys(L, true, "AgentImportPropertyKeyValues");
}

// AgentImportAgentPropertyKeyValues(agent, source agent, [key set]): the source agent's values
// of the keys (the source's own keys, or those of the key set) are copied into the agent's set;
// keys the source has no value for are skipped.
int ScriptAgentPropertyFunctions::AgentImportAgentPropertyKeyValues(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentImportAgentPropertyKeyValues");
    Agent* source = ScriptAgentArguments::ToAgent(L, 2, "AgentImportAgentPropertyKeyValues");
    Handle<PropertySet> keySet;
    if (lua_gettop(L) == 3)
        keySet = AgentPropSetArgument(L, 3);
    else if (source != nullptr)
        keySet = source->GetAgentPropertiesHandle();
    lua_settop(L, 0);
    PropertySet* own = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    PropertySet* from = source != nullptr ? source->GetAgentProperties() : nullptr;
    PropertySet* keys = keySet.GetObject();
    if (own == nullptr || from == nullptr || keys == nullptr || own == from)
        return 0;
    Set<Symbol> names;
    keys->GetKeys(names, true);
    for (const Symbol& key : names) {
        if (void* value = from->GetKeyValuePtr(key, true))
            own->SetKeyValue(key, value, from->GetKeyValueType(key), true);
    }
    return 0;
}

// AgentIsParentProperty(agent, set) -> whether the set is the agent's own set or an ancestor.
int ScriptAgentPropertyFunctions::AgentIsParentProperty(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIsParentProperty");
    const Handle<PropertySet> set = AgentPropSetArgument(L, 2);
    PropertySet* own = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    const bool parent = own != nullptr && set.GetObject() != nullptr && own->HasParent(set, true);
    lua_settop(L, 0);
    lua_pushboolean(L, parent);
    return 1;
}

// AgentGetCamera(agent) -> the agent of the active camera of the agent's scene, or nil.
int ScriptAgentPropertyFunctions::AgentGetCamera(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetCamera");
    lua_settop(L, 0);
    Camera* camera = agent != nullptr && agent->GetScene() != nullptr ? agent->GetScene()->GetActiveCamera() : nullptr;
    if (camera == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    if (camera->GetAgent() == nullptr)
        return 0;
    camera->GetAgent()->PushScriptObject(L);
    return 1;
}
