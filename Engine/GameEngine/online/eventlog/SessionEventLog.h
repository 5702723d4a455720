#pragma once
// The session event log keeps one event-log store per run in the user folder, named for a
// base name and the boot time ("session_1700000000.estore", pages "<name>_Page<n>.epage"),
// and uploads the stores of this and earlier runs. The uploader remembers per file whether
// its upload was registered (1) or has ended (2) in this run; a file whose upload ended goes
// on the file manager's delete list and is deleted at the next start.
//
//     SessionEventLog::Start();                          // engine initialisation
//     EventLogUploader::Get()->ProcessLogs(false);       // before each queued script file
//
// All operations run on the main thread; upload completions arrive on an HTTP worker and
// touch only the file states (under the uploader's lock) and the delete list.
#include <atomic>
#include <cstdint>
#include <list>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/Handle.h"

class EventStorage;
class NetworkResourceInfo;

namespace SessionEventLog {

constexpr int32_t kPageSize = 5120;
constexpr int32_t kFileBudget = 0x9FFFFF;

// Seconds since 1970 (UTC), taken at the first call (engine initialisation calls it first).
uint64_t GetBootTime();
// Tests stand in for a later run.
void SetBootTime(uint64_t seconds);
// `base` + "_" + the boot time in decimal digits.
String GetLogName(const String& base);
// The telemetry names that the run's "session" store keeps.
const Set<Symbol>& GetTelemetryNames();
// Creates (or opens) the store of `base` in "<User>/", registers it and logs "Time On Boot"
// once; false without "<User>/" or when the store cannot be loaded.
bool Create(const String& base, const Set<Symbol>& storeTags, const Set<Symbol>& keepTags);
// The same with one tag set deciding both which events are stored and which groups are kept.
bool Create(const String& base, const Set<Symbol>& tags);
// Engine initialisation: starts the file manager, deletes finished files, creates the
// "session" store and enables its upload. Nothing when the program has a command line.
void Start();

}  // namespace SessionEventLog

class EventLogUploader {
public:
    // A pass that writes more than this sets the over-budget flag for the rest of the run.
    static constexpr int64_t kPassBudget = 0x500000;

    static EventLogUploader* Get();
    static void Create();
    static void Destroy();

    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    bool IsEnabled() const { return mbEnabled; }
    bool IsOverBudget() const { return mbOverBudget; }
    // The bytes a pass may write before the over-budget flag is set (kPassBudget unless changed).
    void SetPassBudget(int64_t bytes) { mPassBudget = bytes; }
    int64_t GetPassBytes() const { return mPassBytes; }
    bool Register(const String& base);
    const Set<String>& GetRegistered() const { return mRegistered; }

    // One upload pass over the registered base names; true only when uploads were registered
    // and left waiting (deferred).
    bool ProcessLogs(bool deferred);
    bool UploadLogFiles(const String& base, bool deferred);
    bool UploadStorage(const String& base, const Handle<EventStorage>& storage, bool live, bool deferred);

    int32_t GetFileState(const String& fileName);
    void SetFileState(const String& fileName, int32_t state);

    // The network resource manager's completion of one uploaded file (`user`: its name).
    static void OnUploadDone(NetworkResourceInfo* info, const String& status, void* user);

private:
    EventLogUploader() = default;
    // Writes `page` to `fileName` in "<Temp>/" and registers it under `uploadName`.
    bool UploadPage(const String& uploadName, const String& tempName, const String& fileName, class EventStoragePage& page);
    void FinishFile(const String& fileName);
    // The pending name at `data`, taken out of the list; false when it is not there.
    bool TakePendingName(const void* data, String* pOutName);

    bool mbEnabled = false;
    // Read by the upload completion handler on an HTTP worker.
    std::atomic<bool> mbOverBudget{false};
    int64_t mPassBudget = kPassBudget;
    int64_t mPassBytes = 0;
    Set<String> mRegistered;
    Map<String, int32_t> mFileStates;
    // The file names handed to the network resource manager as completion data: owned here,
    // so that a reply that never comes leaks nothing and a late one finds no freed name.
    std::list<String> mPendingNames;
    CriticalSection mLock{4000};
};
