#pragma once
// The paged event storage: a growing log of telemetry events kept in pages. New events go
// into the current page; a full page is written as "<name>_Page<last id>.epage" beside the
// storage's ".estore" file, whose list of written pages is rewritten with it. Pages written
// out are read back from their files when the events are walked.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/events/EventStoragePage.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "os/CriticalSection.h"

class MetaStream;
class ResourceConcreteLocation;

class EventStorage {
public:
    static constexpr int32_t kDefaultPageSize = 8192;

    struct PageEntry {
        String mPageName;        // the page file; empty when the page could not be written
        uint32_t mMaxEventID = 0;
        std::unique_ptr<EventStoragePage> mpLoaded;  // read back on demand
    };

    EventStorage();
    ~EventStorage();
    EventStorage(const EventStorage&) = delete;
    EventStorage& operator=(const EventStorage&) = delete;

    // The storage's file name (ending in ".estore") and the location its files go to.
    void SetName(const String& name) { mName = name; }
    void SetLocation(const Ptr<ResourceConcreteLocation>& location);
    void SetPageSize(int32_t pageSize) { mEventStoragePageSize = pageSize; }

    // Stores a copy of `source` when `filter` keeps it; on the main thread a full page is then
    // closed, to be written by WritePendingPage.
    void AddEvent(const EventLogFilter& filter, const EventLoggerEvent& source);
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

    // Writes the storage file; false with a message when it has no location or the write fails.
    bool Save();
    // Reads the storage file `name` of `location`; null with a message when it is missing or
    // damaged. Its pages are read when walked.
    static std::unique_ptr<EventStorage> Load(const Ptr<ResourceConcreteLocation>& location, const String& name);
    // The page file name for page number `number` of the storage `storageName`; empty (with a
    // message) when the result is not a plain file name.
    static String MakePageName(const String& storageName, uint32_t number);

    bool Serialize(MetaStream& stream);

    // Identifier of a stored event and of a source's parent (under the lock).
    uint32_t TakeEventID(uint32_t sourceNumber);
    uint32_t TakeParentID(uint32_t parentNumber);

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    std::vector<PageEntry> mPages;
    String mName;
    uint32_t mLastEventID = 0;
    int32_t mEventStoragePageSize = 0;

    EventStoragePage* GetCurrentPage() const { return mpCurrentPage.get(); }
    bool HasPendingPage() const { return mpPendingPage != nullptr; }

private:
    int32_t GetPageSize() const { return mEventStoragePageSize != 0 ? mEventStoragePageSize : kDefaultPageSize; }
    void StartFlush();
    EventStoragePage* LoadPage(PageEntry& entry);
    void DeletePageFile(const PageEntry& entry);

    mutable CriticalSection mLock{4000};
    std::map<uint32_t, uint32_t> mReservations;
    std::unique_ptr<EventStoragePage> mpCurrentPage;
    std::unique_ptr<EventStoragePage> mpPendingPage;
    uint32_t mPendingNumber = 0;
    Ptr<ResourceConcreteLocation> mpLocation;
};
