/*
 * Shows the device's back buffer in a window by blitting it into an image of a Vulkan surface
 * chain. Present drives it: Acquire gets an image and rebuilds the chain through MakeChain when it
 * no longer fits, RecordCopy adds the blit to the current frame's commands, and the context's
 * Flush submits them before the image is queued for display. Two sets of semaphores order this on
 * the GPU: mAcquired holds the copy back until the image is available, and mRenderDone holds the
 * display back until the copy is finished. The public entry points that touch the chain or the
 * capture take the device's recursive mutex, so they may call one another.
 */
#include "gpu/vulkan/VulkanSurfaceSwapChain.h"

#include <algorithm>
#include <cstring>

#include "gpu/vulkan/VulkanContext.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "window/VulkanWindowHost.h"

using SurfaceChainLock = std::lock_guard<std::recursive_mutex>;

namespace {

// The surface formats the blit may write, best first: 8-bit UNORM, so that the back buffer's
// encoded colour is copied as it is.
constexpr VkFormat kSurfaceChainFormats[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                             VK_FORMAT_A8B8G8R8_UNORM_PACK32};

// Builds a layout change for the single mip and layer of a surface image. The access masks are
// broad so that one helper serves the blit, the capture and the hand-over to display; the callers
// narrow the ordering through their pipeline stages.
VkImageMemoryBarrier SurfaceChainBarrier(VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

// The text completes a sentence that the caller begins, as in "a frame is not shown: the surface
// is lost". Fail compares whole sentences, so a different result counts as a new failure and is
// told again.
const char* SurfaceChainResultName(VkResult result) {
    switch (result) {
        case VK_TIMEOUT: return "no image within the time limit";
        case VK_NOT_READY: return "no image ready";
        case VK_ERROR_OUT_OF_DATE_KHR: return "the surface is out of date";
        case VK_ERROR_SURFACE_LOST_KHR: return "the surface is lost";
        case VK_ERROR_DEVICE_LOST: return "the device is lost";
        default: return "failed";
    }
}

}  // namespace

// Makes no Vulkan object yet. The surface and chain wait for MakeSurfaceChain, which can report
// failure.
VulkanSurfaceSwapChain::VulkanSurfaceSwapChain(VulkanDevice& device, const GpuSwapChainDesc& desc, VulkanWindowHost& host)
    : VulkanSwapChain(device, desc), mHost(host) {}

// May follow Destroy: DestroyAll leaves its handles null and its lists empty, so a second run
// finds nothing to release. The device object must still exist, since its handle is read here.
VulkanSurfaceSwapChain::~VulkanSurfaceSwapChain() { DestroyAll(); }

// Always returns false, so that a caller can report and leave in one statement. Only the latest
// text is remembered: failures A, A, B, A are told as A, B, A.
bool VulkanSurfaceSwapChain::Fail(const std::string& text) {
    // A failure that repeats at every present is told once, until a frame is shown again.
    if (text != mLastFailure)
        mDevice.Message("GPU: " + text);
    mLastFailure = text;
    return false;
}

// Leaves mSurface null on failure. Present takes a null surface as the sign to try again, so a
// surface the queue cannot present to is destroyed and its handle reset rather than kept.
bool VulkanSurfaceSwapChain::MakeSurface() {
    std::string why;
    if (!mHost.CreateSurface(Window(), mDevice.mInstance, &mSurface, &why))
        return Fail("the window's surface cannot be made: " + why);
    VkBool32 supported = VK_FALSE;
    mDevice.mVk.vkGetPhysicalDeviceSurfaceSupportKHR(mDevice.mPhysical, mDevice.mQueueFamily, mSurface, &supported);
    if (!supported) {
        mDevice.mVk.vkDestroySurfaceKHR(mDevice.mInstance, mSurface, nullptr);
        mSurface = VK_NULL_HANDLE;
        return Fail("the Vulkan device's queue cannot present to the window");
    }
    return true;
}

// True does not promise a chain: for a window without an area only the surface and the acquire
// semaphores exist, and Acquire makes the chain later. Present also calls this while it holds the
// lock, which works because the mutex is recursive.
bool VulkanSurfaceSwapChain::MakeSurfaceChain() {
    SurfaceChainLock lock(mDevice.mMutex);
    if (mSurface == VK_NULL_HANDLE && !MakeSurface())
        return false;
    // One semaphore for each of the device's frames, made once and kept when the chain is
    // replaced, since their number does not depend on the chain's images.
    if (mAcquired.empty())
        for (size_t i = 0; i < mDevice.mFrames.size(); ++i) {
            VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
            VkSemaphore semaphore = VK_NULL_HANDLE;
            if (mDevice.mVk.vkCreateSemaphore(mDevice.mDevice, &info, nullptr, &semaphore) != VK_SUCCESS)
                return Fail("cannot make the semaphores of the window's swap chain");
            mAcquired.push_back(semaphore);
        }
    const NativePoint size = mHost.GetDrawableSize(Window());
    if (size.x <= 0 || size.y <= 0)
        return true;  // minimised: the chain is made when the window shows again
    return MakeChain(VkExtent2D{uint32_t(size.x), uint32_t(size.y)});
}

// Sets mFormat directly and hands back the mode. mFormat stays VK_FORMAT_UNDEFINED when no wanted
// format is offered, which MakeChain turns into a failure.
void VulkanSurfaceSwapChain::ChooseFormatAndMode(VkPresentModeKHR* pMode) {
    const VulkanFunctions& vk = mDevice.mVk;
    uint32_t count = 0;
    vk.vkGetPhysicalDeviceSurfaceFormatsKHR(mDevice.mPhysical, mSurface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vk.vkGetPhysicalDeviceSurfaceFormatsKHR(mDevice.mPhysical, mSurface, &count, formats.data());
    mFormat = VK_FORMAT_UNDEFINED;
    // The wanted formats form the outer loop so that their order decides, not the surface's. If
    // the surface lists R8G8B8A8 before B8G8R8A8, B8G8R8A8 is still chosen.
    for (VkFormat wanted : kSurfaceChainFormats)
        for (const VkSurfaceFormatKHR& offered : formats)
            if (mFormat == VK_FORMAT_UNDEFINED && offered.format == wanted)
                mFormat = wanted;
    count = 0;
    vk.vkGetPhysicalDeviceSurfacePresentModesKHR(mDevice.mPhysical, mSurface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vk.vkGetPhysicalDeviceSurfacePresentModesKHR(mDevice.mPhysical, mSurface, &count, modes.data());
    auto offers = [&modes](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    // FIFO is always there; without vertical sync immediate mode, else mailbox (never tears).
    *pMode = VK_PRESENT_MODE_FIFO_KHR;
    if (mbImmediate && offers(VK_PRESENT_MODE_IMMEDIATE_KHR))
        *pMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    else if (mbImmediate && offers(VK_PRESENT_MODE_MAILBOX_KHR))
        *pMode = VK_PRESENT_MODE_MAILBOX_KHR;
}

// Replaces the chain. A return of true can also mean that the surface has no area and nothing was
// made, so callers must look at mChain as well. Failures found before vkCreateSwapchainKHR leave
// the old chain in place; from that call on the old one is gone.
bool VulkanSurfaceSwapChain::MakeChain(VkExtent2D extent) {
    const VulkanFunctions& vk = mDevice.mVk;
    // Keeps the window's size as asked for, before the surface's own extent or limits change it.
    // Acquire compares against this value; comparing against the final extent would rebuild the
    // chain at every present whenever the two differ.
    mWindowSize = extent;
    VkSurfaceCapabilitiesKHR caps{};
    if (VkResult r = vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(mDevice.mPhysical, mSurface, &caps); r != VK_SUCCESS)
        return Fail(std::string("the window's surface cannot be asked: ") + SurfaceChainResultName(r));
    // The surface decides the size when it knows it; else the window's drawable size within its limits.
    if (caps.currentExtent.width != UINT32_MAX)
        extent = caps.currentExtent;
    // std::clamp needs its lower bound not to exceed its upper one, which the inner std::max
    // ensures. Limits of 0 to 0 give 0, taken as minimised below.
    extent.width = std::clamp(extent.width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
    extent.height = std::clamp(extent.height, caps.minImageExtent.height, std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
    if (extent.width == 0 || extent.height == 0)
        return true;  // minimised
    if ((caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0)
        return Fail("the window's surface takes no copies");
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    ChooseFormatAndMode(&mode);
    if (mFormat == VK_FORMAT_UNDEFINED)
        return Fail("the window's surface offers no 8-bit UNORM format");
    // At least the surface's minimum and otherwise the described buffer count, capped only if the
    // surface has a maximum, since 0 means no limit. With a minimum of 2 and 3 buffers wanted, a
    // maximum of 0 gives 3 and a maximum of 2 gives 2.
    uint32_t images = std::max(caps.minImageCount, mDesc.mBufferCount);
    if (caps.maxImageCount != 0)
        images = std::min(images, caps.maxImageCount);
    VkSwapchainCreateInfoKHR info = MakeVulkanStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = mSurface;
    info.minImageCount = images;
    info.imageFormat = mFormat;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // The blit writes the image, so the destination bit is required. The source bit serves the
    // capture copy and is added only where the surface supports it.
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    // Opaque keeps the back buffer's alpha from affecting the desktop. Without it the lowest
    // supported bit is taken, because exactly one must be given: for a mask of 0xA, 0xA & -0xA is
    // 0x2.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // A surface can have only one chain that is not retired. Naming the old one here retires it,
    // so the new one can be made before the old is destroyed.
    info.oldSwapchain = mChain;
    VkSwapchainKHR chain = VK_NULL_HANDLE;
    const VkResult r = vk.vkCreateSwapchainKHR(mDevice.mDevice, &info, nullptr, &chain);
    // The old chain is retired either way; its images go once the GPU is done with them.
    std::vector<VkSemaphore> oldSemaphores;
    // Takes the old semaphores out first, so that they go with the old chain and mRenderDone
    // starts empty; its index must match the image index of the new chain.
    oldSemaphores.swap(mRenderDone);
    DestroyChain(mChain, &oldSemaphores);
    mChain = VK_NULL_HANDLE;
    mImages.clear();
    if (r != VK_SUCCESS)
        return Fail(std::string("the window's swap chain cannot be made: ") + SurfaceChainResultName(r));
    mChain = chain;
    uint32_t count = 0;
    vk.vkGetSwapchainImagesKHR(mDevice.mDevice, mChain, &count, nullptr);
    mImages.resize(count);
    vk.vkGetSwapchainImagesKHR(mDevice.mDevice, mChain, &count, mImages.data());
    for (uint32_t i = 0; i < count; ++i) {
        VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
        // The slot is added before the semaphore is made, so those already created stay in the
        // list for DestroyChain if a later one fails.
        mRenderDone.push_back(VK_NULL_HANDLE);
        if (vk.vkCreateSemaphore(mDevice.mDevice, &semaphore, nullptr, &mRenderDone.back()) != VK_SUCCESS)
            return Fail("cannot make the semaphores of the window's swap chain");
    }
    mExtent = extent;
    mPresentMode = mode;
    // Records what was asked for, not the mode obtained. On a surface that offers only FIFO,
    // comparing modes would find a mismatch at every present with interval 0 and rebuild the chain
    // each time.
    mbChainImmediate = mbImmediate;
    mbOutOfDate = false;
    // Forgets a capture of the old chain: ReadCapturedImage orders the channels by mFormat, which
    // may have just changed.
    mbCaptured = false;
    ++mChainCount;
    return true;
}

// Either part may be absent: a null chain with semaphores releases only those. The list is emptied
// on every path, but the chain is passed by value, so the caller must reset its own handle.
void VulkanSurfaceSwapChain::DestroyChain(VkSwapchainKHR chain, std::vector<VkSemaphore>* pSemaphores) {
    if (chain == VK_NULL_HANDLE && pSemaphores->empty())
        return;
    // What the last submission waits on or shows must be done with. A queue that never went
    // idle may still use them: they are left in place.
    if (!mDevice.WaitUntilIdle()) {
        pSemaphores->clear();
        return;
    }
    for (VkSemaphore semaphore : *pSemaphores)
        mDevice.mVk.vkDestroySemaphore(mDevice.mDevice, semaphore, nullptr);
    pSemaphores->clear();
    if (chain != VK_NULL_HANDLE)
        mDevice.mVk.vkDestroySwapchainKHR(mDevice.mDevice, chain, nullptr);
}

// Also used when the surface is lost, after which the next present starts afresh from a null
// mSurface. The chain goes before the surface, as Vulkan requires.
void VulkanSurfaceSwapChain::DestroyAll() {
    if (mDevice.mDevice == VK_NULL_HANDLE)
        return;
    DestroyChain(mChain, &mRenderDone);
    mChain = VK_NULL_HANDLE;
    mImages.clear();
    // The acquire semaphores belong to no chain; the null handle borrows only the idle wait and
    // the release of the list.
    DestroyChain(VK_NULL_HANDLE, &mAcquired);
    // If the queue does not become idle, the buffer, memory and surface are left unreleased, yet
    // their handles are still reset below so that nothing uses them again.
    if (mDevice.WaitUntilIdle()) {
        mDevice.mVk.vkDestroyBuffer(mDevice.mDevice, mCaptureBuffer, nullptr);
        mDevice.mVk.vkFreeMemory(mDevice.mDevice, mCaptureMemory, nullptr);
        if (mSurface != VK_NULL_HANDLE)
            mDevice.mVk.vkDestroySurfaceKHR(mDevice.mInstance, mSurface, nullptr);
    }
    mCaptureBuffer = VK_NULL_HANDLE;
    mCaptureMemory = VK_NULL_HANDLE;
    mpCaptureData = nullptr;
    mCaptureSize = 0;
    mSurface = VK_NULL_HANDLE;
}

void VulkanSurfaceSwapChain::Destroy() {
    DestroyAll();
    VulkanSwapChain::Destroy();
}

// Each dimension is resolved by itself: ResizeBuffers(0, 600) on a 1280x720 window asks for
// 1280x600. The back buffer may therefore differ in size from the window, and the blit scales it.
GpuResult VulkanSurfaceSwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
    SurfaceChainLock lock(mDevice.mMutex);
    // A zero size follows the window (its drawable size; unchanged while it is minimised).
    const NativePoint size = mHost.GetDrawableSize(Window());
    if (width == 0 && size.x > 0)
        width = uint32_t(size.x);
    if (height == 0 && size.y > 0)
        height = uint32_t(size.y);
    const GpuResult result = VulkanSwapChain::ResizeBuffers(width, height);
    mbOutOfDate = true;  // the surface follows at the next present
    return result;
}

// Returns VK_NOT_READY when there is nothing to show on, and VK_ERROR_INITIALIZATION_FAILED when
// MakeChain failed and has already told why. Present relies on these two to avoid a second
// message.
VkResult VulkanSurfaceSwapChain::Acquire(VkSemaphore acquired, uint32_t* pIndex) {
    // Starting from the out-of-date result lets the loop run its first pass. A failed acquire
    // leaves the semaphore unsignalled, so the second pass can use the same one.
    VkResult r = VK_ERROR_OUT_OF_DATE_KHR;
    for (int attempt = 0; attempt < 2 && r == VK_ERROR_OUT_OF_DATE_KHR; ++attempt) {
        const NativePoint size = mHost.GetDrawableSize(Window());
        if (size.x <= 0 || size.y <= 0)
            return VK_NOT_READY;
        const VkExtent2D wanted{uint32_t(size.x), uint32_t(size.y)};
        const bool stale = mChain == VK_NULL_HANDLE || mbOutOfDate || wanted.width != mWindowSize.width ||
                           wanted.height != mWindowSize.height ||
                           mbImmediate != mbChainImmediate;
        if (stale && !MakeChain(wanted))
            return VK_ERROR_INITIALIZATION_FAILED;
        if (mChain == VK_NULL_HANDLE)
            return VK_NOT_READY;
        r = mDevice.mVk.vkAcquireNextImageKHR(mDevice.mDevice, mChain, kVulkanPresentWaitLimitNs, acquired, VK_NULL_HANDLE,
                                              pIndex);
        // Makes the second pass see the chain as stale even though the window's size is unchanged.
        // After the last pass the flag stays set for the next present.
        if (r == VK_ERROR_OUT_OF_DATE_KHR)
            mbOutOfDate = true;
    }
    return r;
}

// Must run after a successful Acquire and before Flush, because it records into the device's
// current frame.
void VulkanSurfaceSwapChain::RecordCopy(uint32_t index) {
    VulkanDevice::Object* back = mDevice.Find(mBackBuffer);
    const VkCommandBuffer commands = mDevice.mpFrame->mCommands;
    const VulkanFunctions& vk = mDevice.mVk;
    // The blit below names TRANSFER_SRC_OPTIMAL as the back buffer's layout, so this has to come
    // first.
    mDevice.mpContext->PrepareCopySource(*back);
    const VkImage image = mImages[index];
    // UNDEFINED drops the image's earlier contents, which is fine because the blit covers all of
    // it. Waiting on all commands puts the layout change after the acquire semaphore's wait,
    // whichever stage that wait applies to.
    VkImageMemoryBarrier toCopy = SurfaceChainBarrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                            nullptr, 1, &toCopy);
    // The blit converts the channel order and scales the back buffer to the window.
    const bool sameSize = back->mTexture.mWidth == mExtent.width && back->mTexture.mHeight == mExtent.height;
    // The first offsets stay zero, so whole images are mapped onto each other. A 1280x720 back
    // buffer on a 1920x1080 surface is filtered linearly; equal sizes use nearest and keep the
    // pixels exact.
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[1] = {int32_t(back->mTexture.mWidth), int32_t(back->mTexture.mHeight), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[1] = {int32_t(mExtent.width), int32_t(mExtent.height), 1};
    vk.vkCmdBlitImage(commands, back->mImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      1, &blit, sameSize ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
    // Follows the layout the image is in, since the last barrier must start from the right one
    // whether or not a capture was recorded.
    VkImageLayout layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    if (mbCapture && MakeCaptureBuffer()) {
        VkImageMemoryBarrier toRead = SurfaceChainBarrier(image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                nullptr, 1, &toRead);
        const VkBufferImageCopy region{0, 0, 0, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1}, {0, 0, 0}, {mExtent.width, mExtent.height, 1}};
        vk.vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mCaptureBuffer, 1, &region);
        layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        // The size is kept with the capture, so that a reader gets the dimensions of the copied
        // image.
        mCaptureExtent = mExtent;
        mbCaptured = true;
    }
    VkImageMemoryBarrier toShow = SurfaceChainBarrier(image, layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                            nullptr, 1, &toShow);
}

// Returns the device's status, not whether a frame was shown: a skipped frame or a surface failure
// is counted or told through Fail, while the result stays eOk as long as the device works.
GpuResult VulkanSurfaceSwapChain::Present(uint32_t syncInterval) {
    SurfaceChainLock lock(mDevice.mMutex);
    // A lost device shows nothing more: the caller raises its pending change.
    if (mDevice.mStatus != GpuResult::eOk)
        return mDevice.mStatus;
    // Set before Acquire, which rebuilds the chain when this differs from what it was made for.
    // All nonzero intervals are treated alike, so 2 presents as 1 does.
    mbImmediate = syncInterval == 0;
    if (mSurface == VK_NULL_HANDLE && !MakeSurfaceChain()) {
        mDevice.mpContext->Flush();
        return mDevice.mStatus;
    }
    // Picks the semaphore by submission number: with 3 of them, serial 7 uses index 1.
    const VkSemaphore acquired = mAcquired[mDevice.mSubmitSerial % mAcquired.size()];
    uint32_t index = 0;
    const VkResult r = Acquire(acquired, &index);
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
        if (r == VK_ERROR_DEVICE_LOST)
            mDevice.MarkLost("vkAcquireNextImageKHR", r);
        else if (r == VK_ERROR_SURFACE_LOST_KHR)
            DestroyAll();  // made again at the next present
        if (r == VK_NOT_READY)
            ++mSkippedCount;  // minimised
        else if (r != VK_ERROR_DEVICE_LOST && r != VK_ERROR_INITIALIZATION_FAILED)
            Fail(std::string("a frame is not shown: ") + SurfaceChainResultName(r));
        // No image was acquired here, so the semaphore is not added to the frame's waits; a
        // submission waiting on it would never start.
        mDevice.mpContext->Flush();  // what was drawn still runs
        return mDevice.mStatus;
    }
    // A suboptimal image is still acquired and must be used, so this frame goes on and the chain
    // is rebuilt at the next present.
    mbOutOfDate = r == VK_SUBOPTIMAL_KHR;
    RecordCopy(index);
    // Both semaphores have to be attached before Flush submits the frame. The signal is chosen by
    // image index, not by frame, because the display holds on to it until that image comes round
    // again.
    mDevice.mpFrame->mWaits.push_back(acquired);
    mDevice.mpFrame->mSignals.emplace_back(mRenderDone[index], 0);
    mDevice.mpContext->Flush();
    // Without a successful submission the render-done semaphore may never be signalled, and the
    // display would wait on it.
    if (mDevice.mStatus != GpuResult::eOk)
        return mDevice.mStatus;
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR, nullptr, 1, &mRenderDone[index], 1, &mChain, &index, nullptr};
    const VkResult shown = mDevice.mVk.vkQueuePresentKHR(mDevice.mQueue, &present);
    if (shown == VK_ERROR_OUT_OF_DATE_KHR || shown == VK_SUBOPTIMAL_KHR)
        mbOutOfDate = true;
    else if (shown == VK_ERROR_DEVICE_LOST)
        mDevice.MarkLost("vkQueuePresentKHR", shown);
    else if (shown == VK_ERROR_SURFACE_LOST_KHR)
        DestroyAll();
    else if (shown != VK_SUCCESS)
        Fail(std::string("a frame is not shown: ") + SurfaceChainResultName(shown));
    // Suboptimal counts as shown. Clearing the last failure lets the same text be told again if
    // the trouble returns later.
    if (shown == VK_SUCCESS || shown == VK_SUBOPTIMAL_KHR) {
        ++mPresentCount;
        mLastFailure.clear();
    }
    return mDevice.mStatus;
}

// The format does not filter the list; only eUnknown is refused. On false, pOut is left as it was.
bool VulkanSurfaceSwapChain::GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) {
    std::vector<NativeDisplayMode> modes;
    if (pOut == nullptr || format == GpuFormat::eUnknown || !mHost.GetDisplayModes(Window(), &modes))
        return false;
    pOut->clear();
    for (const NativeDisplayMode& mode : modes)
        pOut->push_back(GpuDisplayMode{uint32_t(mode.mWidth), uint32_t(mode.mHeight), uint32_t(mode.mRefreshRate), 1});
    return true;
}

bool VulkanSurfaceSwapChain::MakeCaptureBuffer() {
    // Four bytes for each pixel, so 1920x1080 needs 8294400. The cast comes first so that the
    // product is computed in 64 bits.
    const VkDeviceSize size = VkDeviceSize(mExtent.width) * mExtent.height * 4;
    if (mCaptureBuffer != VK_NULL_HANDLE && mCaptureSize >= size)
        return true;
    // Earlier submissions may still be copying into the old buffer, so they must finish before it
    // is destroyed. The buffer only grows: a smaller image reuses it.
    if (!mDevice.WaitForSubmission(mDevice.mLastQueued))
        return false;
    mDevice.mVk.vkDestroyBuffer(mDevice.mDevice, mCaptureBuffer, nullptr);
    mDevice.mVk.vkFreeMemory(mDevice.mDevice, mCaptureMemory, nullptr);
    mCaptureSize = 0;
    if (!mDevice.MakeBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, &mCaptureBuffer, &mCaptureMemory, &mpCaptureData))
        return Fail("cannot make the buffer that captures the window's image");
    mCaptureSize = size;
    return true;
}

// False until a capture has been recorded since the chain was last made. The wait lets the GPU
// finish the copy before the memory is read.
bool VulkanSurfaceSwapChain::ReadCapturedImage(std::vector<uint8_t>* pRgba, uint32_t* pWidth, uint32_t* pHeight) {
    SurfaceChainLock lock(mDevice.mMutex);
    if (!mbCaptured || !mDevice.WaitForSubmission(mDevice.mLastQueued))
        return false;
    *pWidth = mCaptureExtent.width;
    *pHeight = mCaptureExtent.height;
    const size_t pixels = size_t(mCaptureExtent.width) * mCaptureExtent.height;
    // The buffer may be larger than the image, so only the captured pixels are taken. Swapping
    // bytes 0 and 2 turns B, G, R, A into R, G, B, A; the other two formats already have that
    // order in memory on a little-endian machine.
    pRgba->assign(mpCaptureData, mpCaptureData + pixels * 4);
    // The surface's channel order back to R, G, B, A.
    if (mFormat == VK_FORMAT_B8G8R8A8_UNORM)
        for (size_t i = 0; i < pixels; ++i)
            std::swap((*pRgba)[i * 4], (*pRgba)[i * 4 + 2]);
    return true;
}
