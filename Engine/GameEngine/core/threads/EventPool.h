#pragma once
// The process-wide pool of reusable wait events: waiting code borrows a manual-reset event
// for as long as it needs one instead of creating its own. Events come in blocks of eight,
// created when every event is in use and kept until the pool is destroyed. The pool exists
// from Create (engine start) to Destroy (shutdown). Borrowing and returning take the pool's
// lock; waiting, setting and resetting take none.
#include <cstdint>

// A borrowed event: block number and slot within the block. Both -1 (all bits set) when the
// handle holds no event.
struct PooledEventHandle {
    int16_t mBlock = -1;
    int16_t mSlot = -1;

    bool IsValid() const { return mBlock >= 0 && mSlot >= 0; }
    bool operator==(const PooledEventHandle&) const = default;
};
static_assert(sizeof(PooledEventHandle) == 4);

class EventPool {
public:
    static constexpr int32_t kEventsPerBlock = 8;
    static constexpr int32_t kMaxBlocks = 128;

    // Creates the pool; true when it exists afterwards. False when it cannot be allocated.
    static bool Create();
    // Destroys the pool and every event in it. No event may be in use by a waiter then.
    static void Destroy();
    static bool Exists();

    // Borrows an unsignalled event: from the newest block with a free slot, that block's
    // most recently returned slot first; a new block is made when all are in use. Returns an
    // invalid handle when there is no pool, when kMaxBlocks blocks are all in use, or when a
    // new block cannot be allocated.
    static PooledEventHandle Acquire();
    // Resets the event and returns it to its block; in every case the handle becomes invalid.
    // A copy of a handle already returned changes nothing.
    static void Release(PooledEventHandle& handle);

    // Waits without time-out for the event to be set.
    static void Wait(PooledEventHandle handle);
    // Polls the event; true when it is set.
    static bool IsSignalled(PooledEventHandle handle);
    static void Set(PooledEventHandle handle);
    static void Reset(PooledEventHandle handle);
    // A handle naming no existing event makes Wait, Set and Reset do nothing and
    // IsSignalled return true, so no one waits forever on it.

    // Number of blocks made so far; 0 without a pool.
    static int32_t GetBlockCount();
};
