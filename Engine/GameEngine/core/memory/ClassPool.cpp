#include "core/memory/ClassPool.h"

#include "core/memory/EngineHeap.h"

void* ClassPool::Alloc(FixedSizePool& pool, std::size_t size) {
    if (size > static_cast<std::size_t>(pool.GetElementSize()))
        return EngineHeap::AllocInHeap(size, pool.GetHeapId());
    return pool.Alloc();
}

void ClassPool::Free(FixedSizePool& pool, void* block) {
    if (block == nullptr)
        return;
    // Not in a growing pool's chunks: a larger derived instance from the engine heap.
    if (!pool.Free(block))
        EngineHeap::Free(block);
}
