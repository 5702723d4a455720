#pragma once
// One TLSF area with usage counters. No lock of its own: the owner serialises access.
#include <cstddef>
#include <cstdint>

class Tlsf;

class TlsfHeap {
public:
    // Bytes counted per block on top of its size.
    static constexpr uint64_t kBlockOverhead = 16;

    // Records the bounds [first, end), creates the TLSF area over them and sets the used
    // bytes to 8. False, with the TLSF message printed, when the area is misaligned or of a
    // bad size; the heap then has no area.
    bool Init(int32_t heapId, void* first, void* end);

    // Blocks from the area; null when it is full, the size is 0 or 2^32 or more, or the heap
    // has no area. Each adds the block's size + 16 to the used bytes.
    void* Alloc(uint64_t size);
    void* AllocAligned(uint64_t alignment, uint64_t size);
    // Resizes a block (see Tlsf::Realloc); the used bytes follow the block sizes.
    void* Realloc(void* block, uint64_t size);
    // Returns a block of this heap; null is ignored.
    void Free(void* block);

    // True when the heap has an area and `pointer` is non-null and lies inside it.
    bool Contains(const void* pointer) const;

    uint64_t GetUsedBytes() const { return mUsed; }
    // Used bytes / area size; 0 when the heap has no area.
    float GetUsedFraction() const;
    // The TLSF size of a block; 0 for null.
    uint64_t GetBlockSize(const void* block) const;

    int32_t GetHeapId() const { return mHeapId; }
    uint64_t GetSize() const { return mSize; }
    const char* GetStart() const { return mpStart; }
    const char* GetEnd() const { return mpEnd; }

private:
    int32_t mHeapId = 0;
    Tlsf* mpControl = nullptr;
    uint64_t mSize = 0;
    uint64_t mUsed = 0;
    char* mpStart = nullptr;
    char* mpEnd = nullptr;
};
