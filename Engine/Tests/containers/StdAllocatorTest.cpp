/*
 * Checks where the allocator takes its memory by watching the used bytes of the matching pool, and
 * that its blocks keep the alignment of an over-aligned type.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "containers/StdAllocator.h"
#include "core/memory/FixedSizePool.h"

namespace {
struct Node40 {
    char mBytes[40];
};
struct alignas(32) Wide {
    char mBytes[32];
};
}  // namespace

TEST(StdAllocator, OneElementFromItsSizeClassMoreFromTheHeap) {
    FixedSizePool* pool = FixedSizePool::ForSize(sizeof(Node40), alignof(Node40));
    ASSERT_NE(pool, nullptr);
    StdAllocator<Node40> allocator;
    // Usage is compared with this starting value, not with zero, because other users may already
    // hold blocks of the pool.
    const uint64_t used = pool->GetUsedBytes();
    Node40* one = allocator.allocate(1);
    EXPECT_EQ(pool->GetUsedBytes(), used + pool->GetElementSize());
    Node40* several = allocator.allocate(3);
    EXPECT_EQ(pool->GetUsedBytes(), used + pool->GetElementSize());
    allocator.deallocate(several, 3);
    allocator.deallocate(one, 1);
    allocator.deallocate(nullptr, 1);
    EXPECT_EQ(pool->GetUsedBytes(), used);
}

TEST(StdAllocator, KeepsAlignment) {
    StdAllocator<Wide> allocator;
    // One and five elements cover both the single and the array request.
    for (size_t count : {1u, 5u}) {
        Wide* block = allocator.allocate(count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << count;
        allocator.deallocate(block, count);
    }
}
