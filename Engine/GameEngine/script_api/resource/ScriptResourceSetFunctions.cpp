#include "script_api/resource/ScriptResourceSetFunctions.h"

#include <lua.hpp>

#include <filesystem>
#include <system_error>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/console/ConsoleBase.h"
#include "core/text/Symbol.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourcePatchSet.h"
#include "script/runtime/ScriptManager.h"
#include "script/sleep/ScriptSleepHandler.h"
#include "script/framer/ResourceFramer.h"
#include "script/framer/ResourceFramerFunctions.h"
#include "script_api/engine/ScriptDebugFunctions.h"
#include "script_api/resource/ScriptResourceArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceSetsApi, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceLocationsApi, nullptr);

int32_t ScriptResourceSetFunctions::CacheModeOfWord(const char* word) {
    if (word == nullptr)
        return ResourceLocation_KVArchive::eCacheMode_None;
    const Symbol mode(word);
    if (mode == Symbol("mem"))
        return ResourceLocation_KVArchive::eCacheMode_Memory;
    if (mode == Symbol("hddsync"))
        return ResourceLocation_KVArchive::eCacheMode_DiskSync;
    if (mode == Symbol("hddasync"))
        return ResourceLocation_KVArchive::eCacheMode_DiskAsync;
    return ResourceLocation_KVArchive::eCacheMode_None;
}

namespace {

constexpr const char* kSetScriptError = "ScriptError";

// Waits until an archive's cache fill is over.
class ScriptArchiveCacheWait : public ScriptSleepHandler {
public:
    explicit ScriptArchiveCacheWait(const Ptr<ResourceLocation_KVArchive>& archive) : mpArchive(archive) {}
    void Poll() override {
        if (!mpArchive || !mpArchive->IsCachingPending())
            mbFinished = true;
    }
    void Abandon() override { mbFinished = true; }

private:
    Ptr<ResourceLocation_KVArchive> mpArchive;
};

Symbol scriptSetName(lua_State* L, int index) {
    const bool named = lua_type(L, index) == LUA_TSTRING || ScriptManager::IsSymbol(L, index);
    return named ? ScriptManager::ToSymbol(L, index) : Symbol();
}

// The set named by argument 1; null for an unknown one.
Ptr<ResourcePatchSet> scriptSetAt(lua_State* L) {
    const Symbol name = scriptSetName(L, 1);
    return name == Symbol() ? nullptr : ResourcePatchSet::Find(name);
}

int scriptSetReturnBoolean(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

// ResourceSetChangePriority(set, priority): used at the set's next enabling.
int luaResourceSetChangePriority(lua_State* L) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    if (set && lua_isnumber(L, 2))
        set->SetPriority(ScriptManager::ToInt32(L, 2));
    lua_settop(L, 0);
    return 0;
}

int luaResourceSetExists(lua_State* L) {
    return scriptSetReturnBoolean(L, scriptSetAt(L) != nullptr);
}

int luaResourceSetEnabled(lua_State* L) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    if (!set)
        ConsolePrintf("ResourceSetEnabled: no resource set %s\n", ScriptManager::ToString(L, 1).c_str());
    return scriptSetReturnBoolean(L, set && set->IsEnabled());
}

// One flag of the set; nothing (reported) for an unknown set.
int scriptSetFlag(lua_State* L, uint32_t flag) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    if (!set) {
        ScriptManager::Report(kSetScriptError, "No resource set %s\n", ScriptManager::ToString(L, 1).c_str());
        lua_settop(L, 0);
        return 0;
    }
    return scriptSetReturnBoolean(L, (set->Flags() & flag) != 0);
}

int luaResourceSetIsBootable(lua_State* L) {
    return scriptSetFlag(L, ResourcePatchSet::eFlag_Bootable);
}
int luaResourceSetIsDynamic(lua_State* L) {
    return scriptSetFlag(L, ResourcePatchSet::eFlag_Dynamic);
}
int luaResourceSetIsSticky(lua_State* L) {
    return scriptSetFlag(L, ResourcePatchSet::eFlag_Sticky);
}

// ResourceSetDisable(set, force) -> whether it was disabled; nil for an unknown set.
int luaResourceSetDisable(lua_State* L) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    const bool force = lua_gettop(L) >= 2 && lua_toboolean(L, 2) != 0;
    if (!set) {
        ScriptManager::Report(kSetScriptError, "No resource set %s\n", ScriptManager::ToString(L, 1).c_str());
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    return scriptSetReturnBoolean(L, set->Disable(force));
}

// ResourceSetResourceExists(set, name) -> whether the set's own locations hold it.
int luaResourceSetResourceExists(lua_State* L) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    const Symbol name = lua_gettop(L) >= 2 ? ScriptManager::ToSymbol(L, 2) : Symbol();
    if (!set) {
        ScriptManager::Report(kSetScriptError, "No resource set %s\n", ScriptManager::ToString(L, 1).c_str());
        return scriptSetReturnBoolean(L, true);
    }
    return scriptSetReturnBoolean(L, set->LocateAddress(name) != ResourceAddress());
}

// ResourceSetResourceGetLocationID(set, name) -> the holding location's name, or nil.
int luaResourceSetResourceGetLocationID(lua_State* L) {
    Ptr<ResourcePatchSet> set = scriptSetAt(L);
    const Symbol name = lua_gettop(L) >= 2 ? ScriptManager::ToSymbol(L, 2) : Symbol();
    Ptr<ResourceConcreteLocation> location = set ? set->LocateConcrete(name) : nullptr;
    if (!location) {
        ScriptManager::Report(kSetScriptError, "No location of set %s holds %s\n", ScriptManager::ToString(L, 1).c_str(),
                              ScriptManager::ToString(L, 2).c_str());
        return ScriptResourceArguments::ReturnNil(L);
    }
    lua_settop(L, 0);
    ScriptManager::PushSymbol(L, location->GetName());
    return 1;
}

// ResourceSetGetAll(filter, dynamicOnly, bootableOnly, stickyOnly) -> {Symbol, ...}.
int luaResourceSetGetAll(lua_State* L) {
    const String filter = ScriptResourceArguments::ToText(L, 1);
    uint32_t required = 0;
    if (lua_toboolean(L, 2))
        required |= ResourcePatchSet::eFlag_Dynamic;
    if (lua_toboolean(L, 3))
        required |= ResourcePatchSet::eFlag_Bootable;
    if (lua_toboolean(L, 4))
        required |= ResourcePatchSet::eFlag_Sticky;
    lua_settop(L, 0);
    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    if (filter.empty())
        ResourcePatchSet::GetAll(&sets);
    lua_newtable(L);
    int key = 1;
    for (auto& [name, set] : sets) {
        if ((set->Flags() & required) != required)
            continue;
        ScriptManager::PushSymbol(L, name);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// ResourceSetDefaultLocation(name): a registered concrete location becomes the default.
int luaResourceSetDefaultLocation(lua_State* L) {
    String name = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::Find(Symbol(name.c_str())))
        ResourceFinder::SetDefaultLocation(location);
    return 0;
}

// ResourceAchiveFind(pattern) -> the archives' file names that match.
int luaResourceAchiveFind(lua_State* L) {
    const String pattern = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    Set<String> names;
    ResourceLocation_KVArchive::FindMatching(pattern, &names);
    lua_createtable(L, static_cast<int>(names.size()), 0);
    int key = 1;
    for (const String& name : names) {
        lua_pushlstring(L, name.c_str(), name.length());
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

Ptr<ResourceLocation_KVArchive> scriptSetArchiveAt(lua_State* L) {
    const String fileName = ScriptResourceArguments::ToText(L, 1);
    return fileName.empty() ? nullptr : ResourceLocation_KVArchive::FindByFileName(fileName);
}

int luaResourceArchiveIsActive(lua_State* L) {
    Ptr<ResourceLocation_KVArchive> archive = scriptSetArchiveAt(L);
    return scriptSetReturnBoolean(L, archive && archive->IsActive());
}

// The wait on the cache fill of the archive of argument 1 (the stack cleared), or null when
// nothing is to wait for. The archive's reference ends here, before the caller yields (a
// yield leaves by a long jump, which runs no destructor).
ScriptArchiveCacheWait* scriptSetStartCacheWait(lua_State* L) {
    Ptr<ResourceLocation_KVArchive> archive = scriptSetArchiveAt(L);
    lua_settop(L, 0);
    if (!archive || !archive->IsCachingPending())
        return nullptr;
    if (ScriptManager::GetCurrentThread(L) == nullptr) {
        ConsolePrintf("ResourceArchiveWaitForCaching needs a script thread; the main script does not wait\n");
        return nullptr;
    }
    return new ScriptArchiveCacheWait(archive);
}

// ResourceArchiveWaitForCaching(fileName): the thread waits until the archive's cache fill ends.
int luaResourceArchiveWaitForCaching(lua_State* L) {
    ScriptArchiveCacheWait* wait = scriptSetStartCacheWait(L);
    if (wait == nullptr)
        return 0;
    ScriptManager::SleepOnHandler(L, wait);
    return lua_yield(L, 0);
}

// ResourceArchiveSetCacheMode(fileName, mode).
int luaResourceArchiveSetCacheMode(lua_State* L) {
    Ptr<ResourceLocation_KVArchive> archive = scriptSetArchiveAt(L);
    const int32_t mode = ScriptResourceSetFunctions::CacheModeOfWord(lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr);
    const String described = ScriptManager::ToString(L, 1);
    lua_settop(L, 0);
    if (mode == ResourceLocation_KVArchive::eCacheMode_None) {
        ScriptManager::Report(kSetScriptError, "ResourceArchiveSetCacheMode: unknown cache mode\n");
        return 0;
    }
    if (!archive) {
        ScriptManager::Report(kSetScriptError, "No archive %s\n", described.c_str());
        return 0;
    }
    archive->SetCacheMode(mode);
    return 0;
}

// ResourceLocationInjectIntoResourceSystem(path) -> whether the directory joined the game data.
// Only an existing folder joins: no folder is made for a script.
int luaResourceLocationInjectIntoResourceSystem(lua_State* L) {
    const String path = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    ResourceFramer* framer = ResourceFramer::Get();
    std::error_code error;
    const bool folder = !path.empty() && std::filesystem::is_directory(path.c_str(), error);
    if (!folder)
        ScriptManager::Report(kSetScriptError, "ResourceLocationInjectIntoResourceSystem: no folder %s\n", path.c_str());
    if (!folder || framer == nullptr || !ResourceDirectory::CreateForPath(path, false)) {
        lua_pushboolean(L, false);
        return 1;
    }
    framer->AddDirectory(path);
    framer->AssembleResources();
    lua_pushboolean(L, true);
    return 1;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "RegisterResourceDescriptionWithEngine",
                   ResourceFramerFunctions::RegisterResourceDescriptionWithEngine);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeLegacySubproject", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeSubprojects", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeWritebackCache", ScriptDebugFunctions::Echo);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetCreate", ResourceFramerFunctions::ResourceSetCreate);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetChangePriority", luaResourceSetChangePriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetMapLocation", ResourceFramerFunctions::ResourceSetMapLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetExists", luaResourceSetExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetEnabled", luaResourceSetEnabled);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsBootable", luaResourceSetIsBootable);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsDynamic", luaResourceSetIsDynamic);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsSticky", luaResourceSetIsSticky);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetEnable", ResourceFramerFunctions::ResourceSetEnable);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetDisable", luaResourceSetDisable);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceExists", luaResourceSetResourceExists);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceGetURL", ScriptResourceArguments::ReturnNil);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceGetLocationID", luaResourceSetResourceGetLocationID);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetGetAll", luaResourceSetGetAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetDefaultLocation", luaResourceSetDefaultLocation);

KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateConcreteDirectoryLocation",
                   ResourceFramerFunctions::ResourceCreateConcreteDirectoryLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateConcreteArchiveLocation",
                   ResourceFramerFunctions::ResourceCreateConcreteArchiveLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceAchiveFind", luaResourceAchiveFind);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveIsActive", luaResourceArchiveIsActive);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveWaitForCaching", luaResourceArchiveWaitForCaching);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveSetCacheMode", luaResourceArchiveSetCacheMode);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateLogicalLocation",
                   ResourceFramerFunctions::ResourceCreateLogicalLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceExistsLogicalLocation",
                   ResourceFramerFunctions::ResourceExistsLogicalLocation);
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceLocationInjectIntoResourceSystem",
                   luaResourceLocationInjectIntoResourceSystem);
