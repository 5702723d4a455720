/*
 * Packs key times and Vector3 keys into the bit layout that CompressedVector3Keys2 reads, and
 * wraps both results as a value that can be written to a stream. Each packer works out its exact
 * bit count, allocates the buffer once and then writes the fields in the decoder's order, so a
 * changed field needs the count changed with it. Both follow the decoder's running value while
 * encoding, which keeps rounding errors from adding up over the keys. PackedVectorKeys stores the
 * two byte blocks and writes values before times.
 */
#include "GameData/PackedVectorKeys.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "animation/compressed/BitBuffer.h"
#include "animation/compressed/CompressedKeyDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "containers/KeyframedSamples.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

constexpr uint32_t kCodeBits = 24;
constexpr float kFirstTime = -0.033333335f;  // where the decoder's times start

// A partly used last byte is kept: 37 bits give 5 bytes.
std::vector<uint8_t> Bytes(BitBuffer& bits, uint32_t bitCount) {
    const uint8_t* data = bits.GetData();
    return std::vector<uint8_t>(data, data + (bitCount + 7) / 8);
}

// The decoder's value of code q of `width` bits over the block scale s.
float Decoded(uint32_t q, uint32_t width, float s) {
    // Code 0 gives -s and the highest code gives +s.
    const float top = static_cast<float>((1u << width) - 1u);
    return (static_cast<float>(q) / top) * (2.0f * s) - s;
}

// The inverse of Decoded, for s above zero. With an even number of codes none means exactly zero:
// a delta of 0 would land on 8388607.5, between two codes. That is why unchanged components are
// sent with width 0 instead.
uint32_t Code(float delta, float s) {
    const uint32_t top = (1u << kCodeBits) - 1u;
    const double at = (static_cast<double>(delta) + s) / (2.0 * s) * top;
    return static_cast<uint32_t>(std::clamp(std::lround(at), 0L, static_cast<long>(top)));
}

void WriteStream(MetaStream& stream, const std::vector<uint8_t>& bytes) {
    // Sizes up to 254 fit in the one byte; 255 is the mark that a 16-bit size follows, so a block
    // of exactly 255 bytes takes the long form as well.
    uint8_t shortSize = bytes.size() < 255 ? static_cast<uint8_t>(bytes.size()) : 255;
    stream.SerializeUInt8(&shortSize);
    if (shortSize == 255) {
        uint16_t size = static_cast<uint16_t>(bytes.size());
        stream.SerializeUInt16(&size);
    }
    std::vector<uint8_t> copy = bytes;
    stream.SerializeBytes(copy.data(), static_cast<uint32_t>(copy.size()));
}

}  // namespace

std::vector<uint8_t> PackKeyTimes(const std::vector<float>& times) {
    // Header: 1-bit key widths, 1-bit block counts, no scale bits, scale index 7 (a float).
    const uint32_t bitCount = 13 + 36 * static_cast<uint32_t>(times.size());
    BitBuffer bits;
    bits.AllocateBits(bitCount);
    bits.Write(1u | (0u << 3) | (0u << 6) | (7u << 10), 13);
    float previous = kFirstTime;
    for (float time : times) {
        bits.Write(0, 1);  // absolute
        bits.Write(1, 1);  // keys of one bit
        bits.Write(1, 1);  // one key
        const float step = time - previous;
        bits.WriteFloat(step);
        bits.Write(1, 1);  // all ones: the whole step
        // Adds the step instead of copying time, so that previous holds the rounded sum the
        // decoder will have.
        previous += step;
    }
    return Bytes(bits, bitCount);
}

// Needs a mode for each value. From (0, 0, 0) to (2, 0, -1) the scale is 2: x gets the top code, y
// gets no bits, and z gets code 4194304, about a quarter of the range.
std::vector<uint8_t> PackVector3Keys(const std::vector<Vector3>& values, const std::vector<int>& modes) {
    uint32_t bitCount = 37;
    Vector3 decoded(0, 0, 0);
    struct Key {
        uint32_t mWidths[3];
        uint32_t mCodes[3];
        float mScale;
        uint32_t mTangent;
    };
    std::vector<Key> keys;
    for (size_t k = 0; k < values.size(); ++k) {
        const float wanted[3] = {values[k].x, values[k].y, values[k].z};
        float at[3] = {decoded.x, decoded.y, decoded.z};
        float delta[3];
        float scale = 0.0f;
        for (int i = 0; i < 3; ++i) {
            delta[i] = wanted[i] - at[i];
            scale = std::max(scale, std::fabs(delta[i]));
        }
        Key key{};
        key.mScale = scale;
        // Modes 1 to 4 become the codes 0 to 3 that fit in two bits; values outside are clamped to
        // the nearest.
        key.mTangent = static_cast<uint32_t>(std::clamp(modes[k], 1, 4) - 1);
        for (int i = 0; i < 3; ++i) {
            if (delta[i] == 0.0f)
                continue;  // 0 bits: no change
            key.mWidths[i] = kCodeBits;
            key.mCodes[i] = Code(delta[i], scale);
            at[i] += Decoded(key.mCodes[i], kCodeBits, scale);
        }
        decoded = Vector3(at[0], at[1], at[2]);
        const bool anyWidth = key.mWidths[0] + key.mWidths[1] + key.mWidths[2] > 0;
        // Mirrors the writing loop below: flag, three 5-bit widths, flag, scale, tangent, codes.
        // An unchanged key costs 19 bits, one with all three components changed 123.
        bitCount += 1 + 15 + 1 + (anyWidth ? 32 : 0) + 2 + key.mWidths[0] + key.mWidths[1] + key.mWidths[2];
        keys.push_back(key);
    }
    BitBuffer bits;
    bits.AllocateBits(bitCount);
    bits.Write(static_cast<uint32_t>(values.size()), 14);
    for (int i = 0; i < 3; ++i)
        bits.Write(5, 3);  // widths up to 31 bits
    bits.Write(0, 4);      // no quantised scale bits
    bits.Write(15, 4);     // scales are explicit floats
    bits.Write(0, 3);      // blocks of one key
    bits.Write(keys.empty() ? 1u : keys[0].mTangent, 2);
    bits.Write(1, 1);      // blocks carry tangent codes
    for (const Key& key : keys) {
        bits.Write(0, 1);  // first order: the codes are the change
        for (uint32_t width : key.mWidths)
            bits.Write(width, 5);
        bits.Write(1, 1);
        // The scale is left out when no component has codes, as there is nothing to scale.
        if (key.mWidths[0] + key.mWidths[1] + key.mWidths[2] > 0)
            bits.WriteFloat(key.mScale);
        bits.Write(key.mTangent, 2);
        for (int i = 0; i < 3; ++i)
            if (key.mWidths[i] > 0)
                bits.Write(key.mCodes[i], key.mWidths[i]);
    }
    return Bytes(bits, bitCount);
}

PackedVectorKeys::PackedVectorKeys(std::vector<uint8_t> values, std::vector<uint8_t> times)
    : mValues(std::move(values)), mTimes(std::move(times)) {}

MetaClassDescription* PackedVectorKeys::GetValueDescription() const { return GetTypeDescription<Vector3>(); }

// Names the type that reads the data back, not this class, which only writes.
MetaClassDescription* PackedVectorKeys::GetDescription() const { return GetTypeDescription<CompressedVector3Keys2>(); }

int PackedVectorKeys::Serialize(AnimationValueSerializeContext& context, uint16_t) {
    if (context.mpStream == nullptr || !context.mpStream->IsWriting())
        return eMetaOp_Fail;  // written by the tool, read back as CompressedVector3Keys2
    WriteStream(*context.mpStream, mValues);
    WriteStream(*context.mpStream, mTimes);
    return eMetaOp_Succeed;
}

// Each block is rounded up to a multiple of 4 on its own, so 5 and 11 bytes count as 8 + 12 = 20.
// The size prefixes from WriteStream are not included.
int32_t PackedVectorKeys::GetKeyDataSize() const {
    const auto words = [](size_t bytes) { return static_cast<int32_t>((bytes + 3) & ~size_t{3}); };
    return words(mValues.size()) + words(mTimes.size());
}
