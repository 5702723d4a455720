#pragma once
// The stored form of an event record (core/eventlog/EventLoggerEvent.h) inside an event page
// and the record's type description. Binary layout of one event:
//
//   mEventID (int32), mMaxSeverity (int32), then one block (uint32 size counting itself):
//   group count G (int32), 0 (int32), G x {name (uint64 symbol), item count N (int32),
//   N kind bytes}, then for each group and item: the value (symbol uint64 / int64 / double)
//   and the severity (int8).
//
// Groups are written from the head of the event's list and read back in that order. The
// JSON form shapes the same values as an object per group name holding a list of
// {value}, {severity} elements.
#include "core/eventlog/EventLoggerEvent.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class MetaStream;

// Writes `event`, or reads into it (groups and items made on the event's heap, appended
// behind those it has). Reading refuses, with a message, counts and values that run past the
// data; nothing is allocated for a refused count. An item of a kind other than 0, 1 and 2
// stores no value (only its kind and severity) and reads back without one.
bool EventLoggerEvent_Serialize(MetaStream& stream, EventLoggerEvent& event);

KV_META_CLASS_NAME(EventLoggerEvent)
KV_META_DECLARE_TYPE(EventLoggerEvent)
