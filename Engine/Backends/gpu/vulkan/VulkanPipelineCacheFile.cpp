#include "gpu/vulkan/VulkanPipelineCacheFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

uint32_t ReadLittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool WriteWhole(int file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(file, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

}  // namespace

bool VulkanPipelineCacheFile::FitsDevice(const uint8_t* data, size_t size, const VkPhysicalDeviceProperties& properties) {
    if (data == nullptr || size < kHeaderBytes)
        return false;
    const uint32_t headerBytes = ReadLittleEndian32(data);
    return headerBytes >= kHeaderBytes && headerBytes <= size &&
           ReadLittleEndian32(data + 4) == uint32_t(VK_PIPELINE_CACHE_HEADER_VERSION_ONE) &&
           ReadLittleEndian32(data + 8) == properties.vendorID && ReadLittleEndian32(data + 12) == properties.deviceID &&
           std::memcmp(data + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

std::vector<uint8_t> VulkanPipelineCacheFile::Load(const std::string& path, const VkPhysicalDeviceProperties& properties,
                                                   std::string* pWhy) {
    std::string why;
    std::vector<uint8_t> data;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (file < 0) {
        // Absent before the first run: nothing to say.
    } else if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > kMaxBytes) {
        why = "not a regular file of at most 256 MiB";
    } else {
        data.resize(size_t(info.st_size));
        size_t at = 0;
        while (at < data.size()) {
            const ssize_t got = read(file, data.data() + at, data.size() - at);
            if (got <= 0)
                break;
            at += size_t(got);
        }
        if (at != data.size())
            why = "unreadable";
        else if (!FitsDevice(data.data(), data.size(), properties))
            why = "of another driver or device";
    }
    if (file >= 0)
        close(file);
    if (!why.empty())
        data.clear();
    if (pWhy != nullptr)
        *pWhy = why;
    return data;
}

bool VulkanPipelineCacheFile::Save(const std::string& path, const std::vector<uint8_t>& data) {
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = WriteWhole(file, data.data(), data.size()) && fsync(file) == 0;
    const bool closed = close(file) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
