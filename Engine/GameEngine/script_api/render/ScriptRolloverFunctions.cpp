#include "script_api/render/ScriptRolloverFunctions.h"

#include <lua.hpp>

#include <algorithm>

#include "app/input/InputMapper.h"
#include "core/math/colour/Color.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/cursors/GameCursor.h"
#include "render/mesh/data/D3DMesh.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

/// What happens when a cursor moves over an agent that has the rollover module. Without callbacks
/// the cursor takes the look of the module's cursor set and returns to its own when it leaves;
/// with `RolloverSetRolledOnCallback` and `RolloverSetRolledOffCallback` a global function is
/// called with the agent instead. The other functions read an agent's "Rollover Text" and switch it
/// between its normal look and the one stored under its "Rollover ..." properties.
KV_SCRIPT_LIBRARY(gScriptLibrary_Rollovers, nullptr);

namespace {

const Symbol kRolloverTextKey("Rollover Text");
const Symbol kRolloverTextColorKey("Rollover Text Color");
const Symbol kTextColorKey("Text Color");
const Symbol kRolloverBackgroundKey("Rollover Text Background Color");
const Symbol kTextBackgroundKey("Text Background Color");
const Symbol kRolloverMeshKey("Rollover Mesh");
const Symbol kMeshKey("D3D Mesh");

// The callback setters: the name (a non-string removes the callback) and the cursor index
// (argument 2 when given, truncated toward zero; 0 otherwise).
GameCursor* CallbackTarget(lua_State* L, String* pName, const char* function) {
    *pName = lua_type(L, 1) == LUA_TSTRING ? String(lua_tostring(L, 1)) : String();
    int32_t index = 0;
    if (lua_gettop(L) >= 2) {
        const lua_Number n = lua_tonumber(L, 2);
        index = n == n ? int32_t(std::clamp<lua_Number>(n, -1.0, 2147483647.0)) : 0;
    }
    lua_settop(L, 0);
    GameCursor* cursor = GameCursor::Get(index);
    if (cursor == nullptr)
        ScriptManager::Report("ScriptError", "%s: no cursor %d\n", function, int(index));
    return cursor;
}

int luaRolloverResetStatus(lua_State* L) {
    lua_settop(L, 0);
    InputMapper::ResetRolloverAgent();
    GameCursor::ResetRolloverStatus();
    return 0;
}

int luaRolloverSetRolledOnCallback(lua_State* L) {
    String name;
    if (GameCursor* cursor = CallbackTarget(L, &name, "RolloverSetRolledOnCallback"))
        cursor->SetRolledOnCallback(name);
    return 0;
}

int luaRolloverSetRolledOffCallback(lua_State* L) {
    String name;
    if (GameCursor* cursor = CallbackTarget(L, &name, "RolloverSetRolledOffCallback"))
        cursor->SetRolledOffCallback(name);
    return 0;
}

int luaRolloverGetText(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    const String* text = props != nullptr ? props->GetKeyValue<String>(kRolloverTextKey, true) : nullptr;
    if (text != nullptr)
        lua_pushlstring(L, text->c_str(), text->size());
    else
        lua_pushnil(L);
    return 1;
}

// Switches one look: with `enable` the agent's rollover value (parents searched), else the
// value of the live key in its scene properties, is written under the live key into the
// agent's own set. A missing value or one of another type leaves the live key alone.
template <class T>
int SwitchLook(lua_State* L, const Symbol& rolloverKey, const Symbol& liveKey) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    PropertySet* own = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (own == nullptr)
        return 0;
    const Handle<PropertySet> sceneProps = enable ? Handle<PropertySet>() : agent->GetSceneProperties();
    PropertySet* source = enable ? own : sceneProps.GetObject();
    const T* value = source != nullptr ? source->GetKeyValue<T>(enable ? rolloverKey : liveKey, true) : nullptr;
    if (value != nullptr) {
        const T copy = *value;  // the write may move the source's storage
        own->SetKeyValue<T>(liveKey, copy);
    }
    return 0;
}

int luaRolloverEnableTextColor(lua_State* L) {
    return SwitchLook<Color>(L, kRolloverTextColorKey, kTextColorKey);
}

int luaRolloverEnableTextBackgroundColor(lua_State* L) {
    return SwitchLook<Color>(L, kRolloverBackgroundKey, kTextBackgroundKey);
}

int luaRolloverEnableRolloverMesh(lua_State* L) {
    return SwitchLook<Handle<D3DMesh>>(L, kRolloverMeshKey, kMeshKey);
}

}  // namespace

/// RolloverResetStatus() -> nothing
/// Forgets which agent every cursor is over, without calling anything, so that the agent under a
/// cursor counts as newly rolled onto at the next update.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverResetStatus", luaRolloverResetStatus);
/// RolloverSetRolledOnCallback(function: string, [cursor: integer = 0]) -> nothing
/// Names the global function called, with the agent's table, when the cursor moves onto an agent
/// that has the rollover module; the cursor's look then stays as it is.
/// Bad: a value that is not a string removes the callback; a cursor that does not exist reports
/// "RolloverSetRolledOnCallback: no cursor <index>"; a name that is no global function is never
/// called, and nothing is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverSetRolledOnCallback", luaRolloverSetRolledOnCallback);
/// RolloverSetRolledOffCallback(function: string, [cursor: integer = 0]) -> nothing
/// Names the global function called, with the agent's table, when the cursor leaves the agent it
/// rolled onto; the cursor's look then stays as it is.
/// Bad: a value that is not a string removes the callback; a cursor that does not exist reports
/// "RolloverSetRolledOffCallback: no cursor <index>"; a name that is no global function is never
/// called, and nothing is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverSetRolledOffCallback", luaRolloverSetRolledOffCallback);
/// RolloverGetText(agent: agent) -> string|nil
/// The agent's "Rollover Text" property (its parents searched), or nil when it has none.
/// Bad: an agent that does not exist gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverGetText", luaRolloverGetText);
/// RolloverEnableTextColor(agent: agent, enable: bool) -> nothing
/// With `enable` true copies the agent's "Rollover Text Color" into its "Text Color"; with false
/// puts back the "Text Color" of its scene properties.
/// Bad: an agent that does not exist, or a colour that is missing or not a colour, changes
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableTextColor", luaRolloverEnableTextColor);
/// RolloverEnableTextBackgroundColor(agent: agent, enable: bool) -> nothing
/// With `enable` true copies the agent's "Rollover Text Background Color" into its "Text
/// Background Color"; with false puts back the one of its scene properties.
/// Bad: an agent that does not exist, or a colour that is missing or not a colour, changes
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableTextBackgroundColor",
                   luaRolloverEnableTextBackgroundColor);
/// RolloverEnableRolloverMesh(agent: agent, enable: bool) -> nothing
/// With `enable` true draws the agent with the mesh of its "Rollover Mesh" property (written into
/// its "D3D Mesh"); with false puts back the "D3D Mesh" of its scene properties.
/// Bad: an agent that does not exist, or a mesh property that is missing, changes nothing,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableRolloverMesh", luaRolloverEnableRolloverMesh);
