#pragma once
// An owned byte block and its size, as stored records carry raw data (the source vertices of
// CPU skinning, texture side data). Copies are deep; the block is aligned as asked.
#include <cstdint>

#include "core/text/MetaTypeName.h"

class BinaryBuffer {
public:
    BinaryBuffer() = default;
    // A copy of the other's bytes, 8-byte aligned; empty when the copy cannot be allocated.
    BinaryBuffer(const BinaryBuffer& other);
    BinaryBuffer& operator=(const BinaryBuffer& other);
    ~BinaryBuffer() { Clear(); }

    // Frees the old block; for a positive `length` allocates that many bytes at `alignment`
    // and copies `source` into it (zeros when null). The size changes only when the
    // allocation succeeded. True for a length of 0 or a successful allocation.
    bool SetData(int32_t length, const void* source, uint32_t alignment);
    // Frees the block; size 0.
    void Clear();
    void Swap(BinaryBuffer& other);
    // Sets every byte to `value` (nothing without a block).
    void Fill(uint8_t value);

    void* mpData = nullptr;
    int32_t mDataSize = 0;

private:
    uint32_t mAlignment = 8;  // of the block, for freeing it
};

KV_META_CLASS_NAME(BinaryBuffer)
