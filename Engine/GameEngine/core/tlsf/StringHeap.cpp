#include "core/tlsf/StringHeap.h"

#include <atomic>
#include <cstdint>

#include "core/memory/AsanPoison.h"
#include "core/memory/EngineHeap.h"
#include "core/tlsf/StringAllocator.h"
#include "core/tlsf/Tlsf.h"
#include "core/tlsf/TlsfBlockCache.h"
#include "os/sync/CriticalSection.h"

namespace {

// Bytes of string buffers one thread may keep for reuse without the lock.
constexpr uint64_t kStringThreadCacheBytes = 16 * 1024;

// Constant-initialised: strings are built by static initialisers of any file, in any order,
// and freed during the teardown of globals. Small buffers are freed into and taken from the
// threads' caches without the lock; the area's counters include the cached blocks, which
// the figures for callers leave out.
class StringHeapState final : public TlsfBlockCache {
public:
    constexpr StringHeapState() : TlsfBlockCache(mLock, kStringThreadCacheBytes, 0) {}

    CriticalSection mLock{4000};
    // Set once under the lock; read without it to route a free.
    std::atomic<char*> mpArea{nullptr};
    Tlsf* mpControl = nullptr;
    uint64_t mAreaBytes = 0;  // blocks out of the area, cached ones included
    uint64_t mPeakBytes = 0;

    void* TakeLocked(size_t size) override {
        void* block = mpControl->Alloc(size);
        if (block == nullptr)
            return nullptr;
        mAreaBytes += Tlsf::GetBlockSize(block);
        if (mAreaBytes > mPeakBytes)
            mPeakBytes = mAreaBytes;
        return block;
    }
    void GiveLocked(void* block) override {
        const size_t blockSize = Tlsf::GetBlockSize(block);
        mAreaBytes -= blockSize;
        mpControl->Free(block);
        AsanPoison(block, blockSize);
    }
};
constinit StringHeapState gStringHeapState;

// Creates the area on first use; false when the engine heap cannot supply it (tried again
// on the next request). Lock held.
bool EnsureAreaLocked() {
    if (gStringHeapState.mpControl != nullptr)
        return true;
    char* area = static_cast<char*>(EngineHeap::AllocAligned(StringHeap::kAreaSize, HeapAllocDesc{eHeap_GP2, 32}));
    if (area == nullptr)
        return false;
    Tlsf* control = Tlsf::CreateWithPool(area, StringHeap::kAreaSize);
    if (control == nullptr) {
        EngineHeap::Free(area);
        return false;
    }
    gStringHeapState.mpControl = control;
    gStringHeapState.mpArea.store(area, std::memory_order_release);
    // All of the area is the allocator's until a block is handed out (Tlsf.cpp is built
    // without AddressSanitizer, so its own header reads and writes are not checked).
    AsanPoison(area, StringHeap::kAreaSize);
    gStringHeapState.Open(area, area + StringHeap::kAreaSize);
    return true;
}

// Only the bytes asked for are open; the rounding after them stays poisoned.
void* HandOut(void* block, uint64_t size) {
#if defined(PLAYHOST_ASAN)
    AsanUnpoison(block, size);
    AsanPoison(static_cast<char*>(block) + size, Tlsf::GetBlockSize(block) - size);
#else
    (void)size;
#endif
    return block;
}

// A block from the area, taking the lock; null when it has no room.
void* AllocFromArea(uint64_t size) {
    CriticalSectionGuard guard(gStringHeapState.mLock);
    if (!EnsureAreaLocked())
        return nullptr;
    void* block = gStringHeapState.AllocLocked(size);
    return block != nullptr ? HandOut(block, size) : nullptr;
}

}  // namespace

void* StringHeap::Alloc(uint64_t size) {
    if (void* block = gStringHeapState.TryAlloc(size))
        return HandOut(block, size);
    if (void* block = AllocFromArea(size))
        return block;
    // Blocks this thread keeps may make the room; other threads keep at most their bound.
    if (gStringHeapState.FlushThisThread()) {
        if (void* block = AllocFromArea(size))
            return block;
    }
    // Outside the lock: the overflow goes to the engine heap.
    return EngineHeap::AllocInHeap(size, eHeap_GP2Preferred);
}

void StringHeap::Free(void* block) {
    if (block == nullptr)
        return;
    if (!Contains(block)) {
        EngineHeap::Free(block);
        return;
    }
    if (gStringHeapState.TryFree(block))
        return;
    CriticalSectionGuard guard(gStringHeapState.mLock);
    gStringHeapState.GiveLocked(block);
}

bool StringHeap::Contains(const void* block) {
    const uintptr_t area = reinterpret_cast<uintptr_t>(gStringHeapState.mpArea.load(std::memory_order_acquire));
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    return area != 0 && p >= area && p - area < kAreaSize;
}

uint64_t StringHeap::GetBytesInUse() {
    CriticalSectionGuard guard(gStringHeapState.mLock);
    const uint64_t cached = gStringHeapState.CachedBytesLocked();  // read without the caching threads
    return gStringHeapState.mAreaBytes > cached ? gStringHeapState.mAreaBytes - cached : 0;
}

uint64_t StringHeap::GetPeakBytes() {
    CriticalSectionGuard guard(gStringHeapState.mLock);
    return gStringHeapState.mPeakBytes;
}

void* StringAllocator::Allocate(size_t size) {
    return StringHeap::Alloc(size);
}

void StringAllocator::Deallocate(void* block, size_t) {
    StringHeap::Free(block);
}
