#include <gtest/gtest.h>

#include <vector>

#include "render/device/SurfaceConversion.h"

// Format numbers and texel bytes are written out by hand from the format list and the DXGI
// layouts: 0 ARGB8 (bytes B G R A), 2 RGB565, 3 ARGB1555, 4 ARGB4 (blue in the low bits),
// 5 ARGB2101010 (red in the low bits), 8 RGBA16, 10 RGBA8, 16 A8, 17 L8, 18 AL8, 19 L16,
// 32 R16F, 34 RGBA16F, 35 R32F.
TEST(SurfaceConversion, TexelBytes) {
    struct Case {
        int32_t mFrom;
        std::vector<uint8_t> mIn;
        int32_t mTo;
        std::vector<uint8_t> mOut;
    };
    const std::vector<uint8_t> rgba = {0x10, 0x80, 0xF0, 0x40};  // r 16, g 128, b 240, a 64
    const Case cases[] = {
        {10, rgba, 0, {0xF0, 0x80, 0x10, 0x40}},
        {0, {0xF0, 0x80, 0x10, 0x40}, 10, rgba},
        {10, rgba, 2, {0x1D, 0x14}},        // r 2, g 32, b 29
        {10, rgba, 3, {0x1D, 0x0A}},        // alpha 0.25 rounds to 0
        {10, rgba, 4, {0x8E, 0x41}},        // a 4, r 1, g 8, b 14
        {10, rgba, 5, {0x40, 0x08, 0x38, 0x7C}},  // r 64, g 514, b 963, a 1
        {10, rgba, 8, {0x10, 0x10, 0x80, 0x80, 0xF0, 0xF0, 0x40, 0x40}},
        {10, rgba, 17, {0x6B}},             // 0.3 x 16 + 0.59 x 128 + 0.11 x 240 = 106.7
        {10, rgba, 16, {0x40}},
        {10, rgba, 18, {0x6B, 0x40}},
        {10, rgba, 32, {0x04, 0x2C}},       // 16 / 255 as a half
        {17, {0x80}, 10, {0x80, 0x80, 0x80, 0xFF}},
        {16, {0x80}, 10, {0x00, 0x00, 0x00, 0x80}},
        {18, {0x20, 0x90}, 0, {0x20, 0x20, 0x20, 0x90}},
        {2, {0x1D, 0x14}, 10, {0x10, 0x82, 0xEF, 0xFF}},
        {32, {0x00, 0x3C}, 10, {0xFF, 0x00, 0x00, 0xFF}},  // 1.0; green and blue absent
        // 1, 0.5, -2 and 65504: normalised channels clamp.
        {34, {0x00, 0x3C, 0x00, 0x38, 0x00, 0xC0, 0xFF, 0x7B}, 10, {0xFF, 0x80, 0x00, 0xFF}},
        {35, {0x00, 0x00, 0x80, 0x3E}, 19, {0x33, 0x13}},  // 0.25 red: luminance 0.075
        {32, {0x01, 0x00}, 35, {0x00, 0x00, 0x80, 0x33}},  // the smallest denormal half, 2^-24
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.mOut.size(), 0xCD);
        ASSERT_TRUE(CanConvertSurfaceFormat(c.mFrom, c.mTo));
        ConvertSurfaceTexels(c.mFrom, c.mIn.data(), c.mTo, out.data(), 1);
        EXPECT_EQ(out, c.mOut) << "from " << c.mFrom << " to " << c.mTo;
    }
}

TEST(SurfaceConversion, WideFormatsKeepEightBitValuesAndPitchesAreKept) {
    std::vector<uint8_t> levels(256), back(256);
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    for (int32_t wide : {8, 34, 37, 19}) {  // RGBA16, RGBA16F, RGBA32F, L16
        std::vector<uint8_t> middle(256 * 16);
        ConvertSurfaceTexels(17, levels.data(), wide, middle.data(), 256);
        ConvertSurfaceTexels(wide, middle.data(), 17, back.data(), 256);
        EXPECT_EQ(back, levels) << "through " << wide;
    }
    // Two rows of two texels, each row padded: only the texels are written.
    const uint8_t l8[] = {1, 2, 0xEE, 3, 4, 0xEE};
    std::vector<uint8_t> a8(2 * 3, 0xCD);
    ConvertSurfaceRows(17, l8, 3, 16, a8.data(), 3, 2, 2);  // luminance read as alpha: 1
    EXPECT_EQ(a8, (std::vector<uint8_t>{0xFF, 0xFF, 0xCD, 0xFF, 0xFF, 0xCD}));
}

TEST(SurfaceConversion, OnlyUncompressedColourFormatsConvert) {
    EXPECT_TRUE(CanConvertSurfaceFormat(10, 0));
    EXPECT_TRUE(CanConvertSurfaceFormat(37, 3));
    for (int32_t refused : {64, 71, 52, 53, 11, 13, -1, 15, 200}) {
        EXPECT_FALSE(CanConvertSurfaceFormat(refused, 10)) << refused;
        EXPECT_FALSE(CanConvertSurfaceFormat(10, refused)) << refused;
    }
}
