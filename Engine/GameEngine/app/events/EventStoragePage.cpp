/*
 * Keeps copies of logged events on one linear heap, in a linked list for order and a hash table
 * for lookup by identifier, and stores them as a page file. AddEvent (filtered, numbered by the
 * storage), InsertEvent (taken as it is) and reading all end in Link, which enters the event in
 * both structures. Removing an event only unlinks it; its memory comes back when Trim or Clear
 * frees heap pages. Save, Load and the size estimate share Serialize, and the operations at the
 * end reach the same methods through the type description. Nothing here takes a lock itself.
 */
#include "app/events/EventStoragePage.h"

#include <algorithm>
#include <cstring>

#include "app/state/GameEngineState.h"
#include "app/events/EventLogTagFilter.h"
#include "app/events/EventRecordStream.h"
#include "app/events/EventStorage.h"
#include "app/events/EventStorageBudget.h"
#include "core/console/ErrorMacros.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/handles/ResourceOperations.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/values/MetaStreamStorage.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/streams/base/DataStream.h"
#include "core/text/SymbolTable.h"

namespace {

// The smallest stored event: id, severity, block size, group count, 0.
constexpr uint64_t kPageMinEventBytes = 4 + 4 + 4 + 4 + 4;
// mVersion, mSessionID, then the name's block size and its length.
constexpr uint64_t kPageHeaderPeekBytes = 4 + 8 + 4 + 4;

// Whether a binary page being read holds its members bare, as pages were written before the
// name got its block: there the word after mSessionID is the name's length, not a block size
// that exceeds the length that follows it by 8. Peeks and leaves the position as it was.
bool PageHeaderIsBare(MetaStream& stream) {
    // Writing, other stream types and data too short for the peek all answer false, which leads
    // Serialize to the ordinary member serialisation.
    if (stream.GetStreamType() != 0 || !stream.IsReading() || stream.GetBytesLeft() < kPageHeaderPeekBytes)
        return false;
    const uint64_t start = stream.GetPos();
    int32_t version = 0;
    uint64_t session = 0;
    uint32_t blockSize = 0, length = 0;
    stream.SerializeInt32(&version);
    stream.SerializeUInt64(&session);
    stream.SerializeUInt32(&blockSize);
    stream.SerializeUInt32(&length);
    stream.SetPos(start);
    // A five-letter name in a block gives 13 then 5, and 5 == 13 - 8, so the header is not bare. A
    // bare one gives 5 first, which is below 8. Testing for 8 first also keeps the unsigned
    // subtraction from wrapping round.
    return !(blockSize >= 8 && length == blockSize - 8);
}

}  // namespace

// A new page belongs to the running session until copying or reading replaces mSessionID. A page
// size of zero or less falls back to the default.
EventStoragePage::EventStoragePage(int32_t pageSize)
    : mSessionID(static_cast<uint64_t>(GameEngine::GetEngineStartTime())),
      mHeap(pageSize > 0 ? pageSize : kDefaultHeapPageSize, -1), mpBuckets(new HashNode*[kHashBuckets]) {
    // new[] leaves the pointers unset, and Link and FindEvent rely on an empty bucket being null.
    std::memset(mpBuckets, 0, sizeof(HashNode*) * kHashBuckets);
}

// Builds an empty page with the same heap page size, then inserts every event again, so no list or
// hash pointer of the copy leads into the other page's heap.
EventStoragePage::EventStoragePage(const EventStoragePage& other) : EventStoragePage(other.mHeap.GetPageSize()) {
    mVersion = other.mVersion;
    mSessionID = other.mSessionID;
    mFlushedNameOnDisk = other.mFlushedNameOnDisk;
    CopyEventsFrom(other);
}

EventStoragePage::~EventStoragePage() {
    Clear();
    delete[] mpBuckets;
}

// Events and hash nodes live on mHeap and are dropped together, without visiting them one by one.
// Pointers obtained earlier from AddEvent, InsertEvent or FindEvent are invalid afterwards. The
// bucket array is a separate allocation and stays usable.
void EventStoragePage::Clear() {
    mpHead = mpTail = nullptr;
    mEventCount = 0;
    std::memset(mpBuckets, 0, sizeof(HashNode*) * kHashBuckets);
    mHeap.FreeAllPages();
}

// Appends at the tail, so the list keeps the order of insertion. The event's mEventID must be
// final by now, because it selects the bucket here and again in Unlink.
void EventStoragePage::Link(EventLoggerEvent* event) {
    event->mpPrev = mpTail;
    event->mpNext = nullptr;
    (mpTail != nullptr ? mpTail->mpNext : mpHead) = event;
    mpTail = event;
    ++mEventCount;
    // The node comes from the same heap, after the record, which is the order Trim depends on. If
    // there is no memory for it, the event is still listed and written, but FindEvent does not see
    // it.
    auto* node = static_cast<HashNode*>(mHeap.Alloc(int32_t(sizeof(HashNode)), alignof(HashNode)));
    if (node == nullptr)
        return;
    HashNode*& bucket = mpBuckets[uint32_t(event->mEventID) % kHashBuckets];
    node->mpEvent = event;
    // New nodes go to the front of the chain, so of two events with the same identifier FindEvent
    // returns the one linked last.
    node->mpNext = bucket;
    bucket = node;
}

// Used when whole pages are copied: no filter is applied and no identifier is taken from a
// storage. Null means the heap had no room and the page is unchanged.
EventLoggerEvent* EventStoragePage::InsertEvent(const EventLoggerEvent& event) {
    EventLoggerEvent* record = EventLoggerEvent::Create(mHeap);
    if (record == nullptr)
        return nullptr;
    record->CopyFrom(event);
    // A parent lives on another heap: a stored event names it by "EventParentID" instead.
    record->ReleaseParent();
    record->mMuteCount = 0;
    Link(record);
    return record;
}

EventLoggerEvent* EventStoragePage::AddEvent(EventStorage& storage, const EventLogTagFilter& filter,
                                             const EventLoggerEvent& source) {
    // The filter and the allocation come before TakeEventID, so an event that is refused or finds
    // no memory uses up no identifier.
    if (!filter.AcceptsEvent(source))
        return nullptr;
    EventLoggerEvent* record = EventLoggerEvent::Create(mHeap);
    if (record == nullptr)
        return nullptr;
    record->mMaxSeverity = source.mMaxSeverity;
    record->mEventID = int32_t(storage.TakeEventID(uint32_t(source.mEventID)));
    // Groups are filtered one by one: an accepted event may be stored with only some of its
    // groups, in their original order.
    for (const EventDataGroup* group = source.mpFirstGroup; group != nullptr; group = group->mpNext)
        if (filter.AcceptsTag(group->mName))
            if (EventDataGroup* copy = record->AddGroupAtTail(group->mName))
                copy->CopyFrom(mHeap, *group);
    static const Symbol kParentKey("EventParentID");
    if (source.mpParent != nullptr && filter.AcceptsTag(kParentKey)) {
        // The storage answers with the identifier reserved for the parent, not the parent's number
        // in the source log, so the link is valid among stored events. Widening the unsigned value
        // to 64 bits keeps large identifiers positive.
        const uint32_t parent = storage.TakeParentID(uint32_t(source.mpParent->mEventID));
        if (EventDataGroup* group = record->AddGroupAtTail(kParentKey))
            group->AppendCopy(mHeap, EventDataItem(int64_t(parent), 0));
    }
    Link(record);
    return record;
}

EventLoggerEvent* EventStoragePage::FindEvent(uint32_t id) const {
    // Identifiers are held as int32 but hashed and compared as uint32, so 4294967295, stored as
    // -1, is still found.
    for (HashNode* node = mpBuckets[id % kHashBuckets]; node != nullptr; node = node->mpNext)
        if (uint32_t(node->mpEvent->mEventID) == id)
            return node->mpEvent;
    return nullptr;
}

bool EventStoragePage::RemoveEvent(uint32_t id) {
    EventLoggerEvent* event = FindEvent(id);
    if (event == nullptr)
        return false;
    Unlink(event);
    return true;
}

// Takes the event out of the chain and the list but leaves its memory on the heap. The event must
// be on this page, since the count is lowered without a check.
void EventStoragePage::Unlink(EventLoggerEvent* event) {
    HashNode** link = &mpBuckets[uint32_t(event->mEventID) % kHashBuckets];
    // Walks the links rather than the nodes, so the first node of a chain needs no special case.
    // Comparing pointers, not identifiers, picks the right node among duplicates.
    while (*link != nullptr && (*link)->mpEvent != event)
        link = &(*link)->mpNext;
    if (*link != nullptr)
        *link = (*link)->mpNext;
    (event->mpPrev != nullptr ? event->mpPrev->mpNext : mpHead) = event->mpNext;
    (event->mpNext != nullptr ? event->mpNext->mpPrev : mpTail) = event->mpPrev;
    event->mpPrev = event->mpNext = nullptr;
    --mEventCount;
}

// Full means at least kFullPageCount heap pages with less than kFullBytesLeft remaining in the
// current one. Both are needed: a nearly used up heap page alone does not fill the event page.
bool EventStoragePage::IsFull() const {
    const LinearHeap::Page* page = mHeap.GetCurrentPage();
    if (page == nullptr || mHeap.GetPageCount() < kFullPageCount)
        return false;
    return page->mSize - mHeap.GetCurrentOffset() < kFullBytesLeft;
}

// Frees the page heap from its front. An event's groups, values and hash node are made after
// its record, so once the events whose records lie in the first heap page are unlinked nothing
// left refers into that page. Heap pages are told apart by address: their index numbers repeat
// once a first page has gone.
void EventStoragePage::Trim(bool all) {
    // With `all` false this stops as soon as the page is no longer full; with `all` true it goes
    // on until no event is left.
    while (IsFull() || (all && mEventCount > 0)) {
        const LinearHeap::Page* first = mHeap.GetFirstPage();
        if (first == nullptr)
            break;
        // The usable bytes of a heap page follow its header, so the range tested is the mSize
        // bytes after it.
        const auto* start = reinterpret_cast<const unsigned char*>(first) + sizeof(LinearHeap::Page);
        const unsigned char* end = start + first->mSize;
        for (EventLoggerEvent* event = mpHead; event != nullptr;) {
            // Read before Unlink, which clears the event's own links.
            EventLoggerEvent* next = event->mpNext;
            const auto* record = reinterpret_cast<const unsigned char*>(event);
            if (record >= start && record < end)
                Unlink(event);
            event = next;
        }
        // Must follow the unlinking, or the list and hash chains would point into freed memory.
        // Groups of an unlinked event that lie in a later heap page stay there unused until that
        // page goes too.
        mHeap.FreeFirstPage();
    }
    if (mEventCount == 0)
        std::memset(mpBuckets, 0, sizeof(HashNode*) * kHashBuckets);
}

// Appends to the events already here. `other` must be a different page, since the walk would
// otherwise keep meeting the events it adds.
void EventStoragePage::CopyEventsFrom(const EventStoragePage& other) {
    for (EventLoggerEvent* event = other.mpHead; event != nullptr; event = event->mpNext)
        InsertEvent(*event);
}

// Serialises the whole page into memory to measure it, so the cost grows with the page. Answers 0
// when the memory stream cannot be opened and caps the result at INT32_MAX.
int32_t EventStoragePage::GetApproxSizeOnDisk() {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol("EventStoragePage::GetApproxSizeOnDisk()")),
                             MetaStreamOpenParams{true}))
        return 0;
    Serialize(stream);
    // Close answers 0 without a target: the size is that of the image the stream made.
    Ptr<MetaStreamStorage> image = stream.CloseAndDetachStorage();
    return image != nullptr ? static_cast<int32_t>(std::min<uint64_t>(image->GetSize(), INT32_MAX)) : 0;
}

bool EventStoragePage::Serialize(MetaStream& stream) {
    // Only reading can take this branch; pages are written in the other form. Both branches leave
    // the stream at the event count.
    if (PageHeaderIsBare(stream)) {
        if (!stream.SerializeInt32(&mVersion) || !stream.SerializeUInt64(&mSessionID) ||
            !stream.SerializeString(&mFlushedNameOnDisk))
            return false;
    } else if (MetaOperation_Serialize(this, GetTypeDescription<EventStoragePage>(), nullptr, &stream) !=
               eMetaOp_Succeed) {
        return false;
    }
    // A local count, because Link raises mEventCount for each event read; reading straight into
    // the member would count the events twice.
    int32_t count = mEventCount;
    if (!stream.SerializeInt32(&count))
        return false;
    stream.BeginObject("Events", this);
    stream.SetObjectAsArrayType();
    if (stream.IsWriting()) {
        for (EventLoggerEvent* event = mpHead; event != nullptr; event = event->mpNext) {
            const int32_t id = stream.BeginAnonObject(event);
            EventLoggerEvent_Serialize(stream, *event);
            stream.EndAnonObject(id);
        }
        stream.EndObject("Events");
        return true;
    }
    // Bounds the loop before anything is allocated. An event takes at least 20 bytes, so with 100
    // bytes left a count of 5 passes and 6 is refused.
    KV_FAIL_COND_V_MSG(count < 0 || uint64_t(count) > stream.GetBytesLeft() / kPageMinEventBytes, false,
                       "Event page: event count %d runs past the data", count);
    for (int32_t i = 0; i < count; ++i) {
        EventLoggerEvent* event = EventLoggerEvent::Create(mHeap);
        KV_FAIL_COND_V_MSG(event == nullptr, false, "Event page: no memory for event %d", i);
        const int32_t id = stream.BeginAnonObject(event);
        const bool ok = EventLoggerEvent_Serialize(stream, *event);
        stream.EndAnonObject(id);
        if (!ok)
            return false;
        // Linked only once it is read, when its identifier is known. If a later event fails, the
        // earlier ones remain on the page, and Load then discards the whole page.
        Link(event);
    }
    stream.EndObject("Events");
    return !stream.HasReadError();
}

bool EventStoragePage::Save(ResourceConcreteLocation& location, const String& fileName) {
    // An existing file of that name is made writable first, so that Create can replace it.
    const Symbol name(fileName);
    if (location.HasResource(name))
        location.MakeWritable(name);
    Ptr<DataStream> file = location.Create(fileName, ResourceConcreteLocation::eStreamMode_Write);
    KV_FAIL_COND_V_MSG(file == nullptr, false, "Event page '%s' cannot be written", fileName.c_str());
    // Set before Serialize so that the file carries its own name, and after Create so that a
    // failed opening leaves the old name in place.
    mFlushedNameOnDisk = fileName;
    MetaStream stream;
    if (!stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{true}))
        return false;
    Serialize(stream);
    return stream.Close() != 0;
}

bool EventStoragePage::SaveWithinBudget(ResourceConcreteLocation& location, const String& fileName) {
    // Measured once, before writing, and used both to ask for room and to record the file. Without
    // a budget the extra serialisation is skipped.
    const int32_t size = mpBudget != nullptr ? GetApproxSizeOnDisk() : 0;
    if (mpBudget != nullptr && !mpBudget->MakeRoom(fileName, size))
        return false;
    if (!Save(location, fileName))
        return false;
    // Reached only after a successful save, so a failed write is not recorded.
    if (mpBudget != nullptr)
        mpBudget->RecordFile(fileName, size);
    return true;
}

std::unique_ptr<EventStoragePage> EventStoragePage::Load(ResourceConcreteLocation& location, const Symbol& name,
                                                         int32_t pageSize) {
    Ptr<DataStream> file = location.OpenStream(name, ResourceConcreteLocation::eStreamMode_Read, 0);
    KV_FAIL_COND_V_MSG(file == nullptr, nullptr, "Event page '%s' is missing", SymbolTable::NameOf(name).c_str());
    // Owned here until returned, so each failure below frees the half-read page. The session set
    // by the constructor gives way to the stored one.
    auto page = std::make_unique<EventStoragePage>(pageSize);
    MetaStream stream;
    KV_FAIL_COND_V_MSG(!stream.OpenOnStream(file, eMetaStream_Read, MetaStreamOpenParams{}), nullptr,
                       "Event page '%s' is not a meta stream", SymbolTable::NameOf(name).c_str());
    const bool ok = page->Serialize(stream) && !stream.HasReadError();
    stream.Close();
    KV_FAIL_COND_V_MSG(!ok, nullptr, "Event page '%s' is damaged", SymbolTable::NameOf(name).c_str());
    return page;
}

// ---- Type description ----------------------------------------------------------------------

namespace {

// Entry for callers that go through the type description. Serialize adds the events to the
// described members, which the member serialisation alone would leave out.
int EventStoragePageSerialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& page = *static_cast<EventStoragePage*>(pObj);
    return page.Serialize(*static_cast<MetaStream*>(pUserData)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

// 68: the page file, within the page's budget, into the request's location.
int EventStoragePageSaveOp(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaSaveRequest*>(pUserData);
    if (pObj == nullptr || request == nullptr || !request->mpLocation)
        return eMetaOp_Fail;
    // A file name given in the request wins; otherwise the location supplies the text for the
    // resource's symbol.
    const String fileName = !request->mFileName.empty()
                                ? request->mFileName
                                : ResourceConcreteLocation::NameText(request->mpLocation.Get(), request->mName);
    return static_cast<EventStoragePage*>(pObj)->SaveWithinBudget(*request->mpLocation, fileName) ? eMetaOp_Succeed
                                                                                                   : eMetaOp_Fail;
}

// 70: the source's events on a new page, saved under the destination name and location.
int EventStoragePageCopyOp(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* request = static_cast<MetaCopyRequest*>(pUserData);
    if (request == nullptr || request->mpSourceInfo == nullptr || !request->mpDestinationLocation)
        return eMetaOp_Fail;
    auto* source = static_cast<EventStoragePage*>(request->mpSourceInfo->GetHandleObject());
    if (source == nullptr)
        return eMetaOp_Fail;
    // A new page of this session: only the events are the source's.
    auto* copy = new EventStoragePage(EventStoragePage::kDefaultHeapPageSize);
    copy->CopyEventsFrom(*source);
    // Uses Save directly, so no budget is asked for the copy. The destination name also becomes
    // its mFlushedNameOnDisk.
    if (!copy->Save(*request->mpDestinationLocation, request->mDestinationName)) {
        delete copy;
        return eMetaOp_Fail;
    }
    // The new page is handed to the caller through the request; it is deleted here only when
    // saving fails.
    request->mpResultObject = copy;
    return eMetaOp_Succeed;
}

int AnswerOne(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

void DescribeEventStoragePage(MetaClassDescription* desc) {
    // Static, so the records outlive this call. The arrays are sized exactly, so another member or
    // operation needs a further slot.
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[5];
    desc->mpLifecycle = &MetaStandardLifecycle<EventStoragePage>::kTable;
    desc->mpExt = "epage";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &EventStoragePageSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SaveResource, &EventStoragePageSaveOp);
    MetaAddOperation(desc, sOps[2], eMetaOperation_CopyToLocation, &EventStoragePageCopyOp);
    // Pages are saved synchronously, so no save is pending when the default deletes the file.
    MetaAddOperation(desc, sOps[3], eMetaOperation_DeleteFromLocation, &MetaOperation_DeleteFromLocation);
    MetaAddOperation(desc, sOps[4], 69, &AnswerOne);
    MetaMemberList members(desc);
    // This order matches the header that PageHeaderIsBare peeks at and the bare branch of
    // Serialize reads; changing it would break existing page files.
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(EventStoragePage, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mSessionID", KV_META_OFFSET_OF(EventStoragePage, mSessionID),
                GetTypeDescription<uint64_t>());
    members.Add(sMembers[2], "mFlushedNameOnDisk", KV_META_OFFSET_OF(EventStoragePage, mFlushedNameOnDisk),
                GetTypeDescription<String>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<EventStoragePage>::Get() {
    return MetaBuildDescription<EventStoragePage>(&DescribeEventStoragePage);
}
