#include "core/tlsf/TlsfBlockCache.h"

#include <cstring>

#include "core/memory/AsanPoison.h"
#include "core/threads/ThreadCacheList.h"
#include "core/tlsf/Tlsf.h"

namespace {

// One list per 8-byte block size up to the largest cached one.
constexpr int kClassCount = static_cast<int>(TlsfBlockCache::kMaxCachedBlockSize / Tlsf::kAlignSize) + 1;
// Areas with thread caches at once (the string heap and the asynchronous heap).
constexpr int kMaxAreas = 4;
// Blocks taken from the area per refill: at most this many, and at most a quarter of what a
// thread may keep.
constexpr uint64_t kMaxBatch = 32;

int ClassOf(size_t blockSize) { return static_cast<int>(blockSize / Tlsf::kAlignSize); }

// A cached block holds the next block of its list in its first bytes.
void* NextOf(const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

}  // namespace

// One thread's blocks of one area. Only the thread writes it; the counted bytes are read by
// the area's statistics.
struct TlsfBlockCache::Slot {
    std::atomic<uint64_t> mAreaId{0};
    std::atomic<uint64_t> mCountedBytes{0};
    uint64_t mBlockBytes = 0;  // block sizes kept, against the thread's bound
    void* mpHeads[kClassCount] = {};
};

// One thread's slots, on the registry's list from its first cached block until it ends.
struct TlsfBlockCache::ThreadCaches {
    ThreadCaches* mpPrev = nullptr;
    ThreadCaches* mpNext = nullptr;
    Slot mSlots[kMaxAreas];

    static void OnThreadEnd(ThreadCaches* caches) { TlsfBlockCache::FlushThreadCaches(caches); }
};

namespace {

// Lock order: an area owner's lock, then the registry's.
struct Registry {
    CriticalSection mLock{4000};
    TlsfBlockCache* mpAreas[kMaxAreas] = {};
    uint64_t mIds[kMaxAreas] = {};
    uint64_t mNextId = 1;
    TlsfBlockCache::ThreadCaches* mpThreads = nullptr;
};
constinit Registry gBlockCacheRegistry;

}  // namespace

bool TlsfBlockCache::Open(const void* start, const void* end) {
    CriticalSectionGuard guard(gBlockCacheRegistry.mLock);
    for (int i = 0; i < kMaxAreas; ++i) {
        if (gBlockCacheRegistry.mpAreas[i] != nullptr)
            continue;
        gBlockCacheRegistry.mpAreas[i] = this;
        gBlockCacheRegistry.mIds[i] = gBlockCacheRegistry.mNextId++;
        mStart.store(reinterpret_cast<uintptr_t>(start), std::memory_order_relaxed);
        mEnd.store(reinterpret_cast<uintptr_t>(end), std::memory_order_relaxed);
        mSlotIndex.store(i, std::memory_order_relaxed);
        mId.store(gBlockCacheRegistry.mIds[i], std::memory_order_release);
        return true;
    }
    return false;
}

void TlsfBlockCache::Close() {
    CriticalSectionGuard guard(gBlockCacheRegistry.mLock);
    const int32_t index = mSlotIndex.load(std::memory_order_relaxed);
    if (index < 0)
        return;
    mId.store(0, std::memory_order_release);
    mStart.store(0, std::memory_order_relaxed);
    mEnd.store(0, std::memory_order_relaxed);
    mSlotIndex.store(-1, std::memory_order_relaxed);
    gBlockCacheRegistry.mpAreas[index] = nullptr;
    gBlockCacheRegistry.mIds[index] = 0;
}

TlsfBlockCache::Slot* TlsfBlockCache::ThisThreadSlot(bool create) {
    const uint64_t id = mId.load(std::memory_order_acquire);
    if (id == 0)
        return nullptr;
    ThreadCaches* caches = ThreadCacheList<ThreadCaches>::ForThisThread(create, gBlockCacheRegistry.mLock, gBlockCacheRegistry.mpThreads);
    if (caches == nullptr)
        return nullptr;
    Slot& slot = caches->mSlots[mSlotIndex.load(std::memory_order_relaxed)];
    if (slot.mAreaId.load(std::memory_order_relaxed) != id) {
        // Left by an area that was closed, blocks and all.
        for (void*& head : slot.mpHeads)
            head = nullptr;
        slot.mBlockBytes = 0;
        slot.mCountedBytes.store(0, std::memory_order_relaxed);
        slot.mAreaId.store(id, std::memory_order_relaxed);
    }
    return &slot;
}

void* TlsfBlockCache::TryAlloc(size_t size) {
    if (size == 0 || size > kMaxCachedBlockSize)
        return nullptr;
    Slot* slot = ThisThreadSlot(false);
    if (slot == nullptr)
        return nullptr;
    const size_t blockSize = Tlsf::BlockSizeFor(size);
    void*& head = slot->mpHeads[ClassOf(blockSize)];
    void* block = head;
    if (block == nullptr)
        return nullptr;
    AsanUnpoison(block, blockSize);
    head = NextOf(block);
    slot->mBlockBytes -= blockSize;
    slot->mCountedBytes.store(slot->mCountedBytes.load(std::memory_order_relaxed) - (blockSize + mCountedOverhead),
                              std::memory_order_relaxed);
    return block;
}

void* TlsfBlockCache::AllocLocked(size_t size) {
    void* first = TakeLocked(size);
    if (first == nullptr || size == 0 || size > kMaxCachedBlockSize)
        return first;
    Slot* slot = ThisThreadSlot(true);
    if (slot == nullptr)
        return first;
    const size_t blockSize = Tlsf::BlockSizeFor(size);
    uint64_t count = mThreadBytes / 4 / blockSize;
    if (count > kMaxBatch)
        count = kMaxBatch;
    void*& head = slot->mpHeads[ClassOf(blockSize)];
    uint64_t taken = 0;
    for (; taken < count && slot->mBlockBytes + blockSize <= mThreadBytes; ++taken) {
        void* block = TakeLocked(size);
        if (block == nullptr)
            break;
        if (Tlsf::GetBlockSize(block) != blockSize) {  // the rest of a free block too small to split
            GiveLocked(block);
            break;
        }
        AsanUnpoison(block, blockSize);
        SetNext(block, head);
        AsanPoison(block, blockSize);
        head = block;
        slot->mBlockBytes += blockSize;
    }
    slot->mCountedBytes.store(
        slot->mCountedBytes.load(std::memory_order_relaxed) + taken * (blockSize + mCountedOverhead),
        std::memory_order_relaxed);
    return first;
}

bool TlsfBlockCache::TryFree(void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (address < mStart.load(std::memory_order_relaxed) || address >= mEnd.load(std::memory_order_relaxed))
        return false;
    const size_t blockSize = Tlsf::GetBlockSize(block);
    if (blockSize > kMaxCachedBlockSize)
        return false;
    Slot* slot = ThisThreadSlot(true);
    if (slot == nullptr)
        return false;
    if (slot->mBlockBytes + blockSize > mThreadBytes)
        FlushSlot(*slot);
    void*& head = slot->mpHeads[ClassOf(blockSize)];
    AsanUnpoison(block, blockSize);
    SetNext(block, head);
    AsanPoison(block, blockSize);
    head = block;
    slot->mBlockBytes += blockSize;
    slot->mCountedBytes.store(slot->mCountedBytes.load(std::memory_order_relaxed) + blockSize + mCountedOverhead,
                              std::memory_order_relaxed);
    return true;
}

void TlsfBlockCache::FlushSlot(Slot& slot) {
    CriticalSectionGuard guard(mLock);
    // Closed meanwhile: the blocks went with the area.
    if (slot.mAreaId.load(std::memory_order_relaxed) == mId.load(std::memory_order_relaxed)) {
        for (void*& head : slot.mpHeads) {
            while (void* block = head) {
                AsanUnpoison(block, Tlsf::GetBlockSize(block));
                head = NextOf(block);
                GiveLocked(block);
            }
        }
    }
    for (void*& head : slot.mpHeads)
        head = nullptr;
    slot.mBlockBytes = 0;
    slot.mCountedBytes.store(0, std::memory_order_relaxed);
}

bool TlsfBlockCache::FlushThisThread() {
    Slot* slot = ThisThreadSlot(false);
    if (slot == nullptr || slot->mBlockBytes == 0)
        return false;
    FlushSlot(*slot);
    return true;
}

uint64_t TlsfBlockCache::CachedBytesLocked() const {
    const uint64_t id = mId.load(std::memory_order_relaxed);
    const int32_t index = mSlotIndex.load(std::memory_order_relaxed);
    if (id == 0 || index < 0)
        return 0;
    CriticalSectionGuard guard(gBlockCacheRegistry.mLock);
    uint64_t total = 0;
    for (const ThreadCaches* caches = gBlockCacheRegistry.mpThreads; caches != nullptr; caches = caches->mpNext) {
        const Slot& slot = caches->mSlots[index];
        if (slot.mAreaId.load(std::memory_order_relaxed) == id)
            total += slot.mCountedBytes.load(std::memory_order_relaxed);
    }
    return total;
}

void TlsfBlockCache::FlushThreadCaches(ThreadCaches* caches) {
    // Off the list first, under the registry's lock alone; then each area under its own lock
    // (the registry's lock is never held while an owner's lock is taken).
    TlsfBlockCache* areas[kMaxAreas];
    {
        CriticalSectionGuard guard(gBlockCacheRegistry.mLock);
        for (int i = 0; i < kMaxAreas; ++i)
            areas[i] = gBlockCacheRegistry.mpAreas[i];
        ThreadCacheList<ThreadCaches>::Unlink(caches, gBlockCacheRegistry.mpThreads);
    }
    for (int i = 0; i < kMaxAreas; ++i) {
        Slot& slot = caches->mSlots[i];
        if (areas[i] != nullptr && slot.mBlockBytes != 0)
            areas[i]->FlushSlot(slot);  // checks, under the area's lock, that it is still the slot's
    }
}
