#pragma once
// Small engine objects made and destroyed often (streams, stream states, cache entries) take
// their storage from the size-class pool that fits them, with a tag naming the class for
// diagnostics. A class opts in inside its body; a derived class must opt in itself.
//
//     class DataStreamSubStream : public DataStream {
//         KV_SIZE_CLASS_POOLED(DataStreamSubStream, "DataStreamSubStream")
//     ...
#include <cstddef>
#include <new>

#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"

namespace SizeClassPool {

// From the size-class pool for `size`, or the engine heap when no pool fits.
inline void* Alloc(std::size_t size, const char* tag) {
    if (FixedSizePool* pool = FixedSizePool::ForSize(size))
        return pool->Alloc(tag);
    return EngineHeap::Alloc(size, 16);
}

inline void Free(void* block, std::size_t size) {
    if (!block)
        return;
    if (FixedSizePool* pool = FixedSizePool::ForSize(size))
        pool->Free(block);
    else
        EngineHeap::Free(block);
}

}  // namespace SizeClassPool

#define KV_SIZE_CLASS_POOLED(Type, tag)                                                                    \
public:                                                                                                  \
    static void* operator new(std::size_t size) noexcept { return SizeClassPool::Alloc(size, tag); }       \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                         \
        return SizeClassPool::Alloc(size, tag);                                                          \
    }                                                                                                    \
    static void operator delete(void* block, std::size_t size) noexcept { SizeClassPool::Free(block, size); } \
                                                                                                         \
private:
