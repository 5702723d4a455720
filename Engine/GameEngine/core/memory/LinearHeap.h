#pragma once
// A bump allocator over a chain of engine-heap pages. Blocks are never freed one by one: the
// whole heap is rewound (Reset), a scope of it is popped (PopScope), or it is released
// (FreeAllPages, the destructor) at once. The frame's render data and each event-storage page
// allocate from one. Not thread-safe: one owner at a time.
#include <cstdint>
#include <new>
#include <utility>

#include "core/memory/KVAllocator.h"

class LinearHeap final : public KVAllocator {
public:
    // Header in front of the usable bytes of every page (32 bytes).
    struct Page {
        int32_t mSize = 0;   // usable bytes
        int32_t mIndex = 0;  // position in the chain
        Page* mpNext = nullptr;
        uint64_t mReserved[2] = {};

        unsigned char* GetData() { return reinterpret_cast<unsigned char*>(this) + sizeof(Page); }
    };
    static_assert(sizeof(Page) == 32, "page header is 32 bytes");
    static constexpr int32_t kDefaultPageSize = 0x10000;

    // An empty heap whose pages hold `pageSize` usable bytes (at least 1) and come from the
    // engine heap `heapId`.
    explicit LinearHeap(int32_t pageSize = kDefaultPageSize, int32_t heapId = -1);
    // Destroys the objects made with New and frees every page.
    ~LinearHeap() override;
    LinearHeap(const LinearHeap&) = delete;
    LinearHeap& operator=(const LinearHeap&) = delete;

    // A block of `size` bytes at `alignment` (a power of two) from the current page, or the
    // next page that fits (made when the chain ends). Null when the size is negative, the
    // alignment is not a power of two, or the engine heap refuses a page.
    // The common case (room left in the current page, alignment up to the pages' own) is
    // inline, since event records and frame data make many small blocks.
    void* Alloc(int32_t size, uint32_t alignment) override {
        if (void* block = AllocInCurrentPage(size, alignment))
            return block;
        return AllocFromNextPage(size, alignment);
    }
    // Alloc's common case alone: null, with nothing else tried, when the current page has no
    // room (or there is none, or the alignment is over the pages' own). Callers on hot paths
    // keep the fallback out of line.
    void* AllocInCurrentPage(int32_t size, uint32_t alignment) {
        if (mpCurrentPage != nullptr && alignment - 1 < kInlineAlignment && (alignment & (alignment - 1)) == 0 &&
            size >= 0) {
            const uint32_t aligned = (uint32_t(mCurrentOffset) + alignment - 1) & ~(alignment - 1);
            if (uint64_t(aligned) + uint64_t(uint32_t(size)) <= uint64_t(uint32_t(mpCurrentPage->mSize))) {
                mCurrentOffset = int32_t(aligned + uint32_t(size));
                return mpCurrentPage->GetData() + aligned;
            }
        }
        return nullptr;
    }
    // Does nothing: blocks are released all at once.
    void Free(void*) override {}

    // Base of the wrappers that hold objects placed on the heap: the destructor runs the held
    // object's destructor but never frees memory; `mpNext` links the wrappers of one scope.
    class ObjWrapperBase {
    public:
        virtual ~ObjWrapperBase() = default;
        ObjWrapperBase* mpNext = nullptr;
    };
    // One object of type T placed on the heap, after the wrapper header.
    template <class T>
    class ObjWrapper final : public ObjWrapperBase {
    public:
        template <class... Args>
        explicit ObjWrapper(Args&&... args) : mObject(std::forward<Args>(args)...) {}
        T mObject;
    };

    // Constructs a T on the heap inside an ObjWrapper<T> linked into the current scope; its
    // destructor runs when that scope is popped, at Reset, FreeAllPages or destruction (newest
    // first). Null when the heap cannot give the block.
    template <class T, class... Args>
    T* New(Args&&... args) {
        void* block = Alloc(int32_t(sizeof(ObjWrapper<T>)), uint32_t(alignof(ObjWrapper<T>)));
        if (block == nullptr)
            return nullptr;
        ObjWrapper<T>* wrapper = new (block) ObjWrapper<T>(std::forward<Args>(args)...);
        LinkObject(wrapper);
        return &wrapper->mObject;
    }

    // Opens a scope: objects placed from now on are destroyed, and the memory taken from now on
    // is rewound, by the matching PopScope. False when the heap cannot give the scope record.
    bool PushScope();
    // Closes the innermost scope: destroys its objects newest first and rewinds the heap to where
    // the scope began. The outermost scope is never popped.
    void PopScope();
    // Number of scopes pushed and not yet popped.
    int32_t GetScopeDepth() const;
    // Objects placed in the innermost scope.
    int32_t GetScopeObjectCount() const { return mpScope->mObjectCount; }

    // A new unlinked page of max(page size, minSize) usable bytes, counted in the page count
    // and byte total; null when the engine heap refuses it or minSize is negative.
    Page* AllocatePage(int32_t minSize);
    // Destroys the objects made with New, frees every page and empties the chain.
    void FreeAllPages();
    // Destroys the objects made with New and rewinds to the first page; the pages stay and are
    // reused by later allocations.
    void Reset();

    // Unlinks the first page of the chain and returns it to the engine heap. Only for owners that
    // allocate at the end of the chain and never rewind (the event-storage pages): the first page
    // must not be the current one unless it is the last.
    void FreeFirstPage();
    // Bytes left in the current page; the page size when there is none yet.
    int32_t GetBytesLeftInPage() const;
    // Index written into the first page, -1 when the heap has no page.
    int32_t GetFirstPageIndex() const { return mpFirstPage != nullptr ? mpFirstPage->mIndex : -1; }
    // Index of the page whose usable bytes hold `block`, -1 when none does.
    int32_t GetPageIndexOf(const void* block) const;

    int32_t GetPageCount() const { return mPageCount; }
    int64_t GetTotalPageBytes() const { return mTotalPageBytes; }
    int32_t GetPageSize() const { return mPageSize; }
    Page* GetFirstPage() const { return mpFirstPage; }
    Page* GetCurrentPage() const { return mpCurrentPage; }
    int32_t GetCurrentOffset() const { return mCurrentOffset; }

private:
    // A scope: its objects (newest first) and where the heap stood when it was pushed.
    struct Scope {
        ObjWrapperBase* mpObjects = nullptr;
        int32_t mObjectCount = 0;
        Page* mpSavedPage = nullptr;
        int32_t mSavedOffset = 0;
        Scope* mpOuter = nullptr;
    };

    // Pages start 32-aligned, so up to that alignment an offset rounded up is an address
    // rounded up.
    static constexpr uint32_t kInlineAlignment = 32;

    // Alloc's general form: any alignment, the next page when the current one is full.
    void* AllocFromNextPage(int32_t size, uint32_t alignment);
    void LinkObject(ObjWrapperBase* wrapper);
    static void DestroyObjects(Scope& scope);
    // The page after `page` in the chain, made and linked behind it when there is none.
    Page* NextPage(Page* page, int32_t minSize);

    Scope mBaseScope;
    Scope* mpScope = &mBaseScope;
    Page* mpFirstPage = nullptr;
    Page* mpCurrentPage = nullptr;
    int32_t mCurrentOffset = 0;
    int32_t mPageCount = 0;
    int64_t mTotalPageBytes = 0;
    int32_t mPageSize;
    int32_t mHeapId;
};
