#pragma once
// Two-level segregated-fit allocator: constant-time allocation and freeing of 8-byte-aligned
// blocks inside memory handed to it. The control structure lives at the start of the memory
// it is created over. It takes no lock: its owner serialises every call.
#include <cstddef>
#include <cstdint>

class Tlsf {
public:
    static constexpr size_t kAlignSize = 8;
    static constexpr int kSlIndexCountLog2 = 5;
    static constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;        // 32 lists per class
    static constexpr int kFlIndexShift = kSlIndexCountLog2 + 3;         // first class: below 256
    static constexpr int kFlIndexMax = 32;                              // sizes up to 2^32
    static constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;  // 25
    static constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;
    static constexpr size_t kBlockOverhead = 8;     // the size word
    static constexpr size_t kBlockSizeMin = 24;
    static constexpr uint64_t kBlockSizeMax = uint64_t(1) << kFlIndexMax;
    static constexpr size_t kPoolOverhead = 2 * kBlockOverhead;
    static constexpr size_t kControlSize = 6536;

    // First- and second-level list of a block size.
    struct ListIndex {
        int mFl;
        int mSl;
    };

    // Builds the control structure in the kControlSize bytes at `memory`. Prints
    // "tlsf_create: Memory must be aligned to 8 bytes." and returns null when `memory` is
    // not 8-byte aligned.
    static Tlsf* Create(void* memory);
    // The control structure at the start of `bytes` at `memory` and one pool over the rest.
    // Null, with the message of Create or AddPool, when the memory is misaligned or its size
    // leaves no valid pool; nothing is written then.
    static Tlsf* CreateWithPool(void* memory, size_t bytes);

    // Adds `bytes` at `memory` as a pool and returns it. Prints a "tlsf_add_pool: ..." message
    // and returns null when `memory` is misaligned or the usable size is not between 24 bytes
    // and 2^32 bytes.
    void* AddPool(void* memory, size_t bytes);
    // The pool made by CreateWithPool.
    void* GetPool();

    // A block of at least `size` bytes, 8-byte aligned; null for 0, for 2^32 or more, or
    // when no free block is large enough.
    void* Alloc(size_t size);
    // As Alloc, aligned to `alignment` (a power of two; null otherwise).
    void* AllocAligned(size_t alignment, size_t size);
    // Resizes in place when the block or it and a free successor are large enough, else moves
    // (copying the smaller size). Null block allocates; size 0 frees and returns null. A
    // failure returns null and leaves the block valid and unchanged.
    void* Realloc(void* block, size_t size);
    // Returns a block; null is ignored.
    void Free(void* block);

    // Usable bytes of a block (at least the requested size); 0 for null.
    static size_t GetBlockSize(const void* block);
    // The block size a request of `size` bytes (1 to 2^32 - 1) gets when the free block it
    // comes from is split: the size rounded up to 8 bytes, at least the minimum block.
    static constexpr size_t BlockSizeFor(size_t size) {
        const size_t aligned = (size + kAlignSize - 1) & ~(kAlignSize - 1);
        return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
    }

    // Calls `walker` with every block of `pool` in address order; a null walker prints each
    // block as "\t%p %s size: %x (%p)\n". A diagnostic.
    using Walker = void (*)(void* block, size_t size, bool used, void* user);
    static void WalkPool(void* pool, Walker walker = nullptr, void* user = nullptr);

    // Consistency checks of the free lists and bitmaps, and of the blocks of one pool; true
    // when sound. Diagnostics for tests.
    bool CheckLists() const;
    static bool CheckPool(void* pool);

    // The list that holds free blocks of `size` bytes.
    static ListIndex MapInsert(size_t size);
    // The size a request is raised to before the good-fit search, so that every block of the
    // list it maps to is large enough.
    static size_t RoundForSearch(size_t size);

    Tlsf(const Tlsf&) = delete;
    Tlsf& operator=(const Tlsf&) = delete;

private:
    // A block's header. mpPrevPhys lies in the last word of the previous block and is valid
    // only while that block is free; the user's memory starts after mSize. The free-list
    // links are valid only in free blocks.
    struct BlockHeader {
        BlockHeader* mpPrevPhys;
        size_t mSize;  // bit 0: this block is free; bit 1: the previous block is free
        BlockHeader* mpNextFree;
        BlockHeader* mpPrevFree;
    };

    Tlsf();

    BlockHeader* LocateFree(size_t size);
    void* PrepareUsed(BlockHeader* block, size_t size);
    void RemoveFree(BlockHeader* block, ListIndex index);
    void InsertFree(BlockHeader* block, ListIndex index);
    void RemoveFree(BlockHeader* block);
    void InsertFree(BlockHeader* block);
    BlockHeader* MergePrev(BlockHeader* block);
    BlockHeader* MergeNext(BlockHeader* block);
    void TrimFree(BlockHeader* block, size_t size);
    void TrimUsed(BlockHeader* block, size_t size);
    BlockHeader* TrimFreeLeading(BlockHeader* block, size_t size);

    static size_t BlockSize(const BlockHeader* block);
    static bool IsFree(const BlockHeader* block);
    static bool IsPrevFree(const BlockHeader* block);
    static void SetSize(BlockHeader* block, size_t size);
    static void SetFree(BlockHeader* block, bool free);
    static void SetPrevFree(BlockHeader* block, bool free);
    static BlockHeader* FromPtr(const void* ptr);
    static void* ToPtr(BlockHeader* block);
    static BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset);
    static BlockHeader* Next(const BlockHeader* block);
    static BlockHeader* LinkNext(BlockHeader* block);
    static void MarkAsFree(BlockHeader* block);
    static void MarkAsUsed(BlockHeader* block);
    static bool CanSplit(const BlockHeader* block, size_t size);
    static BlockHeader* Split(BlockHeader* block, size_t size);
    static BlockHeader* Absorb(BlockHeader* prev, BlockHeader* block);
    static size_t AdjustRequestSize(size_t size, size_t alignment);

    BlockHeader mBlockNull;  // end of every free list
    uint32_t mFlBitmap = 0;
    uint32_t mSlBitmap[kFlIndexCount] = {};
    BlockHeader* mpBlocks[kFlIndexCount][kSlIndexCount];
};
