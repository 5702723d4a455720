// The first-frame benchmark's peer: a bare Vulkan program that opens the device, makes one
// pipeline from the engine's "SceneSimple_Texture" SPIR-V, draws one textured quad over a
// 1024x576 target (the program's first window size) or one of the size given, waits for it and
// exits; 0 when the quad was drawn.
//
//     playhost_first_quad <folder of the engine's SPIR-V> [width height]
#include <cstdlib>
#include <string>

#include "VulkanBenchDevice.h"

namespace {

bool DrawOneQuad(const std::string& spirvFolder, uint32_t width, uint32_t height) {
    VulkanBenchDevice gpu;
    std::string why;
    if (!gpu.Create(&why))
        return false;
    VkImage target = VK_NULL_HANDLE, texture = VK_NULL_HANDLE;
    const VkImageView targetView = gpu.MakeImage(width, height, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &target);
    const VkImageView textureView = gpu.MakeImage(128, 128, VK_IMAGE_USAGE_SAMPLED_BIT, &texture);
    if (targetView == VK_NULL_HANDLE || textureView == VK_NULL_HANDLE)
        return false;
    gpu.BeginFrame(texture, target, targetView, width, height);
    const bool drawn = gpu.RecordSimpleTextureQuad(spirvFolder, textureView);
    gpu.mVk.vkCmdEndRendering(gpu.mCommands);
    gpu.SubmitAndWait();
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t width = argc > 3 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1024;
    const uint32_t height = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 576;
    return argc > 1 && width > 0 && height > 0 && DrawOneQuad(argv[1], width, height) ? 0 : 1;
}
