#pragma once
// A triple-buffered queue of sound messages between one producing and one consuming thread.
// The producer appends to its write buffer and hands the whole batch over with Flush; the
// consumer takes it with Take (or Dispatch) and walks it. The only word both threads touch is
// `published`, exchanged atomically; the three buffers rotate write -> published -> read ->
// spare -> write, so no buffer is ever written and read at once. In side mode a fourth buffer,
// guarded by a lock, takes records from threads other than the producer; each flush moves it
// into the write buffer, so it goes out with the next flush.
//
// Where the old queue lost records silently, this one keeps count: Post flushes and retries a
// record that does not fit, and counts and reports one that still does not; Dispatch skips a
// record of an unknown id by its length, counts and reports it, and goes on with the batch.
#include <atomic>
#include <cstdint>

#include "containers/Map.h"
#include "core/text/Symbol.h"
#include "os/sync/CriticalSection.h"
#include "sound/queues/MessageBuffer.h"

class SyncEvent;

namespace SoundSystemInternal {

// A handler of one message id: the owner of its map and the record's payload.
using MessageHandler = void (*)(void* owner, const uint8_t* payload);

// The handlers of one consuming side, by message id, with the owner they all receive.
struct MessageHandlerMap {
    Map<Symbol, MessageHandler> mHandlers;
    void* mpOwner = nullptr;

    void Add(const Symbol& id, MessageHandler handler) { mHandlers[id] = handler; }
    MessageHandler Find(const Symbol& id) const;
};

// The spinning wait of the two sides: rounds 0-999 pause the processor, 1000-1009 yield,
// 1010-1019 sleep 0 ms, later rounds sleep 1 ms. Gives up after `limitSeconds`.
class MessageWait {
public:
    // How long a wait on or for the other thread may last before it is reported.
    static constexpr double kDefaultLimitSeconds = 5.0;

    // Waits until done(argument) is true; false when the limit ran out first.
    static bool Until(bool (*done)(const void* argument), const void* argument,
                      double limitSeconds = kDefaultLimitSeconds);
    // One round of back-off.
    static void Round(uint32_t round);
};

class MessageQueue {
public:
    MessageQueue(uint64_t capacity, bool sideMode);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // The producer's buffer; only the producing thread appends to it.
    MessageBuffer* WriteBuffer() { return mpWrite; }
    // Producer side: publishes the write buffer's batch. False, with the records kept for a
    // later flush, while the previous batch has not been taken. An empty buffer publishes
    // nothing. In side mode the side batch then becomes the new write buffer.
    bool Flush();
    // Consumer side: the published batch, or null. Valid until the next Take.
    MessageBuffer* Take();
    bool IsIdle() const { return mPublished.load(std::memory_order_acquire) == nullptr; }

    // Other threads' access to the side buffer (side mode only; null otherwise).
    MessageBuffer* LockSide();
    void UnlockSide();
    bool HasSideMode() const { return mbSideMode; }

    // Takes the published batch and runs the handler of each record in order. A record whose
    // id has no handler is skipped, counted and reported. Answers the records handled.
    uint32_t Dispatch(const MessageHandlerMap& handlers);

    // Producer side: appends a record; when it does not fit, flushes (when the consumer has
    // taken the last batch) and tries once more. A record that still does not fit is counted
    // and reported, never dropped in silence. `pWake`, when given, is signalled after a flush.
    // Inline up to the flush, which is rare.
    bool Post(const Symbol& id, const void* payload, uint64_t length, SyncEvent* pWake = nullptr) {
        return mpWrite->Append(id, payload, length) || PostAfterFlush(id, payload, length, pWake);
    }
    // From a thread other than the producer: appends under the side lock (side mode), counted
    // and reported when it does not fit.
    bool PostFromOtherThread(const Symbol& id, const void* payload, uint64_t length);

    // Producer side: waits until the consumer took the last batch, flushes, signals `wake`, and
    // waits until the batch was taken. False, reported, when a wait ran out of time.
    bool FlushAndWake(SyncEvent& wake, double limitSeconds = MessageWait::kDefaultLimitSeconds);

    // Records that could not be posted, and records skipped for an unknown id.
    uint64_t GetLostCount() const { return mLost.load(std::memory_order_relaxed); }
    uint64_t GetUnknownCount() const { return mUnknown.load(std::memory_order_relaxed); }

private:
    // Post's second try: flushes, then appends (or counts the record lost).
    bool PostAfterFlush(const Symbol& id, const void* payload, uint64_t length, SyncEvent* pWake);
    void CountLost(const Symbol& id, uint64_t length);

    MessageBuffer* mpWrite;
    MessageBuffer* mpRead;
    MessageBuffer* mpSpare;
    MessageBuffer* mpSide;
    std::atomic<MessageBuffer*> mPublished{nullptr};
    MessageBuffer mBuffers[3];
    MessageBuffer mSideBuffer;
    bool mbSideMode;
    CriticalSection mSideLock{4000};
    std::atomic<uint64_t> mLost{0};
    std::atomic<uint64_t> mUnknown{0};
};

}  // namespace SoundSystemInternal
