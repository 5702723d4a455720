/*
 * Hands out equal-sized elements from chunks whose free elements are chained by index through
 * their own first bytes. Pool Alloc takes from the first chunk with room; when there is none it
 * adds a chunk or, with a grow count of zero, falls back to the engine heap. Free finds the owning
 * chunk by address. Each pool guards its chunks with its own lock, while a global registry links
 * the pools by creation order and, where asked, by element size. ForSize searches the size-ordered
 * list after making sure the size-class pools exist.
 */
#include "core/FixedSizePool.h"

#include <cstring>
#include <new>

#include "core/AsanPoison.h"
#include "core/EngineHeap.h"

namespace {

constexpr int32_t kEndOfList = -1;
constexpr int64_t kMaxChunkBytes = 0x7FFFFFFF;  // element offsets are 32-bit

// The pool registries. Pools are built on first use from any thread, so they are locked.
// Lock order: registry, then a pool, then the engine heap.
struct PoolRegistry {
    CriticalSection mLock{4000};
    int32_t mCount = 0;
    FixedSizePool* mpOldest = nullptr;
    FixedSizePool* mpNewest = nullptr;
    int32_t mSizeCount = 0;
    FixedSizePool* mpFirstBySize = nullptr;
    FixedSizePool* mpLastBySize = nullptr;
};
// Constant-initialised, so a pool built by another global's constructor already finds a usable
// lock and empty lists.
constinit PoolRegistry gRegistry;

// mInitialCount elements go into a pool's first chunk, and each later chunk holds mGrowCount.
struct SizeClass {
    const char* mpName;
    int32_t mElementSize;
    int32_t mInitialCount;
    int32_t mGrowCount;
};
// There is no 16-byte class: 16 bytes come from "Block20" (or "Block32" at alignment 16).
constexpr SizeClass kSizeClasses[] = {
    {"Block8", 8, 256, 128},       {"Block12", 12, 16384, 2048},  {"Block20", 20, 49152, 2048},
    {"Block24", 24, 6144, 1024},   {"Block32", 32, 16384, 1024},  {"Block40", 40, 10240, 1024},
    {"Block48", 48, 8192, 1024},   {"Block64", 64, 6144, 1024},   {"Block80", 80, 1024, 512},
    {"Block128", 128, 4096, 512},  {"Block160", 160, 512, 256},   {"Block256", 256, 1024, 512},
    {"Block512", 512, 64, 32},     {"Block768", 768, 256, 64},
};
constexpr int kSizeClassCount = sizeof(kSizeClasses) / sizeof(kSizeClasses[0]);

// The size-class pools, built together on first use and never destroyed: blocks freed while
// global objects are torn down still find their pool.
class SizeClassPools {
public:
    SizeClassPools() {
        for (int i = 0; i < kSizeClassCount; ++i) {
            const SizeClass& c = kSizeClasses[i];
            new (mStorage[i]) FixedSizePool(true, c.mpName, c.mElementSize, c.mInitialCount, c.mGrowCount,
                                            eHeap_GP2Preferred);
        }
    }

private:
    // Raw bytes filled by placement new: no pool destructor runs for them, which keeps this class
    // trivially destructible.
    alignas(FixedSizePool) unsigned char mStorage[kSizeClassCount][sizeof(FixedSizePool)];
};

void EnsureSizeClassPools() {
    static SizeClassPools sPools;  // trivially destructible: no exit-time destructor
    (void)sPools;
}

// v & (v - 1) clears the lowest set bit, so only a single-bit value gives zero: 8 & 7 = 0, but 24
// & 23 = 16. Zero needs its own test.
bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes 0-3 of a free element: the next free index; bytes 4-7: the marker. Read and written
// bytewise, as an element may be only 4-byte aligned.
int32_t LoadNextIndex(const char* element) {
    int32_t value;
    std::memcpy(&value, element, sizeof(value));
    return value;
}

uint32_t LoadMarker(const char* element) {
    uint32_t value;
    std::memcpy(&value, element + 4, sizeof(value));
    return value;
}

// Overwrites the first eight bytes of the element, so whatever the last user left there is lost.
void StoreFreeLink(char* element, int32_t next) {
    const uint32_t marker = FixedSizePool::kFreeMarker;
    std::memcpy(element, &next, sizeof(next));
    std::memcpy(element + 4, &marker, sizeof(marker));
}

// Without this an element in use would still look free to ReclaimAll.
void ClearMarker(char* element) {
    const uint32_t zero = 0;
    std::memcpy(element + 4, &zero, sizeof(zero));
}

}  // namespace

// Chunk -------------------------------------------------------------------------------------

FixedSizePool::Chunk::Chunk(int32_t elementSize, int32_t heapId) : mElementSize(elementSize), mHeapId(heapId) {}

// Elements still in use are reclaimed first, then the whole range is unpoisoned, because the
// memory outlives the chunk. Storage the chunk does not own is left for its owner to release.
FixedSizePool::Chunk::~Chunk() {
    ReclaimAll();
    AsanUnpoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    if (mbOwnsStorage)
        EngineHeap::Free(mpStorage);
}

// Unsigned 32-bit arithmetic is enough because Init refuses chunks above kMaxChunkBytes. The index
// must be a real element, not kEndOfList.
char* FixedSizePool::Chunk::ElementAt(int32_t index) const {
    return mpStorage + static_cast<uint32_t>(index) * static_cast<uint32_t>(mElementSize);
}

// Lays out `count` elements and chains them 0, 1, 2 and so on, so a fresh chunk hands out
// ascending addresses. Storage that is already present is reused, but only for a count no larger
// than the current one. On failure the chunk is left with no elements and an empty free list.
bool FixedSizePool::Chunk::Init(int32_t count) {
    // Multiplied in 64 bits, so that a product too large for the chunk limit is seen rather than
    // wrapped.
    const int64_t bytes = static_cast<int64_t>(count) * mElementSize;
    if (count < 1 || bytes > kMaxChunkBytes || (mpStorage != nullptr && count > mElementCount)) {
        mElementCount = 0;
        mFreeCount = 0;
        mFreeHead = kEndOfList;
        return false;
    }
    if (mpStorage == nullptr) {
        mpStorage = static_cast<char*>(
            EngineHeap::AllocAligned(static_cast<uint64_t>(bytes), HeapAllocDesc{mHeapId, kStorageAlignment}));
        if (mpStorage == nullptr) {
            mElementCount = 0;
            mFreeCount = 0;
            mFreeHead = kEndOfList;
            return false;
        }
    }
    mElementCount = count;
    // Reused storage may still be poisoned from an earlier layout, and the links below have to be
    // written into it.
    AsanUnpoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    for (int32_t i = 0; i < count - 1; ++i)
        StoreFreeLink(ElementAt(i), i + 1);
    StoreFreeLink(ElementAt(count - 1), kEndOfList);
    // Free elements are out of bounds for everyone but the pool.
    AsanPoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    mFreeCount = count;
    mFreeHead = 0;
    return true;
}

// Pops the head of the free list. The caller must have checked mFreeCount > 0, as an empty list
// has no element at mFreeHead. The contents are not cleared: bytes 0-3 still hold the old link and
// bytes 4-7 are zero.
void* FixedSizePool::Chunk::Alloc() {
    char* element = ElementAt(mFreeHead);
    // The link lies inside the poisoned element, so access has to be opened before it is read.
    AsanUnpoison(element, static_cast<size_t>(mElementSize));
    mFreeHead = LoadNextIndex(element);
    ClearMarker(element);
    --mFreeCount;
    return element;
}

// Pushes the element on the head of the free list, so the one freed last is handed out first. The
// address must be the start of an element: with 24-byte elements, offset 72 becomes index 3.
void FixedSizePool::Chunk::Free(void* element) {
    char* e = static_cast<char*>(element);
    StoreFreeLink(e, mFreeHead);
    AsanPoison(e, static_cast<size_t>(mElementSize));
    ++mFreeCount;
    // Offsets stay below 2 GiB, so a 32-bit division does.
    mFreeHead = static_cast<int32_t>(static_cast<uint32_t>(e - mpStorage) / static_cast<uint32_t>(mElementSize));
}

// True for an address anywhere inside the storage, not just at the start of an element. Comparing
// the distance from the start avoids forming an end address that could overflow.
bool FixedSizePool::Chunk::Owns(const void* address) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mpStorage);
    return mpStorage != nullptr && a >= start && a - start < static_cast<uintptr_t>(CapacityBytes());
}

// Puts each element without the free marker back on the free list and returns how many there were.
// Pointers to those elements that are still held become invalid.
int32_t FixedSizePool::Chunk::ReclaimAll() {
    int32_t reclaimed = 0;
    for (int32_t i = 0; i < mElementCount; ++i) {
        char* element = ElementAt(i);
        // Remembered before unpoisoning, so that an element which was already free gets back the
        // state it had.
        const bool hidden = AsanIsPoisoned(element + 4);
        AsanUnpoison(element, 8);
        if (LoadMarker(element) != kFreeMarker) {
            Free(element);
            ++reclaimed;
        } else if (hidden) {
            AsanPoison(element, static_cast<size_t>(mElementSize));
        }
    }
    return reclaimed;
}

// Pool --------------------------------------------------------------------------------------

FixedSizePool::FixedSizePool(bool registerBySize, const char*, int32_t elementSize, int32_t initialCount,
                             int32_t growCount, int32_t heapId)
    : mElementSize(elementSize > kMinElementSize ? elementSize : kMinElementSize),
      mInitialCount(initialCount > 0 ? initialCount : 0),
      mGrowCount(growCount > 0 ? growCount : 0),
      mHeapId(heapId) {
    // The first chunk is there even when it has no elements.
    mpChunks = new (std::nothrow) Chunk(mElementSize, mHeapId);
    // If Init fails, the empty chunk stays in the list; Alloc passes over it and grows or goes to
    // the engine heap.
    if (mpChunks != nullptr && mInitialCount > 0)
        mpChunks->Init(mInitialCount);
    // Registered last: from here other threads may reach the pool through the registries.
    Register(registerBySize);
}

FixedSizePool::~FixedSizePool() {
    {
        // Held only while the chunks go. Unregister takes the registry lock, which must not be
        // requested while a pool lock is held.
        CriticalSectionGuard guard(mLock);
        while (Chunk* chunk = mpChunks) {
            mpChunks = chunk->mpNext;
            delete chunk;
        }
    }
    Unregister();
}

void FixedSizePool::Register(bool bySize) {
    CriticalSectionGuard guard(gRegistry.mLock);
    mpOlder = gRegistry.mpNewest;
    if (mpOlder != nullptr)
        mpOlder->mpNewer = this;
    else
        gRegistry.mpOldest = this;
    gRegistry.mpNewest = this;
    ++gRegistry.mCount;
    if (!bySize)
        return;
    // Before the first strictly larger pool: equal sizes keep their order of creation.
    FixedSizePool* next = gRegistry.mpFirstBySize;
    // With sizes 8, 24, 24, 32 in the list, a new 24 passes both existing ones and lands before
    // 32.
    while (next != nullptr && next->mElementSize <= mElementSize)
        next = next->mpNextBySize;
    mpNextBySize = next;
    mpPrevBySize = next != nullptr ? next->mpPrevBySize : gRegistry.mpLastBySize;
    if (mpPrevBySize != nullptr)
        mpPrevBySize->mpNextBySize = this;
    else
        gRegistry.mpFirstBySize = this;
    if (next != nullptr)
        next->mpPrevBySize = this;
    else
        gRegistry.mpLastBySize = this;
    ++gRegistry.mSizeCount;
    // Tells Unregister that the size links are in use and must be undone too.
    mbRegisteredBySize = true;
}

// Unlinks the pool from the creation list and, if it was entered there, from the size list. A
// missing neighbour means the pool was at that end, so the registry's end pointer moves instead.
void FixedSizePool::Unregister() {
    CriticalSectionGuard guard(gRegistry.mLock);
    if (mpOlder != nullptr)
        mpOlder->mpNewer = mpNewer;
    else
        gRegistry.mpOldest = mpNewer;
    if (mpNewer != nullptr)
        mpNewer->mpOlder = mpOlder;
    else
        gRegistry.mpNewest = mpOlder;
    --gRegistry.mCount;
    if (!mbRegisteredBySize)
        return;
    if (mpPrevBySize != nullptr)
        mpPrevBySize->mpNextBySize = mpNextBySize;
    else
        gRegistry.mpFirstBySize = mpNextBySize;
    if (mpNextBySize != nullptr)
        mpNextBySize->mpPrevBySize = mpPrevBySize;
    else
        gRegistry.mpLastBySize = mpPrevBySize;
    --gRegistry.mSizeCount;
}

void* FixedSizePool::Alloc(const char*) {
    CriticalSectionGuard guard(mLock);
    for (Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext)
        if (chunk->mFreeCount > 0)
            return chunk->Alloc();
    // A pool that does not grow takes single elements from the engine heap; they belong to no
    // chunk, and Free recognises them by that.
    if (mGrowCount == 0)
        return EngineHeap::AllocInHeap(static_cast<uint64_t>(mElementSize), mHeapId);
    Chunk* chunk = new (std::nothrow) Chunk(mElementSize, mHeapId);
    if (chunk == nullptr)
        return nullptr;
    // The chunk is not linked yet, so a failed one can simply be deleted and the pool stays as it
    // was.
    if (!chunk->Init(mGrowCount)) {
        delete chunk;
        return nullptr;
    }
    // The newest chunk goes first, so it is searched first.
    chunk->mpNext = mpChunks;
    mpChunks = chunk;
    return chunk->Alloc();
}

// Only a growing pool answers false, when none of its chunks holds the address. Otherwise an
// unknown address goes to the engine heap, so pass only blocks that came from this pool's Alloc.
bool FixedSizePool::Free(void* element) {
    {
        // The search runs under the lock, so a concurrent ReleaseEmptyChunks cannot delete
        // the chunk it is reading.
        CriticalSectionGuard guard(mLock);
        for (Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext) {
            if (chunk->Owns(element)) {
                chunk->Free(element);
                return true;
            }
        }
        if (mGrowCount != 0)
            return false;
    }
    // A pool that does not grow served the overflow from the engine heap.
    EngineHeap::Free(element);
    return true;
}

void FixedSizePool::ReleaseEmptyChunks() {
    CriticalSectionGuard guard(mLock);
    if (mpChunks == nullptr)
        return;
    // The walk starts behind the head, so the first chunk is kept even when it is entirely free.
    Chunk* prev = mpChunks;
    while (Chunk* chunk = prev->mpNext) {
        if (chunk->IsEntirelyFree()) {
            // `prev` stays where it is after a removal, because its new successor has not been
            // tested yet.
            prev->mpNext = chunk->mpNext;
            delete chunk;
        } else {
            prev = chunk;
        }
    }
}

void FixedSizePool::ReleaseAllEmptyChunks() {
    // Held for the whole walk, so no pool can leave the list meanwhile; taking each pool's lock
    // inside it follows the lock order.
    CriticalSectionGuard guard(gRegistry.mLock);
    for (FixedSizePool* pool = gRegistry.mpOldest; pool != nullptr; pool = pool->mpNewer)
        pool->ReleaseEmptyChunks();
}

// Returns the smallest pool registered by size that meets both demands, or null. Among the size
// classes, 16 bytes at alignment 8 skip Block20, which is only 4-byte aligned, and get Block24.
FixedSizePool* FixedSizePool::ForSize(uint64_t size, uint64_t alignment) {
    if (!IsPowerOfTwo(alignment))
        return nullptr;
    // Must come before the registry lock: the pool constructors take that lock in Register, so a
    // thread holding it while waiting for the build to finish could deadlock with the building
    // thread.
    EnsureSizeClassPools();
    CriticalSectionGuard guard(gRegistry.mLock);
    for (FixedSizePool* pool = gRegistry.mpFirstBySize; pool != nullptr; pool = pool->mpNextBySize)
        if (static_cast<uint64_t>(pool->mElementSize) >= size && pool->GetElementAlignment() >= alignment)
            return pool;
    return nullptr;
}

uint64_t FixedSizePool::GetCapacityBytes() const {
    CriticalSectionGuard guard(mLock);
    uint64_t total = 0;
    for (const Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext)
        total += static_cast<uint64_t>(chunk->CapacityBytes());
    return total;
}

// Counts chunk elements only; overflow blocks taken from the engine heap are not included.
uint64_t FixedSizePool::GetUsedBytes() const {
    CriticalSectionGuard guard(mLock);
    uint64_t total = 0;
    for (const Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext)
        total += static_cast<uint64_t>(chunk->UsedBytes());
    return total;
}

int32_t FixedSizePool::GetChunkCount() const {
    CriticalSectionGuard guard(mLock);
    int32_t count = 0;
    for (const Chunk* chunk = mpChunks; chunk != nullptr; chunk = chunk->mpNext)
        ++count;
    return count;
}

uint64_t FixedSizePool::GetElementAlignment() const {
    // Isolates the lowest set bit of the size, the largest power of two that divides every element
    // offset: 24 gives 8 and 20 gives 4. The storage's own alignment caps the result.
    const uint64_t lowestBit = static_cast<uint64_t>(mElementSize) & (~static_cast<uint64_t>(mElementSize) + 1);
    return lowestBit < kStorageAlignment ? lowestBit : kStorageAlignment;
}
