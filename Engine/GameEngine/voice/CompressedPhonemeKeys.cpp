/*
 * Decodes a bit-packed track of phoneme keys and answers the key that holds at a given time.
 * Serialize finds the value and time streams, Attach reads the value header, and ComputeValue
 * seeks the time and decodes up to that key. A key's position depends on the widths in the blocks
 * before it, so decoding runs forwards only and a step back starts again at the first block. The
 * moving position lives in a state looked up for the controller, while mStreams stays at the start
 * as the pattern for it.
 */
#include "voice/CompressedPhonemeKeys.h"

#include "animation/compressed/CompressedKeyDescriptions.h"
#include "animation/compressed/CompressedKeys.h"
#include "containers/KeyframedSamples.h"
#include "core/console/ConsoleBase.h"
#include "core/base/TypeDescriptionHook.h"
#include "core/text/SymbolTable.h"

namespace {

// The key count's 14 bits and six 3-bit fields make 32, so the first block starts at this bit and
// Restart can go there without reading the header again.
constexpr uint32_t kHeaderBits = 32;
constexpr uint32_t kKeyCountBits = 14;

// q / (2^w - 1) of a field of width w (above 0).
float FieldFraction(BitBuffer& bits, uint32_t width) {
    // Width 3 with a stored 5 gives 5/7, about 0.714, and the largest stored value gives exactly
    // 1. Width 0 would divide by zero, so callers test for it first.
    return static_cast<float>(bits.Read(width)) / static_cast<float>((1u << width) - 1u);
}

}  // namespace

Symbol PhonemeFromIndex(uint32_t index) {
    static const Symbol kTable[kPhonemeCount] = {"AA", "EE", "I",  "O",  "U",       "MM",     "FV",
                                                 "TH", "LL", "NN", "SH", "Default", "Neutral"};
    // A phoneme field can be up to 7 bits wide and so hold 127, well past the 13 names.
    return index < static_cast<uint32_t>(kPhonemeCount) ? kTable[index] : kTable[11];
}

MetaClassDescription* CompressedPhonemeKeys::GetValueDescription() const {
    return GetHookedTypeDescription<PhonemeKey>();
}

MetaClassDescription* CompressedPhonemeKeys::GetDescription() const {
    return GetTypeDescription<CompressedPhonemeKeys>();
}

namespace {

void DescribeCompressedPhonemeKeys(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    MetaMemberList members(desc);
    DescribeCompressedKeys<CompressedPhonemeKeys>(desc, members, sMembers[0]);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<CompressedPhonemeKeys>::Get() {
    return MetaBuildDescription<CompressedPhonemeKeys>(&DescribeCompressedPhonemeKeys);
}

int CompressedPhonemeKeys::Serialize(AnimationValueSerializeContext& context, uint16_t) {
    uint32_t valueSize = 0, timeSize = 0;
    const uint8_t* pValueBytes = ReadCompressedStream(context, valueSize);
    const uint8_t* pTimeBytes = pValueBytes ? ReadCompressedStream(context, timeSize) : nullptr;
    // Attach is reached only with both streams found, so a failed read leaves the keys as they
    // were.
    if (pTimeBytes == nullptr)
        return 0;
    Attach(pValueBytes, valueSize, pTimeBytes, timeSize);
    return 1;
}

void CompressedPhonemeKeys::Attach(const uint8_t* pValueBytes, uint32_t valueSize, const uint8_t* pTimeBytes,
                                   uint32_t timeSize) {
    mStreams = State();
    mStreams.mValues.Attach(pValueBytes, valueSize);
    mStreams.mTimes.Attach(pTimeBytes, timeSize);
    BitBuffer& bits = mStreams.mValues;
    bits.SetPosition(0);
    mKeyCount = static_cast<int32_t>(bits.Read(kKeyCountBits));
    for (uint8_t& size : mWidthFieldBits)
        size = static_cast<uint8_t>(bits.Read(3));
    // Adding one gives 1 to 8 bits, so a block's key count fits the uint8_t that holds it.
    mCountBits = static_cast<uint8_t>(bits.Read(3) + 1u);
    mPhonemeBits = static_cast<uint8_t>(bits.Read(3));
    if (bits.Overran()) {
        ConsolePrintf("Compressed phoneme keys: the value header is cut short; the track has no keys\n");
        mKeyCount = 0;
    }
    mStreams.mTimes.Start(mKeyCount);
    Restart(mStreams);
    mSerial = NextCompressedKeysSerial();
}

void CompressedPhonemeKeys::Restart(State& state) const {
    state.mCurrentKey = -1;
    state.mValues.SetPosition(kHeaderBits);
    // None read of a block of one: DecodeNextKey counts up before it compares, so the first call
    // finds 1 >= 1 and reads a block header.
    state.mBlockKeysRead = 0;
    state.mBlockKeys = 1;
    state.mKey = PhonemeKey();
}

void CompressedPhonemeKeys::DecodeNextKey(State& state) const {
    // The key number moves on even when nothing is decoded, which lets ComputeValue's loop end on
    // a damaged stream.
    state.mCurrentKey += 1;
    state.mBlockKeysRead += 1;
    if (state.mCurrentKey >= mKeyCount || state.mbDamaged)
        return;
    BitBuffer& bits = state.mValues;
    if (state.mBlockKeysRead >= state.mBlockKeys) {
        for (int i = 0; i < 4; ++i)
            state.mWidths[i] = static_cast<uint8_t>(bits.Read(mWidthFieldBits[i]));
        state.mBlockKeys = static_cast<uint8_t>(bits.Read(mCountBits));
        state.mScale = bits.ReadFloat();
        // With a block of 3 keys the count is 0, 1 and 2 for its keys; the next call makes it 3
        // and reads a new header.
        state.mBlockKeysRead = 0;
    }
    // The key is built aside and stored only after the overrun test, so a half-read key never
    // replaces the last whole one.
    PhonemeKey key;
    key.mPhoneme = PhonemeFromIndex(bits.Read(mPhonemeBits));
    const float s = state.mScale;
    const uint8_t* w = state.mWidths;
    // Width 4, stored value 3 and scale 0.5 give 3/15 * 0.5 = 0.1.
    key.mFadeInTime = w[0] > 0 ? FieldFraction(bits, w[0]) * s : s;
    key.mHoldTime = w[1] > 0 ? FieldFraction(bits, w[1]) * s : 0.0f;
    key.mFadeOutTime = w[2] > 0 ? FieldFraction(bits, w[2]) * s : s;
    key.mTargetContribution = w[3] > 0 ? FieldFraction(bits, w[3]) : 1.0f;
    if (bits.Overran()) {
        ConsolePrintf("Compressed phoneme keys: the value stream of '%s' ends inside key %d; later keys hold "
                      "the last one\n",
                      SymbolTable::NameOf(mName).c_str(), state.mCurrentKey);
        state.mbDamaged = true;
        return;
    }
    state.mKey = key;
}

void CompressedPhonemeKeys::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                         const float* contribution) {
    ComputedValue<PhonemeKey>& out = *static_cast<ComputedValue<PhonemeKey>*>(pOut);
    const bool additive = (mFlags & eAdditive) != 0;
    if (mKeyCount == 0) {
        if ((mFlags & eNeedsRefresh) != 0)
            Refresh();
        (additive ? out.mAdditiveValue : out.mValue) = PhonemeKey();
        out.mContribution = 0.0f;
        return;
    }
    State local;
    State& state = FindDecodeState(controller, this, mSerial, mStreams, local);
    float t0 = 0.0f, t1 = 0.0f;
    const int32_t c = state.mTimes.Seek(time, mKeyCount, t0, t1);
    // Only an earlier key needs the restart; for the same key the loop does nothing and the
    // decoded key is used again.
    if (c < state.mCurrentKey)
        Restart(state);
    while (state.mCurrentKey < c)
        DecodeNextKey(state);
    if ((mFlags & eNeedsRefresh) != 0)
        Refresh();
    if (additive) {
        out.mAdditiveValue = state.mKey;
        out.mContribution = 0.0f;
    } else {
        out.mValue = state.mKey;
        out.mContribution = *contribution;
    }
}

int CompressedPhonemeKeys::GetKeys(float* times, int* tangentModes, void* values) const {
    if (times != nullptr && mKeyCount > 0) {
        CompressedKeyTimes keyTimes = mStreams.mTimes;
        keyTimes.GetAllTimes(times, mKeyCount);
    }
    for (int i = 0; tangentModes != nullptr && i < mKeyCount; ++i)
        tangentModes[i] = eTangentFlat;
    if (values != nullptr) {
        // Works on a copy, since ComputeValue hands mStreams out as the starting point for decode
        // states.
        State state = mStreams;
        Restart(state);
        auto* keys = static_cast<PhonemeKey*>(values);
        for (int i = 0; i < mKeyCount; ++i) {
            DecodeNextKey(state);
            keys[i] = state.mKey;
        }
    }
    return mKeyCount;
}
