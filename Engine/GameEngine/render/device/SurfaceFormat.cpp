/*
 * Translates the engine's surface format numbers to DXGI and Direct3D 9 numbers and back.
 * BuildSurfaceFormatTable fills one table for the whole process, indexed by surface format, and
 * GetSurfaceFormatRow hands out references into it, so the build has to come before the first
 * useful lookup. No lock guards the table, so a rebuild must not overlap with readers. The
 * conversions from and to outside numbers are plain switches that work without the table. Several
 * surface formats share one outside number, so a trip out and back can end at another format than
 * it began with.
 */
#include "render/device/SurfaceFormat.h"

#include <initializer_list>

#include "render/device/DXGIFormat.h"

namespace {

// Zero until BuildSurfaceFormatTable has run, and zero is DXGI_FORMAT_UNKNOWN, so an early lookup
// reads as a format with no DXGI equivalent.
SurfaceFormatRow sRows[kSurfaceFormatRowCount];
// Stands in for rows outside the table, which lets GetSurfaceFormatRow return a reference for any
// input.
const SurfaceFormatRow kEmptyRow;

// Writes without a range check, so `format` must lie in 0 to 144. The six values follow the field
// order of SurfaceFormatRow; swapping two of them still compiles, as they share one type.
void SetRow(int32_t format, uint32_t resource, uint32_t view, uint32_t target, uint32_t srgbView, uint32_t srgbTarget,
            uint32_t alternate) {
    sRows[format] = {resource, view, target, srgbView, srgbTarget, alternate};
}

// A format whose six columns are all the same.
void SetRow(int32_t format, uint32_t all) {
    // Fits formats whose resource, views and targets can share one fully typed format, because
    // they have neither an sRGB variant nor a separate depth view.
    SetRow(format, all, all, all, all, all, all);
}

// Pairs a format value with its name. The values have gaps (10 is followed by 16), so the names
// are searched by value and not indexed.
struct NamedFormat {
    int32_t mValue;
    const char* mpName;
};

// Holds an entry for -1, so eSurface_Unknown has a name of its own. The integer formats 11 to 13
// have none, and a lookup of them gives null.
constexpr NamedFormat kNames[] = {
    {-1, "eSurface_Unknown"}, {0, "eSurface_ARGB8"}, {1, "eSurface_ARGB16"}, {2, "eSurface_RGB565"},
    {3, "eSurface_ARGB1555"}, {4, "eSurface_ARGB4"}, {5, "eSurface_ARGB2101010"}, {6, "eSurface_R16"},
    {7, "eSurface_RG16"}, {8, "eSurface_RGBA16"}, {9, "eSurface_RG8"}, {10, "eSurface_RGBA8"},
    {16, "eSurface_A8"}, {17, "eSurface_L8"}, {18, "eSurface_AL8"}, {19, "eSurface_L16"},
    {32, "eSurface_R16F"}, {33, "eSurface_RG16F"}, {34, "eSurface_RGBA16F"}, {35, "eSurface_R32F"},
    {36, "eSurface_RG32F"}, {37, "eSurface_RGBA32F"}, {48, "eSurface_DepthPCF16"}, {49, "eSurface_DepthPCF24"},
    {50, "eSurface_Depth16"}, {51, "eSurface_Depth24"}, {52, "eSurface_DepthStencil32"}, {53, "eSurface_Depth32F"},
    {54, "eSurface_Depth32F_Stencil8"}, {64, "eSurface_DXT1"}, {65, "eSurface_DXT3"}, {66, "eSurface_DXT5"},
    {67, "eSurface_DXT5A"}, {68, "eSurface_DXN"}, {69, "eSurface_CTX1"}, {70, "eSurface_BC6"},
    {71, "eSurface_BC7"}, {80, "eSurface_PVRTC2"}, {81, "eSurface_PVRTC4"}, {82, "eSurface_PVRTC2a"},
    {83, "eSurface_PVRTC4a"},
};

// Direct3D 9 format numbers.
enum : uint32_t {
    // The names list channels from the highest bits down, while DXGI names start at the lowest.
    // A8R8G8B8 therefore lies in memory as B, G, R, A and pairs with DXGI's B8G8R8A8, and
    // A16B16G16R16 pairs with R16G16B16A16.
    kD3D9_R8G8B8 = 20, kD3D9_A8R8G8B8 = 21, kD3D9_X8R8G8B8 = 22, kD3D9_R5G6B5 = 23, kD3D9_X1R5G5B5 = 24,
    kD3D9_A1R5G5B5 = 25, kD3D9_A4R4G4B4 = 26, kD3D9_R3G3B2 = 27, kD3D9_A8 = 28, kD3D9_A8R3G3B2 = 29,
    kD3D9_X4R4G4B4 = 30, kD3D9_A2B10G10R10 = 31, kD3D9_G16R16 = 34, kD3D9_A2R10G10B10 = 35,
    kD3D9_A16B16G16R16 = 36, kD3D9_L8 = 50, kD3D9_A8L8 = 51, kD3D9_A4L4 = 52, kD3D9_D16_LOCKABLE = 70,
    kD3D9_D32 = 71, kD3D9_D15S1 = 73, kD3D9_D24S8 = 75, kD3D9_D24X8 = 77, kD3D9_D24X4S4 = 79, kD3D9_D16 = 80,
    kD3D9_L16 = 81, kD3D9_R16F = 111, kD3D9_G16R16F = 112, kD3D9_A16B16G16R16F = 113, kD3D9_R32F = 114,
    kD3D9_G32R32F = 115, kD3D9_A32B32G32R32F = 116,
};

}  // namespace

const char* GetSurfaceFormatName(int32_t format) {
    // A linear search over a few dozen entries. The string returned is a literal, so callers may
    // keep the pointer and must not free it.
    for (const NamedFormat& entry : kNames)
        if (entry.mValue == format)
            return entry.mpName;
    return nullptr;
}

bool BuildSurfaceFormatTable() {
    // Clearing first makes a repeated build start from the same state. Formats that get no row
    // below, such as eSurface_BC7 or the PVRTC ones, stay all zero.
    for (SurfaceFormatRow& row : sRows)
        row = {};
    // The resource is typeless because Direct3D lets a typeless texture be viewed both as UNORM
    // and as UNORM_SRGB, whereas a fully typed one fixes the choice at creation. The RGBA8 and
    // DXT1, DXT3 and DXT5 rows follow the same pattern.
    SetRow(eSurface_ARGB8, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
           DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM);
    // Shares its DXGI format with eSurface_RGBA16 below. SurfaceFormatFromDXGI can return one
    // answer per number and gives eSurface_ARGB16 for both.
    SetRow(eSurface_ARGB16, DXGI_FORMAT_R16G16B16A16_UNORM);
    SetRow(eSurface_RGB565, DXGI_FORMAT_B5G6R5_UNORM);
    SetRow(eSurface_ARGB1555, DXGI_FORMAT_B5G5R5A1_UNORM);
    SetRow(eSurface_ARGB4, DXGI_FORMAT_B4G4R4A4_UNORM);
    SetRow(eSurface_ARGB2101010, DXGI_FORMAT_R10G10B10A2_UNORM);
    SetRow(eSurface_R16, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM,
           DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM);
    SetRow(eSurface_RG16, DXGI_FORMAT_R16G16_UNORM);
    SetRow(eSurface_RGBA16, DXGI_FORMAT_R16G16B16A16_UNORM);
    SetRow(eSurface_RG8, DXGI_FORMAT_R8G8_UNORM);
    SetRow(eSurface_RGBA8, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM,
           DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM);
    SetRow(eSurface_R32, DXGI_FORMAT_R32_UINT);
    SetRow(eSurface_RG32, DXGI_FORMAT_R32G32_UINT);
    SetRow(eSurface_RGBA32, DXGI_FORMAT_R32G32B32A32_UINT);
    // This value has no enumerator, so it is written as a number. It has a row but no name, and
    // its DXGI format converts back to eSurface_L8.
    SetRow(14, DXGI_FORMAT_R8_UNORM);
    SetRow(eSurface_A8, DXGI_FORMAT_A8_UNORM);
    // Luminance is stored in the red channel, and AL8 below uses red and green. A shader that
    // samples these views sees the values there and not spread over r, g and b.
    SetRow(eSurface_L8, DXGI_FORMAT_R8_UNORM);
    SetRow(eSurface_AL8, DXGI_FORMAT_R8G8_UNORM);
    SetRow(eSurface_L16, DXGI_FORMAT_R16_UNORM);
    SetRow(eSurface_R16F, DXGI_FORMAT_R16_FLOAT);
    SetRow(eSurface_RG16F, DXGI_FORMAT_R16G16_FLOAT);
    SetRow(eSurface_RGBA16F, DXGI_FORMAT_R16G16B16A16_FLOAT);
    SetRow(eSurface_R32F, DXGI_FORMAT_R32_FLOAT);
    SetRow(eSurface_RG32F, DXGI_FORMAT_R32G32_FLOAT);
    SetRow(eSurface_RGBA32F, DXGI_FORMAT_R32G32B32A32_FLOAT);
    // A depth buffer that is also sampled needs a typeless resource: the target column uses the
    // D16 format for depth writes and the view column the R16 format for reads. Depth has no sRGB
    // form, so the sRGB columns repeat the linear ones.
    for (int32_t format : {eSurface_DepthPCF16, eSurface_Depth16})
        SetRow(format, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM,
               DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM);
    // The resource has stencil bits too, but these two formats repeat the depth view as their
    // alternate. eSurface_DepthStencil32 below uses the same resource and differs just in that
    // column.
    for (int32_t format : {eSurface_DepthPCF24, eSurface_Depth24})
        SetRow(format, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
               DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    // The alternate view reads the G8 stencil part of the same texture, which the R24 depth view
    // leaves out.
    SetRow(eSurface_DepthStencil32, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
           DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT,
           DXGI_FORMAT_X24_TYPELESS_G8_UINT);
    SetRow(eSurface_Depth32F, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT,
           DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT);
    // Has the same split as eSurface_DepthStencil32, with float depth in one view and the stencil
    // byte in the alternate.
    SetRow(eSurface_Depth32F_Stencil8, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
           DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
           DXGI_FORMAT_X32_TYPELESS_G8X24_UINT);
    SetRow(eSurface_DXT1, DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB,
           DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_BC1_UNORM);
    SetRow(eSurface_DXT3, DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB,
           DXGI_FORMAT_BC2_UNORM_SRGB, DXGI_FORMAT_BC2_UNORM);
    SetRow(eSurface_DXT5, DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB,
           DXGI_FORMAT_BC3_UNORM_SRGB, DXGI_FORMAT_BC3_UNORM);
    // BC4 and BC5 have no sRGB variant in DXGI, so the sRGB columns hold the linear format. Code
    // that asks for an sRGB view of them still gets a usable number.
    SetRow(eSurface_DXT5A, DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_UNORM,
           DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC4_UNORM);
    SetRow(eSurface_DXN, DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM,
           DXGI_FORMAT_BC5_UNORM, DXGI_FORMAT_BC5_UNORM);
    return true;
}

// Both bounds are checked because eSurface_Unknown is -1: it gives the empty row, as does 145,
// while 144 is the last index in the table. The reference points into the shared table and shows
// the new contents after a rebuild.
const SurfaceFormatRow& GetSurfaceFormatRow(int32_t format) {
    return format >= 0 && format < kSurfaceFormatRowCount ? sRows[format] : kEmptyRow;
}

// Takes typed numbers; the typeless resource formats from the table are not listed and give
// eSurface_Unknown. To get back to a surface format, pass a row's view or target number instead of
// its resource number.
int32_t SurfaceFormatFromDXGI(uint32_t dxgiFormat) {
    switch (dxgiFormat) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return eSurface_RGBA32F;
        case DXGI_FORMAT_R32G32B32A32_UINT: return eSurface_RGBA32;
        case DXGI_FORMAT_R16G16B16A16_FLOAT: return eSurface_RGBA16F;
        case DXGI_FORMAT_R16G16B16A16_UNORM: return eSurface_ARGB16;
        case DXGI_FORMAT_R32G32_FLOAT: return eSurface_RG32F;
        case DXGI_FORMAT_R32G32_UINT: return eSurface_RG32;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT: return eSurface_Depth32F_Stencil8;
        case DXGI_FORMAT_R10G10B10A2_UNORM: return eSurface_ARGB2101010;
        // Linear and sRGB numbers fall together, so the sRGB property is lost here and a caller
        // that needs it must read it from the DXGI number.
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: return eSurface_RGBA8;
        case DXGI_FORMAT_R16G16_FLOAT: return eSurface_RG16F;
        case DXGI_FORMAT_R16G16_UNORM: return eSurface_RG16;
        case DXGI_FORMAT_D32_FLOAT: return eSurface_Depth32F;
        case DXGI_FORMAT_R32_FLOAT: return eSurface_R32F;
        case DXGI_FORMAT_R32_UINT: return eSurface_R32;
        // Three surface formats use this target number. It resolves to eSurface_Depth24, so
        // eSurface_DepthStencil32 does not survive a trip through DXGI.
        case DXGI_FORMAT_D24_UNORM_S8_UINT: return eSurface_Depth24;
        case DXGI_FORMAT_R8G8_UNORM: return eSurface_RG8;
        case DXGI_FORMAT_R16_FLOAT: return eSurface_R16F;
        case DXGI_FORMAT_D16_UNORM: return eSurface_Depth16;
        case DXGI_FORMAT_R16_UNORM: return eSurface_L16;
        case DXGI_FORMAT_R8_UNORM: return eSurface_L8;
        case DXGI_FORMAT_A8_UNORM: return eSurface_A8;
        case DXGI_FORMAT_BC1_UNORM:
        case DXGI_FORMAT_BC1_UNORM_SRGB: return eSurface_DXT1;
        case DXGI_FORMAT_BC2_UNORM:
        case DXGI_FORMAT_BC2_UNORM_SRGB: return eSurface_DXT3;
        case DXGI_FORMAT_BC3_UNORM:
        case DXGI_FORMAT_BC3_UNORM_SRGB: return eSurface_DXT5;
        case DXGI_FORMAT_BC4_UNORM: return eSurface_DXT5A;
        case DXGI_FORMAT_BC5_UNORM: return eSurface_DXN;
        case DXGI_FORMAT_B5G6R5_UNORM: return eSurface_RGB565;
        case DXGI_FORMAT_B5G5R5A1_UNORM: return eSurface_ARGB1555;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8X8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB: return eSurface_ARGB8;
        case DXGI_FORMAT_B4G4R4A4_UNORM: return eSurface_ARGB4;
        default: return eSurface_Unknown;
    }
}

// Picks an engine format to use for the number, not one with the same texel layout: R8G8B8 has
// three bytes per texel and gives the four-byte eSurface_RGBA8. Source texels cannot be assumed to
// be ready for a plain copy.
int32_t SurfaceFormatFromD3D9(uint32_t d3d9Format) {
    switch (d3d9Format) {
        case kD3D9_R8G8B8:
        case kD3D9_R3G3B2:
        case kD3D9_A8R3G3B2: return eSurface_RGBA8;
        case kD3D9_A8R8G8B8:
        case kD3D9_X8R8G8B8: return eSurface_ARGB8;
        case kD3D9_R5G6B5:
        case kD3D9_X1R5G5B5: return eSurface_RGB565;
        case kD3D9_A1R5G5B5: return eSurface_ARGB1555;
        case kD3D9_A4R4G4B4:
        case kD3D9_X4R4G4B4: return eSurface_ARGB4;
        case kD3D9_A8: return eSurface_A8;
        case kD3D9_A2B10G10R10:
        case kD3D9_A2R10G10B10: return eSurface_ARGB2101010;
        case kD3D9_G16R16: return eSurface_RG16;
        case kD3D9_A16B16G16R16: return eSurface_ARGB16;
        case kD3D9_L8: return eSurface_L8;
        case kD3D9_A8L8:
        case kD3D9_A4L4: return eSurface_AL8;
        case kD3D9_D16_LOCKABLE:
        case kD3D9_D16: return eSurface_Depth16;
        case kD3D9_D32:
        case kD3D9_D24X8: return eSurface_Depth24;
        case kD3D9_D15S1:
        case kD3D9_D24S8:
        case kD3D9_D24X4S4: return eSurface_DepthStencil32;
        case kD3D9_L16: return eSurface_L16;
        case kD3D9_A32B32G32R32F: return eSurface_RGBA32F;
        // FourCC codes share the number space with the small enumerated values without clashing:
        // DXT1 packs to 0x31545844. MakeFourCC is constexpr, which is what allows it in a case
        // label.
        case MakeFourCC('D', 'X', 'T', '1'): return eSurface_DXT1;
        // DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ in premultiplied alpha,
        // a property the result does not carry.
        case MakeFourCC('D', 'X', 'T', '2'):
        case MakeFourCC('D', 'X', 'T', '3'): return eSurface_DXT3;
        case MakeFourCC('D', 'X', 'T', '4'):
        case MakeFourCC('D', 'X', 'T', '5'): return eSurface_DXT5;
        case MakeFourCC('A', 'T', 'I', '1'): return eSurface_DXT5A;
        case MakeFourCC('A', 'T', 'I', '2'): return eSurface_DXN;
        default: return eSurface_Unknown;
    }
}

// Not an exact inverse of SurfaceFormatFromD3D9: eSurface_RGBA8 goes out as A8R8G8B8 and would
// come back as eSurface_ARGB8.
uint32_t SurfaceFormatToD3D9(int32_t format) {
    switch (format) {
        case eSurface_ARGB8:
        case eSurface_RGBA8: return kD3D9_A8R8G8B8;
        case eSurface_ARGB16:
        case eSurface_RGBA16: return kD3D9_A16B16G16R16;
        case eSurface_RGB565: return kD3D9_R5G6B5;
        case eSurface_ARGB1555: return kD3D9_A1R5G5B5;
        case eSurface_ARGB4: return kD3D9_A4R4G4B4;
        case eSurface_ARGB2101010: return kD3D9_A2R10G10B10;
        case eSurface_R16:
        case eSurface_L16: return kD3D9_L16;
        case eSurface_RG16: return kD3D9_G16R16;
        case eSurface_RG8:
        case eSurface_AL8: return kD3D9_A8L8;
        case eSurface_R32: return 42;
        case eSurface_RG32: return 17;
        case eSurface_RGBA32: return 3;
        case eSurface_A8: return kD3D9_A8;
        case eSurface_L8: return kD3D9_L8;
        case eSurface_R16F: return kD3D9_R16F;
        case eSurface_RG16F: return kD3D9_G16R16F;
        case eSurface_RGBA16F: return kD3D9_A16B16G16R16F;
        case eSurface_R32F: return kD3D9_R32F;
        case eSurface_RG32F: return kD3D9_G32R32F;
        case eSurface_RGBA32F: return kD3D9_A32B32G32R32F;
        case eSurface_DepthPCF16:
        case eSurface_Depth16: return kD3D9_D16;
        case eSurface_DepthPCF24:
        case eSurface_Depth24: return kD3D9_D24X8;
        case eSurface_DepthStencil32: return kD3D9_D24S8;
        case eSurface_DXT1: return MakeFourCC('D', 'X', 'T', '1');
        case eSurface_DXT3: return MakeFourCC('D', 'X', 'T', '3');
        case eSurface_DXT5: return MakeFourCC('D', 'X', 'T', '5');
        case eSurface_DXT5A: return MakeFourCC('A', 'T', 'I', '1');
        case eSurface_DXN: return MakeFourCC('A', 'T', 'I', '2');
        case 144: return kD3D9_X8R8G8B8;
        // Zero is Direct3D 9's unknown format. Depth32F, CTX1, BC6, BC7 and the PVRTC formats end
        // here, so callers should test for it.
        default: return 0;
    }
}
