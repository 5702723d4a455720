/*
 * Checks vertex packing byte by byte. Pack fills 16 bytes with 0xCD before it packs one element,
 * so a test can see which bytes were written and which were left alone, and Word reads the first
 * four as one integer for the packed formats. Further tests cover rounding to half floats, arrays
 * with a stride and offset, and byte swapping in place. Expected multi-byte values are listed low
 * byte first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "render/mesh/vertex/VertexElementPacking.h"

namespace {

std::vector<uint8_t> Pack(int32_t format, float x, float y, float z, float w) {
    std::vector<uint8_t> out(16, 0xCD);
    const float value[4] = {x, y, z, w};
    PackVertexElement(out.data(), value, format);
    return out;
}

uint32_t Word(const std::vector<uint8_t>& bytes) {
    uint32_t word;
    std::memcpy(&word, bytes.data(), 4);
    return word;
}

}  // namespace

TEST(VertexElementPacking, PackedWordsAndBgraBytes) {
    EXPECT_EQ(Word(Pack(39, 1.0f, -1.0f, 0.0f, 0.0f)), 0x002003FFu);
    // Three ten-bit fields hold 511 each and the top two bits hold 1: 0x1FF, 0x1FF << 10, 0x1FF <<
    // 20 and 1 << 30.
    EXPECT_EQ(Word(Pack(40, 1.0f, 1.0f, 1.0f, 1.0f)), 0x5FF7FDFFu);
    // Components are clamped to [-1, 1] before they are scaled.
    EXPECT_EQ(Word(Pack(39, 2.0f, -2.0f, 2.0f, 0.0f)), Word(Pack(39, 1.0f, -1.0f, 1.0f, 0.0f)));
    // x is -511, which in ten bits is 513, or 0x3FF - 510. y is 0.5 * 511 = 255.5, cut to 255. z
    // is clamped to 1 and gives 511, and w is -1, which is 3 in two bits.
    EXPECT_EQ(Word(Pack(40, -1.0f, 0.5f, 2.0f, -1.0f)), (0x3FFu - 510u) | (255u << 10) | (511u << 20) | (3u << 30));
    // The bytes come out as z, y, x, w, so x = 0 lands in the third byte; 0.5 * 255 = 127.5 is cut
    // to 0x7F.
    const std::vector<uint8_t> bgra = Pack(41, 0.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<uint8_t>(bgra.begin(), bgra.begin() + 4), (std::vector<uint8_t>{0xFF, 0x7F, 0x00, 0xFF}));
}

TEST(VertexElementPacking, ComponentConversionsClampAndTruncate) {
    struct Case {
        int32_t mFormat;
        float mValue[4];
        std::vector<uint8_t> mBytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scaled values are cut toward zero, not rounded: 0.5 * 127 = 63.5 gives 63, and -7.9 gives
    // -7, stored as 0xF9. In the signed normalised rows -1 maps to -127 or -32767, so the lowest
    // value is reached only by input below -1 or by NaN.
    const Case cases[] = {
        {38, {2.0f, 0.5f, -1.0f, 1.0f}, {255, 127, 0, 255}},          // UN8 clamps to 255
        {37, {1.0f, -1.0f, -2.0f, 0.5f}, {127, 0x81, 0x80, 63}},      // SN8: x 127, clamped to -128
        {32, {300.0f, 7.9f, -3.0f, nan}, {255, 7, 0, 0}},             // U8; NaN gives the lower bound
        {31, {-200.0f, -7.9f, 127.5f, 0.0f}, {0x80, 0xF9, 127, 0}},   // S8
        {25, {1.0f, -1.0f, 0.0f, 2.0f}, {0xFF, 0x7F, 0x01, 0x80, 0, 0, 0xFF, 0x7F}},
        {26, {1.0f, 0.5f, 0.0f, -1.0f}, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {23, {nan, 0.0f, 0.0f, 0.0f}, {0x00, 0x80, 0, 0}},
        {18, {70000.0f, 1.5f, 0.0f, 0.0f}, {0xFF, 0xFF, 1, 0}},
        {17, {-40000.0f, 40000.0f, 0.0f, 0.0f}, {0x00, 0x80, 0xFF, 0x7F}},
        {5, {1.0f, -2.0f, 0.0f, 0.0f}, {0x00, 0x3C, 0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> out = Pack(c.mFormat, c.mValue[0], c.mValue[1], c.mValue[2], c.mValue[3]);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(c.mBytes.size())), c.mBytes)
            << "format " << c.mFormat;
        // The length of mBytes doubles as the element size, so the byte right behind it must still
        // hold the fill value.
        EXPECT_EQ(out[c.mBytes.size()], 0xCD) << "format " << c.mFormat;  // nothing past the element
    }
    // Formats without an encoding write nothing.
    for (int32_t format : {0, 7, 8, 16, 21, 22, 27, 30, 33, 36, 42})
        EXPECT_EQ(Pack(format, 1.0f, 1.0f, 1.0f, 1.0f), std::vector<uint8_t>(16, 0xCD)) << format;
}

TEST(VertexElementPacking, HalvesRoundToNearestEvenAndOverflowPast65504) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float mValue;
        uint16_t mHalf;
    };
    // 65505 lies nearer to 65504 than to the next step, yet it becomes infinity: values past the
    // largest finite half are not rounded back to it. NaN sets all exponent and mantissa bits and
    // keeps its sign.
    const Case cases[] = {
        {0.0f, 0x0000},     {-0.0f, 0x8000},    {1.0f, 0x3C00},        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF}, {65505.0f, 0x7C00}, {-70000.0f, 0xFC00},   {INFINITY, 0x7C00},
        {nan, 0x7FFF},      {-nan, 0xFFFF},     {6.1035156e-5f, 0x0400},  // the smallest normal
        {5.9604645e-8f, 0x0001},                // the smallest subnormal
        {2.9802322e-8f, 0x0000},                // half of it: a tie, to even
        {1.0009766f, 0x3C01},  {1.00048828125f, 0x3C00},  // a tie between 0x3C00 and 0x3C01: even
        {1.00146484375f, 0x3C02},               // a tie between 0x3C01 and 0x3C02: even
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackVertexHalf(c.mValue), c.mHalf) << c.mValue;
}

TEST(VertexElementPacking, ArraysAdvanceByTheStrideAndBytesSwapBySizeClass) {
    const float values[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    std::vector<uint8_t> out(3 * 20 + 4, 0);
    // Elements start at 4 + 20 * i, that is at bytes 4, 24 and 44. Format 2 stores two floats, so
    // the z and w of each value are dropped.
    PackVertexElements(out.data(), values, 3, 2, 20, 4);
    for (int i = 0; i < 3; ++i) {
        float xy[2];
        std::memcpy(xy, out.data() + 4 + 20 * i, 8);
        EXPECT_EQ(xy[0], values[i][0]);
        EXPECT_EQ(xy[1], values[i][1]);
    }
    EXPECT_EQ(out[0], 0);  // before the offset
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The arguments after the data are a count, a size class and a kind. The calls work on the
    // same array one after another, so each expected result builds on the one before it. Here two
    // 16-bit values are swapped and bytes 5 to 8 stay.
    SwapVertexElementBytes(data, 2, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6, 7, 8}));
    SwapVertexElementBytes(data, 2, 2, 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{3, 4, 1, 2, 8, 7, 6, 5}));
    SwapVertexElementBytes(data, 9, 3, 0);  // one packed word whatever the count
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{2, 1, 4, 3, 8, 7, 6, 5}));
    SwapVertexElementBytes(data, 4, 0, 1);  // bytes of another kind: nothing
    SwapVertexElementBytes(data, 3, 0, 2);  // not four of them: nothing
    SwapVertexElementBytes(data, 4, 7, 2);  // no such size class: nothing
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{2, 1, 4, 3, 8, 7, 6, 5}));
    // Four single bytes of kind 2 are reversed together as one word, unlike the three calls above,
    // which each miss one condition.
    SwapVertexElementBytes(data, 4, 0, 2);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{3, 4, 1, 2, 8, 7, 6, 5}));
}
