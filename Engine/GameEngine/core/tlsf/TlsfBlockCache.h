#pragma once
// Per-thread caches of small blocks in front of a TLSF area that its owner shares under a
// lock (the string heap, the asynchronous heap). A thread keeps the small blocks it frees in
// lists of its own, one per TLSF block size, and hands them out again without the lock; it
// takes blocks from the area a batch at a time and gives them back a batch at a time when it
// holds too many, when the area runs out of room and when it ends. A cached block stays
// allocated in the TLSF area, so the owner counts it as in use there and subtracts the
// cached bytes (CachedBytesLocked) for the bytes its clients hold.
//
// A block freed on another thread than the one that made it joins the freeing thread's
// cache: every cached block belongs to the one area, which any thread may give it back to.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/sync/CriticalSection.h"

class TlsfBlockCache {
public:
    // Blocks whose TLSF size is at most this are cached.
    static constexpr size_t kMaxCachedBlockSize = 256;

    // `lock` is the owner's lock around its area; a thread keeps at most `threadBytes` of
    // block sizes cached; `countedOverhead` is what the owner counts per block on top of its
    // size. Constant-initialised, so an owner built at static initialisation can use it.
    constexpr TlsfBlockCache(CriticalSection& lock, uint64_t threadBytes, uint64_t countedOverhead)
        : mLock(lock), mThreadBytes(threadBytes), mCountedOverhead(countedOverhead) {}
    TlsfBlockCache(const TlsfBlockCache&) = delete;
    TlsfBlockCache& operator=(const TlsfBlockCache&) = delete;

    // The owner's lock is held for both. Open starts caching blocks of the area
    // [start, end); Close stops it, and blocks still cached for the area are forgotten (the
    // area is going). False from Open when every cache slot is taken: the owner then works
    // through its lock alone.
    bool Open(const void* start, const void* end);
    void Close();
    bool IsOpen() const { return mId.load(std::memory_order_relaxed) != 0; }

    // A cached block of exactly the size TLSF gives a request of `size` bytes, without the
    // lock; null when this thread has none (or the request is not a cached size). Makes this
    // thread's cache record on its first cached size: owners call it before taking their lock.
    void* TryAlloc(size_t size);
    // With the owner's lock held: a block of `size` bytes from the area (TakeLocked), and a
    // batch more of the same size into this thread's cache when TryAlloc made its record. Null
    // when the area has no room.
    void* AllocLocked(size_t size);
    // Keeps a block of the area in this thread's cache; false when the caller must give it
    // back itself (not a cached size, not in the area, or this thread's caches are closed).
    bool TryFree(void* block);
    // Gives every block this thread keeps back to the area (takes the owner's lock); true
    // when there were any. The owner calls it before it reports its area full.
    bool FlushThisThread();

    // With the owner's lock held: the counted bytes (block size + overhead) of the area's
    // blocks that sit in the threads' caches.
    uint64_t CachedBytesLocked() const;

    struct Slot;
    struct ThreadCaches;

protected:
    ~TlsfBlockCache() = default;

    // With the owner's lock held: a block of `size` bytes from the area, counted as in use;
    // null when there is no room. And a block back to the area, uncounted.
    virtual void* TakeLocked(size_t size) = 0;
    virtual void GiveLocked(void* block) = 0;

private:
    Slot* ThisThreadSlot(bool create);
    void FlushSlot(Slot& slot);
    static void FlushThreadCaches(ThreadCaches* caches);

    CriticalSection& mLock;
    const uint64_t mThreadBytes;
    const uint64_t mCountedOverhead;
    // The slot of every thread's cache table that this area uses, and an id no other open
    // area ever has (0 while closed), so that a slot left by a closed area is never used.
    std::atomic<int32_t> mSlotIndex{-1};
    std::atomic<uint64_t> mId{0};
    std::atomic<uintptr_t> mStart{0};
    std::atomic<uintptr_t> mEnd{0};
};
