#pragma once
// Event storage ("estore"): the engine's event log as a resource, kept as a list of pages
// ("epage"), each its own resource holding the events of one stretch of the session.
//
// Stored layouts (member order is the stream order):
//   EventStorage            mVersion (int32), mSessionID (uint64), mPages
//                           (DCArray<EventStorage::PageEntry>), mName (String), mLastEventID
//                           (uint32), mEventStoragePageSize (int32)
//   EventStorage::PageEntry mhPage (Handle<EventStoragePage>), mMaxEventID (uint32)
//   EventStoragePage        mVersion (int32), mSessionID (uint64), mFlushedNameOnDisk (String)
//
// A page keeps its events on a LinearHeap of 8192-byte pages. Copying a page copies its
// stored members and the heap's settings, never the heap's pages: a copy starts with an
// empty heap of its own, so neither page can reach or free the other's events.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "resource/handles/Handle.h"

class EventStoragePage {
public:
    static constexpr int32_t kHeapPageSize = 8192;

    explicit EventStoragePage(int32_t heapPageSize = kHeapPageSize) : mHeap(heapPageSize) {}
    EventStoragePage(const EventStoragePage& other);
    EventStoragePage& operator=(const EventStoragePage&) = delete;

    LinearHeap& GetHeap() { return mHeap; }

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    String mFlushedNameOnDisk;

private:
    LinearHeap mHeap;
};

class EventStorage {
public:
    struct PageEntry {
        Handle<EventStoragePage> mhPage;
        uint32_t mMaxEventID = 0;

        bool operator==(const PageEntry&) const = default;
    };

    int32_t mVersion = 0;
    uint64_t mSessionID = 0;
    DCArray<PageEntry> mPages;
    String mName;
    uint32_t mLastEventID = 0;
    int32_t mEventStoragePageSize = 0;
    // Not stored: event id to page index.
    Map<unsigned int, unsigned int> mPageIndex;
};

KV_META_CLASS_NAME(EventStoragePage)
KV_META_CLASS_NAME(EventStorage)
KV_META_STRUCT_NAME(EventStorage::PageEntry)
KV_META_DECLARE_TYPE(EventStoragePage)
KV_META_DECLARE_TYPE(EventStorage)
KV_META_DECLARE_TYPE(EventStorage::PageEntry)
