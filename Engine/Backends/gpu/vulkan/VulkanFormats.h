#pragma once
// GpuFormat in Vulkan's terms: the format of an image or view, the swizzle that shows the
// channels where Direct3D puts them (A8 is R8 read as (0, 0, 0, R); BGRX8 reads alpha as one;
// 4444 reorders the channels of a packed 16-bit format), and the aspect a view reads.
#include <vector>

#include "gpu/GpuTypes.h"
#include "gpu/vulkan/VulkanLoader.h"

struct VulkanFormat {
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkComponentMapping mSwizzle{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    VkImageAspectFlags mAspect = VK_IMAGE_ASPECT_COLOR_BIT;  // what a view of this format reads

    bool IsSwizzled() const {
        return mSwizzle.r != VK_COMPONENT_SWIZZLE_IDENTITY || mSwizzle.g != VK_COMPONENT_SWIZZLE_IDENTITY ||
               mSwizzle.b != VK_COMPONENT_SWIZZLE_IDENTITY || mSwizzle.a != VK_COMPONENT_SWIZZLE_IDENTITY;
    }
};

// The Vulkan form of `format`; VK_FORMAT_UNDEFINED for none. Typeless formats give the
// format their images are made with; formats of depth families give the depth format, with
// the aspect their views read.
VulkanFormat GetVulkanFormat(GpuFormat format);

// Other Vulkan forms of `format` with the same bits, for drivers that lack the first one; empty
// for most formats.
std::vector<VulkanFormat> GetVulkanFormatAlternatives(GpuFormat format);

// The aspects an image of this Vulkan format holds.
VkImageAspectFlags GetVulkanFormatAspects(VkFormat format);
