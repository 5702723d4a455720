/*
 * Builds and copies telemetry events as doubly linked lists of named groups, which in turn hold
 * doubly linked lists of typed 8-byte values. An event creates its groups on the heap it was
 * given; items are then appended through the group, with the caller passing the heap. Every
 * allocation is checked before any link or count changes, so a refused one yields null and leaves
 * the lists as they were. Copying an event rebuilds both levels through the same append functions.
 */
#include "core/eventlog/EventLoggerEvent.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/memory/LinearHeap.h"

namespace {

// Hands out raw storage: no constructor has run, so callers placement-new the record before they
// touch its fields.
template <class T>
T* EventRecordAlloc(LinearHeap& heap) {
    void* block = heap.Alloc(int32_t(sizeof(T)), 8);
    return block != nullptr ? static_cast<T*>(block) : nullptr;
}

}  // namespace

// Severity is narrowed to 8 bits, so it must lie in -128..127 to survive.
EventDataItem::EventDataItem(Symbol value, int32_t severity) : mKind(eDataSymbol), mSeverity(int8_t(severity)) {
    mValue.mSymbol = value.GetCRC();
}

EventDataItem::EventDataItem(double value, int32_t severity) : mKind(eDataFloat), mSeverity(int8_t(severity)) {
    mValue.mFloat = value;
}

EventDataItem::EventDataItem(int64_t value, int32_t severity) : mKind(eDataInt), mSeverity(int8_t(severity)) {
    mValue.mInt = value;
}

// Widening gives an int32 5 and an int64 5 the same kind and value, so Equals matches them.
EventDataItem::EventDataItem(int32_t value, int32_t severity) : EventDataItem(int64_t(value), severity) {}

bool EventDataItem::Equals(const EventDataItem& other) const {
    if (mKind != other.mKind)
        return false;
    switch (mKind) {
    case eDataSymbol:
    // Symbols share this case because the CRC fills the same 8 bytes of the union.
    case eDataInt: return mValue.mInt == other.mValue.mInt;
    // With two less-than tests, 0.0 equals -0.0, and a NaN equals every double because both tests
    // fail.
    case eDataFloat: return !(mValue.mFloat < other.mValue.mFloat) && !(other.mValue.mFloat < mValue.mFloat);
    default: return false;
    }
}

Symbol EventDataItem::AsSymbol() const {
    char text[64];
    switch (mKind) {
    case eDataSymbol: return GetSymbol();
    case eDataInt: std::snprintf(text, sizeof(text), "%" PRId64, mValue.mInt); return Symbol(text);
    // "%g" keeps six significant digits, so 0.12345678 becomes "0.123457" and close doubles can
    // yield one symbol.
    case eDataFloat: std::snprintf(text, sizeof(text), "%g", mValue.mFloat); return Symbol(text);
    default: return Symbol();
    }
}

double EventDataItem::AsDouble() const {
    switch (mKind) {
    case eDataInt: return double(mValue.mInt);
    case eDataFloat: return mValue.mFloat;
    default: return 0.0;
    }
}

int64_t EventDataItem::AsInt() const {
    switch (mKind) {
    case eDataInt: return mValue.mInt;
    case eDataFloat: {
        // A double outside the int64 range (or NaN) would be undefined to convert.
        const double value = std::trunc(mValue.mFloat);
        // Must precede the range checks: a NaN fails both comparisons and would reach the cast.
        if (std::isnan(value))
            return 0;
        // The literal rounds to 2^63 as a double, hence >=: 2^63 itself no longer fits, while the
        // next smaller double, 2^63 - 1024, still converts.
        if (value >= 9223372036854775807.0)
            return INT64_MAX;
        if (value <= -9223372036854775808.0)
            return INT64_MIN;
        return int64_t(value);
    }
    default: return 0;
    }
}

EventDataItem* EventDataGroup::FindItem(const EventDataItem& item) const {
    for (EventDataItem* own = mpFirstItem; own != nullptr; own = own->mpNext)
        if (own->Equals(item))
            return own;
    return nullptr;
}

EventDataItem* EventDataGroup::AppendCopy(LinearHeap& heap, const EventDataItem& item) {
    EventDataItem* copy = EventRecordAlloc<EventDataItem>(heap);
    if (copy == nullptr)
        return nullptr;
    // Field by field: a whole-record copy of an item just built on the stack stalls on its
    // partial stores.
    new (copy) EventDataItem();
    copy->mKind = item.mKind;
    copy->mSeverity = item.mSeverity;
    // Copies all 8 bytes whatever the kind, so a double or integer keeps its exact bits.
    copy->mValue.mSymbol = item.mValue.mSymbol;
    copy->mpPrev = mpLastItem;
    (mpLastItem != nullptr ? mpLastItem->mpNext : mpFirstItem) = copy;
    mpLastItem = copy;
    ++mItemCount;
    return copy;
}

// Items already in this group stay in front of the copies; only the name is replaced.
EventDataGroup* EventDataGroup::CopyFrom(LinearHeap& heap, const EventDataGroup& source) {
    mName = source.mName;
    for (const EventDataItem* item = source.mpFirstItem; item != nullptr; item = item->mpNext)
        AppendCopy(heap, *item);
    return this;
}

EventLoggerEvent* EventLoggerEvent::Create(LinearHeap& heap) {
    EventLoggerEvent* event = EventRecordAlloc<EventLoggerEvent>(heap);
    return event != nullptr ? new (event) EventLoggerEvent(&heap) : nullptr;
}

// Searches from the head, so if a name occurs twice the group nearest the head wins.
EventDataGroup* EventLoggerEvent::FindGroup(const Symbol& name) const {
    for (EventDataGroup* group = mpFirstGroup; group != nullptr; group = group->mpNext)
        if (group->mName == name)
            return group;
    return nullptr;
}

// Counts the group before it is in the list, so a caller must link every non-null result.
EventDataGroup* EventLoggerEvent::NewGroup(const Symbol& name) {
    EventDataGroup* group = mpHeap != nullptr ? EventRecordAlloc<EventDataGroup>(*mpHeap) : nullptr;
    if (group == nullptr)
        return nullptr;
    new (group) EventDataGroup();
    group->mName = name;
    ++mGroupCount;
    return group;
}

// Expects a freshly built group, whose mpPrev is still null. In an empty list the group becomes
// the tail as well.
void EventLoggerEvent::LinkAtHead(EventDataGroup* group) {
    group->mpNext = mpFirstGroup;
    (mpFirstGroup != nullptr ? mpFirstGroup->mpPrev : mpLastGroup) = group;
    mpFirstGroup = group;
}

EventDataGroup* EventLoggerEvent::AddGroupAtHead(const Symbol& name) {
    EventDataGroup* group = NewGroup(name);
    if (group != nullptr)
        LinkAtHead(group);
    return group;
}

// One allocation means a group never appears without its item. The links are ordinary, so
// AppendCopy can extend the group later.
EventDataItem* EventLoggerEvent::AddGroupAtHeadWithItem(const Symbol& name, const EventDataItem& item) {
    struct GroupWithItem {
        EventDataGroup mGroup;
        EventDataItem mItem;
    };
    auto* block = mpHeap != nullptr ? EventRecordAlloc<GroupWithItem>(*mpHeap) : nullptr;
    if (block == nullptr)
        return nullptr;
    EventDataGroup* group = new (&block->mGroup) EventDataGroup();
    EventDataItem* stored = new (&block->mItem) EventDataItem();
    stored->mKind = item.mKind;
    stored->mSeverity = item.mSeverity;
    stored->mValue.mSymbol = item.mValue.mSymbol;
    group->mName = name;
    group->mItemCount = 1;
    group->mpFirstItem = stored;
    group->mpLastItem = stored;
    ++mGroupCount;
    LinkAtHead(group);
    return stored;
}

EventDataGroup* EventLoggerEvent::AddGroupAtTail(const Symbol& name) {
    EventDataGroup* group = NewGroup(name);
    if (group == nullptr)
        return nullptr;
    group->mpPrev = mpLastGroup;
    (mpLastGroup != nullptr ? mpLastGroup->mpNext : mpFirstGroup) = group;
    mpLastGroup = group;
    return group;
}

// Severity and mute count are overwritten, not merged. The source must be a different event, since
// the loop appends to this event's list while walking the source's.
EventLoggerEvent* EventLoggerEvent::CopyFrom(const EventLoggerEvent& source) {
    mMaxSeverity = source.mMaxSeverity;
    mEventID = source.mEventID;
    mpParent = source.mpParent;
    mMuteCount = source.mMuteCount;
    // Appending at the tail preserves the source order. A refused group is skipped with its items,
    // and a non-null copy implies mpHeap is set.
    for (const EventDataGroup* group = source.mpFirstGroup; group != nullptr; group = group->mpNext)
        if (EventDataGroup* copy = AddGroupAtTail(group->mName))
            copy->CopyFrom(*mpHeap, *group);
    return this;
}
