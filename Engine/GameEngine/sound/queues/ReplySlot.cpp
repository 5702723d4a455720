/*
 * Sends a blocking question to the audio thread and brings the answer back. Request allocates a
 * slot, sends its address at the front of the payload and waits until AnswerBytes sets mpAnswer to
 * null. Request then frees the slot, or on a timeout parks it in a list that FreeAbandoned empties
 * for one queue.
 */
#include "sound/queues/ReplySlot.h"

#include <mutex>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "os/sync/SyncEvent.h"
#include "core/text/SymbolTable.h"

namespace SoundSystemInternal {

namespace {

std::mutex gReplySlotAbandonedLock;
struct ReplySlotAbandonedEntry {
    const MessageQueue* mpQueue;
    ReplySlot* mpSlot;
};
std::vector<ReplySlotAbandonedEntry>& ReplySlotAbandoned() {
    // Allocated and never deleted, so the list outlives the destruction of other statics at exit.
    static std::vector<ReplySlotAbandonedEntry>* abandoned = new std::vector<ReplySlotAbandonedEntry>();
    return *abandoned;
}

}  // namespace

void ReplySlot::AnswerBytes(const uint8_t* payload, const void* answer, uint32_t size) {
    ReplySlot* slot = FromPayload(payload);
    if (slot == nullptr)
        return;
    void* target = slot->mpAnswer.load(std::memory_order_acquire);
    if (target != nullptr && size <= kMaxAnswerSize)
        std::memcpy(target, answer, size);
    // Cleared even when no answer was copied, so the caller stops waiting. The slot must not be
    // touched after this, since Request may delete it at once.
    slot->mpAnswer.exchange(nullptr, std::memory_order_acq_rel);
}

bool ReplySlot::Request(MessageQueue& queue, SyncEvent& wake, const Symbol& id, const void* arguments,
                        uint32_t argumentSize, void* pOutAnswer, uint32_t answerSize, double limitSeconds) {
    if (argumentSize > kMaxArgumentSize || answerSize > kMaxAnswerSize) {
        ConsolePrintf("Sound messages: request %s is too large\n", SymbolTable::NameOf(id).c_str());
        return false;
    }
    ReplySlot* slot = new ReplySlot();
    // Must be set before posting, because null already means answered.
    slot->mpAnswer.store(slot->mAnswer, std::memory_order_release);
    uint8_t payload[sizeof(ReplySlot*) + kMaxArgumentSize];
    std::memcpy(payload, &slot, sizeof(slot));
    if (argumentSize > 0)
        std::memcpy(payload + sizeof(slot), arguments, argumentSize);
    if (!queue.Post(id, payload, sizeof(slot) + argumentSize, &wake)) {
        // The record never entered the queue, so nobody else has the slot's address and it can be
        // freed here.
        delete slot;
        return false;
    }
    // The result is not needed, as the wait below decides. Each of the three waits has its own
    // limit, so with 5 s a request can block for about 15 s.
    queue.FlushAndWake(wake, limitSeconds);
    auto answered = [](const void* s) {
        return static_cast<const ReplySlot*>(s)->mpAnswer.load(std::memory_order_acquire) == nullptr;
    };
    if (!MessageWait::Until(answered, slot, limitSeconds)) {
        ConsolePrintf("Sound messages: the audio thread did not answer %s within %.1f s\n",
                      SymbolTable::NameOf(id).c_str(), limitSeconds);
        // The request may still be queued or running, so the slot is kept together with its queue
        // for FreeAbandoned.
        std::lock_guard<std::mutex> guard(gReplySlotAbandonedLock);
        ReplySlotAbandoned().push_back({&queue, slot});
        return false;
    }
    if (answerSize > 0)
        std::memcpy(pOutAnswer, slot->mAnswer, answerSize);
    delete slot;
    return true;
}

uint32_t ReplySlot::FreeAbandoned(const MessageQueue* queue) {
    std::lock_guard<std::mutex> guard(gReplySlotAbandonedLock);
    std::vector<ReplySlotAbandonedEntry>& abandoned = ReplySlotAbandoned();
    uint32_t count = 0;
    for (auto entry = abandoned.begin(); entry != abandoned.end();) {
        if (entry->mpQueue != queue) {
            ++entry;
            continue;
        }
        delete entry->mpSlot;
        entry = abandoned.erase(entry);
        ++count;
    }
    return count;
}

}  // namespace SoundSystemInternal
