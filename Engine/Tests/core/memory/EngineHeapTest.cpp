/*
 * Covers the heap beneath global new and delete: its budget rule, the 16-byte header before each
 * block, resizing, and the names of heap and allocation types. The byte count includes whatever
 * the standard library allocates, so between a snapshot and its check a test must leave no other
 * allocation live. Refused requests return null and must leave both the count and existing blocks
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "core/memory/EngineHeap.h"

namespace engine_heap_test {

namespace {
constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;

// Not inlined: the optimiser would otherwise see a read before the start of a `new` object.
[[gnu::noinline]] EngineHeapBlockHeader Header(const void* block) {
    // The block must come from the engine heap, as the 16 bytes before it are read without a
    // check. Copying them out avoids any demand on the address's alignment.
    EngineHeapBlockHeader header;
    std::memcpy(&header, static_cast<const char*>(block) - 16, sizeof(header));
    return header;
}
}  // namespace

TEST(EngineHeapBudget, FollowsTheBudgetRule) {
    // The rows fit one rule: take the smaller of physical memory and address space, subtract 512
    // MiB, and keep the result between 1 GiB and 12 GiB. So 8 GiB gives 7.5 GiB and 64 GiB is cut
    // to 12. With 256 MiB the subtraction would go below zero, and the result must be the lower
    // bound and not a wrapped huge number. Unknown memory gives 1 GiB.
    struct Case { bool known; uint64_t phys; uint64_t virt; uint64_t budget; } cases[] = {
        {true, 8 * kGiB, 128 * 1024 * kGiB, 7 * kGiB + 512 * kMiB},
        {true, 1 * kGiB, 128 * 1024 * kGiB, 1 * kGiB},
        {true, 256 * kMiB, 128 * 1024 * kGiB, 1 * kGiB},
        {true, 64 * kGiB, 128 * 1024 * kGiB, 12 * kGiB},
        {true, 64 * kGiB, 4 * kGiB, 3 * kGiB + 512 * kMiB},  // address space is the smaller
        {false, 64 * kGiB, 64 * kGiB, 1 * kGiB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineHeap::ComputeBudget(c.known, c.phys, c.virt), c.budget) << c.phys;
    // The real budget depends on the machine, so only the lower bound can be checked.
    EXPECT_GE(EngineHeap::GetBudget(), kGiB);
}

TEST(EngineHeapBlocks, HeaderAlignmentAndSize) {
    for (uint64_t align : {1ull, 8ull, 16ull, 64ull, 4096ull}) {
        void* block = EngineHeap::Alloc(100, align);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % align, 0u) << align;
        const EngineHeapBlockHeader h = Header(block);
        EXPECT_EQ(h.mMarker, kEngineHeapMarker);
        EXPECT_EQ(h.mAlignment, int32_t(align));
        EXPECT_EQ(h.mSize, 100);
        // The offset leads from the block back to the start of the raw memory, so it is never
        // positive.
        EXPECT_LE(h.mRawOffset, 0);
        EXPECT_EQ(EngineHeap::GetBlockSize(block), 100);
        std::memset(block, 0xAB, 100);  // the whole requested size is usable
        EngineHeap::Free(block);
    }
    EXPECT_EQ(EngineHeap::GetBlockSize(nullptr), 0);
}

TEST(EngineHeapBlocks, BytesInUseBalance) {
    const uint64_t before = EngineHeap::GetBytesInUse();
    void* block = EngineHeap::Alloc(100, 16);
    // Counts the 100 bytes asked for, without the header or the alignment slack.
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before + 100);
    EngineHeap::Free(block);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    EngineHeap::Free(nullptr);  // harmless
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
}

TEST(EngineHeapBlocks, RefusesBadRequests) {
    const uint64_t before = EngineHeap::GetBytesInUse();
    // Sizes of 2 GiB or more do not fit the 32-bit header and must not wrap to a small block.
    EXPECT_EQ(EngineHeap::Alloc(2 * kGiB, 16), nullptr);
    // Cut to 32 bits this size would be 16, and a caller expecting 4 GiB would get a tiny block.
    EXPECT_EQ(EngineHeap::Alloc(4 * kGiB + 16, 16), nullptr);
    EXPECT_EQ(EngineHeap::Alloc(~0ull, 16), nullptr);
    EXPECT_EQ(EngineHeap::Alloc(16, 24), nullptr);  // not a power of two
    EXPECT_EQ(EngineHeap::Alloc(16, 0), nullptr);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    // The nothrow form must report the refusal as null and not throw.
    EXPECT_EQ(::operator new(size_t(3) * kGiB, std::nothrow), nullptr);
}

TEST(EngineHeapRealloc, KeepsContentsAndAlignment) {
    { // Null allocates at alignment 8.
        void* block = EngineHeap::Realloc(nullptr, 24);
        ASSERT_NE(block, nullptr);
        // Realloc takes no alignment, so a block it creates gets this default, while a resized
        // block keeps its own.
        EXPECT_EQ(Header(block).mAlignment, 8);
        EngineHeap::Free(block);
    }
    { // Shrinking keeps the first bytes; bytes in use follow the new size.
        const uint64_t before = EngineHeap::GetBytesInUse();
        unsigned char* block = static_cast<unsigned char*>(EngineHeap::Alloc(100, 16));
        for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);
        block = static_cast<unsigned char*>(EngineHeap::Realloc(block, 40));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), before + 40);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(block[i], i);
        EngineHeap::Free(block);
    }
    { // Growing a large-aligned block many times: the payload follows the alignment
      // whenever the system moves the raw block.
        const uint64_t align = 256;
        // The system's realloc promises far less than 256-byte alignment. After a move the payload
        // may sit at another offset from the raw start, and its bytes have to be shifted to match.
        unsigned char* block = static_cast<unsigned char*>(EngineHeap::Alloc(40, align));
        for (int i = 0; i < 40; ++i) block[i] = static_cast<unsigned char>(i + 1);
        std::vector<void*> spacers;
        // Grows by half each time, 64, 96, 144 and so on, while below 1 MiB.
        for (uint64_t size = 64; size < 1 << 20; size = size * 3 / 2) {
            spacers.push_back(EngineHeap::Alloc(size / 2, 16));  // make moves likely
            block = static_cast<unsigned char*>(EngineHeap::Realloc(block, size));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % align, 0u);
            ASSERT_EQ(EngineHeap::GetBlockSize(block), int64_t(size));
            // The first 40 bytes were written once, before the loop, so they must survive every
            // move. Values start at 1 so that zeroed memory cannot pass for them.
            for (int i = 0; i < 40; ++i) ASSERT_EQ(block[i], i + 1) << size;
        }
        EngineHeap::Free(block);
        for (void* s : spacers) EngineHeap::Free(s);
    }
    { // A refused resize leaves the old block as it was.
        void* block = EngineHeap::Alloc(32, 16);
        const uint64_t before = EngineHeap::GetBytesInUse();
        // The result is not assigned to block, because after a refusal the old pointer is still
        // the valid one and has to be freed.
        EXPECT_EQ(EngineHeap::Realloc(block, 2 * kGiB), nullptr);
        EXPECT_EQ(EngineHeap::GetBlockSize(block), 32);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
        EngineHeap::Free(block);
    }
}

TEST(EngineHeapOperators, EveryFormGoesThroughTheHeap) {
    // An alignment of 64 exceeds what plain operator new promises, so new and delete of this type
    // pick the overloads that take an alignment.
    struct alignas(64) Wide { char bytes[64]; };
    const uint64_t before = EngineHeap::GetBytesInUse();
    int* one = new int(7);
    EXPECT_EQ(EngineHeap::GetBlockSize(one), int64_t(sizeof(int)));
    int* many = new int[10];
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(Header(wide).mAlignment, 64);
    Wide* wides = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 64, 0u);
    char* nothrow = new (std::nothrow) char[5];
    EXPECT_GT(EngineHeap::GetBytesInUse(), before);
    delete one;
    delete[] many;
    delete wide;
    delete[] wides;
    delete[] nothrow;
    // Each object went back through the delete form that matches its new, so one form bypassing
    // the heap would leave the count off.
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    std::vector<int> v(1000);  // the standard library uses them too
    // Checked after the balance above, since the vector's 1000 ints stay allocated until the test
    // ends.
    EXPECT_EQ(EngineHeap::GetBlockSize(v.data()), int64_t(1000 * sizeof(int)));
}

TEST(HeapTypes, Names) {
    // Valid heap ids run from -3 to 6 and allocation types from -1 to 22. The values just outside
    // both ends must give the fallback name and not read past a table.
    EXPECT_STREQ(HeapIdName(-3), "Heap GP1Preferred");
    EXPECT_STREQ(HeapIdName(-1), "Heap All");
    EXPECT_STREQ(HeapIdName(6), "Heap Shader");
    EXPECT_STREQ(HeapIdName(7), "Heap Unknown");
    EXPECT_STREQ(HeapIdName(-4), "Heap Unknown");
    EXPECT_STREQ(AllocTypeName(-1), "eErrorAlloc");
    EXPECT_STREQ(AllocTypeName(0), "eLuaAlloc");
    EXPECT_STREQ(AllocTypeName(7), "eStringAlloc");
    EXPECT_STREQ(AllocTypeName(22), "eOverhead");
    EXPECT_STREQ(AllocTypeName(23), "Unknown alloc type");
    EXPECT_STREQ(AllocTypeName(-2), "Unknown alloc type");
}

}  // namespace engine_heap_test
