#include "online/cloudsync/NetworkCloudSync.h"

#include "online/cloudsync/ResourceDirectory_CloudSync.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "script/framer/ResourceFramer.h"

CloudLocationMap& NetworkCloudSync::GetLocations() {
    static CloudLocationMap sLocations;
    return sLocations;
}

CloudLocation* NetworkCloudSync::FindLocation(const String& name) { return GetLocations().FindValue(name); }

void NetworkCloudSync::GetLocation(Ptr<ResourceConcreteLocation>& out) {
    out = nullptr;
    out = NetworkCloudSyncFileManager::GetCloudSpaceLocation();
}

void NetworkCloudSync::StartUserLocationSync(Ptr<ResourceConcreteLocation>& out) {
    if (!Exists())
        Create();
    GetLocation(out);
    if (out != nullptr)
        return;
    // Made before the user's location existed: the file worker looks its location up again
    // (its queue is kept).
    NetworkCloudSyncFileManager::Create();
    GetLocation(out);
}

void CloudLocation::AttachDirectory(Ptr<ResourceDirectory>& userDirectory, Ptr<ResourceDirectory>& spaceDirectory) {
    Ptr<ResourceDirectory> user = userDirectory;
    Ptr<ResourceDirectory> space = spaceDirectory;
    userDirectory = nullptr;
    spaceDirectory = nullptr;
    Ptr<ResourceConcreteLocation> base;
    Ptr<ResourceDirectory>* backing = nullptr;
    if (mType == eCloudLocationType_UserDataSync || mType == eCloudLocationType_UserDataStore) {
        base = ResourceConcreteLocation::Find(Symbol(NetworkCloudSync::kManifestLocation));
        backing = &user;
    } else if (mType == eCloudLocationType_ContentPatch || mType == eCloudLocationType_ContentDlc) {
        base = NetworkCloudSyncFileManager::GetCloudSpaceLocation();
        backing = &space;
    } else {
        mDirectory = nullptr;
        return;
    }
    if (base == nullptr)
        return;
    mLocationName = base->GetName();
    mDirectory = ResourceDirectory_CloudSync::Create(*backing, *this);
    MountDirectory();
}

void CloudLocation::MountDirectory() {
    if (mDirectory == nullptr)
        return;
    // The framer's next processing of its folders runs the descriptions among the files and
    // mounts the folder for them (the folder object is registered under its own path).
    if (ResourceFramer* framer = ResourceFramer::Get())
        framer->AddDirectory(mDirectory->GetPath());
    mDirectoryMounted = true;
}
