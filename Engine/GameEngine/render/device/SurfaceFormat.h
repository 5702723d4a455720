#pragma once
// The engine's surface formats (a texture's "mSurfaceFormat") and their conversions: the
// table of six DXGI formats each surface format needs (resource, shader view, target, sRGB
// view, sRGB target, alternate view), and the conversions from DXGI and Direct3D 9 format
// numbers (as DDS-style texture headers carry them) and back to Direct3D 9.
#include <cstdint>

enum SurfaceFormat : int32_t {
    eSurface_Unknown = -1,
    eSurface_ARGB8 = 0,
    eSurface_ARGB16 = 1,
    eSurface_RGB565 = 2,
    eSurface_ARGB1555 = 3,
    eSurface_ARGB4 = 4,
    eSurface_ARGB2101010 = 5,
    eSurface_R16 = 6,
    eSurface_RG16 = 7,
    eSurface_RGBA16 = 8,
    eSurface_RG8 = 9,
    eSurface_RGBA8 = 10,
    eSurface_R32 = 11,        // 32-bit unsigned integer formats without a registered name
    eSurface_RG32 = 12,
    eSurface_RGBA32 = 13,
    eSurface_A8 = 16,
    eSurface_L8 = 17,
    eSurface_AL8 = 18,
    eSurface_L16 = 19,
    eSurface_R16F = 32,
    eSurface_RG16F = 33,
    eSurface_RGBA16F = 34,
    eSurface_R32F = 35,
    eSurface_RG32F = 36,
    eSurface_RGBA32F = 37,
    eSurface_DepthPCF16 = 48,
    eSurface_DepthPCF24 = 49,
    eSurface_Depth16 = 50,
    eSurface_Depth24 = 51,
    eSurface_DepthStencil32 = 52,
    eSurface_Depth32F = 53,
    eSurface_Depth32F_Stencil8 = 54,
    eSurface_DXT1 = 64,
    eSurface_DXT3 = 65,
    eSurface_DXT5 = 66,
    eSurface_DXT5A = 67,
    eSurface_DXN = 68,
    eSurface_CTX1 = 69,
    eSurface_BC6 = 70,
    eSurface_BC7 = 71,
    eSurface_PVRTC2 = 80,
    eSurface_PVRTC4 = 81,
    eSurface_PVRTC2a = 82,
    eSurface_PVRTC4a = 83,
};

// The registered name of a surface format ("eSurface_ARGB8"...); null for values without one.
const char* GetSurfaceFormatName(int32_t format);

// The six DXGI formats of one surface format; 0 (unknown) where it has none.
struct SurfaceFormatRow {
    uint32_t mResource = 0;
    uint32_t mView = 0;
    uint32_t mTarget = 0;
    uint32_t mSRGBView = 0;
    uint32_t mSRGBTarget = 0;
    uint32_t mAlternate = 0;  // the stencil view of depth formats
};

constexpr int32_t kSurfaceFormatRowCount = 145;

// Clears the 145 rows and fills them; true. Built once before the device exists.
bool BuildSurfaceFormatTable();
// The row of a surface format; the empty row for values outside 0-144.
const SurfaceFormatRow& GetSurfaceFormatRow(int32_t format);

// Surface format of a DXGI format number; eSurface_Unknown when not listed.
int32_t SurfaceFormatFromDXGI(uint32_t dxgiFormat);
// Surface format of a Direct3D 9 format number or FourCC; eSurface_Unknown when not listed.
int32_t SurfaceFormatFromD3D9(uint32_t d3d9Format);
// Direct3D 9 format number or FourCC of a surface format; 0 when not listed.
uint32_t SurfaceFormatToD3D9(int32_t format);

// A FourCC code as Direct3D 9 stores it: the first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}
