#include "script_api/world/agents/ScriptActorFunctions.h"

#include <lua.hpp>

#include "acting/classes/ActingPaletteClass.h"
#include "acting/classes/ActingPaletteGroup.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "acting/style/StyleGuide.h"
#include "acting/styleidles/Style.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/procedural/AnimOrChore.h"
#include "core/console/ConsoleBase.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Actors, models and style idles. The project's agent map (named by the "Agent Map" preference)
/// ties actors (the names dialogs speak through), agents and their model meshes together:
/// `ActorToAgent` and `AgentToActor` translate, `AgentToModels`, `ModelToAgents` and `GetAgents`
/// list. The style-idle switches decide which idle layers of a character's style follow their keys
/// all the time, and `StyleGuideSetMoodGroupIdle` changes the idle a mood plays.
KV_SCRIPT_LIBRARY(gScriptLibrary_Actors, nullptr);

namespace {

// The argument's text (a number reads as its text, anything else as ""); the stack is then
// cleared, as every function here does before it works.
String ActorScriptName(lua_State* L) {
    size_t length = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tolstring(L, 1, &length)
                                                                                      : nullptr;
    String name = text != nullptr ? String(text, length) : String();
    lua_settop(L, 0);
    return name;
}

void ActorPushString(lua_State* L, const String& text) { lua_pushlstring(L, text.c_str(), text.size()); }

// The loaded agent map, or null.
const AgentMap* ActorScriptMap(Handle<AgentMap>& handle) {
    handle = AgentMap::LoadGameAgentMap();
    return handle.GetObject();
}

// Pushes a table of the names a walk gives, from the first (null previous) to the empty one.
template <typename Next>
void ActorPushWalk(lua_State* L, Next next) {
    lua_newtable(L);
    int index = 1;
    for (String name = next(nullptr); !name.empty(); name = next(&name)) {
        ActorPushString(L, name);
        lua_rawseti(L, -2, index++);
    }
}

int luaActorToAgent(lua_State* L) {
    const String actor = ActorScriptName(L);
    ActorPushString(L, ActorAgentMapper::ActorToAgent(actor));
    return 1;
}

int luaAgentToActor(lua_State* L) {
    const String agent = ActorScriptName(L);
    Handle<AgentMap> handle;
    const AgentMap* map = ActorScriptMap(handle);
    ActorPushString(L, map != nullptr ? map->AgentToActor(agent) : String());
    return 1;
}

int luaAgentToModels(lua_State* L) {
    const String agent = ActorScriptName(L);
    Handle<AgentMap> handle;
    const AgentMap* map = ActorScriptMap(handle);
    if (map == nullptr)
        return 0;
    ActorPushWalk(L, [&](const String* previous) { return map->AgentToModels(agent, previous); });
    return 1;
}

int luaModelToAgents(lua_State* L) {
    const String model = ActorScriptName(L);
    Handle<AgentMap> handle;
    const AgentMap* map = ActorScriptMap(handle);
    if (map == nullptr)
        return 0;
    ActorPushWalk(L, [&](const String* previous) { return map->ModelToAgents(model, previous); });
    return 1;
}

int luaGetAgents(lua_State* L) {
    lua_settop(L, 0);
    Handle<AgentMap> handle;
    const AgentMap* map = ActorScriptMap(handle);
    if (map == nullptr)
        return 0;
    Set<String> agents;
    map->GetAgents(agents);
    lua_newtable(L);
    int index = 1;
    for (const String& agent : agents) {
        ActorPushString(L, agent);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

int luaStyleIdleUsePersistentBehavior(lua_State* L) {
    lua_settop(L, 0);
    Style::SetPersistentBehavior(true, -1);
    return 0;
}

// Layers count from 1 in scripts: 0 or below sets every layer, above 5 none.
int luaStyleIdleSetPersistentBehavior(lua_State* L) {
    const int layer = static_cast<int>(lua_tointegerx(L, 1, nullptr));
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    Style::SetPersistentBehavior(on, layer - 1);
    return 0;
}

int luaStyleIdleSetManualControl(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    Style::SetManualControl(on);
    return 0;
}

// The text of argument `index` (a number as its text, anything else "").
String ActorScriptText(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                           ? lua_tolstring(L, index, &length)
                           : nullptr;
    return text != nullptr ? String(text, length) : String();
}

bool ActorScriptSetClassicMoodIdle(const Handle<StyleGuide>& handle, const String& className, const String& groupName,
                                   const AnimOrChore& idle) {
    StyleGuide* guide = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    // The class by name, else by an alternate name; the group by name, the default one for none.
    ActingPaletteClass* paletteClass = guide != nullptr ? guide->FindPaletteClassByName(className) : nullptr;
    ActingPaletteGroup* group = paletteClass == nullptr ? nullptr
                                : groupName.empty()     ? paletteClass->GetDefaultPaletteGroup()
                                                        : paletteClass->FindPaletteGroupByName(groupName);
    if (group == nullptr || !idle.IsValid())
        return false;
    group->mIdle = idle;
    return true;
}

// The guide's idle set ("<guide>-IDLES.prop") gets, under the mood's key, a copy of the
// mood's settings with "Style Idle- Mood Idle" set to the idle. True when it was changed.
bool ActorScriptSetNewStyleMoodIdle(const String& guideName, const String& mood, const AnimOrChore& idle) {
    String setName;
    Style::MakeIdleSetName(guideName, setName);
    Handle<PropertySet> handle(
        HandleObjectCache::Get()->GetHandle(ResourceAddress(setName), GetTypeDescription<PropertySet>()));
    PropertySet* idleSet = handle.GetHandleObjectInfo() != nullptr ? handle.GetObject() : nullptr;
    if (idleSet == nullptr)
        return false;
    PropertySet settings;
    if (const PropertySet* stored = idleSet->GetKeyValue<PropertySet>(Symbol(mood.c_str()), true))
        settings = *stored;
    settings.SetKeyValue(Symbol("Style Idle- Mood Idle"), idle);
    idleSet->SetKeyValue(Symbol(mood.c_str()), settings);
    return true;
}

// StyleGuideSetMoodGroupIdle(style guide, class or mood name, group name, idle) -> boolean.
// Classic style idles: the idle of the class's group, true when set. New-style idles: the
// mood's entry of the guide's idle set (the group is not used), true when the set changed.
int luaStyleGuideSetMoodGroupIdle(lua_State* L) {
    const String className = ActorScriptText(L, 2);
    const String groupName = ActorScriptText(L, 3);
    const String guideName = ActorScriptText(L, 1);
    // The idle: a resource name typed by its extension, a Symbol or a handle's script object;
    // it holds something only for an animation or a chore.
    AnimOrChore idle;
    const HandleBase resource = lua_type(L, 4) == LUA_TSTRING ? HandleBase() : ScriptManager::GetHandle(L, 4);
    if (lua_type(L, 4) == LUA_TSTRING) {
        idle.SetFromText(ActorScriptText(L, 4));
    } else if (resource.GetHandleObjectInfo() != nullptr) {
        ResourceAddress address;
        resource.GetObjectAddress(&address);
        idle.SetFromAddress(address, resource.GetHandleMetaClassDescription());
    }
    const bool newStyle = Style::UseNewStyleIdles();
    const Handle<StyleGuide> guide = newStyle ? Handle<StyleGuide>() : ScriptWorldArguments::ToResourceHandle<StyleGuide>(L, 1);
    lua_settop(L, 0);
    const bool result = newStyle ? ActorScriptSetNewStyleMoodIdle(guideName, className, idle)
                                 : ActorScriptSetClassicMoodIdle(guide, className, groupName, idle);
    if (!result)
        ConsolePrintf("StyleGuideSetMoodGroupIdle: no mood group idle set for %s, %s, %s\n", guideName.c_str(),
                      className.c_str(), groupName.c_str());
    lua_pushboolean(L, result);
    return 1;
}

}  // namespace

/// ActorToAgent(actor: string) -> string
/// The name of the agent that plays `actor` (matched ignoring case), from the agent map or, without
/// one, the actor map; "" when none does.
/// Bad: a value that is not a string (a number is read as its text) gives "" quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "ActorToAgent", luaActorToAgent);
/// AgentToActor(agent: string) -> string
/// The actor that the agent map gives the agent name `agent`; "" when it gives none or there is no
/// agent map.
/// Bad: a value that is not a string (a number is read as its text) gives "" quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "AgentToActor", luaAgentToActor);
/// AgentToModels(agent: string) -> table
/// The model meshes (such as "crab.d3dmesh") that the agent map lists for the agent name, as a
/// list from 1; empty when it lists none. No result at all without an agent map.
/// Bad: a value that is not a string (a number is read as its text) gives an empty list.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "AgentToModels", luaAgentToModels);
/// ModelToAgents(model: string) -> table
/// The agent names that the agent map lists for the model mesh (matched ignoring case), as a list
/// from 1; empty when it lists none. No result at all without an agent map.
/// Bad: a value that is not a string (a number is read as its text) gives an empty list.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "ModelToAgents", luaModelToAgents);
/// GetAgents() -> table
/// Every agent name the agent map knows, as a list from 1 in name order (not the agents of the
/// open scenes: see `SceneGetAgents`). No result at all without an agent map.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "GetAgents", luaGetAgents);
/// StyleIdleUsePersistentBehavior() -> nothing
/// Makes all five style-idle layers persistent: each follows its "Style Idle" keys all the time,
/// not only while a chore animates them. The setting is shared by every agent.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleUsePersistentBehavior", luaStyleIdleUsePersistentBehavior);
/// StyleIdleSetPersistentBehavior(layer: integer, on: bool) -> nothing
/// Makes one style-idle layer (1 to 5) persistent, or not with `false`; 0 or below sets every
/// layer. The setting is shared by every agent.
/// Bad: a layer above 5 changes nothing; a layer that is not a number counts as 0 (every layer).
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleSetPersistentBehavior", luaStyleIdleSetPersistentBehavior);
/// StyleIdleSetManualControl(on: bool) -> nothing
/// Under manual control the style modules stop switching "Style Idles On" themselves, so scripts
/// decide; turning it on also makes every layer persistent (turning it off leaves the layers as
/// they are). Shared by every agent.
/// Bad: a missing value counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleSetManualControl", luaStyleIdleSetManualControl);
/// StyleGuideSetMoodGroupIdle(guide: resource, mood: string, group: string, idle: resource) -> bool
/// Sets the idle (an animation ".anm" or a chore ".chore", by name with its extension or as a
/// handle) that a mood of the style guide plays: the palette class `mood` (found by name or an
/// alternate name, ignoring case) gets it in its group `group`, or its default group for "". With
/// the preference "Use New Style Idles" the mood's entry of "<guide>-IDLES.prop" gets it instead
/// and `group` is not used. True when it was set.
/// Bad: a guide, class or group that is not found, or an idle that is not an existing animation or
/// chore, gives false and prints "StyleGuideSetMoodGroupIdle: no mood group idle set for <guide>,
/// <mood>, <group>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleGuideSetMoodGroupIdle", luaStyleGuideSetMoodGroupIdle);
