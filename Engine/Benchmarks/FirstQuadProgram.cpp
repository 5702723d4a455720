// The first-frame benchmark's peer: a bare Vulkan program that opens the device, makes one
// pipeline from the engine's "SceneSimple_Texture" SPIR-V, draws one textured quad over a
// 1024x576 target (the program's first window size) or one of the size given, waits for it and
// exits; 0 when the quad was drawn.
//
//     playhost_first_quad <folder of the engine's SPIR-V> [width height]
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "VulkanBenchDevice.h"

namespace {

constexpr uint32_t kVertexBytes = 20;             // position float3, texture coordinate float2
constexpr VkDeviceSize kBlockBytes = 768;         // covers the camera block, 256-aligned

bool DrawOneQuad(const std::string& spirvFolder, uint32_t width, uint32_t height) {
    VulkanBenchDevice gpu;
    std::string why;
    if (!gpu.Create(&why))
        return false;
    VkImage target = VK_NULL_HANDLE, texture = VK_NULL_HANDLE;
    const VkImageView targetView = gpu.MakeImage(width, height, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &target);
    const VkImageView textureView = gpu.MakeImage(128, 128, VK_IMAGE_USAGE_SAMPLED_BIT, &texture);
    // The unit quad over the whole target; the camera, object and simple blocks (identity
    // matrices, full alpha, white, the whole map).
    const float vertices[6][5] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0},
                                  {1, 1, 0, 1, 0},  {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    const VkBuffer vertexBuffer = gpu.MakeBuffer(sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices);
    const size_t words = size_t(kBlockBytes / 4);
    std::vector<float> blocks(words * 3, 0.0f);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(identity, identity + 16, blocks.data());               // sViewProjectionMatrix
    std::copy(identity, identity + 12, blocks.data() + words);       // sWorldMatrix rows
    blocks[words + 24] = 1.0f;                                        // sObjectAlpha
    float* simple = blocks.data() + 2 * words;
    simple[0] = simple[1] = simple[2] = simple[3] = 1.0f;             // sSimpleColor
    simple[8] = simple[11] = 1.0f;                                    // sTextureMatrix0
    const VkBuffer blockBuffer = gpu.MakeBuffer(blocks.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                                blocks.data());
    const std::string spirv = spirvFolder + "/SceneSimple_Texture_QHI.";
    const VkShaderModule vertex = gpu.LoadShaderModule(spirv + "vs.spv");
    const VkShaderModule pixel = gpu.LoadShaderModule(spirv + "ps.spv");
    const VkSampler sampler = gpu.MakeSampler();
    if (targetView == VK_NULL_HANDLE || textureView == VK_NULL_HANDLE || vertexBuffer == VK_NULL_HANDLE ||
        blockBuffer == VK_NULL_HANDLE || vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE || sampler == VK_NULL_HANDLE)
        return false;
    // The shaders' registers b0-b2, t0 and s0 by the device's binding shifts.
    const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const VkDescriptorSetLayoutBinding bindings[5] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
        {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
        {16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {144, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    const VkPipelineLayout layout = gpu.MakePushLayout(bindings, 5);
    const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32_SFLOAT, 12}};
    const VkPipeline pipeline =
        layout == VK_NULL_HANDLE ? VK_NULL_HANDLE : gpu.MakePipeline(vertex, pixel, kVertexBytes, attributes, 2, layout, true);
    if (pipeline == VK_NULL_HANDLE)
        return false;

    const VulkanFunctions& vk = gpu.mVk;
    VkCommandBuffer commands = gpu.mCommands;
    gpu.BeginCommands();
    gpu.Transition(texture, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    gpu.Transition(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    gpu.BeginRendering(targetView, width, height, true);
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    const VkDeviceSize offset = 0, stride = kVertexBytes;
    vk.vkCmdBindVertexBuffers2(commands, 0, 1, &vertexBuffer, &offset, nullptr, &stride);
    const VkDescriptorBufferInfo buffers[3] = {
        {blockBuffer, 0, kBlockBytes}, {blockBuffer, kBlockBytes, kBlockBytes}, {blockBuffer, 2 * kBlockBytes, kBlockBytes}};
    const VkDescriptorImageInfo image{VK_NULL_HANDLE, textureView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo samplerInfo{sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet writes[5];
    for (uint32_t w = 0; w < 5; ++w) {
        writes[w] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[w].descriptorCount = 1;
        writes[w].dstBinding = w < 3 ? w : (w == 3 ? 16 : 144);
        writes[w].descriptorType = w < 3 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                         : (w == 3 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLER);
        if (w < 3)
            writes[w].pBufferInfo = &buffers[w];
        else
            writes[w].pImageInfo = w == 3 ? &image : &samplerInfo;
    }
    vk.vkCmdPushDescriptorSetKHR(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 5, writes);
    vk.vkCmdDraw(commands, 6, 1, 0, 0);
    vk.vkCmdEndRendering(commands);
    gpu.SubmitAndWait();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t width = argc > 3 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1024;
    const uint32_t height = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 576;
    return argc > 1 && width > 0 && height > 0 && DrawOneQuad(argv[1], width, height) ? 0 : 1;
}
