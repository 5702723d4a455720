// The driver's pipeline cache file comes from the user's cache folder: its header check, which
// decides whether the driver sees the bytes at all. Inputs are checked as they are and with the
// expected device's header written over their start, so that mutations reach the checks that
// follow the header's size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/vulkan/VulkanPipelineCacheFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = 0x10005;
    properties.deviceID = 0;
    std::memset(properties.pipelineCacheUUID, 0x5A, VK_UUID_SIZE);
    if (VulkanPipelineCacheFile::FitsDevice(data, size, properties) && size < VulkanPipelineCacheFile::kHeaderBytes)
        __builtin_trap();  // a fitting file holds a whole header
    std::vector<uint8_t> patched(data, data + size);
    if (patched.size() >= 16) {
        const uint8_t header[16] = {32, 0, 0, 0, 1, 0, 0, 0, 0x05, 0, 1, 0, 0, 0, 0, 0};
        std::memcpy(patched.data() + 4, header + 4, 12);  // keeps the input's header size
        if (patched.size() >= VulkanPipelineCacheFile::kHeaderBytes)
            std::memset(patched.data() + 16, 0x5A, VK_UUID_SIZE);
    }
    const bool fits = VulkanPipelineCacheFile::FitsDevice(patched.data(), patched.size(), properties);
    const uint32_t headerBytes = patched.size() >= 4 ? uint32_t(patched[0]) | uint32_t(patched[1]) << 8 |
                                                           uint32_t(patched[2]) << 16 | uint32_t(patched[3]) << 24
                                                     : 0;
    if (fits != (patched.size() >= VulkanPipelineCacheFile::kHeaderBytes && headerBytes >= 32 && headerBytes <= patched.size()))
        __builtin_trap();  // with the device's header only the header's size decides
    return 0;
}
