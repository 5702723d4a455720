#include "script_api/world/ScriptPropertyFunctions.h"

#include <lua.hpp>

#include "core/text/String.h"
#include "meta/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"
#include "script_api/world/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Properties, nullptr);

namespace {

constexpr const char* kPropertyScriptError = "ScriptError";

// The loaded property set for the argument at `index` (a set's script object, or its name);
// null, reported, for anything else.
PropertySet* SetArgument(lua_State* L, int index, const char* function) {
    Handle<PropertySet> handle = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, index);
    PropertySet* set = handle.GetObject();
    if (set == nullptr)
        ScriptManager::Report(kPropertyScriptError, "%s: no property set for argument %d\n", function, index);
    return set;
}

// PropertyAddKeyCallback(set, key, function): `function` (or the name of a global one) is
// called with the key and its new value whenever the key of `set` changes. Adding an equal
// callback again keeps one. Answers whether the callback was added.
int luaPropertyAddKeyCallback(lua_State* L) {
    PropertySet* set = SetArgument(L, 1, "PropertyAddKeyCallback");
    const bool callable = lua_isfunction(L, 3) || lua_type(L, 3) == LUA_TSTRING;
    if (set != nullptr && !callable)
        ScriptManager::Report(kPropertyScriptError, "PropertyAddKeyCallback: function expected, got %s\n", luaL_typename(L, 3));
    bool added = false;
    if (set != nullptr && callable) {
        const Symbol key = ScriptManager::ToSymbol(L, 2);
        added = (new LUAPropertyKeyCallback(set, key, L, 3))->Add();
    }
    lua_settop(L, 0);
    lua_pushboolean(L, added);
    return 1;
}

// PropertySet(set, key, value): sets the key of `set`. A key the set has (or inherits) takes
// the value in its own type; a new key is made from the Lua value: a number becomes a float,
// a string a String, a boolean a bool (other values are refused). Nil changes nothing.
int luaPropertySet(lua_State* L) {
    PropertySet* set = SetArgument(L, 1, "PropertySet");
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    if (set == nullptr || lua_isnoneornil(L, 3)) {
        lua_settop(L, 0);
        return 0;
    }
    if (set->HasKey(key, true)) {
        ScriptManager::SetPropertyValue(L, set, key, 3);
    } else if (lua_type(L, 3) == LUA_TNUMBER) {
        set->SetKeyValue(key, static_cast<float>(lua_tonumber(L, 3)));
    } else if (lua_type(L, 3) == LUA_TSTRING) {
        set->SetKeyValue(key, String(lua_tostring(L, 3)));
    } else if (lua_type(L, 3) == LUA_TBOOLEAN) {
        set->SetKeyValue(key, lua_toboolean(L, 3) != 0);
    } else {
        ScriptManager::Report(kPropertyScriptError, "PropertySet: cannot make the key %s from %s\n",
                              ScriptManager::ToString(L, 2).c_str(), luaL_typename(L, 3));
    }
    lua_settop(L, 0);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySet", luaPropertySet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddKeyCallback", luaPropertyAddKeyCallback);
