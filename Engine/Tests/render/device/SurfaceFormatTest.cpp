/*
 * Checks the lookups between the engine's surface format numbers, DXGI formats and Direct3D 9
 * formats against tables of expected numbers. The surface format table is built first and then
 * read row by row, while the conversions from DXGI and to and from Direct3D 9 are called directly.
 * Several formats share one number on the other side, so converting there and back need not return
 * the starting format.
 */
#include <gtest/gtest.h>

#include "render/device/DXGIFormat.h"
#include "render/device/SurfaceFormat.h"

// The DXGI numbers below are written out by hand from the format list (87 is
// B8G8R8A8_UNORM, 44 R24G8_TYPELESS, and so on), not taken from the enum under test.
TEST(SurfaceFormat, TableRows) {
    // The rows are read from this table, so a failed build ends the test before any are compared.
    ASSERT_TRUE(BuildSurfaceFormatTable());
    struct Row {
        int32_t mFormat;
        // Order: resource, view, target, sRGB view, sRGB target, alternate, the same as in the
        // array filled from the row below.
        uint32_t mColumns[6];
    };
    // Formats with several uses have a typeless resource: 49 is stored as 44, viewed as 46 and
    // targeted as 45. Where no sRGB variant exists, the sRGB columns repeat the plain ones. All
    // zeros marks a format without a DXGI equivalent.
    const Row rows[] = {
        {0, {90, 87, 87, 91, 91, 87}},        // ARGB8
        {1, {11, 11, 11, 11, 11, 11}},        // ARGB16
        {2, {85, 85, 85, 85, 85, 85}},
        {4, {115, 115, 115, 115, 115, 115}},
        {6, {53, 56, 56, 56, 56, 56}},        // R16
        {10, {27, 28, 28, 29, 29, 28}},       // RGBA8
        {11, {42, 42, 42, 42, 42, 42}},
        {13, {3, 3, 3, 3, 3, 3}},
        {14, {61, 61, 61, 61, 61, 61}},
        {15, {0, 0, 0, 0, 0, 0}},
        {16, {65, 65, 65, 65, 65, 65}},       // A8
        {18, {49, 49, 49, 49, 49, 49}},       // AL8
        {37, {2, 2, 2, 2, 2, 2}},             // RGBA32F
        {48, {53, 56, 55, 56, 55, 56}},       // DepthPCF16
        {50, {53, 56, 55, 56, 55, 56}},
        {49, {44, 46, 45, 46, 45, 46}},       // DepthPCF24
        {51, {44, 46, 45, 46, 45, 46}},
        {52, {44, 46, 45, 46, 45, 47}},       // DepthStencil32: stencil view
        {53, {39, 41, 40, 41, 40, 41}},       // Depth32F
        {54, {19, 21, 20, 21, 20, 22}},       // Depth32F_Stencil8
        {64, {70, 71, 71, 72, 72, 71}},       // DXT1
        {65, {73, 74, 74, 75, 75, 74}},
        {66, {76, 77, 77, 78, 78, 77}},
        {67, {79, 80, 80, 80, 80, 80}},       // DXT5A
        {68, {82, 83, 83, 83, 83, 83}},       // DXN
        {69, {0, 0, 0, 0, 0, 0}},             // CTX1
        {71, {0, 0, 0, 0, 0, 0}},             // BC7
        {144, {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        const SurfaceFormatRow& row = GetSurfaceFormatRow(r.mFormat);
        const uint32_t got[6] = {row.mResource, row.mView, row.mTarget, row.mSRGBView, row.mSRGBTarget, row.mAlternate};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], r.mColumns[i]) << "format " << r.mFormat << " column " << i;
    }
    // Out of range: the empty row.
    EXPECT_EQ(GetSurfaceFormatRow(-1).mResource, 0u);
    // 144 is the last row. A zero resource alone does not prove a number is out of range, since
    // valid formats such as 15 and 69 have it too.
    EXPECT_EQ(GetSurfaceFormatRow(145).mResource, 0u);
    // Every column converts to a format of the device layer.
    for (int32_t format = 0; format < kSurfaceFormatRowCount; ++format) {
        // Guards additions to the table: a DXGI number that the device layer cannot translate
        // fails here, and 0 is skipped as "none".
        const SurfaceFormatRow& row = GetSurfaceFormatRow(format);
        for (uint32_t dxgi : {row.mResource, row.mView, row.mTarget, row.mSRGBView, row.mSRGBTarget, row.mAlternate})
            EXPECT_TRUE(dxgi == 0 || GpuFormatFromDXGI(dxgi) != GpuFormat::eUnknown) << format << ": " << dxgi;
    }
}

// Plain and sRGB variants fold together, as 28 and 29 both give 10. This is no strict inverse of
// the table: format 6 is viewed as 56, but 56 gives 19. Failure is -1 because 0 is a real format,
// ARGB8.
TEST(SurfaceFormat, FromDXGI) {
    const std::pair<uint32_t, int32_t> cases[] = {
        {2, 37}, {3, 13}, {10, 34}, {11, 1}, {16, 36}, {17, 12}, {20, 54}, {24, 5}, {28, 10}, {29, 10},
        {34, 33}, {35, 7}, {40, 53}, {41, 35}, {42, 11}, {45, 51}, {49, 9}, {54, 32}, {55, 50}, {56, 19},
        {61, 17}, {65, 16}, {71, 64}, {72, 64}, {74, 65}, {77, 66}, {80, 67}, {83, 68}, {85, 2}, {86, 3},
        {87, 0}, {88, 0}, {91, 0}, {93, 0}, {115, 4},
        {0, -1}, {27, -1}, {44, -1}, {98, -1},  // typeless and BC7: not listed
    };
    for (const auto& [dxgi, surface] : cases)
        EXPECT_EQ(SurfaceFormatFromDXGI(dxgi), surface) << dxgi;
}

TEST(SurfaceFormat, Direct3D9Conversions) {
    // Four-character codes with the first letter in the lowest byte: 0x44, 0x58, 0x54, 0x31 spell
    // D, X, T, 1.
    constexpr uint32_t kDXT1 = 0x31545844, kDXT2 = 0x32545844, kDXT3 = 0x33545844, kDXT4 = 0x34545844,
                       kDXT5 = 0x35545844, kATI1 = 0x31495441, kATI2 = 0x32495441;
    // DXT2 and DXT4 share the results of DXT3 and DXT5, so the premultiplied alpha they stand for
    // is not kept.
    const std::pair<uint32_t, int32_t> from[] = {
        {20, 10}, {27, 10}, {29, 10}, {21, 0}, {22, 0}, {23, 2}, {24, 2}, {25, 3}, {26, 4}, {30, 4}, {28, 16},
        {31, 5}, {35, 5}, {34, 7}, {36, 1}, {50, 17}, {51, 18}, {52, 18}, {70, 50}, {80, 50}, {71, 51}, {77, 51},
        {73, 52}, {75, 52}, {79, 52}, {81, 19}, {116, 37}, {kDXT1, 64}, {kDXT2, 65}, {kDXT3, 65}, {kDXT4, 66},
        {kDXT5, 66}, {kATI1, 67}, {kATI2, 68}, {113, -1}, {0, -1},
    };
    for (const auto& [d3d9, surface] : from)
        EXPECT_EQ(SurfaceFormatFromD3D9(d3d9), surface) << d3d9;
    // Here 0 means no equivalent, unlike the -1 of the other direction. Round trips can change the
    // format: 10 becomes 21, which reads back as 0, and 34 becomes 113, which is not read back at
    // all.
    const std::pair<int32_t, uint32_t> to[] = {
        {0, 21}, {10, 21}, {1, 36}, {8, 36}, {2, 23}, {3, 25}, {4, 26}, {5, 35}, {6, 81}, {19, 81}, {7, 34},
        {9, 51}, {18, 51}, {11, 42}, {12, 17}, {13, 3}, {16, 28}, {17, 50}, {32, 111}, {33, 112}, {34, 113},
        {35, 114}, {36, 115}, {37, 116}, {48, 80}, {50, 80}, {49, 77}, {51, 77}, {52, 75}, {64, kDXT1},
        {65, kDXT3}, {66, kDXT5}, {67, kATI1}, {68, kATI2}, {144, 22}, {53, 0}, {-1, 0},
    };
    for (const auto& [surface, d3d9] : to)
        EXPECT_EQ(SurfaceFormatToD3D9(surface), d3d9) << surface;
    // An invalid number still gets a printable name, but format 11 gives null, so callers must
    // check before using the result as a string.
    EXPECT_STREQ(GetSurfaceFormatName(52), "eSurface_DepthStencil32");
    EXPECT_STREQ(GetSurfaceFormatName(-1), "eSurface_Unknown");
    EXPECT_EQ(GetSurfaceFormatName(11), nullptr);
}
