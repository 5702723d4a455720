#include "core/memory/EngineHeap.h"

#include <atomic>
#include <cstring>

#include "core/memory/AsanPoison.h"
#include "os/system/MemoryStatus.h"
#include "os/system/PrivateHeap.h"

namespace {

// The bytes in use, counted in per-thread shards (a thread adds to its own cache line; a block
// freed on another thread subtracts there, so a shard may go negative) and summed on reading.
// One shared counter would make every allocation of every thread fight over one cache line.
class BytesInUseCounter {
public:
    void Add(int64_t bytes) { mShards[ShardOfThisThread()].mValue.fetch_add(bytes, std::memory_order_relaxed); }
    uint64_t Sum() const {
        int64_t total = 0;
        for (const Shard& shard : mShards)
            total += shard.mValue.load(std::memory_order_relaxed);
        // Shards are read at different moments: a block freed on another thread than the one
        // that made it can show its free without its allocation, so the sum may dip below 0.
        return total > 0 ? static_cast<uint64_t>(total) : 0;
    }

private:
    static constexpr uint32_t kShardCount = 32;
    struct alignas(64) Shard {
        std::atomic<int64_t> mValue{0};
    };
    uint32_t ShardOfThisThread() {
        static thread_local uint32_t tShard = kShardCount;
        if (tShard == kShardCount)
            tShard = mNextShard.fetch_add(1, std::memory_order_relaxed) % kShardCount;
        return tShard;
    }
    Shard mShards[kShardCount];
    std::atomic<uint32_t> mNextShard{0};
};

// Constant-initialised so that allocations made by static initialisers that run before this
// file's own initialisers find a usable heap. No lock: the backing heap is thread-safe, a
// block's header belongs to its owner, and the counter is atomic. The budget is a pure
// function of the machine, so two threads computing it at once store the same value.
struct EngineHeapState {
    PrivateHeap mHeap;
    BytesInUseCounter mBytesInUse;
    std::atomic<uint64_t> mBudget{0};
};
constinit EngineHeapState gEngineHeapState;

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;
constexpr uint64_t kEngineHeapMaxAlignment = 1ull << 30;

bool HeapIsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

EngineHeapBlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<EngineHeapBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - 16);
}

// Padding from the raw block to the user pointer for a given raw address and alignment.
uintptr_t UserOffset(uintptr_t raw, uint64_t alignment) {
    const uintptr_t user = (raw + alignment + 15) & ~uintptr_t(alignment - 1);
    return user - raw;
}

// The raw bytes behind a block of `size` bytes at `alignment`: the padding before its header
// and the slack after it are poisoned, so an overrun past the block is reported.
uint64_t RawSize(uint64_t size, uint64_t alignment) {
    return size + alignment + 15;
}

void* PlaceBlock(char* raw, uint64_t size, uint64_t alignment) {
    char* user = raw + UserOffset(reinterpret_cast<uintptr_t>(raw), alignment);
    AsanPoison(user + size, static_cast<size_t>(raw + RawSize(size, alignment) - (user + size)));
    EngineHeapBlockHeader* header = HeaderOf(user);
    header->mRawOffset = static_cast<int32_t>(raw - reinterpret_cast<char*>(header));
    header->mAlignment = static_cast<int32_t>(alignment);
    header->mSize = static_cast<int32_t>(size);
    header->mMarker = kEngineHeapMarker;
    return user;
}

char* RawOf(void* block) {
    EngineHeapBlockHeader* header = HeaderOf(block);
    return reinterpret_cast<char*>(header) + header->mRawOffset;
}

uint64_t EnsureBudget() {
    uint64_t budget = gEngineHeapState.mBudget.load(std::memory_order_acquire);
    if (budget != 0)
        return budget;
    MemoryStatus status;
    const bool known = QueryMemoryStatus(&status);
    budget = EngineHeap::ComputeBudget(known, status.mTotalPhysical, status.mTotalVirtual);
    gEngineHeapState.mBudget.store(budget, std::memory_order_release);
    return budget;
}

}  // namespace

uint64_t EngineHeap::ComputeBudget(bool statusKnown, uint64_t totalPhysical, uint64_t totalVirtual) {
    if (!statusKnown)
        return kGiB;
    const uint64_t m = totalPhysical < totalVirtual ? totalPhysical : totalVirtual;
    if (m < 512 * kMiB)
        return kGiB;
    uint64_t budget = m - 512 * kMiB;
    if (budget < kGiB)
        budget = kGiB;
    if (budget > 12 * kGiB)
        budget = 12 * kGiB;
    return budget;
}

void EngineHeap::EnsureCreated() {
    EnsureBudget();
}

void* EngineHeap::Alloc(uint64_t size, uint64_t alignment) {
    // Sizes are 32-bit in the header: a request of 2 GiB or more is refused rather than
    // wrapped to a small block.
    if (size > kMaxBlockSize || !HeapIsPowerOfTwo(alignment) || alignment > kEngineHeapMaxAlignment)
        return nullptr;
    char* raw = static_cast<char*>(gEngineHeapState.mHeap.Alloc(RawSize(size, alignment)));
    if (raw == nullptr)
        return nullptr;
    gEngineHeapState.mBytesInUse.Add(static_cast<int64_t>(size));
    return PlaceBlock(raw, size, alignment);
}

void* EngineHeap::AllocFromHeap(int32_t, uint64_t size, uint64_t alignment) {
    return Alloc(size, alignment);
}

void* EngineHeap::AllocAligned(uint64_t size, const HeapAllocDesc& desc) {
    return Alloc(size, desc.mAlignment);
}

void* EngineHeap::AllocInHeap(uint64_t size, int32_t) {
    return Alloc(size, 16);
}

void EngineHeap::Free(void* block) {
    if (block == nullptr)
        return;
    const EngineHeapBlockHeader* header = HeaderOf(block);
    gEngineHeapState.mBytesInUse.Add(-static_cast<int64_t>(static_cast<uint32_t>(header->mSize)));
    char* raw = RawOf(block);
    AsanUnpoison(raw, static_cast<size_t>(RawSize(static_cast<uint32_t>(header->mSize),
                                                 static_cast<uint32_t>(header->mAlignment))));
    gEngineHeapState.mHeap.Free(raw);
}

void* EngineHeap::Realloc(void* block, uint64_t newSize) {
    if (block == nullptr)
        return Alloc(newSize, 8);
    if (newSize > kMaxBlockSize)
        return nullptr;
    const EngineHeapBlockHeader old = *HeaderOf(block);
    const uint64_t alignment = static_cast<uint32_t>(old.mAlignment);
    const uint64_t oldSize = static_cast<uint32_t>(old.mSize);
    char* oldRaw = RawOf(block);
    const uintptr_t oldOffset = static_cast<char*>(block) - oldRaw;
    const uint64_t keep = newSize < oldSize ? newSize : oldSize;
    // The padding is at most alignment + 15, so the kept bytes fit at either offset.
    AsanUnpoison(oldRaw, static_cast<size_t>(RawSize(oldSize, alignment)));
    char* raw = static_cast<char*>(gEngineHeapState.mHeap.ReAlloc(oldRaw, RawSize(newSize, alignment)));
    if (raw == nullptr) {
        AsanPoison(static_cast<char*>(block) + oldSize, static_cast<size_t>(oldRaw + RawSize(oldSize, alignment) -
                                                                            (static_cast<char*>(block) + oldSize)));
        return nullptr;
    }
    // The system may move the raw block to an address with different padding: move the
    // payload to where the alignment puts it.
    const uintptr_t newOffset = UserOffset(reinterpret_cast<uintptr_t>(raw), alignment);
    if (newOffset != oldOffset)
        std::memmove(raw + newOffset, raw + oldOffset, keep);
    gEngineHeapState.mBytesInUse.Add(static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize));
    return PlaceBlock(raw, newSize, alignment);
}

int64_t EngineHeap::GetBlockSize(const void* block) {
    if (block == nullptr)
        return 0;
    return static_cast<uint32_t>(HeaderOf(block)->mSize);
}

uint64_t EngineHeap::GetBytesInUse(int32_t) {
    return gEngineHeapState.mBytesInUse.Sum();
}

uint64_t EngineHeap::GetBudget(int32_t) {
    return EnsureBudget();
}
