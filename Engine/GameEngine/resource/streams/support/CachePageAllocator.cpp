/*
 * Recycles pages of one size through a list whose links are stored in the free pages themselves.
 * Alloc pops the head and Free pushes onto it under the lock; the engine heap is used when the
 * list is empty. Pages still held by callers are not on the list, so destruction does not free
 * them.
 */
#include "resource/streams/support/CachePageAllocator.h"

#include <atomic>

#include "core/memory/EngineHeap.h"

namespace {
std::atomic<CachePageAllocator*> gpGlobal{nullptr};
constexpr uint64_t kPageAlignment = 8;
}  // namespace

CachePageAllocator::~CachePageAllocator() {
    Trim(~0ull);
}

void* CachePageAllocator::Alloc(int32_t size, uint32_t) {
    if (size < 0 || uint32_t(size) > kPageSize)
        return nullptr;
    {
        CriticalSectionGuard guard(mLock);
        if (FreePage* page = mpFirstFree) {
            mpFirstFree = page->mpNext;
            if (mpFirstFree)
                mpFirstFree->mpPrev = nullptr;
            --mFreeCount;
            return page;
        }
    }
    // A full page is taken whatever the size asked for, since Free may later hand it to a larger
    // request.
    return EngineHeap::Alloc(kPageSize, kPageAlignment);
}

void CachePageAllocator::Free(void* block) {
    if (!block)
        return;
    FreePage* page = static_cast<FreePage*>(block);
    CriticalSectionGuard guard(mLock);
    page->mpPrev = nullptr;
    page->mpNext = mpFirstFree;
    if (mpFirstFree)
        mpFirstFree->mpPrev = page;
    mpFirstFree = page;
    ++mFreeCount;
}

void CachePageAllocator::Trim(uint64_t bytes) {
    // Whole pages are freed, so 0x80001 bytes cost two. The lock is retaken per page and not held
    // during the heap call.
    uint64_t freed = 0;
    while (freed < bytes) {
        FreePage* page = nullptr;
        {
            CriticalSectionGuard guard(mLock);
            page = mpFirstFree;
            if (!page)
                return;
            mpFirstFree = page->mpNext;
            if (mpFirstFree)
                mpFirstFree->mpPrev = nullptr;
            --mFreeCount;
        }
        EngineHeap::Free(page);
        freed += kPageSize;
    }
}

int32_t CachePageAllocator::GetFreePageCount() const {
    CriticalSectionGuard guard(mLock);
    return mFreeCount;
}

void CachePageAllocator::CreateGlobal() {
    if (gpGlobal.load())
        return;
    CachePageAllocator* allocator = new CachePageAllocator();
    CachePageAllocator* expected = nullptr;
    // When two threads race, the loser deletes its own instance.
    if (allocator && !gpGlobal.compare_exchange_strong(expected, allocator))
        delete allocator;
}

void CachePageAllocator::DestroyGlobal() {
    delete gpGlobal.exchange(nullptr);
}

CachePageAllocator* CachePageAllocator::GetGlobal() {
    return gpGlobal.load();
}
