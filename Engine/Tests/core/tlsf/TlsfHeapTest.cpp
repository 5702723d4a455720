/*
 * Runs TlsfHeap over a 64 KiB area taken from the engine heap and checks its byte count and its
 * address test. A heap serves nothing until Init accepts an area, and the memory stays the
 * caller's to free. The count stands at 8 after Init, and each block adds its rounded size plus
 * 16.
 */
#include <gtest/gtest.h>

#include "core/memory/EngineHeap.h"
#include "core/tlsf/Tlsf.h"
#include "core/tlsf/TlsfHeap.h"

namespace {
constexpr uint64_t kAreaBytes = 64 * 1024;
}

TEST(TlsfHeap, CountsUsedBytesPerBlock) {
    char* area = static_cast<char*>(EngineHeap::Alloc(kAreaBytes, 32));
    TlsfHeap heap;
    ASSERT_TRUE(heap.Init(-1, area, area + kAreaBytes));
    EXPECT_EQ(heap.GetHeapId(), -1);
    EXPECT_EQ(heap.GetSize(), kAreaBytes);
    EXPECT_EQ(heap.GetUsedBytes(), 8u);

    void* a = heap.Alloc(100);  // a block of 104
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.GetBlockSize(a), 104u);
    EXPECT_EQ(heap.GetUsedBytes(), 8u + 104 + 16);
    void* b = heap.AllocAligned(64, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    // 10 bytes become a block of 24, so the total is 128 + 24 + 16 = 168.
    EXPECT_EQ(heap.GetUsedBytes(), 8u + 104 + 16 + 24 + 16);
    a = heap.Realloc(a, 1000);
    ASSERT_NE(a, nullptr);
    // The old size leaves the count as the new one enters: 168 - 104 + 1000 = 1064.
    EXPECT_EQ(heap.GetUsedBytes(), 8u + 1000 + 16 + 24 + 16);
    EXPECT_FLOAT_EQ(heap.GetUsedFraction(), float(heap.GetUsedBytes()) / float(kAreaBytes));
    { // A resize that cannot be served changes nothing.
        // TLSF needs part of the area for itself, so a request for all of it fails. The old block
        // stays valid, so a keeps its value and is freed below.
        EXPECT_EQ(heap.Realloc(a, kAreaBytes), nullptr);
        EXPECT_EQ(heap.GetUsedBytes(), 8u + 1000 + 16 + 24 + 16);
    }
    heap.Free(a);
    heap.Free(b);
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetUsedBytes(), 8u);
    { // Resize to 0 frees.
        void* c = heap.Alloc(50);
        // Null here means the block is gone, unlike the failed resize above, so c is not freed
        // again.
        EXPECT_EQ(heap.Realloc(c, 0), nullptr);
        EXPECT_EQ(heap.GetUsedBytes(), 8u);
    }
    EngineHeap::Free(area);
}

TEST(TlsfHeap, ContainsOnlyItsArea) {
    char* area = static_cast<char*>(EngineHeap::Alloc(kAreaBytes, 32));
    {  // Without an area nothing is inside and nothing is served.
        TlsfHeap none;
        EXPECT_FALSE(none.Contains(area));
        EXPECT_FALSE(none.Contains(nullptr));
        EXPECT_EQ(none.Alloc(16), nullptr);
        EXPECT_EQ(none.GetUsedFraction(), 0.0f);
    }
    TlsfHeap heap;
    ASSERT_TRUE(heap.Init(0, area, area + kAreaBytes));
    EXPECT_FALSE(heap.Contains(nullptr));
    EXPECT_TRUE(heap.Contains(area));
    EXPECT_TRUE(heap.Contains(area + kAreaBytes - 1));
    EXPECT_FALSE(heap.Contains(area + kAreaBytes));  // the end is outside
    EXPECT_FALSE(heap.Contains(area - 1));
    { // An area that TLSF refuses leaves the heap without one.
        TlsfHeap bad;
        testing::internal::CaptureStdout();
        // Starting 4 bytes in breaks the 8-byte alignment. The capture begins before the call
        // because the refusal is printed to stdout.
        EXPECT_FALSE(bad.Init(0, area + 4, area + kAreaBytes));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Memory must be aligned to 8 bytes.\n");
        EXPECT_FALSE(bad.Contains(area + 64));
        EXPECT_EQ(bad.Alloc(16), nullptr);
    }
    EngineHeap::Free(area);
}
