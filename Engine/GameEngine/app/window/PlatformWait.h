#pragma once
// The main thread's message-aware wait: waits for an event or a semaphore while window
// messages keep arriving. It answers as soon as either comes, so the caller can pump the
// messages and wait again:
//
//     while (!PlatformWaitWithMessages(done, kWaitForever))
//         GameEngine::PumpMessages();
class PlatformEvent;
class PlatformSemaphore;
#include <cstdint>

// True only when the event was signalled within `milliseconds` (kWaitForever: no time-out);
// false on time-out or when a message for the main thread arrived first.
bool PlatformWaitWithMessages(PlatformEvent& event, uint32_t milliseconds);
// The same for a semaphore; true takes one count.
bool PlatformWaitWithMessages(PlatformSemaphore& semaphore, uint32_t milliseconds);
