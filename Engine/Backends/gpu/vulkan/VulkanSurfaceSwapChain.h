#pragma once
// A Vulkan swap chain over a window: the back buffer stays the RGBA8 texture of the offscreen
// swap chain (what the renderer draws into and wraps), and each Present copies it into an
// image of the window's surface with a blit that converts to the surface's 8-bit BGRA UNORM
// format (the back buffer holds encoded colour already: an sRGB surface would encode it twice)
// and scales it to the window's drawable size.
//
// - Sync interval 1 presents in FIFO mode, 0 in immediate mode (mailbox, then FIFO, where the
//   surface lacks it).
// - The surface chain (VkSwapchainKHR) is made again when the window's drawable size changes
//   or the surface reports out of date or suboptimal; ResizeBuffers with a zero size follows
//   the window's drawable size.
// - A window of size 0 (minimised) skips the present; the recorded work is still submitted.
// - Acquiring an image waits at most kVulkanPresentWaitLimitNs; a frame that gets none is not
//   shown. A lost device answers eDeviceRemoved and does nothing else.
// - Display modes are those of the display the window is on, from the window host.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanLoader.h"
#include "gpu/vulkan/VulkanSwapChain.h"
#include "window/NativeWindow.h"

class VulkanWindowHost;

// How long Present waits for an image of the window's surface.
constexpr uint64_t kVulkanPresentWaitLimitNs = 5ull * 1000 * 1000 * 1000;

class VulkanSurfaceSwapChain final : public VulkanSwapChain {
public:
    // `desc.mpNativeWindow` is the window layer's NativeWindow.
    VulkanSurfaceSwapChain(VulkanDevice& device, const GpuSwapChainDesc& desc, VulkanWindowHost& host);
    ~VulkanSurfaceSwapChain() override;

    bool MakeSurfaceChain() override;
    GpuResult ResizeBuffers(uint32_t width, uint32_t height) override;
    GpuResult Present(uint32_t syncInterval) override;
    bool GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) override;
    void Destroy() override;

    // For tests: surface chains made so far, frames shown and presents skipped.
    uint32_t GetSurfaceChainCount() const { return mChainCount; }
    uint32_t GetPresentCount() const { return mPresentCount; }
    uint32_t GetSkippedPresentCount() const { return mSkippedCount; }
    // The surface image's size and format and the present mode in use.
    VkExtent2D GetSurfaceExtent() const { return mExtent; }
    VkFormat GetSurfaceFormat() const { return mFormat; }
    VkPresentModeKHR GetPresentMode() const { return mPresentMode; }
    // For tests: while on, each present also copies the surface image, after the blit and
    // before it is shown, into memory ReadCapturedImage reads (as RGBA8 rows, tightly packed).
    void SetCapture(bool on) { mbCapture = on; }
    bool ReadCapturedImage(std::vector<uint8_t>* pRgba, uint32_t* pWidth, uint32_t* pHeight);

private:
    const NativeWindow& Window() const { return *static_cast<const NativeWindow*>(mDesc.mpNativeWindow); }
    bool MakeSurface();
    bool MakeChain(VkExtent2D extent);
    void ChooseFormatAndMode(VkPresentModeKHR* pMode);
    void DestroyChain(VkSwapchainKHR chain, std::vector<VkSemaphore>* pSemaphores);
    void DestroyAll();
    // Acquires the next image, making the chain again once when it is out of date.
    VkResult Acquire(VkSemaphore acquired, uint32_t* pIndex);
    void RecordCopy(uint32_t index);
    bool MakeCaptureBuffer();
    bool Fail(const std::string& text);

    VulkanWindowHost& mHost;
    VkSurfaceKHR mSurface = VK_NULL_HANDLE;
    VkSwapchainKHR mChain = VK_NULL_HANDLE;
    VkExtent2D mExtent{};
    VkExtent2D mWindowSize{};  // the drawable size the chain was made for
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkPresentModeKHR mPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    bool mbImmediate = false;       // sync interval 0 asked for
    bool mbChainImmediate = false;  // what the chain was made for
    bool mbOutOfDate = false;
    std::vector<VkImage> mImages;
    std::vector<VkSemaphore> mRenderDone;  // per image: the copy is done, the image may be shown
    std::vector<VkSemaphore> mAcquired;    // per frame slot of the device: the image is ours
    std::string mLastFailure;  // the last failure told
    uint32_t mChainCount = 0;
    uint32_t mPresentCount = 0;
    uint32_t mSkippedCount = 0;

    bool mbCapture = false;
    bool mbCaptured = false;
    VkBuffer mCaptureBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mCaptureMemory = VK_NULL_HANDLE;
    uint8_t* mpCaptureData = nullptr;
    VkDeviceSize mCaptureSize = 0;
    VkExtent2D mCaptureExtent{};
};
