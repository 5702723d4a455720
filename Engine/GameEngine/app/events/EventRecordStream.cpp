/*
 * Moves one event record between memory and a stream, with the same code for both directions. A
 * record goes in two passes: first the headers of all groups (name, item count, kinds), then the
 * values and severities in the same order. On reading, the first pass builds the groups and items
 * on the event's heap and the second fills them in, so both passes must walk the list alike. The
 * type description at the end covers two plain members; the groups travel through
 * EventLoggerEvent_Serialize alone.
 */
#include "app/events/EventRecordStream.h"

#include "core/console/ErrorMacros.h"
#include "core/memory/LinearHeap.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Smallest stored sizes, against which the counts read are checked.
constexpr uint64_t kRecordGroupBytes = 8 + 4;  // name, item count
constexpr uint64_t kRecordItemBytes = 1 + 1;   // kind, severity (a value of an unknown kind takes none)
constexpr uint64_t kRecordValueBytes = 8;

// Must name the same kinds as the switch in RecordSerializeValue. If the two disagreed, the size
// check in RecordReadHeaders would count bytes that are not there or miss some that are.
bool RecordKindHasValue(uint8_t kind) {
    return kind == eDataSymbol || kind == eDataInt || kind == eDataFloat;
}

// A value of a kind other than the three moves nothing: the item has no value, and the
// event around it still reads.
bool RecordSerializeValue(MetaStream& stream, EventDataItem& item) {
    switch (item.mKind) {
    case eDataSymbol: return stream.SerializeUInt64(&item.mValue.mSymbol);
    case eDataInt: return stream.SerializeInt64(&item.mValue.mInt);
    case eDataFloat: return stream.SerializeDouble(&item.mValue.mFloat);
    default: return true;
    }
}

// Reads the group headers: names, counts and kinds, checked before anything is allocated.
bool RecordReadHeaders(MetaStream& stream, EventLoggerEvent& event, int32_t groupCount) {
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
    // left, 100 / 12 allows 8 groups and a count of 9 is refused. The sign is tested before the
    // cast, which would turn a negative count into a huge one.
    KV_FAIL_COND_V_MSG(groupCount < 0 || uint64_t(groupCount) > stream.GetBytesLeft() / kRecordGroupBytes, false,
                       "Event page: group count %d of event %d runs past the data", groupCount, event.mEventID);
    uint64_t valueBytes = 0;  // what the values of the groups read take after the headers
    for (int32_t g = 0; g < groupCount; ++g) {
        uint64_t name = 0;
        int32_t itemCount = 0;
        if (!stream.SerializeUInt64(&name) || !stream.SerializeInt32(&itemCount))
            return false;
        KV_FAIL_COND_V_MSG(itemCount < 0 || uint64_t(itemCount) > stream.GetBytesLeft() / kRecordItemBytes, false,
                           "Event page: item count %d of event %d runs past the data", itemCount, event.mEventID);
        // Groups go straight onto the event, so a refusal further on leaves those appended so far
        // in place.
        EventDataGroup* group = event.AddGroupAtTail(Symbol(name));
        KV_FAIL_COND_V_MSG(group == nullptr, false, "Event page: no memory for event %d", event.mEventID);
        for (int32_t i = 0; i < itemCount; ++i) {
            EventDataItem item;
            if (!stream.SerializeUInt8(&item.mKind))
                return false;
            // A value of a known kind takes 8 bytes and the severity 1: an integer, a float and an
            // item of unknown kind need 9 + 9 + 1 = 19 bytes. The sum is compared once all headers
            // are read, because the values start only after the last of them.
            valueBytes += (RecordKindHasValue(item.mKind) ? kRecordValueBytes : 0) + 1;
            KV_FAIL_COND_V_MSG(group->AppendCopy(*event.GetHeap(), item) == nullptr, false,
                               "Event page: no memory for event %d", event.mEventID);
        }
    }
    KV_FAIL_COND_V_MSG(valueBytes > stream.GetBytesLeft(), false, "Event page: the values of event %d run past the data",
                       event.mEventID);
    return true;
}

bool RecordSerializeValues(MetaStream& stream, EventDataGroup* first) {
    for (EventDataGroup* group = first; group != nullptr; group = group->mpNext) {
        stream.BeginObject(group->mName, group);
        stream.BeginObject("Items", group);
        stream.SetObjectAsArrayType();
        for (EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext) {
            int32_t id = stream.BeginAnonObject(item);
            // The result is held back until the anonymous object is closed, so that each Begin
            // keeps its End even when the value fails. Value and severity get an object each,
            // which makes them separate elements of the "Items" list.
            const bool valueOk = RecordSerializeValue(stream, *item);
            stream.EndAnonObject(id);
            id = stream.BeginAnonObject(item);
            const bool severityOk = stream.SerializeInt8(&item->mSeverity);
            stream.EndAnonObject(id);
            if (!valueOk || !severityOk)
                return false;
        }
        stream.EndObject("Items");
        stream.EndObject(group->mName);
    }
    return true;
}

void* EventRecordCreate() {
    return nullptr;  // records live on linear heaps only
}

// Used for two slots of the lifecycle table below. The record's memory belongs to its heap, so
// letting go means ReleaseParent and not delete.
void EventRecordDelete(void* object) {
    if (object != nullptr)
        static_cast<EventLoggerEvent*>(object)->ReleaseParent();
}

// Both do nothing: a record is not built or copied through its type description.
void EventRecordConstruct(void*) {}
void EventRecordCopyConstruct(void*, const void*) {}

void DescribeEventRecord(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // Static because the description keeps a pointer to the table after this function returns.
    static constexpr MetaLifecycleTable kLifecycle{&EventRecordCreate, &EventRecordDelete, &EventRecordConstruct,
                                                   &EventRecordCopyConstruct, &EventRecordDelete, nullptr};
    desc->mpLifecycle = &kLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEventID", KV_META_OFFSET_OF(EventLoggerEvent, mEventID), GetTypeDescription<int>());
    members.Add(sMembers[1], "mMaxSeverity", KV_META_OFFSET_OF(EventLoggerEvent, mMaxSeverity),
                GetTypeDescription<int>());
}

}  // namespace

bool EventLoggerEvent_Serialize(MetaStream& stream, EventLoggerEvent& event) {
    if (!stream.SerializeInt32(&event.mEventID) || !stream.SerializeInt32(&event.mMaxSeverity))
        return false;
    // The block begins after the ID and severity. For an event with one group of one integer it
    // holds 4 (size) + 8 (count and reserved) + 12 (name and item count) + 1 (kind) + 8 (value) +
    // 1 (severity) = 34 bytes in binary form.
    stream.BeginBlock();
    // Starts as the event's own count for writing and is overwritten when reading. The reserved
    // number is written as 0, and whatever is read for it is ignored.
    int32_t groupCount = event.mGroupCount;
    int32_t reserved = 0;
    if (!stream.SerializeInt32(&groupCount) || !stream.SerializeInt32(&reserved))
        return false;
    EventDataGroup* firstNew = nullptr;
    if (stream.IsReading()) {
        EventDataGroup* last = event.mpLastGroup;
        if (!RecordReadHeaders(stream, event, groupCount))
            return false;
        // Finds the first group this call added. If the event held A and B and the data brings C
        // and D, the old last group is B and its mpNext is now C; an event that had no groups
        // starts at its head. Without this, the value pass would read into A and B.
        firstNew = last != nullptr ? last->mpNext : event.mpFirstGroup;
    } else {
        for (EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext) {
            // The name is stored as its 64-bit CRC, not as text. Locals are used because the
            // stream takes the address of what it moves.
            uint64_t name = group->mName.GetCRC();
            int32_t itemCount = group->mItemCount;
            if (!stream.SerializeUInt64(&name) || !stream.SerializeInt32(&itemCount))
                return false;
            for (EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext)
                if (!stream.SerializeUInt8(&item->mKind))
                    return false;
        }
        firstNew = event.mpFirstGroup;
    }
    if (!RecordSerializeValues(stream, firstNew))
        return false;
    stream.EndBlock();
    return !stream.HasReadError();
}

MetaClassDescription* MetaTypeDescriptor<EventLoggerEvent>::Get() {
    return MetaBuildDescription<EventLoggerEvent>(&DescribeEventRecord);
}
