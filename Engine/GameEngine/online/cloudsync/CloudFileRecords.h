#pragma once
// The cloud sync's state in three plain records: one file of a cloud location
// (NetworkCloudSyncFileManager::CloudFileInfo), one cloud location with its files and session
// state (CloudLocation) and the caller's progress and completion functions (CloudSyncCallbacks),
// with the enumerations whose numbers the records store and whose texts travel on the wire.
#include <cstdint>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/locations/ResourceDirectory.h"

// What happens to one file in a session; the names are the texts of the "action" members.
enum CloudFileAction : int32_t {
    eCloudFileAction_Invalid = 0,
    eCloudFileAction_NoAction = 1,
    eCloudFileAction_Upload = 2,
    eCloudFileAction_Download = 3,
    eCloudFileAction_Delete = 4,
    eCloudFileAction_Conflict = 5,
    eCloudFileAction_DeleteOnServer = 6,
    eCloudFileAction_Deleted = 7,
    eCloudFileAction_Error = 8,
};

// The kind of a session request.
enum CloudSyncKind : int32_t {
    eCloudSyncKind_None = 0,
    eCloudSyncKind_Sync = 1,
    eCloudSyncKind_Resync = 2,
    eCloudSyncKind_Commit = 3,
};

// What a location holds; 0 while no reply has told it.
enum CloudLocationType : int32_t {
    eCloudLocationType_Unset = 0,
    eCloudLocationType_UserDataSync = 1,
    eCloudLocationType_UserDataStore = 2,
    eCloudLocationType_ContentPatch = 3,
    eCloudLocationType_ContentDlc = 4,
    eCloudLocationType_ToolSync = 5,
};

// A file's local change since the last finished session; 0 until the local scan saw it.
enum CloudFileState : int32_t {
    eCloudFileState_NotScanned = 0,
    eCloudFileState_New = 1,
    eCloudFileState_Changed = 2,
    eCloudFileState_Deleted = 3,
    eCloudFileState_Unchanged = 4,
};

// Bits of CloudLocation::mFlags.
enum CloudLocationFlags : uint32_t {
    eCloudLocation_ReplyParsed = 0x1,
    eCloudLocation_WorkPending = 0x2,
    eCloudLocation_Error = 0x4,
    eCloudLocation_TransfersRunning = 0x8,
    eCloudLocation_TransferFailed = 0x10,
};

// Wire texts; "???" for a number outside its table (types: "" for 0 and outside).
const char* CloudFileActionName(int32_t action);
const char* CloudSyncKindName(int32_t kind);
const char* CloudLocationTypeName(int32_t type);
const char* CloudFileStateName(int32_t state);
// Exact, case-sensitive lookups; 0 for a text not in the table.
int32_t ParseCloudFileAction(const char* text, size_t size);
int32_t ParseCloudLocationType(const char* text, size_t size);

// The per-file transfer worker; here only the file record it shares with the session logic.
class ResourceConcreteLocation;
class CloudLocation;
struct CloudTransfer;

// The per-file worker: one transfer at a time on the "HTTP" pool, the request queued last
// started first, each finished one checked and reported on the main thread (CloudFileTransfers.cpp).
class NetworkCloudSyncFileManager {
public:
    struct CloudFileInfo;
    // Called once per request on the main thread; the error text is empty on success.
    using CloudTransferDoneFn = void (*)(CloudFileInfo* file, const String& error, CloudTransfer& transfer, void* user);
    // Called on the transfer's worker while bytes move; true asks it to stop.
    using CloudTransferProgressFn = bool (*)(CloudFileInfo* file, uint64_t done, uint64_t total, void* user);

    // Makes the worker unless it exists; every call looks the cloud space location up again
    // and resets the idle transfer (a second call keeps the queue).
    static void Create();
    // How long Destroy waits for the running transfer, milliseconds.
    static constexpr int32_t kDestroyWaitMs = 15000;
    // Waits (bounded) for the running transfer, then frees the worker. False when a transfer
    // outlasted the wait: the worker is then left to it, never freed under it.
    static bool Destroy();
    static NetworkCloudSyncFileManager* Get();
    static bool Exists() { return Get() != nullptr; }
    // Appends a request; any thread. The file and location must outlive it.
    static void QueueTransfer(CloudFileInfo* file, CloudLocation* location, const Symbol& locationName,
                              CloudTransferDoneFn done, CloudTransferProgressFn progress, void* user);
    // Main thread, once per frame: completes a finished transfer and starts the next.
    static void Update();
    // Requests waiting to start.
    static int32_t GetQueuedCount();
    // The server's reply text of a finished transfer (for a failure, its error document).
    static const String& GetResponseText(const CloudTransfer& transfer);

    // Staged downloads and deletion markers live here: the location the worker found when it
    // was made (again at every Create), or, without a worker, the one found now.
    static Ptr<ResourceConcreteLocation> GetCloudSpaceLocation();
    // "<CloudUserSpace>/", else "<User>/" (null when neither is registered).
    static Ptr<ResourceConcreteLocation> FindCloudSpaceLocation();
    // Scans one record in `location`: unless sizeOnly, its digest and change state; always its
    // size (0 when it does not open), with both file times 0.
    static void RefreshFile(CloudFileInfo& file, const Ptr<ResourceConcreteLocation>& location, bool sizeOnly);
    // Lower-case hex MD5 of the file, read 64 KiB at a time; empty when it does not open.
    static String FileDigest(const CloudFileInfo& file, const Ptr<ResourceConcreteLocation>& location);

    struct CloudFileInfo {
        String mFileName;
        String mHash = "unknown";          // lower-case hex MD5 of the local file; empty: missing
        String mPrevHash = "unknown";      // agreed at the last finished session
        String mSavedPrevHash = "unknown"; // mPrevHash when the Sync request went out
        int64_t mSize = 0;                 // local bytes; during a transfer, the bytes so far
        int64_t mPrevFileTime = 0;
        int64_t mFileTime = 0;
        int32_t mState = eCloudFileState_NotScanned;
        String mServerHash = "unknown";
        int64_t mServerFileTime = 0;
        int64_t mServerSize = 0;
        String mUploadURL;
        String mDownloadURL;
        String mHandlerID;
        String mReservedText;  // kept with the record; nothing fills or reads it
        int32_t mSessionMark = 0;
        int32_t mAction = eCloudFileAction_Invalid;  // asked of the server this session
        int32_t mStatus = eCloudFileAction_Invalid;  // what the last reply asked or what was done

        // Settles a file in conflict by keeping the local or the server copy where the URLs
        // allow it. True when the status changed.
        bool ResolveConflict(bool keepLocal);
    };
};

class CloudLocation;

// The caller's functions of one session; either may be absent.
struct CloudSyncCallbacks {
    // (location, finished, bytes done, bytes total, user): true asks a transfer to stop.
    using ProgressFunction = bool (*)(const String& location, bool finished, uint64_t done, uint64_t total, void* user);
    // (location, sync session requested, locked out, reserved, local files changed, conflict,
    // error, message, user).
    using CompletionFunction = void (*)(const String& location, bool syncSession, bool lockedOut, bool reserved,
                                        bool localFilesChanged, bool conflict, bool error, const String& message,
                                        void* user);

    ProgressFunction mpProgress = nullptr;
    void* mpProgressUser = nullptr;
    CompletionFunction mpCompletion = nullptr;
    void* mpCompletionUser = nullptr;

    // The progress function's answer; false without one.
    bool CallProgress(const String& location, bool finished, uint64_t done, uint64_t total) const;
    void CallCompletion(const String& location, bool syncSession, bool lockedOut, bool reserved,
                        bool localFilesChanged, bool conflict, bool error, const String& message) const;
};

using CloudFileMap = Map<String, NetworkCloudSyncFileManager::CloudFileInfo>;

// One cloud location: its files by name and the state of its current session. Copies share
// the folder object (mDirectory) and deep-copy the files.
class CloudLocation {
public:
    explicit CloudLocation(const String& name = String());
    CloudLocation(const CloudLocation&) = default;
    CloudLocation(CloudLocation&&) = default;
    CloudLocation& operator=(const CloudLocation&) = default;
    CloudLocation& operator=(CloudLocation&&) = default;

    // Any error of the session: flags 0x4 or 0x10, an error text or a file in status error.
    bool HasError() const;
    // Notes a download or deletion among the files; the (sticky) result.
    bool NoteLocalChanges();

    // Stage operations, each over every file record.
    void BeginSession(bool startSyncSession);
    void SavePrevHashes();
    void PrepareCommit();
    void ClearDeletedServerHashes();
    void AcceptServerHashes();
    // ResolveConflict on every record; when one changed, work is pending and the error bit
    // goes. True when one changed.
    bool ResolveConflicts(bool keepLocal);

    // The session request of mKind into `out` (replaced); false, with `out` untouched and the
    // counter kept, for kind none, type 0, an unscanned record, or a start-session flag on a
    // request other than Sync.
    bool BuildSessionRequest(String& out);
    // Appends the file-list object (also the manifest's text). Always true.
    bool WriteFileList(String& out) const;
    // Applies a finished session: staged downloads move into place, files whose deletion
    // marker still exists are deleted, every marker goes; one "cloud sync" event is logged.
    // False when a move or deletion failed (each is reported; what failed is left as it was).
    bool ApplySyncLocally();
    // Creates the location's storage directory over the user directory (user data) or the
    // cloud space directory (content) and mounts it; a type without one (tool data) only
    // releases the directory it had. Nothing changes when the type's base location is not
    // registered. Both references are released.
    void AttachDirectory(Ptr<ResourceDirectory>& userDirectory, Ptr<ResourceDirectory>& spaceDirectory);
    // Mounts mDirectory, when there is one.
    void MountDirectory();
    // The name a download of `file` is staged under in the cloud space location; empty for a
    // type without downloads. The server hash is used only when it is 32 hex digits.
    String StagingName(const NetworkCloudSyncFileManager::CloudFileInfo& file) const;

    String mName;
    bool mIsSaveSlotLocation = false;
    Symbol mLocationName;
    int32_t mRequestID = 0;
    int32_t mErrors = 0;
    int32_t mConflicts = 0;
    int32_t mCommitAttempts = 0;
    CloudFileMap mFiles;
    uint32_t mFlags = 0;
    String mErrorText;
    uint64_t mSessionStart = 0;
    uint64_t mPausedAt = 0;
    int32_t mKind = eCloudSyncKind_None;
    int32_t mType = eCloudLocationType_Unset;
    Ptr<ResourceDirectory> mDirectory;
    bool mDirectoryMounted = false;
    bool mLockedOut = false;
    bool mLocalFilesChanged = false;
    bool mStartSyncSession = false;
    bool mSyncSessionRequested = false;
    bool mResumeStartTransfers = false;
    CloudSyncCallbacks mCallbacks;
    int32_t mPendingTransfers = 0;
    uint64_t mTransferBytesTotal = 0;
    uint64_t mTransferBytesDone = 0;
    String mRequestText;
};

using CloudLocationMap = Map<String, CloudLocation>;
using CloudCallbacksMap = Map<String, CloudSyncCallbacks>;

KV_META_TYPE_NAME(NetworkCloudSyncFileManager::CloudFileInfo, "struct NetworkCloudSyncFileManager::CloudFileInfo");
KV_META_TYPE_NAME(CloudLocation, "class CloudLocation");
KV_META_TYPE_NAME(CloudSyncCallbacks, "struct CloudSyncCallbacks");
