#pragma once
// Allocator over the asynchronous heap, handed to code that keeps buffers for a while.
#include <cstdint>

#include "core/memory/KVAllocator.h"

class KVAllocator_AsyncHeap final : public KVAllocator {
public:
    // As AllocLocked; null for a negative size.
    void* Alloc(int32_t size, uint32_t alignment) override;
    // A block of `size` bytes at `alignment` from the asynchronous heap; null before
    // AsyncHeap::Create, after AsyncHeap::Destroy, for a bad alignment or when the engine
    // heap cannot supply an overflow block.
    void* AllocLocked(uint64_t size, uint64_t alignment);
    // Returns a block, removing it from its group if it has one; null is ignored.
    void Free(void* block) override;
};
