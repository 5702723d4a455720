#pragma once
// The allocator of the standard containers inside the engine's containers (tree nodes of Map
// and Set, list nodes of List, the blocks and block map of Deque). A request for one element
// comes from the size-class pool that fits it; larger requests come from the engine heap.
//
// The standard containers take no null from an allocator, so a refused request throws
// std::bad_alloc as their allocator contract asks. The containers' interface operations catch
// it and leave the container as it was; engine code calling the standard operations directly
// gets the standard containers' own behaviour.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/memory/HeapTypes.h"

template <typename T>
class StdAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    StdAllocator() noexcept = default;
    template <typename U>
    StdAllocator(const StdAllocator<U>&) noexcept {}

    // One element from the pool of its size class (the engine heap when no class fits), or
    // `count` elements from the engine heap. Throws std::bad_alloc when the memory cannot be had.
    T* allocate(std::size_t count) {
        void* block = nullptr;
        if (count == 1) {
            FixedSizePool* pool = Pool();
            block = pool != nullptr ? pool->Alloc("StdAllocator") : EngineHeap::AllocAligned(sizeof(T), HeapDesc());
        } else if (count != 0 && count <= EngineHeap::kMaxBlockSize / sizeof(T)) {
            block = EngineHeap::AllocAligned(count * sizeof(T), HeapDesc());
        }
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    // Returns a block from allocate with the same count; null is ignored.
    void deallocate(T* block, std::size_t count) noexcept {
        if (block == nullptr)
            return;
        FixedSizePool* pool = count == 1 ? Pool() : nullptr;
        if (pool != nullptr)
            pool->Free(block);
        else
            EngineHeap::Free(block);
    }

    template <typename U>
    bool operator==(const StdAllocator<U>&) const noexcept { return true; }

private:
    static constexpr HeapAllocDesc HeapDesc() {
        return HeapAllocDesc{eHeap_All, alignof(T) > 16 ? alignof(T) : 16};
    }
    // The size-class pool for one T, looked up once per element size and alignment.
    static FixedSizePool* Pool() {
        static FixedSizePool* const spPool = FixedSizePool::ForSize(sizeof(T), alignof(T));
        return spPool;
    }
};
