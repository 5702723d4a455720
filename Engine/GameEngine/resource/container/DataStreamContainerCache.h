#pragma once
// The process-wide cache of decoded container pages. Pages that a request covers only in part
// are decoded into 64 KiB blocks of one preallocated allocation and shared through the handle
// of the job that decodes them, so neighbouring small reads decode a page once. Fifty entries
// are kept in least-recently-used order; a page's block goes back to the cache when its job
// is released, which happens when its entry is reused.
//
// Locks: the entry lock guards the entry list and every entry's owner, page and list state;
// the block lock guards the free blocks and is always taken alone. A container state's lock
// may be held while the entry lock is taken, never the other way round.
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"
#include "core/memory/KVAllocator.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "os/sync/CriticalSection.h"
#include "resource/streams/support/SizeClassPooled.h"

class DataStreamContainerImpl;

// One cached page: the job that produces it and the container state and page it belongs to.
// Free entries have no owner, page -1 and an empty handle.
class ContainerCacheEntry {
    KV_SIZE_CLASS_POOLED(ContainerCacheEntry, "ContainerCacheEntry")
public:
    ContainerCacheEntry();
    ~ContainerCacheEntry();
    ContainerCacheEntry(const ContainerCacheEntry&) = delete;
    ContainerCacheEntry& operator=(const ContainerCacheEntry&) = delete;

    ContainerCacheEntry* mpPrev = nullptr;
    ContainerCacheEntry* mpNext = nullptr;
    JobHandleBase mJob;
    Ptr<DataStreamContainerImpl> mpOwner;
    int32_t mPage = -1;
    bool mbListed = false;
};

class DataStreamContainerCache final : public KVAllocator {
public:
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr int32_t kEntryCount = 50;
    static constexpr int32_t kBlockCount = kEntryCount + 2;
    static constexpr int32_t kDestroyWaitMilliseconds = 2000;

    // Makes the global cache once (later calls do nothing); false when memory is exhausted.
    static bool Create();
    // Destroys the global cache: every entry leaves its container's page table and releases
    // its page job. Page jobs nobody waits for (pages decoded ahead of a reader) may still be
    // finishing on workers: the cache waits up to `waitMilliseconds` for their blocks to come
    // back. When some never do it is left allocated (with a console message) for those jobs to
    // give their blocks back to, and deleted by a later Create or Destroy once they have.
    static void Destroy(int32_t waitMilliseconds = kDestroyWaitMilliseconds);
    // The global cache, null outside Create..Destroy.
    static DataStreamContainerCache* Get();
    // Caches left allocated by Destroy whose blocks have not all come back; those whose blocks
    // have are deleted first.
    static int32_t ReclaimAbandoned();

    // A page block for a job running on a worker, taken so that Destroy cannot delete the cache
    // between looking it up and the allocation: the cache it came from through *pOutAllocator
    // (the stream buffers' allocator when there is no cache), null when memory is exhausted.
    static void* AllocPageBlock(uint32_t size, uint32_t alignment, KVAllocator** pOutAllocator);

    // A block of exactly the page size comes from the free blocks; any other size, or a
    // request when none is free, from the engine heap (counted in GetHeapBlockCount).
    void* Alloc(int32_t size, uint32_t alignment) override;
    // Returns a block of the big allocation to the free blocks, any other to the engine heap.
    void Free(void* block) override;

    // Takes the least recently used entry off the list; null when every entry is in use by an
    // install in progress.
    ContainerCacheEntry* TakeLeastRecent();
    // Puts an entry that is off the list back at the least- or most-recent end.
    void PutLeastRecent(ContainerCacheEntry* entry);
    void PutMostRecent(ContainerCacheEntry* entry);
    // Moves a listed entry to the most-recent end; nothing for an entry off the list.
    void Touch(ContainerCacheEntry* entry);
    // Moves a listed entry to the least-recent end; nothing for an entry off the list.
    void Demote(ContainerCacheEntry* entry);

    CriticalSection& GetEntryLock() { return mEntryLock; }
    uint32_t GetPageSize() const { return mPageSize; }
    int32_t GetListedEntryCount() const;
    int32_t GetFreeBlockCount() const;
    int32_t GetHeapBlockCount() const { return mHeapBlocks.load(std::memory_order_relaxed); }
    // Entries in list order, least recent first (for tests and diagnostics).
    ContainerCacheEntry* GetLeastRecent() const { return mpLeastRecent; }

    // Blocks handed out and not yet given back (cache blocks and heap blocks).
    int32_t GetOutstandingBlockCount() const;

private:
    DataStreamContainerCache() = default;
    // Every entry leaves its container's page table and lets its page job go; the entries are
    // deleted.
    void ReleaseEntries();
    ~DataStreamContainerCache() override;
    bool Init();
    void Unlink(ContainerCacheEntry* entry);

    struct FreeBlock {
        FreeBlock* mpNext;
    };

    uint8_t* mpBlock = nullptr;
    uint32_t mBlockBytes = 0;
    uint32_t mPageSize = kPageSize;
    std::atomic<int32_t> mHeapBlocks{0};

    mutable CriticalSection mEntryLock{4000};
    int32_t mListedCount = 0;
    ContainerCacheEntry* mpLeastRecent = nullptr;
    ContainerCacheEntry* mpMostRecent = nullptr;
    ContainerCacheEntry* mpEntries[kEntryCount] = {};

    mutable CriticalSection mBlockLock{4000};
    int32_t mFreeCount = 0;  // blocks not handed out: untouched ones and listed ones
    // Blocks never handed out are not listed (listing writes a link into every page of the
    // block at start): they come first, in address order, as if they led the list.
    int32_t mNextUntouched = 0;
    FreeBlock* mpFirstFree = nullptr;
    FreeBlock* mpLastFree = nullptr;
};

// The name a container state's page table is described under ("DCArray<ContainerCacheEntry*>").
KV_META_CLASS_NAME(ContainerCacheEntry)
KV_META_DECLARE_TYPE(ContainerCacheEntry*)
