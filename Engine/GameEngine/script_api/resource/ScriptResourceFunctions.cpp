#include "script_api/resource/ScriptResourceFunctions.h"

#include <lua.hpp>

#include <algorithm>

#include "engine/GameEngine.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "script/sleep/LuaResourceWaitHandler.h"
#include "script/runtime/ScriptManager.h"
#include "script/framer/ResourceFramerFunctions.h"
#include "script/runtime/ScriptObject.h"
#include "script_api/engine/ScriptDebugFunctions.h"
#include "script_api/resource/ScriptFileFunctions.h"
#include "script_api/resource/ScriptResourceArguments.h"

/// Loading, unloading, saving and finding the game's resources. A resource is named by its file
/// name with its extension ("hero.prop"; case does not matter), found in whichever registered
/// location holds it; "<Game>/hero.prop" names it inside the location <Game>, "kvcache:name" an
/// object that lives only in memory, and "file:" paths reach only files inside registered
/// folders. Start with `Load` (loads now and gives the resource's handle), `ResourceExists` and
/// `LoadAsync` or `LoadAsyncAndWait` for loading in the background.
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourcesApi, nullptr);

int32_t ScriptResourceFunctions::ClampPriority(int64_t priority) {
    return static_cast<int32_t>(std::clamp<int64_t>(priority, -1, 1));
}

namespace {

constexpr const char* kResScriptError = "ScriptError";

// A Symbol only finds a record the cache holds already: it carries no name, so a record made
// for it could never be loaded and would stay behind. A name finds or makes its record.
HandleBase scriptResHandle(lua_State* L, int index) {
    if (lua_gettop(L) >= index && ScriptManager::IsSymbol(L, index)) {
        HandleObjectCache* cache = HandleObjectCache::Get();
        return cache != nullptr ? cache->FindHandle(ResourceAddress(ScriptManager::ToSymbol(L, index))) : HandleBase();
    }
    return ScriptResourceArguments::ToHandle(L, index, nullptr);
}

String scriptResDescribe(lua_State* L, int index) {
    return lua_gettop(L) >= index ? ScriptManager::ToString(L, index) : String("(none)");
}

// The concrete location that the address's own location names; null when none is registered.
Ptr<ResourceConcreteLocation> scriptResLocationOf(const ResourceAddress& address) {
    const ResourceAddress* location = address.GetLocationAddress();
    if (location == nullptr || location->GetScheme() == ResourceAddress::eScheme_None)
        return nullptr;
    if (location->GetScheme() == ResourceAddress::eScheme_Logical)  // "<Game>/": the location of that name
        return ResourceConcreteLocation::Find(location->GetResource());
    return ResourceConcreteLocation::FindByAddress(*location);
}

// A destination inside a location named "<Name>/" as the address inside that concrete location.
ResourceAddressString scriptResConcreteDestination(const ResourceAddressString& destination) {
    const ResourceAddress* location = destination.GetLocationAddress();
    if (location == nullptr || location->GetScheme() != ResourceAddress::eScheme_Logical)
        return destination;
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(location->GetResource());
    return concrete ? concrete->GetAddress().GetChildAddressString(destination.GetResource()) : destination;
}

MetaClassDescription* scriptResTypeOf(const String& name) {
    const String extension = name.GetExtension();
    return extension.empty() ? nullptr : MetaClassDescription::FindByExtension(extension.c_str());
}

void scriptResPushNames(lua_State* L, const Set<String>& names) {
    lua_createtable(L, static_cast<int>(names.size()), 0);
    int key = 1;
    for (const String& name : names) {
        lua_pushlstring(L, name.c_str(), name.length());
        lua_rawseti(L, -2, key++);
    }
}

void scriptResPushSymbols(lua_State* L, const Set<Symbol>& names) {
    lua_createtable(L, static_cast<int>(names.size()), 0);
    int key = 1;
    for (const Symbol& name : names) {
        ScriptManager::PushSymbol(L, name);
        lua_rawseti(L, -2, key++);
    }
}

int scriptResReturnBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

// Create(address) -> whether a new, empty resource of the extension's type was made.
int luaCreate(lua_State* L) {
    const String text = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    const ResourceAddressString address(text, ResourceAddress::eScheme_Cache);
    HandleObjectCache* cache = HandleObjectCache::Get();
    const ResourceAddress parsed(address);
    if (cache == nullptr || cache->Exists(parsed)) {
        ScriptManager::Report(kResScriptError, "Create: %s exists already\n", text.c_str());
        return scriptResReturnBoolean(L, false);
    }
    if (address.mScheme == ResourceAddress::eScheme_None || address.mScheme == ResourceAddress::eScheme_Locator) {
        ScriptManager::Report(kResScriptError, "Create: %s names no place to create it\n", text.c_str());
        return scriptResReturnBoolean(L, false);
    }
    const String name = address.GetResource();
    MetaClassDescription* type = scriptResTypeOf(name);
    if (type == nullptr) {
        ScriptManager::Report(kResScriptError, "Create: no resource type for %s\n", text.c_str());
        return scriptResReturnBoolean(L, false);
    }
    Ptr<ResourceConcreteLocation> location;
    if (address.mScheme != ResourceAddress::eScheme_Cache) {
        location = scriptResLocationOf(parsed);
        if (!location || !ResourceConcreteLocation::IsSafeResourceName(name)) {
            ScriptManager::Report(kResScriptError, "Create: no registered location holds %s\n", text.c_str());
            return scriptResReturnBoolean(L, false);
        }
    }
    void* object = type->CreateObject();
    if (object == nullptr)
        return scriptResReturnBoolean(L, false);
    String objectName = name;
    Meta_RunOperation(eMetaOperation_SetName, object, type, nullptr, &objectName);
    HandleBase handle = cache->SetCachedObject(parsed, object, type);
    if (!location) {  // only in memory
        if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
            info->SetNonPurgable(true);
        return scriptResReturnBoolean(L, handle.GetHandleObjectInfo() != nullptr);
    }
    Ptr<DataStream> stream = location->Create(name, ResourceConcreteLocation::eStreamMode_Write);
    const bool created = stream != nullptr;
    stream = nullptr;
    return scriptResReturnBoolean(L, created && handle.Save());
}

// ResourceExists(res) -> whether it exists (any script object counts).
int luaResourceExists(lua_State* L) {
    bool exists = false;
    ResourceAddress address;
    if (lua_type(L, 1) == LUA_TTABLE) {
        exists = ScriptManager::ToScriptObject(L, 1, false) != nullptr;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        address = ResourceAddress(ScriptResourceArguments::ToText(L, 1));
    } else if (ScriptManager::IsSymbol(L, 1)) {
        address = ResourceAddress(ScriptManager::ToSymbol(L, 1));
    }
    if (address.GetScheme() == ResourceAddress::eScheme_Cache) {
        HandleObjectCache* cache = HandleObjectCache::Get();
        exists = cache != nullptr && cache->Exists(address);
    } else if (address.GetScheme() == ResourceAddress::eScheme_Locator) {
        exists = ResourceFinder::Exists(address.GetResource());
    } else if (address.GetScheme() != ResourceAddress::eScheme_None) {
        Ptr<ResourceConcreteLocation> location = scriptResLocationOf(address);
        exists = location && location->HasResource(address.GetResource());
    }
    return scriptResReturnBoolean(L, exists);
}

// The arguments of LoadAsync and its kin, read by position.
struct ScriptResLoadArguments {
    HandleBase mHandle;
    int32_t mPriority = 0;
    float mDeadline = 0.0f;
    float mKeep = -1.0f;
    int32_t mBatchOffset = -1;
};

ScriptResLoadArguments scriptResReadLoadArguments(lua_State* L) {
    ScriptResLoadArguments arguments;
    const int count = lua_gettop(L);
    arguments.mHandle = scriptResHandle(L, 1);
    if (count >= 2 && lua_isnumber(L, 2))
        arguments.mPriority = ScriptResourceFunctions::ClampPriority(ScriptManager::ToInt32(L, 2));
    if (count >= 3 && lua_isnumber(L, 3))
        arguments.mDeadline = static_cast<float>(lua_tonumber(L, 3));
    if (count >= 4 && !lua_isnil(L, 4))  // only nil means no keep time; what is no number reads as 0
        arguments.mKeep = static_cast<float>(lua_tonumber(L, 4));
    if (count >= 5 && lua_isnumber(L, 5))
        arguments.mBatchOffset = ScriptManager::ToInt32(L, 5) - 1;
    lua_settop(L, 0);
    return arguments;
}

void scriptResRequestLoad(const ScriptResLoadArguments& arguments) {
    AsyncLoadManager* loader = AsyncLoadManager::Get();
    if (loader != nullptr && arguments.mHandle.GetHandleObjectInfo() != nullptr)
        loader->LoadAsync(arguments.mHandle, arguments.mPriority, arguments.mDeadline, arguments.mKeep,
                          arguments.mBatchOffset);
}

// The wait on the handle's pending load (the stack cleared), or null when there is none or
// no script thread to wait in.
LuaResourceWaitHandler* scriptResStartWait(lua_State* L, const HandleBase& handle) {
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr || !info->HasAsyncLoad())
        return nullptr;
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ConsolePrintf("A resource wait needs a script thread; the main script does not wait\n");
        return nullptr;
    }
    auto* handler = new LuaResourceWaitHandler();
    handler->AddResource(handle);
    return handler;
}

// Suspends the calling thread on `handler`; at once without one. The callers make the
// handler in a function of their own: no handle may be alive across the yield (a long jump,
// which runs no destructor).
int scriptResWaitOn(lua_State* L, LuaResourceWaitHandler* handler) {
    if (handler == nullptr)
        return 0;
    ScriptManager::SleepOnHandler(L, handler);
    return lua_yield(L, 0);
}

// LoadAsync(res, priority, deadline, keep, batch): queues an asynchronous load.
int luaLoadAsync(lua_State* L) {
    scriptResRequestLoad(scriptResReadLoadArguments(L));
    return 0;
}

// LoadAsyncAndWait(as LoadAsync): queues the load and waits for it.
LuaResourceWaitHandler* scriptResLoadAndStartWait(lua_State* L) {
    const ScriptResLoadArguments arguments = scriptResReadLoadArguments(L);
    scriptResRequestLoad(arguments);
    return scriptResStartWait(L, arguments.mHandle);
}

int luaLoadAsyncAndWait(lua_State* L) { return scriptResWaitOn(L, scriptResLoadAndStartWait(L)); }

// WaitForResource(res): waits for a load already queued.
LuaResourceWaitHandler* scriptResStartWaitForArgument(lua_State* L) {
    const HandleBase handle = scriptResHandle(L, 1);
    return scriptResStartWait(L, handle);
}

int luaWaitForResource(lua_State* L) { return scriptResWaitOn(L, scriptResStartWaitForArgument(L)); }

// _LoadAsync(res, deadline): a low-priority load without keep time.
int luaUnderscoreLoadAsync(lua_State* L) {
    ScriptResLoadArguments arguments;
    arguments.mHandle = scriptResHandle(L, 1);
    arguments.mPriority = -1;
    if (lua_gettop(L) >= 2 && lua_isnumber(L, 2))
        arguments.mDeadline = static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    scriptResRequestLoad(arguments);
    return 0;
}

// LoadWithEncryptionKey(res [, key]) -> the script object, loaded with that cipher; or nil.
int luaLoadWithEncryptionKey(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    const HandleBase handle = scriptResHandle(L, 1);
    const bool hasKey = lua_gettop(L) >= 2 && !lua_isnil(L, 2);
    const String key = hasKey ? ScriptResourceArguments::ToText(L, 2) : String();
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info != nullptr && !info->IsLoaded()) {
        Ptr<BlowfishCipher> cipher = hasKey ? Ptr<BlowfishCipher>(new BlowfishCipher(key.c_str()))
                                            : BlowfishCipher::GetDefault();
        info->Load(cipher);
    }
    if (info == nullptr || info->PeekHandleObject() == nullptr) {
        ConsolePrintf("LoadWithEncryptionKey: the resource %s cannot be loaded\n", described.c_str());
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, handle);
    return 1;
}

// PreLoad(res, time) and PreloadAsync(res, time) -> whether the handle is not null.
int luaPreLoad(lua_State* L) {
    const HandleBase handle = scriptResHandle(L, 1);
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->Preload();
    return scriptResReturnBoolean(L, handle.GetHandleObjectInfo() != nullptr);
}

// Load(res) -> the resource's script object, loaded now; nil (reported) when it cannot be.
int luaLoad(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    return ResourceFramerFunctions::AnswerLoad(L, scriptResHandle(L, 1), described);
}

// Unload(res): the object goes unless it is locked; the record stays cached.
int luaUnload(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    return ResourceFramerFunctions::AnswerUnload(L, scriptResHandle(L, 1), described);
}

// ResourceIsLoaded(res) -> whether it is loaded; nothing loads.
int luaResourceIsLoaded(lua_State* L) {
    const HandleBase handle = scriptResHandle(L, 1);
    return scriptResReturnBoolean(L, handle.GetHandleObjectInfo() != nullptr && handle.IsLoaded());
}

// UnloadAll(): every object the cache may unload goes.
int luaUnloadAll(lua_State* L) {
    lua_settop(L, 0);
    if (HandleObjectCache* cache = HandleObjectCache::Get())
        cache->UnloadAll();
    return 0;
}

// ResourceSetNonPurgable(res, on): marks a loadable object as never evicted (or evictable).
int luaResourceSetNonPurgable(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    const HandleBase handle = scriptResHandle(L, 1);
    const bool on = lua_gettop(L) >= 2 && lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr || info->GetHandleObject() == nullptr) {
        ConsolePrintf("ResourceSetNonPurgable: the resource %s cannot be loaded\n", described.c_str());
        return 0;
    }
    info->SetNonPurgable(on);
    return 0;
}

// Revert(res [, location]) -> whether the resource was read again from its location.
int luaRevert(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    const HandleBase handle = scriptResHandle(L, 1);
    const String location = lua_gettop(L) == 2 ? ScriptResourceArguments::ToText(L, 2) : String();
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr) {
        ConsolePrintf("Revert: no resource %s\n", described.c_str());
        return scriptResReturnBoolean(L, false);
    }
    if (!location.empty()) {
        const ResourceAddress gate(location);
        const int32_t scheme = gate.GetScheme();
        const bool concrete = scheme != ResourceAddress::eScheme_None && scheme != ResourceAddress::eScheme_Locator &&
                              scheme != ResourceAddress::eScheme_Cache;
        if (!concrete || !ResourceConcreteLocation::FindByAddress(gate))
            return scriptResReturnBoolean(L, false);
    }
    // The record's own revert answers true once it tried to load again; the script learns
    // whether the object is there now.
    const bool reverted = info->Revert();
    return scriptResReturnBoolean(L, reverted && info->PeekHandleObject() != nullptr);
}

// ResourceCopy(source, destination) -> whether the resource was copied.
int luaResourceCopy(lua_State* L) {
    const String sourceText = ScriptResourceArguments::ToText(L, 1);
    const String destinationText = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    if (sourceText.empty() || destinationText.empty())
        return scriptResReturnBoolean(L, false);
    const ResourceAddress source(sourceText);
    const ResourceAddressString destination(destinationText);
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (MetaClassDescription* type = scriptResTypeOf(sourceText.StripPath()); type != nullptr && cache != nullptr) {
        const HandleBase handle = cache->GetHandle(source, type);
        return scriptResReturnBoolean(L, cache->CopyResource(handle, scriptResConcreteDestination(destination)));
    }
    // Untyped: the bytes are copied between the concrete locations.
    const ResourceAddress sourceConcrete = source.IsConcrete() ? source : source.ResolveConcrete();
    const ResourceAddress destinationAddress(destination);
    const ResourceAddress destinationConcrete =
        destinationAddress.IsConcrete() || destination.mScheme != ResourceAddress::eScheme_Locator
            ? destinationAddress
            : ResourceAddress(destination.GetResource(), ResourceAddress::eScheme_Locator).ResolveConcrete();
    Ptr<ResourceConcreteLocation> from = scriptResLocationOf(sourceConcrete);
    Ptr<ResourceConcreteLocation> to = scriptResLocationOf(destinationConcrete);
    if (destination.mScheme == ResourceAddress::eScheme_Locator && !to)
        to = from;  // a plain new name: beside its source
    if (!from || !to || destination.mScheme == ResourceAddress::eScheme_Cache)
        return scriptResReturnBoolean(L, false);
    return scriptResReturnBoolean(L, ScriptFileFunctions::CopyBytes(*from, sourceConcrete.GetResource(), *to,
                                                                    destination.GetResource()));
}

// ResourceDelete(res) -> whether the resource was deleted from its location.
int luaResourceDelete(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    HandleBase handle = scriptResHandle(L, 1);
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    HandleObjectCache* cache = HandleObjectCache::Get();
    const bool present = info != nullptr && (info->PeekHandleObject() != nullptr || info->ResourceExists());
    if (!present || cache == nullptr) {
        ConsolePrintf("ResourceDelete: no resource %s\n", described.c_str());
        return scriptResReturnBoolean(L, false);
    }
    return scriptResReturnBoolean(L, cache->DeleteResource(handle));
}

// Save(res) -> whether the object was written back to its location.
int luaSave(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    const HandleBase handle = scriptResHandle(L, 1);
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr) {
        ConsolePrintf("Save: no resource %s\n", described.c_str());
        return scriptResReturnBoolean(L, false);
    }
    return scriptResReturnBoolean(L, info->Save());
}

// SavePrefs() -> whether the preferences save started.
int luaSavePrefs(lua_State* L) {
    return scriptResReturnBoolean(L, GameEngine::SavePrefs());
}

// One line for every resource set whose own locations hold the resource, enabled or not: the
// sets that would supply it, beside the one the search finds.
void scriptResPrintSetsHolding(const Symbol& name) {
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    ResourcePatchSet::GetAll(&sets);
    for (auto& [setName, set] : sets)
        if (Ptr<ResourceConcreteLocation> location = set->LocateConcrete(name))
            ConsolePrintf("  in %s of the resource set %s\n", SymbolTable::NameOf(location->GetName()).c_str(),
                          SymbolTable::NameOf(setName).c_str());
}

// ResourcePrintLocations(mask): where each matching resource is found.
int luaResourcePrintLocations(lua_State* L) {
    const String mask = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    Map<Symbol, ResourceAddress> found;
    ResourceFinder::GetResourceAddresses(&found, &mask);
    for (const auto& [name, address] : found) {
        Ptr<ResourceConcreteLocation> holder = ResourceFinder::LocateConcrete(name);
        ConsolePrintf("%s found at %s\n", ResourceConcreteLocation::NameText(holder.Get(), name).c_str(),
                      holder ? SymbolTable::NameOf(holder->GetName()).c_str() : address.AsString().c_str());
        scriptResPrintSetsHolding(name);
    }
    return 0;
}

// ResourceGetName(res) -> the name its location stores it under, or nil.
int luaResourceGetName(lua_State* L) {
    const String described = scriptResDescribe(L, 1);
    const HandleBase handle = scriptResHandle(L, 1);
    lua_settop(L, 0);
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    const String stored = info != nullptr && info->GetHandleObject() != nullptr && info->mpLocation
                              ? info->mpLocation->GetResourceName(info->mObjectName)
                              : String();
    if (stored.empty()) {
        ConsolePrintf("ResourceGetName: no stored resource %s\n", described.c_str());
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, stored.c_str(), stored.length());
    return 1;
}

// ResourceGetNames(mask) and ResourceGetSymbols(mask): everything visible from the root.
int luaResourceGetNames(lua_State* L) {
    const String mask = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    Set<String> names;
    ResourceFinder::GetResourceNames(&names, &mask);
    scriptResPushNames(L, names);
    return 1;
}

int luaResourceGetSymbols(lua_State* L) {
    const String mask = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    Set<Symbol> names;
    ResourceFinder::GetResourceSymbols(&names, &mask);
    scriptResPushSymbols(L, names);
    return 1;
}

// The logical location named by argument 1; null (reported) when there is none.
Ptr<ResourceLogicalLocation> scriptResLogicalLocation(lua_State* L) {
    const bool named = lua_type(L, 1) == LUA_TSTRING || ScriptManager::IsSymbol(L, 1);
    Ptr<ResourceLogicalLocation> location = named ? ResourceLogicalLocation::Find(ScriptManager::ToSymbol(L, 1)) : nullptr;
    if (!location)
        ScriptManager::Report(kResScriptError, "No resource location %s\n", scriptResDescribe(L, 1).c_str());
    return location;
}

// ResourceLocationGetNames(location, mask) and ResourceLocationGetSymbols(location, mask).
int luaResourceLocationGetNames(lua_State* L) {
    Ptr<ResourceLogicalLocation> location = scriptResLogicalLocation(L);
    const String mask = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    Set<String> names;
    if (location)
        location->GetResourceNameStrings(&names, &mask);
    scriptResPushNames(L, names);
    return 1;
}

int luaResourceLocationGetSymbols(lua_State* L) {
    Ptr<ResourceLogicalLocation> location = scriptResLogicalLocation(L);
    const String mask = ScriptResourceArguments::ToText(L, 2);
    lua_settop(L, 0);
    Set<Symbol> names;
    if (location)
        location->GetResourceNames(&names, &mask);
    scriptResPushSymbols(L, names);
    return 1;
}

// ResourceAdvancePreloadBatch([count = 1]).
int luaResourceAdvancePreloadBatch(lua_State* L) {
    const int32_t count = lua_gettop(L) >= 1 && lua_isnumber(L, 1) ? ScriptManager::ToInt32(L, 1) : 1;
    lua_settop(L, 0);
    EngineFrameCounters::AdvancePreloadBatchBy(count);
    return 0;
}

}  // namespace

/// Create(address: string) -> bool
/// Makes a new, empty resource of the type its extension names. A bare name ("fresh.prop") makes
/// it in memory only (as "kvcache:fresh.prop", never unloaded); a name inside a registered
/// location ("<Game>/fresh.prop", a "file:" path in a registered folder) also writes it there.
/// Bad: an existing resource reports "Create: <address> exists already"; a "locator:" or
/// unparsable name "Create: <address> names no place to create it"; an unknown extension
/// "Create: no resource type for <address>"; a place outside the registered locations "Create:
/// no registered location holds <address>"; each gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "Create", luaCreate);
/// ResourceExists(res: resource) -> bool
/// Whether the resource exists: a bare name is searched in every registered location,
/// "kvcache:name" among the objects in memory, another address in its own location. Nothing is
/// loaded. A handle (any script object) counts as existing.
/// Bad: nil, an empty name or a value that is neither text, symbol nor table gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceExists", luaResourceExists);
/// Load(res: resource) -> resource|nil
/// Loads the resource now (the calling script waits for the read) and gives its handle, through
/// which its contents are reached (`Load("hero.prop").Health` for a property set). The name must
/// carry its extension, which gives the type. A symbol finds only a resource named before (by a
/// name or an earlier handle): `Load(Symbol("hero.prop"))` works once `Load("hero.prop")` has run.
/// Bad: a name without a known extension, a symbol of a resource never named, or a resource that
/// cannot be found or read prints "Load: the resource <res> cannot be loaded" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "Load", luaLoad);
/// LoadAsync(res: resource, [priority: integer = 0], [deadline: number = 0], [keep: number = -1],
/// [batch: integer = 0]) -> nothing
/// Queues a background load of the resource. `priority` is -1, 0 or 1 (others are held to that
/// range); `deadline` is in how many seconds it is wanted; once loaded it is kept from unloading
/// until `keep` seconds from now (-1: not kept); `batch` (from 1, the current preload batch) names
/// the preload batch that wants it. A loaded resource has its times refreshed instead.
/// Bad: a name without a known extension or a value that names no resource queues nothing,
/// quietly; arguments that are not numbers keep their defaults, except `keep`: anything but nil
/// that is no number keeps for 0 seconds.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "LoadAsync", luaLoadAsync);
/// LoadAsyncAndWait(res: resource, [priority: integer = 0], [deadline: number = 0], [keep: number = -1],
/// [batch: integer = 0]) -> nothing
/// Queues the load as `LoadAsync` does and blocks the calling script thread until it is in
/// memory; a resource already loaded does not wait.
/// Bad: a value that names no resource does not wait. Outside a script thread it prints "A
/// resource wait needs a script thread; the main script does not wait" and goes on at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "LoadAsyncAndWait", luaLoadAsyncAndWait);
/// WaitForResource(res: resource) -> nothing
/// Blocks the calling script thread until a background load already queued for the resource is
/// in memory; without one it goes on at once.
/// Bad: a value that names no resource does not wait. Outside a script thread it prints "A
/// resource wait needs a script thread; the main script does not wait" and goes on at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "WaitForResource", luaWaitForResource);
/// _LoadAsync(res: resource, [deadline: number = 0]) -> nothing
/// Queues a background load at the lowest priority (-1), wanted in `deadline` seconds, not kept.
/// Bad: a value that names no resource queues nothing, quietly.
/// Spelling: the leading underscore is part of the registered name, kept as games call it; it is
/// a low-priority `LoadAsync`.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "_LoadAsync", luaUnderscoreLoadAsync);
/// LoadWithEncryptionKey(res: resource, [key: string]) -> resource|nil
/// Loads the resource now, deciphering it with `key` (the game's own key when none is given), and
/// gives its handle. A resource loaded already is given as it is.
/// Bad: a resource that cannot be found or read prints "LoadWithEncryptionKey: the resource <res>
/// cannot be loaded" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "LoadWithEncryptionKey", luaLoadWithEncryptionKey);
/// PreLoad(res: resource, [seconds: number]) -> bool
/// Loads nothing here (loading happens on use, or through `LoadAsync`); gives true when `res` names
/// a resource by a name with a known extension, whether or not the file exists (a symbol: when
/// the resource was named before).
/// Bad: nil, a name without a known extension or a symbol of a resource never named gives false,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "PreLoad", luaPreLoad);
/// PreloadAsync(res: resource, [seconds: number]) -> bool
/// The same as `PreLoad`: loads nothing, and gives true when `res` names a resource.
/// Bad: nil or a name without a known extension gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "PreloadAsync", luaPreLoad);
/// ResourceIsLoaded(res: resource) -> bool
/// Whether the resource is in memory now; asking loads nothing.
/// Bad: a value that names no resource gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceIsLoaded", luaResourceIsLoaded);
/// UnloadAll() -> nothing
/// Unloads every resource that may go: not the locked ones, those in use by the frame being
/// drawn, or those made non-purgable. Handles stay valid and load again on use.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "UnloadAll", luaUnloadAll);
/// Unload(res: resource) -> nothing
/// Unloads the resource now unless something keeps it (a lock, non-purgable); its handle stays
/// valid and loads it again on use.
/// Bad: a resource that could not be unloaded prints "Unload: the resource <res> stays loaded"; a
/// name without a known extension, or a resource not loaded, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "Unload", luaUnload);
/// ResourceSetNonPurgable(res: resource, [on: bool = false]) -> nothing
/// Loads the resource and, with `on` true, keeps it in memory for good (`UnloadAll` and memory
/// pressure leave it); false or nothing makes it unloadable again.
/// Bad: a resource that cannot be loaded prints "ResourceSetNonPurgable: the resource <res>
/// cannot be loaded" and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceSetNonPurgable", luaResourceSetNonPurgable);
/// Revert(res: resource, [location: string]) -> bool
/// Reads the resource again from where it is stored, dropping changes made in memory; true when
/// it was read. `location`, when given, must be the address of a registered concrete location.
/// Bad: a value that names no resource prints "Revert: no resource <res>" and gives false; a
/// `location` that is no registered concrete location gives false, quietly; a stored form that
/// cannot be read gives false and keeps the object as it was.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "Revert", luaRevert);
/// ResourceCopy(source: string, destination: string) -> bool
/// Copies a resource; true when it was written. A known type is copied as that type; anything
/// else byte for byte. A destination with no location part goes beside the source; copies never
/// leave the registered locations (the copy is written to a temporary file, then renamed).
/// Bad: an empty or missing name, a source that does not exist, a destination outside the
/// registered locations, or an untyped copy into "kvcache:" gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceCopy", luaResourceCopy);
/// ResourceDelete(res: resource) -> bool
/// Deletes the resource from its location (the file goes); true when it was deleted.
/// Bad: a resource that does not exist prints "ResourceDelete: no resource <res>" and gives false;
/// one outside the registered locations cannot be named, so it gives false too.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceDelete", luaResourceDelete);
/// Save(res: resource) -> bool
/// Writes the resource's object back to where it is stored; true when it was written. The
/// preferences are saved as SavePrefs saves them: true when that save started.
/// Bad: a value that names no resource prints "Save: no resource <res>" and gives false; a resource
/// not in memory, or a write that fails, gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "Save", luaSave);
/// LoadFromJSONAndSaveAsResource(...) -> bool
/// Does nothing here; kept so that games that call it run. Always false.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "LoadFromJSONAndSaveAsResource", ScriptDebugFunctions::ReturnFalse);
/// SaveAsJSON(...) -> bool
/// Does nothing here; kept so that games that call it run. Always false.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "SaveAsJSON", ScriptDebugFunctions::ReturnFalse);
/// SavePrefs() -> bool
/// Starts saving the player's preferences to "prefs.prop" in the background; true when the save
/// started.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "SavePrefs", luaSavePrefs);
/// ResourceSetLoadingCall(function: string) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceSetLoadingCall", ScriptDebugFunctions::DoNothing);
/// ResourceGetLoadingCall() -> string
/// Does nothing here; kept so that games that call it run. Always "".
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetLoadingCall", ScriptResourceArguments::ReturnEmptyText);
/// ResourceResolveAddressToConcreteLocationID(address: string) -> symbol|nil
/// The name of the concrete location (a folder or an archive) that holds the addressed resource,
/// as a symbol.
/// Bad: an address that nothing holds, or a value that is not text, prints
/// "ResourceResolveAddressToConcreteLocationID: no location holds '<address>'" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceResolveAddressToConcreteLocationID",
                   ResourceFramerFunctions::ResourceResolveAddressToConcreteLocationID);
/// ResourceAddressGetResourceName(address: string) -> string|nil
/// The resource name of an address without its location part: "<Game>/hero.prop" gives
/// "hero.prop"; the case is kept.
/// Bad: an address that names no resource (a location alone, such as "<Game>/") prints
/// "ResourceAddressGetResourceName: '<address>' names no resource" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceAddressGetResourceName",
                   ResourceFramerFunctions::ResourceAddressGetResourceName);
/// ResourceResolveURLToConcrete(url: string) -> nil
/// Does nothing here; kept so that games that call it run. Always nil.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceResolveURLToConcrete", ScriptResourceArguments::ReturnNil);
/// ResourceGetURLAsLocal(res: resource) -> nil
/// Does nothing here; kept so that games that call it run. Always nil.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetURLAsLocal", ScriptResourceArguments::ReturnNil);
/// ResourceGetURL(res: resource) -> nil
/// Does nothing here; kept so that games that call it run. Always nil.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetURL", ScriptResourceArguments::ReturnNil);
/// ResourcePrintLocations(mask: string) -> nothing
/// Prints "<name> found at <location>" on the console for every resource whose name matches
/// `mask` (`*` any run of characters, `?` one character other than '.', case ignored), then, for
/// every resource set whose own locations hold it (enabled or not), "  in <location> of the
/// resource set <set>".
/// Bad: a missing mask matches nothing, so nothing is printed.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourcePrintLocations", luaResourcePrintLocations);
/// ResourceGetName(res: resource) -> string|nil
/// The name the resource's location stores it under, with its case as stored; the resource is
/// loaded to ask.
/// Bad: a resource that cannot be loaded, or one that lives only in memory, prints
/// "ResourceGetName: no stored resource <res>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetName", luaResourceGetName);
/// ResourceSaveManifest(name: string) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceSaveManifest", ScriptDebugFunctions::DoNothing);
/// ResourceLoadManifest(name: string) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceLoadManifest", ScriptDebugFunctions::DoNothing);
/// ResourceGetNames(mask: string) -> table
/// The names (strings, from 1, sorted) of every resource the game can reach whose name matches
/// `mask` ("*.prop"; `*` any run of characters, `?` one character other than '.', case ignored).
/// Bad: a missing or empty mask matches nothing and gives an empty table; use "*" for all.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetNames", luaResourceGetNames);
/// ResourceGetSymbols(mask: string) -> table
/// As `ResourceGetNames`, with each name as a symbol (in no useful order).
/// Bad: a missing or empty mask matches nothing and gives an empty table; use "*" for all.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceGetSymbols", luaResourceGetSymbols);
/// ResourceLocationGetNames(location: string, mask: string) -> table
/// The names (strings, from 1, sorted) of the resources that the location `location` ("<Game>/")
/// holds and that match `mask`, as in `ResourceGetNames`.
/// Bad: a location that does not exist reports "No resource location <location>" and gives an
/// empty table; a missing mask matches nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceLocationGetNames", luaResourceLocationGetNames);
/// ResourceLocationGetSymbols(location: string, mask: string) -> table
/// As `ResourceLocationGetNames`, with each name as a symbol (in no useful order).
/// Bad: a location that does not exist reports "No resource location <location>" and gives an
/// empty table; a missing mask matches nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceLocationGetSymbols", luaResourceLocationGetSymbols);
/// ResourceOpenUser(...) -> ...
/// Does nothing here; kept so that games that call it run. Gives back its own arguments.
/// Bad: any arguments are given back unchanged.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceOpenUser", ScriptDebugFunctions::Echo);
/// ResourceAdvancePreloadBatch([count: integer = 1]) -> nothing
/// Moves the preload batch counter on by `count`; the `batch` of `LoadAsync` counts from it.
/// Bad: a value that is not a number counts as 1.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourcesApi, "ResourceAdvancePreloadBatch", luaResourceAdvancePreloadBatch);
