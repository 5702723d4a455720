#pragma once
// Hands out 512 KiB pages from a free list and keeps freed pages for reuse; one global
// instance backs in-memory copies of whole files. Thread-safe.
#include <cstdint>

#include "core/memory/KVAllocator.h"
#include "os/sync/CriticalSection.h"

class CachePageAllocator final : public KVAllocator {
public:
    static constexpr uint32_t kPageSize = 0x80000;

    CachePageAllocator() = default;
    // Frees every free page.
    ~CachePageAllocator() override;

    // A page from the free list, else a new one from the engine heap. Sizes above a page give
    // null; size and alignment are otherwise ignored.
    void* Alloc(int32_t size, uint32_t alignment) override;
    // Puts the page at the head of the free list.
    void Free(void* block) override;
    // Frees pages from the free list until at least `bytes` were freed or none is left.
    void Trim(uint64_t bytes);
    int32_t GetFreePageCount() const;

    // The global instance: made by CreateGlobal (no-op when it exists) and destroyed by
    // DestroyGlobal; GetGlobal returns null outside that span.
    static void CreateGlobal();
    static void DestroyGlobal();
    static CachePageAllocator* GetGlobal();

private:
    struct FreePage {
        FreePage* mpNext;
        FreePage* mpPrev;
    };

    mutable CriticalSection mLock;
    FreePage* mpFirstFree = nullptr;
    int32_t mFreeCount = 0;
};
