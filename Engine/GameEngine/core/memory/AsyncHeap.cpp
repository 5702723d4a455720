#include "core/memory/AsyncHeap.h"

#include "core/memory/EngineHeap.h"
#include "core/tlsf/TlsfBlockCache.h"
#include "core/tlsf/TlsfHeap.h"
#include "os/sync/CriticalSection.h"

namespace {

constexpr uint64_t kMaxRequest = 1ull << 32;
constexpr uint64_t kMaxAlignment = 1ull << 30;
constexpr float kNearlyFullFraction = 0.9f;

// Bytes of small blocks one thread may keep for reuse without the lock.
constexpr uint64_t kThreadCacheBytes = 64 * 1024;

// Constant-initialised; the lock outlives every Create/Destroy cycle, so a late call after
// Destroy finds "no heap" instead of a dead lock. Small blocks outside groups are freed into
// and taken from the threads' caches without the lock; the heap's used bytes include the
// cached blocks, which the figures for callers leave out.
class AsyncHeapState final : public TlsfBlockCache {
public:
    constexpr AsyncHeapState() : TlsfBlockCache(mLock, kThreadCacheBytes, TlsfHeap::kBlockOverhead) {}

    CriticalSection mLock{4000};
    bool mbCreated = false;
    TlsfHeap mHeap;
    void* mpArea = nullptr;
    uint64_t mPeakUsed = 0;
    uint64_t mOverflowBytes = 0;
    uint64_t mPeakOverflow = 0;

    void* TakeLocked(size_t size) override {
        void* raw = mHeap.Alloc(size);
        if (raw != nullptr && mHeap.GetUsedBytes() > mPeakUsed)
            mPeakUsed = mHeap.GetUsedBytes();
        return raw;
    }
    void GiveLocked(void* raw) override { mHeap.Free(raw); }

    // The used bytes of the blocks callers hold. Lock held.
    uint64_t ClientUsedLocked() const {
        const uint64_t used = mHeap.GetUsedBytes();
        const uint64_t cached = CachedBytesLocked();
        return used > cached ? used - cached : 0;  // cache counts are read without their threads
    }
};
constinit AsyncHeapState gState;

bool IsAsyncHeapPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Places the user pointer and header in `raw` and links the block at the front of `group`.
// Lock held when there is a group.
void* AsyncHeap::Place(void* raw, uint64_t total, uint64_t alignment, AsyncHeapGroup* group) {
    const uintptr_t user =
        (reinterpret_cast<uintptr_t>(raw) + alignment + kHeaderSize - 1) & ~static_cast<uintptr_t>(alignment - 1);
    AsyncHeapBlockHeader* header = reinterpret_cast<AsyncHeapBlockHeader*>(user - kHeaderSize);
    header->mpNext = nullptr;
    header->mpPrev = nullptr;
    header->mpGroup = group;
    header->mpRaw = raw;
    header->mTotal = total;
    if (group != nullptr) {
        header->mpNext = group->mpFirst;
        if (group->mpFirst != nullptr)
            group->mpFirst->mpPrev = header;
        else
            group->mpLast = header;
        group->mpFirst = header;
        ++group->mCount;
    }
    return reinterpret_cast<void*>(user);
}

bool AsyncHeap::Create() {
    CriticalSectionGuard guard(gState.mLock);
    if (gState.mbCreated)
        return true;
    void* area = EngineHeap::AllocAligned(kAreaSize, HeapAllocDesc{eHeap_All, 32});
    if (area == nullptr)
        return false;
    if (!gState.mHeap.Init(eHeap_GP1, area, static_cast<char*>(area) + kAreaSize)) {
        EngineHeap::Free(area);
        gState.mHeap = TlsfHeap();
        return false;
    }
    gState.mpArea = area;
    gState.Open(area, static_cast<char*>(area) + kAreaSize);
    gState.mPeakUsed = gState.mHeap.GetUsedBytes();
    gState.mOverflowBytes = 0;
    gState.mPeakOverflow = 0;
    gState.mbCreated = true;
    return true;
}

void AsyncHeap::Destroy() {
    CriticalSectionGuard guard(gState.mLock);
    if (!gState.mbCreated)
        return;
    gState.Close();
    EngineHeap::Free(gState.mpArea);
    gState.mpArea = nullptr;
    gState.mHeap = TlsfHeap();
    gState.mbCreated = false;
}

bool AsyncHeap::Exists() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mbCreated;
}

bool AsyncHeap::IsNearlyFull() {
    CriticalSectionGuard guard(gState.mLock);
    if (!gState.mbCreated || gState.mOverflowBytes != 0)
        return true;
    return static_cast<float>(gState.ClientUsedLocked()) / static_cast<float>(gState.mHeap.GetSize()) >
           kNearlyFullFraction;
}

void* AsyncHeap::Alloc(AsyncHeapGroup* group, uint64_t size, uint64_t alignment) {
    if (!IsAsyncHeapPowerOfTwo(alignment) || alignment > kMaxAlignment || size > kMaxRequest)
        return nullptr;
    const uint64_t total = size + alignment + kHeaderSize - 1;
    // A block outside any group needs no lock when this thread has one of its size.
    if (group == nullptr) {
        if (void* raw = gState.TryAlloc(total))
            return Place(raw, total, alignment, nullptr);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            CriticalSectionGuard guard(gState.mLock);
            if (!gState.mbCreated)
                return nullptr;
            void* raw = group == nullptr ? gState.AllocLocked(total) : gState.TakeLocked(total);
            if (raw != nullptr)
                return Place(raw, total, alignment, group);
        }
        // Blocks this thread keeps may make the room; other threads keep at most their bound.
        if (!gState.FlushThisThread())
            break;
    }
    // The area is full: the engine heap's lock is taken outside ours on this path.
    void* raw = EngineHeap::Alloc(total, 16);
    if (raw == nullptr)
        return nullptr;
    CriticalSectionGuard guard(gState.mLock);
    if (!gState.mbCreated) {  // destroyed meanwhile
        EngineHeap::Free(raw);
        return nullptr;
    }
    gState.mOverflowBytes += total;
    if (gState.mOverflowBytes > gState.mPeakOverflow)
        gState.mPeakOverflow = gState.mOverflowBytes;
    return Place(raw, total, alignment, group);
}

void AsyncHeap::Free(void* block) {
    if (block == nullptr)
        return;
    // A block of a group is unlinked under the lock; others may stay with this thread. After
    // Destroy nothing of a block is read.
    if (gState.IsOpen()) {
        const AsyncHeapBlockHeader* header = HeaderOf(block);
        if (header->mpGroup == nullptr && gState.TryFree(header->mpRaw))
            return;
    }
    CriticalSectionGuard guard(gState.mLock);
    if (!gState.mbCreated)
        return;
    AsyncHeapBlockHeader* header = HeaderOf(block);
    if (AsyncHeapGroup* group = header->mpGroup) {
        if (header->mpPrev != nullptr)
            header->mpPrev->mpNext = header->mpNext;
        else
            group->mpFirst = header->mpNext;
        if (header->mpNext != nullptr)
            header->mpNext->mpPrev = header->mpPrev;
        else
            group->mpLast = header->mpPrev;
        --group->mCount;
    }
    void* raw = header->mpRaw;
    if (gState.mHeap.Contains(raw)) {
        gState.GiveLocked(raw);
        return;
    }
    // Order: asynchronous heap's lock, then the engine heap's.
    gState.mOverflowBytes -= header->mTotal;
    EngineHeap::Free(raw);
}

AsyncHeapBlockHeader* AsyncHeap::HeaderOf(void* block) {
    return reinterpret_cast<AsyncHeapBlockHeader*>(static_cast<char*>(block) - kHeaderSize);
}

bool AsyncHeap::AreaContains(const void* block) {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mHeap.Contains(block);
}

uint64_t AsyncHeap::GetUsedBytes() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.ClientUsedLocked();
}

uint64_t AsyncHeap::GetPeakUsedBytes() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mPeakUsed;
}

uint64_t AsyncHeap::GetOverflowBytes() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mOverflowBytes;
}

uint64_t AsyncHeap::GetPeakOverflowBytes() {
    CriticalSectionGuard guard(gState.mLock);
    return gState.mPeakOverflow;
}

void* AsyncHeapGroup::Alloc(uint64_t size, uint64_t alignment) {
    return AsyncHeap::Alloc(this, size, alignment);
}

void AsyncHeapGroup::FreeAll() {
    CriticalSectionGuard guard(gState.mLock);
    if (!gState.mbCreated) {
        // The blocks went with the area; forget them.
        mCount = 0;
        mpFirst = mpLast = nullptr;
        return;
    }
    // The lock is recursive: each Free takes it again.
    while (mCount > 0 && mpFirst != nullptr)
        AsyncHeap::Free(reinterpret_cast<char*>(mpFirst) + AsyncHeap::kHeaderSize);
}

int32_t AsyncHeapGroup::GetCount() const {
    CriticalSectionGuard guard(gState.mLock);
    return mCount;
}

void* AsyncHeapGroup::GetFirst() const {
    CriticalSectionGuard guard(gState.mLock);
    return mpFirst != nullptr ? reinterpret_cast<char*>(mpFirst) + AsyncHeap::kHeaderSize : nullptr;
}

void* AsyncHeapGroup::GetLast() const {
    CriticalSectionGuard guard(gState.mLock);
    return mpLast != nullptr ? reinterpret_cast<char*>(mpLast) + AsyncHeap::kHeaderSize : nullptr;
}
