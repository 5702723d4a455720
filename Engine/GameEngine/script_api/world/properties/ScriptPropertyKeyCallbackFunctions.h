#pragma once
// The key-callback script functions of property sets: Lua functions called with a key and its
// new value whenever the key of a set changes. Registered by the property-set library.
//
// A callback argument is a function, or the name of a global function whose value is taken at
// registration. Anything else is refused with a "ScriptError" report when it is given, rather
// than failing later each time the key changes.
struct lua_State;

namespace ScriptPropertyKeyCallbackFunctions {

int PropertyAddKeyCallback(lua_State* L);
int PropertyHasKeyCallback(lua_State* L);
int PropertyRemoveKeyCallback(lua_State* L);
int PropertyClearKeyCallbacks(lua_State* L);
int PropertyAddMultiKeyCallback(lua_State* L);
int PropertyRemoveMultiKeyCallback(lua_State* L);

}  // namespace ScriptPropertyKeyCallbackFunctions
