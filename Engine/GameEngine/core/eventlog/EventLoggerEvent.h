#pragma once
// One telemetry event of the event log: an identifier, the largest severity of its items and
// its data, grouped by item name. The record, its groups and its items all live on one
// LinearHeap (the thread's heap while the event is open, a page heap once an event storage
// keeps a copy) and are never freed one by one: the heap's owner rewinds it as a whole, so
// nothing here has a destructor worth running.
//
// Group list: newest name first for events built by the front end; a copied or read event
// keeps the order of its source. Items of a group keep the order in which they were added.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"

class LinearHeap;

// What an item's 8-byte value holds. Other bytes do not occur in events the engine makes; an
// item of another kind read from a stored page has no value (no bytes for it are stored).
enum EventDataKind : uint8_t {
    eDataSymbol = 0,
    eDataInt = 1,
    eDataFloat = 2,
};

// How an offered item merges into the items already under its name.
enum EventDataMode : int32_t {
    eDataAppend = 0,
    eDataSet = 1,
    eDataAdd = 2,
    eDataMax = 3,
};

struct EventDataItem {
    EventDataItem() = default;
    EventDataItem(Symbol value, int32_t severity);
    EventDataItem(double value, int32_t severity);
    EventDataItem(int64_t value, int32_t severity);
    EventDataItem(int32_t value, int32_t severity);

    // Same kind and same value: symbols and integers as 64-bit numbers, doubles when neither
    // is less than the other. Items of any other kind are never equal.
    bool Equals(const EventDataItem& other) const;
    // A symbol as is; an integer as the symbol of its decimal text, a double of its "%g"
    // text; the empty symbol for any other kind.
    Symbol AsSymbol() const;
    // An integer converted, a double as is, 0 otherwise.
    double AsDouble() const;
    // An integer as is, a double truncated toward zero (saturated at the int64 range), 0
    // otherwise.
    int64_t AsInt() const;

    Symbol GetSymbol() const { return Symbol(mValue.mSymbol); }

    EventDataItem* mpPrev = nullptr;
    EventDataItem* mpNext = nullptr;
    uint8_t mKind = eDataInt;
    int8_t mSeverity = 0;
    union {
        uint64_t mSymbol;  // the symbol's CRC
        int64_t mInt;
        double mFloat;
    } mValue{};
};

struct EventDataGroup {
    // The first item that Equals `item`, or null.
    EventDataItem* FindItem(const EventDataItem& item) const;
    // Takes `source`'s name and appends a copy of each of its items, in order, made on
    // `heap`; a copy the heap refuses is left out.
    EventDataGroup* CopyFrom(LinearHeap& heap, const EventDataGroup& source);
    // Copies `item` (links cleared) onto `heap` and appends it; null when the heap refuses.
    EventDataItem* AppendCopy(LinearHeap& heap, const EventDataItem& item);

    EventDataGroup* mpPrev = nullptr;
    EventDataGroup* mpNext = nullptr;
    Symbol mName;
    int32_t mItemCount = 0;
    EventDataItem* mpFirstItem = nullptr;
    EventDataItem* mpLastItem = nullptr;
};

class EventLoggerEvent {
public:
    // A new empty record on `heap` (8-byte aligned); null when the heap refuses.
    static EventLoggerEvent* Create(LinearHeap& heap);

    explicit EventLoggerEvent(LinearHeap* heap) : mpHeap(heap) {}
    EventLoggerEvent(const EventLoggerEvent&) = delete;
    EventLoggerEvent& operator=(const EventLoggerEvent&) = delete;

    // The first group named `name`, or null.
    EventDataGroup* FindGroup(const Symbol& name) const;
    // A new empty group on the event's heap put at the head (the front end) or the tail (a
    // copy or a read) of the group list; null when the heap refuses.
    EventDataGroup* AddGroupAtHead(const Symbol& name);
    EventDataGroup* AddGroupAtTail(const Symbol& name);
    // AddGroupAtHead and the new group's AppendCopy of `item` in one block of the heap; the
    // stored item, or null when the heap refuses (then no group is added).
    EventDataItem* AddGroupAtHeadWithItem(const Symbol& name, const EventDataItem& item);
    // Takes the source's identifier, severity, parent and mute count and appends copies of
    // all its groups and items, made on this event's heap, behind the groups it has.
    EventLoggerEvent* CopyFrom(const EventLoggerEvent& source);
    void ReleaseParent() { mpParent = nullptr; }
    LinearHeap* GetHeap() const { return mpHeap; }

    // Links of the thread's chain of open events, or of a storage page's event list.
    EventLoggerEvent* mpPrev = nullptr;
    EventLoggerEvent* mpNext = nullptr;
    int32_t mRefCount = 0;  // counts references only; reaching 0 frees nothing
    int32_t mEventID = 0;
    int32_t mMaxSeverity = -1;
    int32_t mGroupCount = 0;
    EventDataGroup* mpFirstGroup = nullptr;
    EventDataGroup* mpLastGroup = nullptr;
    Ptr<EventLoggerEvent> mpParent;
    LinearHeap* mpHeap = nullptr;
    int32_t mMuteCount = 0;
    // Where this open event's offers begin on its thread's offer stack (the front end's own).
    uint32_t mOfferStart = 0;

    // Events of one thread never cross threads, so the count needs no atomics.
    friend void PtrModifyRefCount(EventLoggerEvent* event, int delta) { event->mRefCount += delta; }

private:
    // A new unlinked group on the event's heap, counted; null when the heap refuses.
    EventDataGroup* NewGroup(const Symbol& name);
    void LinkAtHead(EventDataGroup* group);
};
