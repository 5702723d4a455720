#pragma once
// The Vulkan loader, opened at run time: libvulkan.so.1 through dlopen (a headless run never
// opens it), and the table of the entry points the Vulkan device calls. The library stays
// loaded until the process ends (RTLD_NODELETE), so that the driver's own allocations are
// still reachable when the leak checker looks.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <string>

#define PLAYHOST_VULKAN_INSTANCE_FUNCTIONS(X)                                                              \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)                    \
    X(vkGetPhysicalDeviceFeatures) X(vkGetPhysicalDeviceFeatures2) X(vkGetPhysicalDeviceProperties2)        \
    X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties)                     \
    X(vkGetPhysicalDeviceFormatProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)                         \
    X(vkEnumerateDeviceExtensionProperties)

#define PLAYHOST_VULKAN_DEVICE_FUNCTIONS(X)                                                                \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkCreateBuffer) X(vkDestroyBuffer)        \
    X(vkCreateImage) X(vkDestroyImage) X(vkGetBufferMemoryRequirements) X(vkGetImageMemoryRequirements)    \
    X(vkAllocateMemory) X(vkFreeMemory) X(vkBindBufferMemory) X(vkBindImageMemory) X(vkMapMemory)          \
    X(vkUnmapMemory) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateBufferView)                      \
    X(vkDestroyBufferView) X(vkCreateSampler) X(vkDestroySampler) X(vkCreateShaderModule)                  \
    X(vkDestroyShaderModule) X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout)                \
    X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines) X(vkDestroyPipeline) \
    X(vkCreateComputePipelines) X(vkCreatePipelineCache) X(vkDestroyPipelineCache) X(vkGetPipelineCacheData) \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool) X(vkAllocateCommandBuffers)       \
    X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkQueueSubmit) X(vkCreateSemaphore)                    \
    X(vkDestroySemaphore) X(vkWaitSemaphores) X(vkGetSemaphoreCounterValue) X(vkSignalSemaphore)           \
    X(vkCmdPipelineBarrier)                                                                                \
    X(vkCmdBeginRendering) X(vkCmdEndRendering) X(vkCmdBindPipeline) X(vkCmdSetViewport)                   \
    X(vkCmdSetScissor) X(vkCmdSetStencilReference) X(vkCmdSetBlendConstants) X(vkCmdSetPrimitiveTopology)  \
    X(vkCmdBindVertexBuffers2) X(vkCmdBindIndexBuffer) X(vkCmdDraw) X(vkCmdDrawIndexed)                    \
    X(vkCmdDrawIndirect) X(vkCmdDrawIndexedIndirect) X(vkCmdDispatch) X(vkCmdDispatchIndirect)             \
    X(vkCmdPushDescriptorSetKHR) X(vkCmdCopyBuffer) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer)    \
    X(vkCmdCopyImage) X(vkCmdClearColorImage) X(vkCmdClearDepthStencilImage) X(vkCmdClearAttachments)          \
    X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkResetDescriptorPool) X(vkAllocateDescriptorSets)   \
    X(vkUpdateDescriptorSets) X(vkCmdBindDescriptorSets) X(vkCmdBlitImage) X(vkCreateFence) X(vkDestroyFence)   \
    X(vkWaitForFences)

// Presenting to a window: the surface calls of an instance made with the window's extensions
// and the swap-chain calls of a device made with VK_KHR_swapchain.
#define PLAYHOST_VULKAN_SURFACE_FUNCTIONS(X)                                                               \
    X(vkDestroySurfaceKHR) X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR) X(vkGetPhysicalDeviceSurfacePresentModesKHR)

#define PLAYHOST_VULKAN_SWAPCHAIN_FUNCTIONS(X)                                                             \
    X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR)   \
    X(vkQueuePresentKHR)

// The entry points, named as Vulkan names them.
struct VulkanFunctions {
#define PLAYHOST_VULKAN_MEMBER(name) PFN_##name name = nullptr;
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    PFN_vkCreateInstance vkCreateInstance = nullptr;
    PFN_vkEnumerateInstanceVersion vkEnumerateInstanceVersion = nullptr;
    PLAYHOST_VULKAN_INSTANCE_FUNCTIONS(PLAYHOST_VULKAN_MEMBER)
    PLAYHOST_VULKAN_DEVICE_FUNCTIONS(PLAYHOST_VULKAN_MEMBER)
    PLAYHOST_VULKAN_SURFACE_FUNCTIONS(PLAYHOST_VULKAN_MEMBER)
    PLAYHOST_VULKAN_SWAPCHAIN_FUNCTIONS(PLAYHOST_VULKAN_MEMBER)
#undef PLAYHOST_VULKAN_MEMBER
};

class VulkanLoader {
public:
    // Opens the loader library and its global entry points. False, with the reason in
    // `pWhy`, when the library or an entry point is missing.
    static bool Open(VulkanFunctions* pOut, std::string* pWhy);
    // The entry points of an instance and of a device (with the surface calls, with the
    // swap-chain calls, once those extensions are enabled); false names the first one missing.
    static bool LoadInstance(VkInstance instance, VulkanFunctions* pInOut, std::string* pWhy, bool withSurface = false);
    static bool LoadDevice(VkDevice device, VulkanFunctions* pInOut, std::string* pWhy, bool withSwapchain = false);
};

// A Vulkan structure of type `type` with every other member zero.
template <class T>
T MakeVulkanStruct(VkStructureType type, void* next = nullptr) {
    T value{};
    value.sType = type;
    value.pNext = next;
    return value;
}
