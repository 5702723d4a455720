/*
 * Forwards the free wait function to the event's own untimed wait.
 */
#include "os/sync/PlatformEvent.h"

void PlatformWaitInfinite(PlatformEvent& event) {
    event.WaitInfinite();
}
