/*
 * Owns one block from the aligned, non-throwing operator new; both copy operations go through
 * SetData, which frees the old block before allocating, so a failed allocation leaves the buffer
 * empty.
 */
#include "core/memory/BinaryBuffer.h"

#include <cstring>
#include <new>
#include <utility>

BinaryBuffer::BinaryBuffer(const BinaryBuffer& other) {
    SetData(other.mDataSize, other.mpData, 8);
}

BinaryBuffer& BinaryBuffer::operator=(const BinaryBuffer& other) {
    // Self-assignment must stop here: SetData would free the block it is about to copy from.
    if (this != &other)
        SetData(other.mDataSize, other.mpData, 8);
    return *this;
}

bool BinaryBuffer::SetData(int32_t length, const void* source, uint32_t alignment) {
    Clear();
    if (length <= 0)
        return true;
    // Zero or a value that is no power of two falls back to 8: for 12, 12 & 11 is 8, not 0.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = 8;
    void* block = ::operator new(size_t(length), std::align_val_t(alignment), std::nothrow);
    if (block == nullptr)
        return false;
    if (source != nullptr)
        std::memcpy(block, source, size_t(length));
    else
        std::memset(block, 0, size_t(length));
    mpData = block;
    mDataSize = length;
    mAlignment = alignment;
    return true;
}

void BinaryBuffer::Clear() {
    // Aligned delete needs the alignment the block was allocated with, so mAlignment is reset only
    // afterwards.
    if (mpData != nullptr)
        ::operator delete(mpData, std::align_val_t(mAlignment));
    mpData = nullptr;
    mDataSize = 0;
    mAlignment = 8;
}

void BinaryBuffer::Swap(BinaryBuffer& other) {
    std::swap(mpData, other.mpData);
    std::swap(mDataSize, other.mDataSize);
    std::swap(mAlignment, other.mAlignment);
}

void BinaryBuffer::Fill(uint8_t value) {
    if (mpData != nullptr)
        std::memset(mpData, value, size_t(mDataSize));
}
