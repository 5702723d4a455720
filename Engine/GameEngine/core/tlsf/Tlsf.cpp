#include "core/tlsf/Tlsf.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

static_assert(sizeof(Tlsf) == Tlsf::kControlSize, "the control structure has a fixed size");

namespace {

constexpr size_t kBitFree = 1;
constexpr size_t kBitPrevFree = 2;
// The block header as far as the user's pointer: mpPrevPhys and mSize.
constexpr size_t kBlockStartOffset = 16;
// A free block needs room for the whole header; it is also the smallest leading gap.
constexpr size_t kBlockHeaderSize = 32;

// Index of the highest / lowest set bit; the argument is not 0.
int Fls(uint64_t word) { return 63 - __builtin_clzll(word); }
int Ffs(uint32_t word) { return __builtin_ctz(word); }

size_t AlignUp(size_t x, size_t alignment) { return (x + (alignment - 1)) & ~(alignment - 1); }
size_t AlignDown(size_t x, size_t alignment) { return x - (x & (alignment - 1)); }
bool IsTlsfPowerOfTwo(size_t x) { return x != 0 && (x & (x - 1)) == 0; }

void PrintBlock(void* block, size_t size, bool used, void*) {
    std::printf("\t%p %s size: %x (%p)\n", block, used ? "used" : "free", static_cast<unsigned>(size),
                static_cast<void*>(static_cast<char*>(block) - kBlockStartOffset));
}

}  // namespace

// Block helpers --------------------------------------------------------------------------

size_t Tlsf::BlockSize(const BlockHeader* block) { return block->mSize & ~(kBitFree | kBitPrevFree); }
bool Tlsf::IsFree(const BlockHeader* block) { return (block->mSize & kBitFree) != 0; }
bool Tlsf::IsPrevFree(const BlockHeader* block) { return (block->mSize & kBitPrevFree) != 0; }

void Tlsf::SetSize(BlockHeader* block, size_t size) {
    block->mSize = size | (block->mSize & (kBitFree | kBitPrevFree));
}

void Tlsf::SetFree(BlockHeader* block, bool free) {
    block->mSize = free ? (block->mSize | kBitFree) : (block->mSize & ~kBitFree);
}

// The size word of a block in use is read without the lock (GetBlockSize) while the lock's
// holder frees or takes the block before it and flips this bit in the same word: both sides
// go through atomic_ref. Only the lock's holder writes, so a plain load and store suffice.
void Tlsf::SetPrevFree(BlockHeader* block, bool free) {
    std::atomic_ref<size_t> word(block->mSize);
    const size_t value = word.load(std::memory_order_relaxed);
    word.store(free ? (value | kBitPrevFree) : (value & ~kBitPrevFree), std::memory_order_relaxed);
}

Tlsf::BlockHeader* Tlsf::FromPtr(const void* ptr) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}

void* Tlsf::ToPtr(BlockHeader* block) { return reinterpret_cast<char*>(block) + kBlockStartOffset; }

Tlsf::BlockHeader* Tlsf::OffsetToBlock(const void* ptr, ptrdiff_t offset) {
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}

// The physical successor; its mpPrevPhys is the last word of this block.
Tlsf::BlockHeader* Tlsf::Next(const BlockHeader* block) {
    return OffsetToBlock(ToPtr(const_cast<BlockHeader*>(block)),
                         static_cast<ptrdiff_t>(BlockSize(block) - kBlockOverhead));
}

Tlsf::BlockHeader* Tlsf::LinkNext(BlockHeader* block) {
    BlockHeader* next = Next(block);
    next->mpPrevPhys = block;
    return next;
}

void Tlsf::MarkAsFree(BlockHeader* block) {
    BlockHeader* next = LinkNext(block);
    SetPrevFree(next, true);
    SetFree(block, true);
}

void Tlsf::MarkAsUsed(BlockHeader* block) {
    SetPrevFree(Next(block), false);
    SetFree(block, false);
}

// A block splits when the remainder can hold a whole free block.
bool Tlsf::CanSplit(const BlockHeader* block, size_t size) {
    return BlockSize(block) >= kBlockHeaderSize + size;
}

// Cuts `block` to `size` bytes; the rest becomes a free block, which is returned.
Tlsf::BlockHeader* Tlsf::Split(BlockHeader* block, size_t size) {
    BlockHeader* remaining = OffsetToBlock(ToPtr(block), static_cast<ptrdiff_t>(size - kBlockOverhead));
    const size_t remainSize = BlockSize(block) - (size + kBlockOverhead);
    remaining->mSize = 0;
    SetSize(remaining, remainSize);
    SetSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

// Joins `block` to its physical predecessor `prev`.
Tlsf::BlockHeader* Tlsf::Absorb(BlockHeader* prev, BlockHeader* block) {
    prev->mSize += BlockSize(block) + kBlockOverhead;
    LinkNext(prev);
    return prev;
}

size_t Tlsf::AdjustRequestSize(size_t size, size_t alignment) {
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    const size_t aligned = AlignUp(size, alignment);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Mapping ---------------------------------------------------------------------------------

Tlsf::ListIndex Tlsf::MapInsert(size_t size) {
    if (size < kSmallBlockSize)
        return {0, static_cast<int>(size / (kSmallBlockSize / kSlIndexCount))};
    const int fl = Fls(size);
    const int sl = static_cast<int>((size >> (fl - kSlIndexCountLog2)) ^ (size_t(1) << kSlIndexCountLog2));
    return {fl - (kFlIndexShift - 1), sl};
}

size_t Tlsf::RoundForSearch(size_t size) {
    if (size >= (size_t(1) << kSlIndexCountLog2))
        size += (size_t(1) << (Fls(size) - kSlIndexCountLog2)) - 1;
    return size;
}

// Free lists ------------------------------------------------------------------------------

Tlsf::Tlsf() {
    mBlockNull.mpPrevPhys = nullptr;
    mBlockNull.mSize = 0;
    mBlockNull.mpNextFree = &mBlockNull;
    mBlockNull.mpPrevFree = &mBlockNull;
    for (auto& row : mpBlocks)
        for (BlockHeader*& head : row)
            head = &mBlockNull;
}

void Tlsf::RemoveFree(BlockHeader* block, ListIndex index) {
    BlockHeader* prev = block->mpPrevFree;
    BlockHeader* next = block->mpNextFree;
    next->mpPrevFree = prev;
    prev->mpNextFree = next;
    if (mpBlocks[index.mFl][index.mSl] == block) {
        mpBlocks[index.mFl][index.mSl] = next;
        if (next == &mBlockNull) {
            mSlBitmap[index.mFl] &= ~(1u << index.mSl);
            if (mSlBitmap[index.mFl] == 0)
                mFlBitmap &= ~(1u << index.mFl);
        }
    }
}

void Tlsf::InsertFree(BlockHeader* block, ListIndex index) {
    BlockHeader* current = mpBlocks[index.mFl][index.mSl];
    block->mpNextFree = current;
    block->mpPrevFree = &mBlockNull;
    current->mpPrevFree = block;
    mpBlocks[index.mFl][index.mSl] = block;
    mFlBitmap |= 1u << index.mFl;
    mSlBitmap[index.mFl] |= 1u << index.mSl;
}

void Tlsf::RemoveFree(BlockHeader* block) { RemoveFree(block, MapInsert(BlockSize(block))); }
void Tlsf::InsertFree(BlockHeader* block) { InsertFree(block, MapInsert(BlockSize(block))); }

Tlsf::BlockHeader* Tlsf::MergePrev(BlockHeader* block) {
    if (IsPrevFree(block)) {
        BlockHeader* prev = block->mpPrevPhys;
        RemoveFree(prev);
        block = Absorb(prev, block);
    }
    return block;
}

Tlsf::BlockHeader* Tlsf::MergeNext(BlockHeader* block) {
    BlockHeader* next = Next(block);
    if (IsFree(next)) {
        RemoveFree(next);
        block = Absorb(block, next);
    }
    return block;
}

// Gives the tail of a free block beyond `size` back to the free lists.
void Tlsf::TrimFree(BlockHeader* block, size_t size) {
    if (CanSplit(block, size)) {
        BlockHeader* remaining = Split(block, size);
        LinkNext(block);
        SetPrevFree(remaining, true);
        InsertFree(remaining);
    }
}

// Gives the tail of a used block beyond `size` back, joined with a free successor.
void Tlsf::TrimUsed(BlockHeader* block, size_t size) {
    if (CanSplit(block, size)) {
        BlockHeader* remaining = Split(block, size);
        SetPrevFree(remaining, false);
        remaining = MergeNext(remaining);
        InsertFree(remaining);
    }
}

// Frees the first `size` bytes of a free block as a block of their own; returns the rest.
Tlsf::BlockHeader* Tlsf::TrimFreeLeading(BlockHeader* block, size_t size) {
    BlockHeader* remaining = block;
    if (CanSplit(block, size)) {
        remaining = Split(block, size - kBlockOverhead);
        SetPrevFree(remaining, true);
        LinkNext(block);
        InsertFree(block);
    }
    return remaining;
}

// Good fit: the first non-empty list whose every block is large enough, taken off its list.
Tlsf::BlockHeader* Tlsf::LocateFree(size_t size) {
    if (size == 0)
        return nullptr;
    ListIndex index = MapInsert(RoundForSearch(size));
    if (index.mFl >= kFlIndexCount)
        return nullptr;
    uint32_t slMap = mSlBitmap[index.mFl] & (~0u << index.mSl);
    if (slMap == 0) {
        const uint32_t flMap = mFlBitmap & (~0u << (index.mFl + 1));
        if (flMap == 0)
            return nullptr;
        index.mFl = Ffs(flMap);
        slMap = mSlBitmap[index.mFl];
    }
    index.mSl = Ffs(slMap);
    BlockHeader* block = mpBlocks[index.mFl][index.mSl];
    RemoveFree(block, index);
    return block;
}

void* Tlsf::PrepareUsed(BlockHeader* block, size_t size) {
    if (block == nullptr)
        return nullptr;
    TrimFree(block, size);
    MarkAsUsed(block);
    return ToPtr(block);
}

// Creation --------------------------------------------------------------------------------

Tlsf* Tlsf::Create(void* memory) {
    if (reinterpret_cast<uintptr_t>(memory) % kAlignSize != 0) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    return new (memory) Tlsf();
}

Tlsf* Tlsf::CreateWithPool(void* memory, size_t bytes) {
    if (reinterpret_cast<uintptr_t>(memory) % kAlignSize != 0) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    // Check the pool's size before anything is written, so that too small a memory is
    // refused instead of overrun by the control structure.
    const size_t poolBytes = bytes > kControlSize ? bytes - kControlSize : 0;
    const size_t usable = poolBytes > kPoolOverhead ? AlignDown(poolBytes - kPoolOverhead, kAlignSize) : 0;
    if (usable < kBlockSizeMin || usable > kBlockSizeMax) {
        std::printf("tlsf_add_pool: Memory size must be between 0x%x and 0x%x00 bytes.\n",
                    static_cast<unsigned>(kPoolOverhead + kBlockSizeMin),
                    static_cast<unsigned>((kPoolOverhead + kBlockSizeMax) / 256));
        return nullptr;
    }
    Tlsf* tlsf = Create(memory);
    tlsf->AddPool(static_cast<char*>(memory) + kControlSize, poolBytes);
    return tlsf;
}

void* Tlsf::GetPool() { return reinterpret_cast<char*>(this) + kControlSize; }

void* Tlsf::AddPool(void* memory, size_t bytes) {
    if (reinterpret_cast<uintptr_t>(memory) % kAlignSize != 0) {
        std::printf("tlsf_add_pool: Memory must be aligned by %u bytes.\n", static_cast<unsigned>(kAlignSize));
        return nullptr;
    }
    const size_t poolBytes = bytes > kPoolOverhead ? AlignDown(bytes - kPoolOverhead, kAlignSize) : 0;
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax) {
        std::printf("tlsf_add_pool: Memory size must be between 0x%x and 0x%x00 bytes.\n",
                    static_cast<unsigned>(kPoolOverhead + kBlockSizeMin),
                    static_cast<unsigned>((kPoolOverhead + kBlockSizeMax) / 256));
        return nullptr;
    }
    // The first block starts one word before the memory: its mpPrevPhys is never used, as
    // nothing lies before it. A zero-sized used block ends the pool.
    BlockHeader* block = OffsetToBlock(memory, -static_cast<ptrdiff_t>(kBlockOverhead));
    block->mSize = poolBytes;
    SetFree(block, true);
    SetPrevFree(block, false);
    InsertFree(block);
    BlockHeader* sentinel = LinkNext(block);
    sentinel->mSize = 0;
    SetFree(sentinel, false);
    SetPrevFree(sentinel, true);
    return memory;
}

// Allocation ------------------------------------------------------------------------------

void* Tlsf::Alloc(size_t size) {
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    return PrepareUsed(LocateFree(adjust), adjust);
}

void* Tlsf::AllocAligned(size_t alignment, size_t size) {
    if (!IsTlsfPowerOfTwo(alignment) || alignment >= kBlockSizeMax)
        return nullptr;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (alignment <= kAlignSize)
        return PrepareUsed(LocateFree(adjust), adjust);
    // Over-allocate so that a leading gap of at least a whole free block fits before the
    // aligned address.
    const size_t withGap = AdjustRequestSize(adjust + alignment + kBlockHeaderSize, alignment);
    BlockHeader* block = LocateFree(withGap);
    if (block == nullptr)
        return nullptr;
    const uintptr_t ptr = reinterpret_cast<uintptr_t>(ToPtr(block));
    uintptr_t aligned = AlignUp(ptr, alignment);
    size_t gap = aligned - ptr;
    if (gap != 0 && gap < kBlockHeaderSize) {
        const size_t gapRemain = kBlockHeaderSize - gap;
        const size_t offset = gapRemain > alignment ? gapRemain : alignment;
        aligned = AlignUp(aligned + offset, alignment);
        gap = aligned - ptr;
    }
    if (gap != 0)
        block = TrimFreeLeading(block, gap);
    return PrepareUsed(block, adjust);
}

void Tlsf::Free(void* ptr) {
    if (ptr == nullptr)
        return;
    BlockHeader* block = FromPtr(ptr);
    MarkAsFree(block);
    block = MergePrev(block);
    block = MergeNext(block);
    InsertFree(block);
}

void* Tlsf::Realloc(void* ptr, size_t size) {
    if (ptr == nullptr)
        return Alloc(size);
    if (size == 0) {
        Free(ptr);
        return nullptr;
    }
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;  // too large: the block stays as it was
    BlockHeader* block = FromPtr(ptr);
    BlockHeader* next = Next(block);
    const size_t current = BlockSize(block);
    const size_t combined = current + BlockSize(next) + kBlockOverhead;
    if (adjust > current && (!IsFree(next) || adjust > combined)) {
        void* moved = Alloc(size);
        if (moved != nullptr) {
            std::memcpy(moved, ptr, current < size ? current : size);
            Free(ptr);
        }
        return moved;
    }
    if (adjust > current) {
        MergeNext(block);
        MarkAsUsed(block);
    }
    TrimUsed(block, adjust);
    return ptr;
}

size_t Tlsf::GetBlockSize(const void* ptr) {
    if (ptr == nullptr)
        return 0;
    // Asked without the lock by the per-thread caches; see SetPrevFree.
    const size_t word = std::atomic_ref<size_t>(FromPtr(ptr)->mSize).load(std::memory_order_relaxed);
    return word & ~(kBitFree | kBitPrevFree);
}

// Diagnostics -----------------------------------------------------------------------------

void Tlsf::WalkPool(void* pool, Walker walker, void* user) {
    if (walker == nullptr)
        walker = PrintBlock;
    BlockHeader* block = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    while (BlockSize(block) != 0) {
        walker(ToPtr(block), BlockSize(block), !IsFree(block), user);
        block = Next(block);
    }
}

bool Tlsf::CheckLists() const {
    for (int fl = 0; fl < kFlIndexCount; ++fl) {
        const bool flBit = (mFlBitmap & (1u << fl)) != 0;
        if (flBit != (mSlBitmap[fl] != 0))
            return false;
        for (int sl = 0; sl < kSlIndexCount; ++sl) {
            const bool slBit = (mSlBitmap[fl] & (1u << sl)) != 0;
            const BlockHeader* block = mpBlocks[fl][sl];
            if (slBit == (block == &mBlockNull))
                return false;
            for (; block != &mBlockNull; block = block->mpNextFree) {
                const ListIndex index = MapInsert(BlockSize(block));
                if (!IsFree(block) || IsPrevFree(block) || IsFree(Next(block)) || !IsPrevFree(Next(block)) ||
                    BlockSize(block) < kBlockSizeMin || index.mFl != fl || index.mSl != sl)
                    return false;
            }
        }
    }
    return true;
}

bool Tlsf::CheckPool(void* pool) {
    const BlockHeader* block = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    const BlockHeader* prev = nullptr;
    while (true) {
        const bool prevFree = prev != nullptr && IsFree(prev);
        if (IsPrevFree(block) != prevFree || (prevFree && block->mpPrevPhys != prev))
            return false;
        if (BlockSize(block) == 0)
            return !IsFree(block);
        if (prevFree && IsFree(block))
            return false;  // two free neighbours should have merged
        prev = block;
        block = Next(block);
    }
}
