/*
 * Translates between DXGI format numbers and the engine's GpuFormat. One switch holds the whole
 * mapping, and the reverse direction searches it instead of keeping a second table, so the two
 * cannot disagree. That works as long as no two cases give the same GpuFormat and the search's
 * upper bound covers the highest number listed.
 */
#include "render/device/DXGIFormat.h"

// Takes a plain number, so values read from data can be passed without a cast. The typeless,
// linear and sRGB forms of a layout stay separate, because views and colour conversion depend on
// the difference.
GpuFormat GpuFormatFromDXGI(uint32_t dxgiFormat) {
    switch (dxgiFormat) {
        case DXGI_FORMAT_R32G32B32A32_TYPELESS: return GpuFormat::eRGBA32_Typeless;
        case DXGI_FORMAT_R32G32B32A32_FLOAT: return GpuFormat::eRGBA32_Float;
        case DXGI_FORMAT_R32G32B32A32_UINT: return GpuFormat::eRGBA32_UInt;
        case DXGI_FORMAT_R32G32B32_FLOAT: return GpuFormat::eRGB32_Float;
        case DXGI_FORMAT_R16G16B16A16_TYPELESS: return GpuFormat::eRGBA16_Typeless;
        case DXGI_FORMAT_R16G16B16A16_FLOAT: return GpuFormat::eRGBA16_Float;
        case DXGI_FORMAT_R16G16B16A16_UNORM: return GpuFormat::eRGBA16_UNorm;
        case DXGI_FORMAT_R16G16B16A16_SNORM: return GpuFormat::eRGBA16_SNorm;
        case DXGI_FORMAT_R32G32_TYPELESS: return GpuFormat::eRG32_Typeless;
        case DXGI_FORMAT_R32G32_FLOAT: return GpuFormat::eRG32_Float;
        case DXGI_FORMAT_R32G32_UINT: return GpuFormat::eRG32_UInt;
        // This and the next three share one 64-bit layout: the typeless storage, the depth-stencil
        // form, and the forms that read only the depth or only the stencil.
        case DXGI_FORMAT_R32G8X24_TYPELESS: return GpuFormat::eR32G8X24_Typeless;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT: return GpuFormat::eD32_Float_S8X24_UInt;
        case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS: return GpuFormat::eR32_Float_X8X24_Typeless;
        case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT: return GpuFormat::eX32_Typeless_G8X24_UInt;
        case DXGI_FORMAT_R10G10B10A2_UNORM: return GpuFormat::eRGB10A2_UNorm;
        case DXGI_FORMAT_R8G8B8A8_TYPELESS: return GpuFormat::eRGBA8_Typeless;
        case DXGI_FORMAT_R8G8B8A8_UNORM: return GpuFormat::eRGBA8_UNorm;
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: return GpuFormat::eRGBA8_UNorm_sRGB;
        case DXGI_FORMAT_R8G8B8A8_UINT: return GpuFormat::eRGBA8_UInt;
        case DXGI_FORMAT_R8G8B8A8_SNORM: return GpuFormat::eRGBA8_SNorm;
        case DXGI_FORMAT_R16G16_TYPELESS: return GpuFormat::eRG16_Typeless;
        case DXGI_FORMAT_R16G16_FLOAT: return GpuFormat::eRG16_Float;
        case DXGI_FORMAT_R16G16_UNORM: return GpuFormat::eRG16_UNorm;
        case DXGI_FORMAT_R16G16_SNORM: return GpuFormat::eRG16_SNorm;
        case DXGI_FORMAT_R32_TYPELESS: return GpuFormat::eR32_Typeless;
        case DXGI_FORMAT_D32_FLOAT: return GpuFormat::eD32_Float;
        case DXGI_FORMAT_R32_FLOAT: return GpuFormat::eR32_Float;
        case DXGI_FORMAT_R32_UINT: return GpuFormat::eR32_UInt;
        // The same four roles again, for 24-bit depth with 8-bit stencil in 32 bits.
        case DXGI_FORMAT_R24G8_TYPELESS: return GpuFormat::eR24G8_Typeless;
        case DXGI_FORMAT_D24_UNORM_S8_UINT: return GpuFormat::eD24_UNorm_S8_UInt;
        case DXGI_FORMAT_R24_UNORM_X8_TYPELESS: return GpuFormat::eR24_UNorm_X8_Typeless;
        case DXGI_FORMAT_X24_TYPELESS_G8_UINT: return GpuFormat::eX24_Typeless_G8_UInt;
        case DXGI_FORMAT_R8G8_UNORM: return GpuFormat::eRG8_UNorm;
        case DXGI_FORMAT_R16_TYPELESS: return GpuFormat::eR16_Typeless;
        case DXGI_FORMAT_R16_FLOAT: return GpuFormat::eR16_Float;
        case DXGI_FORMAT_D16_UNORM: return GpuFormat::eD16_UNorm;
        case DXGI_FORMAT_R16_UNORM: return GpuFormat::eR16_UNorm;
        case DXGI_FORMAT_R16_UINT: return GpuFormat::eR16_UInt;
        case DXGI_FORMAT_R8_UNORM: return GpuFormat::eR8_UNorm;
        // Kept apart from R8 although both are one byte: a shader reads this one's value in alpha,
        // not red.
        case DXGI_FORMAT_A8_UNORM: return GpuFormat::eA8_UNorm;
        case DXGI_FORMAT_BC1_TYPELESS: return GpuFormat::eBC1_Typeless;
        case DXGI_FORMAT_BC1_UNORM: return GpuFormat::eBC1_UNorm;
        case DXGI_FORMAT_BC1_UNORM_SRGB: return GpuFormat::eBC1_UNorm_sRGB;
        case DXGI_FORMAT_BC2_TYPELESS: return GpuFormat::eBC2_Typeless;
        case DXGI_FORMAT_BC2_UNORM: return GpuFormat::eBC2_UNorm;
        case DXGI_FORMAT_BC2_UNORM_SRGB: return GpuFormat::eBC2_UNorm_sRGB;
        case DXGI_FORMAT_BC3_TYPELESS: return GpuFormat::eBC3_Typeless;
        case DXGI_FORMAT_BC3_UNORM: return GpuFormat::eBC3_UNorm;
        case DXGI_FORMAT_BC3_UNORM_SRGB: return GpuFormat::eBC3_UNorm_sRGB;
        case DXGI_FORMAT_BC4_TYPELESS: return GpuFormat::eBC4_Typeless;
        case DXGI_FORMAT_BC4_UNORM: return GpuFormat::eBC4_UNorm;
        case DXGI_FORMAT_BC5_TYPELESS: return GpuFormat::eBC5_Typeless;
        case DXGI_FORMAT_BC5_UNORM: return GpuFormat::eBC5_UNorm;
        case DXGI_FORMAT_B5G6R5_UNORM: return GpuFormat::eB5G6R5_UNorm;
        case DXGI_FORMAT_B5G5R5A1_UNORM: return GpuFormat::eB5G5R5A1_UNorm;
        case DXGI_FORMAT_B8G8R8A8_UNORM: return GpuFormat::eBGRA8_UNorm;
        case DXGI_FORMAT_B8G8R8X8_UNORM: return GpuFormat::eBGRX8_UNorm;
        case DXGI_FORMAT_B8G8R8A8_TYPELESS: return GpuFormat::eBGRA8_Typeless;
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: return GpuFormat::eBGRA8_UNorm_sRGB;
        case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB: return GpuFormat::eBGRX8_UNorm_sRGB;
        case DXGI_FORMAT_B4G4R4A4_UNORM: return GpuFormat::eB4G4R4A4_UNorm;
        // Takes in 0 and every number without a case, such as DXGI_FORMAT_R8_UINT, so callers must
        // be ready for eUnknown.
        default: return GpuFormat::eUnknown;
    }
}

uint32_t DXGIFormatFromGpu(GpuFormat format) {
    // Needed before the search: eUnknown would otherwise match the first number that has no case,
    // which is 4 (DXGI_FORMAT_R32G32B32A32_SINT).
    if (format == GpuFormat::eUnknown)
        return DXGI_FORMAT_UNKNOWN;
    // Tries each number in turn, so eRGBA8_UNorm is found at 28. The bound, 115, is the highest
    // number in the switch; a new case above it would not be found here unless the bound is raised
    // as well.
    for (uint32_t dxgi = 1; dxgi <= DXGI_FORMAT_B4G4R4A4_UNORM; ++dxgi)
        if (GpuFormatFromDXGI(dxgi) == format)
            return dxgi;
    // Reached when a GpuFormat has no case that produces it.
    return DXGI_FORMAT_UNKNOWN;
}
