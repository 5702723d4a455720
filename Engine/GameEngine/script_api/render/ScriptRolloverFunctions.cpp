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

KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverResetStatus", luaRolloverResetStatus);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverSetRolledOnCallback", luaRolloverSetRolledOnCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverSetRolledOffCallback", luaRolloverSetRolledOffCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverGetText", luaRolloverGetText);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableTextColor", luaRolloverEnableTextColor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableTextBackgroundColor",
                   luaRolloverEnableTextBackgroundColor);
KV_SCRIPT_FUNCTION(gScriptLibrary_Rollovers, "RolloverEnableRolloverMesh", luaRolloverEnableRolloverMesh);
