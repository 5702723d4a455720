// The demo title frame's peer: a plain program that does, one after the other and without the
// engine, the work the demo's run to its title's first frame cannot leave out, the way a plain
// program does it:
// - starts Vulkan (the driver's own start-up) and draws one textured quad over a 640x360
//   target with the engine's "SceneSimple_Texture" SPIR-V, as the first-quad peer does, then
//   draws with the two other shader pairs the title frame's pipelines use, so the driver
//   compiles each (their draws cover no pixel);
// - compiles every Lua source of the demo's script folder as text (luaL_loadbufferx), as the
//   boot script's dofile lines compile them;
// - inflates the first <pages> pages of the demo's archive with libdeflate, the engine's codec
//   (the title run inflates as many before its first frame);
// - reads the frame back and writes it as a PNG file as the program's capture does (libpng
//   loaded at the capture, its simplified writer with the fast flag, pixels made opaque, a
//   temporary file renamed);
// - saves the preferences file's bytes crash-safe, as the program does at every exit.
// Exits 0 when all of it was done.
//
//     playhost_title_frame_peer <SPIR-V folder> <scripts folder> <archive> <pages> <capture.png>
//                               <save folder> <preferences file>
#include <dirent.h>
#include <dlfcn.h>
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <map>
#include <string>
#include <vector>

#include "PlainSave.h"
#include "VulkanBenchDevice.h"
#include "gpu/vulkan/VulkanShaderReflection.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 360;
constexpr VkDeviceSize kBlockBytes = VulkanBenchDevice::kSimpleTextureBlockBytes;
constexpr uint32_t kPagedContainerMagic = 0x4B56435A;  // "KVCZ": raw deflate pages, not enciphered

// Every "*.lua" file of `folder`, compiled as text in one state; false when one cannot be read.
bool CompileScripts(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    lua_State* L = luaL_newstate();
    bool ok = L != nullptr;
    int compiled = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!ok || name.size() < 5 || name.compare(name.size() - 4, 4, ".lua") != 0)
            continue;
        std::string text;
        // A syntax error is compiled work all the same (the demo keeps one such source for a
        // stage of its own).
        ok = PlainReadFile((folder + "/" + name).c_str(), text);
        if (ok)
            luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t");
        lua_settop(L, 0);
        ++compiled;
    }
    closedir(dir);
    if (L != nullptr)
        lua_close(L);
    return ok && compiled > 0;
}

uint64_t LoadU64(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

// The first `pages` pages of the paged container at `path`: magic u32 | page size u32 | page
// count N u32 | N + 1 page offsets u64 | pages, each raw deflate (or stored whole).
bool InflatePages(const std::string& path, uint32_t pages) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t head[12];
    bool ok = std::fread(head, 1, sizeof(head), file) == sizeof(head);
    uint32_t magic = 0, pageSize = 0, count = 0;
    std::memcpy(&magic, head, 4);
    std::memcpy(&pageSize, head + 4, 4);
    std::memcpy(&count, head + 8, 4);
    ok = ok && magic == kPagedContainerMagic && pageSize > 0 && count >= pages;
    std::vector<uint8_t> table(ok ? size_t(count + 1) * 8 : 0);
    ok = ok && std::fread(table.data(), 1, table.size(), file) == table.size();
    const uint64_t end = ok ? LoadU64(&table[size_t(pages) * 8]) : 0;
    std::vector<uint8_t> stored(ok ? size_t(end) : 0);
    ok = ok && std::fseek(file, 0, SEEK_SET) == 0 && std::fread(stored.data(), 1, stored.size(), file) == stored.size();
    std::fclose(file);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    std::vector<uint8_t> plain(pageSize);
    for (uint32_t page = 0; ok && inflater != nullptr && page < pages; ++page) {
        const uint64_t from = LoadU64(&table[size_t(page) * 8]), to = LoadU64(&table[size_t(page + 1) * 8]);
        size_t size = 0;
        ok = from <= to && to <= stored.size() &&
             (to - from == pageSize || libdeflate_deflate_decompress(inflater, &stored[from], to - from, plain.data(),
                                                                      plain.size(), &size) == LIBDEFLATE_SUCCESS);
    }
    if (inflater != nullptr)
        libdeflate_free_decompressor(inflater);
    return ok && inflater != nullptr;
}

// The frame's pixels as the capture writes them: opaque, through libpng loaded now.
bool WriteCapture(std::vector<uint8_t>& pixels, const std::string& path) {
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    using WriteToFile = decltype(&png_image_write_to_file);
    const auto write = library != nullptr ? reinterpret_cast<WriteToFile>(dlsym(library, "png_image_write_to_file")) : nullptr;
    if (write == nullptr)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    image.flags = PNG_IMAGE_FLAG_FAST;
    const std::string temporary = path + ".tmp";
    return write(&image, temporary.c_str(), 0, pixels.data(), 0, nullptr) != 0 &&
           std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The descriptors and views every draw binds: the three constant blocks, one texture, one
// sampler.
struct DrawInputs {
    VkBuffer mBlocks = VK_NULL_HANDLE;
    VkImageView mTexture = VK_NULL_HANDLE;
    VkSampler mSampler = VK_NULL_HANDLE;
};

VkDescriptorType DescriptorTypeOf(VulkanBindingKind kind) {
    return kind == VulkanBindingKind::eUniformBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
           : kind == VulkanBindingKind::eSampler     ? VK_DESCRIPTOR_TYPE_SAMPLER
                                                     : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
}

// A pipeline of the engine's shader pair `vertex` and `pixel`, its layout pushing what both
// read, its vertex inputs all read from the start of a 16-byte vertex; the draw of six zeroed
// vertices with it (covering no pixel) is recorded. False when a shader cannot be read or uses
// a binding kind the peer does not bind.
bool DrawWithPair(VulkanBenchDevice& gpu, const std::string& folder, const char* vertex, const char* pixel, bool blend,
                  const DrawInputs& inputs, VkBuffer zeros) {
    std::map<uint32_t, VkDescriptorSetLayoutBinding> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (const char* name : {vertex, pixel}) {
        std::string code;
        VulkanShaderReflection reflection;
        std::string why;
        if (!PlainReadFile((folder + "/" + name + ".spv").c_str(), code) ||
            !ReadVulkanShaderReflection(code.data(), code.size(), &reflection, &why))
            return false;
        const VkShaderStageFlags stage = name == vertex ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        for (const VulkanShaderBinding& b : reflection.mBindings) {
            if (b.mKind != VulkanBindingKind::eUniformBuffer && b.mKind != VulkanBindingKind::eSampler &&
                b.mKind != VulkanBindingKind::eSampledImage)
                return false;
            VkDescriptorSetLayoutBinding& binding = bindings[b.mSlot];
            binding = {b.mSlot, DescriptorTypeOf(b.mKind), 1, binding.stageFlags | stage, nullptr};
        }
        for (const VulkanShaderInput& input : reflection.mInputs)
            if (name == vertex)
                attributes.push_back({input.mLocation, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0});
    }
    std::vector<VkDescriptorSetLayoutBinding> list;
    for (const auto& entry : bindings)
        list.push_back(entry.second);
    const VkPipelineLayout layout = gpu.MakePushLayout(list.data(), uint32_t(list.size()));
    const VkShaderModule vs = gpu.LoadShaderModule(folder + "/" + vertex + ".spv");
    const VkShaderModule ps = gpu.LoadShaderModule(folder + "/" + pixel + ".spv");
    const VkPipeline pipeline = layout == VK_NULL_HANDLE || vs == VK_NULL_HANDLE || ps == VK_NULL_HANDLE
                                    ? VK_NULL_HANDLE
                                    : gpu.MakePipeline(vs, ps, 16, attributes.data(), uint32_t(attributes.size()), layout, blend);
    if (pipeline == VK_NULL_HANDLE)
        return false;
    std::vector<VkDescriptorBufferInfo> buffers(list.size());
    std::vector<VkDescriptorImageInfo> images(list.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < list.size(); ++i) {
        VkWriteDescriptorSet write = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstBinding = list[i].binding;
        write.descriptorCount = 1;
        write.descriptorType = list[i].descriptorType;
        if (write.descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
            buffers[i] = {inputs.mBlocks, std::min<VkDeviceSize>(list[i].binding, 2) * kBlockBytes, kBlockBytes};
            write.pBufferInfo = &buffers[i];
        } else {
            images[i] = write.descriptorType == VK_DESCRIPTOR_TYPE_SAMPLER
                            ? VkDescriptorImageInfo{inputs.mSampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}
                            : VkDescriptorImageInfo{VK_NULL_HANDLE, inputs.mTexture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            write.pImageInfo = &images[i];
        }
        writes.push_back(write);
    }
    const VulkanFunctions& vk = gpu.mVk;
    vk.vkCmdBindPipeline(gpu.mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    const VkDeviceSize offset = 0, stride = 16;
    vk.vkCmdBindVertexBuffers2(gpu.mCommands, 0, 1, &zeros, &offset, nullptr, &stride);
    vk.vkCmdPushDescriptorSetKHR(gpu.mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, uint32_t(writes.size()),
                                 writes.data());
    vk.vkCmdDraw(gpu.mCommands, 6, 1, 0, 0);
    return true;
}

// The frame: the quad and the title's other shader pairs over the target, read back.
bool DrawTitleFrame(const std::string& folder, std::vector<uint8_t>* pPixels) {
    VulkanBenchDevice gpu;
    std::string why;
    if (!gpu.Create(&why))
        return false;
    VkImage target = VK_NULL_HANDLE, texture = VK_NULL_HANDLE;
    const VkImageView targetView = gpu.MakeImage(
        kWidth, kHeight, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, &target);
    DrawInputs inputs;
    inputs.mTexture = gpu.MakeImage(128, 128, VK_IMAGE_USAGE_SAMPLED_BIT, &texture);
    inputs.mBlocks = gpu.MakeSimpleTextureBlocks();
    inputs.mSampler = gpu.MakeSampler();
    const std::vector<float> zeroed(6 * 4, 0.0f);
    const VkBuffer zeros = gpu.MakeBuffer(zeroed.size() * sizeof(float), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, zeroed.data());
    VkBuffer readBack = VK_NULL_HANDLE;
    const void* mapped = gpu.MakeReadBackBuffer(VkDeviceSize(kWidth) * kHeight * 4, &readBack);
    if (targetView == VK_NULL_HANDLE || inputs.mTexture == VK_NULL_HANDLE || inputs.mBlocks == VK_NULL_HANDLE ||
        inputs.mSampler == VK_NULL_HANDLE || zeros == VK_NULL_HANDLE || mapped == nullptr)
        return false;
    gpu.BeginFrame(texture, target, targetView, kWidth, kHeight);
    const bool drawn = gpu.RecordSimpleTextureQuad(folder, inputs.mTexture) &&
                       DrawWithPair(gpu, folder, "SceneSimple_Texture_QLO.vs", "SceneSimple_Texture_VC_QHI.ps", false,
                                    inputs, zeros) &&
                       DrawWithPair(gpu, folder, "SceneSimple_Texture_A_QMD2.vs", "SceneSimple_Texture_VC_QHI.ps", true,
                                    inputs, zeros);
    gpu.mVk.vkCmdEndRendering(gpu.mCommands);
    gpu.Transition(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkBufferImageCopy region{0, 0, 0, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1}, {0, 0, 0}, {kWidth, kHeight, 1}};
    gpu.mVk.vkCmdCopyImageToBuffer(gpu.mCommands, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack, 1, &region);
    gpu.SubmitAndWait();
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
    pPixels->assign(bytes, bytes + size_t(kWidth) * kHeight * 4);
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8)
        return 2;
    std::vector<uint8_t> pixels;
    std::string preferences;
    const char* failed = !DrawTitleFrame(argv[1], &pixels)                                    ? "the frame"
                         : !CompileScripts(argv[2])                                           ? "the scripts"
                         : !InflatePages(argv[3], uint32_t(std::strtoul(argv[4], nullptr, 10))) ? "the pages"
                         : !WriteCapture(pixels, argv[5])                                     ? "the capture"
                         : !PlainReadFile(argv[7], preferences) || !PlainSaveCrashSafe(argv[6], preferences)
                             ? "the save"
                             : nullptr;
    if (failed != nullptr)
        std::fprintf(stderr, "playhost_title_frame_peer: %s failed\n", failed);
    return failed == nullptr ? 0 : 1;
}
