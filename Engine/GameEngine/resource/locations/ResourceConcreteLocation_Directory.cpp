/*
 * Mounts a disk folder, or a ResourceDirectory made elsewhere, in the resource search and passes
 * resource questions on to that directory. The factory functions first look for a location
 * registered under the name and build one only when there is none; the base constructor does the
 * registering. Since other locations may share the directory, a change made through one of them
 * shows in the rest.
 */
#include "resource/locations/ResourceConcreteLocation_Directory.h"

#include <cerrno>
#include <cstring>

#include "core/console/ErrorMacros.h"
#include "os/files/PlatformFileSystem.h"
#include "resource/locations/ResourceDirectory_Local.h"
#include "core/text/SymbolTable.h"

namespace {

// Why there is no folder at `path`, in the system's words; null when there is one. A folder
// that was to be made is made once more here, for the reason its making fails.
const char* FolderProblem(const String& path, bool createFolder) {
    PlatformFileInfo info;
    // A successful call need not reset errno, so it is cleared first; a leftover code from earlier
    // work could otherwise be reported as the reason.
    errno = 0;
    if (PlatformGetFileInfo(path.c_str(), &info))
        return info.mbFolder ? nullptr : "a file of that name is in the way";
    if (createFolder) {
        // Cleared again because the query above has just failed: its code, such as ENOENT, would
        // otherwise pass for the reason the making failed.
        errno = 0;
        if (PlatformCreateFolder(path.c_str()))
            return nullptr;
    }
    return errno != 0 ? std::strerror(errno) : "it cannot be made";
}

}  // namespace

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Directory::Create(const Symbol& name, const String& path,
                                                                        bool createFolder) {
    if (Ptr<ResourceConcreteLocation> existing = ResourceConcreteLocation::Find(name))
        return existing;
    KV_FAIL_COND_V_MSG(path.empty(), nullptr, "No folder given for the location %s", SymbolTable::NameOf(name).c_str());
    // An already registered directory comes back without its folder being made, so with
    // createFolder set it can be the attempt in FolderProblem that puts the folder on disk. The
    // directory stays registered even when the mount is then refused.
    Ptr<ResourceDirectory> directory = ResourceDirectory::CreateForPath(path, createFolder);
    KV_FAIL_COND_V_MSG(!directory, nullptr, "The folder path '%s' of the location %s is too long", path.c_str(),
                       SymbolTable::NameOf(name).c_str());
    // Mounting a folder that does not exist is a mistake worth a message, not an empty location.
    // A registered directory that is no folder on disk (a cloud location's files) is mounted
    // as it is.
    const bool onDisk = dynamic_cast<ResourceDirectory_Local*>(directory.Get()) != nullptr;
    const char* problem = onDisk ? FolderProblem(directory->GetPath(), createFolder) : nullptr;
    KV_FAIL_COND_V_MSG(problem != nullptr, nullptr, "No folder '%s' for the location %s: %s",
                       directory->GetPath().c_str(), SymbolTable::NameOf(name).c_str(), problem);
    return CreateForDirectory(name, directory);
}

Ptr<ResourceConcreteLocation> ResourceConcreteLocation_Directory::CreateForDirectory(
    const Symbol& name, const Ptr<ResourceDirectory>& directory) {
    if (Ptr<ResourceConcreteLocation> existing = ResourceConcreteLocation::Find(name))
        return existing;
    if (!directory)
        return nullptr;
    auto* location = new ResourceConcreteLocation_Directory(name, directory);
    KV_FAIL_COND_V_MSG(location == nullptr, nullptr, "Out of memory for the location %s",
                       SymbolTable::NameOf(name).c_str());
    return Ptr<ResourceConcreteLocation>(location);
}

// Unlike the factory functions, this neither looks for an existing name nor checks that the folder
// exists. Locations are linked at the front of the list, so a repeated name hides the older one
// from Find.
ResourceConcreteLocation_Directory::ResourceConcreteLocation_Directory(const Symbol& name, const String& path)
    : ResourceConcreteLocation(name, 1), mpDirectory(ResourceDirectory::CreateForPath(path, false)) {
    // mpDirectory must not stay null, since the methods below use it without a check.
    if (!mpDirectory)  // a path too long for any folder: a location without resources
        mpDirectory = ResourceDirectory_Local::CreateEmpty();
}

ResourceConcreteLocation_Directory::ResourceConcreteLocation_Directory(const Symbol& name,
                                                                       const Ptr<ResourceDirectory>& directory)
    : ResourceConcreteLocation(name, 1), mpDirectory(directory) {}

bool ResourceConcreteLocation_Directory::Rescan() {
    mpDirectory->Refresh();
    return true;
}

bool ResourceConcreteLocation_Directory::GetResourceNames(Set<Symbol>* pOutNames, const String* mask) {
    if (pOutNames == nullptr)
        return false;
    // Gathered in a local set first, so a failed listing leaves pOutNames as it was; on success
    // the Symbols join whatever it already held.
    Set<String> names;
    if (!mpDirectory->GetResourceNames(&names, mask))
        return false;
    for (const String& name : names)
        pOutNames->insert(Symbol(name));
    return true;
}

bool ResourceConcreteLocation_Directory::GetResourceNameStrings(Set<String>* pOutNames, const String* mask) {
    return mpDirectory->GetResourceNames(pOutNames, mask);
}

bool ResourceConcreteLocation_Directory::HasResource(const Symbol& name) {
    return mpDirectory->HasResource(name, nullptr);
}

// The directory's answer needs no translation because the bits agree: 0 is absent, 1 readable, and
// 3 is 1 + 2, readable and writable.
int32_t ResourceConcreteLocation_Directory::GetResourceAccess(const Symbol& name) {
    return mpDirectory->GetResourceMode(name);
}

bool ResourceConcreteLocation_Directory::SetResourceAccess(const Symbol& name, int32_t flags) {
    return mpDirectory->SetResourceMode(name, flags);
}

bool ResourceConcreteLocation_Directory::MakeWritable(const Symbol& name) {
    return HasResource(name) && SetResourceAccess(name, eAccess_Writable);
}

bool ResourceConcreteLocation_Directory::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    return mpDirectory->GetResourceInfo(name, pOutInfo);
}

String ResourceConcreteLocation_Directory::GetResourceName(const Symbol& name) {
    return mpDirectory->GetResourceName(name);
}

// The mode bits agree as well, so mode passes unchanged. Nonzero flags become 1, the value that
// makes the directory empty the file: flags 4 arrives as 1.
Ptr<DataStream> ResourceConcreteLocation_Directory::OpenStream(const Symbol& name, int32_t mode, int32_t flags) {
    return mpDirectory->OpenResource(name, mode, flags != 0 ? 1 : 0);
}

bool ResourceConcreteLocation_Directory::DeleteResource(const Symbol& name) {
    return mpDirectory->DeleteResource(name);
}

bool ResourceConcreteLocation_Directory::RenameResource(const Symbol& name, const String& newName) {
    return mpDirectory->RenameResource(name, newName);
}

// The stored spelling is looked up and used, so a request for save.dat rewrites Save.dat if that
// is what the folder holds. The lookup does not touch the disk: a file added since the last
// listing is refused until Rescan.
Ptr<DataStream> ResourceConcreteLocation_Directory::CreateStream(const Symbol& name, int32_t mode) {
    String stored;
    KV_FAIL_COND_V_MSG(!mpDirectory->HasResource(name, &stored), nullptr,
                       "No file name known for the resource %s in '%s'", SymbolTable::NameOf(name).c_str(),
                       GetPath().c_str());
    return mpDirectory->CreateResource(stored, mode);
}

Ptr<DataStream> ResourceConcreteLocation_Directory::CreateStreamNamed(const String& fileName, int32_t mode) {
    return mpDirectory->CreateResource(fileName, mode);
}
