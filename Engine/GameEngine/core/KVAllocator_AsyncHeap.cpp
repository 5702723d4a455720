/*
 * Forwards allocation and release to AsyncHeap, passing null as the first allocation argument.
 */
#include "core/KVAllocator_AsyncHeap.h"

#include "core/AsyncHeap.h"

void* KVAllocator_AsyncHeap::AllocLocked(uint64_t size, uint64_t alignment) {
    return AsyncHeap::Alloc(nullptr, size, alignment);
}

void KVAllocator_AsyncHeap::Free(void* block) {
    AsyncHeap::Free(block);
}
