#pragma once
// The cloud sync manager's reading of what comes from outside: session replies of the
// "cloudsync" web service and, at start-up, the manifests it wrote itself after each finished
// session. Both are the same JSON object and pass the same checks before a location changes.
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "online/cloudsync/CloudFileRecords.h"

class DataStream;
class ResourceConcreteLocation;

class NetworkCloudSync {
public:
    // Where the manifests live and the prefix of deletion markers; no file name from the
    // network may take it.
    static constexpr const char* kManifestLocation = "<CloudUser>/";
    static constexpr const char* kDeletingPrefix = "CLOUDSYNC_DELETING_";
    // Larger manifests are refused unread.
    static constexpr uint64_t kMaxManifestSize = uint64_t(64) << 20;

    // The manager's life (engine start-up and shutdown, main thread). Create registers
    // "<CloudUser>/" over the user's save folder and "<CloudUserSpace>/" over its "Net/"
    // folder (locations already registered under those names are kept), makes the file worker
    // and restores every location from its manifest. Destroy drops replies and retries,
    // stops the file worker (a bounded wait for its running transfer), detaches every
    // location's folder object and forgets the locations.
    static void Create();
    static void Destroy();
    static bool Exists();
    // Create with the two folders given (tests); both end in '/'.
    static void CreateAt(const String& saveFolder, const String& storageFolder);

    // Restores `location` (its name set) from its manifest: the agreed hashes, its folder
    // object attached and mounted, unfinished local work applied. False when there is no
    // manifest or it fails its checks.
    static bool LoadLocation(CloudLocation& location);
    // Gets or makes the location and points it at the concrete location of `type` ("<CloudUser>/"
    // for user data, the cloud space for content, "<Tool>/" for tool data). A location keeps
    // its first type but gets a new folder object. User data lists the files of its folder
    // that match one of `patterns` (every file for none). False, with a console line, for an
    // unsafe name or a missing concrete location.
    static bool AddLocation(const String& name, int32_t type, const Set<String>& patterns);
    // Forgets the location: a contentdlc location's files are deleted, every type's manifest.
    // True, also for an unknown name; false (nothing erased) while its request or transfers
    // run, since their records are in use.
    static bool EraseLocation(const String& name);
    static void MountLocation(const String& name);
    // Mounts every location not yet mounted whose last transfers did not fail.
    static void MountAllLocations();
    // The bytes of the location's files on disk; 0 for an unknown location.
    static uint64_t GetLocalSize(const String& name);
    // The "Net/" folder while the file worker stages in "<CloudUserSpace>/"; empty otherwise.
    static String GetPatchPath();
    // The storage directory of the location of that name; null for an unknown name or a
    // location without one.
    static Ptr<ResourceDirectory> GetLocation(const String& name);
    // Settles every file in conflict by keeping the local (true) or the server's copy and
    // goes on with the session: transfers, a Resync when the server must delete files, the
    // Commit. The completion function hears the end once. False for an unknown location or
    // when no file was in conflict.
    static bool ResolveLocationConflict(const String& name, bool keepLocal,
                                        CloudSyncCallbacks::CompletionFunction completion, void* completionUser);

    // The locations by name; the session logic adds and erases them on the main thread.
    static CloudLocationMap& GetLocations();
    // The location of that name, or null.
    static CloudLocation* FindLocation(const String& name);
    // The concrete location that holds the synchronised user files ("<CloudUserSpace>/", else
    // "<User>/") into `out`, which is emptied first; null when neither is registered. The
    // set-up of the user's location takes null as "not resolved yet".
    static void GetLocation(Ptr<ResourceConcreteLocation>& out);
    // The user's location has been set up: cloud synchronisation starts (the manager is made
    // when there is none), and while the manager has no location of the user files it looks
    // one up again ("<CloudUserSpace>/", else "<User>/"). That location into `out`, or null.
    static void StartUserLocationSync(Ptr<ResourceConcreteLocation>& out);

    // Checks the reply (or, with fromManifest, the manifest) and stores it in the location;
    // false leaves the location as it was. Every file name must be one safe path component
    // that is not a deletion marker, and "numfiles" must count the listed files.
    static bool ParseSyncReply(CloudLocation& location, const String& text, bool fromManifest);
    // Scans every record not in status delete_on_server in the location's concrete location
    // and clears the error bit; false when that location is not registered.
    static bool RefreshLocalFiles(CloudLocation& location, bool sizeOnly);
    // The manifest of the location "name" from "<CloudUser>/" into text; an empty or unreadable
    // manifest is deleted. False when there is none to read.
    static bool ReadManifest(const String& name, String& text);
    // Writes the location's file list as "<CloudUser>/" + name + ".mft" through a temporary
    // renamed over the old manifest; false (old manifest kept) when that fails.
    static bool WriteManifest(const CloudLocation& location);

    // Sessions (CloudSyncSessions.cpp), begun and finished on the main thread: a Sync request
    // to the "cloudsync" service, then a Commit, the manifest written and the session applied
    // to the local files, then the completion function. A request job only hands its reply to
    // Update, so that no location changes on a worker.
    static constexpr int32_t kRequestTimeoutSeconds = 10;
    // A Commit the server was too busy for (codes 1823, 1824) goes out again after the delay,
    // at most this many sends in one session.
    static constexpr int32_t kMaxCommitSends = 6;
    static constexpr uint32_t kCommitRetryDelayMs = 1000;
    // Tests shorten the delay.
    static void SetCommitRetryDelay(uint32_t milliseconds);
    // Begins a session on the location; false for an unknown or unsafe name, or while its
    // transfers run (the record untouched then). True when the first request went out or a
    // sign-in started.
    static bool StartSync(const String& name, bool startSyncSession, bool startTransfers,
                          CloudSyncCallbacks::CompletionFunction completion, void* completionUser,
                          CloudSyncCallbacks::ProgressFunction progress, void* progressUser);
    // Main thread, once per frame: the replies that arrived take effect.
    static void Update();
    // Shutdown: replies not yet applied are dropped without a report.
    static void DiscardReplies();
    // Replies waiting for Update.
    static int32_t GetWaitingReplyCount();
    // A name a script may give a location: one safe path component that also travels as a
    // document name.
    static bool IsValidLocationName(const String& name);
    // One "cloud sync" event: the category, the milliseconds since the session began (not for
    // "started"), the location and its status (severity 10 for "started" and "success", else
    // 20, unless `severity` is given), then, when not empty, the failure detail.
    static void LogCloudSyncStatus(const String& location, const char* status, const String& detail,
                                   int32_t severity = -1);
    // The detail item of the open event; nothing for an empty text.
    static void LogCloudFailureDetail(const String& detail);
};

class ResourceConcreteLocation;
class Symbol;

// Moves `name` of `from` to `newName` of `to`: copied into a temporary beside the target,
// checked by count and digest, renamed over the target, and only then (with deleteSource) the
// source deleted. A failure at any step leaves the target's old file whole and the source kept.
bool MoveCloudResource(const Ptr<ResourceConcreteLocation>& from, const Symbol& name,
                       const Ptr<ResourceConcreteLocation>& to, const String& newName, bool deleteSource);
// Deletes `name` from the location, unloading a cached object of it first.
bool DeleteCloudResource(const Ptr<ResourceConcreteLocation>& location, const String& name);

// The whole stream as text, up to its first zero byte. No stream, size 0, a size past
// NetworkCloudSync::kMaxManifestSize or a failed read set `bad`; false in each case.
bool ReadWholeText(const Ptr<DataStream>& stream, String& text, bool& bad);
