#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/EngineHeap.h"
#include "core/tlsf/Tlsf.h"

namespace tlsf_test {

namespace {

// A 64-byte-aligned block of memory for TLSF to manage.
class Area {
public:
    explicit Area(size_t bytes) : mpBytes(static_cast<char*>(EngineHeap::Alloc(bytes, 64))) {}
    ~Area() { EngineHeap::Free(mpBytes); }
    char* Bytes() const { return mpBytes; }

private:
    char* mpBytes;
};

struct BlockInfo {
    char* mpBlock;
    size_t mSize;
    bool mbUsed;
};

std::vector<BlockInfo> Walk(void* pool) {
    std::vector<BlockInfo> blocks;
    Tlsf::WalkPool(
        pool,
        [](void* block, size_t size, bool used, void* user) {
            static_cast<std::vector<BlockInfo>*>(user)->push_back({static_cast<char*>(block), size, used});
        },
        &blocks);
    return blocks;
}

// Smallest block size that the list `index` holds.
size_t ListMinimum(Tlsf::ListIndex index) {
    if (index.mFl == 0)
        return size_t(index.mSl) * 8;
    const size_t base = size_t(1) << (index.mFl + Tlsf::kFlIndexShift - 1);
    return base + size_t(index.mSl) * (base >> Tlsf::kSlIndexCountLog2);
}

constexpr size_t kAreaBytes = 64 * 1024;
// Usable size of the one block of a fresh pool over kAreaBytes with the control in front.
constexpr size_t kFreshPoolBlock = (kAreaBytes - Tlsf::kControlSize - Tlsf::kPoolOverhead) & ~size_t(7);

}  // namespace

TEST(TlsfMapping, SizesMapToTheirLists) {
    struct Case { size_t size; int fl; int sl; } cases[] = {
        {24, 0, 3}, {255, 0, 31}, {256, 1, 0}, {263, 1, 0}, {264, 1, 1}, {511, 1, 31}, {512, 2, 0},
        {520, 2, 0}, {528, 2, 1}, {size_t(1) << 31, 24, 0}, {(size_t(1) << 32) - 8, 24, 31},
    };
    for (const Case& c : cases) {
        const Tlsf::ListIndex index = Tlsf::MapInsert(c.size);
        EXPECT_EQ(index.mFl, c.fl) << c.size;
        EXPECT_EQ(index.mSl, c.sl) << c.size;
    }
}

TEST(TlsfMapping, SearchRoundingGivesAGoodFit) {
    struct Case { size_t size; size_t rounded; } cases[] = {
        {24, 24}, {31, 31}, {32, 32}, {64, 65}, {128, 131}, {256, 263}, {300, 307}, {1000, 1015},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tlsf::RoundForSearch(c.size), c.rounded) << c.size;
    // Every block of the list a rounded request maps to is large enough for it.
    for (size_t size = 24; size < (1 << 20); size += size < 4096 ? 8 : 4088) {
        const Tlsf::ListIndex index = Tlsf::MapInsert(Tlsf::RoundForSearch(size));
        ASSERT_GE(ListMinimum(index), size) << size;
    }
}

TEST(TlsfAlloc, RoundsRequests) {
    Area area(kAreaBytes);
    Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
    ASSERT_NE(tlsf, nullptr);
    struct Case { size_t request; size_t block; } cases[] = {{1, 24}, {24, 24}, {25, 32}, {100, 104}, {4096, 4096}};
    for (const Case& c : cases) {
        void* block = tlsf->Alloc(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        EXPECT_EQ(Tlsf::GetBlockSize(block), c.block) << c.request;
        tlsf->Free(block);
    }
    EXPECT_EQ(tlsf->Alloc(0), nullptr);
    EXPECT_EQ(tlsf->Alloc(size_t(1) << 32), nullptr);
    EXPECT_EQ(tlsf->Alloc(~size_t(0)), nullptr);
    EXPECT_EQ(tlsf->Alloc(kAreaBytes), nullptr);  // larger than the pool
    EXPECT_EQ(Tlsf::GetBlockSize(nullptr), 0u);
    tlsf->Free(nullptr);
    EXPECT_TRUE(tlsf->CheckLists());
}

TEST(TlsfAlloc, SplitsAndMerges) {
    Area area(kAreaBytes);
    Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
    ASSERT_NE(tlsf, nullptr);
    void* pool = tlsf->GetPool();
    std::vector<BlockInfo> blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mSize, kFreshPoolBlock);
    EXPECT_FALSE(blocks[0].mbUsed);

    char* a = static_cast<char*>(tlsf->Alloc(100));
    char* b = static_cast<char*>(tlsf->Alloc(200));
    char* c = static_cast<char*>(tlsf->Alloc(300));
    EXPECT_EQ(b, a + 104 + Tlsf::kBlockOverhead);  // cut from the front of the one free block
    EXPECT_EQ(c, b + 200 + Tlsf::kBlockOverhead);
    blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3].mSize, kFreshPoolBlock - (104 + 200 + 304) - 3 * Tlsf::kBlockOverhead);

    tlsf->Free(b);
    blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_FALSE(blocks[1].mbUsed);
    tlsf->Free(a);  // joins the free successor
    blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].mSize, 104 + 200 + Tlsf::kBlockOverhead);
    EXPECT_FALSE(blocks[0].mbUsed);
    EXPECT_TRUE(tlsf->CheckLists());
    EXPECT_TRUE(Tlsf::CheckPool(pool));
    tlsf->Free(c);  // joins both neighbours
    blocks = Walk(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].mSize, kFreshPoolBlock);
    EXPECT_TRUE(tlsf->CheckLists());
}

TEST(TlsfAlloc, SplitsOnlyWhenTheRemainderHoldsABlock) {
    Area area(kAreaBytes);
    Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
    void* a = tlsf->Alloc(104);
    void* hole = tlsf->Alloc(104);
    void* c = tlsf->Alloc(104);
    tlsf->Free(hole);
    // 104 - 80 = 24 bytes left over: too little for a block, so the whole 104 is handed out.
    void* whole = tlsf->Alloc(80);
    EXPECT_EQ(whole, hole);
    EXPECT_EQ(Tlsf::GetBlockSize(whole), 104u);
    tlsf->Free(whole);
    // 104 - 72 = 32 bytes left over: split into 72 and a free block of 24.
    void* cut = tlsf->Alloc(72);
    EXPECT_EQ(cut, hole);
    EXPECT_EQ(Tlsf::GetBlockSize(cut), 72u);
    const std::vector<BlockInfo> blocks = Walk(tlsf->GetPool());
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[2].mSize, 24u);
    EXPECT_FALSE(blocks[2].mbUsed);
    EXPECT_TRUE(tlsf->CheckLists());
    for (void* block : {a, cut, c})
        tlsf->Free(block);
    EXPECT_EQ(Walk(tlsf->GetPool()).size(), 1u);
}

TEST(TlsfAlloc, AlignedBlocksLeaveAWholeFreeGap) {
    // The pool's first user address relative to a 64-byte boundary decides the gap.
    struct Case { size_t poolOffset; size_t gap; } cases[] = {
        {56, 0},   // first address is aligned: no gap
        {0, 56},   // gap of 56: kept
        {32, 88},  // gap of 24 would be too small for a block: moved up by 64
    };
    for (const Case& c : cases) {
        Area area(kAreaBytes);
        Tlsf* tlsf = Tlsf::Create(area.Bytes());
        ASSERT_NE(tlsf, nullptr);
        char* poolMemory = area.Bytes() + 6592 + c.poolOffset;  // 6592 = 103 * 64, behind the control
        ASSERT_NE(tlsf->AddPool(poolMemory, 16 * 1024), nullptr);
        char* block = static_cast<char*>(tlsf->AllocAligned(64, 100));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        EXPECT_EQ(size_t(block - (poolMemory + 8)), c.gap) << c.poolOffset;
        const std::vector<BlockInfo> blocks = Walk(poolMemory);
        if (c.gap != 0) {
            ASSERT_GE(blocks.size(), 2u);
            EXPECT_FALSE(blocks[0].mbUsed);
            EXPECT_EQ(blocks[0].mSize, c.gap - Tlsf::kBlockOverhead);
            EXPECT_EQ(blocks[1].mpBlock, block);
        } else {
            EXPECT_EQ(blocks[0].mpBlock, block);
        }
        EXPECT_TRUE(tlsf->CheckLists());
        EXPECT_TRUE(Tlsf::CheckPool(poolMemory));
        tlsf->Free(block);
        EXPECT_EQ(Walk(poolMemory).size(), 1u);
    }
    { // Alignments that are not powers of two are refused.
        Area area(kAreaBytes);
        Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
        EXPECT_EQ(tlsf->AllocAligned(24, 100), nullptr);
        EXPECT_EQ(tlsf->AllocAligned(0, 100), nullptr);
        EXPECT_EQ(tlsf->AllocAligned(64, 0), nullptr);
    }
}

TEST(TlsfRealloc, GrowsInPlaceOrMoves) {
    Area area(kAreaBytes);
    Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
    unsigned char* a = static_cast<unsigned char*>(tlsf->Alloc(100));
    void* b = tlsf->Alloc(100);
    void* c = tlsf->Alloc(100);
    for (int i = 0; i < 100; ++i)
        a[i] = static_cast<unsigned char>(i);
    tlsf->Free(b);
    { // Into the free successor: 104 + 8 + 104 bytes are enough for 150.
        void* grown = tlsf->Realloc(a, 150);
        EXPECT_EQ(grown, a);
        EXPECT_EQ(Tlsf::GetBlockSize(grown), 152u);
        EXPECT_TRUE(tlsf->CheckLists());
    }
    { // Too large for the neighbourhood: moves and keeps the contents.
        unsigned char* moved = static_cast<unsigned char*>(tlsf->Realloc(a, 1000));
        ASSERT_NE(moved, nullptr);
        EXPECT_NE(moved, a);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(moved[i], i);
        a = moved;
        EXPECT_TRUE(Tlsf::CheckPool(tlsf->GetPool()));
    }
    { // Shrinking stays in place.
        void* shrunk = tlsf->Realloc(a, 40);
        EXPECT_EQ(shrunk, a);
        EXPECT_EQ(Tlsf::GetBlockSize(shrunk), 40u);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(a[i], i);
    }
    { // A request that cannot be served leaves the block as it was.
        EXPECT_EQ(tlsf->Realloc(a, size_t(1) << 32), nullptr);
        EXPECT_EQ(tlsf->Realloc(a, kAreaBytes), nullptr);
        EXPECT_EQ(Tlsf::GetBlockSize(a), 40u);
        EXPECT_EQ(a[39], 39);
    }
    { // Null allocates; size 0 frees.
        void* fresh = tlsf->Realloc(nullptr, 10);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(tlsf->Realloc(fresh, 0), nullptr);
    }
    tlsf->Free(a);
    tlsf->Free(c);
    EXPECT_EQ(Walk(tlsf->GetPool()).size(), 1u);
    EXPECT_TRUE(tlsf->CheckLists());
}

TEST(TlsfCreate, RejectsBadAreas) {
    Area area(kAreaBytes);
    { // Control structure on a misaligned address.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Tlsf::Create(area.Bytes() + 4), nullptr);
        EXPECT_EQ(Tlsf::CreateWithPool(area.Bytes() + 4, kAreaBytes - 4), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "tlsf_create: Memory must be aligned to 8 bytes.\n"
                  "tlsf_create: Memory must be aligned to 8 bytes.\n");
    }
    { // Too little memory behind the control structure for one block.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Tlsf::CreateWithPool(area.Bytes(), Tlsf::kControlSize + 39), nullptr);
        EXPECT_EQ(Tlsf::CreateWithPool(area.Bytes(), 100), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n"
                  "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n");
    }
    Tlsf* tlsf = Tlsf::Create(area.Bytes());
    ASSERT_NE(tlsf, nullptr);
    char* poolMemory = area.Bytes() + Tlsf::kControlSize;
    { // Pool on a misaligned address.
        testing::internal::CaptureStdout();
        EXPECT_EQ(tlsf->AddPool(poolMemory + 4, 1024), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_add_pool: Memory must be aligned by 8 bytes.\n");
    }
    { // Pool too small, and too large (checked before anything is written).
        testing::internal::CaptureStdout();
        EXPECT_EQ(tlsf->AddPool(poolMemory, 39), nullptr);
        EXPECT_EQ(tlsf->AddPool(poolMemory, 0), nullptr);
        EXPECT_EQ(tlsf->AddPool(poolMemory, (size_t(1) << 32) + 32), nullptr);
        const std::string message = "tlsf_add_pool: Memory size must be between 0x28 and 0x100000000 bytes.\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message + message);
    }
    // The smallest pool holds one block of 24 bytes.
    ASSERT_EQ(tlsf->AddPool(poolMemory, 40), poolMemory);
    void* only = tlsf->Alloc(24);
    EXPECT_NE(only, nullptr);
    EXPECT_EQ(tlsf->Alloc(8), nullptr);
    // A second pool serves what the first cannot.
    ASSERT_NE(tlsf->AddPool(poolMemory + 64, 1024), nullptr);
    EXPECT_NE(tlsf->Alloc(500), nullptr);
    EXPECT_TRUE(tlsf->CheckLists());
}

TEST(TlsfWalk, PrintsEveryBlock) {
    Area area(kAreaBytes);
    Tlsf* tlsf = Tlsf::CreateWithPool(area.Bytes(), kAreaBytes);
    void* block = tlsf->Alloc(100);
    testing::internal::CaptureStdout();
    Tlsf::WalkPool(tlsf->GetPool());
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "\t%p used size: 68 (%p)\n", block, static_cast<char*>(block) - 16);
    EXPECT_EQ(out.find(expected), 0u) << out;
    EXPECT_NE(out.find(" free size: "), std::string::npos) << out;
    tlsf->Free(block);
}

}  // namespace tlsf_test
