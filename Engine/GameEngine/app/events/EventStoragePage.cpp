#include "app/events/EventStoragePage.h"

#include <cstring>

#include "app/events/EventStorage.h"
#include "app/cycle/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "meta/MetaStream.h"
#include "resource/streams/DataStream.h"
#include "resource/streams/DataStreamMemory.h"
#include "resource/locations/ResourceConcreteLocation.h"

namespace {

// Smallest stored sizes, against which counts read from a page are checked.
constexpr uint64_t kMinEventBytes = 4 + 4 + 4 + 4 + 4;  // id, severity, block size, group count, 0
constexpr uint64_t kMinGroupBytes = 8 + 4;             // key, value count
constexpr uint64_t kMinValueBytes = 1 + 8 + 1;         // type, value, level

bool SerializeValue(MetaStream& stream, EventLogValue& value) {
    bool ok = true;
    switch (value.mType) {
    case eEventLogValue_Text: ok = stream.SerializeSymbol(&value.mText); break;
    case eEventLogValue_Integer: ok = stream.SerializeInt64(&value.mInteger); break;
    case eEventLogValue_Float: ok = stream.SerializeDouble(&value.mFloat); break;
    default: return false;
    }
    return ok && stream.SerializeUInt8(&value.mLevel);
}

}  // namespace

uint64_t EventStoragePage::BytesLeft(MetaStream& stream) {
    const uint64_t size = stream.GetSize();
    const uint64_t pos = stream.GetPos();
    return pos < size ? size - pos : 0;
}

EventStoragePage::EventStoragePage(int32_t pageSize)
    : mSessionID(static_cast<uint64_t>(GameEngine::GetEngineStartTime())), mHeap(pageSize, -1),
      mpBuckets(new HashNode*[kHashBuckets]) {
    std::memset(mpBuckets, 0, sizeof(HashNode*) * kHashBuckets);
}

EventStoragePage::~EventStoragePage() {
    Clear();
    delete[] mpBuckets;
}

void EventStoragePage::Clear() {
    mpHead = mpTail = nullptr;
    mEventCount = 0;
    std::memset(mpBuckets, 0, sizeof(HashNode*) * kHashBuckets);
    mHeap.FreeAllPages();
}

void EventStoragePage::Link(EventLoggerEvent* event) {
    event->mpPrev = mpTail;
    event->mpNext = nullptr;
    if (mpTail != nullptr)
        mpTail->mpNext = event;
    else
        mpHead = event;
    mpTail = event;
    ++mEventCount;
    auto* node = static_cast<HashNode*>(mHeap.Alloc(int32_t(sizeof(HashNode)), alignof(HashNode)));
    if (node == nullptr)
        return;
    HashNode*& bucket = mpBuckets[event->mEventID % kHashBuckets];
    node->mpEvent = event;
    node->mpNext = bucket;
    bucket = node;
}

EventLoggerEvent* EventStoragePage::InsertEvent(const EventLoggerEvent& event) {
    EventLoggerEvent* record = mHeap.New<EventLoggerEvent>(event);
    if (record == nullptr)
        return nullptr;
    Link(record);
    return record;
}

EventLoggerEvent* EventStoragePage::AddEvent(EventStorage& storage, const EventLogFilter& filter,
                                             const EventLoggerEvent& source) {
    if (!filter.KeepEvent(source))
        return nullptr;
    EventLoggerEvent* record = mHeap.New<EventLoggerEvent>();
    if (record == nullptr)
        return nullptr;
    record->mMaxSeverity = source.mMaxSeverity;
    record->mValue = source.mValue;
    record->mEventID = storage.TakeEventID(source.mEventID);
    for (const EventLogGroup& group : source.mGroups)
        if (filter.KeepKey(group.mKey))
            record->mGroups.push_back(group);
    static const Symbol kParentKey("EventParentID");
    if (source.mParentID != 0 && filter.KeepKey(kParentKey)) {
        EventLogValue parent;
        parent.mType = eEventLogValue_Integer;
        parent.mInteger = storage.TakeParentID(source.mParentID);
        record->mGroups.push_back(EventLogGroup{kParentKey, {parent}});
    }
    Link(record);
    return record;
}

EventLoggerEvent* EventStoragePage::FindEvent(uint32_t id) const {
    for (HashNode* node = mpBuckets[id % kHashBuckets]; node != nullptr; node = node->mpNext)
        if (node->mpEvent->mEventID == id)
            return node->mpEvent;
    return nullptr;
}

bool EventStoragePage::RemoveEvent(uint32_t id) {
    HashNode** link = &mpBuckets[id % kHashBuckets];
    while (*link != nullptr && (*link)->mpEvent->mEventID != id)
        link = &(*link)->mpNext;
    if (*link == nullptr)
        return false;
    EventLoggerEvent* event = (*link)->mpEvent;
    *link = (*link)->mpNext;
    (event->mpPrev != nullptr ? event->mpPrev->mpNext : mpHead) = event->mpNext;
    (event->mpNext != nullptr ? event->mpNext->mpPrev : mpTail) = event->mpPrev;
    event->mpPrev = event->mpNext = nullptr;
    --mEventCount;
    return true;
}

bool EventStoragePage::IsFull() const {
    const LinearHeap::Page* page = mHeap.GetCurrentPage();
    if (page == nullptr || mHeap.GetPageCount() < kFullPageCount)
        return false;
    return page->mSize - mHeap.GetCurrentOffset() < kFullBytesLeft;
}

// The heap frees its pages only all at once, so a page trimmed for space keeps its newest
// events: they are copied onto a fresh heap.
void EventStoragePage::Trim(bool all) {
    if (all) {
        Clear();
        return;
    }
    if (!IsFull())
        return;
    EventStoragePage kept(mHeap.GetPageSize());
    const int32_t keep = mEventCount / 2;
    int32_t index = 0;
    for (EventLoggerEvent* event = mpHead; event != nullptr; event = event->mpNext, ++index)
        if (index >= mEventCount - keep)
            kept.InsertEvent(*event);
    Clear();
    CopyEventsFrom(kept);
}

void EventStoragePage::CopyEventsFrom(const EventStoragePage& other) {
    for (EventLoggerEvent* event = other.mpHead; event != nullptr; event = event->mpNext)
        InsertEvent(*event);
}

int32_t EventStoragePage::GetApproxSizeOnDisk() {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol("EventStoragePage::GetApproxSizeOnDisk()")),
                             MetaStreamOpenParams{true}))
        return 0;
    Serialize(stream);
    return static_cast<int32_t>(stream.Close());
}

bool EventStoragePage::SerializeEvent(MetaStream& stream, EventLoggerEvent& event) {
    if (!stream.SerializeUInt32(&event.mEventID) || !stream.SerializeInt32(&event.mMaxSeverity))
        return false;
    stream.BeginBlock();
    int32_t groupCount = static_cast<int32_t>(event.mGroups.size());
    int32_t zero = 0;
    if (!stream.SerializeInt32(&groupCount) || !stream.SerializeInt32(&zero))
        return false;
    if (stream.IsReading()) {
        KV_FAIL_COND_V_MSG(groupCount < 0 || uint64_t(groupCount) > BytesLeft(stream) / kMinGroupBytes, false,
                           "Event page: group count %d of event %u runs past the data", groupCount,
                           event.mEventID);
        event.mGroups.resize(size_t(groupCount));
    }
    for (EventLogGroup& group : event.mGroups) {
        int32_t valueCount = static_cast<int32_t>(group.mValues.size());
        if (!stream.SerializeSymbol(&group.mKey) || !stream.SerializeInt32(&valueCount))
            return false;
        if (stream.IsReading()) {
            KV_FAIL_COND_V_MSG(valueCount < 0 || uint64_t(valueCount) > BytesLeft(stream) / kMinValueBytes, false,
                               "Event page: value count %d of event %u runs past the data", valueCount,
                               event.mEventID);
            group.mValues.resize(size_t(valueCount));
        }
        for (EventLogValue& value : group.mValues) {
            if (!stream.SerializeUInt8(&value.mType))
                return false;
            KV_FAIL_COND_V_MSG(value.mType > eEventLogValue_Float, false,
                               "Event page: unknown value type %u in event %u", unsigned(value.mType),
                               event.mEventID);
        }
    }
    for (EventLogGroup& group : event.mGroups)
        for (EventLogValue& value : group.mValues)
            if (!SerializeValue(stream, value))
                return false;
    stream.EndBlock();
    return !stream.HasReadError();
}

bool EventStoragePage::Serialize(MetaStream& stream) {
    if (!stream.SerializeInt32(&mVersion) || !stream.SerializeUInt64(&mSessionID) ||
        !stream.SerializeString(&mFlushedNameOnDisk))
        return false;
    int32_t count = mEventCount;
    if (!stream.SerializeInt32(&count))
        return false;
    if (stream.IsWriting()) {
        for (EventLoggerEvent* event = mpHead; event != nullptr; event = event->mpNext)
            SerializeEvent(stream, *event);
        return true;
    }
    KV_FAIL_COND_V_MSG(count < 0 || uint64_t(count) > BytesLeft(stream) / kMinEventBytes, false,
                       "Event page: event count %d runs past the data", count);
    for (int32_t i = 0; i < count; ++i) {
        EventLoggerEvent event;
        if (!SerializeEvent(stream, event))
            return false;
        InsertEvent(event);
    }
    return !stream.HasReadError();
}

bool EventStoragePage::Save(ResourceConcreteLocation& location, const String& fileName) {
    if (location.HasResource(Symbol(fileName)))
        location.MakeWritable(Symbol(fileName));
    Ptr<DataStream> file = location.Create(fileName, ResourceConcreteLocation::eStreamMode_Write);
    KV_FAIL_COND_V_MSG(file == nullptr, false, "Event page '%s' cannot be written", fileName.c_str());
    mFlushedNameOnDisk = fileName;
    MetaStream stream;
    if (!stream.OpenOnStream(file, eMetaStream_Write, MetaStreamOpenParams{true}))
        return false;
    Serialize(stream);
    return stream.Close() != 0;
}

std::unique_ptr<EventStoragePage> EventStoragePage::Load(ResourceConcreteLocation& location, const String& fileName,
                                                         int32_t pageSize) {
    Ptr<DataStream> file = location.OpenStream(Symbol(fileName), ResourceConcreteLocation::eStreamMode_Read, 0);
    KV_FAIL_COND_V_MSG(file == nullptr, nullptr, "Event page '%s' is missing", fileName.c_str());
    auto page = std::make_unique<EventStoragePage>(pageSize);
    MetaStream stream;
    KV_FAIL_COND_V_MSG(!stream.OpenOnStream(file, eMetaStream_Read, MetaStreamOpenParams{}), nullptr,
                       "Event page '%s' is not a meta stream", fileName.c_str());
    const bool ok = page->Serialize(stream) && !stream.HasReadError();
    stream.Close();
    KV_FAIL_COND_V_MSG(!ok, nullptr, "Event page '%s' is damaged", fileName.c_str());
    return page;
}
