#include "core/memory/FixedSizePool.h"

#include <cstring>
#include <new>

#include "core/memory/AsanPoison.h"
#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadCacheList.h"

namespace {

constexpr int32_t kEndOfList = -1;
constexpr int64_t kMaxChunkBytes = 0x7FFFFFFF;  // element offsets are 32-bit

// Thread caches: one slot per pool in each thread's table. A full cache gives back its older
// half; an empty one takes a batch of the same size.
constexpr int32_t kMaxCachedPools = 64;
constexpr int32_t kCacheCapacity = 64;
constexpr int32_t kCacheBatch = kCacheCapacity / 2;

}  // namespace

struct FixedSizePool::ThreadCacheSlot {
    std::atomic<uint64_t> mPoolId{0};  // the pool whose elements these are (written by the owner)
    std::atomic<int32_t> mCount{0};    // written by the owning thread only; read by statistics
    void* mElements[kCacheCapacity];
};

// One thread's caches, on the registry's list from the thread's first cached pool operation
// until it ends.
struct ThreadCaches {
    ThreadCaches* mpPrev = nullptr;
    ThreadCaches* mpNext = nullptr;
    FixedSizePool::ThreadCacheSlot mSlots[kMaxCachedPools];

    static void OnThreadEnd(ThreadCaches* caches) { FixedSizePool::FlushThreadCaches(caches); }
};

struct FixedSizePool::ChunkTable {
    struct Entry {
        std::atomic<uint64_t> mKey{0};  // the granule + 1; 0: never used
        std::atomic<Chunk*> mChunks[2] = {};
    };
    Entry* mpEntries = nullptr;
    uint32_t mMask = 0;
    int32_t mUsed = 0;  // entries with a key
    ChunkTable* mpOlder = nullptr;

    static ChunkTable* Create(uint32_t capacity) {
        auto* table = new (std::nothrow) ChunkTable();
        if (table == nullptr)
            return nullptr;
        void* raw = EngineHeap::Alloc(sizeof(Entry) * static_cast<uint64_t>(capacity), alignof(Entry));
        if (raw == nullptr) {
            delete table;
            return nullptr;
        }
        table->mpEntries = static_cast<Entry*>(raw);
        for (uint32_t i = 0; i < capacity; ++i)
            new (table->mpEntries + i) Entry();
        table->mMask = capacity - 1;
        return table;
    }
    static void Destroy(ChunkTable* table) {
        EngineHeap::Free(table->mpEntries);
        delete table;
    }

    uint32_t Capacity() const { return mMask + 1; }
    uint32_t Home(uint64_t key) const { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
    static bool IsLive(const Chunk* chunk) { return chunk != nullptr && !chunk->IsRetired(); }
    static bool IsDead(const Entry& entry) {
        return !IsLive(entry.mChunks[0].load(std::memory_order_relaxed)) &&
               !IsLive(entry.mChunks[1].load(std::memory_order_relaxed));
    }

    // Records `chunk` under `key` (under the pool's lock): in the key's entry, else in a dead
    // entry of its probe, else in a new one. A granule has at most two live chunks, so the
    // key's entry always has a free place.
    void Add(uint64_t key, Chunk* chunk) {
        Entry* reuse = nullptr;
        uint32_t i = Home(key);
        for (;; i = (i + 1) & mMask) {
            Entry& entry = mpEntries[i];
            const uint64_t stored = entry.mKey.load(std::memory_order_relaxed);
            if (stored == key) {
                const int place = IsLive(entry.mChunks[0].load(std::memory_order_relaxed)) ? 1 : 0;
                entry.mChunks[place].store(chunk, std::memory_order_release);
                return;
            }
            if (stored == 0)
                break;
            if (reuse == nullptr && IsDead(entry))
                reuse = &entry;
        }
        Entry& target = reuse != nullptr ? *reuse : mpEntries[i];
        mUsed += reuse != nullptr ? 0 : 1;
        // A reader still on the old key finds chunks that do not own its element: no harm.
        target.mChunks[0].store(chunk, std::memory_order_release);
        target.mChunks[1].store(nullptr, std::memory_order_release);
        target.mKey.store(key, std::memory_order_release);
    }

    // The live chunk under `key` that owns `element`; without the lock.
    Chunk* Find(uint64_t key, const void* element) const {
        for (uint32_t i = Home(key);; i = (i + 1) & mMask) {
            const Entry& entry = mpEntries[i];
            const uint64_t stored = entry.mKey.load(std::memory_order_acquire);
            if (stored == 0)
                return nullptr;
            if (stored != key)
                continue;
            for (const std::atomic<Chunk*>& place : entry.mChunks) {
                Chunk* chunk = place.load(std::memory_order_acquire);
                if (chunk != nullptr && chunk->Owns(element))
                    return chunk;
            }
            return nullptr;
        }
    }
};

namespace {

// The pool registries. Pools are built on first use from any thread, so they are locked.
// Lock order: registry, then a pool, then the engine heap.
struct PoolRegistry {
    CriticalSection mLock{4000};
    // Pools with a slot in the thread caches, by slot, with the id each slot's pool has now.
    FixedSizePool* mpCachedPools[kMaxCachedPools] = {};
    uint64_t mCacheIds[kMaxCachedPools] = {};
    uint64_t mNextCacheId = 1;
    ThreadCaches* mpThreadCaches = nullptr;
    int32_t mCount = 0;
    FixedSizePool* mpOldest = nullptr;
    FixedSizePool* mpNewest = nullptr;
    int32_t mSizeCount = 0;
    FixedSizePool* mpFirstBySize = nullptr;
    FixedSizePool* mpLastBySize = nullptr;
};
constinit PoolRegistry gRegistry;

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
    alignas(FixedSizePool) unsigned char mStorage[kSizeClassCount][sizeof(FixedSizePool)];
};

void EnsureSizeClassPools() {
    static SizeClassPools sPools;  // trivially destructible: no exit-time destructor
    (void)sPools;
}

bool PoolIsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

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

void StoreFreeLink(char* element, int32_t next) {
    const uint32_t marker = FixedSizePool::kFreeMarker;
    std::memcpy(element, &next, sizeof(next));
    std::memcpy(element + 4, &marker, sizeof(marker));
}

void ClearMarker(char* element) {
    const uint32_t zero = 0;
    std::memcpy(element + 4, &zero, sizeof(zero));
}

}  // namespace

// Chunk -------------------------------------------------------------------------------------

FixedSizePool::Chunk::Chunk(int32_t elementSize, int32_t heapId) : mElementSize(elementSize), mHeapId(heapId) {}

FixedSizePool::Chunk::~Chunk() {
    if (mbRetired.load(std::memory_order_relaxed))
        return;
    ReclaimAll();
    AsanUnpoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    if (mbOwnsStorage)
        EngineHeap::Free(mpStorage);
}

void FixedSizePool::Chunk::Retire() {
    mbRetired.store(true, std::memory_order_relaxed);
    AsanUnpoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    if (mbOwnsStorage)
        EngineHeap::Free(mpStorage);
    mbOwnsStorage = false;
}

char* FixedSizePool::Chunk::ElementAt(int32_t index) const {
    return mpStorage + static_cast<uint32_t>(index) * static_cast<uint32_t>(mElementSize);
}

bool FixedSizePool::Chunk::Init(int32_t count) {
    const int64_t bytes = static_cast<int64_t>(count) * mElementSize;
    if (count < 1 || bytes > kMaxChunkBytes || (mpStorage != nullptr && count > mElementCount)) {
        mElementCount = 0;
        mFreeCount = 0;
        mFreeHead = kEndOfList;
        mUntouched = 0;
        return false;
    }
    if (mpStorage == nullptr) {
        mpStorage = static_cast<char*>(
            EngineHeap::AllocAligned(static_cast<uint64_t>(bytes), HeapAllocDesc{mHeapId, kStorageAlignment}));
        if (mpStorage == nullptr) {
            mElementCount = 0;
            mFreeCount = 0;
            mFreeHead = kEndOfList;
            mUntouched = 0;
            return false;
        }
    }
    mElementCount = count;
    // Every element is free, in index order; none is written until it is first handed out,
    // so a chunk costs no memory until it is used.
    AsanPoison(mpStorage, static_cast<size_t>(CapacityBytes()));
    mFreeCount = count;
    mFreeHead = 0;
    mUntouched = 0;
    return true;
}

void* FixedSizePool::Chunk::Alloc() {
    char* element = ElementAt(mFreeHead);
    AsanUnpoison(element, static_cast<size_t>(mElementSize));
    if (mFreeHead == mUntouched) {
        // The list has reached the elements never handed out; each links to the next.
        ++mUntouched;
        mFreeHead = mUntouched < mElementCount ? mUntouched : kEndOfList;
    } else {
        mFreeHead = LoadNextIndex(element);
    }
    ClearMarker(element);
    --mFreeCount;
    return element;
}

void FixedSizePool::Chunk::Free(void* element) {
    char* e = static_cast<char*>(element);
    StoreFreeLink(e, mFreeHead);
    AsanPoison(e, static_cast<size_t>(mElementSize));
    ++mFreeCount;
    // Offsets stay below 2 GiB, so a 32-bit division does.
    mFreeHead = static_cast<int32_t>(static_cast<uint32_t>(e - mpStorage) / static_cast<uint32_t>(mElementSize));
}

bool FixedSizePool::Chunk::Owns(const void* address) const {
    if (mbRetired.load(std::memory_order_relaxed))
        return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t start = reinterpret_cast<uintptr_t>(mpStorage);
    return mpStorage != nullptr && a >= start && a - start < static_cast<uintptr_t>(CapacityBytes());
}

int32_t FixedSizePool::Chunk::ReclaimAll() {
    int32_t reclaimed = 0;
    for (int32_t i = 0; i < mUntouched; ++i) {
        char* element = ElementAt(i);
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

// Thread caches -----------------------------------------------------------------------------

void FixedSizePool::FlushThreadCaches(ThreadCaches* caches) {
    CriticalSectionGuard guard(gRegistry.mLock);
    for (int32_t i = 0; i < kMaxCachedPools; ++i) {
        ThreadCacheSlot& slot = caches->mSlots[i];
        FixedSizePool* pool = gRegistry.mpCachedPools[i];
        // A slot of a pool destroyed meanwhile holds elements that went with its chunks.
        if (pool != nullptr && slot.mPoolId.load(std::memory_order_relaxed) == gRegistry.mCacheIds[i])
            pool->FlushAll(slot);
        slot.mCount.store(0, std::memory_order_relaxed);
    }
    ThreadCacheList<ThreadCaches>::Unlink(caches, gRegistry.mpThreadCaches);
}

FixedSizePool::ThreadCacheSlot* FixedSizePool::GetThreadSlot(bool create) {
    if (mCacheIndex < 0)
        return nullptr;
    ThreadCaches* caches =
        ThreadCacheList<ThreadCaches>::ForThisThread(create, gRegistry.mLock, gRegistry.mpThreadCaches);
    if (caches == nullptr)
        return nullptr;
    ThreadCacheSlot& slot = caches->mSlots[mCacheIndex];
    if (slot.mPoolId.load(std::memory_order_relaxed) != mCacheId) {
        // Left by a pool that held this slot before and is gone, elements and all.
        slot.mCount.store(0, std::memory_order_relaxed);
        slot.mPoolId.store(mCacheId, std::memory_order_relaxed);
    }
    return &slot;
}

void* FixedSizePool::RefillAndAlloc(ThreadCacheSlot& slot) {
    CriticalSectionGuard guard(mLock);
    void* first = AllocLocked();
    if (first == nullptr || FindChunk(first) == nullptr)
        return first;  // none, or the engine heap's overflow block of a pool that does not grow
    // A batch more from the chunks that have room, newest first, without growing; cached so
    // that the next allocations take them in the order the chunks give them.
    void* batch[kCacheBatch];
    int32_t count = 0;
    while (count < kCacheBatch) {
        void* element = AllocFromRoom();
        if (element == nullptr)
            break;
        batch[count++] = element;
    }
    for (int32_t i = 0; i < count; ++i) {
        AsanPoison(batch[i], static_cast<size_t>(mElementSize));
        slot.mElements[count - 1 - i] = batch[i];
    }
    slot.mCount.store(count, std::memory_order_relaxed);
    return first;
}

void FixedSizePool::FreeToChunk(Chunk* chunk, void* element) {
    // The chunk writes its free link into the element, which the cache kept poisoned.
    AsanUnpoison(element, static_cast<size_t>(mElementSize));
    ReturnToChunk(chunk, element);
}

void FixedSizePool::ReturnToChunk(Chunk* chunk, void* element) {
    chunk->Free(element);
    if (chunk->mRoomIndex < 0)
        AddRoom(chunk);
}

// Chunks with room ------------------------------------------------------------------------------

void FixedSizePool::PlaceRoom(int32_t index, Chunk* chunk) {
    mRoom.mpChunks[index] = chunk;
    chunk->mRoomIndex = index;
}

void FixedSizePool::RoomUp(int32_t index) {
    Chunk* chunk = mRoom.mpChunks[index];
    while (index > 0) {
        const int32_t parent = (index - 1) / 2;
        if (mRoom.mpChunks[parent]->mSequence >= chunk->mSequence)
            break;
        PlaceRoom(index, mRoom.mpChunks[parent]);
        index = parent;
    }
    PlaceRoom(index, chunk);
}

void FixedSizePool::RoomDown(int32_t index) {
    Chunk* chunk = mRoom.mpChunks[index];
    for (;;) {
        int32_t child = 2 * index + 1;
        if (child >= mRoom.mCount)
            break;
        if (child + 1 < mRoom.mCount && mRoom.mpChunks[child + 1]->mSequence > mRoom.mpChunks[child]->mSequence)
            ++child;
        if (mRoom.mpChunks[child]->mSequence <= chunk->mSequence)
            break;
        PlaceRoom(index, mRoom.mpChunks[child]);
        index = child;
    }
    PlaceRoom(index, chunk);
}

bool FixedSizePool::GrowRoom() {
    const int32_t capacity = mRoom.mCapacity > 0 ? mRoom.mCapacity * 2 : 8;
    const uint64_t bytes = sizeof(Chunk*) * static_cast<uint64_t>(capacity);
    auto** grown = static_cast<Chunk**>(EngineHeap::Alloc(bytes, alignof(Chunk*)));
    if (grown == nullptr)
        return false;
    if (mRoom.mCount > 0)
        std::memcpy(grown, mRoom.mpChunks, sizeof(Chunk*) * static_cast<size_t>(mRoom.mCount));
    EngineHeap::Free(mRoom.mpChunks);
    mRoom.mpChunks = grown;
    mRoom.mCapacity = capacity;
    return true;
}

void FixedSizePool::AddRoom(Chunk* chunk) {
    if (chunk->mRoomIndex >= 0 || chunk->mFreeCount == 0)
        return;
    // Room is reserved as chunks are made; growing here only follows a refusal then. Refused
    // again, the chunk is offered again when an element goes back to it.
    if (mRoom.mCount == mRoom.mCapacity && !GrowRoom())
        return;
    PlaceRoom(mRoom.mCount, chunk);
    RoomUp(mRoom.mCount++);
}

void FixedSizePool::RemoveRoom(Chunk* chunk) {
    const int32_t index = chunk->mRoomIndex;
    if (index < 0)
        return;
    chunk->mRoomIndex = -1;
    Chunk* last = mRoom.mpChunks[--mRoom.mCount];
    if (index == mRoom.mCount)
        return;
    PlaceRoom(index, last);
    RoomUp(index);
    RoomDown(last->mRoomIndex);
}

void* FixedSizePool::AllocFromRoom() {
    if (mRoom.mCount == 0)
        return nullptr;
    Chunk* newest = mRoom.mpChunks[0];
    void* element = newest->Alloc();
    if (newest->mFreeCount == 0)
        RemoveRoom(newest);
    return element;
}

// Grown chunks by address ------------------------------------------------------------------------

bool FixedSizePool::RebuildTable() {
    ChunkTable* old = mpTable.load(std::memory_order_relaxed);
    uint32_t live = 0;
    for (uint32_t i = 0; old != nullptr && i < old->Capacity(); ++i)
        live += old->mpEntries[i].mKey.load(std::memory_order_relaxed) != 0 && !ChunkTable::IsDead(old->mpEntries[i]);
    uint32_t capacity = 64;
    while (capacity < 4 * (live + 3))
        capacity *= 2;
    ChunkTable* table = ChunkTable::Create(capacity);
    if (table == nullptr)
        return false;
    for (uint32_t i = 0; old != nullptr && i < old->Capacity(); ++i) {
        const ChunkTable::Entry& entry = old->mpEntries[i];
        const uint64_t key = entry.mKey.load(std::memory_order_relaxed);
        for (const std::atomic<Chunk*>& place : entry.mChunks) {
            Chunk* chunk = place.load(std::memory_order_relaxed);
            if (key != 0 && ChunkTable::IsLive(chunk))
                table->Add(key, chunk);
        }
    }
    mpTable.store(table, std::memory_order_release);
    if (old != nullptr) {
        old->mpOlder = mpOldTables;
        mpOldTables = old;
    }
    return true;
}

bool FixedSizePool::ReserveForChunk() {
    // A grown chunk spans at most three granules.
    ChunkTable* table = mpTable.load(std::memory_order_relaxed);
    if ((table == nullptr || 2 * (static_cast<uint32_t>(table->mUsed) + 3) > table->Capacity()) && !RebuildTable())
        return false;
    return mRoom.mCapacity > mLiveChunks || GrowRoom();
}

void FixedSizePool::AddGrownChunk(Chunk* chunk) {
    ChunkTable* table = mpTable.load(std::memory_order_relaxed);
    const uintptr_t start = reinterpret_cast<uintptr_t>(chunk->mpStorage);
    const uintptr_t last = start + static_cast<uintptr_t>(chunk->CapacityBytes()) - 1;
    for (uintptr_t granule = start >> mGranuleShift; granule <= (last >> mGranuleShift); ++granule)
        table->Add(static_cast<uint64_t>(granule) + 1, chunk);
}

FixedSizePool::Chunk* FixedSizePool::GrowLocked() {
    if (!ReserveForChunk())
        return nullptr;
    Chunk* chunk = new (std::nothrow) Chunk(mElementSize, mHeapId);
    if (chunk == nullptr)
        return nullptr;
    if (!chunk->Init(mGrowCount)) {
        delete chunk;
        return nullptr;
    }
    chunk->mSequence = ++mNextSequence;
    AddGrownChunk(chunk);
    // The newest chunk goes first in the list too.
    chunk->mpNext.store(mpChunks.load(std::memory_order_relaxed), std::memory_order_relaxed);
    mpChunks.store(chunk, std::memory_order_release);
    ++mLiveChunks;
    AddRoom(chunk);
    return chunk;
}

void FixedSizePool::FlushHalf(ThreadCacheSlot& slot) {
    const int32_t count = slot.mCount.load(std::memory_order_relaxed);
    const int32_t flushed = count < kCacheBatch ? count : kCacheBatch;
    {
        // The oldest first, so the shared lists end as if each had been freed in turn.
        CriticalSectionGuard guard(mLock);
        for (int32_t i = 0; i < flushed; ++i)
            FreeToChunk(FindChunk(slot.mElements[i]), slot.mElements[i]);
    }
    for (int32_t i = flushed; i < count; ++i)
        slot.mElements[i - flushed] = slot.mElements[i];
    slot.mCount.store(count - flushed, std::memory_order_relaxed);
}

void FixedSizePool::FlushAll(ThreadCacheSlot& slot) {
    const int32_t count = slot.mCount.load(std::memory_order_relaxed);
    CriticalSectionGuard guard(mLock);
    for (int32_t i = 0; i < count; ++i)
        FreeToChunk(FindChunk(slot.mElements[i]), slot.mElements[i]);
    slot.mCount.store(0, std::memory_order_relaxed);
}

int32_t FixedSizePool::GetThreadCachedCount() const {
    ThreadCacheSlot* slot = const_cast<FixedSizePool*>(this)->GetThreadSlot(false);
    return slot != nullptr ? slot->mCount.load(std::memory_order_relaxed) : 0;
}

// Pool --------------------------------------------------------------------------------------

FixedSizePool::FixedSizePool(bool registerBySize, const char*, int32_t elementSize, int32_t initialCount,
                             int32_t growCount, int32_t heapId)
    : mElementSize(elementSize > kMinElementSize ? elementSize : kMinElementSize),
      mInitialCount(initialCount > 0 ? initialCount : 0),
      mGrowCount(growCount > 0 ? growCount : 0),
      mHeapId(heapId) {
    // Granules no larger than a grown chunk: each holds parts of two at most.
    const int64_t grownBytes = static_cast<int64_t>(mGrowCount) * mElementSize;
    while (grownBytes > 0 && (int64_t{2} << mGranuleShift) <= grownBytes)
        ++mGranuleShift;
    // The first chunk is there even when it has no elements.
    Chunk* first = new (std::nothrow) Chunk(mElementSize, mHeapId);
    if (first != nullptr) {
        if (mInitialCount > 0)
            first->Init(mInitialCount);
        first->mSequence = ++mNextSequence;
        ++mLiveChunks;
        AddRoom(first);
    }
    mpFirst = first;
    mpChunks.store(first, std::memory_order_release);
    // Registered last: from here other threads may reach the pool through the registries.
    Register(registerBySize);
}

FixedSizePool::~FixedSizePool() {
    // Out of the registries first: a thread ending now no longer hands elements back to it.
    Unregister();
    CriticalSectionGuard guard(mLock);
    Chunk* chunk = mpChunks.exchange(nullptr, std::memory_order_relaxed);
    while (chunk != nullptr) {
        Chunk* next = chunk->mpNext.load(std::memory_order_relaxed);
        delete chunk;
        chunk = next;
    }
    while (Chunk* retired = mpRetired) {
        mpRetired = retired->mpNextRetired;
        delete retired;
    }
    if (ChunkTable* table = mpTable.exchange(nullptr, std::memory_order_relaxed))
        ChunkTable::Destroy(table);
    while (ChunkTable* old = mpOldTables) {
        mpOldTables = old->mpOlder;
        ChunkTable::Destroy(old);
    }
    EngineHeap::Free(mRoom.mpChunks);
    mRoom = RoomHeap();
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
    // A slot in the thread caches while one is free; the rest work through the lock alone.
    for (int32_t i = 0; i < kMaxCachedPools; ++i) {
        if (gRegistry.mpCachedPools[i] == nullptr) {
            gRegistry.mpCachedPools[i] = this;
            gRegistry.mCacheIds[i] = gRegistry.mNextCacheId++;
            mCacheIndex = i;
            mCacheId = gRegistry.mCacheIds[i];
            break;
        }
    }
    if (!bySize)
        return;
    // Before the first strictly larger pool: equal sizes keep their order of creation.
    FixedSizePool* next = gRegistry.mpFirstBySize;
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
    mbRegisteredBySize = true;
}

void FixedSizePool::Unregister() {
    CriticalSectionGuard guard(gRegistry.mLock);
    if (mCacheIndex >= 0) {
        gRegistry.mpCachedPools[mCacheIndex] = nullptr;
        gRegistry.mCacheIds[mCacheIndex] = 0;
    }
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

FixedSizePool::Chunk* FixedSizePool::FindChunk(const void* element) const {
    // Without the lock: chunks and tables are never deleted while the pool lives, so a reader
    // always stays on live objects; a chunk is recorded before any element of it is handed out.
    if (mpFirst != nullptr && mpFirst->Owns(element))
        return mpFirst;
    const ChunkTable* table = mpTable.load(std::memory_order_acquire);
    if (table == nullptr)
        return nullptr;
    return table->Find((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(element)) >> mGranuleShift) + 1, element);
}

void* FixedSizePool::AllocLocked() {
    if (void* element = AllocFromRoom())
        return element;
    if (mGrowCount == 0)
        return EngineHeap::AllocInHeap(static_cast<uint64_t>(mElementSize), mHeapId);
    return GrowLocked() != nullptr ? AllocFromRoom() : nullptr;
}

void* FixedSizePool::Alloc(const char*) {
    if (ThreadCacheSlot* slot = GetThreadSlot(true)) {
        const int32_t count = slot->mCount.load(std::memory_order_relaxed);
        if (count == 0)
            return RefillAndAlloc(*slot);
        void* element = slot->mElements[count - 1];
        slot->mCount.store(count - 1, std::memory_order_relaxed);
        AsanUnpoison(element, static_cast<size_t>(mElementSize));
        return element;
    }
    CriticalSectionGuard guard(mLock);
    return AllocLocked();
}

bool FixedSizePool::Free(void* element) {
    Chunk* chunk = FindChunk(element);
    if (chunk == nullptr) {
        if (mGrowCount != 0)
            return false;
        // A pool that does not grow served the overflow from the engine heap.
        EngineHeap::Free(element);
        return true;
    }
    if (ThreadCacheSlot* slot = GetThreadSlot(true)) {
        if (slot->mCount.load(std::memory_order_relaxed) == kCacheCapacity)
            FlushHalf(*slot);
        const int32_t count = slot->mCount.load(std::memory_order_relaxed);
        AsanPoison(element, static_cast<size_t>(mElementSize));
        slot->mElements[count] = element;
        slot->mCount.store(count + 1, std::memory_order_relaxed);
        return true;
    }
    CriticalSectionGuard guard(mLock);
    ReturnToChunk(chunk, element);
    return true;
}

void FixedSizePool::ReleaseEmptyChunks() {
    if (ThreadCacheSlot* slot = GetThreadSlot(false))
        FlushAll(*slot);
    CriticalSectionGuard guard(mLock);
    Chunk* prev = mpChunks.load(std::memory_order_relaxed);
    if (prev == nullptr)
        return;
    while (Chunk* chunk = prev->mpNext.load(std::memory_order_relaxed)) {
        if (chunk->IsEntirelyFree()) {
            // Unlinked, but readers already on it still find their way on through its link.
            prev->mpNext.store(chunk->mpNext.load(std::memory_order_relaxed), std::memory_order_release);
            RemoveRoom(chunk);
            --mLiveChunks;
            chunk->Retire();
            chunk->mpNextRetired = mpRetired;
            mpRetired = chunk;
        } else {
            prev = chunk;
        }
    }
}

void FixedSizePool::ReleaseAllEmptyChunks() {
    CriticalSectionGuard guard(gRegistry.mLock);
    for (FixedSizePool* pool = gRegistry.mpOldest; pool != nullptr; pool = pool->mpNewer)
        pool->ReleaseEmptyChunks();
}

FixedSizePool* FixedSizePool::ForSize(uint64_t size, uint64_t alignment) {
    if (!PoolIsPowerOfTwo(alignment))
        return nullptr;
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
    for (const Chunk* chunk = mpChunks.load(std::memory_order_relaxed); chunk != nullptr;
         chunk = chunk->mpNext.load(std::memory_order_relaxed))
        total += static_cast<uint64_t>(chunk->CapacityBytes());
    return total;
}

uint64_t FixedSizePool::GetUsedBytes() const {
    // Elements in the threads' caches are out of the chunks but free.
    CriticalSectionGuard registryGuard(gRegistry.mLock);
    int64_t cached = 0;
    if (mCacheIndex >= 0) {
        for (const ThreadCaches* caches = gRegistry.mpThreadCaches; caches != nullptr; caches = caches->mpNext) {
            const ThreadCacheSlot& slot = caches->mSlots[mCacheIndex];
            if (slot.mPoolId.load(std::memory_order_relaxed) == mCacheId)
                cached += slot.mCount.load(std::memory_order_relaxed);
        }
    }
    CriticalSectionGuard guard(mLock);
    uint64_t total = 0;
    for (const Chunk* chunk = mpChunks.load(std::memory_order_relaxed); chunk != nullptr;
         chunk = chunk->mpNext.load(std::memory_order_relaxed))
        total += static_cast<uint64_t>(chunk->UsedBytes());
    const uint64_t cachedBytes = static_cast<uint64_t>(cached) * static_cast<uint64_t>(mElementSize);
    return total > cachedBytes ? total - cachedBytes : 0;  // cache counts are read without their threads
}

int32_t FixedSizePool::GetChunkCount() const {
    CriticalSectionGuard guard(mLock);
    int32_t count = 0;
    for (const Chunk* chunk = mpChunks.load(std::memory_order_relaxed); chunk != nullptr;
         chunk = chunk->mpNext.load(std::memory_order_relaxed))
        ++count;
    return count;
}

uint64_t FixedSizePool::GetElementAlignment() const {
    const uint64_t lowestBit = static_cast<uint64_t>(mElementSize) & (~static_cast<uint64_t>(mElementSize) + 1);
    return lowestBit < kStorageAlignment ? lowestBit : kStorageAlignment;
}
