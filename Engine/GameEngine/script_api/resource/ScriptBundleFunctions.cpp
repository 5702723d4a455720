#include "script_api/resource/ScriptBundleFunctions.h"

#include <lua.hpp>

#include "containers/Set.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/resource/ScriptResourceArguments.h"

/// The resources inside a bundle: one file (".bundle") that holds several resources. A bundle
/// argument is its name (".bundle" added when there is no extension), a symbol or its handle;
/// the bundle is loaded when needed. The functions change the loaded bundle only: `Save` on the
/// bundle writes the changes. Start with `BundleGetResources` and `BundleGetResource`.
KV_SCRIPT_LIBRARY(gScriptLibrary_Bundles, nullptr);

namespace {

// The loaded bundle of argument 1 (loaded on demand), or null; `pOutHandle` keeps it.
ResourceBundle* scriptBundleAt(lua_State* L, HandleBase* pOutHandle) {
    *pOutHandle = ScriptResourceArguments::ToHandle(L, 1, GetTypeDescription<ResourceBundle>());
    HandleObjectInfo* info = pOutHandle->GetHandleObjectInfo();
    if (info == nullptr || info->mpDescription != GetTypeDescription<ResourceBundle>())
        return nullptr;
    return static_cast<ResourceBundle*>(info->GetHandleObject());
}

// The entry's handle; an object the bundle created is handed to its record, which keeps it
// loaded (non-purgable) until the bundle is saved.
HandleBase scriptBundleEntryHandle(ResourceBundle& bundle, const Symbol& name) {
    HandleBase handle = bundle.GetResource(name);
    ResourceBundle::ResourceInfo* entry = bundle.FindResourceInfo(name);
    if (entry == nullptr)
        return handle;
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (record != nullptr && entry->mState == ResourceBundle::eState_Created && entry->mpObject != nullptr &&
        record->mpObject == nullptr) {
        record->SetHandleObjectPointer(entry->mpObject);
        record->SetNonPurgable(true);
        entry->mpObject = nullptr;  // written from the record's object from now on
        entry->mState = ResourceBundle::eState_Live;
    }
    return handle;
}

// BundleCreateResource(bundle, name) -> the entry's resource (made when new), or nil.
int luaBundleCreateResource(lua_State* L) {
    HandleBase bundleHandle;
    ResourceBundle* bundle = scriptBundleAt(L, &bundleHandle);
    const String name = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    MetaClassDescription* type = nullptr;
    if (!name.empty() && !name.GetExtension().empty())
        type = MetaClassDescription::FindByExtension(name.GetExtension().c_str());
    if (bundle == nullptr || type == nullptr || !ResourceConcreteLocation::IsSafeResourceName(name)) {
        lua_pushnil(L);
        return 1;
    }
    if (bundle->FindResourceInfo(Symbol(name.c_str())) == nullptr && bundle->CreateResource(name, type) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, scriptBundleEntryHandle(*bundle, Symbol(name.c_str())));
    return 1;
}

// BundleRemoveResource(bundle, name) -> whether an entry was removed.
int luaBundleRemoveResource(lua_State* L) {
    HandleBase bundleHandle;
    ResourceBundle* bundle = scriptBundleAt(L, &bundleHandle);
    const Symbol name = lua_gettop(L) >= 2 ? ScriptManager::ToSymbol(L, 2) : Symbol();
    lua_settop(L, 0);
    lua_pushboolean(L, bundle != nullptr && bundle->RemoveResource(name));
    return 1;
}

// BundleGetResource(bundle, name) -> the first entry's resource when it loads, else nil.
int luaBundleGetResource(lua_State* L) {
    HandleBase bundleHandle;
    ResourceBundle* bundle = scriptBundleAt(L, &bundleHandle);
    const Symbol name = lua_gettop(L) >= 2 ? ScriptManager::ToSymbol(L, 2) : Symbol();
    lua_settop(L, 0);
    const HandleBase entry = bundle != nullptr ? scriptBundleEntryHandle(*bundle, name) : HandleBase();
    if (entry.GetHandleObjectInfo() == nullptr || entry.GetHandleObjectPointer() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, entry);
    return 1;
}

// BundleGetResources(bundle [, type]) -> {Symbol, ...} of every entry or of that type.
int luaBundleGetResources(lua_State* L) {
    HandleBase bundleHandle;
    ResourceBundle* bundle = scriptBundleAt(L, &bundleHandle);
    MetaClassDescription* type = nullptr;
    if (lua_type(L, 2) == LUA_TSTRING)
        type = MetaClassDescription::FindByExtension(lua_tostring(L, 2));
    if (type == nullptr && (lua_type(L, 2) == LUA_TSTRING || ScriptManager::IsSymbol(L, 2)))
        type = MetaClassDescription::FindBySymbol(ScriptManager::ToSymbol(L, 2));
    lua_settop(L, 0);
    Set<Symbol> names;
    if (bundle != nullptr)
        bundle->CollectResourceNames(&names, type);
    lua_createtable(L, static_cast<int>(names.size()), 0);
    int key = 1;
    for (const Symbol& name : names) {
        ScriptManager::PushSymbol(L, name);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

}  // namespace

/// BundleCreateResource(bundle: resource, name: string) -> resource|nil
/// Adds an empty resource `name` (a file name whose extension gives its type, "extra.prop") to the
/// bundle and gives its handle; when the bundle has that entry already, gives the one there. The
/// new resource stays in memory until the bundle is saved.
/// Bad: a bundle that cannot be loaded, a missing name or one without a known extension gives nil;
/// a name with folders or ".." prints an error line and gives nil: "ERROR: Refused the resource
/// name '<name>': it must name a file inside its location (at <source file>:<line>)", the place
/// in the engine's source that refused it closing the line, as every "ERROR:" line does.
KV_SCRIPT_FUNCTION(gScriptLibrary_Bundles, "BundleCreateResource", luaBundleCreateResource);
/// BundleRemoveResource(bundle: resource, name: string) -> bool
/// Removes the entry `name` from the bundle; true when there was one.
/// Bad: a bundle that cannot be loaded or a name it does not hold gives false; a name that is
/// neither text nor a symbol reports "Symbol expected, got <type>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_Bundles, "BundleRemoveResource", luaBundleRemoveResource);
/// BundleGetResource(bundle: resource, name: string) -> resource|nil
/// The handle of the bundle's entry `name`, loaded.
/// Bad: a bundle that cannot be loaded, a name it does not hold, or an entry that cannot be read
/// gives nil; a name that is neither text nor a symbol reports "Symbol expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Bundles, "BundleGetResource", luaBundleGetResource);
/// BundleGetResources(bundle: resource, [type: string]) -> table
/// The names (symbols, from 1) of the bundle's entries; with `type` (an extension such as "prop",
/// or a type name) only the entries of that type.
/// Bad: a bundle that cannot be loaded gives an empty table; a `type` that names no type counts as
/// none, so every entry is listed.
KV_SCRIPT_FUNCTION(gScriptLibrary_Bundles, "BundleGetResources", luaBundleGetResources);
