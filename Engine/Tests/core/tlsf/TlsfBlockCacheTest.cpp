#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/tlsf/Tlsf.h"
#include "core/tlsf/TlsfBlockCache.h"

namespace {

// A 64 KiB TLSF area behind a cache with a 2 KiB thread bound, counting what it hands out
// as the heaps do.
class TestArea final : public TlsfBlockCache {
public:
    static constexpr size_t kAreaSize = 64 * 1024;
    static constexpr uint64_t kThreadBytes = 2048;

    TestArea() : TlsfBlockCache(mLock, kThreadBytes, 16), mStorage(new uint64_t[kAreaSize / 8]) {
        CriticalSectionGuard guard(mLock);
        mpControl = Tlsf::CreateWithPool(mStorage.get(), kAreaSize);
        EXPECT_TRUE(Open(Start(), Start() + kAreaSize));
    }
    ~TestArea() {
        CriticalSectionGuard guard(mLock);
        Close();
    }

    char* Start() const { return reinterpret_cast<char*>(mStorage.get()); }

    // As the heaps allocate and free: the cache first, then the area under the lock.
    void* Alloc(size_t size) {
        if (void* block = TryAlloc(size))
            return block;
        CriticalSectionGuard guard(mLock);
        return AllocLocked(size);
    }
    void Free(void* block) {
        if (TryFree(block))
            return;
        CriticalSectionGuard guard(mLock);
        GiveLocked(block);
    }
    // Counted bytes of the blocks out of the area, and of those the callers hold.
    uint64_t AreaBytes() {
        CriticalSectionGuard guard(mLock);
        return mAreaBytes;
    }
    uint64_t ClientBytes() {
        CriticalSectionGuard guard(mLock);
        return mAreaBytes - CachedBytesLocked();
    }

    void* TakeLocked(size_t size) override {
        void* block = mpControl->Alloc(size);
        if (block != nullptr)
            mAreaBytes += Tlsf::GetBlockSize(block) + 16;
        return block;
    }
    void GiveLocked(void* block) override {
        mAreaBytes -= Tlsf::GetBlockSize(block) + 16;
        mpControl->Free(block);
    }

    CriticalSection mLock{4000};

private:
    std::unique_ptr<uint64_t[]> mStorage;
    Tlsf* mpControl = nullptr;
    uint64_t mAreaBytes = 0;
};

}  // namespace

TEST(TlsfBlockCache, ServesFreedBlocksOfTheSameSizeWithoutTheArea) {
    TestArea area;
    EXPECT_EQ(area.TryAlloc(40), nullptr) << "nothing cached yet";
    void* first = area.Alloc(40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Tlsf::GetBlockSize(first), 40u);
    EXPECT_EQ(area.ClientBytes(), 40u + 16u);
    EXPECT_GT(area.AreaBytes(), area.ClientBytes()) << "a batch more was taken for this thread";
    { // Requests that round to the same TLSF size share a list; others do not.
        void* same = area.TryAlloc(33);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(Tlsf::GetBlockSize(same), 40u);
        EXPECT_EQ(area.TryAlloc(48), nullptr);
        area.Free(same);
    }
    area.Free(first);
    EXPECT_EQ(area.ClientBytes(), 0u);
    EXPECT_EQ(area.TryAlloc(40), first) << "the last freed block comes back first";
    area.Free(first);
    { // Sizes the cache does not keep.
        EXPECT_EQ(area.TryAlloc(0), nullptr);
        EXPECT_EQ(area.TryAlloc(TlsfBlockCache::kMaxCachedBlockSize + 1), nullptr);
        void* large = area.Alloc(1000);
        EXPECT_FALSE(area.TryFree(large));
        area.Free(large);
        int outside = 0;
        EXPECT_FALSE(area.TryFree(&outside));
    }
    EXPECT_TRUE(area.FlushThisThread());
    EXPECT_FALSE(area.FlushThisThread()) << "nothing left";
    EXPECT_EQ(area.AreaBytes(), 0u);
}

TEST(TlsfBlockCache, AThreadKeepsNoMoreThanItsBound) {
    TestArea area;
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(area.Alloc(64));
    for (void* block : blocks)
        area.Free(block);
    EXPECT_EQ(area.ClientBytes(), 0u);
    EXPECT_LE(area.AreaBytes(), (TestArea::kThreadBytes / 64) * (64 + 16));
    area.FlushThisThread();
    EXPECT_EQ(area.AreaBytes(), 0u);
}

TEST(TlsfBlockCache, BlocksGoBackWhenTheThreadEndsAndMayBeFreedElsewhere) {
    TestArea area;
    std::vector<void*> made;
    std::thread([&] {
        for (int i = 0; i < 10; ++i)
            made.push_back(area.Alloc(24 + 8 * i));
        void* kept = area.Alloc(100);
        area.Free(kept);
        EXPECT_GT(area.AreaBytes(), area.ClientBytes());
    }).join();
    uint64_t held = 0;
    for (void* block : made)
        held += Tlsf::GetBlockSize(block) + 16;
    EXPECT_EQ(area.AreaBytes(), held) << "the ended thread's cache went back to the area";
    EXPECT_EQ(area.ClientBytes(), held);
    // Blocks made on the ended thread are freed here, cached here and served here again.
    for (void* block : made)
        area.Free(block);
    EXPECT_EQ(area.ClientBytes(), 0u);
    EXPECT_EQ(area.TryAlloc(24), made[0]);
    area.Free(made[0]);
    area.FlushThisThread();
    EXPECT_EQ(area.AreaBytes(), 0u);
}

TEST(TlsfBlockCache, ABlockOfAClosedAreaIsNeverHandedOut) {
    // This thread caches blocks of an area that then goes; a new area taking the same slot
    // must hand out only its own blocks.
    auto first = std::make_unique<TestArea>();
    first->Free(first->Alloc(32));
    first.reset();
    TestArea second;
    std::set<void*> blocks;
    for (int i = 0; i < 40; ++i) {
        char* block = static_cast<char*>(second.Alloc(32));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(block >= second.Start() && block < second.Start() + TestArea::kAreaSize);
        std::memset(block, 0xAB, 32);
        EXPECT_TRUE(blocks.insert(block).second) << "handed out twice";
    }
    for (void* block : blocks)
        second.Free(block);
    EXPECT_EQ(second.ClientBytes(), 0u);
}
