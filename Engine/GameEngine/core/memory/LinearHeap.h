#pragma once
// A bump allocator over a chain of engine-heap pages. Blocks are never freed one by one: the
// whole heap is rewound (Reset) or released (FreeAllPages, the destructor) at once. The
// frame's render data and each event-storage page allocate from one. Not thread-safe: one
// owner at a time.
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
    void* Alloc(int32_t size, uint32_t alignment) override;
    // Does nothing: blocks are released all at once.
    void Free(void*) override {}

    // Constructs a T on the heap; its destructor runs at Reset, FreeAllPages or destruction
    // (latest first). Null when the heap cannot give the block.
    template <class T, class... Args>
    T* New(Args&&... args) {
        void* block = Alloc(int32_t(sizeof(T)), uint32_t(alignof(T)));
        ObjectRecord* record = static_cast<ObjectRecord*>(Alloc(int32_t(sizeof(ObjectRecord)), alignof(ObjectRecord)));
        if (block == nullptr || record == nullptr)
            return nullptr;
        T* object = new (block) T(std::forward<Args>(args)...);
        record->mpObject = object;
        record->mpDestroy = [](void* p) { static_cast<T*>(p)->~T(); };
        record->mpNext = mpObjects;
        mpObjects = record;
        return object;
    }

    // A new unlinked page of max(page size, minSize) usable bytes, counted in the page count
    // and byte total; null when the engine heap refuses it or minSize is negative.
    Page* AllocatePage(int32_t minSize);
    // Destroys the objects made with New, frees every page and empties the chain.
    void FreeAllPages();
    // Destroys the objects made with New and rewinds to the first page; the pages stay and are
    // reused by later allocations.
    void Reset();

    int32_t GetPageCount() const { return mPageCount; }
    int64_t GetTotalPageBytes() const { return mTotalPageBytes; }
    int32_t GetPageSize() const { return mPageSize; }
    Page* GetFirstPage() const { return mpFirstPage; }
    Page* GetCurrentPage() const { return mpCurrentPage; }
    int32_t GetCurrentOffset() const { return mCurrentOffset; }

private:
    struct ObjectRecord {
        void* mpObject;
        void (*mpDestroy)(void*);
        ObjectRecord* mpNext;
    };

    void DestroyObjects();
    // The page after `page` in the chain, made and linked behind it when there is none.
    Page* NextPage(Page* page, int32_t minSize);

    ObjectRecord* mpObjects = nullptr;
    Page* mpFirstPage = nullptr;
    Page* mpCurrentPage = nullptr;
    int32_t mCurrentOffset = 0;
    int32_t mPageCount = 0;
    int64_t mTotalPageBytes = 0;
    int32_t mPageSize;
    int32_t mHeapId;
};
