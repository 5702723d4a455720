/*
 * Keeps a process-wide registry with one shared directory object per folder address, and supplies
 * the directory operations that can be built from the virtual ones: bulk deletion, recursive
 * listing, copying and deferred streams. The registry is read and changed under sRegistryLock,
 * while refreshes and the final release run after the lock is let go. Its references keep
 * registered directories alive until ReleaseAll.
 */
#include "resource/locations/ResourceDirectory.h"

#include "containers/DCArray.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/kinds/DataStreamDeferred.h"
#include "resource/locations/ResourceDirectory_Local.h"

namespace {

// The registry is used from the main thread; the lock keeps tools and tests that use it from
// several threads safe as well.
CriticalSection sRegistryLock;
DCArray<Ptr<ResourceDirectory>>* spRegistry = nullptr;

DCArray<Ptr<ResourceDirectory>>& Registry() {
    if (spRegistry == nullptr)
        spRegistry = new DCArray<Ptr<ResourceDirectory>>();
    return *spRegistry;
}

// The caller must hold sRegistryLock.
Ptr<ResourceDirectory> FindLocked(const ResourceAddress& address) {
    if (spRegistry == nullptr)
        return nullptr;
    for (const Ptr<ResourceDirectory>& directory : *spRegistry) {
        if (directory->GetAddress() == address)
            return directory;
    }
    return nullptr;
}

}  // namespace

ResourceDirectory::ResourceDirectory(const String& path)
    : mPath(path), mAddress(path, ResourceAddress::eScheme_File) {}

ResourceDirectory::~ResourceDirectory() = default;

// Directories must come from new, since the last reference to go deletes the object here.
void ResourceDirectory::ModifyRefCount(int32_t delta) {
    if (mRefCount.Modify(delta) == 0)
        delete this;
}

bool ResourceDirectory::DeleteAllResources() {
    Set<String> names;
    GetResourceNames(&names, nullptr);
    bool allDeleted = true;
    for (const String& name : names) {
        if (!DeleteResource(Symbol(name)))
            allDeleted = false;
    }
    return allDeleted;
}

bool ResourceDirectory::GetAllSubdirectoryNames(Set<String>* pOutPaths, const String* mask) {
    if (pOutPaths == nullptr)
        return false;
    Set<String> paths;
    // A subfolder the mask rejects is not entered, so a matching folder beneath it goes unlisted.
    if (!GetSubdirectoryNames(&paths, mask))
        return false;
    bool ok = true;
    for (const String& path : paths) {
        Ptr<ResourceDirectory> directory = CreateForPath(path, false);
        if (!directory)
            continue;
        pOutPaths->insert(directory->GetPath());
        // The recursive call stands left of && so that it still runs once ok is false; one
        // unreadable subfolder does not stop the others.
        ok = directory->GetAllSubdirectoryNames(pOutPaths, mask) && ok;
    }
    return ok;
}

bool ResourceDirectory::RenameResource(const Symbol&, const String&) {
    return false;
}

bool ResourceDirectory::CopyResource(const Symbol& source, const String& target, bool overwrite) {
    // Symbols ignore case, so copying A.txt to a.txt ends here; going on could empty the source
    // when the target is created.
    if (Symbol(target) == source)
        return true;
    if (!overwrite && HasResource(Symbol(target), nullptr))
        return false;
    // The source is opened before the target is created, so a missing source leaves an existing
    // target's content alone.
    Ptr<DataStream> from = OpenResource(source, eAccess_Read, 0);
    if (!from)
        return false;
    Ptr<DataStream> to = CreateResource(target, eAccess_Write);
    if (!to)
        return false;
    // An empty source is copied whole once the empty target exists.
    const uint64_t size = from->GetSize();
    return size == 0 || from->CopyTo(to, 0, 0, size) == size;
}

Ptr<DataStream> ResourceDirectory::OpenResourceDeferred(const Ptr<ResourceDirectory>& directory, bool deferred,
                                                        const Symbol& name, int32_t mode) {
    if (!directory)
        return nullptr;
    if (!deferred)
        return directory->OpenResource(name, mode, 0);
    ResourceFileInfo info;
    if (!directory->GetResourceInfo(name, &info))
        return nullptr;
    return Ptr<DataStream>(new DataStreamDeferred(directory, name, String(), mode, info));
}

Ptr<DataStream> ResourceDirectory::CreateResourceDeferred(const Ptr<ResourceDirectory>& directory, bool deferred,
                                                          const String& name, int32_t mode) {
    if (!directory)
        return nullptr;
    if (!deferred)
        return directory->CreateResource(name, mode);
    ResourceFileInfo info;
    // The result does not matter here: a file yet to be created has no info, and the struct then
    // keeps its initial values.
    directory->GetResourceInfo(Symbol(name), &info);
    return Ptr<DataStream>(new DataStreamDeferred(directory, Symbol(name), name, mode, info));
}

Ptr<ResourceDirectory> ResourceDirectory::CreateForPath(const String& path, bool createFolders) {
    // One directory per folder: the path is compared in the form the directory keeps.
    const ResourceAddress address(ResourceDirectory_Local::NormalizePath(path), ResourceAddress::eScheme_File);
    // Held from the search to the insertion, so two threads asking for the same new folder cannot
    // each register a directory for it.
    CriticalSectionGuard guard(sRegistryLock);
    if (Ptr<ResourceDirectory> found = FindLocked(address))
        return found;
    Ptr<ResourceDirectory> made = ResourceDirectory_Local::Create(path, createFolders);
    if (made)
        Registry().AddElement(made);
    return made;
}

Ptr<ResourceDirectory> ResourceDirectory::FindRegistered(const ResourceAddress& address) {
    CriticalSectionGuard guard(sRegistryLock);
    return FindLocked(address);
}

void ResourceDirectory::Register(const Ptr<ResourceDirectory>& directory) {
    if (!directory)
        return;
    CriticalSectionGuard guard(sRegistryLock);
    // A directory already registered under an equal address wins, and the caller is not told;
    // FindRegistered gives the one in use.
    if (!FindLocked(directory->GetAddress()))
        Registry().AddElement(directory);
}

void ResourceDirectory::ReleaseAll() {
    DCArray<Ptr<ResourceDirectory>>* registry = nullptr;
    {
        // Taking the pointer and nulling it in one locked step lets a later CreateForPath start a
        // fresh registry. Directories still referenced elsewhere live on.
        CriticalSectionGuard guard(sRegistryLock);
        registry = spRegistry;
        spRegistry = nullptr;
    }
    delete registry;  // outside the lock: the last references delete their directories
}

void ResourceDirectory::RefreshAll() {
    // The copied references keep each directory alive during its Refresh, even if ReleaseAll runs
    // meanwhile, and the registry stays usable while folders are read.
    DCArray<Ptr<ResourceDirectory>> directories;
    {
        CriticalSectionGuard guard(sRegistryLock);
        if (spRegistry != nullptr)
            directories = *spRegistry;
    }
    for (const Ptr<ResourceDirectory>& directory : directories)
        directory->Refresh();
}
