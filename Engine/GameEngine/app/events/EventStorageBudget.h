#pragma once
// The disk budget an event storage may be bound to (the event-log file manager): before a
// page or the storage file is written the storage asks for room, and writes nothing when it
// is refused; after a write it reports the file's size.
#include <cstdint>

class String;

class EventStorageBudget {
public:
    virtual ~EventStorageBudget() = default;
    // Makes room for `bytes` more in the budget for the file `fileName`; false refuses.
    virtual bool MakeRoom(const String& fileName, int32_t bytes) = 0;
    // Records that `fileName` now takes `bytes`.
    virtual bool RecordFile(const String& fileName, int32_t bytes) = 0;
};
