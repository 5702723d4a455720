#include "script_api/world/properties/ScriptPropertyKeyCallbackFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

constexpr const char* kCallbackScriptError = "ScriptError";

// Whether argument `index` is a function or the name of a global function (reported when not:
// it could only fail each time the key changes).
bool CallbackIsCallable(lua_State* L, int index, const char* function) {
    if (lua_isfunction(L, index))
        return true;
    bool callable = false;
    if (lua_type(L, index) == LUA_TSTRING && lua_rawlen(L, index) > 0) {
        lua_getglobal(L, lua_tostring(L, index));
        callable = lua_isfunction(L, -1);
        lua_pop(L, 1);
    }
    if (!callable)
        ScriptManager::Report(kCallbackScriptError,
                              "%s: function expected, got %s (a function or the name of a global one)\n", function,
                              lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : luaL_typename(L, index));
    return callable;
}

// The keys a multi-key call covers: those of the key source (argument 2) when it loads, else
// those of the set; with their ancestors' keys when argument 4 is true or absent.
Set<Symbol> CallbackMultiKeys(lua_State* L, PropertySet* set) {
    PropertySet* source = nullptr;
    if (!lua_isnoneornil(L, 2))
        source = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2).GetObject();
    const bool includeParents = lua_gettop(L) < 4 || lua_toboolean(L, 4) != 0;
    Set<Symbol> keys;
    (source != nullptr ? source : set)->GetKeys(keys, includeParents);
    return keys;
}

// The set's name for a console line.
String CallbackSetName(PropertySet* set) {
    HandleObjectInfo* record = set->GetHandleInfo();
    return record != nullptr ? record->GetObjectNameText() : String("an unnamed set");
}

int ReturnCallbackBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

}  // namespace

// PropertyAddKeyCallback(set, key, callback): an equal callback already on the key keeps it
// (this one is dropped, quietly).
int ScriptPropertyKeyCallbackFunctions::PropertyAddKeyCallback(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyAddKeyCallback");
    if (set != nullptr && key != Symbol() && CallbackIsCallable(L, 3, "PropertyAddKeyCallback"))
        (new LUAPropertyKeyCallback(set, key, L, 3))->Add();
    lua_settop(L, 0);
    return 0;
}

// PropertyHasKeyCallback(set, key, [callback]): without a callback, whether anything watches
// the key; with one, whether an equal one is registered.
int ScriptPropertyKeyCallbackFunctions::PropertyHasKeyCallback(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyHasKeyCallback");
    if (set == nullptr || key == Symbol())
        return ReturnCallbackBoolean(L, false);
    if (lua_gettop(L) < 3)
        return ReturnCallbackBoolean(L, set->HasKeyCallback(key, nullptr));
    const LUAPropertyKeyCallback probe(set, key, L, 3);
    return ReturnCallbackBoolean(L, probe.HasFunction() && set->HasKeyCallback(key, &probe));
}

// PropertyRemoveKeyCallback(set, key, callback): removes the equal registered callback.
int ScriptPropertyKeyCallbackFunctions::PropertyRemoveKeyCallback(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyRemoveKeyCallback");
    if (set != nullptr && key != Symbol()) {
        const LUAPropertyKeyCallback probe(set, key, L, 3);
        if (!probe.HasFunction() || !set->RemoveKeyCallback(key, &probe))
            ConsolePrintf("PropertyRemoveKeyCallback: no such callback on %s\n", ScriptManager::ToString(L, 2).c_str());
    }
    lua_settop(L, 0);
    return 0;
}

// PropertyClearKeyCallbacks(...): does nothing. Games call it and count on their callbacks
// staying; a script removes its own with PropertyRemoveKeyCallback.
int ScriptPropertyKeyCallbackFunctions::PropertyClearKeyCallbacks(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// PropertyAddMultiKeyCallback(set, key source or nil, callback, [include parents = true]).
int ScriptPropertyKeyCallbackFunctions::PropertyAddMultiKeyCallback(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    if (set != nullptr && CallbackIsCallable(L, 3, "PropertyAddMultiKeyCallback")) {
        for (const Symbol& key : CallbackMultiKeys(L, set)) {
            if (!(new LUAPropertyKeyCallback(set, key, L, 3))->Add())
                ScriptManager::Report(kCallbackScriptError,
                                      "PropertyAddMultiKeyCallback: %s already calls this function for %s\n",
                                      CallbackSetName(set).c_str(), SymbolTable::NameOf(key).c_str());
        }
    }
    lua_settop(L, 0);
    return 0;
}

// PropertyRemoveMultiKeyCallback(set, key source or nil, callback, [include parents = true]).
int ScriptPropertyKeyCallbackFunctions::PropertyRemoveMultiKeyCallback(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    if (set != nullptr) {
        for (const Symbol& key : CallbackMultiKeys(L, set)) {
            const LUAPropertyKeyCallback probe(set, key, L, 3);
            if (!probe.HasFunction() || !set->RemoveKeyCallback(key, &probe))
                ConsolePrintf("PropertyRemoveMultiKeyCallback: no such callback on %s\n", SymbolTable::NameOf(key).c_str());
        }
    }
    lua_settop(L, 0);
    return 0;
}
