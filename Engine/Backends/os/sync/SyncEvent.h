#pragma once
// An event in place of a Win32 event: a flag that threads wait for. Nothing is lost between a
// set and a wait: the flag is kept under the monitor's lock until a waiter sees it.
#include <cstdint>

#include "os/sync/SyncMonitor.h"

enum class EventReset {
    Manual,  // stays set, releasing every waiter, until reset
    Auto,    // a set releases one waiter (or the next wait) and the event resets itself
};

class SyncEvent {
public:
    explicit SyncEvent(EventReset reset, bool initiallySet = false)
        : mbAutoReset(reset == EventReset::Auto), mbSet(initiallySet) {}
    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    // Sets the event. Several sets of an auto-reset event before anyone waits release one wait.
    void Set();
    // Clears the event; later waits block until the next set.
    void Reset();
    // Waits until the event is set, without time-out. An auto-reset event is cleared on return.
    void Wait();
    // Waits at most `milliseconds` (0 polls, kWaitForever never gives up). True when the event
    // was set in time (an auto-reset event is then cleared); false on time-out.
    bool WaitFor(uint32_t milliseconds);
    bool TryWait() { return WaitFor(0); }

    bool IsAutoReset() const { return mbAutoReset; }

private:
    SyncMonitor mMonitor;
    const bool mbAutoReset;
    bool mbSet;
};
