#pragma once
// The driver's pipeline cache kept on disk between runs, so that a start does not compile again
// the pipelines an earlier run made. The file holds the driver's own cache data; it is handed
// to the driver only when its header names this driver and device (version one, vendor,
// device and cache identifier), and it is written to a temporary file that is renamed over the
// old one, so a crash leaves the old file or the new one, never a part of one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanLoader.h"

class VulkanPipelineCacheFile {
public:
    // Larger files are not read: no driver's cache of one game comes near.
    static constexpr size_t kMaxBytes = size_t(256) << 20;
    // The version-one header: its size, the version, vendor, device and the cache identifier.
    static constexpr size_t kHeaderBytes = 32;

    // True when `data` starts with a version-one header of the device `properties` describe.
    static bool FitsDevice(const uint8_t* data, size_t size, const VkPhysicalDeviceProperties& properties);
    // The file's bytes when they fit the device; empty when the file is absent, unreadable, too
    // large or of another driver or device (`pWhy`, when given, says which, empty when absent).
    static std::vector<uint8_t> Load(const std::string& path, const VkPhysicalDeviceProperties& properties,
                                     std::string* pWhy = nullptr);
    // Writes `data` to `path` through a temporary file in the same folder, synced before the
    // rename. False, with the old file left as it was, when any step fails.
    static bool Save(const std::string& path, const std::vector<uint8_t>& data);
};
