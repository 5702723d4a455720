/*
 * Forwards allocation and release to the static AsyncHeap functions, refusing a negative size
 * first because the cast to uint64_t would make it huge.
 */
#include "core/memory/KVAllocator_AsyncHeap.h"

#include "core/memory/AsyncHeap.h"

void* KVAllocator_AsyncHeap::Alloc(int32_t size, uint32_t alignment) {
    if (size < 0)
        return nullptr;
    return AllocLocked(uint64_t(size), alignment);
}

void* KVAllocator_AsyncHeap::AllocLocked(uint64_t size, uint64_t alignment) {
    return AsyncHeap::Alloc(nullptr, size, alignment);
}

void KVAllocator_AsyncHeap::Free(void* block) {
    AsyncHeap::Free(block);
}
