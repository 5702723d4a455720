#pragma once
// How the resource script functions read their arguments: a resource named by text (given
// the type's extension when it has none), by a Symbol, or by the script object of a handle.
// Names are resolved by the resource system's address rules only, so a script reaches only
// resources that registered locations hold.
#include "core/text/String.h"
#include "resource/handles/Handle.h"

class MetaClassDescription;
struct lua_State;

namespace ScriptResourceArguments {

// Argument `index` as text: strings and numbers as Lua converts them, anything else empty.
String ToText(lua_State* L, int index);
// The handle the argument names, of `type` (null: the type of the name's extension). Empty for nil, a missing argument or
// anything that names no resource. Reading does not load.
HandleBase ToHandle(lua_State* L, int index, MetaClassDescription* type);
// The rows that answer a constant on this platform: nil, and the empty text.
int ReturnNil(lua_State* L);
int ReturnEmptyText(lua_State* L);
// `name` with the extension of `type` when it has none.
String WithTypeExtension(const String& name, MetaClassDescription* type);

}  // namespace ScriptResourceArguments
