#pragma once
// One telemetry event as the event log hands it to the event storage, and as the storage
// keeps it on a page: an identifier, a severity, a further 32-bit value and groups of typed
// values under keys. The filter decides which events and keys are kept.
#include <cstdint>
#include <vector>

#include "core/text/Symbol.h"

// Value kinds as stored on event pages; any other byte in a page is refused.
enum EventLogValueType : uint8_t {
    eEventLogValue_Text = 0,     // a Symbol
    eEventLogValue_Integer = 1,  // 64-bit integer
    eEventLogValue_Float = 2,    // 64-bit float
};

struct EventLogValue {
    uint8_t mType = eEventLogValue_Integer;
    uint8_t mLevel = 0;
    Symbol mText;
    int64_t mInteger = 0;
    double mFloat = 0.0;

    bool operator==(const EventLogValue& other) const = default;
};

struct EventLogGroup {
    Symbol mKey;
    std::vector<EventLogValue> mValues;

    bool operator==(const EventLogGroup& other) const = default;
};

struct EventLoggerEvent {
    // Stored events: the storage's identifier. Source events: the front end's own number.
    uint32_t mEventID = 0;
    // Source events only: the front end's number of the parent event, 0 for none.
    uint32_t mParentID = 0;
    int32_t mMaxSeverity = 0;
    uint32_t mValue = 0;
    std::vector<EventLogGroup> mGroups;
    // Links of the page's event list.
    EventLoggerEvent* mpPrev = nullptr;
    EventLoggerEvent* mpNext = nullptr;

    // The values stored under `key` (null when the event has no such group).
    const EventLogGroup* FindGroup(const Symbol& key) const {
        for (const EventLogGroup& group : mGroups)
            if (group.mKey == key)
                return &group;
        return nullptr;
    }
};

// Chooses what the storage keeps; the default keeps everything.
class EventLogFilter {
public:
    virtual ~EventLogFilter() = default;
    virtual bool KeepEvent(const EventLoggerEvent&) const { return true; }
    virtual bool KeepKey(const Symbol&) const { return true; }
};
