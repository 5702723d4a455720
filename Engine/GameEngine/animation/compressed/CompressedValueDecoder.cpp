/*
 * Decodes a bit stream of per-component steps into whole keys, forwards only, for three value
 * shapes described by layout constants. Attach reads the stream header and Restart goes to the
 * first block. DecodeUntil then copies the newest key into the next ring slot, reads a block
 * header when the current block is used up, and adds the key's step to the copy. Since a key
 * builds on the one before it, a key that has left the ring takes a Restart and a new pass.
 */
#include "animation/compressed/CompressedValueDecoder.h"

#include <algorithm>

#include "animation/compressed/CompressedKeyTimes.h"
#include "core/console/ConsoleBase.h"
#include "core/math/vectors/Quaternion.h"

namespace {

constexpr uint32_t kDecoderRawScaleIndex = 15;

const float kVector3Scales[15] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f,
                                  2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};
const float kQuaternionScales[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                     2.0f,  2.5f,  3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
const float kTransformScales[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                    2.0f,  3.0f,  4.0f, 5.5f, 7.0f, 8.5f, 10.0f};

// Key 0 is stored as a step from this value, so a rotation starts from the identity rather than
// from four zeros.
void SetZero(float* pValue, const CompressedValueLayout& layout) {
    std::fill(pValue, pValue + layout.components, 0.0f);
    if (layout.rotationFirst == 4)
        pValue[3] = 1.0f;  // the identity rotation
}

}  // namespace

const CompressedValueLayout CompressedValueLayout::kVector3 = {3, 0, false, kVector3Scales};
const CompressedValueLayout CompressedValueLayout::kQuaternion = {4, 4, false,
                                                                 kQuaternionScales};
const CompressedValueLayout CompressedValueLayout::kTransform = {7, 4, true, kTransformScales};

void CompressedValueDecoder::Attach(const BitBuffer& stream, const CompressedValueLayout& layout) {
    mValues = stream;
    mLayout = layout;
    // The decoder keeps room for the widest layout (7 components) and no more.
    mLayout.components = static_cast<uint8_t>(std::min<uint32_t>(layout.components, kMaxComponents));
    mbDamaged = false;
    const uint32_t c = mLayout.components;
    mValues.SetPosition(0);
    mKeyCount = static_cast<uint16_t>(mValues.Read(kKeyCountBits));
    for (uint32_t i = 0; i < c; ++i)
        mWidthFieldBits[i] = static_cast<uint8_t>(mValues.Read(3));
    mScaleBits = static_cast<uint8_t>(mValues.Read(4));
    mScaleIndex = static_cast<uint8_t>(mValues.Read(4));
    mCountBits = static_cast<uint8_t>(mValues.Read(3) + 1u);
    mInitialTangentCode = static_cast<uint8_t>(mValues.Read(2));
    mbTangentCodesPresent = mValues.Read(1) != 0;
    mFirstBlock = mValues.GetPosition();
    if (mValues.Overran()) {
        mKeyCount = 0;
        MarkDamaged("the header is cut short");
    }
    Restart();
}

void CompressedValueDecoder::MarkDamaged(const char* pWhat) {
    if (!mbDamaged)
        ConsolePrintf("Compressed key values: %s; keys past this point are held\n", pWhat);
    mbDamaged = true;
}

void CompressedValueDecoder::PushTangentCode() {
    mTangentCodes = (mTangentCodes << 2) | mTangentCode;
}

void CompressedValueDecoder::Restart() {
    mLastKey = -1;
    mTangentCode = mInitialTangentCode;
    mValues.SetPosition(mFirstBlock);
    for (auto& slot : mWindow) {
        SetZero(slot, mLayout);
        PushTangentCode();
    }
    std::fill(std::begin(mStep), std::end(mStep), 0.0f);
    mBlockKeysRead = 0;
    mWindowPos = 0;
    // A block of one key with none read makes the first step of DecodeUntil count to 1, meet 1 >=
    // 1 and read a block header before any key.
    mBlockKeys = 1;
}

void CompressedValueDecoder::ReadBlockHeader() {
    mbSecondOrder = mValues.Read(1) != 0;
    bool anyWidth = false;
    for (uint32_t i = 0; i < mLayout.components; ++i) {
        const uint32_t width = mValues.Read(mWidthFieldBits[i]);
        if (width > 32) {
            MarkDamaged("a key field is wider than 32 bits");
            return;
        }
        mWidths[i] = static_cast<uint8_t>(width);
        anyWidth = anyWidth || width > 0;
    }
    mBlockKeys = static_cast<uint8_t>(mValues.Read(mCountBits));
    mBlockKeysRead = 0;
    // With all widths 0 the block stores no scale: a first-order block then adds nothing to the
    // previous key, while a second-order one keeps adding the last step.
    if (anyWidth) {
        mScale = mScaleIndex == kDecoderRawScaleIndex
                     ? mValues.ReadFloat()
                     : DequantizeScale(mValues.Read(mScaleBits), mScaleBits,
                                       mLayout.pScales[mScaleIndex]);
    }
    if (mbTangentCodesPresent)
        mTangentCode = static_cast<uint8_t>(mValues.Read(2));
}

void CompressedValueDecoder::ReadKey(float* pSlot) {
    float decoded[kMaxComponents];
    for (uint32_t i = 0; i < mLayout.components; ++i) {
        const uint32_t w = mWidths[i];
        if (w == 0) {
            decoded[i] = 0.0f;
            continue;
        }
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. With w = 3 and a
        // scale of 0.5, top is 7, so q = 0 gives -0.5 and q = 7 gives 0.5.
        const float top = static_cast<float>(w == 32 ? 0xFFFFFFFFu : (1u << w) - 1u);
        const float q = static_cast<float>(mValues.Read(w));
        decoded[i] = mLayout.reciprocalScaling ? q * (2.0f * mScale) * (1.0f / top) - mScale
                                               : (q / top) * (2.0f * mScale) - mScale;
    }
    if (mValues.Overran()) {
        MarkDamaged("the stream ends inside a key");
        return;  // the slot keeps its copy of the previous key
    }
    for (uint32_t i = 0; i < mLayout.components; ++i) {
        // Second-order fields change the step, not the value: with a step of 0.2, a decoded 0.1
        // moves the key by 0.3, where a first-order block moves it by 0.1.
        mStep[i] = mbSecondOrder ? mStep[i] + decoded[i] : decoded[i];
        pSlot[i] += mStep[i];
    }
    if (mLayout.rotationFirst == 4) {
        Quaternion q(pSlot[0], pSlot[1], pSlot[2], pSlot[3]);
        q.Normalize();
        pSlot[0] = q.x;
        pSlot[1] = q.y;
        pSlot[2] = q.z;
        pSlot[3] = q.w;
    }
}

void CompressedValueDecoder::DecodeUntil(int32_t key) {
    while (mLastKey < key) {
        float* pPrevious = mWindow[mWindowPos];
        mWindowPos = static_cast<uint8_t>((mWindowPos + 1u) & 3u);
        float* pSlot = mWindow[mWindowPos];
        std::copy(pPrevious, pPrevious + mLayout.components, pSlot);
        mLastKey += 1;
        mBlockKeysRead = static_cast<uint8_t>(mBlockKeysRead + 1u);
        mTangentCodes <<= 2;
        if (mLastKey >= mKeyCount || mbDamaged) {
            mTangentCodes |= mTangentCode;
            continue;
        }
        // The count already includes this key and the header resets it to 0, so a block of 3
        // serves this key and the next two (counts 1 and 2); the key after them, at 3, reads a new
        // header.
        if (mBlockKeysRead >= mBlockKeys)
            ReadBlockHeader();
        if (!mbDamaged)
            ReadKey(pSlot);
        mTangentCodes |= mTangentCode;
        // Fills the whole ring, so an evaluation near the start can ask for key -1 and get key 0.
        if (mLastKey == 0) {
            for (auto& slot : mWindow) {
                if (slot != pSlot)
                    std::copy(pSlot, pSlot + mLayout.components, slot);
            }
            for (int i = 0; i < 4; ++i)
                PushTangentCode();
        }
    }
}

const float* CompressedValueDecoder::GetKey(int32_t key) const {
    // The mask wraps the ring in both directions: with mWindowPos 1 and mLastKey 5, key 3 gives
    // -1, which masks to slot 3.
    return mWindow[static_cast<uint32_t>(mWindowPos + key - mLastKey) & 3u];
}

uint32_t CompressedValueDecoder::GetTangentCode(int32_t key) const {
    const int32_t age = mLastKey - key;
    // 32 bits hold sixteen 2-bit codes, the newest in the lowest two bits; at age 2 the shift is
    // 4.
    if (age < 0 || age > 15)
        return mInitialTangentCode;
    return (mTangentCodes >> (2 * age)) & 3u;
}
