#pragma once
// CompressedPhonemeKeys: the lip-sync track of a spoken line, bit-packed. Keys are not
// interpolated: the value at a time is the key at or before it.
//
// Stored form: value-stream size (uint8, or 255 and a uint16) and bytes, then the key-time
// stream (CompressedKeyTimes) in the same form.
//
// Described like the other compressed key classes (animation/compressed/
// CompressedKeyDescriptions.h): one member, "Baseclass_AnimationValueInterfaceBase" (0x10); a
// new object holds no keys; a copy refers to its source's stream bytes.
//
// Value stream, header (32 bits): key count N (bits 0-13), the sizes of the fade-in, hold,
// fade-out and contribution width fields (3 bits each), L - 1 (3 bits: a block's count field
// has L bits), P (3 bits: bits of a phoneme index). A block: the four widths (each read with
// its field size), L bits of key count, a raw float scale s. A key: P bits of phoneme index,
// then the four fields. A field of width w > 0 with value q gives q / (2^w - 1), times s for
// the three times; width 0 gives the default: fade-in s, hold 0, fade-out s, contribution 1.
//
// Phoneme indices past the table name "Default". A stream cut short holds its last key, with
// a console message.
#include <cstdint>

#include "animation/compressed/BitBuffer.h"
#include "animation/compressed/CompressedDecodeContext.h"
#include "animation/compressed/CompressedKeyTimes.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "voice/PhonemeKey.h"

// The phonemes a key can name, by index: "AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL",
// "NN", "SH", "Default", "Neutral".
constexpr int32_t kPhonemeCount = 13;
// The phoneme of index `index`; "Default" for an index outside the table.
Symbol PhonemeFromIndex(uint32_t index);

// The decode state of one controller.
struct CompressedPhonemeDecodeState {
    CompressedKeyTimes mTimes;
    BitBuffer mValues;
    int32_t mCurrentKey = -1;     // the key in mKey; -1 after a restart
    int32_t mBlockKeysRead = 0;
    PhonemeKey mKey;
    float mScale = 0.0f;
    uint8_t mWidths[4] = {};
    uint8_t mBlockKeys = 1;
    bool mbDamaged = false;
};

class CompressedPhonemeKeys : public AnimationValueInterfaceBase {
public:
    using State = CompressedPhonemeDecodeState;

    MetaClassDescription* GetValueDescription() const override;
    MetaClassDescription* GetDescription() const override;
    // Reads the stored form; 0 with a console message when it is cut short or does not fit
    // the animation's key data.
    int Serialize(AnimationValueSerializeContext& context, uint16_t typeGroupWord) override;
    // Writes the key at or before `time` into a ComputedValue<PhonemeKey>: plain with
    // *contribution, or additive with contribution 0; without keys the default key with
    // contribution 0.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;
    // Key times (each 1e-6 later than stored), tangent modes (all flat) and keys, into the
    // arrays that are not null; answers N.
    int GetKeys(float* times, int* tangentModes, void* values) const override;

    // Takes the two streams (which must outlive the keys) and reads the value header.
    void Attach(const uint8_t* pValueBytes, uint32_t valueSize, const uint8_t* pTimeBytes, uint32_t timeSize);
    int32_t GetKeyCount() const { return mKeyCount; }

private:
    void Restart(State& state) const;
    // Moves to key state.mCurrentKey + 1 (reading a block header when one is due).
    void DecodeNextKey(State& state) const;

    State mStreams;  // streams attached, never advanced
    int32_t mKeyCount = 0;
    uint8_t mWidthFieldBits[4] = {};
    uint8_t mCountBits = 1;
    uint8_t mPhonemeBits = 0;
    uint32_t mSerial = 0;
};

KV_META_CLASS_NAME(CompressedPhonemeKeys)
KV_META_DECLARE_TYPE(CompressedPhonemeKeys)
