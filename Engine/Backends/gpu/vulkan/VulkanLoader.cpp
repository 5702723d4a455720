#include "gpu/vulkan/VulkanLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The drivers named by VK_ICD_FILENAMES (or VK_DRIVER_FILES) stay loaded for the process's
// life as well: the loader closes a driver with its last instance, and what the driver still
// holds would then show up as leaks that no one can free.
void KeepNamedVulkanDriversLoaded() {
    const char* files = std::getenv("VK_DRIVER_FILES");
    if (files == nullptr)
        files = std::getenv("VK_ICD_FILENAMES");
    if (files == nullptr)
        return;
    std::stringstream list(files);
    std::string path;
    while (std::getline(list, path, ':')) {
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t key = text.find("\"library_path\"");
        const size_t open = key == std::string::npos ? key : text.find('"', text.find(':', key));
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            continue;
        const std::string library = text.substr(open + 1, close - open - 1);
        dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
}

}  // namespace

bool VulkanLoader::Open(VulkanFunctions* pOut, std::string* pWhy) {
    // Never closed: the driver keeps threads and allocations for the process's life.
    KeepNamedVulkanDriversLoaded();
    void* library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* error = dlerror();
        *pWhy = std::string("cannot open libvulkan.so.1: ") + (error != nullptr ? error : "unknown error");
        return false;
    }
    pOut->vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
    if (pOut->vkGetInstanceProcAddr == nullptr) {
        *pWhy = "libvulkan.so.1 has no vkGetInstanceProcAddr";
        return false;
    }
    pOut->vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(pOut->vkGetInstanceProcAddr(nullptr, "vkCreateInstance"));
    pOut->vkEnumerateInstanceVersion =
        reinterpret_cast<PFN_vkEnumerateInstanceVersion>(pOut->vkGetInstanceProcAddr(nullptr, "vkEnumerateInstanceVersion"));
    if (pOut->vkCreateInstance == nullptr || pOut->vkEnumerateInstanceVersion == nullptr) {
        *pWhy = "the Vulkan loader is older than Vulkan 1.1";
        return false;
    }
    return true;
}

namespace {

// Out of line: inlined into each load below, GCC's bounds check misreads the string's growth.
[[gnu::noinline]] bool VulkanMissingFunction(std::string* pWhy, const char* what, const char* name) {
    pWhy->assign(what);
    pWhy->append(name);
    return false;
}

}  // namespace

// Loads each entry point of a list through `getter`, naming the first one missing.
#define PLAYHOST_VULKAN_LOAD(name)                                                               \
    f->name = reinterpret_cast<PFN_##name>(getter(owner, #name));                               \
    if (f->name == nullptr)                                                                      \
        return VulkanMissingFunction(pWhy, what, #name);

bool VulkanLoader::LoadInstance(VkInstance owner, VulkanFunctions* f, std::string* pWhy, bool withSurface) {
    const PFN_vkGetInstanceProcAddr getter = f->vkGetInstanceProcAddr;
    const char* what = "the Vulkan instance has no ";
    PLAYHOST_VULKAN_INSTANCE_FUNCTIONS(PLAYHOST_VULKAN_LOAD)
    if (withSurface) {
        PLAYHOST_VULKAN_SURFACE_FUNCTIONS(PLAYHOST_VULKAN_LOAD)
    }
    return true;
}

bool VulkanLoader::LoadDevice(VkDevice owner, VulkanFunctions* f, std::string* pWhy, bool withSwapchain) {
    const PFN_vkGetDeviceProcAddr getter = f->vkGetDeviceProcAddr;
    const char* what = "the Vulkan device has no ";
    PLAYHOST_VULKAN_DEVICE_FUNCTIONS(PLAYHOST_VULKAN_LOAD)
    if (withSwapchain) {
        PLAYHOST_VULKAN_SWAPCHAIN_FUNCTIONS(PLAYHOST_VULKAN_LOAD)
    }
    return true;
}

#undef PLAYHOST_VULKAN_LOAD
