#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/compressed/CompressedKeyTimes.h"
#include "animation/compressed/BitPacker.h"  // test helper
#include "support/engine/ConsoleCapture.h"

namespace {

constexpr float kStep = 0.033333335f;

// Header: W = 4, L = 3, Q = 4, scale index 5 (1.0). Then three blocks:
//   signed, width 0, 3 keys          -> 0, 1/30, 2/30
//   unsigned, width 4, 2 keys, q = 15 (scale 1.0), keys 15 and 0 -> steps 1.0, 0
//   signed, width 4, 1 key, scale q = 5 (1/3), key 15 -> h = 1/3 added to step 0
BitPacker SixKeys() {
    BitPacker p;
    p.Put(4, 3).Put(2, 3).Put(4, 4).Put(5, 3);
    p.Put(1, 1).Put(0, 4).Put(3, 3);
    p.Put(0, 1).Put(4, 4).Put(2, 3).Put(15, 4).Put(15, 4).Put(0, 4);
    p.Put(1, 1).Put(4, 4).Put(1, 3).Put(5, 4).Put(15, 4);
    return p;
}

const std::vector<float> kSixTimes = {0.0f, kStep, 2 * kStep, 2 * kStep + 1.0f,
                                      2 * kStep + 1.0f, 2 * kStep + 1.0f + 1.0f / 3.0f};

}  // namespace

TEST(CompressedKeyTimes, DecodesHandPackedBlocks) {
    BitPacker p = SixKeys();
    CompressedKeyTimes times;
    times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    std::vector<float> out(6);
    times.GetAllTimes(out.data(), 6);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], kSixTimes[i] + 1e-6f, 1e-5f) << i;
    EXPECT_FALSE(times.IsDamaged());
}

TEST(CompressedKeyTimes, SeekFindsSegmentsAndRestartsBackwards) {
    BitPacker p = SixKeys();
    CompressedKeyTimes times;
    times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    struct Case {
        float time;
        int32_t index;
        float previous;
        float next;
    };
    const Case cases[] = {
        {0.05f, 1, kStep, 2 * kStep},
        {0.5f, 2, 2 * kStep, 2 * kStep + 1.0f},
        {0.01f, 0, 0.0f, kStep},                       // backwards: restarts
        {-1.0f, 0, 0.0f, 0.0f},                        // before the first key
        {1.2f, 4, 2 * kStep + 1.0f, kSixTimes[5]},
        {9.0f, 5, kSixTimes[5], kSixTimes[5]},         // past the last key
        {std::nanf(""), 0, 0.0f, 0.0f},                // no number: as before the first key
        {0.05f, 1, kStep, 2 * kStep},
    };
    for (const Case& c : cases) {
        float previous = 0, next = 0;
        EXPECT_EQ(times.Seek(c.time, 6, previous, next), c.index) << c.time;
        EXPECT_NEAR(previous, c.previous, 1e-5f) << c.time;
        EXPECT_NEAR(next, c.next, 1e-5f) << c.time;
    }
}

TEST(CompressedKeyTimes, RawFloatScale) {
    BitPacker p;
    p.Put(2, 3).Put(0, 3).Put(0, 4).Put(7, 3);  // W = 2, L = 1, raw scale
    p.Put(0, 1).Put(2, 2).Put(1, 1).PutFloat(0.75f).Put(3, 2);
    CompressedKeyTimes times;
    times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    float out[1];
    times.GetAllTimes(out, 1);
    EXPECT_NEAR(out[0], -kStep + 0.75f, 1e-5f);
}

TEST(CompressedKeyTimes, DamagedStreamsAreRefused) {
    {
        BitPacker p = SixKeys();
        p.bytes.pop_back();  // the last key loses its bits
        ConsoleCapture console;
        CompressedKeyTimes times;
        times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        std::vector<float> out(6);
        times.GetAllTimes(out.data(), 6);
        EXPECT_TRUE(times.IsDamaged());
        EXPECT_TRUE(console.Contains("Compressed key times"));
        EXPECT_NEAR(out[5], kSixTimes[4] + 1e-6f, 1e-5f);  // held, not garbage
    }
    for (const uint32_t width : {33u, 127u}) {  // wider than a key can be
        SCOPED_TRACE(width);
        BitPacker p;
        p.Put(7, 3).Put(2, 3).Put(4, 4).Put(5, 3);            // W = 7 bits of width
        p.Put(1, 1).Put(0, 7).Put(2, 3);                       // first block: 2 keys of width 0
        p.Put(0, 1).Put(width, 7).Put(2, 3).Put(15, 4);        // second block: too wide
        for (int i = 0; i < 8; ++i)
            p.Put(0xFFFFFFFFu, 32);
        ConsoleCapture console;
        CompressedKeyTimes times;
        times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
        std::vector<float> out(4);
        times.GetAllTimes(out.data(), 4);
        EXPECT_TRUE(times.IsDamaged());
        EXPECT_TRUE(console.Contains("wider than 32 bits"));
        EXPECT_NEAR(out[3], out[1], 1e-6f);  // held at the last good key
    }
}

// The keys left in a block are an 8-bit count: a stored count of 0 is a block of 256 keys,
// and the next block's header comes after the 256th.
TEST(CompressedKeyTimes, ABlockCountOfZeroHolds256Keys) {
    BitPacker p;
    p.Put(4, 3).Put(2, 3).Put(4, 4).Put(5, 3);  // W = 4, L = 3, Q = 4, scale 1.0
    p.Put(1, 1).Put(0, 4).Put(0, 3);            // signed, width 0, count 0: steps of 1/30
    p.Put(0, 1).Put(4, 4).Put(1, 3).Put(15, 4).Put(15, 4);  // unsigned, width 4, 1 key: step 1.0
    ConsoleCapture console;
    CompressedKeyTimes times;
    times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    std::vector<float> out(257);
    times.GetAllTimes(out.data(), 257);
    EXPECT_FALSE(times.IsDamaged());
    EXPECT_FALSE(console.Contains("Compressed key times"));
    EXPECT_NEAR(out[1] - out[0], kStep, 1e-6f);
    EXPECT_NEAR(out[255], 255 * kStep + 1e-6f, 1e-4f);
    EXPECT_NEAR(out[256] - out[255], 1.0f, 1e-4f);
}

// Keys of the widest width, 32 bits: all ones is the whole block scale.
TEST(CompressedKeyTimes, KeysOf32Bits) {
    BitPacker p;
    p.Put(7, 3).Put(2, 3).Put(4, 4).Put(5, 3);                           // W = 7, L = 3, Q = 4, scale 1.0
    p.Put(1, 1).Put(0, 7).Put(2, 3);                                      // 2 keys: 0, 1/30
    p.Put(0, 1).Put(32, 7).Put(2, 3).Put(15, 4).Put(0xFFFFFFFFu, 32).Put(0u, 32);  // steps 1.0, 0
    CompressedKeyTimes times;
    times.Attach(p.bytes.data(), static_cast<uint32_t>(p.bytes.size()));
    std::vector<float> out(4);
    times.GetAllTimes(out.data(), 4);
    EXPECT_FALSE(times.IsDamaged());
    EXPECT_NEAR(out[2], kStep + 1.0f + 1e-6f, 1e-5f);
    EXPECT_NEAR(out[3], kStep + 1.0f + 1e-6f, 1e-5f);
}

TEST(CompressedKeyTimes, DequantizedScales) {
    EXPECT_EQ(DequantizeScale(15, 4, 2.0f), 2.0f);
    EXPECT_EQ(DequantizeScale(0, 4, 2.0f), 0.0f);
    EXPECT_NEAR(DequantizeScale(5, 4, 1.0f), 1.0f / 3.0f, 1e-7f);
    EXPECT_EQ(DequantizeScale(0, 0, 2.0f), 2.0f);  // zero bits: all ones
}
