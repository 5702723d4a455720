#include "script_api/resource/ScriptResourceSetFunctions.h"

#include "app/services/DiskCache.h"

#include <lua.hpp>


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

/// Resource sets layer the game's data: a set is a named, prioritised list of mappings, each
/// hanging one location (a folder or an archive) under a logical location such as "<>" (the
/// root every search starts from). Enabling a set puts its mappings into the search, a higher
/// priority first; disabling takes them out, unloading what they provided. Create one with
/// `ResourceSetCreate`, add mappings with `ResourceSetMapLocation`, then `ResourceSetEnable`; the
/// enabled sets are recorded in the preferences.
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceSetsApi, nullptr);
/// The locations resources are read from: concrete ones (a folder, an archive file) and logical
/// ones (named like "<Game>/"), into which resource sets map the concrete ones. Archives can be
/// kept in memory or copied to a disk cache (`ResourceArchiveSetCacheMode`). Most games make
/// their locations in their description files; `ResourceLocationInjectIntoResourceSystem` adds a
/// folder of game data while the game runs.
KV_SCRIPT_LIBRARY(gScriptLibrary_ResourceLocationsApi, nullptr);

int32_t ScriptResourceSetFunctions::CacheModeOfWord(const char* word) {
    return word == nullptr ? ResourceLocation_KVArchive::eCacheMode_None : CacheModeOfName(Symbol(word));
}

int32_t ScriptResourceSetFunctions::CacheModeOfName(const Symbol& mode) {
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
// there is no such archive. An archive with no fill pending still waits until the next check,
// so the thread always goes on after the script update. The archive's reference ends here,
// before the caller yields (a yield leaves by a long jump, which runs no destructor).
ScriptArchiveCacheWait* scriptSetStartCacheWait(lua_State* L) {
    Ptr<ResourceLocation_KVArchive> archive = scriptSetArchiveAt(L);
    lua_settop(L, 0);
    if (!archive)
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
    const bool named = lua_type(L, 2) == LUA_TSTRING || ScriptManager::IsSymbol(L, 2);
    const int32_t mode = named ? ScriptResourceSetFunctions::CacheModeOfName(ScriptManager::ToSymbol(L, 2))
                               : ResourceLocation_KVArchive::eCacheMode_None;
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
    // A synchronous copy the archive just asked for is finished before the script goes on.
    if (DiskCache* cache = DiskCache::Get())
        cache->Update();
    return 0;
}

// ResourceLocationInjectIntoResourceSystem(path) -> whether the directory joined the game data.
// A folder that does not exist yet is made.
int luaResourceLocationInjectIntoResourceSystem(lua_State* L) {
    const String path = ScriptResourceArguments::ToText(L, 1);
    lua_settop(L, 0);
    ResourceFramer* framer = ResourceFramer::Get();
    if (path.empty() || framer == nullptr || !ResourceDirectory::CreateForPath(path, true)) {
        ScriptManager::Report(kSetScriptError, "ResourceLocationInjectIntoResourceSystem: no folder %s\n", path.c_str());
        lua_pushboolean(L, false);
        return 1;
    }
    framer->AddDirectory(path);
    framer->AssembleResources();
    lua_pushboolean(L, true);
    return 1;
}

}  // namespace

/// RegisterResourceDescriptionWithEngine(description: table) -> nothing
/// Stores a resource description for the assembly of game data, as description files call it.
/// Fields read: text `name`, `setName`, `descriptionFilenameOverride`, `logicalName`,
/// `logicalDestination`, `localDir`, `enableMode`, `version`, `gameDataName`, `gameDataEnableMode`;
/// whole numbers `priority`, `descriptionPriority`, `gameDataPriority`; flags `localDirIncludeBase`,
/// `localDirRecurse`; tables of strings `localDirIncludeOnly`, `localDirExclude`, `gameDataArchives`.
/// Bad: unknown fields are ignored; a value that is not a table stores an empty description.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "RegisterResourceDescriptionWithEngine",
                   ResourceFramerFunctions::RegisterResourceDescriptionWithEngine);
/// ResourceInitializeLegacySubproject(...) -> ...
/// Does nothing here; kept so that games that call it run. Gives back its own arguments.
/// Bad: any arguments are given back unchanged.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeLegacySubproject", ScriptDebugFunctions::Echo);
/// ResourceInitializeSubprojects(...) -> ...
/// Does nothing here; kept so that games that call it run. Gives back its own arguments.
/// Bad: any arguments are given back unchanged.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeSubprojects", ScriptDebugFunctions::Echo);
/// ResourceInitializeWritebackCache(...) -> ...
/// Does nothing here; kept so that games that call it run. Gives back its own arguments.
/// Bad: any arguments are given back unchanged.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceInitializeWritebackCache", ScriptDebugFunctions::Echo);
/// ResourceSetCreate(name: string, [priority: integer = 0], [dynamic: bool = true],
/// [bootable: bool = false], [sticky: bool = false]) -> nothing
/// Makes a disabled resource set. `bootable`: its enabled state is part of the saved game;
/// `sticky`: it is recorded in the preferences while enabled; `dynamic` is only reported to
/// scripts. A set of that name that exists already is left as it is.
/// Bad: nil or an empty name makes nothing; a non-number priority counts as 0; `dynamic` given as
/// nil counts as false; a set that cannot be made prints "Resource set-up: the set <name> could not
/// be made".
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetCreate", ResourceFramerFunctions::ResourceSetCreate);
/// ResourceSetChangePriority(set: string, priority: integer) -> nothing
/// Changes the set's priority; it takes effect the next time the set is enabled.
/// Bad: an unknown set or a priority that is not a number does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetChangePriority", luaResourceSetChangePriority);
/// ResourceSetMapLocation(set: string, destination: string, source: string) -> nothing
/// Adds to the set a mapping of the location `source` ("<Extra>") under the logical location
/// `destination` ("<>" for the root); it takes effect the next time the set is enabled.
/// Bad: an unknown set prints "Resource set-up: mapping of an unknown set <set>" and adds nothing; a
/// name that is neither text nor a symbol reports "Symbol expected, got <type>".
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetMapLocation", ResourceFramerFunctions::ResourceSetMapLocation);
/// ResourceSetExists(set: string) -> bool
/// Whether a resource set of that name exists.
/// Bad: a value that is neither text nor a symbol gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetExists", luaResourceSetExists);
/// ResourceSetEnabled(set: string) -> bool
/// Whether the set is enabled now.
/// Bad: an unknown set prints "ResourceSetEnabled: no resource set <set>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetEnabled", luaResourceSetEnabled);
/// ResourceSetIsBootable(set: string) -> bool
/// Whether the set was made bootable: its enabled state belongs to the saved game.
/// Bad: an unknown set reports "No resource set <set>" and gives no value (nil).
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsBootable", luaResourceSetIsBootable);
/// ResourceSetIsDynamic(set: string) -> bool
/// Whether the set was made dynamic (a mark for scripts; it changes nothing in the engine).
/// Bad: an unknown set reports "No resource set <set>" and gives no value (nil).
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsDynamic", luaResourceSetIsDynamic);
/// ResourceSetIsSticky(set: string) -> bool
/// Whether the set was made sticky: recorded in the preferences while enabled.
/// Bad: an unknown set reports "No resource set <set>" and gives no value (nil).
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetIsSticky", luaResourceSetIsSticky);
/// ResourceSetEnable(set: string, [priority: integer]) -> nothing
/// Enables the set at once, with `priority` when given; resources loaded already stay as they
/// are. A set whose locations do not exist yet waits and is enabled after the next assembly of
/// game data.
/// A set enabled already is left as it is (its priority too).
/// Bad: an unknown set prints "Resource set-up: enabling of an unknown set <set>" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetEnable", ResourceFramerFunctions::ResourceSetEnable);
/// ResourceSetDisable(set: string, [force: bool = false]) -> bool|nil
/// Disables the set, first unloading the resources it provided; true when it is disabled. Without
/// `force` it refuses (false, the set unchanged, the resources that stay loaded named on the
/// console) while some of them cannot be unloaded.
/// Bad: an unknown set reports "No resource set <set>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetDisable", luaResourceSetDisable);
/// ResourceSetResourceExists(set: string, name: string) -> bool
/// Whether one of the set's own locations holds the resource `name` (case ignored), whether the set
/// is enabled or not.
/// Bad: an unknown set reports "No resource set <set>" and gives true, not false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceExists", luaResourceSetResourceExists);
/// ResourceSetResourceGetURL(set: string, name: string) -> nil
/// Does nothing here; kept so that games that call it run. Always nil.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceGetURL", ScriptResourceArguments::ReturnNil);
/// ResourceSetResourceGetLocationID(set: string, name: string) -> symbol|nil
/// The name (a symbol) of the location among the set's own that holds the resource `name`.
/// Bad: an unknown set, or a resource none of its locations holds, reports "No location of set
/// <set> holds <name>" and gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetResourceGetLocationID", luaResourceSetResourceGetLocationID);
/// ResourceSetGetAll([filter: string], [dynamicOnly: bool], [bootableOnly: bool],
/// [stickyOnly: bool]) -> table
/// The names (symbols, from 1) of every resource set, only those with each flag asked for.
/// Bad: a non-empty `filter` gives an empty table: filtering by name is not done here, so pass ""
/// or nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetGetAll", luaResourceSetGetAll);
/// ResourceSetDefaultLocation(location: string) -> nothing
/// Makes a registered concrete location ("<Game>/"; backslashes count as slashes) the default
/// location; nothing here reads it yet.
/// Bad: a location that is not registered leaves the default as it was, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceSetsApi, "ResourceSetDefaultLocation", luaResourceSetDefaultLocation);

/// ResourceCreateConcreteDirectoryLocation(name: string, path: string) -> bool
/// Registers the existing folder `path` as the concrete location `name` ("<Mods>/"); true when it
/// is registered. A location of that name that exists already gives true, whatever its folder.
/// Bad: a folder that does not exist (none is made) or a path too long prints a console line and
/// gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateConcreteDirectoryLocation",
                   ResourceFramerFunctions::ResourceCreateConcreteDirectoryLocation);
/// ResourceCreateConcreteArchiveLocation(name: string, archive: string, holder: string,
/// [mode: string]) -> nothing
/// Registers the archive file `archive`, found in the location `holder`, as the location `name`;
/// its resources become reachable once a set maps it. `mode` "mem" (case ignored) keeps the
/// archive in memory once enabled; other cache modes are set with `ResourceArchiveSetCacheMode`.
/// Bad: a name in use reports "Archive location <name> exists already", a holder that does not
/// exist "No location <holder> holds archives", an archive that cannot be opened "Cannot open the
/// archive <archive>"; nothing is made.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateConcreteArchiveLocation",
                   ResourceFramerFunctions::ResourceCreateConcreteArchiveLocation);
/// ResourceAchiveFind(pattern: string) -> table
/// The file names (strings, from 1, sorted) of the registered archives whose name matches
/// `pattern` ("*.kvarch"; `*` any run, `?` one character other than '.', case ignored).
/// Bad: a missing pattern matches nothing and gives an empty table.
/// Spelling: "Achive" is missing an "r"; the name is kept as games call it and means
/// ResourceArchiveFind.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceAchiveFind", luaResourceAchiveFind);
/// ResourceArchiveIsActive(archive: string) -> bool
/// Whether the archive with that file name (matched byte for byte, case included) is in use: a
/// set that maps it is enabled.
/// Bad: an unknown or empty file name gives false, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveIsActive", luaResourceArchiveIsActive);
/// ResourceArchiveWaitForCaching(archive: string) -> nothing
/// Blocks the calling script thread until the archive's copy into its cache (see
/// `ResourceArchiveSetCacheMode`) is over; with none pending it goes on after the next script
/// update.
/// Bad: an unknown archive does not wait. Outside a script thread it prints
/// "ResourceArchiveWaitForCaching needs a script thread; the main script does not wait".
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveWaitForCaching", luaResourceArchiveWaitForCaching);
/// ResourceArchiveSetCacheMode(archive: string, mode: string) -> nothing
/// Sets how the archive with that file name is cached: "mem" in memory, "hddsync" copied to the
/// disk cache while reads wait, "hddasync" copied in the background (case ignored). A "hddsync"
/// copy is finished when the call returns.
/// Bad: another mode reports "ResourceArchiveSetCacheMode: unknown cache mode"; an unknown archive
/// reports "No archive <archive>"; neither changes anything.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceArchiveSetCacheMode", luaResourceArchiveSetCacheMode);
/// ResourceCreateLogicalLocation(name: string) -> nothing
/// Makes the logical location `name` ("<Extra>"), into which sets can map locations; a name in
/// use is left as it is.
/// Bad: a name that is neither text nor a symbol reports "Symbol expected, got <type>"; nil makes
/// a location with the empty name.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceCreateLogicalLocation",
                   ResourceFramerFunctions::ResourceCreateLogicalLocation);
/// ResourceExistsLogicalLocation(name: string) -> bool
/// Whether a logical location of that name exists.
/// Bad: a value that is neither text nor a symbol reports "Symbol expected, got <type>" and gives
/// false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceExistsLogicalLocation",
                   ResourceFramerFunctions::ResourceExistsLogicalLocation);
/// ResourceLocationInjectIntoResourceSystem(path: string) -> bool
/// Adds the folder `path` to the game data, making it when it does not exist, and assembles the
/// resources again (its description files run); true when it joined.
/// Bad: an empty or too long path reports "ResourceLocationInjectIntoResourceSystem: no folder
/// <path>" and gives false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ResourceLocationsApi, "ResourceLocationInjectIntoResourceSystem",
                   luaResourceLocationInjectIntoResourceSystem);
