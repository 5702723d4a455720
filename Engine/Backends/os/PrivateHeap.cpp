/*
 * Hands blocks to malloc, realloc and free without taking the heap's lock; a size of 0 is raised
 * to 1, so null always means refusal.
 */
#include "os/PrivateHeap.h"

#include <cstdlib>

void* PrivateHeap::Alloc(size_t size) {
    return std::malloc(size ? size : 1);
}

void* PrivateHeap::ReAlloc(void* block, size_t size) {
    return std::realloc(block, size ? size : 1);
}

void PrivateHeap::Free(void* block) {
    std::free(block);
}
