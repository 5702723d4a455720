#pragma once
// CompressedValueDecoder: the forward decoder of a compressed vector, rotation or transform
// value stream. It keeps a ring of the last four decoded keys and their tangent codes, so an
// evaluation can interpolate between the middle two. The state lives in this object, not in
// the keys it reads, so each controller can keep its own while the stream bytes are shared.
//
// Stream header (bit positions for C components): key count N in bits 0-13; 3 bits per
// component, the size of that component's width field; Q (4 bits, quantised scale bits);
// the scale index (4 bits, 15 = raw float); L - 1 (3 bits, count-field bits); the initial
// tangent code (2 bits); whether blocks carry tangent codes (1 bit); then the blocks.
// A block: D (second-order), one width per component, L bits of key count, the block scale
// when any width is above 0, and 2 bits of tangent code when present. A key: one field per
// component; width w gives (q / (2^w - 1)) * 2s - s, width 0 gives 0.
//
// Damaged streams (a width above 32 bits, a read past the end) stop decoding: later keys
// hold the last good key, IsDamaged() turns true and a console message is printed once.
#include <cstdint>

#include "animation/compressed/BitBuffer.h"

struct CompressedValueLayout {
    uint8_t components;      // 3, 4 or 7
    uint8_t rotationFirst;   // 4 when components 0-3 are a quaternion (normalised), else 0
    bool reciprocalScaling;  // q * 2s * (1 / (2^w - 1)) - s, the transform's form
    const float* pScales;    // 15 table values

    static const CompressedValueLayout kVector3;
    static const CompressedValueLayout kQuaternion;
    static const CompressedValueLayout kTransform;
};

class CompressedValueDecoder {
public:
    static constexpr uint32_t kMaxComponents = 7;
    static constexpr uint32_t kKeyCountBits = 14;

    // Reads the header of the stream (which must outlive the decoder) and restarts.
    void Attach(const BitBuffer& stream, const CompressedValueLayout& layout);
    void Restart();
    // Decodes forward until the newest key is `key` (keys past N hold the last key).
    void DecodeUntil(int32_t key);

    uint16_t GetKeyCount() const { return mKeyCount; }
    int32_t GetLastKey() const { return mLastKey; }
    // Components of a key within the window (mLastKey - 3 .. mLastKey).
    const float* GetKey(int32_t key) const;
    // Tangent code (0 stepped, 1 knot, 2 smooth, 3 flat) of a key within the window.
    uint32_t GetTangentCode(int32_t key) const;
    bool IsDamaged() const { return mbDamaged; }

private:
    void ReadBlockHeader();
    void ReadKey(float* pSlot);
    void PushTangentCode();
    void MarkDamaged(const char* pWhat);

    BitBuffer mValues;
    CompressedValueLayout mLayout = CompressedValueLayout::kVector3;
    uint16_t mKeyCount = 0;
    uint8_t mWidthFieldBits[kMaxComponents] = {};
    uint8_t mScaleBits = 0;
    uint8_t mScaleIndex = 0;
    uint8_t mCountBits = 1;
    uint8_t mInitialTangentCode = 0;
    bool mbTangentCodesPresent = false;
    uint32_t mFirstBlock = 0;

    float mWindow[4][kMaxComponents] = {};
    float mStep[kMaxComponents] = {};
    uint32_t mTangentCodes = 0;
    float mScale = 0.0f;
    int32_t mLastKey = -1;
    bool mbSecondOrder = false;
    uint8_t mWidths[kMaxComponents] = {};
    uint8_t mBlockKeys = 1;
    uint8_t mTangentCode = 0;
    uint8_t mBlockKeysRead = 0;
    uint8_t mWindowPos = 0;
    bool mbDamaged = false;
};
