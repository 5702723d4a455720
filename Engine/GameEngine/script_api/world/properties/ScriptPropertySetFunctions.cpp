#include "script_api/world/properties/ScriptPropertySetFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/properties/ScriptPropertyKeyCallbackFunctions.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Properties, nullptr);

namespace {

constexpr const char* kPropertyScriptError = "ScriptError";

int PropReturnBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int PropReturnNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// Pushes the set as its handle's script object; nil when it is not loaded.
int PropReturnSet(lua_State* L, const Handle<PropertySet>& handle) {
    lua_settop(L, 0);
    if (handle.GetObject() != nullptr)
        ScriptManager::PushHandle(L, handle);
    else
        lua_pushnil(L);
    return 1;
}

// Marks a set as changed for the next save game, unless it is left out of save games.
void PropMarkModified(PropertySet* set) {
    if (!set->mPropertyFlags.Test(eNotSavedWithGame))
        set->mChangeState |= eChangeModified;
}

// The nearest set holding `key`: the set itself, else the first holder depth-first through the
// parents.
Handle<PropertySet> PropValueHolder(PropertySet* set, const Symbol& key) {
    Handle<PropertySet> holder;
    set->GetKeyOwnerHandle(holder, key, true);
    return holder;
}

// Pushes the keys of the set and its ancestors, each once, in Symbol order.
void PropPushKeys(lua_State* L, PropertySet* set) {
    Set<Symbol> keys;
    set->GetKeys(keys, true);
    lua_settop(L, 0);
    lua_createtable(L, static_cast<int>(keys.size()), 0);
    int index = 1;
    for (const Symbol& key : keys) {
        ScriptManager::PushSymbol(L, key);
        lua_rawseti(L, -2, index++);
    }
}

// PropertyGetKeys(set) -> {Symbol, ...} or nil.
int luaPropertyGetKeys(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGetKeys");
    if (set == nullptr)
        return PropReturnNil(L);
    PropPushKeys(L, set);
    return 1;
}

// PropertyKeys(set): the same table.
int luaPropertyKeys(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyKeys");
    if (set == nullptr)
        return PropReturnNil(L);
    PropPushKeys(L, set);
    return 1;
}

// PropertyDontSaveInSaveGames(set): the set is left out of save games from now on.
int luaPropertyDontSaveInSaveGames(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyDontSaveInSaveGames")) {
        set->ClearModified();
        set->mPropertyFlags.Set(eNotSavedWithGame);
    }
    lua_settop(L, 0);
    return 0;
}

// Stores the Lua value at `index` into the existing key (own or inherited) of `set`, as the
// set's own key; reported when the value has no form of the key's type.
void PropStoreValue(lua_State* L, PropertySet* set, const Symbol& key, int index) {
    MetaClassDescription* type = set->GetKeyValueType(key);
    if (type == nullptr)
        return;
    // Marked before the value is looked at: a nil write marks the set too. A missing value
    // (none, not nil) goes on to fail the conversion.
    if (!set->mPropertyFlags.Test(eRuntime))
        PropMarkModified(set);
    if (lua_isnil(L, index))
        return;
    const int before = lua_gettop(L);
    ScriptManager::SetPropertyValue(L, set, key, index);  // reports a value of the wrong kind
    lua_settop(L, before);
}

// PropertyCreate(set, key, type name, [value]): creates the key with the named type ("int" is
// int32; case does not matter), reset to the type's default when it exists.
int luaPropertyCreate(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyCreate");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyCreate");
    const String typeName = ScriptManager::ToString(L, 3);
    MetaClassDescription* type =
        typeName.empty() ? nullptr
                         : MetaClassDescription::FindBySymbol(
                               Symbol(typeName.EqualsIgnoreCase(String("int")) ? "int32" : typeName.c_str()));
    if (type == nullptr) {
        ScriptManager::Report(kPropertyScriptError, "PropertyCreate: no type named '%s'\n", typeName.c_str());
    } else if (set != nullptr && key != Symbol()) {
        PropertySet* holder = set->GetKeyHolder();
        if (holder == nullptr)
            holder = set;
        if (holder->CreateKeyValue(key, type) == nullptr) {
            ScriptManager::Report(kPropertyScriptError, "PropertyCreate: the key %s cannot be made\n",
                                  ScriptManager::ToString(L, 2).c_str());
        } else {
            // The set keeps only the key's Symbol: its name is recorded for the console lines
            // about the set (a saved value that cannot be read names the key).
            if (lua_type(L, 2) == LUA_TSTRING)
                SymbolTable::RegisterName(lua_tostring(L, 2));
            if (lua_gettop(L) > 3)
                PropStoreValue(L, holder, key, 4);
        }
    }
    lua_settop(L, 0);
    return 0;
}

// PropertyClearKeys(set): every key goes, with its callbacks.
int luaPropertyClearKeys(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyClearKeys"))
        set->ClearKeys(true);
    lua_settop(L, 0);
    return 0;
}

// PropertyClearGlobals(set): every parent is dropped.
int luaPropertyClearGlobals(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyClearGlobals"))
        set->ReleaseParentHooks(0);
    lua_settop(L, 0);
    return 0;
}

// PropertyRemove(set, key).
int luaPropertyRemove(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyRemove");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyRemove");
    if (set != nullptr && key != Symbol())
        set->RemoveKey(key);
    lua_settop(L, 0);
    return 0;
}

// PropertyExists(set, key, [search parents = true]).
int luaPropertyExists(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyExists");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyExists");
    const bool searchParents = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    return PropReturnBoolean(L, set != nullptr && key != Symbol() && set->HasKey(key, searchParents));
}

// PropertyGet(set, key) -> the key's value (own or inherited), or nil.
int luaPropertyGet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGet");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGet");
    PropertySet::KeyInfo* info = nullptr;
    if (set != nullptr && key != Symbol())
        set->FindKeyInfo(key, &info, nullptr, PropertySet::eFindSearchParents);
    if (info == nullptr)
        return PropReturnNil(L);
    if (!info->mValue.HasValue()) {
        ScriptManager::Report("ScriptOutput", "PropertyGet: the key %s has no value\n",
                              ScriptManager::ToString(L, 2).c_str());
        return PropReturnNil(L);
    }
    lua_settop(L, 0);
    ScriptManager::PushValue(L, info->mValue.GetData(), info->mValue.GetType());
    return 1;
}

// PropertyGetKeyType(set, key) -> the Symbol of the value type's clean name, or nil.
int luaPropertyGetKeyType(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGetKeyType");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGetKeyType");
    MetaClassDescription* type = set != nullptr && key != Symbol() ? set->GetKeyValueType(key) : nullptr;
    if (type == nullptr)
        return PropReturnNil(L);
    lua_settop(L, 0);
    ScriptManager::PushSymbol(L, Symbol(type->GetCleanTypeName().c_str()));
    return 1;
}

// PropertyGetKeyPropertySet(set, key) -> the set where the key originates, or nil.
int luaPropertyGetKeyPropertySet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGetKeyPropertySet");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGetKeyPropertySet");
    Handle<PropertySet> origin;
    if (set != nullptr && key != Symbol())
        set->GetKeyOriginHandle(origin, key);
    return PropReturnSet(L, origin);
}

// PropertySetIsRuntime(set) -> the set when it is a runtime set, else nil.
int luaPropertySetIsRuntime(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertySetIsRuntime");
    if (set == nullptr || !set->mPropertyFlags.Test(eRuntime))
        return PropReturnNil(L);
    return PropReturnSet(L, set->GetHandle());
}

// PropertyGetValuePropertySet(set, key) -> the nearest set holding the key, or nil.
int luaPropertyGetValuePropertySet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGetValuePropertySet");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGetValuePropertySet");
    return PropReturnSet(L, set != nullptr && key != Symbol() ? PropValueHolder(set, key) : Handle<PropertySet>());
}

// PropertySet(set, key, value): sets the key (own or inherited, written as the set's own) in
// its own type. A key that neither the set nor a parent has is not made: scripts create keys
// with PropertyCreate, and a misspelt key shows on the console instead of quietly becoming a
// new one. Nil writes nothing but marks the set as a write does.
int luaPropertySet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertySet");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertySet");
    if (set == nullptr || key == Symbol()) {
        lua_settop(L, 0);
        return 0;
    }
    if (set->HasKey(key, true))
        PropStoreValue(L, set, key, 3);
    else
        ConsolePrintf("PropertySet: no key %s in the set or its parents; create it with PropertyCreate\n",
                      ScriptManager::ToString(L, 2).c_str());
    lua_settop(L, 0);
    return 0;
}

// PropertyNumKeys(set, include parents) -> the engine's key count, or nil.
int luaPropertyNumKeys(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyNumKeys");
    const bool includeParents = lua_toboolean(L, 2) != 0;
    if (set == nullptr)
        return PropReturnNil(L);
    const int count = set->GetNumKeys(includeParents);
    lua_settop(L, 0);
    lua_pushinteger(L, count);
    return 1;
}

// PropertyAddGlobal(set, parent): the parent joins at the end of the set's parents; a parent
// that is the set itself or already among its ancestors changes nothing.
int luaPropertyAddGlobal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyAddGlobal");
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    if (parent.GetObject() == nullptr)
        ScriptManager::Report(kPropertyScriptError, "PropertyAddGlobal: no property set for argument 2\n");
    else if (set != nullptr && parent.GetObject() != set && !set->HasParent(parent, true))
        set->AddParent(parent, true, false, false, false);
    lua_settop(L, 0);
    return 0;
}

// PropertyMoveGlobalToFront(set, parent): a direct parent moves to the front.
int luaPropertyMoveGlobalToFront(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyMoveGlobalToFront");
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    if (set != nullptr && parent.GetObject() != nullptr)
        set->PromoteParent(parent);
    lua_settop(L, 0);
    return 0;
}

// PropertyHasGlobal(set, parent, [recursive = true]).
int luaPropertyHasGlobal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyHasGlobal");
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    const bool recursive = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    return PropReturnBoolean(L, set != nullptr && parent.GetObject() != nullptr && set->HasParent(parent, recursive));
}

// PropertyGetGlobals(set) -> the direct parents that load, each once.
int luaPropertyGetGlobals(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyGetGlobals");
    lua_settop(L, 0);
    if (set == nullptr)
        return 0;
    lua_newtable(L);
    int index = 1;
    for (const PropertySet::ParentInfo& entry : set->GetParentList()) {
        if (entry.mhParent.GetObject() == nullptr)
            continue;
        ScriptManager::PushHandle(L, entry.mhParent);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// PropertyRemoveGlobal(set, parent, [mode]): mode 1 keeps the set's own keys that came from
// the parent; any other mode (or none) removes them too.
int luaPropertyRemoveGlobal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyRemoveGlobal");
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    const int mode = lua_gettop(L) >= 3 ? ScriptManager::ToInt32(L, 3) : 2;
    if (set != nullptr && parent.GetObject() != nullptr)
        set->RemoveParent(parent, mode == 1 ? 0 : 2, false);
    lua_settop(L, 0);
    return 0;
}

// PropertyIsLocal(set, key) -> whether the nearest holder of the key is the set itself.
int luaPropertyIsLocal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyIsLocal");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyIsLocal");
    return PropReturnBoolean(L, set != nullptr && key != Symbol() && set->HasKey(key, false));
}

// PropertyMakeLocal(set, key) -> whether an inherited key was copied into the set.
int luaPropertyMakeLocal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyMakeLocal");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyMakeLocal");
    if (set == nullptr || key == Symbol())
        return PropReturnBoolean(L, false);
    const Handle<PropertySet> holder = PropValueHolder(set, key);
    if (holder.GetObject() == nullptr) {
        ScriptManager::Report(kPropertyScriptError, "PropertyMakeLocal: no set holds the key %s\n",
                              ScriptManager::ToString(L, 2).c_str());
        return PropReturnBoolean(L, false);
    }
    if (holder.GetObject() == set)
        return PropReturnBoolean(L, false);
    set->GetLocalKeyInfo(key);
    PropMarkModified(set);
    return PropReturnBoolean(L, true);
}

// PropertyImportKeyValues / PropertyImportLocalKeyValues(destination, source, [filter]).
int PropImportKeys(lua_State* L, bool withParents, const char* function) {
    PropertySet* destination = ScriptAgentArguments::ToPropertySet(L, 1, function);
    PropertySet* source = ScriptAgentArguments::ToPropertySet(L, 2, function);
    Handle<PropertySet> filter;
    if (lua_gettop(L) >= 3 && !lua_isnil(L, 3))
        filter = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 3);
    if (destination != nullptr && source != nullptr && destination != source)
        destination->ImportFrom(*source, withParents, withParents, filter, true);
    lua_settop(L, 0);
    return 0;
}

int luaPropertyImportKeyValues(lua_State* L) {
    return PropImportKeys(L, true, "PropertyImportKeyValues");
}

int luaPropertyImportLocalKeyValues(lua_State* L) {
    return PropImportKeys(L, false, "PropertyImportLocalKeyValues");
}

// PropertySetModified(set, [key]): the set's key callbacks and children hear of a change.
int luaPropertySetModified(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertySetModified"))
        set->MarkKeyChanged(eChangeKeyValue, set, nullptr);
    lua_settop(L, 0);
    return 0;
}

// PropertyIsContainer(set, key) -> whether the key's value type is a container.
int luaPropertyIsContainer(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ToPropertySet(L, 1, "PropertyIsContainer");
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyIsContainer");
    MetaClassDescription* type = set != nullptr && key != Symbol() ? set->GetKeyValueType(key) : nullptr;
    return PropReturnBoolean(L, type != nullptr && type->HasFlag(kMetaClass_Container));
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeys", luaPropertyGetKeys);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyDontSaveInSaveGames", luaPropertyDontSaveInSaveGames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyCreate", luaPropertyCreate);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearKeys", luaPropertyClearKeys);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearGlobals", luaPropertyClearGlobals);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemove", luaPropertyRemove);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyExists", luaPropertyExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGet", luaPropertyGet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeyType", luaPropertyGetKeyType);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeyPropertySet", luaPropertyGetKeyPropertySet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySetIsRuntime", luaPropertySetIsRuntime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetValuePropertySet", luaPropertyGetValuePropertySet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySet", luaPropertySet);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyNumKeys", luaPropertyNumKeys);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyKeys", luaPropertyKeys);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddGlobal", luaPropertyAddGlobal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyMoveGlobalToFront", luaPropertyMoveGlobalToFront);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyHasGlobal", luaPropertyHasGlobal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetGlobals", luaPropertyGetGlobals);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveGlobal", luaPropertyRemoveGlobal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyIsLocal", luaPropertyIsLocal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyMakeLocal", luaPropertyMakeLocal);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyImportKeyValues", luaPropertyImportKeyValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyImportLocalKeyValues", luaPropertyImportLocalKeyValues);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyAddKeyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyHasKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyHasKeyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyRemoveKeyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearKeyCallbacks",
                   ScriptPropertyKeyCallbackFunctions::PropertyClearKeyCallbacks);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddMultiKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyAddMultiKeyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveMultiKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyRemoveMultiKeyCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySetModified", luaPropertySetModified);
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyIsContainer", luaPropertyIsContainer);
