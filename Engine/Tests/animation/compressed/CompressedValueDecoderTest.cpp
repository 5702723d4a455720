#include <gtest/gtest.h>

#include <cmath>

#include "animation/compressed/BitPacker.h"  // test helper
#include "animation/compressed/CompressedValueDecoder.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Vector3 stream of 4 keys. Header: N = 4, width fields of 3 bits each, Q = 4, scale index 5
// (1.0), L = 2, initial tangent code 1, tangent codes present.
//   block: D = 0, widths (2, 0, 1), 2 keys, scale q = 15 (1.0), tangent code 2
//     key 0: x q = 3 -> 1, z q = 0 -> -1      value (1, 0, -1)
//     key 1: x q = 0 -> -1, z q = 1 -> 1      value (0, 0, 0)
//   block: D = 1, widths (0, 0, 0), 2 keys, tangent code 3: the step (-1, 0, 1) repeats
//     key 2: (-1, 0, 1), key 3: (-2, 0, 2)
BitPacker FourVectorKeys() {
    BitPacker p;
    p.Put(4, 14).Put(3, 3).Put(3, 3).Put(3, 3).Put(4, 4).Put(5, 4).Put(1, 3).Put(1, 2).Put(1, 1);
    p.Put(0, 1).Put(2, 3).Put(0, 3).Put(1, 3).Put(2, 2).Put(15, 4).Put(2, 2);
    p.Put(3, 2).Put(0, 1);
    p.Put(0, 2).Put(1, 1);
    p.Put(1, 1).Put(0, 3).Put(0, 3).Put(0, 3).Put(2, 2).Put(3, 2);
    return p;
}

struct Expected {
    float x, y, z;
    uint32_t tangent;
};
const Expected kFourKeys[] = {{1, 0, -1, 2}, {0, 0, 0, 2}, {-1, 0, 1, 3}, {-2, 0, 2, 3}};

void ExpectKey(const CompressedValueDecoder& d, int32_t key, const Expected& e) {
    const float* v = d.GetKey(key);
    EXPECT_FLOAT_EQ(v[0], e.x) << key;
    EXPECT_FLOAT_EQ(v[1], e.y) << key;
    EXPECT_FLOAT_EQ(v[2], e.z) << key;
    EXPECT_EQ(d.GetTangentCode(key), e.tangent) << key;
}

}  // namespace

TEST(CompressedValueDecoder, DecodesHandPackedVectorBlocks) {
    BitPacker p = FourVectorKeys();
    BitBuffer stream;
    stream.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    CompressedValueDecoder d;
    d.Attach(stream, CompressedValueLayout::kVector3);
    ASSERT_EQ(d.GetKeyCount(), 4);

    d.DecodeUntil(0);  // the keys before the first read as the first
    for (int32_t k = -3; k <= 0; ++k)
        ExpectKey(d, k, kFourKeys[0]);
    d.DecodeUntil(3);
    for (int32_t k = 0; k < 4; ++k)
        ExpectKey(d, k, kFourKeys[k]);
    d.DecodeUntil(5);  // past the end the last key is held
    ExpectKey(d, 5, kFourKeys[3]);
    ExpectKey(d, 3, kFourKeys[3]);

    d.Restart();  // a restart decodes the same keys again
    d.DecodeUntil(2);
    ExpectKey(d, 1, kFourKeys[1]);
    ExpectKey(d, 2, kFourKeys[2]);
    EXPECT_FALSE(d.IsDamaged());
}

TEST(CompressedValueDecoder, QuaternionSumsAreNormalised) {
    // N = 2, 1-bit width fields, Q = 4, scale index 6 (1.0), L = 1, tangent codes absent
    // (initial code 0 for every key).
    BitPacker p;
    p.Put(2, 14).Put(1, 3).Put(1, 3).Put(1, 3).Put(1, 3).Put(4, 4).Put(6, 4).Put(0, 3);
    p.Put(0, 2).Put(0, 1);
    p.Put(0, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(15, 4).Put(0, 1);
    p.Put(0, 1).Put(1, 1).Put(0, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(15, 4).Put(1, 1);
    BitBuffer stream;
    stream.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    CompressedValueDecoder d;
    d.Attach(stream, CompressedValueLayout::kQuaternion);
    d.DecodeUntil(1);
    const float* q0 = d.GetKey(0);  // (0, 0, 0, 1) + (0, 0, 0, -1) sums to zero: identity
    EXPECT_EQ(q0[0], 0.0f);
    EXPECT_EQ(q0[3], 1.0f);
    const float* q1 = d.GetKey(1);  // (1, 0, 0, 1) normalised
    EXPECT_NEAR(q1[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q1[3], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(d.GetTangentCode(1), 0u);
}

TEST(CompressedValueDecoder, TruncatedStreamHoldsTheLastGoodKey) {
    BitPacker p = FourVectorKeys();
    p.bytes.pop_back();  // the second block header loses its end
    BitBuffer stream;
    stream.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    ConsoleCapture console;
    CompressedValueDecoder d;
    d.Attach(stream, CompressedValueLayout::kVector3);
    d.DecodeUntil(3);
    EXPECT_TRUE(d.IsDamaged());
    EXPECT_TRUE(console.Contains("Compressed key values"));
    const float* v = d.GetKey(3);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 0.0f);

    ConsoleCapture console2;
    CompressedValueDecoder empty;
    empty.Attach(BitBuffer(), CompressedValueLayout::kTransform);
    EXPECT_EQ(empty.GetKeyCount(), 0);
    EXPECT_TRUE(empty.IsDamaged());
}
