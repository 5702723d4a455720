#include "script_api/world/logic/ScriptContainerFunctions.h"

#include <cmath>

#include <lua.hpp>

#include "containers/ContainerInterface.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_TableAdditions, "table");
/// Reading and changing the containers that property values hold: arrays, lists, sets and maps
/// (a property-set source's `strings` type is an array of strings). Positions count from 0. A
/// container read from an agent's class set is that set's, shared by every agent of the class,
/// until `PropertyMakeLocal` gives the agent its own copy.
KV_SCRIPT_LIBRARY(gScriptLibrary_Containers, nullptr);

namespace {

constexpr const char* kContainerScriptError = "ScriptError";
// The container argument; nil gives none quietly, anything else that holds no container is
// reported.
ContainerInterface* ContainerArgument(lua_State* L, int index, const char* function) {
    if (lua_isnil(L, index))
        return nullptr;
    ContainerInterface* container = ScriptManager::ToContainer(L, index);
    if (container == nullptr)
        ScriptManager::Report(kContainerScriptError, "%s: container expected, got %s\n", function,
                              luaL_typename(L, index));
    return container;
}

// A number read as a 32-bit float and truncated toward zero (1.9 gives 1); others give 0.
int ContainerNumber(lua_State* L, int index) {
    if (!lua_isnumber(L, index))
        return 0;
    const float value = static_cast<float>(lua_tonumber(L, index));
    if (!(std::fabs(value) < 2147483520.0f))
        return value > 0.0f ? 2147483647 : (value < 0.0f ? -2147483647 - 1 : 0);
    return static_cast<int>(value);
}

// The position named by the argument: on a keyed container a string is matched, byte for
// byte, against each element's key text (-1 when none matches); otherwise the number.
int ContainerPosition(lua_State* L, ContainerInterface* container, int index) {
    if (lua_type(L, index) != LUA_TSTRING || !container->IsKeyed())
        return ContainerNumber(L, index);
    const String key(lua_tostring(L, index));
    for (int position = 0; position < container->GetNumElements(); ++position) {
        if (container->GetElementName(position) == key)
            return position;
    }
    return -1;
}

// Marks the property set the container lives in as modified (the mark the save game reads),
// unless save games leave it out.
void ContainerMarkOwner(lua_State* L, int index) {
    Handle<PropertySet> owner = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, index);
    PropertySet* set = owner.GetObject();
    if (set != nullptr && !set->mPropertyFlags.Test(eNotSavedWithGame))
        set->mChangeState |= eChangeModified;
}

// Makes the number at `index` the truncated integer the insert reads.
void ContainerTruncateSlot(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER)
        return;
    lua_pushinteger(L, ContainerNumber(L, index));
    lua_replace(L, index);
}

int luaContainerGetNumElements(lua_State* L) {
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerGetNumElements");
    lua_settop(L, 0);
    lua_pushinteger(L, container != nullptr ? container->GetNumElements() : 0);
    return 1;
}

int luaContainerGetElement(lua_State* L) {
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerGetElement");
    const int position = container != nullptr ? ContainerPosition(L, container, 2) : -1;
    lua_settop(L, 0);
    void* element = nullptr;
    if (container != nullptr && position >= 0 && position < container->GetNumElements())
        element = container->GetElement(position);
    if (element == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, element, container->GetElementMetaClassDescription());
    return lua_gettop(L);
}

// The element's name: the index text on unkeyed containers, the key text on keyed ones
// (empty past the end).
int luaContainerGetElementName(lua_State* L) {
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerGetElementName");
    const int position = ContainerNumber(L, 2);
    lua_settop(L, 0);
    String name;
    if (container != nullptr && (!container->IsKeyed() || (position >= 0 && position < container->GetNumElements())))
        name = container->GetElementName(position);
    lua_pushstring(L, name.c_str());
    return 1;
}

// Removes the elements one at a time from the front, so the callbacks run once for each.
int luaContainerClear(lua_State* L) {
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerClear");
    lua_settop(L, 0);
    while (container != nullptr && container->GetNumElements() != 0)
        container->RemoveElementAndNotify(0);
    return 0;
}

int luaContainerInsertElement(lua_State* L) {
    const int count = lua_gettop(L);
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerInsertElement");
    if (container != nullptr && count == 3 && !container->IsKeyed() && lua_type(L, 3) == LUA_TNUMBER &&
        ContainerNumber(L, 3) < 0) {
        ScriptManager::Report(kContainerScriptError, "ContainerInsertElement: position %d out of range\n",
                              ContainerNumber(L, 3));
    } else if (container != nullptr) {
        if (count == 3)
            ContainerTruncateSlot(L, 3);
        ScriptManager::ContainerInsert(L, 1, -1, 2, count == 3 ? 3 : -1);
    }
    lua_settop(L, 0);
    return 0;
}

int luaContainerRemoveElement(lua_State* L) {
    if (lua_gettop(L) == 3)
        ContainerMarkOwner(L, 3);
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerRemoveElement");
    if (container != nullptr) {
        const int position = ContainerPosition(L, container, 2);
        // A key that matches nothing removes nothing, quietly; bad numbers are reported.
        if (position >= 0 || lua_type(L, 2) != LUA_TSTRING || !container->IsKeyed()) {
            lua_pushinteger(L, position);
            ScriptManager::ContainerRemove(L, 1, lua_gettop(L));
        }
    }
    lua_settop(L, 0);
    return 0;
}

int luaContainerSetElement(lua_State* L) {
    if (lua_gettop(L) == 4)
        ContainerMarkOwner(L, 4);
    ContainerInterface* container = ContainerArgument(L, 1, "ContainerSetElement");
    if (container != nullptr) {
        if (lua_type(L, 2) == LUA_TSTRING && container->IsKeyed()) {
            ScriptManager::ContainerInsert(L, 1, -1, 3, 2);
        } else {
            if (lua_type(L, 2) != LUA_TNUMBER) {
                lua_pushinteger(L, ContainerNumber(L, 2));
                lua_replace(L, 2);
            }
            ContainerTruncateSlot(L, 2);
            ScriptManager::ContainerInsert(L, 1, 2, 3, -1);
        }
    }
    lua_settop(L, 0);
    return 0;
}

// The key of the first value of the table at 1 equal to argument 2 (Lua equality), or none.
bool TableFindValue(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        if (lua_compare(L, -1, 2, LUA_OPEQ)) {
            lua_pop(L, 1);
            return true;  // the key is on top
        }
        lua_pop(L, 1);
    }
    return false;
}

int luaTableFind(lua_State* L) {
    if (!TableFindValue(L))
        lua_pushnil(L);
    return 1;
}

int luaTableContains(lua_State* L) {
    lua_pushboolean(L, TableFindValue(L));
    return 1;
}

int luaTableGetn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, 1)));
    return 1;
}

}  // namespace

/// table.find(t: table, value: any) -> any
/// The key of the first element of `t` equal to `value` (Lua's `==`), or nil when none is; the
/// order in which keys are tried is Lua's `next` order.
/// Bad: a `t` that is not a table raises a Lua error ("table expected"), which stops the script.
KV_SCRIPT_FUNCTION(gScriptLibrary_TableAdditions, "find", luaTableFind);
/// table.contains(t: table, value: any) -> bool
/// Whether some element of `t` equals `value` (Lua's `==`).
/// Bad: a `t` that is not a table raises a Lua error ("table expected"), which stops the script.
KV_SCRIPT_FUNCTION(gScriptLibrary_TableAdditions, "contains", luaTableContains);
/// table.getn(t: table) -> integer
/// The length of the sequence in `t`, as Lua's `#t` without its metamethod (the Lua 5.1 name).
/// Bad: a `t` that is not a table raises a Lua error ("table expected"), which stops the script.
KV_SCRIPT_FUNCTION(gScriptLibrary_TableAdditions, "getn", luaTableGetn);

/// ContainerGetNumElements(container: container) -> integer
/// How many elements the container holds.
/// Bad: nil gives 0 quietly; any other value that is not a container reports
/// "ContainerGetNumElements: container expected, got <type>" and gives 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerGetNumElements", luaContainerGetNumElements);
/// ContainerGetElement(container: container, position: integer|string) -> any
/// The element at `position`, counted from 0; on a keyed container (a map) a string names the
/// element by its key instead. The element comes back as its script value: a number, string,
/// vector, table or engine object as the container's element type is.
/// Bad: a position past the end, or a key no element has, gives nil; a value that is not a
/// container reports "ContainerGetElement: container expected, got <type>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerGetElement", luaContainerGetElement);
/// ContainerGetElementName(container: container, position: integer) -> string
/// The name of the element at `position` (from 0): its key as text on a keyed container, the
/// position as text on any other.
/// Bad: past the end of a keyed container gives ""; a value that is not a container reports
/// "ContainerGetElementName: container expected, got <type>" and gives "".
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerGetElementName", luaContainerGetElementName);
/// ContainerClear(container: container) -> nothing
/// Removes every element, one at a time from the front, so the container's change callbacks run
/// once for each.
/// Bad: a value that is not a container reports "ContainerClear: container expected, got <type>"
/// and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerClear", luaContainerClear);
/// ContainerInsertElement(container: container, value: any, [position: integer|string]) -> nothing
/// Adds `value` at the end. With `position` (from 0; a number is truncated toward zero) on an
/// unkeyed container it inserts nothing: a position below the count replaces the element there
/// (the count stays), the count itself adds at the end. On a keyed container the third argument
/// is the element's key. A nil value adds the element type's default; with four or more
/// arguments the third is ignored and the value goes at the end.
/// Bad: a negative position reports "ContainerInsertElement: position <n> out of range", one
/// above the count "Container index <n> out of range", and either changes nothing; a position
/// that is not a number on an unkeyed container reports "The container takes no key" and adds
/// the value at the end; a value of the wrong element type, or a value that is not a container,
/// is reported and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerInsertElement", luaContainerInsertElement);
/// ContainerRemoveElement(container: container, position: integer|string, [owner: propertyset]) -> nothing
/// Removes the element at `position` (from 0), or on a keyed container the element with that key.
/// With `owner`, the property set that holds the container is marked as changed, so that a save
/// keeps the change.
/// Bad: a key that no element has removes nothing, quietly; a position out of range, or a value
/// that is not a container, is reported and removes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerRemoveElement", luaContainerRemoveElement);
/// ContainerSetElement(container: container, position: integer|string, value: any, [owner: propertyset]) -> nothing
/// Replaces the element at `position` (from 0) with `value`; on a keyed container a string
/// position is the key, and a key not yet there adds the element. With `owner`, the property set
/// that holds the container is marked as changed, so that a save keeps the change.
/// Bad: a value of the wrong element type, a position out of range, or a value that is not a
/// container is reported and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Containers, "ContainerSetElement", luaContainerSetElement);
