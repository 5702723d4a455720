#pragma once
// Allocator of String's heap buffers (text longer than 15 bytes). Stateless; buffers come
// from the string heap and fall back to the engine heap when it is full.
#include <cstddef>

class StringAllocator {
public:
    // A block of at least `size` bytes; null only when the engine heap fails.
    static void* Allocate(size_t size);
    // Returns a block from Allocate; the size is not needed; null is ignored.
    static void Deallocate(void* block, size_t size = 0);
};
