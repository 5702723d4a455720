// The cloud sync manager's own state and the location operations the scripts call: locations
// added, restored from their manifests at start-up, mounted, measured and erased. Sessions are
// in CloudSyncSessions.cpp. Main thread only.
#include <cstring>

#include "app/services/KVPlatform.h"
#include "core/console/ErrorMacros.h"
#include "core/text/SymbolTable.h"
#include "online/cloudsync/NetworkCloudSync.h"
#include "online/cloudsync/ResourceDirectory_CloudSync.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"

namespace {

// Keeps the set of cloud locations and binds them to folders, from start-up to shutdown. CreateAt
// registers the save folder and the storage folder's Net folder, then restores locations from the
// manifests it finds through LoadLocation, which also finishes a session's file work. AddLocation
// makes or reuses a record, and CloudBindLocation gives it a concrete location, a directory object
// and, for user data, its file list. Directory objects are made over the location's record, so
// CloudDetachDirectory has to run before a record is erased or bound anew. Adding and erasing are
// refused while a session is using the records.
constexpr const char* kCloudUserSpaceName = "<CloudUserSpace>/";
constexpr const char* kCloudToolName = "<Tool>/";

// The two directories back the folder objects of the locations: mCloudUserDirectory those of user
// data, mUserSpaceDirectory those of content. Both stay null without a save folder, and
// CloudBindLocation then refuses those types.
struct CloudManagerState {
    bool mExists = false;
    String mUserSpacePath;
    Ptr<ResourceDirectory> mCloudUserDirectory;
    Ptr<ResourceDirectory> mUserSpaceDirectory;
};

CloudManagerState& CloudManager() {
    static CloudManagerState sState;
    return sState;
}

// The location registered as `name` (kept when it exists, else made over `path`) and its folder.
Ptr<ResourceDirectory> CloudRegisterFolder(const char* name, const String& path) {
    Ptr<ResourceConcreteLocation> location =
        ResourceConcreteLocation_Directory::Create(SymbolTable::Named(name), path, true);
    auto* directory = dynamic_cast<ResourceConcreteLocation_Directory*>(location.Get());
    return directory != nullptr ? directory->GetDirectory() : Ptr<ResourceDirectory>();
}

void CloudDetachDirectory(CloudLocation& location) {
    if (location.mDirectory == nullptr)
        return;
    // The object is reference-counted and GetLocation hands it out, so dropping this pointer need
    // not destroy it; Detach cuts it from the record first.
    if (auto* directory = dynamic_cast<ResourceDirectory_CloudSync*>(location.mDirectory.Get()))
        directory->Detach();
    location.mDirectory = nullptr;
    location.mDirectoryMounted = false;
}

bool CloudHasSuffix(const String& text, const char* suffix) {
    const size_t size = std::strlen(suffix);
    // The length test comes first so that the pointer cannot fall before the text. For "a.mft" and
    // ".mft" the comparison starts at 5 - 4 = 1.
    return text.size() >= size && std::memcmp(text.c_str() + text.size() - size, suffix, size) == 0;
}

// The engine's own files in the save folder never travel: manifests and their temporaries.
bool IsCloudListableName(const String& name) {
    return !CloudHasSuffix(name, ".mft") && !CloudHasSuffix(name, ".mft.tmp") &&
           ResourceConcreteLocation::IsSafeResourceName(name);
}

void CloudListFiles(CloudLocation& location, const Ptr<ResourceConcreteLocation>& concrete,
                    const Set<String>& patterns) {
    Set<String> names;
    if (patterns.empty()) {
        concrete->GetResourceNameStrings(&names, nullptr);
    } else {
        for (const String& pattern : patterns)
            concrete->GetResourceNameStrings(&names, &pattern);
    }
    for (const String& name : names) {
        if (!IsCloudListableName(name))
            continue;
        NetworkCloudSyncFileManager::CloudFileInfo& file = location.mFiles[name];
        if (file.mFileName.empty())
            file.mFileName = name;
        // Cleared so that RefreshFile reports such a file as New; left as it is, it would differ
        // from the file's digest and give Changed.
        if (file.mPrevHash == "unknown")
            file.mPrevHash.clear();
    }
}

// Points the location at its type's concrete location and makes its folder object; false when
// that location (or, for content, the cloud space and its folder) is missing.
bool CloudBindLocation(CloudLocation& location, int32_t type, const Set<String>& patterns) {
    CloudManagerState& state = CloudManager();
    const bool userData = type == eCloudLocationType_UserDataSync || type == eCloudLocationType_UserDataStore ||
                          type == eCloudLocationType_ToolSync;
    const bool content = type == eCloudLocationType_ContentPatch || type == eCloudLocationType_ContentDlc;
    if (!userData && !content)
        return true;
    Ptr<ResourceConcreteLocation> concrete =
        userData ? ResourceConcreteLocation::Find(Symbol(type == eCloudLocationType_ToolSync
                                                             ? kCloudToolName
                                                             : NetworkCloudSync::kManifestLocation))
                 : NetworkCloudSyncFileManager::GetCloudSpaceLocation();
    Ptr<ResourceDirectory> backing = userData ? state.mCloudUserDirectory : state.mUserSpaceDirectory;
    // A missing folder is an answer to the caller, not a console line.
    if (concrete == nullptr || backing == nullptr)
        return false;
    // Runs after the checks above, so a failed bind keeps the old directory.
    CloudDetachDirectory(location);
    location.mLocationName = concrete->GetName();
    location.mDirectory = ResourceDirectory_CloudSync::Create(backing, location);
    if (userData)
        CloudListFiles(location, concrete, patterns);
    return true;
}

}  // namespace

void NetworkCloudSync::Create() {
    String folder;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetUserFolder(folder, String());
    // CreateAt appends "Net/" directly, so "saves" has to become "saves/" to give "saves/Net/" and
    // not "savesNet/".
    if (!folder.empty() && !folder.EndsWith("/"))
        folder += "/";
    CreateAt(folder, folder);
}

void NetworkCloudSync::CreateAt(const String& saveFolder, const String& storageFolder) {
    CloudManagerState& state = CloudManager();
    // A second call changes nothing until Destroy has reset the state.
    if (state.mExists)
        return;
    state.mExists = true;
    Ptr<ResourceDirectory> user;
    Ptr<ResourceDirectory> space;
    if (!saveFolder.empty()) {
        user = CloudRegisterFolder(kManifestLocation, saveFolder);
        space = CloudRegisterFolder(kCloudUserSpaceName, storageFolder + "Net/");
    }
    NetworkCloudSyncFileManager::Create();
    if (user == nullptr)
        return;  // no save folder: the manager stays without folders and locations
    state.mCloudUserDirectory = user;
    state.mUserSpaceDirectory = space;
    state.mUserSpacePath = space != nullptr ? space->GetPath() : String();
    Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(Symbol(kManifestLocation));
    Set<String> manifests;
    const String mask("*.mft");
    if (concrete != nullptr)
        concrete->GetResourceNameStrings(&manifests, &mask);
    for (const String& manifest : manifests) {
        // Takes off the four characters of ".mft": "slot1.mft" has 9, which leaves the 5 of
        // "slot1".
        const String name(manifest.c_str(), manifest.size() - 4);
        if (!IsValidLocationName(name))
            continue;
        CloudLocation location(name);
        if (LoadLocation(location))
            GetLocations()[name] = location;
    }
}

// The worker is stopped and waiting replies are discarded before the records are touched, as both
// can refer to them. Resetting the state last lets go of the folders and clears mExists, so
// CreateAt can run again.
void NetworkCloudSync::Destroy() {
    CloudManagerState& state = CloudManager();
    const bool workerGone = NetworkCloudSyncFileManager::Destroy();
    DiscardReplies();
    for (auto& [name, location] : GetLocations())
        CloudDetachDirectory(location);
    // A transfer left running past the worker's wait still writes into its file record: the
    // records then stay until the program ends.
    if (workerGone)
        GetLocations().clear();
    state = CloudManagerState();
}

bool NetworkCloudSync::Exists() { return CloudManager().mExists; }

bool NetworkCloudSync::LoadLocation(CloudLocation& location) {
    // The kind is set while the manifest is parsed and applied, and put back to None on success
    // and failure alike, since AddLocation and EraseLocation take an unpaused record with another
    // kind as busy.
    location.mKind = eCloudSyncKind_Commit;
    String text;
    const bool loaded = ReadManifest(location.mName, text) && ParseSyncReply(location, text, true);
    if (loaded) {
        location.AcceptServerHashes();
        Ptr<ResourceDirectory> user = CloudManager().mCloudUserDirectory;
        Ptr<ResourceDirectory> space = CloudManager().mUserSpaceDirectory;
        location.AttachDirectory(user, space);
        // Moves or deletions that an earlier run left undone are finished here. The result is not
        // passed on: a location whose files could not be applied still counts as loaded.
        location.ApplySyncLocally();
    }
    location.mKind = eCloudSyncKind_None;
    return loaded;
}

// Creates the location or binds an existing one again. A paused session does not block this by
// itself: the guard looks for running transfers, or for a kind other than None with mPausedAt at
// zero.
bool NetworkCloudSync::AddLocation(const String& name, int32_t type, const Set<String>& patterns) {
    KV_FAIL_COND_V_MSG(!IsValidLocationName(name), false, "Cloud sync: '%s' is not a location name", name.c_str());
    CloudLocation& location = GetLocations()[name];
    if (location.mName.empty())
        location = CloudLocation(name);
    // Its records are in use while a request or transfers run.
    KV_FAIL_COND_V_MSG((location.mFlags & eCloudLocation_TransfersRunning) != 0 ||
                           (location.mKind != eCloudSyncKind_None && location.mPausedAt == 0),
                       false, "Cloud sync: the location '%s' is synchronising", name.c_str());
    location.mDirectoryMounted = false;
    if (location.mType == eCloudLocationType_Unset)
        location.mType = type;
    if (!CloudBindLocation(location, type, patterns))
        return false;
    // Counters of an earlier session are cleared once the bind has succeeded; a failed bind leaves
    // them as they were.
    location.mErrors = 0;
    location.mConflicts = 0;
    location.mPendingTransfers = 0;
    location.mTransferBytesTotal = 0;
    location.mTransferBytesDone = 0;
    return true;
}

bool NetworkCloudSync::EraseLocation(const String& name) {
    CloudLocation* location = FindLocation(name);
    // An unknown name counts as success, so erasing a location twice returns true both times.
    if (location == nullptr)
        return true;
    // The file worker and a reply in flight hold its records: it goes once they are done.
    KV_FAIL_COND_V_MSG((location->mFlags & eCloudLocation_TransfersRunning) != 0 ||
                           (location->mKind != eCloudSyncKind_None && location->mPausedAt == 0),
                       false, "Cloud sync: the location '%s' is synchronising and is not erased", name.c_str());
    // Files are deleted for ContentDlc; the other types lose their record and manifest but keep
    // their files.
    if (location->mType == eCloudLocationType_ContentDlc) {
        Ptr<ResourceConcreteLocation> concrete = ResourceConcreteLocation::Find(location->mLocationName);
        if (concrete != nullptr)
            for (const auto& [fileName, file] : location->mFiles)
                if (concrete->HasResource(Symbol(fileName)))
                    DeleteCloudResource(concrete, fileName);
    }
    // A manifest left behind would bring the location back at the next CreateAt.
    Ptr<ResourceConcreteLocation> user = ResourceConcreteLocation::Find(Symbol(kManifestLocation));
    const String manifest = name + ".mft";
    if (user != nullptr && user->HasResource(Symbol(manifest)))
        DeleteCloudResource(user, manifest);
    CloudDetachDirectory(*location);
    GetLocations().erase(name);
    return true;
}

void NetworkCloudSync::MountLocation(const String& name) {
    if (CloudLocation* location = FindLocation(name))
        location->MountDirectory();
}

void NetworkCloudSync::MountAllLocations() {
    // Mounted locations are passed over, and so are those whose transfers failed; MountLocation
    // makes no such check itself.
    for (auto& [name, location] : GetLocations())
        if (!location.mDirectoryMounted && (location.mFlags & eCloudLocation_TransferFailed) == 0)
            location.MountDirectory();
}

uint64_t NetworkCloudSync::GetLocalSize(const String& name) {
    CloudLocation* location = FindLocation(name);
    // Sizes are read afresh without digests, so no file state changes. A result of zero can mean
    // an unknown name, a missing concrete location or files without content.
    if (location == nullptr || !RefreshLocalFiles(*location, true))
        return 0;
    uint64_t total = 0;
    // Negative sizes count as 0, because the cast would turn -1 into 2^64 - 1.
    for (const auto& [fileName, file] : location->mFiles)
        total += file.mSize > 0 ? static_cast<uint64_t>(file.mSize) : 0;
    return total;
}

String NetworkCloudSync::GetPatchPath() {
    Ptr<ResourceConcreteLocation> space = NetworkCloudSyncFileManager::GetCloudSpaceLocation();
    // The stored path belongs to the location of this name; when the cloud space is another
    // location, the path would not describe it and the result is empty.
    if (space != nullptr && space->GetName() == Symbol(kCloudUserSpaceName))
        return CloudManager().mUserSpacePath;
    return String();  // this platform has no external user space
}

Ptr<ResourceDirectory> NetworkCloudSync::GetLocation(const String& name) {
    CloudLocation* location = FindLocation(name);
    return location != nullptr ? location->mDirectory : Ptr<ResourceDirectory>();
}
