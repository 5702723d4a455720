#pragma once
// One page of an event storage: its events live on the page's own linear heap, in insertion
// order on a list and in a 10007-bucket hash by identifier. Pages are written as ".epage"
// files beside the storage's ".estore" file and read back on demand.
#include <cstdint>
#include <memory>

#include "app/events/EventLoggerEvent.h"
#include "core/memory/LinearHeap.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"

class DataStream;
class EventStorage;
class MetaStream;
class ResourceConcreteLocation;

class EventStoragePage {
public:
    static constexpr int32_t kHashBuckets = 10007;
    static constexpr int32_t kFullPageCount = 4;
    static constexpr int32_t kFullBytesLeft = 2048;

    explicit EventStoragePage(int32_t pageSize);
    ~EventStoragePage();
    EventStoragePage(const EventStoragePage&) = delete;
    EventStoragePage& operator=(const EventStoragePage&) = delete;

    // Stores a copy of `source` unless `filter` rejects it; identifiers come from `storage`.
    // Answers the stored record (null when filtered out or the heap refused it).
    EventLoggerEvent* AddEvent(EventStorage& storage, const EventLogFilter& filter, const EventLoggerEvent& source);
    // Copies `event` (its identifier included) onto this page.
    EventLoggerEvent* InsertEvent(const EventLoggerEvent& event);
    // Unlinks the event with identifier `id`; false when the page has none.
    bool RemoveEvent(uint32_t id);
    EventLoggerEvent* FindEvent(uint32_t id) const;
    // At least 4 heap pages and fewer than 2048 bytes left in the current one.
    bool IsFull() const;
    // Drops events and heap pages while the page is full; with `all`, until no event is left.
    void Trim(bool all);
    void CopyEventsFrom(const EventStoragePage& other);
    // The bytes the page file would take.
    int32_t GetApproxSizeOnDisk();

    // The page in the page format (members, event count, events); reading checks every count
    // against the bytes left and refuses unknown value types, with a message.
    bool Serialize(MetaStream& stream);
    // Writes the page file `fileName` into `location`; false with a message when it cannot.
    bool Save(ResourceConcreteLocation& location, const String& fileName);
    // Reads the page file `fileName` of `location`; null with a message when it is missing or
    // damaged.
    static std::unique_ptr<EventStoragePage> Load(ResourceConcreteLocation& location, const String& fileName,
                                                  int32_t pageSize);

    // The bytes left in the stream's current section: the bound of every count read.
    static uint64_t BytesLeft(MetaStream& stream);

    int32_t GetEventCount() const { return mEventCount; }
    EventLoggerEvent* GetFirstEvent() const { return mpHead; }
    const LinearHeap& GetHeap() const { return mHeap; }

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    String mFlushedNameOnDisk;

private:
    struct HashNode {
        EventLoggerEvent* mpEvent;
        HashNode* mpNext;
    };

    void Link(EventLoggerEvent* event);
    void Clear();
    bool SerializeEvent(MetaStream& stream, EventLoggerEvent& event);

    LinearHeap mHeap;
    HashNode** mpBuckets;
    EventLoggerEvent* mpHead = nullptr;
    EventLoggerEvent* mpTail = nullptr;
    int32_t mEventCount = 0;
};
