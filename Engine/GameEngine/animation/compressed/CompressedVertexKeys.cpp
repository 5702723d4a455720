/*
 * Plays back vertex positions or normals stored as one bit-packed record per key. The first record
 * stands alone and later ones hold changes from the previous key, so keys are decoded in order.
 * Serialize reads the streams and Attach sets them up. ComputeValue looks up the key for the time,
 * has Restart decode from the beginning when that key lies behind the decode state, steps forward
 * with DecodeNext and blends the two keys held. Within a record, runs of vertices share a scale
 * and field widths.
 */
#include "animation/compressed/CompressedVertexKeys.h"

#include <cmath>
#include <utility>

#include "animation/compressed/CompressedKeys.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/MetaStream.h"
#include "core/text/SymbolTable.h"

namespace {

constexpr uint32_t kMaxComponents = 3;

struct RunHeader {
    float mScale = 0.0f;
    uint32_t mWidths[kMaxComponents] = {};
    uint32_t mCount = 0;
};

struct RecordHeader {
    uint32_t mScaleBits = 0;
    uint32_t mComponents = 3;
    uint32_t mWidthFieldBits[kMaxComponents] = {};
    uint32_t mCountBits = 0;
    float mMinimum = 0.0f;
    float mMaximum = 0.0f;
};

// The two end codes return the limits exactly, and testing top first also keeps 0 scale bits (top
// 0) away from the division. With 4 bits, a minimum of 0.1 and a maximum of 1.6, q = 5 gives 5 *
// 1.5 / 15 + 0.1 = 0.6.
float RunScale(BitBuffer& bits, const RecordHeader& header) {
    if (bits.Read(1) == 0)
        return bits.ReadFloat();
    const uint32_t top = (1u << header.mScaleBits) - 1u;
    const uint32_t q = bits.Read(header.mScaleBits);
    if (q == top)
        return header.mMaximum;
    if (q == 0)
        return header.mMinimum;
    const float range = header.mMaximum - header.mMinimum;
    const float s = (static_cast<float>(q) * range) / static_cast<float>(top) + header.mMinimum;
    const float low = std::fmin(header.mMinimum, header.mMaximum);
    const float high = std::fmax(header.mMinimum, header.mMaximum);
    return s < low ? low : (s > high ? high : s);
}

// One field of the run: width w > 0 gives (q / (2^w - 1)) * 2s - s, width 0 gives 0. A field
// is at most 32 bits wide (a wider width, which no stream holds, reads as 32).
void ReadFields(BitBuffer& bits, const RunHeader& run, uint32_t count, float* pOut) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = run.mWidths[i] < 32 ? run.mWidths[i] : 32;
        if (w == 0) {
            pOut[i] = 0.0f;
            continue;
        }
        // The 64-bit shift keeps w = 32 defined. With w = 4 and a scale of 1.5, q = 10 gives 10 /
        // 15 * 3 - 1.5 = 0.5.
        const float top = static_cast<float>((uint64_t(1) << w) - 1u);
        pOut[i] = (static_cast<float>(bits.Read(w)) / top) * (2.0f * run.mScale) - run.mScale;
    }
}

// What carries over from one vertex to the next within a record.
struct RecordCursor {
    float mRunning[3] = {};    // first position key: the running position
    float mAngles[2] = {};     // first normal key: theta, phi
    float mReference[3] = {};  // later position key: previous position of the last vertex with fields
    float mLastResult[3] = {};
};

// A null pPrevious selects the first key's form, where positions and angles add up from vertex to
// vertex; otherwise the fields are changes to the same vertex in the previous key.
void DecodeVertex(BitBuffer& bits, VertexKeyKind kind, const RunHeader& run, const float* pPrevious,
                  RecordCursor& cursor, float* pOut) {
    float d[3] = {};
    if (kind == VertexKeyKind::ePosition && pPrevious == nullptr) {
        // A set bit means the vertex stores no fields and repeats the running position.
        if (bits.Read(1) == 0) {
            ReadFields(bits, run, 3, d);
            for (int c = 0; c < 3; ++c)
                cursor.mRunning[c] += d[c];
        }
        for (int c = 0; c < 3; ++c)
            pOut[c] = cursor.mRunning[c];
    } else if (kind == VertexKeyKind::ePosition) {
        float distance2 = 0.0f;
        for (int c = 0; c < 3; ++c)
            distance2 += (pPrevious[c] - cursor.mReference[c]) * (pPrevious[c] - cursor.mReference[c]);
        // No bit marks a skipped vertex here: one whose previous position is less than 1e-4 from
        // the reference takes the last result without reading fields. The test decides how many
        // bits are consumed, so another threshold could misread everything after it. Reference and
        // last result both start at the origin.
        if (distance2 >= 1e-8f) {
            ReadFields(bits, run, 3, d);
            for (int c = 0; c < 3; ++c) {
                cursor.mReference[c] = pPrevious[c];
                cursor.mLastResult[c] = pPrevious[c] + d[c];
            }
        }
        for (int c = 0; c < 3; ++c)
            pOut[c] = cursor.mLastResult[c];
    } else if (pPrevious == nullptr) {
        ReadFields(bits, run, 2, d);
        cursor.mAngles[0] += d[0];
        cursor.mAngles[1] += d[1];
        const float theta = cursor.mAngles[0], phi = cursor.mAngles[1];
        // The angles give a unit vector directly, without normalising: theta 0 and phi pi / 2 give
        // (1, 0, 0).
        pOut[0] = std::cos(theta) * std::sin(phi);
        pOut[1] = std::sin(theta) * std::sin(phi);
        pOut[2] = std::cos(phi);
    } else {
        ReadFields(bits, run, 3, d);
        float n[3], length2 = 0.0f;
        for (int c = 0; c < 3; ++c) {
            n[c] = pPrevious[c] + d[c];
            length2 += n[c] * n[c];
        }
        // Divided by the length itself: a multiplication by its reciprocal can round the other
        // way.
        const float length = length2 >= 1e-20f ? std::sqrt(length2) : 1.0f;
        for (int c = 0; c < 3; ++c)
            pOut[c] = n[c] / length;
    }
}

// Reads the value-stream size and bytes, the counts and the time stream.
bool ReadVertexKeyStreams(AnimationValueSerializeContext& context, const uint8_t*& pValues, uint16_t& valueSize,
                          uint16_t& keyCount, uint16_t& vertexCount, const uint8_t*& pTimes, uint32_t& timeSize) {
    // The stream holds a 16-bit size, the value bytes, the key count, the vertex count and the
    // time stream, in that order. pValues is set only once its bytes are complete.
    MetaStream* stream = context.mpStream;
    if (stream == nullptr) {
        ConsolePrintf("Compressed vertex keys: read without a stream\n");
        return false;
    }
    if (stream->IsWriting()) {
        ConsolePrintf("Compressed vertex keys are read-only: they are not written\n");
        return false;
    }
    if (!stream->SerializeUInt16(&valueSize))
        return false;
    uint8_t* pBytes = context.Allocate(valueSize);
    if (pBytes == nullptr || !stream->SerializeBytes(pBytes, valueSize)) {
        ConsolePrintf("Compressed vertex keys: a value stream of %u bytes is cut short or does not fit the "
                      "animation's key data\n",
                      static_cast<unsigned>(valueSize));
        return false;
    }
    pValues = pBytes;
    if (!stream->SerializeUInt16(&keyCount) || !stream->SerializeUInt16(&vertexCount)) {
        ConsolePrintf("Compressed vertex keys: the key and vertex counts are cut short\n");
        return false;
    }
    pTimes = ReadCompressedStream(context, timeSize);
    return pTimes != nullptr;
}

}  // namespace

// Leaves the bit position at the end of the record, where the next key's record starts, so calls
// must follow key order. A first normal record has two width fields, for theta and phi; the others
// have three. On false, pOut may be partly written.
bool DecodeVertexKeyRecord(BitBuffer& bits, VertexKeyKind kind, const float* pPrevious, float* pOut,
                           uint32_t vertexCount) {
    RecordHeader header;
    header.mScaleBits = bits.Read(4);
    header.mComponents = kind == VertexKeyKind::eNormal && pPrevious == nullptr ? 2 : 3;
    for (uint32_t c = 0; c < header.mComponents; ++c)
        header.mWidthFieldBits[c] = bits.Read(3);
    header.mCountBits = bits.Read(4);
    header.mMinimum = bits.ReadFloat();
    header.mMaximum = bits.ReadFloat();

    RecordCursor cursor;
    uint32_t vertex = 0;
    // A run of 0 vertices makes no progress, but its header uses up at least one bit, so Overran
    // still ends the loop.
    while (vertex < vertexCount && !bits.Overran()) {
        RunHeader run;
        run.mScale = RunScale(bits, header);
        for (uint32_t c = 0; c < header.mComponents; ++c)
            run.mWidths[c] = bits.Read(header.mWidthFieldBits[c]);
        run.mCount = bits.Read(header.mCountBits);
        // A run never covers more than the vertices that are left.
        const uint32_t end = vertex + (run.mCount < vertexCount - vertex ? run.mCount : vertexCount - vertex);
        for (; vertex < end && !bits.Overran(); ++vertex)
            DecodeVertex(bits, kind, run, pPrevious ? pPrevious + 3 * vertex : nullptr, cursor, pOut + 3 * vertex);
    }
    return !bits.Overran();
}

template <class D>
int CompressedVertexKeys<D>::Serialize(AnimationValueSerializeContext& context, uint16_t) {
    const uint8_t* pValues = nullptr;
    const uint8_t* pTimes = nullptr;
    uint16_t valueSize = 0, keyCount = 0, vertexCount = 0;
    uint32_t timeSize = 0;
    if (!ReadVertexKeyStreams(context, pValues, valueSize, keyCount, vertexCount, pTimes, timeSize))
        return 0;
    Attach(pValues, valueSize, keyCount, vertexCount, pTimes, timeSize);
    return 1;
}

template <class D>
void CompressedVertexKeys<D>::Attach(const uint8_t* pValueBytes, uint32_t valueSize, uint16_t keyCount,
                                     uint16_t vertexCount, const uint8_t* pTimeBytes, uint32_t timeSize) {
    mStreams = State();
    mStreams.mValues.Attach(pValueBytes, valueSize);
    mStreams.mTimes.Attach(pTimeBytes, timeSize);
    mStreams.mTimes.Start(keyCount);
    mKeyCount = keyCount;
    mVertexCount = vertexCount;
    mSerial = NextCompressedKeysSerial();
}

// Decodes the next record into `into`, against `pAgainst` (null for the first record). A
// damaged stream holds the last key.
template <class D>
void CompressedVertexKeys<D>::DecodeNext(State& state, Sample& into, Sample* pAgainst) const {
    D* out = into.MakeDataUnique();
    if (out == nullptr || !out->Resize(mVertexCount))
        return;
    const D* previous = pAgainst != nullptr ? pAgainst->GetDataIfAny() : nullptr;
    // DecodeVertex reads three floats of the previous key per vertex, so a shorter sample would be
    // read past its end.
    if (previous != nullptr && previous->GetNumVerts() < mVertexCount)
        previous = nullptr;
    // A missing previous key must not reach the decoder as null: that would select the first
    // record's layout for a later record.
    if (state.mbDamaged || (pAgainst != nullptr && previous == nullptr)) {
        if (previous != nullptr)
            into.CopyData(*pAgainst);
        return;
    }
    if (mVertexCount == 0)
        return;
    if (!DecodeVertexKeyRecord(state.mValues, kKind, previous ? previous->GetElement(0) : nullptr,
                               out->GetElement(0), mVertexCount)) {
        ConsolePrintf("Compressed vertex keys: the value stream of '%s' ends inside a key; later keys hold the "
                      "last one\n",
                      SymbolTable::NameOf(mName).c_str());
        // The record may have been written in part, so the whole previous key replaces it. Later
        // calls then copy without reading or printing until Restart clears the flag.
        state.mbDamaged = true;
        if (previous != nullptr)
            into.CopyData(*pAgainst);
    }
}

// Afterwards mPrevious holds key 0 and, with two or more keys, mNext holds key 1. The stepping in
// ComputeValue relies on the pair being mCurrentKey and the key after it.
template <class D>
void CompressedVertexKeys<D>::Restart(State& state) const {
    state.mCurrentKey = 0;
    state.mbDamaged = false;
    state.mValues.SetPosition(0);
    DecodeNext(state, state.mPrevious, nullptr);
    if (mKeyCount >= 2)
        DecodeNext(state, state.mNext, &state.mPrevious);
    else
        state.mNext.CopyData(state.mPrevious);  // one key: both are that key
}

template <class D>
void CompressedVertexKeys<D>::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                           const float* contribution) {
    ComputedValue<Sample>& out = *static_cast<ComputedValue<Sample>*>(pOut);
    if (mKeyCount == 0) {
        out.mValue = Sample();
        out.mContribution = 0.0f;
        return;
    }
    State local;
    State& state = FindDecodeState(controller, this, mSerial, mStreams, local);
    float t0 = 0.0f, t1 = 0.0f;
    const int32_t c = state.mTimes.Seek(time, mKeyCount, t0, t1);
    if (state.mCurrentKey < 0 || c < state.mCurrentKey)
        Restart(state);
    // The swap turns the newer key into the base and reuses the older buffer for the next record.
    // The second condition stops with the last two keys held: of 5 keys, mCurrentKey ends at 3,
    // and c = 4 is then served from mNext below.
    while (state.mCurrentKey < c && state.mCurrentKey + 2 < mKeyCount) {
        std::swap(state.mPrevious, state.mNext);
        DecodeNext(state, state.mNext, &state.mPrevious);
        state.mCurrentKey += 1;
    }
    if (c + 1 < mKeyCount) {
        float u = time - t0;
        // The negated test also turns a NaN into 0. For t0 = 2, t1 = 4 and time 2.5, u becomes
        // 0.25; two keys at the same time skip the division.
        if (!(u >= 0.0f))
            u = 0.0f;
        if (t1 != t0)
            u /= t1 - t0;
        else if (u > 1.0f)
            u = 1.0f;
        out.mValue.CopyData(state.mPrevious);
        if (D* data = out.mValue.GetDataIfAny(); data != nullptr && state.mNext.HasData())
            data->Lerp(*state.mNext.GetDataIfAny(), u);
    } else {
        out.mValue.CopyData(state.mNext);
    }
    out.mContribution = *contribution;
}

// The member templates are defined in this source file, so another sample type needs its own line
// here to link.
template class CompressedVertexKeys<K3PositionSampleData>;
template class CompressedVertexKeys<K3NormalSampleData>;
