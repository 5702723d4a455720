#include "script_api/world/agents/ScriptAgentFunctions.h"

#include <lua.hpp>

#include "core/callbacks/FunctionBase.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/SymbolTable.h"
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
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Agents are the named objects of an open scene: characters, props, cameras, lights. A script
/// names an agent by its name or by the table that `AgentFind` returns; each agent has a place in
/// the world (a position in world units and a rotation, in degrees for the Euler forms) and a
/// chain of property sets that its keys are read from. Start with `AgentFind`, `AgentCreate`,
/// `AgentGetPos`/`AgentSetPos` and `AgentGetProperty`/`AgentSetProperty`. An agent argument that
/// is missing, or a value that cannot name an agent (a boolean, a table that is no agent's), is
/// reported as "<function>: no agent for argument <n>": that is the "missing agent" of the
/// entries. A name that no live agent holds, and nil, give no agent quietly, except where an
/// entry says it reports.
KV_SCRIPT_LIBRARY(gScriptLibrary_Agents, nullptr);

namespace {

constexpr const char* kScriptError = "ScriptError";
constexpr float kDegreesToRadians = 0.017453292f;

// The agent of argument `index`; null when it gives none (reported only for a missing argument
// or one of another kind).
Agent* AgentArgument(lua_State* L, int index, const char* function) {
    return ScriptAgentArguments::ToAgent(L, index, function);
}

// For the few functions that report any call without an agent themselves.
Agent* RequiredAgent(lua_State* L, int index, const char* function) {
    const bool read = lua_type(L, index) == LUA_TNIL || lua_type(L, index) == LUA_TSTRING ||
                      lua_type(L, index) == LUA_TNUMBER || ScriptManager::IsSymbol(L, index);
    Agent* agent = AgentArgument(L, index, function);
    if (agent == nullptr && read)
        ScriptManager::Report(kScriptError, "%s: no agent for argument %d\n", function, index);
    return agent;
}

// A name argument read as text: a number gives its text, anything else the empty name.
String NameArgument(lua_State* L, int index) {
    const char* text = lua_tolstring(L, index, nullptr);
    return String(text != nullptr ? text : "");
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
    const String name = NameArgument(L, 1);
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
    const String name = NameArgument(L, 1);
    Agent* source = RequiredAgent(L, 2, "AgentDuplicate");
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
    const Symbol name = ScriptManager::ToSymbol(L, 1);
    // The miss names the agent as the script gave it, not by its symbol's number.
    const bool text = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER;
    const String given = text ? String(lua_tostring(L, 1)) : SymbolTable::NameOf(name);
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
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIsValid");
    lua_settop(L, 0);
    if (agent != nullptr)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int luaAgentIsReferenced(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIsReferenced");
    lua_settop(L, 0);
    if (agent != nullptr)
        lua_pushboolean(L, agent->IsReferenced());
    else
        lua_pushnil(L);
    return 1;
}

int luaAgentGetName(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetName");
    lua_settop(L, 0);
    lua_pushstring(L, agent != nullptr ? agent->GetName().c_str() : "");
    return 1;
}

int luaAgentSetName(lua_State* L) {
    Agent* agent = RequiredAgent(L, 1, "AgentSetName");
    const String name = NameArgument(L, 2);
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->SetName(name);
    return 0;
}

int luaAgentGetScene(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetScene");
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
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentRestore");
    uint32_t flags = 0xFFFFFFF;
    // A mode that is given but not a number reads as 0: the placement only.
    if (lua_gettop(L) >= 2)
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

// AgentHide(agent, hide, [with attachments]): a missing `hide` reads as false and shows the
// agent. The key is written only on a change, so its callbacks hear of changes only; the agents
// attached below follow whether or not the agent itself changed.
int luaAgentHide(lua_State* L) {
    Agent* agent = AgentArgument(L, 1, "AgentHide");
    const bool hidden = lua_toboolean(L, 2) != 0;
    const bool withAttachments = lua_gettop(L) >= 3 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (agent == nullptr)
        return 0;
    if (agent->IsHidden() != hidden) {
        agent->SetHidden(hidden);
        if (PropertySet* runtime = agent->GetRuntimeProperties())
            runtime->SetKeyValue(kAgentRuntimeVisibleKey, !hidden);
    }
    if (withAttachments)
        agent->SetAttachedAgentsHidden(hidden);
    return 0;
}

int luaAgentIsHidden(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIsHidden");
    lua_settop(L, 0);
    if (agent != nullptr)
        lua_pushboolean(L, agent->IsHidden());
    else
        lua_pushnil(L);
    return 1;
}

int luaAgentGetProperties(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetProperties");
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetAgentPropertiesHandle() : Handle<PropertySet>());
    return 1;
}

int luaAgentGetRuntimeProperties(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetRuntimeProperties");
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetRuntimePropertiesHandle() : Handle<PropertySet>());
    return 1;
}

int luaAgentGetSceneProperties(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetSceneProperties");
    lua_settop(L, 0);
    PushSet(L, agent != nullptr ? agent->GetSceneProperties() : Handle<PropertySet>());
    return 1;
}

// AgentGetProperty(agent, key, [report missing value])
int luaAgentGetProperty(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetProperty");
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    const bool report = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The value goes on top of the arguments; the key's text stays there for the report. Only
    // a key that is there without a value is told: an absent one is an ordinary answer here.
    PropertySet* set = agent->GetAgentProperties();
    ScriptManager::PushPropertyValue(L, set, key, report && set != nullptr && set->HasKey(key, true), 2);
    return 1;
}

int luaAgentHasProperty(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentHasProperty");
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
    Agent* agent = RequiredAgent(L, 1, "AgentEnableMover");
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
/// AgentCreate(name: string, properties: propertyset, [position: vector], [rotation: vector],
/// [scene: string|resource], [hidden: bool = false], [transient: bool = true]) -> agent|nil
/// Creates the agent `name` from a property set (a name without extension gets ".prop") in
/// `scene`, or in the bottom open scene that is not hidden, placed at `position` (world units,
/// relative to what it is attached to) turned by `rotation` (Euler degrees x, y, z); it is set up
/// at once and returned. When the scene already has an agent of that name no second one is made
/// and that agent comes back. A transient agent is left out of save games.
/// Bad: a property set that cannot be loaded reports "AgentCreate: no property set for '<name>'"
/// and gives nil; no open scene reports "AgentCreate: no scene for '<name>'" and gives nil. A
/// scene that is not found means the bottom scene; a position or rotation that is not a vector
/// counts as none; more than seven arguments ignore every optional one; a number as `name` is
/// taken as its text, anything else that is not a string gives the agent the empty name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentCreate", luaAgentCreate);
/// AgentDuplicate(name: string, source: agent, [children: bool], [keepParent: bool], [copyKeys: bool],
/// [otherClasses: bool], [fromReference: bool], [scene: string|resource], [naming: function]) -> agent|nil
/// Makes a transient copy of `source` from its first class property set, at the source's world
/// place (in `scene`, default the source's). The five flags count only when at least seven
/// arguments are given: copy the agents attached to it too, attach the copy where the source
/// hangs, copy the source's scene values, keep its other class sets, and for an agent from a
/// reference scene use that record's class sets. An empty `name` asks `naming(sourceName)` for
/// one, else makes "_<source>" with a number added until it is free; copied children are named
/// "<name>_<child>" the same way. A number as `name` is taken as its text.
/// Bad: a missing source, or a name no agent holds, reports "AgentDuplicate: no agent for
/// argument 2" and gives nil; a name already taken, a scene that is not open or a source without
/// a class set reports "AgentDuplicate: no copy of '<source>' made" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDuplicate", luaAgentDuplicate);
/// AgentDestroy(agent: agent) -> nothing
/// Destroys the agent at the start of the next frame's scene update: until then it is still
/// found by name. Its destroy callbacks run then, and agents attached to it stay, moved to its
/// parent.
/// Bad: a missing agent reports "AgentDestroy: no agent for argument 1" and destroys nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDestroy", luaAgentDestroy);
/// AgentAtCursorPos() -> agent|nil
/// The game-selectable agent under the mouse pointer, in any scene, seen through the active
/// camera of the agent's scene; nil when none is or there is no active game window.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtCursorPos", ScriptAgentPickingFunctions::AgentAtCursorPos);
/// AgentPreLoad(agent: agent) -> nothing
/// Asks everything attached to the agent's node that can preload (meshes, textures and the like)
/// to start loading now, so that a later show does not wait for it.
/// Bad: a missing agent reports "AgentPreLoad: no agent for argument 1" and loads nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentPreLoad", luaAgentPreLoad);
/// AgentIsUnderCursor(agent: agent) -> bool
/// Whether the ray through the mouse pointer meets the agent's selection box (the box of its
/// selectable module, game-selectable or not).
/// Bad: a missing agent reports "AgentIsUnderCursor: no agent for argument 1" and gives false; an
/// agent without a selection box, or no active game window, gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsUnderCursor", ScriptAgentPickingFunctions::AgentIsUnderCursor);
/// AgentAtScreenPos(position: vector|table, [selectableOnly: bool = true],
/// [scene: string|resource]) -> agent|nil
/// The nearest agent whose selection box lies under `position` (x and y from 0 to 1 across the
/// game view, y downwards), found through the game-view pixel there; only game-selectable agents
/// unless `selectableOnly` is false, and only in `scene` when it is given and found.
/// Bad: a position that is not a vector or an {x, y} table reports "AgentAtScreenPos: screen
/// position expected for argument 1" and gives nil; no active game window gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtScreenPos", ScriptAgentPickingFunctions::AgentAtScreenPos);
/// AgentAtLogicalScreenPos(position: vector|table, [selectableOnly: bool = true],
/// [scene: string|resource]) -> agent|nil
/// The nearest agent whose selection box lies under the screen position (x and y from 0 to 1
/// across the game view, y downwards), seen through its scene's active camera; only
/// game-selectable agents unless `selectableOnly` is false, and only in `scene` when it is given
/// and found. Needs no game window.
/// Bad: a position that is not a vector or an {x, y} table reports "AgentAtLogicalScreenPos:
/// screen position expected for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAtLogicalScreenPos", ScriptAgentPickingFunctions::AgentAtLogicalScreenPos);
/// AgentsAtLogicalScreenPos(position: vector|table, [selectableOnly: bool = true],
/// [scene: string|resource]) -> table|nil
/// Every agent whose selection box lies under the screen position (0 to 1 across the game view),
/// as a list from 1, nearest first; of boxes hit at the same distance only the first found is
/// listed. Nil (not an empty table) when none is hit.
/// Bad: a position that is not a vector or an {x, y} table reports "AgentsAtLogicalScreenPos:
/// screen position expected for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentsAtLogicalScreenPos", ScriptAgentPickingFunctions::AgentsAtLogicalScreenPos);
/// IsAgentAtLogicalScreenPos(agent: agent, position: vector|table) -> bool
/// Whether the ray through the screen position (0 to 1 across the game view) meets the agent's
/// selection box, whether or not the agent is game-selectable.
/// Bad: a missing agent reports "IsAgentAtLogicalScreenPos: no agent for argument 1" and gives
/// false; a missing position reports "IsAgentAtLogicalScreenPos: screen position expected for
/// argument 2" and gives false; an agent without a selection box gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "IsAgentAtLogicalScreenPos", ScriptAgentPickingFunctions::IsAgentAtLogicalScreenPos);
/// AgentSelectionIsOccluded(agent: agent) -> bool
/// Whether another visible game-selectable agent of the same scene, nearer its active camera,
/// covers the agent's whole selection box on screen. A hidden agent, or one in a hidden scene,
/// counts as occluded; an agent without a box or a scene camera does not.
/// Bad: a missing agent reports "AgentSelectionIsOccluded: no agent for argument 1" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSelectionIsOccluded", ScriptAgentPickingFunctions::AgentSelectionIsOccluded);
/// AgentAttach(agent: agent, parent: agent, [keepWorld: bool = true]) -> nothing
/// Attaches the agent to `parent`'s node at once, so that it moves with it; with `keepWorld` it
/// stays where it is in the world, else its local placement now counts from the parent. The
/// attachment is stored in the agent's runtime properties, so a save keeps it.
/// Bad: a missing agent or parent reports "AgentAttach: no agent for argument <n>" and attaches
/// nothing; an agent attached to itself is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAttach", ScriptAgentHierarchyFunctions::AgentAttach);
/// AgentAttachToNode(agent: agent, parent: agent, node: string, [keepWorld: bool = true]) -> nothing
/// As `AgentAttach`, onto a node of `parent`: a joint of its skeleton of that name, else a node
/// of that name in its node tree.
/// Bad: a missing agent or parent reports "AgentAttachToNode: no agent for argument <n>"; a node
/// the parent lacks reports "AgentAttachToNode: agent <parent> has no node <node>"; either way
/// nothing is attached.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAttachToNode", ScriptAgentHierarchyFunctions::AgentAttachToNode);
/// AgentDetach(agent: agent, [keepWorld: bool = true]) -> nothing
/// Detaches the agent from whatever it hangs from; with `keepWorld` it stays where it is in the
/// world, else its local placement becomes its world placement.
/// Bad: a missing agent reports "AgentDetach: no agent for argument 1" and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDetach", ScriptAgentHierarchyFunctions::AgentDetach);
/// AgentCollide(agent: agent, other: agent) -> bool
/// Whether the two agents' selection boxes, as placed and turned in the world, overlap (touching
/// counts).
/// Bad: a missing agent reports "AgentCollide: no agent for argument <n>" and gives false; an
/// agent without a selection box gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentCollide", ScriptAgentPickingFunctions::AgentCollide);
/// AgentContaining(agent: agent, other: agent) -> bool
/// Whether `other`'s selection box lies wholly inside `agent`'s, both as placed in the world (a
/// box on the boundary counts as inside; an agent contains itself).
/// Bad: a missing agent reports "AgentContaining: no agent for argument <n>" and gives false; an
/// agent without a selection box gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentContaining", ScriptAgentPickingFunctions::AgentContaining);
/// AgentFind(name: string|symbol) -> agent|nil
/// The agent that holds `name` in any open scene. Of two agents with the same name, the one in the
/// scene with the higher agent priority holds it (the earlier one on a tie).
/// A number names the agent of its text (`AgentFind(5)` finds the agent "5").
/// Bad: no such agent reports "AgentFind: no agent <name>" and gives nil; a value that is not a
/// string, number or symbol reports "Symbol expected, got <type>", finds nothing and reports the
/// miss too.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFind", luaAgentFind);
/// AgentFindInScene(name: string|symbol, scene: string|resource) -> agent|nil
/// The agent of `scene`'s records named `name`, even when an agent of another scene holds the
/// name.
/// Bad: no such agent, or a scene that is not found, reports "AgentFindInScene: no such agent in
/// that scene" and gives nil; a name that is not a string reports "Symbol expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFindInScene", luaAgentFindInScene);
/// AgentExists(name: string|symbol) -> bool
/// Whether an agent holds `name`, without the report `AgentFind` prints on a miss.
/// Bad: a name that is not a string, number or symbol reports "Symbol expected, got <type>" and
/// gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentExists", luaAgentExists);
/// AgentExistsInScene(name: string|symbol, scene: string|resource) -> bool
/// Whether `scene`'s records hold an agent named `name`; quiet on a miss.
/// Bad: a scene that is not found gives false; a name that is not a string reports "Symbol
/// expected, got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentExistsInScene", luaAgentExistsInScene);
/// AgentGetPos(agent: agent, [joint: string]) -> vector|nil
/// The agent's local position: relative to the node it is attached to, or in the world when it
/// hangs from nothing. With a joint name, that joint's position relative to its parent joint; the
/// empty name means the agent itself.
/// Bad: a missing agent reports "AgentGetPos: no agent for argument 1" and gives nil; a joint the
/// agent lacks reports "AgentGetPos: agent <agent> has no joint <joint>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPos", ScriptAgentTransformFunctions::AgentGetPos);
/// AgentSetPos(agent: agent, position: vector) -> nothing
/// Moves the agent to `position` in its local space (relative to the node it is attached to, or
/// world units when it hangs from nothing). Use `AgentSetWorldPos` for a world position.
/// A table {x = ..., y = ..., z = ...} counts as a vector.
/// Bad: a missing agent reports "AgentSetPos: no agent for argument 1"; a position that is neither a
/// vector nor such a table reports "AgentSetPos: position expected, got <type>";
/// either way nothing moves.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetPos", ScriptAgentTransformFunctions::AgentSetPos);
/// AgentGetRot(agent: agent, [joint: string]) -> vector|nil
/// The agent's local rotation (relative to what it is attached to) as Euler angles in degrees
/// about x, y and z; with a joint name, that joint's.
/// Bad: a missing agent reports "AgentGetRot: no agent for argument 1" and gives nil; a joint the
/// agent lacks reports "AgentGetRot: agent <agent> has no joint <joint>" and gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRot", ScriptAgentTransformFunctions::AgentGetRot);
/// AgentGetQuat(agent: agent, [joint: string]) -> quaternion|nil
/// The agent's local rotation (relative to what it is attached to) as a quaternion; with a joint
/// name, that joint's.
/// Bad: a missing agent reports "AgentGetQuat: no agent for argument 1" and gives nil; a joint the
/// agent lacks reports "AgentGetQuat: agent <agent> has no joint <joint>" and gives no value.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetQuat", ScriptAgentTransformFunctions::AgentGetQuat);
/// AgentSetRot(agent: agent, [rotation: vector], [joint: string]) -> nothing
/// Sets the agent's local rotation (relative to what it is attached to) from Euler angles in
/// degrees about x, y and z; with a joint name, that joint's. A missing rotation is (0, 0, 0).
/// Bad: a missing agent reports "AgentSetRot: no agent for argument 1" and turns nothing; a
/// rotation that is not a vector counts as (0, 0, 0); a joint the agent lacks reports
/// "AgentSetRot: agent <agent> has no joint <joint>" and turns nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetRot", ScriptAgentTransformFunctions::AgentSetRot);
/// AgentSetRotFromQuat(agent: agent, rotation: quaternion, [joint: string]) -> nothing
/// Sets the agent's local rotation (relative to what it is attached to) from a quaternion; with a
/// joint name, that joint's.
/// Bad: a missing agent reports "AgentSetRotFromQuat: no agent for argument 1" and turns nothing;
/// a rotation that is not a table counts as no rotation; a joint the agent lacks reports
/// "AgentSetRotFromQuat: agent <agent> has no joint <joint>" and turns nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetRotFromQuat", ScriptAgentTransformFunctions::AgentSetRotFromQuat);
/// AgentIncYRot(agent: agent, degrees: number) -> nothing
/// Turns the agent by `degrees` about its own y (up) axis, added to its current rotation.
/// Bad: a missing agent reports "AgentIncYRot: no agent for argument 1" and turns nothing; a
/// `degrees` that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIncYRot", ScriptAgentTransformFunctions::AgentIncYRot);
/// AgentIncRot(agent: agent, axis: vector, degrees: number) -> nothing
/// Turns the agent by `degrees` about `axis` in its own frame, added to its current rotation. The
/// axis is not normalised: a longer axis turns further ((0, 2, 0) and 90 degrees turn by about
/// 126.87 degrees).
/// Bad: a missing agent reports "AgentIncRot: no agent for argument 1" and turns nothing; an axis
/// that is not a vector, or a zero axis, turns nothing; a `degrees` that is not a number counts
/// as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIncRot", ScriptAgentTransformFunctions::AgentIncRot);
/// AgentGetForwardVec(agent: agent, [world: bool = false]) -> vector|nil
/// The agent's forward direction (its +z axis) as a unit vector, turned by its local rotation, or
/// by its world rotation when exactly two arguments are given and the second is true.
/// Bad: a missing agent reports "AgentGetForwardVec: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetForwardVec", ScriptAgentTransformFunctions::AgentGetForwardVec);
/// AgentGetRightVec(agent: agent, [world: bool = false]) -> vector|nil
/// The agent's right-hand direction (its -x axis) as a unit vector, turned by its local rotation,
/// or by its world rotation when exactly two arguments are given and the second is true.
/// Bad: a missing agent reports "AgentGetRightVec: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRightVec", ScriptAgentTransformFunctions::AgentGetRightVec);
/// AgentGetName(agent: agent) -> string
/// The agent's name.
/// Bad: a missing agent gives "" quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetName", luaAgentGetName);
/// AgentSetName(agent: agent, name: string) -> nothing
/// Renames the agent (and its record in its scene); renaming a scene's own agent renames the
/// scene. Agents attached to it follow the new name. The new name goes to this agent unless an
/// agent of a higher-priority scene already holds it.
/// Bad: a missing agent, or a name no agent holds, reports "AgentSetName: no agent for argument
/// 1" and renames nothing; a number as `name` is taken as its text (`AgentSetName(a, 7)` names
/// it "7"); any other name that is not a string renames the agent to "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetName", luaAgentSetName);
/// AgentIsAncestor(agent: agent, other: agent) -> bool|nil
/// Whether `other` is the agent's parent, grandparent and so on up the attachment chain; an agent
/// is not its own ancestor.
/// Bad: a missing agent reports "AgentIsAncestor: no agent for argument <n>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsAncestor", ScriptAgentHierarchyFunctions::AgentIsAncestor);
/// AgentGetParent(agent: agent) -> agent|nil
/// The agent the agent is attached to (also when attached to one of its joints); nil when it
/// hangs from nothing, and no value at all when it hangs from a node of no agent.
/// Bad: a missing agent reports "AgentGetParent: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetParent", ScriptAgentHierarchyFunctions::AgentGetParent);
/// AgentGetParentNode(agent: agent) -> symbol|nil
/// The name of the node the agent hangs from: a joint name, or the parent agent's name; nil when
/// it hangs from nothing.
/// Bad: a missing agent reports "AgentGetParentNode: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetParentNode", ScriptAgentHierarchyFunctions::AgentGetParentNode);
/// AgentHasChild(agent: agent) -> bool|nil
/// Whether another agent is attached directly to the agent's own node (agents on its joints do
/// not count; see `AgentGetAttachments`).
/// Bad: a missing agent reports "AgentHasChild: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasChild", ScriptAgentHierarchyFunctions::AgentHasChild);
/// AgentGetChild(agent: agent) -> agent|nil
/// The first agent attached directly to the agent's own node; nil when none is.
/// Bad: a missing agent reports "AgentGetChild: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetChild", ScriptAgentHierarchyFunctions::AgentGetChild);
/// AgentGetChildren(agent: agent) -> table|nil
/// The agents attached directly to the agent's own node, as a list from 1 (empty when none);
/// agents on its joints are not listed.
/// Bad: a missing agent reports "AgentGetChildren: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetChildren", ScriptAgentHierarchyFunctions::AgentGetChildren);
/// AgentGetAttachments(agent: agent) -> table|nil
/// Every agent attached anywhere on the agent's own node tree, its joints included, as a list from
/// 1, nearest the root first. Agents attached to those agents are not listed.
/// Bad: a missing agent reports "AgentGetAttachments: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetAttachments", ScriptAgentHierarchyFunctions::AgentGetAttachments);
/// AgentGetScreenPos(agent: agent) -> vector|nil
/// Where the agent's origin appears in the game view through its scene's active camera: x and y
/// from 0 to 1 (y downwards), z the depth in front of the camera. (0, 0, 0) without an active
/// camera or without a game window; `AgentGetLogicalScreenPos` needs no window.
/// Bad: a missing agent reports "AgentGetScreenPos: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetScreenPos", ScriptAgentScreenFunctions::AgentGetScreenPos);
/// AgentGetLogicalScreenPos(agent: agent, [camera: agent]) -> vector|nil
/// Where the agent's origin appears through its scene's active camera, or through the camera of
/// the agent `camera`: x and y from 0 to 1 across the game view (y downwards), z the depth in
/// front of the camera. (0, 0, 0) while the agent's scene has no active camera.
/// Bad: a missing agent reports "AgentGetLogicalScreenPos: no agent for argument 1" and gives nil;
/// a camera agent without a camera reports "AgentGetLogicalScreenPos: agent <name> has no camera"
/// and gives (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetLogicalScreenPos", ScriptAgentScreenFunctions::AgentGetLogicalScreenPos);
/// AgentSetWorldPosFromLogicalScreenPos(agent: agent, position: vector|table, [depth: number],
/// [camera: agent]) -> nothing
/// Moves the agent in the world to the point under the screen position (0 to 1 across the game
/// view) at `depth` world units in front of the camera (its scene's active camera, or `camera`'s).
/// A depth below 0.001, or none, keeps the agent's current depth; the depth is never nearer than
/// the camera's near clip.
/// Bad: a missing agent reports "AgentSetWorldPosFromLogicalScreenPos: no agent for argument 1";
/// a position that is not a vector or an {x, y} table counts as (0, 0); no camera moves nothing;
/// an empty game view reports "AgentSetWorldPosFromLogicalScreenPos: no world position there (is
/// there a game view?)" and moves nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromLogicalScreenPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromLogicalScreenPos);
/// AgentGetSelectionScreenPos(agent: agent) -> vector|nil
/// Where the centre of the agent's selection box (its origin when it has none) appears through
/// its scene's active camera: x and y from 0 to 1 across the game view, z the depth. (0, 0, 0)
/// without an active camera.
/// Bad: a missing agent reports "AgentGetSelectionScreenPos: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSelectionScreenPos", ScriptAgentScreenFunctions::AgentGetSelectionScreenPos);
/// AgentGetWorldRot(agent: agent) -> vector|nil
/// The agent's rotation in the world as Euler angles in degrees about x, y and z.
/// Bad: a missing agent reports "AgentGetWorldRot: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldRot", ScriptAgentTransformFunctions::AgentGetWorldRot);
/// AgentGetWorldRotQuat(agent: agent) -> quaternion|nil
/// The agent's rotation in the world as a quaternion.
/// Bad: a missing agent reports "AgentGetWorldRotQuat: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldRotQuat", ScriptAgentTransformFunctions::AgentGetWorldRotQuat);
/// AgentSetWorldRot(agent: agent, [rotation: vector]) -> nothing
/// Turns the agent so that its rotation in the world is `rotation` (Euler degrees about x, y and
/// z; none is (0, 0, 0)); an attached agent gets the local rotation that gives it.
/// Bad: a missing agent reports "AgentSetWorldRot: no agent for argument 1" and turns nothing; a
/// rotation that is not a vector counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldRot", ScriptAgentTransformFunctions::AgentSetWorldRot);
/// AgentSetWorldRotFromQuat(agent: agent, rotation: quaternion) -> nothing
/// Turns the agent so that its rotation in the world is the quaternion `rotation`; an attached
/// agent gets the local rotation that gives it.
/// Bad: a missing agent reports "AgentSetWorldRotFromQuat: no agent for argument 1" and turns
/// nothing; a rotation that is not a table counts as no rotation.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldRotFromQuat", ScriptAgentTransformFunctions::AgentSetWorldRotFromQuat);
/// AgentGetWorldPos(agent: agent, [joint: string]) -> vector|nil
/// The agent's position in the world, or with a joint name that joint's, posed for this frame.
/// Bad: a missing agent reports "AgentGetWorldPos: no agent for argument 1" and gives nil; a joint
/// the agent lacks reports "AgentGetWorldPos: agent '<agent>' has no joint '<joint>'" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPos", luaAgentGetWorldPos);
/// AgentHasNode(agent: agent, joint: string) -> bool
/// Whether the agent's skeleton has a joint of that name.
/// Bad: a missing agent reports "AgentHasNode: no agent for argument 1" and gives false; a name
/// that is not a non-empty string, or an agent without a skeleton, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasNode", ScriptAgentHierarchyFunctions::AgentHasNode);
/// AgentSetWorldPos(agent: agent, position: vector) -> nothing
/// Moves the agent to `position` in world units; an attached agent gets the local position that
/// puts it there and stays attached.
/// A table {x = ..., y = ..., z = ...} counts as a vector.
/// Bad: a missing agent reports "AgentSetWorldPos: no agent for argument 1"; a position that is
/// neither a vector nor such a table reports "AgentSetWorldPos: position expected, got
/// <type>"; either way nothing moves.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPos", ScriptAgentTransformFunctions::AgentSetWorldPos);
/// AgentSetWorldPosFromScreenPos(agent: agent, position: vector|table, [depth: number]) -> nothing
/// As `AgentSetWorldPosFromLogicalScreenPos` through the agent's scene's active camera: the agent
/// moves to the point under the screen position (0 to 1 across the game view) at `depth` in
/// front of the camera; a depth below 0.001, or none, keeps its current depth.
/// Bad: a missing agent reports "AgentSetWorldPosFromScreenPos: no agent for argument 1"; a
/// position that is not a vector or an {x, y} table counts as (0, 0); no active camera moves
/// nothing; an empty game view reports "AgentSetWorldPosFromScreenPos: no world position there
/// (is there a game view?)" and moves nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromScreenPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromScreenPos);
/// AgentGetWorldPosFromScreenPos(agent: agent, position: vector|table, [depth: number]) -> vector|nil
/// The world point under the screen position (0 to 1 across the game view) at `depth` world
/// units in front of the agent's scene's active camera (default its near clip). The agent is
/// moved there too.
/// Bad: a missing agent reports "AgentGetWorldPosFromScreenPos: no agent for argument 1" and gives
/// nil; no active camera gives nil; an empty game view reports "AgentGetWorldPosFromScreenPos: no
/// world position there (is there a game view?)" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPosFromScreenPos", ScriptAgentScreenFunctions::AgentGetWorldPosFromScreenPos);
/// AgentSetWorldPosFromCursorPos(agent: agent) -> nothing
/// Moves the agent to the world point under the mouse pointer at its current depth in front of
/// its scene's active camera; a pointer outside the game view counts as at its nearest edge.
/// Bad: a missing agent reports "AgentSetWorldPosFromCursorPos: no agent for argument 1"; no
/// active camera or no game window moves nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetWorldPosFromCursorPos", ScriptAgentScreenFunctions::AgentSetWorldPosFromCursorPos);
/// AgentGetWorldPosFromCursorPos(agent: agent) -> vector|nil
/// The world point under the mouse pointer at the agent's depth in front of its scene's active
/// camera (a pointer outside the game view counts as at its nearest edge). The agent stays put.
/// Bad: a missing agent reports "AgentGetWorldPosFromCursorPos: no agent for argument 1" and gives
/// nil; no active camera gives nil, and no game window (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetWorldPosFromCursorPos", ScriptAgentScreenFunctions::AgentGetWorldPosFromCursorPos);
/// AgentHide(agent: agent, hidden: bool, [withAttachments: bool = false]) -> nothing
/// Hides the agent, or shows it with `false` (a missing `hidden` counts as false), at once, and
/// writes its "Runtime: Visible" key when that changes it (so a save keeps it); hiding a scene's
/// own agent hides the scene. With `withAttachments` every agent attached below it, at any
/// depth, is hidden or shown too, even when the agent itself already was.
/// Bad: a missing agent reports "AgentHide: no agent for argument 1" and hides nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHide", luaAgentHide);
/// AgentInsert(agent: agent, other: agent) -> nothing
/// Moves the agent's record in `other`'s scene to just before `other`'s, which changes the order
/// in which the scene lists and restores its agents.
/// Bad: a missing agent reports "AgentInsert: no agent for argument <n>" and changes nothing; an
/// agent without a record in that scene changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentInsert", ScriptAgentHierarchyFunctions::AgentInsert);
/// AgentIsHidden(agent: agent) -> bool|nil
/// Whether the agent is hidden.
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsHidden", luaAgentIsHidden);
/// AgentFacePos(agent: agent, position: vector) -> nothing
/// Turns the agent so that its forward (+z) axis points at the world `position`, pitching up or
/// down as needed; a position at the agent itself leaves it unturned (rotation (0, 0, 0)).
/// Bad: a missing agent reports "AgentFacePos: no agent for argument 1"; a position that is not
/// a vector turns nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentFacePos", ScriptAgentTransformFunctions::AgentFacePos);
/// AgentGetProperties(agent: agent) -> propertyset|nil
/// The agent's property set, the one its keys are read through: it inherits its transient,
/// runtime, scene and class sets, and what is written to it goes into the agent's runtime set.
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetProperties", luaAgentGetProperties);
/// AgentGetTransientProperties(agent: agent) -> propertyset|nil
/// The agent's transient set: keys put there are seen by the agent but never saved.
/// Bad: a missing agent reports "AgentGetTransientProperties: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetTransientProperties", ScriptAgentPropertyFunctions::AgentGetTransientProperties);
/// AgentGetRuntimeProperties(agent: agent) -> propertyset|nil
/// The agent's runtime set ("<agent>:<scene> Runtime Properties"): where the agent's own values
/// live and what a save game keeps (unless the agent is transient).
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetRuntimeProperties", luaAgentGetRuntimeProperties);
/// AgentGetSceneProperties(agent: agent) -> propertyset|nil
/// The set of the agent's record in its scene: the values the scene gives it, with its class
/// sets as parents. The runtime set inherits from it, so its own values win over these.
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSceneProperties", luaAgentGetSceneProperties);
/// AgentGetClassProperties(agent: agent) -> propertyset, ...
/// The agent's class property sets (those its scene record inherits, such as "crab.prop"), one
/// result each, in no order to rely on; no result when it has none. A class set is shared by
/// every agent of the class: a change to it shows on all of them.
/// Bad: a missing agent reports "AgentGetClassProperties: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetClassProperties", ScriptAgentPropertyFunctions::AgentGetClassProperties);
/// AgentGetProperty(agent: agent, key: string|symbol, [report: bool = true]) -> any
/// The value of `key` as the agent sees it (its own value, else its scene's, else its class
/// set's). A container value is the one where it lives: one read from a class set is shared by
/// every agent of the class until `PropertyMakeLocal` gives the agent its own copy.
/// Bad: a key that exists without a value gives nil and, unless `report` is false, prints "No
/// property <key>" (channel ScriptOutput); a key no set has gives nil quietly; a missing agent
/// gives nil quietly; a key that is not a string reports
/// "Symbol expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetProperty", luaAgentGetProperty);
/// AgentHasProperty(agent: agent, key: string|symbol) -> bool
/// Whether the agent's property set or one of the sets it inherits has `key`.
/// Bad: a missing agent gives false quietly; a key that is not a string reports "Symbol expected,
/// got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasProperty", luaAgentHasProperty);
/// AgentSetProperty(agent: agent, key: string|symbol, value: any) -> nothing
/// Sets `key` for this agent, in the key's own type (a number for a whole-number key is
/// truncated). The value goes into the agent's runtime set, so the class set and the other agents
/// keep theirs and a save keeps it. The key must exist somewhere in the agent's sets: this makes
/// no new key (see `PropertyCreate`).
/// Bad: a key the agent's sets lack prints "Property <key> is not in <set>: nothing set", the set
/// named by its agent and scene ("\"box:yard\" Agent Properties"); a value
/// of the wrong kind reports "Cannot set property <key> to <value>"; nil sets nothing; a missing
/// agent reports "AgentSetProperty: no agent for argument 1".
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetProperty", luaAgentSetProperty);
/// AgentSetSceneProperty(agent: agent, key: string|symbol, value: any) -> nothing
/// Sets `key` in the set of the agent's scene record (see `AgentGetSceneProperties`) rather than
/// in its runtime set; a value the runtime set already holds still wins. The key must exist.
/// Bad: a key the set lacks prints "Property <key> is not in <set>: nothing set"; a value of the
/// wrong kind reports "Cannot set property <key> to <value>"; a missing agent reports
/// "AgentSetSceneProperty: no agent for argument 1".
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetSceneProperty", ScriptAgentPropertyFunctions::AgentSetSceneProperty);
/// AgentRemovePropertyKeyValues(agent: agent, values: propertyset, [keys: propertyset]) -> nothing
/// Removes from the agent's own (runtime) set every key of `keys` (with its parents' keys; by
/// default `values`) that `values` has a value for, so that the inherited values show again.
/// `keys` counts only when exactly three arguments are given.
/// Bad: a missing agent reports "AgentRemovePropertyKeyValues: no agent for argument 1"; a set
/// that cannot be loaded removes nothing, quietly; the agent's own set as `values` reports "AgentRemovePropertyKeyValues: the agent's own property set
/// cannot be its own source"; a `keys` that is not `values` or one of its parents is reported
/// (channel ScriptOutput) but still used.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRemovePropertyKeyValues", ScriptAgentPropertyFunctions::AgentRemovePropertyKeyValues);
/// AgentImportPropertyKeyValues(agent: agent, values: propertyset, [keys: propertyset]) -> nothing
/// Copies into the agent's own (runtime) set the values that `values` has (its own or inherited)
/// for every key of `keys` (with its parents' keys; by default `values`). `keys` counts only when
/// exactly three arguments are given.
/// Bad: a missing agent reports "AgentImportPropertyKeyValues: no agent for argument 1"; a set
/// that cannot be loaded copies nothing, quietly; the agent's own set as `values` reports "AgentImportPropertyKeyValues: the agent's own property set
/// cannot be its own source"; a `keys` that is not `values` or one of its parents is reported
/// (channel ScriptOutput) but still used.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentImportPropertyKeyValues", ScriptAgentPropertyFunctions::AgentImportPropertyKeyValues);
/// AgentImportAgentPropertyKeyValues(agent: agent, source: agent, [keys: propertyset]) -> nothing
/// Copies into the agent's own set the values `source` sees for every key of `keys` (with its
/// parents' keys), or for every key of the source's property set when `keys` is not given;
/// keys the source has no value for are skipped.
/// Bad: a missing agent reports "AgentImportAgentPropertyKeyValues: no agent for argument <n>" and
/// copies nothing; a `keys` set that cannot be loaded or an agent as its own source copies
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentImportAgentPropertyKeyValues", ScriptAgentPropertyFunctions::AgentImportAgentPropertyKeyValues);
/// AgentIsParentProperty(agent: agent, set: propertyset) -> bool
/// Whether the agent's property set inherits from `set`, directly or further up (its class sets
/// included).
/// Bad: a missing agent reports "AgentIsParentProperty: no agent for argument 1" and gives false;
/// a set that cannot be loaded gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsParentProperty", ScriptAgentPropertyFunctions::AgentIsParentProperty);
/// AgentRestore(agent: agent, [mode: integer]) -> nothing
/// Puts the agent back as its scene record gives it: without a mode its placement (position,
/// rotation, attachment) and its visibility; a mode below 2 only the placement; 2 or more only
/// the visibility. A mode that is given but not a number (nil included) counts as 0.
/// Bad: a missing agent, or one without a record in its scene, restores nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRestore", luaAgentRestore);
/// AgentSetSelectable(agent: agent, selectable: bool) -> nothing
/// Sets the agent's "Game Selectable" key, which decides whether the pointer picks it
/// (`AgentAtCursorPos` and the like); the value goes into the agent's runtime set.
/// Bad: a missing agent reports "AgentSetSelectable: no agent for argument 1"; an agent without
/// the key (no selectable module) prints "Property Game Selectable is not in <set>: nothing set";
/// no second argument changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetSelectable", ScriptAgentPickingFunctions::AgentSetSelectable);
/// AgentGetCamera(agent: agent) -> agent|nil
/// The agent of the active camera of the agent's scene; nil when the scene has none.
/// Bad: a missing agent reports "AgentGetCamera: no agent for argument 1" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetCamera", ScriptAgentPropertyFunctions::AgentGetCamera);
/// AgentEnableMover(agent: agent, enable: bool) -> nothing
/// Lets animations and walks place the agent through its mover, or with `false` stops the mover
/// from moving it at all; the mover is made when the agent has none.
/// Bad: a missing agent, or a name no agent holds, reports "AgentEnableMover: no agent for
/// argument 1" and changes nothing; a missing `enable` counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentEnableMover", luaAgentEnableMover);
/// AgentGetScene(agent: agent) -> resource|nil
/// The scene the agent belongs to, as a scene handle that the scene functions take.
/// Bad: a missing agent, or one without a scene, gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetScene", luaAgentGetScene);
/// AgentGetPixelScale(agent: agent) -> number
/// How large things look at the agent's depth: the world units spanned by a fifth of the view's
/// half-width there, through its scene's active camera; 1 without one.
/// Bad: a missing agent reports "AgentGetPixelScale: no agent for argument 1" and gives 1.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPixelScale", ScriptAgentScreenFunctions::AgentGetPixelScale);
/// AgentDistanceToAgent(agent: agent, other: agent) -> number
/// The distance in world units between the two agents' world positions.
/// Bad: a missing agent reports "AgentDistanceToAgent: no agent for argument <n>" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDistanceToAgent", ScriptAgentTransformFunctions::AgentDistanceToAgent);
/// AgentDistanceToScreenPos(agent: agent, position: vector) -> number
/// How far the screen position (0 to 1 across the game view) lies from the outline of the
/// agent's selection box on screen, in the same units: 0 inside it, and 0 for a box wholly behind
/// the camera. A table {x = ..., y = ...} counts as the position.
/// Bad: a missing agent is reported ("AgentDistanceToScreenPos: no agent for argument 1") and,
/// like an agent without a box or a scene camera, gives infinity (`math.huge`); a position that is
/// neither a vector nor such a table reports "AgentDistanceToScreenPos: Vector3 expected for argument 2" and counts as (0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentDistanceToScreenPos", ScriptAgentPickingFunctions::AgentDistanceToScreenPos);
/// AgentGetSelectionCenter(agent: agent, [world: bool = false]) -> vector|nil
/// The centre of the agent's selection box in its own space, or in the world when exactly two
/// arguments are given and the second is true.
/// Bad: a missing agent reports "AgentGetSelectionCenter: no agent for argument 1" and gives nil;
/// an agent without a selection box gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetSelectionCenter", ScriptAgentPickingFunctions::AgentGetSelectionCenter);
/// AgentLocalToWorld(agent: agent, point: vector) -> vector|nil
/// The world position of a point given in the agent's own space (moved and turned with it).
/// Bad: a missing agent reports "AgentLocalToWorld: no agent for argument 1" and gives nil; a
/// point that is not a vector gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentLocalToWorld", ScriptAgentTransformFunctions::AgentLocalToWorld);
/// AgentWorldToLocal(agent: agent, point: vector) -> vector|nil
/// A world position taken into the agent's own space.
/// Bad: a missing agent reports "AgentWorldToLocal: no agent for argument 1" and gives nil; a
/// point that is not a vector gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentWorldToLocal", ScriptAgentTransformFunctions::AgentWorldToLocal);
/// AgentRotateToWorld(agent: agent, direction: vector) -> vector|nil
/// A direction given in the agent's own space turned into the world (turned only, not moved).
/// Bad: a missing agent reports "AgentRotateToWorld: no agent for argument 1" and gives nil; a
/// direction that is not a vector gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRotateToWorld", ScriptAgentTransformFunctions::AgentRotateToWorld);
/// AgentRotateToLocal(agent: agent, direction: vector) -> vector|nil
/// A world direction turned into the agent's own space (turned only, not moved).
/// Bad: a missing agent reports "AgentRotateToLocal: no agent for argument 1" and gives nil; a
/// direction that is not a vector gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentRotateToLocal", ScriptAgentTransformFunctions::AgentRotateToLocal);
/// AgentGetAnglesTo(agent: agent, position: vector, [offset: vector]) -> number, number
/// The yaw and pitch in degrees from the agent (its world position plus `offset`, in world units)
/// to the world `position`, in the agent's own frame: yaw 0 straight ahead, positive towards its
/// +x side; pitch negative above, positive below.
/// Bad: a missing agent reports "AgentGetAnglesTo: no agent for argument 1" and gives 0, 0; a
/// position or offset that is not a vector counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetAnglesTo", ScriptAgentTransformFunctions::AgentGetAnglesTo);
/// AgentIsOnScreen(agent: agent) -> bool
/// Whether the agent's selection box lies at least partly inside the view of its scene's active
/// camera (always true while the camera's culling is off).
/// Bad: a missing agent reports "AgentIsOnScreen: no agent for argument 1" and gives false; an
/// agent without a selection box or a scene camera gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsOnScreen", ScriptAgentPickingFunctions::AgentIsOnScreen);
/// AgentIsReferenced(agent: agent) -> bool|nil
/// Whether the agent's record comes from a scene that its scene references.
/// Bad: a missing agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsReferenced", luaAgentIsReferenced);
/// AgentIsValid(agent: agent) -> bool|nil
/// True while the agent (a name or an agent table) names a live agent; nil, not false, once it is
/// gone.
/// Bad: anything that is not an agent gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentIsValid", luaAgentIsValid);
/// AgentTurnTowards(agent: agent, speed: number, position: vector) -> bool
/// Turns the agent about its own y axis towards the world `position` by at most `speed` degrees
/// per second times this frame's time; call it once a frame. True once it faces the position
/// (a speed of 0 never does).
/// Bad: a missing agent reports "AgentTurnTowards: no agent for argument 1" and gives false; a
/// position that is not a vector counts as (0, 0, 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentTurnTowards", ScriptAgentTransformFunctions::AgentTurnTowards);
/// AgentAddOnDestroyCallback(agent: agent, callback: function) -> nothing
/// Calls `callback(agent)` with the agent's table when the agent is destroyed (by
/// `AgentDestroy` or its scene closing); an error in it is dropped without a report and does
/// not stop the destroy.
/// Bad: a missing agent reports "AgentAddOnDestroyCallback: no agent for argument 1"; a callback
/// that is not a function reports "AgentAddOnDestroyCallback: function expected"; either way
/// nothing is added.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentAddOnDestroyCallback", luaAgentAddOnDestroyCallback);
/// AgentGetCorner(agent: agent, corner: integer) -> vector
/// One corner of the agent's selection box in its own space: bit 1 of `corner` picks the smaller
/// x, bit 2 the smaller y, bit 4 the smaller z (0 is the largest corner; only the low three bits
/// count).
/// Bad: a missing agent reports "AgentGetCorner: no agent for argument 1" and gives (0, 0, 0), as
/// an agent without a box does; a missing corner counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetCorner", ScriptAgentPickingFunctions::AgentGetCorner);
/// AgentResetSkeletonHomogenousInfo(agent: agent, skeleton: resource) -> nothing
/// Gives the agent's skeleton the rest pose, scales and corrections of the joints of `skeleton`
/// (a skeleton resource, e.g. "crab.skl") that it has by name, and rebuilds its mesh.
/// Bad: a missing agent or a skeleton that cannot be loaded changes nothing, quietly.
/// Spelling: "Homogenous" is kept as games call it; it means homogeneous.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentResetSkeletonHomogenousInfo",
                   ScriptAgentAnimationFunctions::AgentResetSkeletonHomogenousInfo);
/// AgentSetLightingForAllTextures(agent: agent, group: string) -> nothing
/// Puts every entry of the agent's "Render Lighting Groups" key on the light group `group`, so
/// that all its textures are lit alike; the value goes into the agent's runtime set. A number as
/// `group` is taken as its text.
/// Bad: a missing agent, or one without that key, changes nothing, quietly; a missing `group`, or
/// one that is neither a string nor a number, is the empty group name.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentSetLightingForAllTextures",
                   ScriptAgentRenderFunctions::AgentSetLightingForAllTextures);
/// AgentHasAlphaBlendedTexture(agent: agent) -> bool
/// Whether the agent's mesh draws as transparent: forced to, or one of its materials blends by
/// alpha.
/// Bad: a missing agent, or one without a mesh, gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentHasAlphaBlendedTexture",
                   ScriptAgentRenderFunctions::AgentHasAlphaBlendedTexture);
/// AgentGetControllers(agent: agent) -> table
/// The playback controllers playing on the agent (chores and animations), as a list from 1;
/// empty when none play.
/// Bad: a missing agent gives an empty table quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetControllers", ScriptAgentAnimationFunctions::AgentGetControllers);
/// AgentGetPriorityOfHighestPriorityContoller(agent: agent) -> number
/// The highest priority among the controllers playing on the agent; -2147483648 when none play.
/// Bad: a missing agent gives -2147483648 quietly.
/// Spelling: "Contoller" is kept as games call it; it means Controller.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "AgentGetPriorityOfHighestPriorityContoller",
                   ScriptAgentAnimationFunctions::AgentGetPriorityOfHighestPriorityContoller);
/// MovieGetStatus(agent: agent) -> string, number
/// The state of the movie playing on the agent ("none", "error", "preparing", "buffering",
/// "playing", "paused", "finished", "stopped" or "slow") and its position in seconds.
/// Bad: a missing agent, or one without a movie, gives "none", 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetStatus", ScriptAgentMovieFunctions::MovieGetStatus);
/// MovieGetTime(agent: agent) -> number
/// The position of the movie playing on the agent, in seconds.
/// Bad: a missing agent, or one without a movie, gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetTime", ScriptAgentMovieFunctions::MovieGetTime);
/// MovieSetTime(agent: agent, seconds: number) -> nothing
/// Seeks the movie playing on the agent to `seconds`.
/// Bad: a missing agent, or one without a movie, changes nothing, quietly; a `seconds` that is not
/// a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieSetTime", ScriptAgentMovieFunctions::MovieSetTime);
/// MovieGetDuration(agent: agent) -> number
/// The length of the movie playing on the agent, in seconds; 0 until it is known.
/// Bad: a missing agent, or one without a movie, gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Agents, "MovieGetDuration", ScriptAgentMovieFunctions::MovieGetDuration);
