#include <gtest/gtest.h>

#include <cmath>

#include "animation/compressed/BitPacker.h"  // test helper
#include "animation/compressed/CompressedVertexKeys.h"
#include "animation/compressed/StoredKeys.h"  // test helper
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"

namespace compressed_vertex_keys_test {

namespace {

constexpr float kStep = 1.0f / 30.0f;

// Key times 0, 1/30, 2/30, ...: header W = 1, L = 2, Q = 1, scale index 5; one signed block
// of width 0 holding `count` keys.
BitPacker EvenTimes(uint32_t count) {
    BitPacker p;
    p.Put(1, 3).Put(1, 3).Put(1, 4).Put(5, 3).Put(1, 1).Put(0, 1).Put(count, 2);
    return p;
}

// Two position keys of two vertices.
//   key 0: Q 0, field sizes 3/3/3, R 2, scales 0..1; one run (raw scale 1.0, widths 1/1/1)
//          claiming 3 vertices (only 2 exist): vertex 0 reads (1, 0, 1) -> (1, -1, 1);
//          vertex 1 repeats it (bit 1).
//   key 1: Q 1, field sizes 3/3/3, R 2, scales 0..2; one run (quantised q = 1 -> 2.0, widths
//          2/0/0): vertex 0 moved from the reference (0, 0, 0), x q = 3 -> +2; vertex 1 had
//          vertex 0's position, so it takes the same result without fields.
BitPacker TwoPositionKeys() {
    BitPacker p;
    p.Put(0, 4).Put(3, 3).Put(3, 3).Put(3, 3).Put(2, 4).PutFloat(0.0f).PutFloat(1.0f);
    p.Put(0, 1).PutFloat(1.0f).Put(1, 3).Put(1, 3).Put(1, 3).Put(3, 2);
    p.Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1);  // vertex 0
    p.Put(1, 1);                                // vertex 1
    p.Put(1, 4).Put(3, 3).Put(3, 3).Put(3, 3).Put(2, 4).PutFloat(0.0f).PutFloat(2.0f);
    p.Put(1, 1).Put(1, 1).Put(2, 3).Put(0, 3).Put(0, 3).Put(2, 2);
    p.Put(3, 2);  // vertex 0 only
    return p;
}

// Two normal keys of one vertex.
//   key 0: angles; run scale pi/2 (raw), widths 0/1: theta 0, phi q = 1 -> pi/2: (1, 0, 0).
//   key 1: run scale `scale` (raw), widths 0/1/0: y q = 1 -> +scale: (1, scale, 0) / its
//   length, (1, 1, 0) / sqrt 2 at 1.0.
BitPacker TwoNormalKeys(float scale = 1.0f) {
    BitPacker p;
    p.Put(0, 4).Put(3, 3).Put(3, 3).Put(1, 4).PutFloat(0.0f).PutFloat(0.0f);
    p.Put(0, 1).PutFloat(1.5707964f).Put(0, 3).Put(1, 3).Put(1, 1);
    p.Put(1, 1);
    p.Put(0, 4).Put(3, 3).Put(3, 3).Put(3, 3).Put(1, 4).PutFloat(0.0f).PutFloat(0.0f);
    p.Put(0, 1).PutFloat(scale).Put(0, 3).Put(1, 3).Put(0, 3).Put(1, 1);
    p.Put(1, 1);
    return p;
}

template <class Keys>
void AttachKeys(Keys& keys, const BitPacker& values, const BitPacker& times, uint16_t keyCount, uint16_t vertexCount) {
    keys.Attach(values.bytes.data(), static_cast<uint32_t>(values.bytes.size()), keyCount, vertexCount,
                times.bytes.data(), static_cast<uint32_t>(times.bytes.size()));
}

template <class Sample>
void ExpectVertex(const Sample& sample, int32_t index, float x, float y, float z) {
    ASSERT_TRUE(sample.HasData());
    ASSERT_GT(sample.GetDataIfAny()->GetNumVerts(), index);
    const float* v = sample.GetDataIfAny()->GetElement(index);
    EXPECT_NEAR(v[0], x, 1e-5f) << "vertex " << index;
    EXPECT_NEAR(v[1], y, 1e-5f) << "vertex " << index;
    EXPECT_NEAR(v[2], z, 1e-5f) << "vertex " << index;
}

}  // namespace

TEST(CompressedVertexKeys, PositionKeysDecodeAndBlend) {
    const BitPacker values = TwoPositionKeys();
    const BitPacker times = EvenTimes(2);
    CompressedVertexPositionKeys keys;
    AttachKeys(keys, values, times, 2, 2);

    struct Case {
        float time;
        float x;  // every vertex is (x, -1, 1)
    };
    const Case cases[] = {
        {-1.0f, 1.0f},        // before the first key: the first key
        {0.0f, 1.0f},         // the first key
        {kStep * 0.5f, 2.0f}, // halfway: the per-vertex linear mix
        {kStep, 3.0f},        // the second key's time: that key
        {5.0f, 3.0f},         // after the last key: the last key
        {kStep * 0.25f, 1.5f} // back in time again: a restart
    };
    ComputedValue<CompressedVertexPositionKeys::Sample> out;
    const float weight = 0.5f;
    for (const Case& c : cases) {
        keys.ComputeValue(&out, nullptr, c.time, &weight);
        SCOPED_TRACE(c.time);
        ExpectVertex(out.mValue, 0, c.x, -1.0f, 1.0f);
        ExpectVertex(out.mValue, 1, c.x, -1.0f, 1.0f);
        EXPECT_EQ(out.mContribution, 0.5f);
    }
}

TEST(CompressedVertexKeys, NormalKeysAreUnitVectorsAndBlendWithoutRenormalising) {
    const BitPacker values = TwoNormalKeys();
    const BitPacker times = EvenTimes(2);
    CompressedVertexNormalKeys keys;
    AttachKeys(keys, values, times, 2, 1);
    ComputedValue<CompressedVertexNormalKeys::Sample> out;
    const float weight = 1.0f;
    const float h = std::sqrt(0.5f);

    keys.ComputeValue(&out, nullptr, 0.0f, &weight);
    ExpectVertex(out.mValue, 0, 1.0f, 0.0f, 0.0f);
    keys.ComputeValue(&out, nullptr, kStep, &weight);
    ExpectVertex(out.mValue, 0, h, h, 0.0f);
    keys.ComputeValue(&out, nullptr, kStep * 0.5f, &weight);
    ExpectVertex(out.mValue, 0, (1.0f + h) * 0.5f, h * 0.5f, 0.0f);

    // A later normal is divided by its length, to the last bit: key 0 is (0, 0, 1) (both angles
    // 0), key 1 adds 1.5 to x and y (raw scale 1.5, widths 1/1/0, codes 1 and 1), so
    // (1.5, 1.5, 1) / sqrt(5.5); a multiplication by the reciprocal would give 0.639602184.
    BitPacker divided;
    divided.Put(0, 4).Put(3, 3).Put(3, 3).Put(1, 4).PutFloat(0.0f).PutFloat(0.0f);
    divided.Put(0, 1).PutFloat(1.0f).Put(0, 3).Put(0, 3).Put(1, 1);
    divided.Put(0, 4).Put(3, 3).Put(3, 3).Put(3, 3).Put(1, 4).PutFloat(0.0f).PutFloat(0.0f);
    divided.Put(0, 1).PutFloat(1.5f).Put(1, 3).Put(1, 3).Put(0, 3).Put(1, 1);
    divided.Put(1, 1).Put(1, 1);
    CompressedVertexNormalKeys later;
    AttachKeys(later, divided, times, 2, 1);
    later.ComputeValue(&out, nullptr, kStep, &weight);
    ASSERT_TRUE(out.mValue.HasData());
    const float* normal = out.mValue.GetDataIfAny()->GetElement(0);
    EXPECT_EQ(normal[0], 0.639602125f);
    EXPECT_EQ(normal[1], 0.639602125f);
}

TEST(CompressedVertexKeys, LaterNormalKeysAreDividedByTheirLength) {
    // A sum of (1, 0.7, 0): its y divided by the length and times the length's reciprocal
    // differ in the last bit.
    const BitPacker values = TwoNormalKeys(0.7f);
    const BitPacker times = EvenTimes(2);
    CompressedVertexNormalKeys keys;
    AttachKeys(keys, values, times, 2, 1);
    ComputedValue<CompressedVertexNormalKeys::Sample> out;
    const float weight = 1.0f;
    keys.ComputeValue(&out, nullptr, 0.0f, &weight);
    const float* first = out.mValue.GetDataIfAny()->GetElement(0);
    const float n[3] = {first[0], first[1] + 0.7f, first[2]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    keys.ComputeValue(&out, nullptr, kStep, &weight);
    const float* second = out.mValue.GetDataIfAny()->GetElement(0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(second[c], n[c] / length) << c;
}

TEST(CompressedVertexKeys, EachControllerDecodesOnItsOwn) {
    const BitPacker values = TwoPositionKeys();
    const BitPacker times = EvenTimes(2);
    CompressedVertexPositionKeys keys;
    AttachKeys(keys, values, times, 2, 2);
    Ptr<PlaybackController> early(new PlaybackController());
    Ptr<PlaybackController> late(new PlaybackController());
    ComputedValue<CompressedVertexPositionKeys::Sample> outEarly, outLate;
    const float weight = 1.0f;
    for (int frame = 0; frame < 3; ++frame) {
        keys.ComputeValue(&outLate, late.Get(), kStep, &weight);
        keys.ComputeValue(&outEarly, early.Get(), 0.0f, &weight);
        ExpectVertex(outLate.mValue, 1, 3.0f, -1.0f, 1.0f);
        ExpectVertex(outEarly.mValue, 1, 1.0f, -1.0f, 1.0f);
    }
    EXPECT_EQ(early->GetObjDataCount(), 1);
    EXPECT_EQ(late->GetObjDataCount(), 1);

    // Keys filled anew at the same address do not reuse the state of the old streams.
    AttachKeys(keys, values, times, 1, 2);
    keys.ComputeValue(&outLate, late.Get(), kStep, &weight);
    ExpectVertex(outLate.mValue, 1, 1.0f, -1.0f, 1.0f);
    EXPECT_EQ(late->GetObjDataCount(), 1);

    early = nullptr;
    late = nullptr;
    PlaybackController::StopAll();
}

TEST(CompressedVertexKeys, DamagedAndEmptyStreams) {
    { // No keys: an empty sample with contribution 0.
      CompressedVertexPositionKeys keys;
      ComputedValue<CompressedVertexPositionKeys::Sample> out;
      const float weight = 1.0f;
      keys.ComputeValue(&out, nullptr, 0.0f, &weight);
      EXPECT_FALSE(out.mValue.HasData());
      EXPECT_EQ(out.mContribution, 0.0f); }
    { // The second key is cut short: the first key is held, with a message.
      BitPacker values = TwoPositionKeys();
      values.bytes.erase(values.bytes.end() - 2, values.bytes.end());
      const BitPacker times = EvenTimes(2);
      CompressedVertexPositionKeys keys;
      AttachKeys(keys, values, times, 2, 2);
      ConsoleCapture console;
      ComputedValue<CompressedVertexPositionKeys::Sample> out;
      const float weight = 1.0f;
      keys.ComputeValue(&out, nullptr, kStep, &weight);
      ExpectVertex(out.mValue, 0, 1.0f, -1.0f, 1.0f);
      EXPECT_TRUE(console.Contains("ends inside a key")); }
}

// A component of the widest width, 32 bits, whose code is all ones: the whole run range.
TEST(CompressedVertexKeys, FieldsOf32Bits) {
    BitPacker p;
    p.Put(0, 4).Put(6, 3).Put(1, 3).Put(1, 3).Put(1, 4).PutFloat(0.0f).PutFloat(1.0f);
    p.Put(0, 1).PutFloat(1.0f).Put(32, 6).Put(0, 1).Put(0, 1).Put(1, 1);  // widths 32/0/0, 1 vertex
    p.Put(0, 1).Put(0xFFFFFFFFu, 32);
    BitBuffer bits;
    bits.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    float out[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(DecodeVertexKeyRecord(bits, VertexKeyKind::ePosition, nullptr, out, 1));
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(CompressedVertexKeys, ReadsTheStoredForm) {
    const BitPacker values = TwoPositionKeys();
    const BitPacker times = EvenTimes(2);
    StoredKeys stored;
    stored.Put(static_cast<uint16_t>(values.bytes.size())).Append(values.bytes);
    stored.Put(uint16_t{2}).Put(uint16_t{2});
    stored.Put(static_cast<uint8_t>(times.bytes.size())).Append(times.bytes);
    {
        std::vector<uint8_t> keyData(64);
        CompressedVertexPositionKeys keys;
        ASSERT_EQ(ReadStoredKeys(keys, stored.bytes, keyData), 1);
        EXPECT_EQ(keys.GetKeyCount(), 2);
        EXPECT_EQ(keys.GetVertexCount(), 2);
        ComputedValue<CompressedVertexPositionKeys::Sample> out;
        const float weight = 1.0f;
        keys.ComputeValue(&out, nullptr, kStep * 0.5f, &weight);
        ExpectVertex(out.mValue, 1, 2.0f, -1.0f, 1.0f);
    }
    { // A time stream of 255 bytes or more: the byte 255, then its length in 16 bits.
      BitPacker longTimes = EvenTimes(2);
      longTimes.bytes.resize(300);
      StoredKeys wide;
      wide.Put(static_cast<uint16_t>(values.bytes.size())).Append(values.bytes);
      wide.Put(uint16_t{2}).Put(uint16_t{2});
      wide.Put(uint8_t{255}).Put(uint16_t{300}).Append(longTimes.bytes);
      std::vector<uint8_t> keyData(512);
      CompressedVertexPositionKeys keys;
      ASSERT_EQ(ReadStoredKeys(keys, wide.bytes, keyData), 1);
      ComputedValue<CompressedVertexPositionKeys::Sample> out;
      const float weight = 1.0f;
      keys.ComputeValue(&out, nullptr, kStep * 0.5f, &weight);
      ExpectVertex(out.mValue, 1, 2.0f, -1.0f, 1.0f); }
    { // Key data too small for the streams: refused with a message.
      std::vector<uint8_t> keyData(8);
      CompressedVertexPositionKeys keys;
      ConsoleCapture console;
      EXPECT_EQ(ReadStoredKeys(keys, stored.bytes, keyData), 0);
      EXPECT_TRUE(console.Contains("does not fit")); }
    { // Cut inside the counts.
      std::vector<uint8_t> keyData(64);
      std::vector<uint8_t> cut(stored.bytes.begin(), stored.bytes.begin() + 2 + values.bytes.size() + 3);
      CompressedVertexPositionKeys keys;
      ConsoleCapture console;
      EXPECT_EQ(ReadStoredKeys(keys, cut, keyData), 0);
      EXPECT_TRUE(console.Contains("counts are cut short")); }
}

}  // namespace compressed_vertex_keys_test
