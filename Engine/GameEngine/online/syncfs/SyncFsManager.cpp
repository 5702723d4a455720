/*
 * Runs the sync service's storage and its refresh queue. InitialiseAt opens the locations, builds
 * a file system for each installed manifest, checks them and publishes them. After that,
 * QueueRefresh stores a request, Update starts it through Start, Run does the work on a pool
 * thread and raises mbDone, and a later Update calls Finish to commit, check, publish and report.
 * mLock guards the queue and mActive, while mETagLock separately guards the base address and ETags
 * that the worker reads. mFileSystems has no lock of its own, so it is left to the main thread.
 */
#include "online/syncfs/SyncFsManager.h"

#include <chrono>
#include <thread>

#include "engine/GameEngine.h"
#include "app/services/KVPlatform.h"
#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
#include "core/threads/ThreadPool.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "online/shared/DirectorySet.h"
#include "online/syncfs/SyncFsFileSystem.h"
#include "online/syncfs/SyncFsResources.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceDirectory.h"
#include "resource/propertyset/PropertySet.h"
#include "script/framer/ResourceFramer.h"
#include "script/runtime/ScriptManager.h"

namespace SyncFs {

namespace {
constexpr int32_t kPublishedPriority = 0;
}  // namespace

// One flag serves the whole service, not one per request: Cancel raises it, and InitialiseAt or
// the next QueueRefresh lowers it.
std::atomic<bool> Manager::sbCancelled{false};

Manager& Manager::Get() {
    static Manager sManager;
    return sManager;
}

// Uses the default wait, so program exit can block here for up to 10000 ms if a refresh is still
// running; after an earlier Shutdown it returns at once, because mbBusy is already false.
Manager::~Manager() {
    Shutdown();
}

// The name becomes a folder under Data, part of a location name and the stem of the Meta files, so
// GetFileSystem and Erase ask this before they build a path from it.
bool Manager::IsFileSystemName(const String& name) {
    return ResourceConcreteLocation::IsSafeResourceName(name);
}

// Missing preferences, a missing key and an empty value all give an empty string. The added slash
// lets GetManifestUrl simply append: "host/sync" becomes "host/sync/", and the name "maps" then
// gives "host/sync/maps.json".
String Manager::ReadBaseUrl() {
    Handle<PropertySet>* preferences = GameEngine::GetPreferences();
    PropertySet* set = preferences != nullptr ? preferences->GetObject() : nullptr;
    String* value = set != nullptr ? set->GetKeyValue<String>(Symbol(kBaseUrlPreference)) : nullptr;
    if (value == nullptr || value->empty())
        return String();
    String base = *value;
    if (!base.EndsWith("/"))
        base += "/";
    return base;
}

void Manager::Initialise() {
    String folder;
    if (KVPlatform* platform = KVPlatform::Get())
        platform->GetUserFolder(folder, String());
    if (folder.empty())
        return;  // no user folder: the service stays without storage
    if (!folder.EndsWith("/"))
        folder += "/";
    InitialiseAt(folder + "SyncFs/");
}

void Manager::InitialiseAt(const String& root) {
    Reset();
    sbCancelled.store(false);  // Reset stopped the old storage's transfers; the new one starts clear
    mRoot = root;
    // Must be set before ScanManifests, because GetFileSystem makes nothing while this path is
    // empty.
    mDataPath = root + "Data/";
    mpDataLocation = ResourceConcreteLocation_Directory::Create(SymbolTable::Named("<SyncFs>/Data/"), mDataPath, true);
    mpTempLocation =
        ResourceConcreteLocation_Directory::Create(SymbolTable::Named("<SyncFs>/Temp/"), root + "Temp/", true);
    mpMetaLocation =
        ResourceConcreteLocation_Directory::Create(SymbolTable::Named("<SyncFs>/Meta/"), root + "Meta/", true);
    {
        CriticalSectionGuard guard(mETagLock);
        mBaseUrl = ReadBaseUrl();
    }
    // Needs the Meta and Temp locations opened above, and has to run before CheckAll and the
    // publishing loop, which walk the file systems it creates.
    ScanManifests();
    // What an earlier session installed is checked byte for byte before the game may use it:
    // a set whose files match their listed sizes but not their contents is not published.
    if (!CheckAll(false))
        ConsolePrintf("SyncFs: an installed file set does not match its manifest; it stays unused until refreshed\n");
    for (auto& [name, fileSystem] : mFileSystems)
        fileSystem->Publish();
}

// Polls every 2 ms until the service is idle, the refresh is done or the deadline passes. The
// state is looked at before the clock, so even a wait of 0 notices a refresh that has already
// ended.
void Manager::Shutdown(uint32_t waitMs) {
    Cancel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        {
            CriticalSectionGuard guard(mLock);
            // A refresh that ended in time is dropped, not finished: Finish is not called, so
            // nothing is committed and no script callback is queued.
            if (!mbBusy || mActive.mbDone.load(std::memory_order_acquire)) {
                mbBusy = false;
                mActive.mpFileSystem = nullptr;
                mRequests.clear();
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The refresh still runs on its worker: its file system must outlive it.
            CriticalSectionGuard guard(mLock);
            // Giving up ownership leaves the object undeleted on purpose; otherwise the clear in
            // Reset would destroy it while the worker is still inside Refresh.
            for (auto& [name, fileSystem] : mFileSystems)
                if (fileSystem.get() == mActive.mpFileSystem)
                    (void)fileSystem.release();
            mbBusy = false;
            mActive.mpFileSystem = nullptr;
            mRequests.clear();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Comes after the loop because it destroys the file systems, which a running refresh still
    // uses.
    Reset();
}

// Raises the cancel flag but does not wait. Clearing mFileSystems destroys the objects a refresh
// works on, so none may be running unless its file system was released first, as Shutdown does.
void Manager::Reset() {
    Cancel();
    {
        CriticalSectionGuard guard(mETagLock);
        mETags.clear();
    }
    mpDataLocation = nullptr;
    mpMetaLocation = nullptr;
    mpTempLocation = nullptr;
    mFileSystems.clear();
    mPublished.clear();
    mDataPath.clear();
    mRoot.clear();
}

// Only stores the request; the next idle Update starts it. Nothing is merged, so queueing one name
// twice gives two requests, and the name itself is not looked at until Start.
void Manager::QueueRefresh(const String& name, const String& callback, const String& progressCallback) {
    sbCancelled.store(false);
    CriticalSectionGuard guard(mLock);
    mRequests.push_back(Request{name, callback, progressCallback});
}

// Goes through GetFileSystem, so asking for the size of an unknown but acceptable name adds a file
// system to the map.
uint64_t Manager::GetSize(const String& name) {
    FileSystem* fileSystem = GetFileSystem(name);
    return fileSystem != nullptr ? fileSystem->GetSize() : 0;
}

void Manager::Erase(const String& name) {
    if (!IsFileSystemName(name) || mpMetaLocation == nullptr)
        return;
    if (GetActiveFileSystemName() == name)
        return;  // its refresh runs: erasing under it would pull the folder away
    auto found = mFileSystems.find(name);
    if (found != mFileSystems.end()) {
        FileSystem& fileSystem = *found->second;
        Set<String> names;
        // Temp files carry their MD5 as name, so a file name can be looked up directly in the
        // manifests. This has to happen before the erase below, which destroys the object holding
        // those manifests.
        if (mpTempLocation != nullptr)
            mpTempLocation->GetResourceNameStrings(&names, nullptr);
        for (const String& content : names) {
            const bool listed = (fileSystem.GetManifest().IsValid() && fileSystem.GetManifest().Contains(content)) ||
                                (fileSystem.GetUpdatedManifest().IsValid() &&
                                 fileSystem.GetUpdatedManifest().Contains(content));
            if (listed)
                mpTempLocation->DeleteResource(Symbol(content));
        }
        fileSystem.Clear();
        mFileSystems.erase(found);
    }
    // Reached even when no file system was in memory, so manifests left on disk go too: for "maps"
    // these are "maps.json" and "maps.updated.json".
    mpMetaLocation->DeleteResource(Symbol(name + ".json"));
    mpMetaLocation->DeleteResource(Symbol(name + ".updated.json"));
}

bool Manager::CheckAll(bool skipCheck) {
    // The file system being refreshed is left out because its worker may be changing it. Names are
    // collected first, since CheckFileSystem goes through GetFileSystem, which can insert into the
    // map this loop walks.
    const String active = GetActiveFileSystemName();
    std::vector<String> names;
    for (auto& [name, fileSystem] : mFileSystems)
        if (!name.EqualsNoCase(active) && fileSystem->IsValid())
            names.push_back(name);
    for (const String& name : names)
        if (!CheckFileSystem(name, skipCheck))
            return false;
    return true;
}

// The answer is the validity after the check, not what Check returns; with skipCheck it is the
// validity as it already stands.
bool Manager::CheckFileSystem(const String& name, bool skipCheck) {
    FileSystem* fileSystem = GetFileSystem(name);
    if (fileSystem == nullptr)
        return false;
    if (!skipCheck)
        fileSystem->Check();
    return fileSystem->IsValid();
}

// The map owns the object, so the returned pointer is good only until Erase or Reset. A failure on
// the way adds nothing to the map, and a later call tries again.
FileSystem* Manager::GetFileSystem(const String& name) {
    auto found = mFileSystems.find(name);
    if (found != mFileSystems.end())
        return found->second.get();
    if (mDataPath.empty() || !IsFileSystemName(name))
        return nullptr;
    Ptr<ResourceDirectory> directory = ResourceDirectory::CreateForPath(mDataPath + name + "/", true);
    if (directory == nullptr)
        return nullptr;
    // The name recorded: console lines that name where a resource was found print it as text.
    const String locationName = String("<SyncFs>/") + name + "/";
    Ptr<ResourceConcreteLocation> location =
        ResourceConcreteLocation_Directory::CreateForDirectory(SymbolTable::Named(locationName.c_str()), directory);
    if (location == nullptr)
        return nullptr;
    auto fileSystem = std::make_unique<FileSystem>(directory, location, name, this);
    // Taken before the move, which leaves the local pointer null.
    FileSystem* result = fileSystem.get();
    mFileSystems[name] = std::move(fileSystem);
    return result;
}

void Manager::ScanManifests() {
    if (mpMetaLocation == nullptr)
        return;
    Set<String> names;
    const String mask("*.json");
    mpMetaLocation->GetResourceNameStrings(&names, &mask);
    for (const String& file : names) {
        if (!file.EndsWith(".json"))
            continue;
        // "maps.json" gives "maps". "maps.updated.json" gives "maps.updated", which is skipped, so
        // an updated manifest without an installed one creates no file system.
        String name = file;
        name.RemoveExtension();
        if (!name.EndsWith(".updated"))
            GetFileSystem(name);
    }
    // Has to follow the loop: until every file system exists, content that one of them still lists
    // would look unlisted and be deleted.
    DeleteUnlistedTemp();
}

void Manager::DeleteUnlistedTemp() {
    if (mpTempLocation == nullptr)
        return;
    Set<String> names;
    mpTempLocation->GetResourceNameStrings(&names, nullptr);
    for (const String& file : names) {
        // A partial download of a listed content stays, so it can be resumed.
        String content = file;
        // Cuts the five characters of ".part", so a partial download is looked up by the MD5 in
        // front of it. The deletion below still uses the full file name.
        if (content.EndsWith(".part"))
            content = content.substr(0, content.size() - 5);
        bool listed = false;
        for (auto it = mFileSystems.begin(); !listed && it != mFileSystems.end(); ++it) {
            const FileSystem& fileSystem = *it->second;
            listed = (fileSystem.GetManifest().IsValid() && fileSystem.GetManifest().Contains(content)) ||
                     (fileSystem.GetUpdatedManifest().IsValid() && fileSystem.GetUpdatedManifest().Contains(content));
        }
        if (!listed)
            mpTempLocation->DeleteResource(Symbol(file));
    }
}

// Locked because the refresh's thread may ask while the main thread works on the address; the
// result is a copy that outlives the lock.
String Manager::GetManifestUrl(const String& name) {
    CriticalSectionGuard guard(mETagLock);
    return mBaseUrl.empty() ? String() : mBaseUrl + name + ".json";
}

Map<String, String> Manager::GetManifestHeaders(const String& name, bool conditional) {
    Map<String, String> headers;
    const String etag = GetETag(name);
    // ETags are held without quotes and get them here, so a held abc is sent as "abc".
    if (conditional && !etag.empty())
        headers["If-None-Match"] = String("\"") + etag + "\"";
    return headers;
}

String Manager::GetETag(const String& name) {
    CriticalSectionGuard guard(mETagLock);
    auto found = mETags.find(name);
    return found != mETags.end() ? found->second : String();
}

void Manager::SetETag(const String& name, const String& etag) {
    CriticalSectionGuard guard(mETagLock);
    mETags[name] = etag;
}

String Manager::GetActiveFileSystemName() {
    CriticalSectionGuard guard(mLock);
    return mbBusy && mActive.mpFileSystem != nullptr ? mActive.mpFileSystem->GetName() : String();
}

bool Manager::IsBusy() {
    CriticalSectionGuard guard(mLock);
    return mbBusy;
}

size_t Manager::GetQueuedCount() {
    CriticalSectionGuard guard(mLock);
    return mRequests.size();
}

void Manager::PublishDirectory(Ptr<ResourceDirectory> directory, const Ptr<ResourceConcreteLocation>& location) {
    if (directory == nullptr)
        return;
    const String path = directory->GetPath();
    // A directory already in the set ends the call, so publishing again after each refresh does
    // not mount the folder or add its location twice.
    if (!DirectorySetInsert(mPublished, directory))
        return;
    if (ResourceFramer* framer = ResourceFramer::Get())
        framer->AddDirectory(path);
    Ptr<ResourceLogicalLocation> root = ResourceLogicalLocation::Find(Symbol("<>"));
    if (root != nullptr && location != nullptr)
        root->AddChild(location->GetName(), kPublishedPriority, location.Get());
}

// Finishes before it starts, so one call can end a refresh and launch the next. The acquire load
// pairs with the release store in Run, which makes the worker's mbResult and mpManifest visible
// here.
void Manager::Update() {
    CriticalSectionGuard guard(mLock);
    if (mbBusy && mActive.mbDone.load(std::memory_order_acquire)) {
        Finish();
        mbBusy = false;
    }
    if (mbBusy)
        return;
    {
        CriticalSectionGuard urlGuard(mETagLock);
        // Read again only while no refresh runs, so a changed preference applies from the next
        // request and not halfway through one.
        mBaseUrl = ReadBaseUrl();
    }
    while (!mRequests.empty() && !mbBusy) {
        // Copied because pop_back destroys the element. With A, B and C queued, C starts first; if
        // Start fails, mbBusy stays false and the loop goes on to B.
        const Request request = mRequests.back();
        mRequests.pop_back();
        mbBusy = Start(request);
    }
}

// Every field is filled in before QueueWorkItem, since the worker may read mActive from that
// moment on. mbDone is lowered first, or the next Update would take the previous request's end for
// this one's.
bool Manager::Start(const Request& request) {
    mActive.mbDone.store(false);
    mActive.mbResult = false;
    mActive.mpManifest = nullptr;
    mActive.mpFileSystem = GetFileSystem(request.mName);
    mActive.mCallback = request.mCallback;
    mActive.mProgressCallback = request.mProgressCallback;
    ThreadPool* pool = ThreadPool::GetPool(ThreadPool::kHttpPool);
    if (mActive.mpFileSystem != nullptr && pool != nullptr && pool->QueueWorkItem(&Manager::Run, &mActive))
        return true;
    mActive.mpFileSystem = nullptr;
    return false;
}

void Manager::Run(void* user) {
    auto* active = static_cast<ActiveRequest*>(user);
    active->mbResult = active->mpFileSystem->Refresh(active->mpManifest, active->mProgressCallback);
    // Has to be the last access: once this is visible, the main thread may finish the request and
    // reuse mActive.
    active->mbDone.store(true, std::memory_order_release);
}

void Manager::Finish() {
    FileSystem* fileSystem = mActive.mpFileSystem;
    bool ok = false;
    if (fileSystem != nullptr) {
        // A true result means there is a manifest to install, and Check runs only if Commit
        // succeeded. A false one covers both "nothing new" and a failure, which IsUpToDate tells
        // apart.
        if (mActive.mbResult)
            ok = fileSystem->Commit(mActive.mpManifest) && fileSystem->Check();
        else
            ok = fileSystem->IsUpToDate() && fileSystem->IsValid();  // nothing new is a success
        if (ok)
            fileSystem->Publish();
    }
    if (!mActive.mCallback.empty()) {
        const String error = fileSystem != nullptr ? fileSystem->GetLastError() : String();
        auto* call = new QueuedScriptCall(mActive.mCallback);
        call->AddArgument(&ok, GetTypeDescription<bool>());
        call->AddArgument(&error, GetTypeDescription<String>());
        ScriptManager::QueueCall(call);
        mActive.mCallback.clear();
    }
    mActive.mpFileSystem = nullptr;
}

}  // namespace SyncFs
