/*
 * Builds the two process-wide allocators in static storage and publishes them through atomic
 * pointers. Setup and Teardown change those pointers under one lock, while the getters read them
 * without it and may return null.
 */
#include "core/memory/KVAllocator.h"

#include <atomic>
#include <new>

#include "core/memory/EngineHeap.h"
#include "core/memory/KVAllocator_AsyncHeap.h"
#include "core/threads/ThreadData.h"
#include "core/threads/ThreadScratch.h"
#include "os/sync/CriticalSection.h"

namespace {

// The instances live in static storage: making them must not depend on the heap they serve.
alignas(KVAllocator_Default) unsigned char gDefaultStorage[sizeof(KVAllocator_Default)];
alignas(KVAllocator_AsyncHeap) unsigned char gAsyncHeapStorage[sizeof(KVAllocator_AsyncHeap)];
constinit std::atomic<KVAllocator*> gpDefault{nullptr};
constinit std::atomic<KVAllocator*> gpAsyncHeap{nullptr};
constinit CriticalSection gLifeLock;

}  // namespace

void* KVAllocator_Default::Alloc(int32_t size, uint32_t alignment) {
    // Must precede the cast below, which would turn -1 into 2^64 - 1 bytes.
    if (size < 0)
        return nullptr;
    return EngineHeap::AllocFromHeap(eHeap_All, uint64_t(size), alignment);
}

void KVAllocator_Default::Free(void* block) { EngineHeap::Free(block); }

void KVAllocator::Setup() {
    if (ThreadData::GetCurrent() != nullptr)
        ThreadScratch::Create(kMainScratchSize);  // keeps a block the thread already has
    CriticalSectionGuard life(gLifeLock);
    // Relaxed is enough here because the lock orders all writers; the release store pairs with the
    // acquire load in GetDefault, so a reader sees a fully built object.
    if (gpDefault.load(std::memory_order_relaxed) == nullptr)
        gpDefault.store(new (gDefaultStorage) KVAllocator_Default, std::memory_order_release);
    if (gpAsyncHeap.load(std::memory_order_relaxed) == nullptr)
        gpAsyncHeap.store(new (gAsyncHeapStorage) KVAllocator_AsyncHeap, std::memory_order_release);
}

void KVAllocator::Teardown() {
    CriticalSectionGuard life(gLifeLock);
    // Unpublished before it is destroyed, so later getters return null; pointers fetched earlier
    // dangle. Only the destructor runs, as the storage is static and a later Setup can build in it
    // again.
    if (KVAllocator* allocator = gpDefault.exchange(nullptr, std::memory_order_acq_rel))
        allocator->~KVAllocator();
    if (KVAllocator* allocator = gpAsyncHeap.exchange(nullptr, std::memory_order_acq_rel))
        allocator->~KVAllocator();
}

KVAllocator* KVAllocator::GetDefault() { return gpDefault.load(std::memory_order_acquire); }

KVAllocator* KVAllocator::GetAsyncHeap() { return gpAsyncHeap.load(std::memory_order_acquire); }
