#pragma once
// CompressedVertexPositionKeys and CompressedVertexNormalKeys: per-vertex positions or normals
// of a mesh over time (vertex animation), bit-packed. Evaluation holds two decoded keys and
// blends them linearly; a time before the first key gives the first key, a time at or after
// the last key gives the last (no extrapolation). Normals are not renormalised after the
// blend.
//
// Stored form: value-stream size (uint16) and bytes, key count N (uint16), vertex count V
// (uint16), then the key-time stream (CompressedKeyTimes: size as uint8, or 255 and a uint16,
// then bytes).
//
// Value stream: N key records from bit 0. A record: Q (4 bits, quantised run-scale bits),
// one 3-bit width-field size per component (three; two, angles theta and phi, for the first
// normal key), R (4 bits, run count bits), minimum and maximum run scale (floats); then runs
// until V vertices are covered. A run: 1 bit (1: Q bits dequantised between minimum and
// maximum; 0: a raw float) giving the run scale s, one width per component, R bits of vertex
// count. A field of width w > 0 gives (q / (2^w - 1)) * 2s - s, width 0 gives 0.
//   first position key   per vertex 1 bit: 0 = three fields added to a running position,
//                        1 = the running position repeats
//   later position key   fields only for a vertex whose previous position differs (squared
//                        distance 1e-8 or more) from that of the last vertex that had fields:
//                        previous + fields; otherwise the last result repeats
//   first normal key     two fields added to running angles: (cos t sin p, sin t sin p, cos p)
//   later normal key     previous + three fields, divided by its length (unless below 1e-20)
//
// Damaged streams (cut short) are refused: the keys decoded so far are held, with a console
// message. Runs never cover more than V vertices.
#include <cstdint>
#include <type_traits>

#include "animation/compressed/BitBuffer.h"
#include "animation/compressed/CompressedDecodeContext.h"
#include "animation/compressed/CompressedKeyTimes.h"
#include "animation/mixers/K3VertexSampleData.h"
#include "animation/values/interface/AnimationValueInterfaceBase.h"
#include "containers/ComputedValue.h"
#include "core/base/TypeDescriptionHook.h"

enum class VertexKeyKind { ePosition, eNormal };

// Decodes one key record of `vertexCount` vertices (three floats each) from `bits` into pOut;
// pPrevious is the previous key, null for the first record. False when the stream ends inside
// the record (pOut then holds what was decoded, the rest unchanged).
bool DecodeVertexKeyRecord(BitBuffer& bits, VertexKeyKind kind, const float* pPrevious, float* pOut,
                           uint32_t vertexCount);

// The decode state of one controller: two decoded keys (k and k + 1) and the stream positions.
template <class D>
struct CompressedVertexDecodeState {
    using Sample = K3VertexBufferSample<D, K3HeapAllocator>;
    CompressedKeyTimes mTimes;
    BitBuffer mValues;
    Sample mPrevious;
    Sample mNext;
    int32_t mCurrentKey = -1;  // k; -1 before the first restart
    bool mbDamaged = false;
};

template <class D>
class CompressedVertexKeys : public AnimationValueInterfaceBase {
public:
    using Sample = K3VertexBufferSample<D, K3HeapAllocator>;
    using State = CompressedVertexDecodeState<D>;
    static constexpr VertexKeyKind kKind =
        std::is_same_v<D, K3NormalSampleData> ? VertexKeyKind::eNormal : VertexKeyKind::ePosition;

    MetaClassDescription* GetValueDescription() const override { return GetHookedTypeDescription<Sample>(); }
    // Reads the stored form; 0 with a console message when it is cut short or does not fit
    // the animation's key data.
    int Serialize(AnimationValueSerializeContext& context, uint16_t typeGroupWord) override;
    // Writes the vertices at `time` into a ComputedValue<Sample> with *contribution (an
    // empty sample with contribution 0 without keys). The additive flag is not consulted.
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override;

    // Takes the two streams (which must outlive the keys).
    void Attach(const uint8_t* pValueBytes, uint32_t valueSize, uint16_t keyCount, uint16_t vertexCount,
                const uint8_t* pTimeBytes, uint32_t timeSize);
    uint16_t GetKeyCount() const { return mKeyCount; }
    uint16_t GetVertexCount() const { return mVertexCount; }

private:
    void Restart(State& state) const;
    void DecodeNext(State& state, Sample& into, Sample* pAgainst) const;

    State mStreams;  // streams attached, never advanced
    uint16_t mKeyCount = 0;
    uint16_t mVertexCount = 0;
    uint32_t mSerial = 0;
};

class CompressedVertexPositionKeys : public CompressedVertexKeys<K3PositionSampleData> {
public:
    MetaClassDescription* GetDescription() const override;
};
class CompressedVertexNormalKeys : public CompressedVertexKeys<K3NormalSampleData> {
public:
    MetaClassDescription* GetDescription() const override;
};

extern template class CompressedVertexKeys<K3PositionSampleData>;
extern template class CompressedVertexKeys<K3NormalSampleData>;

KV_META_CLASS_NAME(CompressedVertexPositionKeys)
KV_META_CLASS_NAME(CompressedVertexNormalKeys)
