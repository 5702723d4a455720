#pragma once
// The event-log file manager keeps the event-log files of the user folder (".estore" and
// ".epage" files whose names begin with one of its prefixes) within a byte budget, and
// deletes the files whose upload has ended at the next start. Before a bound event storage
// writes a page or its file it asks for room: files are deleted in name order (earlier runs
// first; never the file being written nor the active store file) until the write fits.
//
// Names of finished files collect in a delete list, saved at most every 30 seconds into the
// property set "elfdl.prop" (key "FileList", a Set<String>) and honoured by DeleteListed at
// the next start. That file sits in the user folder and can be edited, so only plain names
// (no path) with the extension "estore" or "epage" are deleted: the files of every session
// log uploaded, whatever its base name.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/events/EventStorageBudget.h"
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"

class PropertySet;
class ResourceConcreteLocation;

class EventLogFileManager : public EventStorageBudget {
public:
    struct FileEntry {
        String mName;
        int32_t mSize = 0;
    };

    static constexpr double kDeleteListSaveSeconds = 30.0;

    static EventLogFileManager* Get();
    static bool Exists();
    // Engine initialisation (inactive until Start) and shutdown (saves what the delete list
    // still holds).
    static void Create();
    static void Destroy();

    EventLogFileManager();
    ~EventLogFileManager() override;
    EventLogFileManager(const EventLogFileManager&) = delete;
    EventLogFileManager& operator=(const EventLogFileManager&) = delete;

    // Binds the manager to `location` (the user folder "<User>/" when null) and its
    // "elfdl.prop" (made empty when missing or unreadable); active once that file is usable.
    void Start(int32_t budget, const std::vector<String>& prefixes, const String& activeStoreName,
               const Ptr<ResourceConcreteLocation>& location = nullptr);
    bool IsActive() const { return mbActive; }
    // Deletes the event-log files named in "FileList", empties it and rescans.
    void DeleteListed();
    // Rebuilds the file list (name order) and the total from the folder.
    void Scan();
    // Deletes old files until `bytes` more fit the budget; false when they do not (or the
    // manager is inactive).
    bool MakeRoom(const String& fileName, int32_t bytes) override;
    // Records that `fileName` now takes `bytes` (its earlier size replaced).
    bool RecordFile(const String& fileName, int32_t bytes) override;
    // Queues `fileName` for deletion at the next start; any thread, also while inactive.
    bool AddToDeleteList(const String& fileName);
    // The frame step: saves the pending delete list when it is due.
    void Update();

    // Whether `fileName` is an event-log file of the folder (the extension "estore" or
    // "epage", no path): the only names it ever deletes from the list.
    bool IsManagedFileName(const String& fileName) const;

    int32_t GetBudget() const { return mBudget; }
    int32_t GetTotal() const { return mTotal; }
    const std::vector<FileEntry>& GetFileList() const { return mFileList; }

private:
    // Adds the pending names to the saved list: every 30 seconds at most, unless
    // `evenIfSavedRecently` (the manager's end).
    void SaveDeleteList(bool evenIfSavedRecently);
    bool WriteListFile();
    Set<String>* GetListedNames();
    void AddFiles(const String& mask);

    bool mbActive = false;
    int32_t mBudget = 0;
    int32_t mTotal = 0;
    Ptr<ResourceConcreteLocation> mpLocation;
    Set<String> mPrefixes;
    String mActiveStoreName;
    std::vector<FileEntry> mFileList;
    bool mbSavedOnce = false;
    double mLastSaveSeconds = 0.0;
    CriticalSection mLock{4000};
    Set<String> mPendingDeletes;
    std::unique_ptr<PropertySet> mpListSet;
};
