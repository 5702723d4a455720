// Shader bytecode comes with game data: the check of a Direct3D shader container (header,
// chunk table, chunk bounds, shader chunk, checksum), then vkd3d-shader's translation of what
// passes it, as the Vulkan device makes a shader. Each input is checked twice: as it is (the
// checksum fails unless the input kept it whole), and with its checksum made right, so that
// mutations reach the translator. The translator runs in a process of its own (it stops its
// process on some damaged shaders): such inputs fail their translation and the next input
// gets a new translator process; those that never end are stopped at the time limit.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanDxbcTranslator.h"

namespace {

void FuzzDxbcOnce(const uint8_t* data, size_t size) {
    DxbcContainerInfo info;
    std::string why;
    if (!CheckDxbcContainer(data, size, &info, &why))
        return;
    if (uint64_t(info.mShaderChunk) + info.mShaderChunkSize > size)
        __builtin_trap();  // the shader chunk must lie inside the container
    static const GpuShaderStage kStages[] = {GpuShaderStage::ePixel, GpuShaderStage::eVertex, GpuShaderStage::eGeometry,
                                             GpuShaderStage::eHull, GpuShaderStage::eDomain, GpuShaderStage::eCompute};
    std::vector<uint32_t> spirv;
    VulkanDxbcTranslator& translator = VulkanDxbcTranslator::Get();
    if (translator.Translate(kStages[info.mProgramType], data, size, &spirv, &why) && (spirv.empty() || spirv[0] != 0x07230203))
        __builtin_trap();  // a translation gives a SPIR-V module
    std::vector<VulkanShaderInput> inputs;
    if (info.mProgramType == 1)
        translator.ReadInputs(data, size, &inputs, &why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Some damaged shaders never end in the translator: they are stopped sooner than in a game.
    VulkanDxbcTranslator::Get().SetTimeLimit(std::chrono::milliseconds(250));
    FuzzDxbcOnce(data, size);
    if (size >= 32 && std::memcmp(data, "DXBC", 4) == 0) {
        std::vector<uint8_t> fixed(data, data + size);
        ComputeDxbcChecksum(fixed.data(), fixed.size(), fixed.data() + 4);
        FuzzDxbcOnce(fixed.data(), fixed.size());
    }
    return 0;
}
