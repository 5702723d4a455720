/*
 * Answers questions of size and view compatibility for pixel formats from one constant table
 * indexed by the GpuFormat value. The pitch, row count and compatibility functions all go through
 * GetGpuFormatInfo, so a new format needs its enum value and a row at the same position, and no
 * change to the functions. The mip count depends on dimensions alone and does not use the table.
 * Nothing here holds changing state, so calls may come in any order and from several threads.
 */
#include "gpu/GpuFormat.h"

#include <algorithm>

namespace {

using K = GpuChannelKind;

// Families: formats that share one bit layout and may view each other's typeless resources.
enum Family : uint8_t {
    // The values matter only for equality, apart from fNone, which marks the unknown row. A family
    // without a typeless row, such as fRGB10A2 or fR8, lets its formats be viewed only as
    // themselves. fBGRX8 stands apart from fBGRA8, so a BGRA8_Typeless resource cannot be viewed
    // as BGRX8_UNorm.
    fNone, fRGBA32, fRGB32, fRGBA16, fRG32, fR32G8X24, fRGB10A2, fRGBA8, fRG16, fR32, fR24G8, fRG8, fR16, fR8, fA8,
    fBC1, fBC2, fBC3, fBC4, fBC5, fB5G6R5, fB5G5R5A1, fBGRA8, fBGRX8, fB4G4R4A4
};

// One row per GpuFormat, in the enum's order.
constexpr GpuFormatInfo kFormats[] = {
    {"Unknown", 0, 1, fNone, 0, K::eNone, false, false, false},
    {"RGBA32_Typeless", 16, 1, fRGBA32, 4, K::eFloat32, true, false, false},
    {"RGBA32_Float", 16, 1, fRGBA32, 4, K::eFloat32, false, false, false},
    {"RGBA32_UInt", 16, 1, fRGBA32, 4, K::eUInt32, false, false, false},
    {"RGB32_Float", 12, 1, fRGB32, 3, K::eFloat32, false, false, false},
    {"RGBA16_Typeless", 8, 1, fRGBA16, 4, K::eUNorm16, true, false, false},
    {"RGBA16_Float", 8, 1, fRGBA16, 4, K::eFloat16, false, false, false},
    {"RGBA16_UNorm", 8, 1, fRGBA16, 4, K::eUNorm16, false, false, false},
    {"RGBA16_SNorm", 8, 1, fRGBA16, 4, K::eSNorm16, false, false, false},
    {"RG32_Typeless", 8, 1, fRG32, 2, K::eFloat32, true, false, false},
    {"RG32_Float", 8, 1, fRG32, 2, K::eFloat32, false, false, false},
    {"RG32_UInt", 8, 1, fRG32, 2, K::eUInt32, false, false, false},
    {"R32G8X24_Typeless", 8, 1, fR32G8X24, 1, K::eDepth, true, false, false},
    {"D32_Float_S8X24_UInt", 8, 1, fR32G8X24, 1, K::eDepth, false, true, false},
    {"R32_Float_X8X24_Typeless", 8, 1, fR32G8X24, 1, K::eDepth, false, false, false},
    {"X32_Typeless_G8X24_UInt", 8, 1, fR32G8X24, 1, K::eDepth, false, false, false},
    {"RGB10A2_UNorm", 4, 1, fRGB10A2, 0, K::eNone, false, false, false},
    {"RGBA8_Typeless", 4, 1, fRGBA8, 4, K::eUNorm8, true, false, false},
    {"RGBA8_UNorm", 4, 1, fRGBA8, 4, K::eUNorm8, false, false, false},
    {"RGBA8_UNorm_sRGB", 4, 1, fRGBA8, 4, K::eUNorm8, false, false, false},
    {"RGBA8_UInt", 4, 1, fRGBA8, 4, K::eUInt8, false, false, false},
    {"RGBA8_SNorm", 4, 1, fRGBA8, 4, K::eSNorm8, false, false, false},
    {"RG16_Typeless", 4, 1, fRG16, 2, K::eUNorm16, true, false, false},
    {"RG16_Float", 4, 1, fRG16, 2, K::eFloat16, false, false, false},
    {"RG16_UNorm", 4, 1, fRG16, 2, K::eUNorm16, false, false, false},
    {"RG16_SNorm", 4, 1, fRG16, 2, K::eSNorm16, false, false, false},
    {"R32_Typeless", 4, 1, fR32, 1, K::eFloat32, true, false, false},
    {"D32_Float", 4, 1, fR32, 1, K::eFloat32, false, true, false},
    {"R32_Float", 4, 1, fR32, 1, K::eFloat32, false, false, false},
    {"R32_UInt", 4, 1, fR32, 1, K::eUInt32, false, false, false},
    {"R24G8_Typeless", 4, 1, fR24G8, 1, K::eDepth, true, false, false},
    {"D24_UNorm_S8_UInt", 4, 1, fR24G8, 1, K::eDepth, false, true, false},
    {"R24_UNorm_X8_Typeless", 4, 1, fR24G8, 1, K::eDepth, false, false, false},
    {"X24_Typeless_G8_UInt", 4, 1, fR24G8, 1, K::eDepth, false, false, false},
    {"RG8_UNorm", 2, 1, fRG8, 2, K::eUNorm8, false, false, false},
    {"R16_Typeless", 2, 1, fR16, 1, K::eUNorm16, true, false, false},
    {"R16_Float", 2, 1, fR16, 1, K::eFloat16, false, false, false},
    {"D16_UNorm", 2, 1, fR16, 1, K::eUNorm16, false, true, false},
    {"R16_UNorm", 2, 1, fR16, 1, K::eUNorm16, false, false, false},
    {"R16_UInt", 2, 1, fR16, 1, K::eUInt16, false, false, false},
    {"R8_UNorm", 1, 1, fR8, 1, K::eUNorm8, false, false, false},
    {"A8_UNorm", 1, 1, fA8, 0, K::eNone, false, false, false},
    {"BC1_Typeless", 8, 4, fBC1, 0, K::eNone, true, false, false},
    {"BC1_UNorm", 8, 4, fBC1, 0, K::eNone, false, false, false},
    {"BC1_UNorm_sRGB", 8, 4, fBC1, 0, K::eNone, false, false, false},
    {"BC2_Typeless", 16, 4, fBC2, 0, K::eNone, true, false, false},
    {"BC2_UNorm", 16, 4, fBC2, 0, K::eNone, false, false, false},
    {"BC2_UNorm_sRGB", 16, 4, fBC2, 0, K::eNone, false, false, false},
    {"BC3_Typeless", 16, 4, fBC3, 0, K::eNone, true, false, false},
    {"BC3_UNorm", 16, 4, fBC3, 0, K::eNone, false, false, false},
    {"BC3_UNorm_sRGB", 16, 4, fBC3, 0, K::eNone, false, false, false},
    {"BC4_Typeless", 8, 4, fBC4, 0, K::eNone, true, false, false},
    {"BC4_UNorm", 8, 4, fBC4, 0, K::eNone, false, false, false},
    {"BC5_Typeless", 16, 4, fBC5, 0, K::eNone, true, false, false},
    {"BC5_UNorm", 16, 4, fBC5, 0, K::eNone, false, false, false},
    {"B5G6R5_UNorm", 2, 1, fB5G6R5, 0, K::eNone, false, false, false},
    {"B5G5R5A1_UNorm", 2, 1, fB5G5R5A1, 0, K::eNone, false, false, false},
    {"BGRA8_Typeless", 4, 1, fBGRA8, 4, K::eUNorm8, true, false, true},
    {"BGRA8_UNorm", 4, 1, fBGRA8, 4, K::eUNorm8, false, false, true},
    {"BGRA8_UNorm_sRGB", 4, 1, fBGRA8, 4, K::eUNorm8, false, false, true},
    {"BGRX8_UNorm", 4, 1, fBGRX8, 4, K::eUNorm8, false, false, true},
    {"BGRX8_UNorm_sRGB", 4, 1, fBGRX8, 4, K::eUNorm8, false, false, true},
    {"B4G4R4A4_UNorm", 2, 1, fB4G4R4A4, 0, K::eNone, false, false, false},
    {"RGBA32_SInt", 16, 1, fRGBA32, 0, K::eNone, false, false, false},
    {"RGB32_SInt", 12, 1, fRGB32, 0, K::eNone, false, false, false},
    {"RGB32_UInt", 12, 1, fRGB32, 0, K::eNone, false, false, false},
    {"RG32_SInt", 8, 1, fRG32, 0, K::eNone, false, false, false},
    {"R32_SInt", 4, 1, fR32, 0, K::eNone, false, false, false},
    {"RGBA16_SInt", 8, 1, fRGBA16, 0, K::eNone, false, false, false},
    {"RGBA16_UInt", 8, 1, fRGBA16, 4, K::eUInt16, false, false, false},
    {"RG16_SInt", 4, 1, fRG16, 0, K::eNone, false, false, false},
    {"RG16_UInt", 4, 1, fRG16, 2, K::eUInt16, false, false, false},
    {"R16_SInt", 2, 1, fR16, 0, K::eNone, false, false, false},
    {"R16_SNorm", 2, 1, fR16, 1, K::eSNorm16, false, false, false},
    {"RGBA8_SInt", 4, 1, fRGBA8, 0, K::eNone, false, false, false},
    {"RG8_SInt", 2, 1, fRG8, 0, K::eNone, false, false, false},
    {"RG8_UInt", 2, 1, fRG8, 2, K::eUInt8, false, false, false},
    {"RG8_SNorm", 2, 1, fRG8, 2, K::eSNorm8, false, false, false},
    {"R8_SInt", 1, 1, fR8, 0, K::eNone, false, false, false},
    {"R8_UInt", 1, 1, fR8, 1, K::eUInt8, false, false, false},
    {"R8_SNorm", 1, 1, fR8, 1, K::eSNorm8, false, false, false},
};
// Catches a missing or surplus row, but not two rows in the wrong order: those would compile and
// give each format the other's sizes and family. Insert a row exactly where its value stands in
// the enum.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == size_t(GpuFormat::eCount), "one row per format");

}  // namespace

const GpuFormatInfo& GetGpuFormatInfo(GpuFormat format) {
    const size_t index = size_t(format);
    // The unsigned index makes one upper bound enough. The unknown row has a block size of 1 and 0
    // bytes, so the callers below can divide by it, and its row pitch comes out as 0.
    return index < size_t(GpuFormat::eCount) ? kFormats[index] : kFormats[0];
}

bool IsGpuViewFormatCompatible(GpuFormat resource, GpuFormat view) {
    // Equal formats pass here even when both are typeless; the family test below would refuse that
    // pair. Two unknown formats are refused.
    if (resource == view)
        return resource != GpuFormat::eUnknown;
    const GpuFormatInfo& r = GetGpuFormatInfo(resource);
    const GpuFormatInfo& v = GetGpuFormatInfo(view);
    // The rule runs one way: RGBA8_Typeless may be viewed as RGBA8_UNorm_sRGB, but an RGBA8_UNorm
    // resource may not, since it is not typeless itself. R32_Typeless accepts both D32_Float and
    // R32_Float; mbDepth is not looked at, so a true result does not say that the format suits a
    // depth view.
    return r.mbTypeless && !v.mbTypeless && r.mFamily != fNone && r.mFamily == v.mFamily;
}

uint32_t GetGpuRowPitch(GpuFormat format, uint32_t width) {
    const GpuFormatInfo& info = GetGpuFormatInfo(format);
    // Rounds up to whole blocks before multiplying by their bytes. For BC1, a width of 10 gives
    // (10 + 3) / 4 = 3 blocks, or 24 bytes, and a 1-texel mip still takes one block of 8 bytes.
    // With a block size of 1 the rounding vanishes: RGBA8 at width 10 gives 40. The result is
    // tightly packed, with no alignment padding, and a width of 0 gives 0.
    return (width + info.mBlockSize - 1) / info.mBlockSize * info.mBlockBytes;
}

uint32_t GetGpuRowCount(GpuFormat format, uint32_t height) {
    const GpuFormatInfo& info = GetGpuFormatInfo(format);
    // Rounds as the row pitch does, so the two multiply to the bytes of one packed slice: BC3 at
    // 10 x 10 has 3 rows of 48 bytes, 144 in all. Code that walks compressed data must step by
    // these rows, not by texel rows.
    return (height + info.mBlockSize - 1) / info.mBlockSize;
}

uint32_t GetGpuFullMipCount(uint32_t width, uint32_t height, uint32_t depth) {
    // The largest dimension sets the length of the chain, as the smaller ones reach 1 sooner. The
    // 1u makes all-zero dimensions count as one level.
    uint32_t largest = std::max({width, height, depth, 1u});
    uint32_t count = 1;
    // Integer division rounds odd sizes down, so 5 goes to 2 and then 1, giving 3 levels; 1024 x
    // 512 x 1 takes 10 halvings and gives 11.
    while (largest > 1) {
        largest /= 2;
        ++count;
    }
    return count;
}
