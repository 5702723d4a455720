/*
 * Hands out events from fixed blocks whose free slots form a chain of indices, so borrowing and
 * returning only move a chain head. One atomic pointer leads to the whole state: it is null before
 * Create and after Destroy, and the public calls then fall back to an invalid handle, no effect,
 * true or 0. Acquire and Release change the chains under the pool's lock, while the waiting and
 * signalling calls turn a handle into an event through atomic loads alone. That works because a
 * published block stays at its index until Destroy.
 */
#include "core/threads/EventPool.h"

#include <atomic>

#include "os/sync/CriticalSection.h"
#include "os/sync/PlatformEvent.h"

namespace {

constexpr int32_t kNone = -1;

struct EventBlock {
    PlatformEvent mEvents[EventPool::kEventsPerBlock];
    int32_t mNext[EventPool::kEventsPerBlock] = {};  // free chain, kNone at the end
    int32_t mFreeHead = 0;
    int32_t mNumber = 0;

    explicit EventBlock(int32_t number) : mNumber(number) {
        // A new block chains its slots in order from 0 to 7, and slot 7 ends the chain, so the
        // first Acquire gets slot 0.
        for (int32_t slot = 0; slot < EventPool::kEventsPerBlock; ++slot)
            mNext[slot] = slot + 1 < EventPool::kEventsPerBlock ? slot + 1 : kNone;
    }
};

struct PoolState {
    CriticalSection mLock{4000};
    // Written under the lock, read by waiters without it.
    std::atomic<EventBlock*> mBlocks[EventPool::kMaxBlocks] = {};
    // Blocks fill the array from index 0 without gaps, so the entries below this count are
    // non-null.
    std::atomic<int32_t> mBlockCount{0};
};

constinit std::atomic<PoolState*> gpPool{nullptr};
constinit CriticalSection gEventPoolLifeLock;  // Create and Destroy

// Whether `slot` is on the block's free chain: returning it twice would make a cycle.
bool IsFree(const EventBlock& block, int32_t slot) {
    for (int32_t free = block.mFreeHead; free != kNone; free = block.mNext[free])
        if (free == slot)
            return true;
    return false;
}

// The event a handle names, or null.
PlatformEvent* FindEvent(PooledEventHandle handle) {
    PoolState* pool = gpPool.load(std::memory_order_acquire);
    if (pool == nullptr || !handle.IsValid() || handle.mBlock >= EventPool::kMaxBlocks ||
        handle.mSlot >= EventPool::kEventsPerBlock)
        return nullptr;
    // Pairs with the release store in Acquire: a thread that sees the pointer also sees the
    // block's events constructed.
    EventBlock* block = pool->mBlocks[handle.mBlock].load(std::memory_order_acquire);
    return block != nullptr ? &block->mEvents[handle.mSlot] : nullptr;
}

}  // namespace

bool EventPool::Create() {
    CriticalSectionGuard life(gEventPoolLifeLock);
    if (gpPool.load(std::memory_order_relaxed) == nullptr)
        gpPool.store(new PoolState, std::memory_order_release);
    return gpPool.load(std::memory_order_relaxed) != nullptr;
}

void EventPool::Destroy() {
    CriticalSectionGuard life(gEventPoolLifeLock);
    // The pointer is cleared before anything is deleted, so later calls find no pool.
    PoolState* pool = gpPool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool == nullptr)
        return;
    for (std::atomic<EventBlock*>& block : pool->mBlocks)
        delete block.load(std::memory_order_relaxed);
    delete pool;
}

bool EventPool::Exists() { return gpPool.load(std::memory_order_acquire) != nullptr; }

PooledEventHandle EventPool::Acquire() {
    PoolState* pool = gpPool.load(std::memory_order_acquire);
    if (pool == nullptr)
        return PooledEventHandle();
    CriticalSectionGuard lock(pool->mLock);
    const int32_t count = pool->mBlockCount.load(std::memory_order_relaxed);
    EventBlock* chosen = nullptr;
    // Newest block first.
    for (int32_t number = count - 1; number >= 0 && chosen == nullptr; --number) {
        EventBlock* block = pool->mBlocks[number].load(std::memory_order_relaxed);
        if (block->mFreeHead != kNone)
            chosen = block;
    }
    if (chosen == nullptr) {
        // The limit is 128 blocks of 8, or 1024 events borrowed at once.
        if (count >= kMaxBlocks)
            return PooledEventHandle();
        chosen = new EventBlock(count);
        if (chosen == nullptr)
            return PooledEventHandle();
        pool->mBlocks[count].store(chosen, std::memory_order_release);
        pool->mBlockCount.store(count + 1, std::memory_order_relaxed);
    }
    // Pops the chain head: with a fresh block this takes slot 0 and leaves 1 as the head.
    // Releasing slot 0 then makes it the head again, linked to 1, so it is the next one out.
    const int32_t slot = chosen->mFreeHead;
    chosen->mFreeHead = chosen->mNext[slot];
    chosen->mNext[slot] = kNone;
    return PooledEventHandle{static_cast<int16_t>(chosen->mNumber), static_cast<int16_t>(slot)};
}

void EventPool::Release(PooledEventHandle& handle) {
    PoolState* pool = gpPool.load(std::memory_order_acquire);
    if (pool != nullptr && handle.IsValid() && handle.mBlock < kMaxBlocks && handle.mSlot < kEventsPerBlock) {
        CriticalSectionGuard lock(pool->mLock);
        EventBlock* block = pool->mBlocks[handle.mBlock].load(std::memory_order_relaxed);
        if (block != nullptr && !IsFree(*block, handle.mSlot)) {
            // The reset comes before the slot rejoins the chain, since Acquire hands events out
            // without resetting them.
            block->mEvents[handle.mSlot].Reset();
            block->mNext[handle.mSlot] = block->mFreeHead;
            block->mFreeHead = handle.mSlot;
        }
    }
    handle = PooledEventHandle();
}

void EventPool::Wait(PooledEventHandle handle) {
    if (PlatformEvent* event = FindEvent(handle))
        event->WaitInfinite();
}

bool EventPool::IsSignalled(PooledEventHandle handle) {
    PlatformEvent* event = FindEvent(handle);
    return event == nullptr || event->TryWait();
}

void EventPool::Set(PooledEventHandle handle) {
    if (PlatformEvent* event = FindEvent(handle))
        event->Set();
}

void EventPool::Reset(PooledEventHandle handle) {
    if (PlatformEvent* event = FindEvent(handle))
        event->Reset();
}

int32_t EventPool::GetBlockCount() {
    PoolState* pool = gpPool.load(std::memory_order_acquire);
    return pool != nullptr ? pool->mBlockCount.load(std::memory_order_relaxed) : 0;
}
