#pragma once
// BitBuffer: the bit reader and writer under every compressed key stream. Bits are numbered
// from the least significant bit of the first byte upwards, so a field of n bits at position p
// is the unsigned value of bits p .. p + n - 1 (equal to reading the little-endian 32-bit word
// holding p, shifted right by p mod 32, with the next word's low bits above it).
//
// Streams come from files, so the reader never touches a byte past mBitCount: a read that
// runs off the end yields zeros for the missing bits, stops at the end and raises Overran(),
// which decoders check to refuse a truncated stream instead of decoding garbage.
#include <cstddef>
#include <cstdint>
#include <vector>

class BitBuffer {
public:
    BitBuffer() = default;
    // A copy refers to the same bytes when the source does not own them, else copies them.
    BitBuffer(const BitBuffer& other);
    BitBuffer& operator=(const BitBuffer& other);

    void Clear();
    void Free() { Clear(); }
    void Attach(const uint8_t* pBytes, uint32_t byteCount);
    void Allocate(uint32_t byteCount);
    void AllocateBits(uint32_t bitCount);
    void SetPosition(uint32_t bitPos) { mBitPos = bitPos; }

    uint32_t Read(uint32_t n);
    float ReadFloat();
    // Reads count fields of the given widths (0 gives 0) from position into pOut; returns the
    // position after them. Leaves mBitPos where it was.
    uint32_t ReadFields(uint32_t position, const uint8_t* pWidths, uint32_t count,
                        uint32_t* pOut);

    void Write(uint32_t value, uint32_t n);
    void WriteFloat(float x);
    void Append(const BitBuffer& other);

    // The same rules on plain arrays of byteCount bytes; bits past the array read as 0 and
    // writes past it are dropped.
    static uint32_t ReadAt(const uint8_t* pBytes, size_t byteCount, uint64_t position,
                           uint32_t n);
    static void WriteAt(uint8_t* pBytes, size_t byteCount, uint32_t value, uint64_t position,
                        uint32_t n);

    const uint8_t* GetData() const { return mpData; }
    uint32_t GetBitCount() const { return mBitCount; }
    uint32_t GetPosition() const { return mBitPos; }
    bool OwnsData() const { return !mOwned.empty(); }
    // True once a read or write ran past mBitCount; cleared by Clear/Attach/Allocate.
    bool Overran() const { return mbOverran; }

private:
    const uint8_t* mpData = nullptr;
    uint32_t mBitCount = 0;
    uint32_t mBitPos = 0;
    bool mbOverran = false;
    std::vector<uint8_t> mOwned;  // the bytes when the buffer allocated them
};
