/*
 * Hands out fixed-size blocks for decoded pages and keeps the entries that refer to those pages in
 * least-recently-used order. Create publishes a fully built cache through a global pointer; Alloc
 * and Free then move blocks between callers, a free list and the engine heap, while entries leave
 * the list through TakeLeastRecent and return at either end. Destroy unpublishes the cache,
 * releases its entries, then waits for the outstanding count to reach zero. A cache still owed
 * blocks is parked for ReclaimAbandoned.
 */
#include "resource/container/DataStreamContainerCache.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "resource/container/DataStream_Container.h"
#include "resource/streams/base/IOJobs.h"

namespace {
std::atomic<DataStreamContainerCache*> gpCache{nullptr};
constexpr uint64_t kBlockAlignment = 32;
// Held from a worker's look-up of the cache to its allocation, and by Destroy while it takes
// the cache away: after that no block is taken from it that the wait does not count.
constinit CriticalSection gCacheLifetimeLock;
// Caches whose blocks were still held by page jobs when Destroy gave up waiting.
constinit CriticalSection gAbandonedLock;
std::vector<DataStreamContainerCache*> gAbandoned;
}  // namespace

ContainerCacheEntry::ContainerCacheEntry() = default;
ContainerCacheEntry::~ContainerCacheEntry() = default;

bool DataStreamContainerCache::Create() {
    ReclaimAbandoned();
    if (gpCache.load(std::memory_order_acquire))
        return true;
    DataStreamContainerCache* cache = new DataStreamContainerCache();
    if (!cache)
        return false;
    if (!cache->Init()) {
        delete cache;
        return false;
    }
    // Two threads can both get here with a built cache. The exchange lets one publish; the other
    // deletes its own, which nobody else has seen, and still reports success because a cache
    // exists.
    DataStreamContainerCache* expected = nullptr;
    if (!gpCache.compare_exchange_strong(expected, cache))
        delete cache;
    return true;
}

void DataStreamContainerCache::Destroy(int32_t waitMilliseconds) {
    ReclaimAbandoned();
    DataStreamContainerCache* cache = nullptr;
    {
        CriticalSectionGuard guard(gCacheLifetimeLock);
        cache = gpCache.exchange(nullptr);
    }
    if (!cache)
        return;
    // Must come before the wait: an entry's job handle keeps its page block out, so the count
    // could not reach zero while entries still held theirs.
    cache->ReleaseEntries();
    // A page job still finishing on a worker gives its block back through Free on this object.
    for (int32_t waited = 0; cache->GetOutstandingBlockCount() > 0; ++waited) {
        // With a wait of 0, a cache with blocks still out is parked at once, without a sleep.
        if (waited >= waitMilliseconds) {
            ConsolePrintf("The container page cache is left allocated: %d of its blocks were not given back\n",
                          cache->GetOutstandingBlockCount());
            CriticalSectionGuard guard(gAbandonedLock);
            gAbandoned.push_back(cache);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    delete cache;
}

int32_t DataStreamContainerCache::ReclaimAbandoned() {
    CriticalSectionGuard guard(gAbandonedLock);
    std::erase_if(gAbandoned, [](DataStreamContainerCache* cache) {
        if (cache->GetOutstandingBlockCount() > 0)
            return false;
        delete cache;
        return true;
    });
    return int32_t(gAbandoned.size());
}

void* DataStreamContainerCache::AllocPageBlock(uint32_t size, uint32_t alignment, KVAllocator** pOutAllocator) {
    // Held across the allocation too, so a block from the cache is already in the outstanding
    // count when Destroy can next take the pointer.
    CriticalSectionGuard guard(gCacheLifetimeLock);
    KVAllocator* allocator = gpCache.load(std::memory_order_acquire);
    if (!allocator)
        allocator = GetStreamBufferAllocator();
    *pOutAllocator = allocator;
    return allocator->Alloc(static_cast<int32_t>(size), alignment);
}

int32_t DataStreamContainerCache::GetOutstandingBlockCount() const {
    CriticalSectionGuard guard(mBlockLock);
    // With 49 of the 52 cache blocks free and 2 heap blocks out, this gives 52 - 49 + 2 = 5.
    return kBlockCount - mFreeCount + mHeapBlocks.load(std::memory_order_relaxed);
}

DataStreamContainerCache* DataStreamContainerCache::Get() {
    return gpCache.load(std::memory_order_acquire);
}

bool DataStreamContainerCache::Init() {
    mBlockBytes = mPageSize * kBlockCount;
    mpBlock = static_cast<uint8_t*>(EngineHeap::Alloc(mBlockBytes, kBlockAlignment));
    if (!mpBlock)
        return false;
    mNextUntouched = 0;
    mFreeCount = kBlockCount;
    for (int32_t i = 0; i < kEntryCount; ++i) {
        mpEntries[i] = new ContainerCacheEntry();
        if (!mpEntries[i])
            return false;
        PutLeastRecent(mpEntries[i]);
    }
    return true;
}

DataStreamContainerCache::~DataStreamContainerCache() {
    ReleaseEntries();
    mpFirstFree = mpLastFree = nullptr;
    mFreeCount = 0;
    mNextUntouched = kBlockCount;
    EngineHeap::Free(mpBlock);
}

void DataStreamContainerCache::ReleaseEntries() {
    for (ContainerCacheEntry*& entry : mpEntries) {
        if (!entry)
            continue;
        Ptr<DataStreamContainerImpl> owner;
        int32_t page = -1;
        {
            CriticalSectionGuard guard(mEntryLock);
            // Owner and page are read together under the lock, but ForgetEntry runs after it is
            // let go: a container state's lock may not be taken inside the entry lock.
            owner = static_cast<Ptr<DataStreamContainerImpl>&&>(entry->mpOwner);
            page = entry->mPage;
        }
        if (owner)
            owner->ForgetEntry(entry, page);
        // The page job gives its block back through Free while the block still exists.
        entry->mJob.Reset();
        delete entry;
        // Lets the destructor run this again after Destroy without deleting an entry twice.
        entry = nullptr;
    }
}

void* DataStreamContainerCache::Alloc(int32_t size, uint32_t alignment) {
    if (size < 0)
        return nullptr;
    // Page blocks ignore `alignment`: they start at multiples of the page size from a base aligned
    // to 32 bytes.
    if (uint32_t(size) == mPageSize) {
        CriticalSectionGuard guard(mBlockLock);
        if (mpBlock != nullptr && mNextUntouched < kBlockCount) {
            --mFreeCount;
            // With mNextUntouched at 3 the block starts 3 * 65536 = 196608 bytes in, and the index
            // moves on to 4.
            return mpBlock + uint64_t(mNextUntouched++) * mPageSize;
        }
        if (FreeBlock* block = mpFirstFree) {
            mpFirstFree = block->mpNext;
            // A stale tail would make the next Free link its block behind one already handed out,
            // losing it from the list.
            if (!mpFirstFree)
                mpLastFree = nullptr;
            --mFreeCount;
            return block;
        }
    }
    // Page-size requests also land here once all 52 blocks are out, so Free tells blocks apart by
    // address, not by size.
    void* block = EngineHeap::Alloc(uint64_t(size), std::max<uint64_t>(alignment, 16));
    if (block)
        mHeapBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void DataStreamContainerCache::Free(void* block) {
    if (!block)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    if (bytes >= mpBlock && bytes < mpBlock + mBlockBytes) {
        // The link overwrites the block's first bytes, so that page content is gone. Adding at the
        // tail while Alloc takes from the head reuses the longest-free block first.
        FreeBlock* freeBlock = static_cast<FreeBlock*>(block);
        freeBlock->mpNext = nullptr;
        CriticalSectionGuard guard(mBlockLock);
        if (mpLastFree)
            mpLastFree->mpNext = freeBlock;
        else
            mpFirstFree = freeBlock;
        mpLastFree = freeBlock;
        ++mFreeCount;
        return;
    }
    EngineHeap::Free(block);
    mHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
}

// The caller holds the entry lock and passes a listed entry; for one off the list both list ends
// would be reset to null and the count would drop wrongly.
void DataStreamContainerCache::Unlink(ContainerCacheEntry* entry) {
    if (entry->mpPrev)
        entry->mpPrev->mpNext = entry->mpNext;
    else
        mpLeastRecent = entry->mpNext;
    if (entry->mpNext)
        entry->mpNext->mpPrev = entry->mpPrev;
    else
        mpMostRecent = entry->mpPrev;
    entry->mpPrev = entry->mpNext = nullptr;
    entry->mbListed = false;
    --mListedCount;
}

ContainerCacheEntry* DataStreamContainerCache::TakeLeastRecent() {
    CriticalSectionGuard guard(mEntryLock);
    // The entry keeps its owner, page and job; being off the list, it is out of reach of Touch and
    // Demote until put back.
    ContainerCacheEntry* entry = mpLeastRecent;
    if (entry)
        Unlink(entry);
    return entry;
}

void DataStreamContainerCache::PutLeastRecent(ContainerCacheEntry* entry) {
    CriticalSectionGuard guard(mEntryLock);
    // Unlinking first makes this a move for a listed entry, and the count ends where it began.
    if (entry->mbListed)
        Unlink(entry);
    entry->mpPrev = nullptr;
    entry->mpNext = mpLeastRecent;
    if (mpLeastRecent)
        mpLeastRecent->mpPrev = entry;
    else
        mpMostRecent = entry;
    mpLeastRecent = entry;
    entry->mbListed = true;
    ++mListedCount;
}

void DataStreamContainerCache::PutMostRecent(ContainerCacheEntry* entry) {
    CriticalSectionGuard guard(mEntryLock);
    if (entry->mbListed)
        Unlink(entry);
    entry->mpNext = nullptr;
    entry->mpPrev = mpMostRecent;
    if (mpMostRecent)
        mpMostRecent->mpNext = entry;
    else
        mpLeastRecent = entry;
    mpMostRecent = entry;
    entry->mbListed = true;
    ++mListedCount;
}

void DataStreamContainerCache::Touch(ContainerCacheEntry* entry) {
    CriticalSectionGuard guard(mEntryLock);
    // The put takes the same lock again, which relies on it being recursive. Checking and moving
    // under one hold keeps an entry that TakeLeastRecent has handed out from being relisted while
    // in use.
    if (entry->mbListed)
        PutMostRecent(entry);
}

void DataStreamContainerCache::Demote(ContainerCacheEntry* entry) {
    CriticalSectionGuard guard(mEntryLock);
    if (entry->mbListed)
        PutLeastRecent(entry);
}

int32_t DataStreamContainerCache::GetListedEntryCount() const {
    CriticalSectionGuard guard(mEntryLock);
    return mListedCount;
}

int32_t DataStreamContainerCache::GetFreeBlockCount() const {
    CriticalSectionGuard guard(mBlockLock);
    return mFreeCount;
}

// ---- Type description ------------------------------------------------------------------------

// An element of a container state's page table: a plain pointer, never stored.
MetaClassDescription* MetaTypeDescriptor<ContainerCacheEntry*>::Get() {
    return MetaBuildDescription<ContainerCacheEntry*>([](MetaClassDescription* desc) {
        // The lifecycle table is the one for the pointer type; the entry itself cannot be copied.
        desc->mpLifecycle = &MetaStandardLifecycle<ContainerCacheEntry*>::kTable;
    });
}
