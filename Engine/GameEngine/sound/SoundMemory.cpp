/*
 * Serves the back end's memory requests from a TLSF heap laid over one block of the engine heap,
 * with each use of that heap made under the pool's lock. Initialize must succeed before Alloc or
 * Realloc can give out blocks, and Shutdown gives the whole block back at once. Alloc is a Realloc
 * of null, so the rules for size and exhaustion sit in one place.
 */
#include "sound/SoundMemory.h"

#include <atomic>

#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/HeapTypes.h"
#include "core/tlsf/TlsfHeap.h"
#include "os/sync/CriticalSection.h"

namespace {

struct SoundPool {
    CriticalSection mLock;
    void* mpPool = nullptr;
    TlsfHeap mTlsf;
};

SoundPool gPool;
// Atomic because it is read and cleared without the pool's lock.
std::atomic<bool> gAllocationFailed{false};

}  // namespace

bool SoundMemory::Initialize() {
    CriticalSectionGuard guard(gPool.mLock);
    if (gPool.mpPool != nullptr)
        return true;
    HeapAllocDesc desc;
    desc.mAlignment = kPoolAlignment;
    void* pool = EngineHeap::AllocAligned(kPoolSize, desc);
    if (pool == nullptr) {
        ConsolePrintf("Sound memory: no memory for the %u-byte pool\n", static_cast<unsigned>(kPoolSize));
        return false;
    }
    gPool.mTlsf = TlsfHeap();
    if (!gPool.mTlsf.Init(0, pool, static_cast<char*>(pool) + kPoolSize)) {
        EngineHeap::Free(pool);
        return false;
    }
    // Set last, once the heap is ready, so that a non-null mpPool means a usable pool; after a
    // failed Init a later call can try again.
    gPool.mpPool = pool;
    return true;
}

void SoundMemory::Shutdown() {
    CriticalSectionGuard guard(gPool.mLock);
    EngineHeap::Free(gPool.mpPool);
    gPool.mpPool = nullptr;
    // A fresh heap no longer covers the returned range, so Contains turns away a late Free or
    // Realloc of an old block.
    gPool.mTlsf = TlsfHeap();
}

bool SoundMemory::IsInitialized() {
    CriticalSectionGuard guard(gPool.mLock);
    return gPool.mpPool != nullptr;
}

void* SoundMemory::Alloc(uint64_t size) {
    return Realloc(nullptr, size);
}

void* SoundMemory::Realloc(void* block, uint64_t size) {
    CriticalSectionGuard guard(gPool.mLock);
    // A block from elsewhere (or from a pool since returned) is never handed to the pool.
    if (block != nullptr && !gPool.mTlsf.Contains(block))
        return nullptr;
    if (size == 0) {
        gPool.mTlsf.Free(block);
        return nullptr;
    }
    if (gPool.mpPool == nullptr)
        return nullptr;
    void* result = block != nullptr ? gPool.mTlsf.Realloc(block, size) : gPool.mTlsf.Alloc(size);
    // Only a refusal by an existing pool raises the flag; a missing pool, a foreign block or a
    // size of 0 has returned above.
    if (result == nullptr)
        SetAllocationFailed();
    return result;
}

void SoundMemory::Free(void* block) {
    CriticalSectionGuard guard(gPool.mLock);
    if (gPool.mTlsf.Contains(block))
        gPool.mTlsf.Free(block);
}

uint64_t SoundMemory::GetUsedBytes() {
    CriticalSectionGuard guard(gPool.mLock);
    return gPool.mpPool != nullptr ? gPool.mTlsf.GetUsedBytes() : 0;
}

void SoundMemory::SetAllocationFailed() { gAllocationFailed.store(true); }
void SoundMemory::ClearAllocationFailed() { gAllocationFailed.store(false); }
bool SoundMemory::HasAllocationFailed() { return gAllocationFailed.load(); }
