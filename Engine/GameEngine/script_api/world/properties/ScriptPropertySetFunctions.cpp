#include "script_api/world/properties/ScriptPropertySetFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/text/String.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/properties/ScriptPropertyKeyCallbackFunctions.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Property sets hold the typed, named values (keys) of agents, classes and the game: a set is a
/// resource (a name without extension gets ".prop") or a handle such as `AgentGetProperties`
/// gives. A set inherits the keys of its parents (its "globals"): reading searches the set, then
/// its parents; writing always goes into the set itself, never into a parent, so an agent's value
/// hides its class set's without changing it. `PropertySet` only writes keys that exist somewhere
/// in the chain; `PropertyCreate` makes new ones. A set's script object also reads and writes
/// keys as fields (`set.Speed`, `set["Speed"] = 2`): a field read of a key no set of the chain
/// has gives nil and prints "No property <key>" (channel ScriptOutput). A container read as a
/// field (`local l = set.List`) may be changed in place: the key then stays the set's own when
/// keys equal to the parents' are dropped, and a runtime set counts as changed for the save
/// game; the key's callbacks do not run for the change (assign the key to tell listeners). A
/// set that cannot be loaded makes these functions give nil, false or nothing without a word,
/// except `PropertyKeys` and `PropertyGetGlobals`, which report it; a set argument that is no
/// name and no engine object (true, a plain table) is reported ("script object expected, got
/// <type>", "table is no script object"), nil is not. Start with `PropertyGet`, `PropertySet`,
/// `PropertyCreate` and `PropertyAddKeyCallback`.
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
    if (PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1)) {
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyCreate");
    // The type is named by text or by a Symbol; "int" (any case) is the 32-bit integer type.
    const bool namedBySymbol = ScriptManager::IsSymbol(L, 3);
    Symbol typeSymbol = namedBySymbol ? ScriptManager::ToSymbol(L, 3) : Symbol();
    const String typeName = namedBySymbol ? SymbolTable::NameOf(typeSymbol) : ScriptManager::ToString(L, 3);
    if (!namedBySymbol && !typeName.empty())
        typeSymbol = Symbol(typeName.c_str());
    if (typeSymbol == Symbol("int"))
        typeSymbol = Symbol("int32");
    MetaClassDescription* type = typeSymbol != Symbol() ? MetaClassDescription::FindBySymbol(typeSymbol) : nullptr;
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
    if (PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1))
        set->ClearKeys(true);
    lua_settop(L, 0);
    return 0;
}

// PropertyClearGlobals(set): every parent is dropped.
int luaPropertyClearGlobals(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1))
        set->ReleaseParentHooks(0);
    lua_settop(L, 0);
    return 0;
}

// PropertyRemove(set, key).
int luaPropertyRemove(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyRemove");
    if (set != nullptr && key != Symbol())
        set->RemoveKey(key);
    lua_settop(L, 0);
    return 0;
}

// PropertyExists(set, key, [search parents = true]).
int luaPropertyExists(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyExists");
    const bool searchParents = lua_gettop(L) < 3 || lua_toboolean(L, 3) != 0;
    return PropReturnBoolean(L, set != nullptr && key != Symbol() && set->HasKey(key, searchParents));
}

// PropertyGet(set, key) -> the key's value (own or inherited), or nil.
int luaPropertyGet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGet");
    PropertySet::KeyInfo* info = nullptr;
    if (set != nullptr && key != Symbol())
        set->FindKeyInfo(key, &info, nullptr, PropertySet::eFindSearchParents);
    if (info == nullptr)
        return PropReturnNil(L);
    if (!info->mValue.HasValue()) {
        HandleObjectInfo* record = set->GetHandleInfo();
        const String setName = record != nullptr ? record->GetObjectNameText() : String("an unnamed set");
        ScriptManager::Report("ScriptOutput", "PropertyGet: the key %s of %s has no value\n",
                              ScriptManager::ToString(L, 2).c_str(), setName.c_str());
        return PropReturnNil(L);
    }
    lua_settop(L, 0);
    ScriptManager::PushValue(L, info->mValue.GetData(), info->mValue.GetType());
    return 1;
}

// PropertyGetKeyType(set, key) -> the Symbol of the value type's clean name, or nil.
int luaPropertyGetKeyType(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGetKeyPropertySet");
    Handle<PropertySet> origin;
    if (set != nullptr && key != Symbol())
        set->GetKeyOriginHandle(origin, key);
    return PropReturnSet(L, origin);
}

// PropertySetIsRuntime(set) -> the set when it is a runtime set, else nil.
int luaPropertySetIsRuntime(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    if (set == nullptr || !set->mPropertyFlags.Test(eRuntime))
        return PropReturnNil(L);
    return PropReturnSet(L, set->GetHandle());
}

// PropertyGetValuePropertySet(set, key) -> the nearest set holding the key, or nil.
int luaPropertyGetValuePropertySet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyGetValuePropertySet");
    return PropReturnSet(L, set != nullptr && key != Symbol() ? PropValueHolder(set, key) : Handle<PropertySet>());
}

// PropertySet(set, key, value): sets the key (own or inherited, written as the set's own) in
// its own type. A key that neither the set nor a parent has is not made: scripts create keys
// with PropertyCreate, and a misspelt key shows on the console instead of quietly becoming a
// new one. Nil writes nothing but marks the set as a write does.
int luaPropertySet(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    if (set != nullptr && parent.GetObject() != nullptr && parent.GetObject() != set && !set->HasParent(parent, true))
        set->AddParent(parent, true, false, false, false);
    lua_settop(L, 0);
    return 0;
}

// PropertyMoveGlobalToFront(set, parent): a direct parent moves to the front.
int luaPropertyMoveGlobalToFront(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    if (set != nullptr && parent.GetObject() != nullptr)
        set->PromoteParent(parent);
    lua_settop(L, 0);
    return 0;
}

// PropertyHasGlobal(set, parent, [recursive = true]).
int luaPropertyHasGlobal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    Handle<PropertySet> parent = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 2);
    const int mode = lua_gettop(L) >= 3 ? ScriptManager::ToInt32(L, 3) : 2;
    if (set != nullptr && parent.GetObject() != nullptr)
        set->RemoveParent(parent, mode == 1 ? 0 : 2, false);
    lua_settop(L, 0);
    return 0;
}

// PropertyIsLocal(set, key) -> whether the nearest holder of the key is the set itself.
int luaPropertyIsLocal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyIsLocal");
    return PropReturnBoolean(L, set != nullptr && key != Symbol() && set->HasKey(key, false));
}

// PropertyMakeLocal(set, key) -> whether an inherited key was copied into the set.
int luaPropertyMakeLocal(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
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
int PropImportKeys(lua_State* L, bool withParents) {
    PropertySet* destination = ScriptAgentArguments::ReadPropertySet(L, 1);
    PropertySet* source = ScriptAgentArguments::ReadPropertySet(L, 2);
    Handle<PropertySet> filter;
    if (lua_gettop(L) >= 3 && !lua_isnil(L, 3))
        filter = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 3);
    if (destination != nullptr && source != nullptr && destination != source)
        destination->ImportFrom(*source, withParents, withParents, filter, true);
    lua_settop(L, 0);
    return 0;
}

int luaPropertyImportKeyValues(lua_State* L) {
    return PropImportKeys(L, true);
}

int luaPropertyImportLocalKeyValues(lua_State* L) {
    return PropImportKeys(L, false);
}

// PropertySetModified(set, [key]): the set's key callbacks and children hear of a change.
int luaPropertySetModified(lua_State* L) {
    if (PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1))
        set->MarkKeyChanged(eChangeKeyValue, set, nullptr);
    lua_settop(L, 0);
    return 0;
}

// PropertyIsContainer(set, key) -> whether the key's value type is a container.
int luaPropertyIsContainer(lua_State* L) {
    PropertySet* set = ScriptAgentArguments::ReadPropertySet(L, 1);
    const Symbol key = ScriptAgentArguments::ToKey(L, 2, "PropertyIsContainer");
    MetaClassDescription* type = set != nullptr && key != Symbol() ? set->GetKeyValueType(key) : nullptr;
    return PropReturnBoolean(L, type != nullptr && type->HasFlag(kMetaClass_Container));
}

}  // namespace

/// PropertyGetKeys(set: propertyset) -> table|nil
/// Every key of the set and of the sets it inherits, each once, as a list of symbols from 1 (in no
/// order to rely on).
/// Bad: a set that cannot be loaded gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeys", luaPropertyGetKeys);
/// PropertyDontSaveInSaveGames(set: propertyset) -> nothing
/// Leaves the set out of save games from now on: its changes so far are forgotten and later ones
/// are not marked.
/// Bad: a set that cannot be loaded changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyDontSaveInSaveGames", luaPropertyDontSaveInSaveGames);
/// PropertyCreate(set: propertyset, key: string|symbol, type: string|symbol, [value: any]) -> nothing
/// Makes `key` a key of the set itself with the value type named `type` (the engine's type names,
/// case not counting: "float", "bool", "int", "String", "Symbol", "Vector3", "Color", or a
/// container such as "DCArray<String>"), set to the type's default, then to `value` when given. A
/// key the set already has or inherits gets its own entry reset the same way. On an agent's set
/// the key goes into the agent's runtime set.
/// Bad: an unknown type reports "PropertyCreate: no type named '<type>'"; a key that is not a
/// string reports "PropertyCreate: key expected for argument 2, got <type>"; a missing set makes
/// nothing, quietly; a value of the wrong kind reports "Cannot set property <key> to <value>" and
/// leaves the default; nothing is made on the first three.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyCreate", luaPropertyCreate);
/// PropertyClearKeys(set: propertyset) -> nothing
/// Removes every key of the set itself, with every callback on its keys (the engine's too); the
/// keys its parents give stay visible.
/// Bad: a set that cannot be loaded changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearKeys", luaPropertyClearKeys);
/// PropertyClearGlobals(set: propertyset) -> nothing
/// Drops every parent of the set, so that only its own keys remain.
/// Bad: a set that cannot be loaded changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearGlobals", luaPropertyClearGlobals);
/// PropertyRemove(set: propertyset, key: string|symbol) -> nothing
/// Removes the set's own entry for `key` (on an agent's set, the one in its runtime set); a value
/// a parent gives shows again.
/// Bad: a key that is not a string reports "PropertyRemove: key expected for argument 2, got
/// <type>"; a missing set, or a key the set does not hold itself, removes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemove", luaPropertyRemove);
/// PropertyExists(set: propertyset, key: string|symbol, [searchParents: bool = true]) -> bool
/// Whether the set has `key`, or with `searchParents` false whether it has it itself.
/// Bad: a missing set gives false quietly; a key that is not a string reports "PropertyExists: key
/// expected for argument 2, got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyExists", luaPropertyExists);
/// PropertyGet(set: propertyset, key: string|symbol) -> any
/// The value of `key`, the set's own or else the nearest parent's, as a script value: a number,
/// bool, string, vector, table, or an engine object such as a container. A container is the one
/// where it lives, so one inherited from a class set is shared by every agent of the class until
/// `PropertyMakeLocal` copies it.
/// Bad: a key nobody has gives nil quietly; a key without a value prints "PropertyGet: the key
/// <key> of <set> has no value" (channel ScriptOutput) and gives nil; a missing set gives nil
/// quietly; a key that is not a string reports "PropertyGet: key expected for argument 2, got
/// <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGet", luaPropertyGet);
/// PropertyGetKeyType(set: propertyset, key: string|symbol) -> symbol|nil
/// The name of the key's value type as a symbol (compare it with `StringToSymbol("float")`, "bool",
/// "int32", "String" and so on); nil when no set in the chain has the key.
/// Bad: a missing set gives nil quietly; a key that is not a string reports "PropertyGetKeyType:
/// key expected for argument 2, got <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeyType", luaPropertyGetKeyType);
/// PropertyGetKeyPropertySet(set: propertyset, key: string|symbol) -> propertyset|nil
/// The set where `key` is first defined: following the first parent that has it, as far up as the
/// key goes; the set itself when only it has the key; nil when none has it.
/// Bad: a missing set gives nil quietly; a key that is not a string reports
/// "PropertyGetKeyPropertySet: key expected for argument 2, got <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetKeyPropertySet", luaPropertyGetKeyPropertySet);
/// PropertySetIsRuntime(set: propertyset) -> propertyset|nil
/// The set itself when it is a runtime set (one whose changes save games keep, such as an agent's
/// runtime set), else nil.
/// Bad: a set that cannot be loaded gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySetIsRuntime", luaPropertySetIsRuntime);
/// PropertyGetValuePropertySet(set: propertyset, key: string|symbol) -> propertyset|nil
/// The set whose value of `key` is the one read: the set itself when it holds the key, else the
/// first parent, depth first, that does; nil when none does.
/// Bad: a missing set gives nil quietly; a key that is not a string reports
/// "PropertyGetValuePropertySet: key expected for argument 2, got <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetValuePropertySet", luaPropertyGetValuePropertySet);
/// PropertySet(set: propertyset, key: string|symbol, value: any) -> nothing
/// Sets `key` in the set itself, in the key's own type (a number for a whole-number key is
/// truncated); an inherited key gets an own entry and the parent keeps its value. The key must
/// exist in the set or a parent: this makes no key (see `PropertyCreate`). The set is marked as
/// changed for the next save game.
/// Bad: a key nobody has prints "PropertySet: no key <key> in the set or its parents; create it
/// with PropertyCreate"; a value of the wrong kind reports "Cannot set property <key> to <value>";
/// nil writes nothing but marks the set; a key that is not a string reports "PropertySet: key
/// expected for argument 2, got <type>"; a missing set changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySet", luaPropertySet);
/// PropertyNumKeys(set: propertyset, [includeParents: bool = false]) -> integer|nil
/// How many keys the set holds itself; with `includeParents`, plus each ancestor's own count (a
/// key several sets hold counts once for each).
/// Bad: a set that cannot be loaded gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyNumKeys", luaPropertyNumKeys);
/// PropertyKeys(set: propertyset) -> table|nil
/// The same list as `PropertyGetKeys`: every key of the set and its ancestors, once each, as symbols.
/// Bad: a set that cannot be loaded reports "PropertyKeys: no property set for argument 1" and gives
/// nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyKeys", luaPropertyKeys);
/// PropertyAddGlobal(set: propertyset, parent: propertyset) -> nothing
/// Makes `parent` a parent of the set, last in the search order (so the set's other parents win),
/// and reports each of its keys as changed to the set's key callbacks.
/// Bad: a set or parent that cannot be loaded, the set itself or one of its ancestors changes
/// nothing, quietly; a parent that inherits from the set is refused with a console message.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddGlobal", luaPropertyAddGlobal);
/// PropertyMoveGlobalToFront(set: propertyset, parent: propertyset) -> nothing
/// Moves a direct parent of the set to the front of the search order, so that its values win over
/// the other parents'; no change is reported to callbacks.
/// Bad: a missing set, or a parent that cannot be loaded or is not a direct parent, changes
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyMoveGlobalToFront", luaPropertyMoveGlobalToFront);
/// PropertyHasGlobal(set: propertyset, parent: propertyset, [recursive: bool = true]) -> bool
/// Whether `parent` is a parent of the set, or with `recursive` any ancestor.
/// Bad: a missing set or a parent that cannot be loaded gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyHasGlobal", luaPropertyHasGlobal);
/// PropertyGetGlobals(set: propertyset) -> table
/// The set's direct parents that can be loaded, as a list from 1 in search order.
/// Bad: a set that cannot be loaded reports "PropertyGetGlobals: no property set for argument 1"
/// and gives no value.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyGetGlobals", luaPropertyGetGlobals);
/// PropertyRemoveGlobal(set: propertyset, parent: propertyset, [mode: integer = 2]) -> nothing
/// Removes a direct parent of the set. Mode 1 keeps the set's own values of keys that came from that
/// parent; any other mode removes them too, so those keys are gone from the set.
/// Bad: a missing set, or a parent that cannot be loaded or is not a direct parent, changes
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveGlobal", luaPropertyRemoveGlobal);
/// PropertyIsLocal(set: propertyset, key: string|symbol) -> bool
/// Whether the set holds `key` itself rather than inheriting it. An agent's set (`AgentGetProperties`)
/// keeps its values in the agent's runtime set, so ask `AgentGetRuntimeProperties` instead: on the
/// agent's set this is always false.
/// Bad: a missing set gives false quietly; a key that is not a string reports "PropertyIsLocal: key
/// expected for argument 2, got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyIsLocal", luaPropertyIsLocal);
/// PropertyMakeLocal(set: propertyset, key: string|symbol) -> bool
/// Copies the inherited value of `key` into the set (for an agent's set, into its runtime set), so
/// that the set has its own. Do this before changing a container in place: a container read
/// through an agent from its class set is that class set's, shared by every agent of the class,
/// until it is made local. True when the key is not the set's own; on an agent's set that stays
/// true after the copy, as the copy lives in the runtime set.
/// Bad: a key no set has reports "PropertyMakeLocal: no set holds the key <key>" and gives false; a
/// key that is not a string reports "PropertyMakeLocal: key expected for argument 2, got <type>"
/// and gives false; a missing set gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyMakeLocal", luaPropertyMakeLocal);
/// PropertyImportKeyValues(destination: propertyset, source: propertyset, [filter: propertyset]) -> nothing
/// Copies into `destination` the values of the source's own keys (replacing those it has), then
/// those of the source's ancestors that it still lacks, and makes the source's parents parents of
/// `destination` too. With `filter`, only the keys the filter set has count, and only the filter
/// itself becomes a parent.
/// Bad: a missing set copies nothing and a set copied into itself changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyImportKeyValues", luaPropertyImportKeyValues);
/// PropertyImportLocalKeyValues(destination: propertyset, source: propertyset,
/// [filter: propertyset]) -> nothing
/// Copies into `destination` the values of the source's own keys only (replacing those it has);
/// parents are neither followed nor added. With `filter`, only the keys the filter set has count.
/// Bad: a missing set copies nothing and a set copied into itself changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyImportLocalKeyValues", luaPropertyImportLocalKeyValues);
/// PropertyAddKeyCallback(set: propertyset, key: string|symbol, callback: function|string) -> nothing
/// Calls `callback(key, value)`, as a script thread, with the key (a symbol) and its value at the
/// time of the call, whenever `key` changes as the set sees it (also a change in a parent it
/// inherits the key from). Calls are made when the set delivers its changes, usually later in the
/// frame. A string names a global function, taken as it is now. A function already watching the
/// key is not added again (`PropertyHasKeyCallback` tells whether it is there).
/// Bad: a callback that is not a function or the name of a global one reports
/// "PropertyAddKeyCallback: function expected, got <value> (a function or the name of a global
/// one)"; a key that is not a string is reported; neither adds anything, nor does a missing set,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyAddKeyCallback);
/// PropertyHasKeyCallback(set: propertyset, key: string|symbol, [callback: function|string]) -> bool
/// Without `callback`, whether anything (a script or the engine) watches the key; with one, whether
/// that function is registered on it (a name counts by the function it holds now).
/// Bad: a key that is not a string reports "PropertyHasKeyCallback: key expected for argument 2,
/// got <type>" and gives false; a missing set or a callback that is no function gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyHasKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyHasKeyCallback);
/// PropertyRemoveKeyCallback(set: propertyset, key: string|symbol, callback: function|string) -> nothing
/// Removes that function's callback from the key.
/// Bad: a function not registered on the key prints "PropertyRemoveKeyCallback: no such callback
/// on <key>" (a console line without a channel); a key that is not a string is reported; nothing is
/// removed, and a missing set removes nothing quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyRemoveKeyCallback);
/// PropertyClearKeyCallbacks(set: propertyset, [key: string|symbol]) -> nothing
/// Does nothing: every callback stays on its key. Remove a callback with
/// `PropertyRemoveKeyCallback` (or `PropertyRemoveMultiKeyCallback`) and the function it calls.
/// Bad: no argument is read, so none is reported.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyClearKeyCallbacks",
                   ScriptPropertyKeyCallbackFunctions::PropertyClearKeyCallbacks);
/// PropertyAddMultiKeyCallback(set: propertyset, keys: propertyset|nil, callback: function|string,
/// [includeParents: bool = true]) -> nothing
/// As `PropertyAddKeyCallback` for each key of `keys` (or of the set itself when nil), with their
/// parents' keys unless `includeParents` is false. The keys are taken now: keys made later are not
/// watched.
/// Bad: a key that already calls this function reports "PropertyAddMultiKeyCallback: <set> already
/// calls this function for <key>", naming the set; a callback that is no function is reported as for
/// `PropertyAddKeyCallback` and adds nothing; a missing set adds nothing, quietly; a `keys` set that
/// cannot be loaded means the set itself.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyAddMultiKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyAddMultiKeyCallback);
/// PropertyRemoveMultiKeyCallback(set: propertyset, keys: propertyset|nil, callback: function|string,
/// [includeParents: bool = true]) -> nothing
/// Removes that function's callback from each key of `keys` (or of the set itself when nil), with
/// their parents' keys unless `includeParents` is false.
/// Bad: each key without that callback prints "PropertyRemoveMultiKeyCallback: no such callback on
/// <key>" (a console line without a channel); a missing set removes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyRemoveMultiKeyCallback",
                   ScriptPropertyKeyCallbackFunctions::PropertyRemoveMultiKeyCallback);
/// PropertySetModified(set: propertyset, [key: string|symbol]) -> nothing
/// Reports a change with no key: a runtime set (and each runtime set inheriting from it) is marked
/// as changed, so the next save game keeps it. No key callback runs, and `key` plays no part.
/// Bad: a set that cannot be loaded changes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertySetModified", luaPropertySetModified);
/// PropertyIsContainer(set: propertyset, key: string|symbol) -> bool
/// Whether the key's value is a container (an array, list, set or map; see the container functions).
/// Bad: a key that is not a string reports "PropertyIsContainer: key expected for argument 2, got
/// <type>" and gives false; a missing set or a key nobody has gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Properties, "PropertyIsContainer", luaPropertyIsContainer);
