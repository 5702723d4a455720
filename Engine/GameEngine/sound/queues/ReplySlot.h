#pragma once
// The synchronous request of the main thread to the audio thread. The request's first payload
// word is the address of a reply slot; the slot holds the address where the answer goes. The
// audio thread's handler writes the answer there and then clears the slot with an atomic
// exchange, which is the caller's signal that the answer is in place.
//
// The caller waits with a time limit. A slot whose wait ran out is abandoned rather than freed
// (the audio thread may still answer into it) and freed once the audio thread has stopped.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/text/Symbol.h"
#include "sound/queues/MessageQueue.h"

class SyncEvent;

namespace SoundSystemInternal {

class ReplySlot {
public:
    // Largest answer a request may give.
    static constexpr uint32_t kMaxAnswerSize = 32;
    // Largest argument block after the slot's address.
    static constexpr uint32_t kMaxArgumentSize = 64;

    std::atomic<void*> mpAnswer{nullptr};
    alignas(8) uint8_t mAnswer[kMaxAnswerSize] = {};

    // Main thread: posts `id` with the slot's address and `arguments` on `queue`, flushes,
    // wakes the audio thread and waits for the answer, copied into pOutAnswer (answerSize
    // bytes). False, reported on the console, when the request could not be posted or the
    // answer did not come within the limit.
    static bool Request(MessageQueue& queue, SyncEvent& wake, const Symbol& id, const void* arguments,
                        uint32_t argumentSize, void* pOutAnswer, uint32_t answerSize,
                        double limitSeconds = MessageWait::kDefaultLimitSeconds);

    // Audio thread, in a handler: the slot whose address leads `payload`.
    static ReplySlot* FromPayload(const uint8_t* payload) {
        ReplySlot* slot = nullptr;
        std::memcpy(&slot, payload, sizeof(slot));
        return slot;
    }
    // Audio thread: writes the answer and clears the slot.
    template <typename T>
    static void Answer(const uint8_t* payload, const T& value) {
        static_assert(sizeof(T) <= kMaxAnswerSize);
        AnswerBytes(payload, &value, sizeof(T));
    }
    static void AnswerBytes(const uint8_t* payload, const void* answer, uint32_t size);

    // Frees the slots abandoned by requests on `queue` that ran out of time; only once its
    // consumer has stopped. Answers how many there were.
    static uint32_t FreeAbandoned(const MessageQueue* queue);
};

}  // namespace SoundSystemInternal
