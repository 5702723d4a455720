/*
 * Turns the waiting folders into mounted locations and runs their description scripts.
 * AddDirectory only queues a folder; AssembleResources does the work in a fixed order: mount, run
 * the scripts, let the assembly script's own function build locations and sets, check the
 * archives, enable sets and the root, then call the listeners. Failures along the way are reported
 * and collected in mbFailed while the rest goes on. Folders are used up by an assembly, but
 * configurations and the mount counter carry over to the next one.
 */
#include "script/framer/ResourceFramer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "os/files/PlatformFileSystem.h"
#include "resource/archive/KVArchive2.h"
#include "resource/archive/ResourceLocation_KVArchive.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory_Local.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/runtime/ScriptManager.h"
#include "script/framer/ResourceSetRequests.h"

namespace {

ResourceFramer* gpFramer = nullptr;

// Wider than the Lua files alone: a folder whose only match has another extension is still
// mounted, though none of its files is run.
const String kDescriptionMask("_res*");

struct DescriptionFile {
    String mFileName;
    String mFolder;  // ends in '/'
};

struct FolderListing {
    std::vector<String> mNames;
};

// Callback of PlatformListFolder; `user` must be the FolderListing handed over with it.
void CollectDescriptionName(const char* name, bool isFolder, void* user) {
    const String fileName(name);
    if (!isFolder && ResourceLogicalLocation::MatchesMask(fileName, &kDescriptionMask))
        static_cast<FolderListing*>(user)->mNames.push_back(fileName);
}

// The registered directory of `folder` when it is no folder on disk (a cloud location's
// files, say), else null: such a folder is listed and mounted through that object.
Ptr<ResourceDirectory> RegisteredVirtualFolder(const String& folder) {
    Ptr<ResourceDirectory> directory =
        ResourceDirectory::FindRegistered(ResourceAddress(folder, ResourceAddress::eScheme_File));
    if (!directory || dynamic_cast<ResourceDirectory_Local*>(directory.Get()) != nullptr)
        return nullptr;
    return directory;
}

void ListVirtualFolder(ResourceDirectory& directory, FolderListing* pOut) {
    Set<String> names;
    if (!directory.GetResourceNames(&names, &kDescriptionMask))
        return;
    for (const String& name : names)
        pOut->mNames.push_back(name);
}

// Looks at the last dot only and compares case exactly: "_res.a.lua" passes, "_res.LUA" does not.
bool HasLuaExtension(const String& fileName) {
    const char* dot = std::strrchr(fileName.c_str(), '.');
    return dot != nullptr && std::strcmp(dot + 1, "lua") == 0;
}

// Gives each folder one spelling, so that the set of waiting folders sees duplicates: "data\maps"
// and "data/maps/" both become "data/maps/". An empty path becomes "/".
String WithTrailingSlash(const String& path) {
    String folder(path);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    if (folder.empty() || folder[folder.length() - 1] != '/')
        folder += '/';
    return folder;
}

// Sets a global of the main state to a Lua string: names reach the scripts as values only.
void SetGlobalString(lua_State* L, const char* name, const String& value) {
    // The raw set bypasses any metatable a script has put on the globals table. At that point the
    // table lies below the key and the value, hence index -3.
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_pushlstring(L, value.c_str(), value.length());
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void SetGlobalTrue(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_pushboolean(L, true);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace

void ResourceFramer::Create() {
    if (gpFramer == nullptr)
        gpFramer = new ResourceFramer();
}

void ResourceFramer::Destroy() {
    delete gpFramer;
    gpFramer = nullptr;
}

ResourceFramer* ResourceFramer::Get() {
    return gpFramer;
}

void ResourceFramer::AddDirectory(const String& path) {
    mDirectories.insert(WithTrailingSlash(path));
}

bool ResourceFramer::IsDirectoryWaiting(const String& path) const {
    return mDirectories.contains(WithTrailingSlash(path));
}

ResourceFramer::ResourceLocationConfiguration* ResourceFramer::AddConfiguration(
    const ResourceLocationConfiguration& configuration) {
    // A later addition may grow the array, so the returned pointer is for immediate use.
    return mConfigurations.AddElement(configuration);  // grows by max(10, capacity)
}

const ResourceFramer::ResourceLocationConfiguration* ResourceFramer::FindConfiguration(const String& name) const {
    // Names are not checked for duplicates when added; of two equal ones the earlier is found.
    for (const ResourceLocationConfiguration& configuration : mConfigurations) {
        if (configuration.name == name)
            return &configuration;
    }
    return nullptr;
}

namespace {

// Built on first use, so a listener can be added during static initialisation and before the
// framer exists.
std::vector<void (*)()>& AssembledListeners() {
    static std::vector<void (*)()> sListeners;
    return sListeners;
}

// What a game maker does about a description script written as plain Lua: the engine runs only
// scripts enciphered with the build's data key.
void ReportPlainDescription(const String& path) {
    ConsolePrintf("Playhost: %s is plain Lua, and the engine runs only scripts enciphered with the build's data "
                  "key: encipher it with the build's tool, playhost_encipher_script <source.lua> %s "
                  "(build/<build>/Engine/Tools/; a CMake game does it with playhost_encipher_scripts, "
                  "docs/making-a-game.md)\n",
                  path.c_str(), path.c_str());
}

}  // namespace

void ResourceFramer::AddAssembledListener(void (*listener)()) {
    std::vector<void (*)()>& listeners = AssembledListeners();
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

bool ResourceFramer::AssembleResources() {
    // 1-3: mount every waiting folder that holds description files; collect the Lua ones.
    std::vector<DescriptionFile> files;
    for (const String& folder : mDirectories) {
        FolderListing listing;
        const Ptr<ResourceDirectory> virtualFolder = RegisteredVirtualFolder(folder);
        if (virtualFolder)
            ListVirtualFolder(*virtualFolder, &listing);
        else
            PlatformListFolder(folder.c_str(), &CollectDescriptionName, &listing);
        // A folder without matches takes no mount number, and it is dropped from the waiting set
        // all the same.
        if (listing.mNames.empty())
            continue;
        char mountName[48];
        // The counter is never reset, so a later assembly does not reuse a name. The first is
        // "<GameDataMountPoint0>/", and even a ten-digit number needs only 32 of the 48 bytes.
        std::snprintf(mountName, sizeof(mountName), "<GameDataMountPoint%u>/", mNextMountIndex++);
        if (virtualFolder)
            ResourceConcreteLocation_Directory::CreateForDirectory(Symbol(mountName), virtualFolder);
        else
            ResourceConcreteLocation_Directory::Create(Symbol(mountName), folder, false);
        std::sort(listing.mNames.begin(), listing.mNames.end(),
                  [](const String& a, const String& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
        for (const String& name : listing.mNames) {
            if (HasLuaExtension(name))
                files.push_back({name, folder});
        }
    }
    // Cleared before any script runs, so a folder that a script hands over during this assembly
    // waits for the next one.
    mDirectories.clear();
    // Description files run in byte order of their names; equal names in folder order.
    std::stable_sort(files.begin(), files.end(), [](const DescriptionFile& a, const DescriptionFile& b) {
        return std::strcmp(a.mFileName.c_str(), b.mFileName.c_str()) < 0;
    });

    // 4-6: the scripts' world runs the assembly script, then each description file.
    const bool ownState = !ScriptManager::IsInitialized();
    // Without a running scripts' world a temporary one is opened here and shut down near the end;
    // one that was already running is left running.
    if (ownState)
        ScriptManager::Initialize(false, false);
    ScriptManager::RunString(String(GetAssemblyScript()));
    mDescriptionCount = 0;
    mbFailed = false;
    if (lua_State* L = ScriptManager::GetState()) {
        for (const DescriptionFile& file : files) {
            // Set again before each file, so what an earlier description did to these globals does
            // not reach the next one.
            SetGlobalString(L, "_currentDirectory", file.mFolder);
            SetGlobalString(L, "_currentFile", file.mFileName);
            SetGlobalTrue(L, "_registerCollections");
            const String path = file.mFolder + file.mFileName;
            ++mDescriptionCount;
            String error;
            // A failed script is reported and the loop goes on, so one bad description does not
            // keep the others from running.
            if (!ScriptManager::RunFile(path, &error)) {
                ScriptManager::Report("ScriptError", "ScriptError: the description script %s failed (%s)\n", path.c_str(),
                                      error.c_str());
                // Compares the 12 characters of the prefix, so this depends on the wording of
                // RunFile's error text.
                if (std::strncmp(error.c_str(), "Unencrypted:", 12) == 0)
                    ReportPlainDescription(path);
                mbFailed = true;
            }
        }
    }

    // 7-10: the assembly proper, the sets that waited for locations, the root.
    ResourceSetRequests& sets = GetResourceSetRequests();
    sets.CollectPendingSets();
    // Marks where the configurations added by the call below begin. With 5 stored before and 2
    // added, CheckArchives visits indices 5 and 6 and does not repeat the older ones.
    const int32_t firstNew = mConfigurations.GetSize();
    if (ScriptManager::IsGlobalFunction(String("AssembleResources")))
        ScriptManager::CallGlobalFunction(String("AssembleResources"));
    CheckArchives(firstNew);
    sets.EnablePendingSets();
    // The root is activated after the pending sets have been enabled; when no such location exists
    // the step is skipped.
    if (Ptr<ResourceLogicalLocation> root = ResourceLogicalLocation::Find(Symbol("<>")))
        root->Activate();
    // This comes before the listeners, so a listener cannot count on a scripts' world being there.
    if (ownState)
        ScriptManager::Shutdown();
    for (void (*listener)() : AssembledListeners())
        listener();
    return !mbFailed;
}

// Each archive the new configurations name must be mounted with its index read: a game
// whose archive was deleted or damaged has none of its scripts, and would idle on a black
// window for the want of them.
void ResourceFramer::CheckArchives(int32_t firstConfiguration) {
    for (int32_t i = firstConfiguration; i < mConfigurations.GetSize(); ++i) {
        for (const String& path : mConfigurations[i].gameDataArchives) {
            // Archives are looked up by bare file name: "data/pc/a.bin" is searched as "a.bin". A
            // path without '/' is used whole.
            const char* slash = std::strrchr(path.c_str(), '/');
            const String fileName(slash != nullptr ? slash + 1 : path.c_str());
            Ptr<ResourceLocation_KVArchive> location = ResourceLocation_KVArchive::FindByFileName(fileName);
            // A missing location and a location without an archive get the same report, and the
            // loop then moves on to the next path.
            KVArchive2* archive = location ? location->GetArchive() : nullptr;
            if (archive == nullptr) {
                ReportArchiveFailure(path, "cannot be found or opened");
                continue;
            }
            // The outcome is read from IsLoaded afterwards, which tells an archive that opened but
            // has no usable index from one that never opened.
            archive->EnsureLoaded(nullptr);
            if (!archive->IsLoaded())
                ReportArchiveFailure(path, "cannot be read: it is damaged or cut short");
        }
    }
}

void ResourceFramer::ReportArchiveFailure(const String& archive, const char* reason) {
    ScriptManager::Report("ScriptError", "ScriptError: the game-data archive %s %s\n", archive.c_str(), reason);
    // Stays set until the next assembly resets it, so a later success does not hide an earlier
    // failure.
    mbFailed = true;
}
