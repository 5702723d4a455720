#include "gpu/vulkan/VulkanFormats.h"

namespace {

constexpr VkComponentSwizzle kVkFmtR = VK_COMPONENT_SWIZZLE_R, kVkFmtG = VK_COMPONENT_SWIZZLE_G,
                             kVkFmtB = VK_COMPONENT_SWIZZLE_B, kVkFmtA = VK_COMPONENT_SWIZZLE_A,
                             kVkFmtZero = VK_COMPONENT_SWIZZLE_ZERO, kVkFmtOne = VK_COMPONENT_SWIZZLE_ONE;

VulkanFormat VkFmtPlain(VkFormat format) { return VulkanFormat{format, {}, VK_IMAGE_ASPECT_COLOR_BIT}; }
VulkanFormat VkFmtSwizzled(VkFormat format, VkComponentSwizzle r, VkComponentSwizzle g, VkComponentSwizzle b,
                           VkComponentSwizzle a) {
    return VulkanFormat{format, {r, g, b, a}, VK_IMAGE_ASPECT_COLOR_BIT};
}
VulkanFormat VkFmtDepth(VkFormat format, VkImageAspectFlags aspect) { return VulkanFormat{format, {}, aspect}; }

constexpr VkImageAspectFlags kVkFmtDepthAspect = VK_IMAGE_ASPECT_DEPTH_BIT;
constexpr VkImageAspectFlags kVkFmtStencilAspect = VK_IMAGE_ASPECT_STENCIL_BIT;
constexpr VkImageAspectFlags kVkFmtBothAspects = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;

}  // namespace

VulkanFormat GetVulkanFormat(GpuFormat format) {
    using F = GpuFormat;
    switch (format) {
        case F::eRGBA32_Typeless: case F::eRGBA32_Float: return VkFmtPlain(VK_FORMAT_R32G32B32A32_SFLOAT);
        case F::eRGBA32_UInt: return VkFmtPlain(VK_FORMAT_R32G32B32A32_UINT);
        case F::eRGBA32_SInt: return VkFmtPlain(VK_FORMAT_R32G32B32A32_SINT);
        case F::eRGB32_Float: return VkFmtPlain(VK_FORMAT_R32G32B32_SFLOAT);
        case F::eRGB32_UInt: return VkFmtPlain(VK_FORMAT_R32G32B32_UINT);
        case F::eRGB32_SInt: return VkFmtPlain(VK_FORMAT_R32G32B32_SINT);
        case F::eRGBA16_Typeless: case F::eRGBA16_UNorm: return VkFmtPlain(VK_FORMAT_R16G16B16A16_UNORM);
        case F::eRGBA16_Float: return VkFmtPlain(VK_FORMAT_R16G16B16A16_SFLOAT);
        case F::eRGBA16_SNorm: return VkFmtPlain(VK_FORMAT_R16G16B16A16_SNORM);
        case F::eRGBA16_SInt: return VkFmtPlain(VK_FORMAT_R16G16B16A16_SINT);
        case F::eRGBA16_UInt: return VkFmtPlain(VK_FORMAT_R16G16B16A16_UINT);
        case F::eRG32_Typeless: case F::eRG32_Float: return VkFmtPlain(VK_FORMAT_R32G32_SFLOAT);
        case F::eRG32_UInt: return VkFmtPlain(VK_FORMAT_R32G32_UINT);
        case F::eRG32_SInt: return VkFmtPlain(VK_FORMAT_R32G32_SINT);
        case F::eR32G8X24_Typeless: case F::eD32_Float_S8X24_UInt:
            return VkFmtDepth(VK_FORMAT_D32_SFLOAT_S8_UINT, kVkFmtBothAspects);
        case F::eR32_Float_X8X24_Typeless: return VkFmtDepth(VK_FORMAT_D32_SFLOAT_S8_UINT, kVkFmtDepthAspect);
        case F::eX32_Typeless_G8X24_UInt: return VkFmtDepth(VK_FORMAT_D32_SFLOAT_S8_UINT, kVkFmtStencilAspect);
        case F::eRGB10A2_UNorm: return VkFmtPlain(VK_FORMAT_A2B10G10R10_UNORM_PACK32);
        case F::eRGBA8_Typeless: case F::eRGBA8_UNorm: return VkFmtPlain(VK_FORMAT_R8G8B8A8_UNORM);
        case F::eRGBA8_UNorm_sRGB: return VkFmtPlain(VK_FORMAT_R8G8B8A8_SRGB);
        case F::eRGBA8_UInt: return VkFmtPlain(VK_FORMAT_R8G8B8A8_UINT);
        case F::eRGBA8_SNorm: return VkFmtPlain(VK_FORMAT_R8G8B8A8_SNORM);
        case F::eRGBA8_SInt: return VkFmtPlain(VK_FORMAT_R8G8B8A8_SINT);
        case F::eRG16_Typeless: case F::eRG16_UNorm: return VkFmtPlain(VK_FORMAT_R16G16_UNORM);
        case F::eRG16_Float: return VkFmtPlain(VK_FORMAT_R16G16_SFLOAT);
        case F::eRG16_SNorm: return VkFmtPlain(VK_FORMAT_R16G16_SNORM);
        case F::eRG16_SInt: return VkFmtPlain(VK_FORMAT_R16G16_SINT);
        case F::eRG16_UInt: return VkFmtPlain(VK_FORMAT_R16G16_UINT);
        case F::eR32_Typeless: case F::eR32_Float: return VkFmtPlain(VK_FORMAT_R32_SFLOAT);
        case F::eD32_Float: return VkFmtDepth(VK_FORMAT_D32_SFLOAT, kVkFmtDepthAspect);
        case F::eR32_UInt: return VkFmtPlain(VK_FORMAT_R32_UINT);
        case F::eR32_SInt: return VkFmtPlain(VK_FORMAT_R32_SINT);
        case F::eR24G8_Typeless: case F::eD24_UNorm_S8_UInt:
            return VkFmtDepth(VK_FORMAT_D24_UNORM_S8_UINT, kVkFmtBothAspects);
        case F::eR24_UNorm_X8_Typeless: return VkFmtDepth(VK_FORMAT_D24_UNORM_S8_UINT, kVkFmtDepthAspect);
        case F::eX24_Typeless_G8_UInt: return VkFmtDepth(VK_FORMAT_D24_UNORM_S8_UINT, kVkFmtStencilAspect);
        case F::eRG8_UNorm: return VkFmtPlain(VK_FORMAT_R8G8_UNORM);
        case F::eRG8_SInt: return VkFmtPlain(VK_FORMAT_R8G8_SINT);
        case F::eRG8_UInt: return VkFmtPlain(VK_FORMAT_R8G8_UINT);
        case F::eRG8_SNorm: return VkFmtPlain(VK_FORMAT_R8G8_SNORM);
        case F::eR16_Typeless: case F::eR16_UNorm: return VkFmtPlain(VK_FORMAT_R16_UNORM);
        case F::eR16_Float: return VkFmtPlain(VK_FORMAT_R16_SFLOAT);
        case F::eD16_UNorm: return VkFmtDepth(VK_FORMAT_D16_UNORM, kVkFmtDepthAspect);
        case F::eR16_UInt: return VkFmtPlain(VK_FORMAT_R16_UINT);
        case F::eR16_SInt: return VkFmtPlain(VK_FORMAT_R16_SINT);
        case F::eR16_SNorm: return VkFmtPlain(VK_FORMAT_R16_SNORM);
        case F::eR8_UNorm: return VkFmtPlain(VK_FORMAT_R8_UNORM);
        case F::eR8_SInt: return VkFmtPlain(VK_FORMAT_R8_SINT);
        case F::eR8_UInt: return VkFmtPlain(VK_FORMAT_R8_UINT);
        case F::eR8_SNorm: return VkFmtPlain(VK_FORMAT_R8_SNORM);
        case F::eA8_UNorm: return VkFmtSwizzled(VK_FORMAT_R8_UNORM, kVkFmtZero, kVkFmtZero, kVkFmtZero, kVkFmtR);
        case F::eBC1_Typeless: case F::eBC1_UNorm: return VkFmtPlain(VK_FORMAT_BC1_RGBA_UNORM_BLOCK);
        case F::eBC1_UNorm_sRGB: return VkFmtPlain(VK_FORMAT_BC1_RGBA_SRGB_BLOCK);
        case F::eBC2_Typeless: case F::eBC2_UNorm: return VkFmtPlain(VK_FORMAT_BC2_UNORM_BLOCK);
        case F::eBC2_UNorm_sRGB: return VkFmtPlain(VK_FORMAT_BC2_SRGB_BLOCK);
        case F::eBC3_Typeless: case F::eBC3_UNorm: return VkFmtPlain(VK_FORMAT_BC3_UNORM_BLOCK);
        case F::eBC3_UNorm_sRGB: return VkFmtPlain(VK_FORMAT_BC3_SRGB_BLOCK);
        case F::eBC4_Typeless: case F::eBC4_UNorm: return VkFmtPlain(VK_FORMAT_BC4_UNORM_BLOCK);
        case F::eBC5_Typeless: case F::eBC5_UNorm: return VkFmtPlain(VK_FORMAT_BC5_UNORM_BLOCK);
        // Direct3D names packed formats from the low bits up, Vulkan from the high bits down.
        case F::eB5G6R5_UNorm: return VkFmtPlain(VK_FORMAT_R5G6B5_UNORM_PACK16);
        case F::eB5G5R5A1_UNorm: return VkFmtPlain(VK_FORMAT_A1R5G5B5_UNORM_PACK16);
        case F::eB4G4R4A4_UNorm: return VkFmtPlain(VK_FORMAT_A4R4G4B4_UNORM_PACK16);
        case F::eBGRA8_Typeless: case F::eBGRA8_UNorm: return VkFmtPlain(VK_FORMAT_B8G8R8A8_UNORM);
        case F::eBGRA8_UNorm_sRGB: return VkFmtPlain(VK_FORMAT_B8G8R8A8_SRGB);
        case F::eBGRX8_UNorm: return VkFmtSwizzled(VK_FORMAT_B8G8R8A8_UNORM, kVkFmtR, kVkFmtG, kVkFmtB, kVkFmtOne);
        case F::eBGRX8_UNorm_sRGB: return VkFmtSwizzled(VK_FORMAT_B8G8R8A8_SRGB, kVkFmtR, kVkFmtG, kVkFmtB, kVkFmtOne);
        default: return VulkanFormat{VK_FORMAT_UNDEFINED, {}, 0};
    }
}

std::vector<VulkanFormat> GetVulkanFormatAlternatives(GpuFormat format) {
    switch (format) {
        // A in bits 12-15, R 8-11, G 4-7, B 0-3: the channels of B4G4R4A4_PACK16 read G, R, A, B
        // and those of R4G4B4A4_PACK16 read A, R, G, B.
        case GpuFormat::eB4G4R4A4_UNorm:
            return {VkFmtSwizzled(VK_FORMAT_B4G4R4A4_UNORM_PACK16, kVkFmtG, kVkFmtR, kVkFmtA, kVkFmtB),
                    VkFmtSwizzled(VK_FORMAT_R4G4B4A4_UNORM_PACK16, kVkFmtG, kVkFmtB, kVkFmtA, kVkFmtR)};
        // R in bits 11-15, B in 0-4: B5G6R5_PACK16 has them the other way round.
        case GpuFormat::eB5G6R5_UNorm:
            return {VkFmtSwizzled(VK_FORMAT_B5G6R5_UNORM_PACK16, kVkFmtB, kVkFmtG, kVkFmtR, kVkFmtA)};
        default: return {};
    }
}

VkImageAspectFlags GetVulkanFormatAspects(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D16_UNORM: case VK_FORMAT_D32_SFLOAT: return VK_IMAGE_ASPECT_DEPTH_BIT;
        case VK_FORMAT_D24_UNORM_S8_UINT: case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        default: return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}
