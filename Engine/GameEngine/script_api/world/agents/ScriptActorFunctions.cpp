#include "script_api/world/agents/ScriptActorFunctions.h"

#include <lua.hpp>

#include "acting/mapping/ActorAgentMapper.h"
#include "acting/styleidles/Style.h"
#include "animation/locomotion/AgentMap.h"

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

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "ActorToAgent", luaActorToAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "AgentToActor", luaAgentToActor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "AgentToModels", luaAgentToModels);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "ModelToAgents", luaModelToAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "GetAgents", luaGetAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleUsePersistentBehavior", luaStyleIdleUsePersistentBehavior);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleSetPersistentBehavior", luaStyleIdleSetPersistentBehavior);
KV_SCRIPT_FUNCTION(gScriptLibrary_Actors, "StyleIdleSetManualControl", luaStyleIdleSetManualControl);
