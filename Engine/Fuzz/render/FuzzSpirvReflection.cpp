// SPIR-V modules as shader packages and game data hand them to the Vulkan device: the reader
// of entry points, bindings, locations and semantics.
#include <string>

#include "FuzzSupport.h"
#include "gpu/vulkan/VulkanShaderReflection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VulkanShaderReflection reflection;
    std::string why;
    if (ReadVulkanShaderReflection(data, size, &reflection, &why))
        for (const VulkanShaderBinding& binding : reflection.mBindings)
            if (binding.mBindingWord * 4ull >= size)
                __builtin_trap();  // the word to patch must lie inside the module
    return 0;
}
