#pragma once
// The asynchronous heap: an 8 MiB TLSF area for the buffers of streaming and decompression
// work on any thread, falling back to the engine heap when the area is full. Blocks may be
// gathered in groups that are freed together. Thread-safe: small blocks outside groups are
// reused through per-thread caches without the heap's lock.
#include <cstdint>

class AsyncHeapGroup;

// The 40 bytes directly before every user pointer of the asynchronous heap.
struct AsyncHeapBlockHeader {
    AsyncHeapBlockHeader* mpNext;  // toward older blocks of the group
    AsyncHeapBlockHeader* mpPrev;  // toward newer blocks of the group
    AsyncHeapGroup* mpGroup;       // null when the block belongs to no group
    void* mpRaw;                   // the block from the area or from the engine heap
    uint64_t mTotal;               // bytes reserved: size + alignment + 39
};
static_assert(sizeof(AsyncHeapBlockHeader) == 40);

class AsyncHeap {
public:
    static constexpr uint64_t kAreaSize = 8ull * 1024 * 1024;
    static constexpr uint64_t kHeaderSize = sizeof(AsyncHeapBlockHeader);

    // Takes the 8 MiB area from the engine heap (heap id -1, alignment 32). True when the heap
    // exists afterwards; returns at once when it already does.
    static bool Create();
    // Gives the area back. Blocks still out must not be freed afterwards (they are ignored).
    static void Destroy();
    static bool Exists();

    // True when there is no heap, when an overflow block is live, or when more than 90 % of
    // the area is used.
    static bool IsNearlyFull();

    // A block of `size` bytes at `alignment` (a power of two), linked at the front of `group`
    // when one is given. From the area, else from the engine heap. Null before Create, after
    // Destroy, for a bad alignment, for sizes above 4 GiB or when the engine heap fails.
    static void* Alloc(AsyncHeapGroup* group, uint64_t size, uint64_t alignment);
    // Returns a block, unlinking it from its group; null is ignored.
    static void Free(void* block);

    // The header of a block from Alloc.
    static AsyncHeapBlockHeader* HeaderOf(void* block);
    // True when the block's storage lies in the area (false for overflow blocks).
    static bool AreaContains(const void* block);

    // The area's used count (8, plus block size + 16 for each block callers hold). Small
    // blocks outside groups that a thread frees stay with it for reuse (at most 64 KiB a
    // thread, given back when it ends) and are not counted as used; the peak counts them.
    static uint64_t GetUsedBytes();
    static uint64_t GetPeakUsedBytes();
    static uint64_t GetOverflowBytes();
    static uint64_t GetPeakOverflowBytes();

private:
    static void* Place(void* raw, uint64_t total, uint64_t alignment, AsyncHeapGroup* group);
};

// Blocks of the asynchronous heap released together. Not copyable: its blocks point at it.
class AsyncHeapGroup {
public:
    AsyncHeapGroup() = default;
    AsyncHeapGroup(const AsyncHeapGroup&) = delete;
    AsyncHeapGroup& operator=(const AsyncHeapGroup&) = delete;

    // As AsyncHeap::Alloc; the block becomes the group's first.
    void* Alloc(uint64_t size, uint64_t alignment);
    // Frees every block of the group, leaving it empty. Nothing to do for an empty group.
    void FreeAll();

    int32_t GetCount() const;
    // User pointers of the newest and the oldest block; null when the group is empty.
    void* GetFirst() const;
    void* GetLast() const;

private:
    friend class AsyncHeap;
    int32_t mCount = 0;
    AsyncHeapBlockHeader* mpLast = nullptr;
    AsyncHeapBlockHeader* mpFirst = nullptr;
};
