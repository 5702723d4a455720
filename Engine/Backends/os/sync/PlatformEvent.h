#pragma once
// The engine's wait event: always manual-reset, so a set releases every waiter until it is
// reset. Any thread may set, reset or wait; the object adds no locking of its own.
#include <cstdint>

#include "os/sync/SyncEvent.h"

class PlatformEvent {
public:
    // Creates the event, set when `initialState` is true.
    explicit PlatformEvent(bool initialState = false) : mEvent(EventReset::Manual, initialState) {}
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    // Signals the event; it stays signalled until Reset.
    void Set() { mEvent.Set(); }
    void Reset() { mEvent.Reset(); }
    // Waits without time-out.
    void WaitInfinite() { mEvent.Wait(); }
    // True when the event was signalled within `milliseconds` (0 polls, kWaitForever never
    // gives up); false on time-out.
    bool Wait(uint32_t milliseconds) { return mEvent.WaitFor(milliseconds); }
    // Polls: true when the event is signalled now.
    bool TryWait() { return mEvent.WaitFor(0); }

private:
    SyncEvent mEvent;
};

// Waits on the event without time-out.
void PlatformWaitInfinite(PlatformEvent& event);
