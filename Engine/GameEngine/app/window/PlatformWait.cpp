/*
 * One template serves both kinds of object: each turn tries the object, looks for a message,
 * checks the time and then blocks on the object for at most one slice.
 */
#include "app/window/PlatformWait.h"

#include "app/window/MessageLoop.h"
#include "core/time/Timer.h"
#include "os/sync/PlatformEvent.h"
#include "os/sync/PlatformSemaphore.h"
#include "os/sync/SyncEvent.h"

namespace {

// Messages are looked for between waits of this length.
constexpr uint32_t kSliceMilliseconds = 1;

template <class Waitable>
bool WaitWithMessages(Waitable& object, uint32_t milliseconds) {
    const uint64_t start = Timer::ReadCycles();
    for (;;) {
        // Tried before the messages, so an object that is already signalled wins over a waiting
        // message, and a time-out of 0 still gets one try.
        if (object.TryWait())
            return true;
        if (MessageLoop::Get().HasWaitingMessage())
            return false;
        uint32_t slice = kSliceMilliseconds;
        if (milliseconds != kWaitForever) {
            const double elapsed = static_cast<double>(Timer::ReadCycles() - start) * Timer::GetSecondsPerCycle() * 1000.0;
            if (elapsed >= static_cast<double>(milliseconds))
                return false;
            const double left = static_cast<double>(milliseconds) - elapsed;
            // The cast drops the fraction: with 0.4 ms left the slice is 0.
            slice = left < slice ? static_cast<uint32_t>(left) : slice;
        }
        if (object.Wait(slice))
            return true;
    }
}

}  // namespace

bool PlatformWaitWithMessages(PlatformEvent& event, uint32_t milliseconds) {
    return WaitWithMessages(event, milliseconds);
}

bool PlatformWaitWithMessages(PlatformSemaphore& semaphore, uint32_t milliseconds) {
    return WaitWithMessages(semaphore, milliseconds);
}
