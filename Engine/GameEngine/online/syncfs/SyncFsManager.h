#pragma once
// The file sync service: named file systems on this machine kept identical to file sets that
// the file-sync web service describes (see SyncFsFileSystem.h). Storage, under the user's
// save-game folder:
//
//     SyncFs/Data/<name>/        installed files of file system <name>, location "<SyncFs>/<name>/"
//     SyncFs/Temp/<md5>          downloaded content, shared by all file systems
//     SyncFs/Meta/<name>.json    installed manifest; <name>.updated.json a newer one being applied
//
// Manifests come from the preference "Kelvane File Sync URL" (empty by default: nothing is
// fetched until a game sets it) followed by the name and ".json", conditional on the ETag
// each file system keeps for itself; no web-service headers are sent. Requests run one at a
// time on the "HTTP" pool, the newest queued first; Update, on the main thread, starts them
// and finishes them with a queued script call of (success, last error text).
//
// Main thread: every operation but the refresh itself. Start-up calls Initialise, every frame
// Update, shutdown Shutdown (which cancels and waits a bounded time for the running request).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceDirectory.h"

namespace SyncFs {

class FileSystem;
class Manifest;

constexpr const char* kBaseUrlPreference = "Kelvane File Sync URL";

struct Request {
    String mName;
    String mCallback;          // global script function called when the request ends
    String mProgressCallback;  // global script function called with download progress
};

struct ActiveRequest {
    String mCallback;
    String mProgressCallback;
    FileSystem* mpFileSystem = nullptr;
    Manifest* mpManifest = nullptr;
    bool mbResult = false;
    std::atomic<bool> mbDone{false};
};

class Manager {
public:
    static Manager& Get();

    // Storage under the platform's user folder; InitialiseAt under `root` (ending in '/').
    void Initialise();
    void InitialiseAt(const String& root);
    // Finishes a done request, then starts the newest queued one.
    void Update();
    // Cancels, waits up to `waitMs` for the running request, then forgets everything.
    void Shutdown(uint32_t waitMs = kShutdownWaitMs);
    static constexpr uint32_t kShutdownWaitMs = 10000;
    // Forgets the file systems, their ETags and the locations (the locations stay registered).
    void Reset();

    void QueueRefresh(const String& name, const String& callback, const String& progressCallback);
    uint64_t GetSize(const String& name);
    void Erase(const String& name);
    void Cancel() { sbCancelled.store(true); }
    static bool IsCancelled() { return sbCancelled.load(); }

    bool CheckAll(bool skipCheck);
    bool CheckFileSystem(const String& name, bool skipCheck);
    // Finds or makes the file system; null before Initialise or for a name that is not one
    // plain file name.
    FileSystem* GetFileSystem(const String& name);
    // Makes a file system for every installed manifest in Meta, then deletes every Temp file
    // that no file system lists.
    void ScanManifests();
    static bool IsFileSystemName(const String& name);

    Ptr<ResourceConcreteLocation> GetMetaLocation() const { return mpMetaLocation; }
    Ptr<ResourceConcreteLocation> GetTempLocation() const { return mpTempLocation; }
    Ptr<ResourceConcreteLocation> GetDataLocation() const { return mpDataLocation; }
    const String& GetRoot() const { return mRoot; }
    // Base address + name + ".json"; empty while no base address is set.
    String GetManifestUrl(const String& name);
    // The headers of a manifest request: "If-None-Match" with this name's ETag when
    // `conditional` and one is held, nothing else.
    Map<String, String> GetManifestHeaders(const String& name, bool conditional);
    String GetETag(const String& name);
    void SetETag(const String& name, const String& etag);
    String GetActiveFileSystemName();
    bool IsBusy();
    size_t GetQueuedCount();
    // Adds the folder to the published set, hands it to the resource framer (a file set that
    // carries resource descriptions is mounted by them) and hangs its location under the root
    // "<>" at priority 0, below every other entry: games load synchronised files by name, and
    // they never shadow the game's own data or the user's files.
    void PublishDirectory(Ptr<ResourceDirectory> directory, const Ptr<ResourceConcreteLocation>& location);
    const Set<Ptr<ResourceDirectory>>& GetPublishedDirectories() const { return mPublished; }

    // The base address as the preferences give it ('/' added); empty when none.
    static String ReadBaseUrl();

private:
    Manager() = default;
    ~Manager();

    bool Start(const Request& request);
    void Finish();
    static void Run(void* user);
    void DeleteUnlistedTemp();

    String mRoot;
    String mDataPath;
    Ptr<ResourceConcreteLocation> mpDataLocation;
    Ptr<ResourceConcreteLocation> mpMetaLocation;
    Ptr<ResourceConcreteLocation> mpTempLocation;
    std::map<String, std::unique_ptr<FileSystem>> mFileSystems;
    Set<Ptr<ResourceDirectory>> mPublished;

    CriticalSection mETagLock{4000};  // mETags and mBaseUrl: read by the refresh's thread
    std::map<String, String> mETags;
    String mBaseUrl;

    CriticalSection mLock{4000};  // mRequests, mbBusy and mActive
    bool mbBusy = false;
    std::vector<Request> mRequests;
    ActiveRequest mActive;

    static std::atomic<bool> sbCancelled;
};

}  // namespace SyncFs
