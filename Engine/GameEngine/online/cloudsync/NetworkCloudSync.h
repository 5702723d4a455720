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

    // The locations by name; the session logic adds and erases them on the main thread.
    static CloudLocationMap& GetLocations();
    // The location of that name, or null.
    static CloudLocation* FindLocation(const String& name);
    // The concrete location that holds the synchronised user files ("<CloudUserSpace>/", else
    // "<User>/") into `out`, which is emptied first; null when neither is registered. The
    // set-up of the user's location takes null as "not resolved yet".
    static void GetLocation(Ptr<ResourceConcreteLocation>& out);
    // The cloud folders mounted for the resource system (each location's storage directory
    // once attached or mounted by a script).
    static Set<Ptr<ResourceDirectory>>& GetMountedDirectories();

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
    // One "cloud sync" event: the location, its status text and, when not empty, the detail.
    static void LogCloudSyncStatus(const String& location, const char* status, const String& detail);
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
