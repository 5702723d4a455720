/*
 * Decodes a bit-packed stream of key times one key at a time, forward only. The state is a pair of
 * neighbouring key times, the running step and the index of the later key; Advance moves it on by
 * one key and reads a block header when the current block is used up. Seek advances until the pair
 * encloses the wanted time, and a time before the pair costs a fresh decode from the first key.
 * The caller supplies the key count on each call.
 */
#include "animation/compressed/CompressedKeyTimes.h"

#include "core/console/ConsoleBase.h"

namespace {

constexpr uint32_t kMaxKeyWidth = 33;  // the first width refused: a key is 32 bits at most

constexpr uint32_t kHeaderBits = 13;
constexpr uint32_t kRawScaleIndex = 7;

}  // namespace

float DequantizeScale(uint32_t q, uint32_t bits, float maximum) {
    const uint32_t top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // Tested before zero: with 0 bits both top and q are 0, and the scale is then the full
    // maximum. With 4 bits, q 5 and maximum 0.5 the result is 5 * 0.5 / 15, about 0.167.
    if (q == top)
        return maximum;
    if (q == 0)
        return 0.0f;
    const float value = (static_cast<float>(q) * maximum) / static_cast<float>(top);
    if (value < 0.0f)
        return 0.0f;
    return value > maximum ? maximum : value;
}

const float* CompressedKeyTimes::TimeScales() {
    static const float kScales[7] = {0.1f, 0.16666667f, 0.33333334f, 0.5f,
                                     0.6666667f, 1.0f, 2.0f};
    return kScales;
}

void CompressedKeyTimes::Attach(const uint8_t* pBytes, uint32_t byteCount) {
    mBits.Attach(pBytes, byteCount);
    // Cleared here and not in Reset, so rewinding a damaged stream neither trusts it again nor
    // repeats the message.
    mbDamaged = false;
    Reset();
}

void CompressedKeyTimes::Reset() {
    mKeyIndex = -1;
    mStep = kDefaultStep;
    mBits.SetPosition(kHeaderBits);
    // One key left makes the first Advance count down to 0 and so read the first block header.
    mKeysLeft = 1;
    // One default step before zero: a signed block that leaves the step unchanged puts its first
    // key at time 0.
    mPreviousTime = -kDefaultStep;
    mNextTime = -kDefaultStep;
}

void CompressedKeyTimes::Start(int32_t keyCount) {
    Reset();
    Advance(keyCount);
    mPreviousTime = mNextTime;
}

void CompressedKeyTimes::MarkDamaged(const char* pWhat) {
    if (!mbDamaged)
        ConsolePrintf("Compressed key times: %s; keys past this point are held\n", pWhat);
    mbDamaged = true;
}

void CompressedKeyTimes::ReadBlockHeader() {
    const uint32_t header = BitBuffer::ReadAt(mBits.GetData(), (mBits.GetBitCount() + 7u) / 8u,
                                              0, kHeaderBits);
    const uint32_t widthBits = header & 7u;
    const uint32_t countBits = ((header >> 3) & 7u) + 1u;
    const uint32_t scaleBits = (header >> 6) & 15u;
    const uint32_t scaleIndex = (header >> 10) & 7u;

    mbSigned = mBits.Read(1) != 0;
    const uint32_t keyWidth = mBits.Read(widthBits);
    const uint32_t count = mBits.Read(countBits);
    if (keyWidth >= kMaxKeyWidth) {
        MarkDamaged("a block's keys are wider than 32 bits");
        mKeyWidth = 0;
        mKeysLeft = 0;
        return;
    }
    mKeyWidth = static_cast<uint8_t>(keyWidth);
    if (mKeyWidth > 0) {
        mBlockScale = scaleIndex == kRawScaleIndex
                          ? mBits.ReadFloat()
                          : DequantizeScale(mBits.Read(scaleBits), scaleBits,
                                            TimeScales()[scaleIndex]);
    }
    // The keys left are an 8-bit count that is stepped down before each key: a stored count
    // of 0 wraps to 255 at the block's second key, so such a block holds 256 keys.
    mKeysLeft = static_cast<uint8_t>(count);
}

void CompressedKeyTimes::Advance(int32_t keyCount) {
    // The index moves on even in a damaged stream, so the loop in Seek still reaches keyCount and
    // ends.
    mKeyIndex += 1;
    if (mKeyIndex >= keyCount || mbDamaged)
        return;
    mKeysLeft = static_cast<uint8_t>(mKeysLeft - 1u);
    if (mKeysLeft == 0)
        ReadBlockHeader();
    float h = 0.0f;
    if (mKeyWidth > 0) {
        // The shift is done in 64 bits because a key may be 32 bits wide. A signed key maps 0 to
        // -mBlockScale and all ones to +mBlockScale.
        const float top = static_cast<float>((uint64_t(1) << mKeyWidth) - 1u);
        const float q = static_cast<float>(mBits.Read(mKeyWidth));
        h = mbSigned ? (q / top) * (2.0f * mBlockScale) - mBlockScale : (q / top) * mBlockScale;
    }
    if (mBits.Overran())
        MarkDamaged("the stream ends inside a key");
    if (mbDamaged)
        return;
    // A signed key changes the running step, an unsigned key replaces it.
    mStep = mbSigned ? mStep + h : h;
    mNextTime += mStep;
}

int32_t CompressedKeyTimes::Seek(float time, int32_t keyCount, float& outPrevious,
                                 float& outNext) {
    // A time that is no number counts as before the window: the first key answers.
    if (!(time >= mPreviousTime)) {
        if (mKeyIndex > 0) {
            Reset();
            Advance(keyCount);
            mPreviousTime = mNextTime;
        }
        if (!(time > mPreviousTime)) {
            outPrevious = mPreviousTime;
            outNext = mNextTime;
            return 0;
        }
    }
    // Past the last key the loop ends with mKeyIndex at keyCount and both times on the last key,
    // so keyCount - 1 is returned.
    while (mKeyIndex < keyCount && !(time >= mPreviousTime && time <= mNextTime)) {
        mPreviousTime = mNextTime;
        Advance(keyCount);
    }
    outPrevious = mPreviousTime;
    outNext = mNextTime;
    return mKeyIndex - 1 > 0 ? mKeyIndex - 1 : 0;
}

void CompressedKeyTimes::GetAllTimes(float* pOut, int32_t keyCount) {
    Reset();
    Advance(keyCount);
    mPreviousTime = mNextTime;
    for (int32_t i = 0; i < keyCount; ++i) {
        pOut[i] = mNextTime + 1e-6f;
        mPreviousTime = mNextTime;
        Advance(keyCount);
    }
}
