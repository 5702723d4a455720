#pragma once
// One page of an event storage (a resource of its own, extension "epage"): its events live
// on the page's own linear heap, in insertion order on a list and in a 10007-bucket hash by
// identifier. Pages are written as ".epage" files beside the storage's ".estore" file and
// read back on demand.
//
// Stored members (in order), by the default member serialisation: mVersion (int32),
// mSessionID (uint64), mFlushedNameOnDisk (String, in its block); then the event count
// (int32) and the events (app/events/EventRecordStream.h). Pages written before the name had
// its block (the three members bare) still read.
#include <cstdint>
#include <memory>

#include "core/eventlog/EventLoggerEvent.h"
#include "core/memory/LinearHeap.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class DataStream;
class EventLogTagFilter;
class EventStorage;
class EventStorageBudget;
class MetaStream;
class ResourceConcreteLocation;

class EventStoragePage {
public:
    static constexpr int32_t kDefaultHeapPageSize = 8192;
    static constexpr int32_t kHashBuckets = 10007;
    static constexpr int32_t kFullPageCount = 4;
    static constexpr int32_t kFullBytesLeft = 2048;

    explicit EventStoragePage(int32_t pageSize = kDefaultHeapPageSize);
    // Copies the stored members and every event onto a heap of the same page size.
    EventStoragePage(const EventStoragePage& other);
    ~EventStoragePage();
    EventStoragePage& operator=(const EventStoragePage&) = delete;

    // Stores a copy of `source` (with the groups whose names `filter` passes) unless the
    // filter rejects it; identifiers come from `storage`. Answers the stored record (null
    // when filtered out or the heap refused it).
    EventLoggerEvent* AddEvent(EventStorage& storage, const EventLogTagFilter& filter, const EventLoggerEvent& source);
    // Copies `event` (its identifier included, its parent left out) onto this page.
    EventLoggerEvent* InsertEvent(const EventLoggerEvent& event);
    // Unlinks the event with identifier `id`; false when the page has none.
    bool RemoveEvent(uint32_t id);
    EventLoggerEvent* FindEvent(uint32_t id) const;
    // At least 4 heap pages and fewer than 2048 bytes left in the current one.
    bool IsFull() const;
    // While the page is full (with `all`: while it holds events) frees its first heap page
    // together with the events whose records lie in it.
    void Trim(bool all);
    void CopyEventsFrom(const EventStoragePage& other);
    // The bytes the page file would take.
    int32_t GetApproxSizeOnDisk();

    // The page in the page format; reading checks every count against the bytes left, with a
    // message.
    bool Serialize(MetaStream& stream);
    // Writes the page file `fileName` into `location`; false with a message when it cannot.
    bool Save(ResourceConcreteLocation& location, const String& fileName);
    // The page's save (its operation 68): with a budget, room for the file is asked for first
    // (a refusal writes nothing) and its size recorded after the write.
    bool SaveWithinBudget(ResourceConcreteLocation& location, const String& fileName);
    // The budget the page's saves ask (the storage's); null for none.
    void SetBudget(EventStorageBudget* budget) { mpBudget = budget; }
    // Reads the page file `name` of `location`; null with a message when it is missing or
    // damaged.
    static std::unique_ptr<EventStoragePage> Load(ResourceConcreteLocation& location, const Symbol& name,
                                                  int32_t pageSize);

    int32_t GetEventCount() const { return mEventCount; }
    EventLoggerEvent* GetFirstEvent() const { return mpHead; }
    const LinearHeap& GetHeap() const { return mHeap; }
    LinearHeap& GetHeap() { return mHeap; }

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    String mFlushedNameOnDisk;

private:
    struct HashNode {
        EventLoggerEvent* mpEvent;
        HashNode* mpNext;
    };

    void Link(EventLoggerEvent* event);
    // Takes `event` off the list and out of the hash.
    void Unlink(EventLoggerEvent* event);
    void Clear();

    LinearHeap mHeap;
    EventStorageBudget* mpBudget = nullptr;
    HashNode** mpBuckets;
    EventLoggerEvent* mpHead = nullptr;
    EventLoggerEvent* mpTail = nullptr;
    int32_t mEventCount = 0;
};

KV_META_CLASS_NAME(EventStoragePage)
KV_META_DECLARE_TYPE(EventStoragePage)
