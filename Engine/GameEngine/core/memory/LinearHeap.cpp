/*
 * Serves aligned blocks by advancing an offset through a singly linked chain of pages.
 * AllocFromNextPage takes over when the inline path in the header declines, walking to later pages
 * and adding one at the end of the chain. A scope record is itself placed on the heap and
 * remembers the earlier position, so popping or resetting only moves the position back.
 * Destructors must run before that or before pages are freed, because the wrappers and scope
 * records live in the same memory.
 */
#include "core/memory/LinearHeap.h"

#include "core/memory/EngineHeap.h"

namespace {

// Must not be lower than the header's kInlineAlignment, whose inline path rounds offsets and
// relies on the pages for the rest.
constexpr uint32_t kPageAlignment = 32;

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Offset within `page` at which a block aligned to `alignment` starts, at or after `offset`.
// Pages start 32-aligned, so for alignments up to 32 this is the offset rounded up; larger
// alignments are taken from the address itself.
uint64_t AlignedOffset(LinearHeap::Page* page, int32_t offset, uint32_t alignment) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(page->GetData());
    // With data at 0x1020, offset 10 and alignment 64, the address rounds up to 0x1040 and the
    // result is 32; rounding the offset alone would give 64, which is misaligned.
    const uintptr_t address = (base + uintptr_t(offset) + alignment - 1) & ~uintptr_t(alignment - 1);
    return uint64_t(address - base);
}

}  // namespace

LinearHeap::LinearHeap(int32_t pageSize, int32_t heapId) : mPageSize(pageSize > 0 ? pageSize : 1), mHeapId(heapId) {}

LinearHeap::~LinearHeap() { FreeAllPages(); }

void* LinearHeap::AllocFromNextPage(int32_t size, uint32_t alignment) {
    if (size < 0 || !IsPowerOfTwo(alignment))
        return nullptr;
    // A fresh page must hold the block even when a large alignment pads its start.
    const int64_t padding = alignment > kPageAlignment ? int64_t(alignment - kPageAlignment) : 0;
    // Summed in 64 bits so a size near INT32_MAX cannot overflow. For example, 100 bytes at
    // alignment 256 need 224 bytes of padding, so minSize is 324.
    if (int64_t(size) + padding > INT32_MAX)
        return nullptr;
    const int32_t minSize = int32_t(size + padding);

    Page* page = mpCurrentPage;
    int32_t offset = mCurrentOffset;
    if (page == nullptr) {
        page = mpFirstPage != nullptr ? mpFirstPage : NextPage(nullptr, minSize);
        offset = 0;
    }
    // Ends at the latest with a page made by NextPage, as minSize guarantees a fit there. Existing
    // pages that are too small are passed over, and their remaining bytes stay unused until a
    // rewind.
    while (page != nullptr) {
        const uint64_t aligned = AlignedOffset(page, offset, alignment);
        if (aligned + uint64_t(size) <= uint64_t(page->mSize)) {
            // The position changes only on success, so a failed allocation leaves it where it was.
            mpCurrentPage = page;
            mCurrentOffset = int32_t(aligned + uint64_t(size));
            return page->GetData() + aligned;
        }
        page = NextPage(page, minSize);
        offset = 0;
    }
    return nullptr;
}

LinearHeap::Page* LinearHeap::NextPage(Page* page, int32_t minSize) {
    if (page != nullptr && page->mpNext != nullptr)
        return page->mpNext;
    Page* fresh = AllocatePage(minSize);
    if (fresh == nullptr)
        return nullptr;
    // A null `page` is passed only while the chain is empty; otherwise this would lose the
    // existing pages.
    if (page == nullptr)
        mpFirstPage = fresh;
    else
        page->mpNext = fresh;
    return fresh;
}

LinearHeap::Page* LinearHeap::AllocatePage(int32_t minSize) {
    if (minSize < 0)
        return nullptr;
    const int32_t usable = minSize > mPageSize ? minSize : mPageSize;
    void* block = EngineHeap::AllocFromHeap(mHeapId, uint64_t(usable) + sizeof(Page), kPageAlignment);
    if (block == nullptr)
        return nullptr;
    Page* page = new (block) Page;
    page->mSize = usable;
    page->mIndex = mPageCount;
    ++mPageCount;
    mTotalPageBytes += usable;
    return page;
}

void LinearHeap::LinkObject(ObjWrapperBase* wrapper) {
    wrapper->mpNext = mpScope->mpObjects;
    mpScope->mpObjects = wrapper;
    ++mpScope->mObjectCount;
}

void LinearHeap::DestroyObjects(Scope& scope) {
    // Wrappers live on the pages, so walk them before any page goes.
    ObjWrapperBase* wrapper = scope.mpObjects;
    scope.mpObjects = nullptr;
    scope.mObjectCount = 0;
    while (wrapper != nullptr) {
        // Read before the destructor ends the wrapper's lifetime.
        ObjWrapperBase* next = wrapper->mpNext;
        wrapper->~ObjWrapperBase();
        wrapper = next;
    }
}

bool LinearHeap::PushScope() {
    // Taken before the record is allocated, so popping also gives back the record's own bytes. A
    // null page here means the heap had none yet, and PopScope then rewinds to the start of the
    // first page.
    Page* savedPage = mpCurrentPage;
    const int32_t savedOffset = mCurrentOffset;
    void* block = Alloc(int32_t(sizeof(Scope)), alignof(Scope));
    if (block == nullptr)
        return false;
    Scope* scope = new (block) Scope;
    scope->mpSavedPage = savedPage;
    scope->mSavedOffset = savedOffset;
    scope->mpOuter = mpScope;
    mpScope = scope;
    return true;
}

void LinearHeap::PopScope() {
    Scope* scope = mpScope;
    if (scope->mpOuter == nullptr)
        return;
    DestroyObjects(*scope);
    mpCurrentPage = scope->mpSavedPage != nullptr ? scope->mpSavedPage : mpFirstPage;
    mCurrentOffset = scope->mpSavedPage != nullptr ? scope->mSavedOffset : 0;
    mpScope = scope->mpOuter;
    scope->~Scope();
}

int32_t LinearHeap::GetScopeDepth() const {
    int32_t depth = 0;
    for (const Scope* scope = mpScope; scope->mpOuter != nullptr; scope = scope->mpOuter)
        ++depth;
    return depth;
}

void LinearHeap::FreeAllPages() {
    Reset();
    Page* page = mpFirstPage;
    while (page != nullptr) {
        Page* next = page->mpNext;
        page->~Page();
        EngineHeap::Free(page);
        page = next;
    }
    mpFirstPage = nullptr;
    mpCurrentPage = nullptr;
    mCurrentOffset = 0;
    mPageCount = 0;
    mTotalPageBytes = 0;
}

void LinearHeap::Reset() {
    // Innermost scope first, then the base scope, so objects go newest first across the whole
    // heap.
    while (mpScope->mpOuter != nullptr)
        PopScope();
    DestroyObjects(mBaseScope);
    mpCurrentPage = mpFirstPage;
    mCurrentOffset = 0;
}

void LinearHeap::FreeFirstPage() {
    Page* page = mpFirstPage;
    if (page == nullptr)
        return;
    mpFirstPage = page->mpNext;
    if (mpCurrentPage == page)
        mpCurrentPage = mpFirstPage;
    page->~Page();
    EngineHeap::Free(page);
    --mPageCount;
    if (mPageCount == 0) {
        mpCurrentPage = nullptr;
        mTotalPageBytes = 0;
    }
}

int32_t LinearHeap::GetBytesLeftInPage() const {
    return mpCurrentPage != nullptr ? mpCurrentPage->mSize - mCurrentOffset : mPageSize;
}

int32_t LinearHeap::GetPageIndexOf(const void* block) const {
    const unsigned char* address = static_cast<const unsigned char*>(block);
    for (Page* page = mpFirstPage; page != nullptr; page = page->mpNext) {
        const unsigned char* start = page->GetData();
        // The page header is outside the range, and so is the address just past the last usable
        // byte, where a zero-size block in a full page would lie.
        if (address >= start && address < start + page->mSize)
            return page->mIndex;
    }
    return -1;
}
