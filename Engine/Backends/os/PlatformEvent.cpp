/*
 * Forwards the free wait function to the event's own untimed wait.
 */
#include "os/PlatformEvent.h"

void PlatformWaitInfinite(PlatformEvent& event) {
    event.WaitInfinite();
}
