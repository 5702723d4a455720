#pragma once
// Pools of equal-sized elements carved from chunks of engine-heap memory and grown on demand.
// The size-class pools "Block8" ... "Block768" serve small blocks by size (ForSize); the
// busiest classes allocate their instances from pools of their own (core/memory/ClassPool.h).
// Every operation is thread-safe.
//
// Each thread keeps a small cache of free elements per pool in front of the pool's shared
// free lists, so that allocating and freeing on many threads at once does not queue on the
// pool's lock: a thread takes elements from the chunks a batch at a time and gives them back
// a batch at a time when its cache is full, or when it ends. Elements in a cache count as
// free in the statistics; ReleaseEmptyChunks first returns the calling thread's cache.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/sync/CriticalSection.h"

class FixedSizePool {
public:
    // Marker in bytes 4-7 of every free element.
    static constexpr uint32_t kFreeMarker = 0x12345678;
    // Chunk storage alignment; an element's alignment is that of its offset in the storage.
    static constexpr uint64_t kStorageAlignment = 32;
    // A free element holds the free list in its first eight bytes.
    static constexpr int32_t kMinElementSize = 8;

    // One block of storage cut into equal elements; the free elements form a LIFO list
    // threaded through themselves (elements never handed out are on it without being
    // written). Takes no lock: its pool serialises every call.
    class Chunk {
    public:
        // An empty chunk; Init gives it storage.
        Chunk(int32_t elementSize, int32_t heapId);
        // Reclaims every element and frees the storage it owns.
        ~Chunk();
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;

        // Gives the chunk `count` elements (32-byte-aligned storage from the engine heap) and
        // frees them all, without touching their memory. False, with no elements, when the
        // count is below 1, the storage would be 2 GiB or more, or the engine heap refuses.
        bool Init(int32_t count);
        // The first free element; only called while the free count is above 0.
        void* Alloc();
        // Puts an element of this chunk (Owns) back at the front of the free list.
        void Free(void* element);
        // True when storage <= address < storage + element count * element size.
        bool Owns(const void* address) const;
        // Puts every element not marked free back on the free list; returns how many.
        int32_t ReclaimAll();

        int32_t CapacityBytes() const { return mElementCount * mElementSize; }
        int32_t UsedBytes() const { return (mElementCount - mFreeCount) * mElementSize; }
        int32_t GetElementCount() const { return mElementCount; }
        int32_t GetFreeCount() const { return mFreeCount; }
        int32_t GetFreeHead() const { return mFreeHead; }
        bool IsEntirelyFree() const { return mFreeCount == mElementCount; }
        // Its storage went back: it owns nothing any more.
        bool IsRetired() const { return mbRetired.load(std::memory_order_acquire); }

    private:
        friend class FixedSizePool;
        char* ElementAt(int32_t index) const;

        // Gives the storage back to the engine heap; the chunk then owns nothing. Readers
        // walking the pool's list without its lock may still be on the chunk, so the object
        // itself lives on until the pool is destroyed.
        void Retire();

        // The pool's chunk list (its statistics walk it). What Owns reads, which Free reads
        // without the lock to find an element's chunk, is kept off the cache line of the free
        // list, which the lock's holder writes, so that other threads' frees do not miss on it.
        std::atomic<Chunk*> mpNext{nullptr};
        std::atomic<bool> mbRetired{false};
        Chunk* mpNextRetired = nullptr;
        uint64_t mSequence = 0;  // order of making: the newest chunk with room serves first
        int32_t mElementSize;
        int32_t mHeapId;
        bool mbOwnsStorage = true;
        int32_t mElementCount = 0;
        char* mpStorage = nullptr;
        alignas(64) int32_t mFreeHead = -1;
        // Elements from here on were never handed out: they are free and unwritten, and the
        // free list, which always ends at the first of them, goes on through them in order.
        int32_t mUntouched = 0;
        int32_t mFreeCount = 0;
        int32_t mRoomIndex = -1;  // place among the pool's chunks with room; -1 when not there
    };

    // A pool of `elementSize`-byte elements (raised to at least 8) whose first chunk holds
    // `initialCount` elements and every later one `growCount`. A grow count of 0 serves
    // requests beyond the first chunk from the engine heap. Pools made with `registerBySize`
    // take part in ForSize. The name is for the reader only and is not kept.
    FixedSizePool(bool registerBySize, const char* name, int32_t elementSize, int32_t initialCount,
                  int32_t growCount, int32_t heapId);
    // Frees every chunk and leaves the registries; elements still out become invalid.
    ~FixedSizePool();
    FixedSizePool(const FixedSizePool&) = delete;
    FixedSizePool& operator=(const FixedSizePool&) = delete;

    // An element, from the newest chunk with room; null when a new chunk's storage (or the
    // pool's record of it) cannot be had. The tag names the caller for diagnostics and is not kept.
    void* Alloc(const char* tag = nullptr);
    // Takes an element back: true when it lay in one of the chunks (or, for a pool that does
    // not grow, was given to the engine heap); false, changing nothing, when a growing pool
    // does not own it.
    bool Free(void* element);

    // Frees every entirely free chunk except the one at the head of the list.
    void ReleaseEmptyChunks();
    // ReleaseEmptyChunks on every pool, in order of creation.
    static void ReleaseAllEmptyChunks();

    // The first size-class pool whose element size is at least `size` and whose element
    // alignment is at least `alignment` (a power of two). Null when none fits (sizes above
    // 768, alignments above 32 or not a power of two). Callers look the pool up once and
    // keep the pointer. Builds the size-class pools on first use.
    static FixedSizePool* ForSize(uint64_t size, uint64_t alignment = 1);

    // Sums over the chunks.
    uint64_t GetCapacityBytes() const;
    uint64_t GetUsedBytes() const;
    int32_t GetChunkCount() const;

    int32_t GetElementSize() const { return mElementSize; }
    // Alignment that every element has: the largest power of two dividing the element size,
    // at most 32.
    uint64_t GetElementAlignment() const;
    int32_t GetInitialCount() const { return mInitialCount; }
    int32_t GetGrowCount() const { return mGrowCount; }
    int32_t GetHeapId() const { return mHeapId; }

    // Where the calling thread's cache of this pool's elements stands (tests and statistics).
    int32_t GetThreadCachedCount() const;

    // One thread's cached elements of one pool (defined with the pool).
    struct ThreadCacheSlot;

private:
    // The grown chunks by address: granules of the address space, each of which at most two
    // grown chunks overlap (a granule is no larger than a grown chunk), in an open-addressed
    // table that Free reads without the lock. Entries may name retired chunks, which own
    // nothing; tables replaced by larger ones stay until the pool goes, for readers still on them.
    struct ChunkTable;
    // The chunks with free elements, as a heap with the newest on top.
    struct RoomHeap {
        Chunk** mpChunks = nullptr;
        int32_t mCount = 0;
        int32_t mCapacity = 0;
    };

    void Register(bool bySize);
    void Unregister();
    Chunk* FindChunk(const void* element) const;
    void* AllocLocked();
    void* AllocFromRoom();
    Chunk* GrowLocked();
    bool ReserveForChunk();
    void AddGrownChunk(Chunk* chunk);
    bool RebuildTable();
    bool GrowRoom();
    void AddRoom(Chunk* chunk);
    void RemoveRoom(Chunk* chunk);
    void RoomUp(int32_t index);
    void RoomDown(int32_t index);
    void PlaceRoom(int32_t index, Chunk* chunk);
    void ReturnToChunk(Chunk* chunk, void* element);
    void FreeToChunk(Chunk* chunk, void* element);
    void* RefillAndAlloc(ThreadCacheSlot& slot);
    void FlushHalf(ThreadCacheSlot& slot);
    void FlushAll(ThreadCacheSlot& slot);
    ThreadCacheSlot* GetThreadSlot(bool create);
    static void FlushThreadCaches(struct ThreadCaches* caches);
    friend struct ThreadCaches;


    // Read by every allocation and free, from every thread: kept off the lock's cache line,
    // which each refill and flush of a thread cache writes.
    std::atomic<Chunk*> mpChunks{nullptr};
    // The pool's slot in every thread's cache table (-1: the pool has no thread caches) and an
    // id no other pool ever has, so that a slot left over from a destroyed pool is not used.
    int32_t mCacheIndex = -1;
    uint64_t mCacheId = 0;
    int32_t mElementSize;
    int32_t mInitialCount;
    int32_t mGrowCount;
    int32_t mHeapId;
    bool mbRegisteredBySize = false;
    FixedSizePool* mpOlder = nullptr;
    FixedSizePool* mpNewer = nullptr;
    FixedSizePool* mpPrevBySize = nullptr;
    FixedSizePool* mpNextBySize = nullptr;
    // The first chunk, looked at before the table (it is not in it), and the table.
    Chunk* mpFirst = nullptr;
    std::atomic<ChunkTable*> mpTable{nullptr};
    uint32_t mGranuleShift = 0;
    alignas(64) mutable CriticalSection mLock{4000};
    Chunk* mpRetired = nullptr;  // chunks whose storage went back, deleted with the pool
    ChunkTable* mpOldTables = nullptr;  // tables replaced, deleted with the pool
    RoomHeap mRoom;
    uint64_t mNextSequence = 0;
    int32_t mLiveChunks = 0;
};
