#pragma once
// The paged event storage (a resource, extension "estore"): a growing log of telemetry
// events kept in pages. New events go into the current page; a full page is written as
// "<name>_Page<last id>.epage" beside the storage's file, whose list of written pages is
// rewritten with it. Written pages are read back from their files when the events are
// walked. A storage bound to a disk budget asks it for room before every write.
//
// Stored form: the members mVersion (int32), mSessionID (uint64), mPages
// (DCArray<EventStorage::PageEntry>: mhPage as a handle, mMaxEventID uint32), mName (String),
// mLastEventID (uint32), mEventStoragePageSize (int32) by the default member serialisation;
// then a bool, and when it is true the current page (app/events/EventStoragePage.h).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "app/events/EventStoragePage.h"
#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/eventlog/EventLog.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "resource/handles/Handle.h"

class EventLogTagFilter;
class EventStorageBudget;
class HandleObjectInfo;
class MetaStream;
class ResourceConcreteLocation;

class EventStorage {
public:
    static constexpr int32_t kDefaultPageSize = 8192;

    struct PageEntry {
        Handle<EventStoragePage> mhPage;  // empty when the page could not be written
        uint32_t mMaxEventID = 0;         // the page's number

        bool operator==(const PageEntry&) const = default;
    };

    // An empty storage; with a budget, every page and storage write asks it for room first.
    explicit EventStorage(EventStorageBudget* budget = nullptr);
    // Copies the stored members, the reservations and the current page; not the location's
    // pages read back, which the copy reads again when it needs them.
    EventStorage(const EventStorage& other);
    ~EventStorage();
    EventStorage& operator=(const EventStorage&) = delete;

    // The storage's file name (ending in ".estore") and the location its files go to.
    void SetName(const String& name) { mName = name; }
    void SetLocation(const Ptr<ResourceConcreteLocation>& location);
    // The storage's own resource record, once the handle cache holds the storage: kept to the
    // last when the cache evicts, and its location serves a storage that has none yet.
    void AttachRecord(HandleObjectInfo* record);
    HandleObjectInfo* GetRecord() const { return mpRecord; }
    const Ptr<ResourceConcreteLocation>& GetLocation() const { return mpLocation; }
    void SetBudget(EventStorageBudget* budget) { mpBudget = budget; }
    // The heap page size of new pages (0 means 8192).
    void SetPageSize(int32_t pageSize) { mEventStoragePageSize = pageSize; }

    // Stores a copy of `source` when `filter` passes it; on the main thread a full page is
    // then closed, to be written by WritePendingPage.
    void AddEvent(const EventLogTagFilter& filter, const EventLoggerEvent& source);
    // Forgets the reservation of the source's number; true when it had one.
    bool ForgetSourceId(const EventLoggerEvent& source);
    // Writes the closed page, if any, and the storage file listing it.
    void WritePendingPage();
    void FinishPendingPage() { WritePendingPage(); }
    // Closes the current page now (when it holds an event since the last page) and writes it.
    void ForceFlushPage();
    // Removes the events with identifiers in [first, limit); later written pages go whole.
    void RemoveEvents(uint32_t first, int32_t limit);
    // Calls `visit` for every event in identifier order: written pages oldest first (pages
    // that cannot be read back are skipped), then the current page.
    void VisitEvents(const std::function<void(const EventLoggerEvent&)>& visit);
    int32_t GetApproxSizeOnDisk();

    // Writes the storage file; false with a message when it has no location, the budget
    // refuses or the write fails.
    bool Save();
    // The storage's copy (its operation 70): a new storage `name` in `target` with the same
    // events, every written page copied to a page file of the new name and the new storage
    // file written there; the copy's session identifier is the time of the copy. Null, with a
    // message, when the target cannot take the name or a written page cannot be copied.
    EventStorage* CopyTo(const Ptr<ResourceConcreteLocation>& target, const String& name);
    // The storage's deletion (its operation 71): its file `name` in `location`, then the file of
    // every written page. True only when every file is gone.
    bool DeleteFiles(ResourceConcreteLocation& location, const Symbol& name);
    // Reads the storage file `name` of `location`; null with a message when it is missing or
    // damaged. Its pages are read when walked.
    static std::unique_ptr<EventStorage> Load(const Ptr<ResourceConcreteLocation>& location, const String& name,
                                              EventStorageBudget* budget = nullptr);
    // The page file name for page number `number` of the storage `storageName`; empty (with a
    // message) when the result is not a plain file name.
    static String MakePageName(const String& storageName, uint32_t number);

    // The storage's operation 74: the members, then the current page.
    bool Serialize(MetaStream& stream);

    // Identifier of a stored event and of a source's parent (under the lock).
    uint32_t TakeEventID(uint32_t sourceNumber);
    uint32_t TakeParentID(uint32_t parentNumber);

    // Both hand the event log's waiting events over first, so a store's storage is up to date.
    EventStoragePage* GetCurrentPage() const {
        EventLog_Flush();
        return mpCurrentPage.get();
    }
    bool HasPendingPage() const {
        EventLog_Flush();
        return mpPendingPage != nullptr;
    }

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    DCArray<PageEntry> mPages;
    String mName;
    uint32_t mLastEventID = 0;
    int32_t mEventStoragePageSize = 0;

private:
    int32_t GetPageSize() const { return mEventStoragePageSize != 0 ? mEventStoragePageSize : kDefaultPageSize; }
    void StartFlush();
    EventStoragePage* LoadPage(const PageEntry& entry);
    void DeletePage(const PageEntry& entry);
    // Asks the budget for room for `bytes` of `fileName` (true without a budget).
    bool ReserveRoom(const String& fileName, int32_t bytes);
    bool WriteStorageFile();
    // CopyTo's work under the lock: the stored members, the current page and the page files.
    bool CopyContentsTo(EventStorage& copy);
    // Save without handing the event log's waiting events over first: for callers holding
    // mLock (a hand-over takes the event log's lock, then mLock).
    bool SaveNow();

    mutable CriticalSection mLock{4000};
    // Source event numbers to the storage identifiers reserved for them as parents.
    Map<unsigned int, unsigned int> mReservations;
    std::unique_ptr<EventStoragePage> mpCurrentPage;
    std::unique_ptr<EventStoragePage> mpPendingPage;
    uint32_t mPendingNumber = 0;
    // Written pages read back, by page number.
    std::map<uint32_t, std::unique_ptr<EventStoragePage>> mLoadedPages;
    Ptr<ResourceConcreteLocation> mpLocation;
    EventStorageBudget* mpBudget = nullptr;
    HandleObjectInfo* mpRecord = nullptr;
};

KV_META_CLASS_NAME(EventStorage)
KV_META_STRUCT_NAME(EventStorage::PageEntry)
KV_META_DECLARE_TYPE(EventStorage)
KV_META_DECLARE_TYPE(EventStorage::PageEntry)
