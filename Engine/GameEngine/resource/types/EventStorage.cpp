/*
 * Describes event storages, their pages and their page entries to the reflection system, and
 * defines how a page is copied. Each Get passes its Describe function to MetaBuildDescription, and
 * that function fills in the lifecycle table, the members and, for storages and pages, a file
 * extension.
 */
#include "resource/types/EventStorage.h"

#include "meta/ContainerDescriptions.h"
#include "meta/IntrinsicTypes.h"

// The new heap takes just the page size of the other one, so nothing allocated in the other page's
// heap is carried over.
EventStoragePage::EventStoragePage(const EventStoragePage& other)
    : mVersion(other.mVersion),
      mSessionID(other.mSessionID),
      mFlushedNameOnDisk(other.mFlushedNameOnDisk),
      mHeap(other.mHeap.GetPageSize()) {}

namespace {

void DescribePage(MetaClassDescription* desc) {
    // Static, so the records outlast the call that adds them. The array size has to grow with each
    // member added below.
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<EventStoragePage>::kTable;
    desc->mpExt = "epage";
    MetaMemberList members(desc);
    // The type is written out beside the offset, so it must change together with the field's
    // declared type.
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(EventStoragePage, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mSessionID", KV_META_OFFSET_OF(EventStoragePage, mSessionID),
                GetTypeDescription<uint64_t>());
    members.Add(sMembers[2], "mFlushedNameOnDisk", KV_META_OFFSET_OF(EventStoragePage, mFlushedNameOnDisk),
                GetTypeDescription<String>());
}

void DescribePageEntry(MetaClassDescription* desc) {
    using Entry = EventStorage::PageEntry;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList members(desc);
    // An entry refers to its page by handle, so describing an entry does not embed the page's own
    // members.
    members.Add(sMembers[0], "mhPage", KV_META_OFFSET_OF(Entry, mhPage),
                GetTypeDescription<Handle<EventStoragePage>>());
    members.Add(sMembers[1], "mMaxEventID", KV_META_OFFSET_OF(Entry, mMaxEventID), GetTypeDescription<uint32_t>());
}

void DescribeStorage(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<EventStorage>::kTable;
    desc->mpExt = "estore";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(EventStorage, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mSessionID", KV_META_OFFSET_OF(EventStorage, mSessionID), GetTypeDescription<uint64_t>());
    // The element type has its own description, given by DescribePageEntry.
    members.Add(sMembers[2], "mPages", KV_META_OFFSET_OF(EventStorage, mPages),
                GetTypeDescription<DCArray<EventStorage::PageEntry>>());
    members.Add(sMembers[3], "mName", KV_META_OFFSET_OF(EventStorage, mName), GetTypeDescription<String>());
    members.Add(sMembers[4], "mLastEventID", KV_META_OFFSET_OF(EventStorage, mLastEventID),
                GetTypeDescription<uint32_t>());
    members.Add(sMembers[5], "mEventStoragePageSize", KV_META_OFFSET_OF(EventStorage, mEventStoragePageSize),
                GetTypeDescription<int>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EventStoragePage>::Get() {
    return MetaBuildDescription<EventStoragePage>(&DescribePage);
}
MetaClassDescription* MetaTypeDescriptor<EventStorage::PageEntry>::Get() {
    return MetaBuildDescription<EventStorage::PageEntry>(&DescribePageEntry);
}
MetaClassDescription* MetaTypeDescriptor<EventStorage>::Get() {
    return MetaBuildDescription<EventStorage>(&DescribeStorage);
}
