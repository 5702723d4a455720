/*
 * Reads and writes bit fields of up to 32 bits at a moving position, over bytes that are either
 * borrowed or owned. Attach borrows and allows reading only, while the Allocate functions own
 * zeroed bytes that can also be written. Read and Write keep the position and the overrun flag,
 * and leave the bit work to ReadAt and WriteAt, which have no state.
 */
#include "animation/compressed/BitBuffer.h"

#include <cstring>

BitBuffer::BitBuffer(const BitBuffer& other) { *this = other; }

BitBuffer& BitBuffer::operator=(const BitBuffer& other) {
    if (this == &other)
        return *this;
    mOwned = other.mOwned;
    // Owned bytes were just copied into this object's vector, so the pointer must follow them
    // there; the other buffer's pointer would dangle once that buffer is freed.
    mpData = mOwned.empty() ? other.mpData : mOwned.data();
    mBitCount = other.mBitCount;
    mBitPos = other.mBitPos;
    mbOverran = other.mbOverran;
    return *this;
}

void BitBuffer::Clear() {
    mOwned.clear();
    mOwned.shrink_to_fit();
    mpData = nullptr;
    mBitCount = 0;
    mBitPos = 0;
    mbOverran = false;
}

void BitBuffer::Attach(const uint8_t* pBytes, uint32_t byteCount) {
    Clear();
    mpData = pBytes;
    mBitCount = pBytes == nullptr ? 0 : byteCount * 8u;
}

void BitBuffer::Allocate(uint32_t byteCount) {
    Clear();
    mOwned.assign(byteCount, 0);
    mpData = mOwned.data();
    mBitCount = byteCount * 8u;
}

void BitBuffer::AllocateBits(uint32_t bitCount) {
    Allocate((bitCount + 7u) / 8u);
    // Set after Allocate, which counts whole bytes: 13 bits take 2 bytes, and the count goes from
    // 16 back to 13.
    mBitCount = bitCount;
}

uint32_t BitBuffer::ReadAt(const uint8_t* pBytes, size_t byteCount, uint64_t position,
                           uint32_t n) {
    if (n > 32)
        n = 32;
    uint64_t value = 0;
    uint32_t got = 0;
    while (got < n) {
        const uint64_t byteIndex = (position + got) / 8u;
        if (pBytes == nullptr || byteIndex >= byteCount)
            break;
        const uint32_t shift = static_cast<uint32_t>((position + got) % 8u);
        // Takes what is left of this byte or of the field, whichever is smaller. Five bits at
        // position 6 come as 2 bits from the first byte and 3 from the next, placed above them.
        const uint32_t take = (8u - shift) < (n - got) ? (8u - shift) : (n - got);
        const uint64_t bits = (static_cast<uint64_t>(pBytes[byteIndex]) >> shift) &
                              ((1ull << take) - 1u);
        value |= bits << got;
        got += take;
    }
    return static_cast<uint32_t>(value);
}

void BitBuffer::WriteAt(uint8_t* pBytes, size_t byteCount, uint32_t value, uint64_t position,
                        uint32_t n) {
    if (n > 32)
        n = 32;
    // Goes bit by bit, so neighbouring bits in a shared byte keep their values.
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t bit = position + i;
        if (pBytes == nullptr || bit / 8u >= byteCount)
            return;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8u));
        if ((value >> i) & 1u)
            pBytes[bit / 8u] |= mask;
        else
            pBytes[bit / 8u] &= static_cast<uint8_t>(~mask);
    }
}

uint32_t BitBuffer::Read(uint32_t n) {
    if (n > 32)
        n = 32;
    uint32_t available = mBitPos < mBitCount ? mBitCount - mBitPos : 0;
    if (n > available)
        mbOverran = true;
    // With 20 bits in all and the position at 16, Read(8) flags the overrun, returns the last 4
    // bits with zeros above and stops at 20.
    const uint32_t take = n < available ? n : available;
    const uint32_t value = ReadAt(mpData, (mBitCount + 7u) / 8u, mBitPos, take);
    mBitPos += take;
    return value;
}

float BitBuffer::ReadFloat() {
    const uint32_t bits = Read(32);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

uint32_t BitBuffer::ReadFields(uint32_t position, const uint8_t* pWidths, uint32_t count,
                               uint32_t* pOut) {
    const uint32_t saved = mBitPos;
    mBitPos = position;
    for (uint32_t i = 0; i < count; ++i)
        pOut[i] = Read(pWidths[i]);
    // The end is noted before the position is put back. An overrun flag raised by these reads
    // stays set.
    const uint32_t end = mBitPos;
    mBitPos = saved;
    return end;
}

void BitBuffer::Write(uint32_t value, uint32_t n) {
    if (n > 32)
        n = 32;
    // The sum is made in 64 bits so that it cannot wrap. A field that does not fit is dropped
    // whole and the position stays, unlike Read, which takes what is left.
    if (mOwned.empty() || mBitPos + static_cast<uint64_t>(n) > mBitCount) {
        mbOverran = true;  // attached bytes are read-only; never write past the end
        return;
    }
    WriteAt(mOwned.data(), mOwned.size(), value, mBitPos, n);
    mBitPos += n;
}

void BitBuffer::WriteFloat(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    Write(bits, 32);
}

// Copies all bits of the other buffer from its start, whatever its position, to this one's
// position; 70 bits go as 32, 32 and 6.
void BitBuffer::Append(const BitBuffer& other) {
    uint32_t pos = 0;
    while (pos < other.mBitCount) {
        const uint32_t n = other.mBitCount - pos < 32u ? other.mBitCount - pos : 32u;
        Write(ReadAt(other.mpData, (other.mBitCount + 7u) / 8u, pos, n), n);
        pos += n;
    }
}
