#pragma once
// Reading the world bindings' arguments: resources named by text, a Symbol or a script object
// wrapping their handle, and scenes. Failures give an empty result; the callers report.
#include "resource/handles/Handle.h"

struct lua_State;
class MetaClassDescription;
class Scene;

namespace ScriptWorldArguments {

// A handle of `type` for the argument at `index`: text or a number names the resource (the
// type's extension added when the name has none), a Symbol names it, a script object of a
// handle record of that type gives that record. Empty for anything else (a record of another
// type included); a boolean or a function is reported ("script object expected, got <type>").
HandleBase ToResourceHandle(lua_State* L, int index, MetaClassDescription* type);
template <class T>
Handle<T> ToResourceHandle(lua_State* L, int index) {
    return Handle<T>(ToResourceHandle(L, index, GetTypeDescription<T>()));
}

// The scene for the argument at `index`: a script object of a scene's handle record (loaded
// when needed), or a name (text or Symbol, with or without ".scene") of an active scene or of
// a loadable scene resource. Null for anything else.
Scene* ToScene(lua_State* L, int index);

// A scene file name: the text with ".scene" appended when it has no extension.
String ToSceneFileName(const String& name);

}  // namespace ScriptWorldArguments
