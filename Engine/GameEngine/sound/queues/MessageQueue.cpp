/*
 * Passes batches of records between two threads by swapping buffer pointers, so a handover copies
 * no records. mPublished is the handshake and also decides who may touch mpSpare: the producer
 * while it is null, the consumer while it is set. Post comes to PostAfterFlush when the write
 * buffer is full, Dispatch drains what Take returns, and FlushAndWake blocks on IsIdle through
 * MessageWait.
 */
#include "sound/queues/MessageQueue.h"

#include <chrono>
#include <thread>
#include <utility>

#include "core/console/ConsoleBase.h"
#include "core/threads/Thread.h"
#include "os/sync/SyncEvent.h"
#include "core/text/SymbolTable.h"

namespace SoundSystemInternal {

namespace {

void MessageQueuePause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

MessageHandler MessageHandlerMap::Find(const Symbol& id) const {
    auto found = mHandlers.find(id);
    return found != mHandlers.end() ? found->second : nullptr;
}

void MessageWait::Round(uint32_t round) {
    if (round < 1000)
        MessageQueuePause();
    else if (round < 1010)
        std::this_thread::yield();
    else if (round < 1020)
        Thread::Sleep(0);
    else
        Thread::Sleep(1);
}

// The limit is not looked at before round 1020, so even a limit of 0 goes through all the spinning
// and yielding rounds first.
bool MessageWait::Until(bool (*done)(const void* argument), const void* argument, double limitSeconds) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t round = 0;; ++round) {
        if (done(argument))
            return true;
        // The clock is read only once the wait has started sleeping.
        if (round >= 1020) {
            const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
            // One last test, in case the condition came true between the check above and the
            // reading of the clock.
            if (waited.count() >= limitSeconds)
                return done(argument);
        }
        Round(round);
    }
}

// The pointers take only the addresses of buffers that are constructed after them. MessageBuffer
// cannot be copied, so the array initialiser relies on C++17 building each element in place.
MessageQueue::MessageQueue(uint64_t capacity, bool sideMode)
    : mpWrite(&mBuffers[0]), mpRead(&mBuffers[1]), mpSpare(&mBuffers[2]), mpSide(&mSideBuffer),
      mBuffers{MessageBuffer(capacity), MessageBuffer(capacity), MessageBuffer(capacity)},
      mSideBuffer(sideMode ? capacity : 0), mbSideMode(sideMode) {}

MessageQueue::~MessageQueue() = default;

bool MessageQueue::Flush() {
    // The acquire pairs with the exchange in Take, so the consumer's swap of mpSpare is visible
    // before the producer swaps it here.
    if (mPublished.load(std::memory_order_acquire) != nullptr)
        return false;
    if (!mpWrite->IsEmpty()) {
        std::swap(mpWrite, mpSpare);
        // Starting with write 0, read 1, spare 2, this leaves write 2 and spare 0; Take then makes
        // it read 0 and spare 1. From here until Take clears mPublished, the producer must leave
        // mpSpare alone.
        mPublished.exchange(mpSpare, std::memory_order_acq_rel);
        mpWrite->Clear();
    }
    if (mbSideMode) {
        CriticalSectionGuard guard(mSideLock);
        // mpWrite is empty by now, either just cleared or never filled, so the swap loses no
        // records. A side record therefore needs two successful flushes to reach the consumer.
        if (!mpSide->IsEmpty()) {
            std::swap(mpWrite, mpSide);
            mpSide->Clear();
        }
    }
    return true;
}

MessageBuffer* MessageQueue::Take() {
    MessageBuffer* published = mPublished.load(std::memory_order_acquire);
    if (published == nullptr)
        return nullptr;
    // The producer swapped the batch into spare before publishing it.
    std::swap(mpRead, mpSpare);
    // Must follow the swap: a producer that sees null may take mpSpare at once, and by now that is
    // the old read buffer, no longer in use.
    mPublished.exchange(nullptr, std::memory_order_acq_rel);
    return mpRead;
}

MessageBuffer* MessageQueue::LockSide() {
    if (!mbSideMode)
        return nullptr;
    // The lock stays held on return, so each call needs a matching UnlockSide from the same
    // thread. Without side mode both do nothing.
    mSideLock.Enter();
    return mpSide;
}

void MessageQueue::UnlockSide() {
    if (mbSideMode)
        mSideLock.Leave();
}

uint32_t MessageQueue::Dispatch(const MessageHandlerMap& handlers) {
    MessageBuffer* batch = Take();
    if (batch == nullptr)
        return 0;
    uint32_t handled = 0;
    Symbol id;
    const uint8_t* cursor = nullptr;
    while (batch->Next(&id, &cursor)) {
        MessageHandler handler = handlers.Find(id);
        if (handler == nullptr) {
            mUnknown.fetch_add(1, std::memory_order_relaxed);
            ConsolePrintf("Sound messages: no handler for message %s (%llu bytes); skipped\n",
                          SymbolTable::NameOf(id).c_str(),
                          static_cast<unsigned long long>(MessageBuffer::PayloadLength(cursor)));
            continue;
        }
        // Payloads can be unaligned: after a record with 3 payload bytes the next header starts at
        // 19. Handlers must copy values out, and they are not told the length.
        handler(handlers.mpOwner, cursor);
        ++handled;
    }
    return handled;
}

void MessageQueue::CountLost(const Symbol& id, uint64_t length) {
    const uint64_t lost = mLost.fetch_add(1, std::memory_order_relaxed) + 1;
    ConsolePrintf("Sound messages: message %s (%llu bytes) does not fit its queue and is lost (%llu lost)\n",
                  SymbolTable::NameOf(id).c_str(), static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(lost));
}

// If the last batch has not been taken, Flush does nothing and the record usually fails again.
// After a successful flush it can still fail, as the write buffer may now hold the side batch.
bool MessageQueue::PostAfterFlush(const Symbol& id, const void* payload, uint64_t length, SyncEvent* pWake) {
    if (Flush() && pWake != nullptr)
        pWake->Set();
    if (mpWrite->Append(id, payload, length))
        return true;
    CountLost(id, length);
    return false;
}

bool MessageQueue::PostFromOtherThread(const Symbol& id, const void* payload, uint64_t length) {
    MessageBuffer* side = LockSide();
    const bool posted = side != nullptr && side->Append(id, payload, length);
    UnlockSide();
    if (!posted)
        CountLost(id, length);
    return posted;
}

// The first wait makes sure that Flush is not refused, since only this thread publishes. A true
// result means the batch was taken, not that its handlers have run; ReplySlot waits separately for
// that.
bool MessageQueue::FlushAndWake(SyncEvent& wake, double limitSeconds) {
    auto idle = [](const void* queue) { return static_cast<const MessageQueue*>(queue)->IsIdle(); };
    if (!MessageWait::Until(idle, this, limitSeconds)) {
        ConsolePrintf("Sound messages: the audio thread did not take its last batch within %.1f s\n", limitSeconds);
        return false;
    }
    Flush();
    wake.Set();
    if (!MessageWait::Until(idle, this, limitSeconds)) {
        ConsolePrintf("Sound messages: the audio thread did not take a batch within %.1f s\n", limitSeconds);
        return false;
    }
    return true;
}

}  // namespace SoundSystemInternal
