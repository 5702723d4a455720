/*
 * Shows the files of a cloud location as a read-only resource folder whose contents come from a
 * backing folder. A query first goes through Bind, which finds the location's record by name,
 * refreshes its local files and keeps the pointer until Unbind, Detach or a repeated Create clears
 * it. Whether a name exists is decided by the record's list, and the backing folder then supplies
 * name spelling, file details and streams. Calls that would change something are refused.
 */
#include "online/cloudsync/ResourceDirectory_CloudSync.h"

#include "online/cloudsync/CloudFileRecords.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "resource/streams/base/DataStream.h"

namespace {

String CloudDirectoryPath(const Ptr<ResourceDirectory>& backing, const CloudLocation& location) {
    // A backing path of "data/" and a location named "saves" give "data/saves.mft/"; without a
    // backing folder the path is just "saves.mft/".
    return (backing != nullptr ? backing->GetPath() : String()) + location.mName + ".mft/";
}

bool IsVisibleCloudFile(const NetworkCloudSyncFileManager::CloudFileInfo& file) {
    return file.mStatus != eCloudFileAction_Delete;
}

}  // namespace

Ptr<ResourceDirectory> ResourceDirectory_CloudSync::Create(Ptr<ResourceDirectory>& backing,
                                                           const CloudLocation& location) {
    Ptr<ResourceDirectory> directory(new ResourceDirectory_CloudSync(backing, location));
    // The registry keeps the first folder of an address, and the framer mounts what it finds
    // there: a location made again (synced again, or erased and added) takes that one over
    // with its new backing, or the mount would reach a detached folder that lists nothing.
    Ptr<ResourceDirectory> registered = ResourceDirectory::FindRegistered(directory->GetAddress());
    // The cast also gives null when nothing is registered at the address or when the folder there
    // is of another class; both cases go on to register the new folder.
    auto* earlier = dynamic_cast<ResourceDirectory_CloudSync*>(registered.Get());
    if (earlier != nullptr && earlier->mCloudLocationName == location.mName) {
        auto* made = static_cast<ResourceDirectory_CloudSync*>(directory.Get());
        // The constructor has already emptied the caller's `backing`, so the reference has to come
        // from the folder just made. Clearing the bound record makes the next query look the
        // location up again.
        earlier->mBacking = made->mBacking;
        earlier->mpBoundLocation = nullptr;
        return registered;
    }
    ResourceDirectory::Register(directory);
    return directory;
}

ResourceDirectory_CloudSync::ResourceDirectory_CloudSync(Ptr<ResourceDirectory>& backing, const CloudLocation& location)
    : ResourceDirectory(CloudDirectoryPath(backing, location)), mCloudLocationName(location.mName) {
    // The base class is built before this body runs, so the path was taken from `backing` while it
    // was still set.
    mBacking = backing;
    backing = nullptr;
}

ResourceDirectory_CloudSync::~ResourceDirectory_CloudSync() = default;

void ResourceDirectory_CloudSync::Detach() {
    mBacking = nullptr;
    mpBoundLocation = nullptr;
}

CloudLocation* ResourceDirectory_CloudSync::Bind() {
    if (mpBoundLocation != nullptr)
        return mpBoundLocation;
    // A failed lookup or refresh leaves the pointer null, so the next query tries again. Once
    // bound, the pointer is returned unchecked, so it must be cleared before the record goes away.
    CloudLocation* location = NetworkCloudSync::FindLocation(mCloudLocationName);
    if (location != nullptr && NetworkCloudSync::RefreshLocalFiles(*location, true))
        mpBoundLocation = location;
    return mpBoundLocation;
}

bool ResourceDirectory_CloudSync::GetResourceNames(Set<String>* pOutNames, const String* mask) {
    CloudLocation* location = Bind();
    if (mBacking == nullptr || location == nullptr)
        return false;
    for (const auto& [name, file] : location->mFiles)
        if (IsVisibleCloudFile(file) && (mask == nullptr || mask->WildcardMatch(file.mFileName)) && pOutNames != nullptr)
            pOutNames->insert(file.mFileName);
    return true;
}

// Succeeds without adding a name: the folder has no subfolders, which is not an error.
bool ResourceDirectory_CloudSync::GetSubdirectoryNames(Set<String>*, const String*) { return true; }

bool ResourceDirectory_CloudSync::HasResource(const Symbol& name, String* pOutName) {
    CloudLocation* location = Bind();
    if (mBacking == nullptr || location == nullptr)
        return false;
    // The list is keyed by file name while callers pass a symbol, so the backing folder turns the
    // symbol into text first. An empty result counts as not found, and `pOutName` is then left
    // untouched.
    const String fileName = mBacking->GetResourceName(name);
    const NetworkCloudSyncFileManager::CloudFileInfo* file = fileName.empty() ? nullptr : location->mFiles.FindValue(fileName);
    if (file == nullptr || !IsVisibleCloudFile(*file))
        return false;
    if (pOutName != nullptr)
        *pOutName = fileName;
    return true;
}

int32_t ResourceDirectory_CloudSync::GetResourceMode(const Symbol&) { return eAccess_Read; }

bool ResourceDirectory_CloudSync::SetResourceMode(const Symbol&, int32_t) { return false; }

bool ResourceDirectory_CloudSync::GetResourceInfo(const Symbol& name, ResourceFileInfo* pOutInfo) {
    return mBacking != nullptr && HasResource(name, nullptr) && mBacking->GetResourceInfo(name, pOutInfo);
}

String ResourceDirectory_CloudSync::GetResourceName(const Symbol& name) {
    return mBacking != nullptr && HasResource(name, nullptr) ? mBacking->GetResourceName(name) : String();
}

bool ResourceDirectory_CloudSync::DeleteResource(const Symbol&) { return false; }

Ptr<DataStream> ResourceDirectory_CloudSync::CreateResource(const String&, int32_t) { return Ptr<DataStream>(); }

Ptr<DataStream> ResourceDirectory_CloudSync::OpenResource(const Symbol& name, int32_t mode, int32_t truncate) {
    // The mode must equal eAccess_Read exactly, so read combined with another flag is refused too.
    // HasResource keeps out files that the backing folder holds but the location does not list.
    if (mBacking == nullptr || mode != eAccess_Read || truncate != 0 || !HasResource(name, nullptr))
        return Ptr<DataStream>();
    return mBacking->OpenResource(name, mode, truncate);
}
