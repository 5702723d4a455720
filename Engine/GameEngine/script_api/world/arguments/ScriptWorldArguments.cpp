#include "script_api/world/arguments/ScriptWorldArguments.h"

#include <lua.hpp>

#include "core/text/SymbolTable.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"

namespace {

// The name with the extension `extension` when it has none; a trailing '.' takes it directly.
String WithExtension(const String& name, const char* extension) {
    if (extension == nullptr || *extension == '\0')
        return name;
    if (extension[0] == '.')
        ++extension;
    const size_t dot = name.find_last_of('.');
    if (dot == String::npos)
        return name + "." + extension;
    if (dot + 1 == name.size())
        return name + extension;
    return name;
}

HandleBase HandleFor(const ResourceAddress& address, MetaClassDescription* type) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    return cache != nullptr ? cache->GetHandle(address, type) : HandleBase();
}

}  // namespace

namespace ScriptWorldArguments {

HandleBase ToResourceHandle(lua_State* L, int index, MetaClassDescription* type) {
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        const String name = WithExtension(String(lua_tostring(L, index)), type->mpExt);
        // The script named it: console lines about the resource print that name.
        SymbolTable::RegisterName(name.c_str());
        return HandleFor(ResourceAddress(name), type);
    }
    if (ScriptManager::IsSymbol(L, index))
        return HandleFor(ResourceAddress(ScriptManager::ToSymbol(L, index)), type);
    if (lua_type(L, index) != LUA_TTABLE) {
        // A boolean or a function names no resource: the object reader reports it (nil quietly).
        if (!lua_isnone(L, index))
            ScriptManager::ToScriptObject(L, index, false);
        return HandleBase();
    }
    // A table that wraps nothing is reported by the object reader.
    if (ScriptManager::ToScriptObject(L, index, false) == nullptr)
        return HandleBase();
    HandleBase handle = ScriptManager::GetHandle(L, index);
    if (handle.GetHandleMetaClassDescription() != type)
        return HandleBase();
    return handle;
}

String ToSceneFileName(const String& name) {
    return WithExtension(name, "scene");
}

Scene* ToScene(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TTABLE) {
        if (Agent* agent = ScriptManager::GetAgentFromScriptObject(L, index))
            return agent->GetScene();
        Handle<Scene> handle(ToResourceHandle(L, index, GetTypeDescription<Scene>()));
        return handle.GetObject();
    }
    String name;
    const bool named = lua_type(L, index) == LUA_TSTRING;
    if (named)
        name = String(lua_tostring(L, index));
    else if (ScriptManager::IsSymbol(L, index))
        name = SymbolTable::NameOf(ScriptManager::ToSymbol(L, index));  // the scene's name once it loaded
    else
        return nullptr;
    const size_t dot = name.find_last_of('.');
    const String bare = dot == String::npos ? name : name.substr(0, dot);
    if (Ptr<Scene> active = Scene::FindActiveScene(Symbol(bare)))
        return active.Get();
    const String fileName = ToSceneFileName(name);
    // The script named it: a scene that fails to load is named so on the console.
    if (named)
        SymbolTable::RegisterName(fileName.c_str());
    Handle<Scene> handle(HandleFor(ResourceAddress(fileName), GetTypeDescription<Scene>()));
    return handle.GetObject();
}

}  // namespace ScriptWorldArguments
