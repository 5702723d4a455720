#pragma once
// The one process-wide heap behind the global allocation operators. Every block carries a
// 16-byte header just before the user pointer, so blocks can be aligned to any power of two
// and freed without the caller knowing their size or alignment.
#include <cstddef>
#include <cstdint>

#include "core/memory/HeapTypes.h"

// Header stored in the 16 bytes before every user pointer.
struct EngineHeapBlockHeader {
    int32_t mRawOffset;   // from the header's first byte back to the raw block (zero or negative)
    int32_t mAlignment;   // alignment of the block
    int32_t mSize;        // requested size
    uint32_t mMarker;     // kEngineHeapMarker; written, never checked
};
static_assert(sizeof(EngineHeapBlockHeader) == 16);
constexpr uint32_t kEngineHeapMarker = 0x8912FEDC;

class EngineHeap {
public:
    // Largest block: sizes are kept as signed 32-bit values.
    static constexpr uint64_t kMaxBlockSize = 0x7FFFFFFF;

    // Creates the backing heap and computes the budget, once.
    static void EnsureCreated();

    // New block of `size` bytes at `alignment` (a power of two); null when the request is
    // 2 GiB or more, the alignment is not a power of two, or the system refuses.
    static void* Alloc(uint64_t size, uint64_t alignment);
    static void* AllocFromHeap(int32_t heapId, uint64_t size, uint64_t alignment);
    static void* AllocAligned(uint64_t size, const HeapAllocDesc& desc);
    static void* AllocInHeap(uint64_t size, int32_t heapId);
    static void Free(void* block);

    // Resizes a block keeping its alignment; null keeps the old block valid and unchanged.
    // A null block allocates at alignment 8.
    static void* Realloc(void* block, uint64_t newSize);

    // The requested size of a block; 0 for null.
    static int64_t GetBlockSize(const void* block);
    static int64_t GetRequestedSize(const void* block) { return GetBlockSize(block); }

    static uint64_t GetBytesInUse(int32_t heapId = eHeap_All);
    static uint64_t GetBudget(int32_t heapId = eHeap_All);

    // The budget rule: M is the smaller of physical memory and address space (1 GiB when the
    // status query failed); below 512 MiB the budget is 1 GiB, else M - 512 MiB kept within
    // [1 GiB, 12 GiB].
    static uint64_t ComputeBudget(bool statusKnown, uint64_t totalPhysical, uint64_t totalVirtual);
};
