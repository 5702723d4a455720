/*
 * Blocks come from the size-class pool for their size, or from the engine heap when there is no
 * such pool.
 */
#include "containers/ComputedValue.h"

#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"

void* ComputedValueBase::AllocBlock(std::size_t size) {
    FixedSizePool* pool = FixedSizePool::ForSize(size, alignof(void*));
    if (pool == nullptr)
        return EngineHeap::Alloc(size, 16);
    return pool->Alloc("ComputedValueDerived");
}

void ComputedValueBase::FreeBlock(void* block, std::size_t size) {
    if (block == nullptr)
        return;
    FixedSizePool* pool = FixedSizePool::ForSize(size, alignof(void*));
    // The pool is found again from `size`, so it must equal the size allocated.
    if (pool == nullptr || !pool->Free(block))
        EngineHeap::Free(block);
}
