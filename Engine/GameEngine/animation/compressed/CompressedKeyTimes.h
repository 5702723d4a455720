#pragma once
// CompressedKeyTimes: the key-time stream shared by the compressed vector, rotation,
// transform, phoneme and vertex keys, and its forward decoder.
//
// Stream: a 13-bit header (W: width-field bits, L - 1: count-field bits, Q: quantised scale
// bits, scale index 0-6 into TimeScales() or 7 for a raw float), then blocks. A block is
// S (1 bit, signed / second-order), k (W bits), the key count (L bits; a count of 0 stands
// for 256 keys) and, when k > 0, the block scale; then k bits per key. Each key's step is
// added to the previous key time.
//
// A damaged stream (a key wider than 32 bits, a read past the end) is refused: IsDamaged()
// turns true, a console message is printed once and the times stop advancing.
#include <cstdint>

#include "animation/compressed/BitBuffer.h"

// Scale of a Q-bit quantised value q with maximum m: m at all ones, 0 at 0, else q*m/(2^Q-1).
float DequantizeScale(uint32_t q, uint32_t bits, float maximum);

class CompressedKeyTimes {
public:
    static constexpr float kDefaultStep = 0.033333335f;
    static const float* TimeScales();  // the 7 table values

    void Attach(const uint8_t* pBytes, uint32_t byteCount);
    void Reset();
    // Reset, then decode the first key so that the previous and next key time both hold it:
    // the state a freshly read stream is evaluated from.
    void Start(int32_t keyCount);
    void Advance(int32_t keyCount);
    // Moves to the key segment holding time; returns its first key index with the segment's
    // two key times. A time before the first key, or no number, answers key 0.
    int32_t Seek(float time, int32_t keyCount, float& outPrevious, float& outNext);
    void GetAllTimes(float* pOut, int32_t keyCount);

    int32_t GetKeyIndex() const { return mKeyIndex; }
    float GetPreviousTime() const { return mPreviousTime; }
    float GetNextTime() const { return mNextTime; }
    bool IsDamaged() const { return mbDamaged; }
    const BitBuffer& GetBuffer() const { return mBits; }

private:
    void ReadBlockHeader();
    void MarkDamaged(const char* pWhat);

    BitBuffer mBits;
    float mPreviousTime = -kDefaultStep;
    float mNextTime = -kDefaultStep;
    float mStep = kDefaultStep;
    int32_t mKeyIndex = -1;
    float mBlockScale = 0.0f;
    uint8_t mKeyWidth = 0;
    uint8_t mKeysLeft = 1;
    bool mbSigned = false;
    bool mbDamaged = false;
};
