/*
 * Keeps the one Vulkan host of the running window layer and answers the Vulkan device's questions
 * about the game window through SDL. Get makes the host the first time it finds SDL's video
 * running, and Open decides whether it survives by loading SDL's Vulkan loader and reading the
 * extension names. The outcome, a host or none, is held in two file-wide variables until Reset
 * clears both. The surface, size and mode queries then unwrap a NativeWindow to its SDL_Window and
 * cope with a missing one.
 */
#include "window/VulkanWindowHost.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "window/SdlLibrary.h"

namespace {

std::unique_ptr<VulkanWindowHost> gpVulkanHost;
// Tells "not asked yet" from "asked, and there is no host", which a null gpVulkanHost alone could
// not.
bool gbVulkanHostAsked = false;

SDL_Window* VulkanHostWindowOf(const NativeWindow& window) {
    return static_cast<SDL_Window*>(window.GetPlatformWindow());
}

bool VulkanHostRefusedByEnvironment() {
    const char* request = std::getenv("PLAYHOST_GPU");
    return request != nullptr && std::strcmp(request, "headless") == 0;
}

}  // namespace

VulkanWindowHost* VulkanWindowHost::Get() {
    if (gbVulkanHostAsked)
        return gpVulkanHost.get();
    const SdlLibrary* sdl = SdlLibrary::GetIfLoaded();
    if (sdl == nullptr || sdl->SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;  // not asked yet: the layer has not started on SDL
    // Set before the outcome is known, so a refusal or a failed Open is remembered too and later
    // calls return null without trying again.
    gbVulkanHostAsked = true;
    if (VulkanHostRefusedByEnvironment())
        return nullptr;
    std::unique_ptr<VulkanWindowHost> host(new VulkanWindowHost(*sdl));
    if (host->Open())
        gpVulkanHost = std::move(host);
    return gpVulkanHost.get();
}

void VulkanWindowHost::Reset() {
    // The unload balances the load of a successful Open and needs the host's SDL reference, so it
    // comes before the host is destroyed.
    if (gpVulkanHost != nullptr)
        gpVulkanHost->mSdl.SDL_Vulkan_UnloadLibrary();
    gpVulkanHost.reset();
    gbVulkanHostAsked = false;
}

bool VulkanWindowHost::Open() {
    // Drivers without Vulkan (SDL's dummy driver) refuse to open the loader.
    if (mSdl.SDL_Vulkan_LoadLibrary(nullptr) != 0)
        return false;
    unsigned int count = 0;
    std::vector<const char*> names;
    // The first call yields the count and the second fills the array; a failure of either leaves
    // count at 0.
    if (mSdl.SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) {
        names.resize(count);
        if (!mSdl.SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data()))
            count = 0;
    }
    if (count == 0) {
        mSdl.SDL_Vulkan_UnloadLibrary();
        return false;
    }
    mExtensions.assign(names.begin(), names.begin() + count);
    return true;
}

bool VulkanWindowHost::CreateSurface(const NativeWindow& window, VkInstance instance, VkSurfaceKHR* pOut,
                                     std::string* pWhy) const {
    *pOut = VK_NULL_HANDLE;
    if (VulkanHostWindowOf(window) == nullptr) {
        *pWhy = "the window does not exist";
        return false;
    }
    if (!mSdl.SDL_Vulkan_CreateSurface(VulkanHostWindowOf(window), instance, pOut)) {
        *pWhy = std::string("SDL_Vulkan_CreateSurface failed (") + mSdl.SDL_GetError() + ")";
        *pOut = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

NativePoint VulkanWindowHost::GetDrawableSize(const NativeWindow& window) const {
    SDL_Window* sdlWindow = VulkanHostWindowOf(window);
    // A minimised or hidden window shows nothing: it has no drawable.
    if (sdlWindow == nullptr || (mSdl.SDL_GetWindowFlags(sdlWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0)
        return {};
    int width = 0, height = 0;
    mSdl.SDL_Vulkan_GetDrawableSize(sdlWindow, &width, &height);
    return {width, height};
}

bool VulkanWindowHost::GetDisplayModes(const NativeWindow& window, std::vector<NativeDisplayMode>* pOut) const {
    pOut->clear();
    SDL_Window* sdlWindow = VulkanHostWindowOf(window);
    // Without a window the first display is asked; a negative index becomes a count of -1 and ends
    // in false.
    const int display = sdlWindow != nullptr ? mSdl.SDL_GetWindowDisplayIndex(sdlWindow) : 0;
    const int count = display >= 0 ? mSdl.SDL_GetNumDisplayModes(display) : -1;
    if (count < 1)
        return false;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (mSdl.SDL_GetDisplayMode(display, i, &mode) == 0)
            pOut->push_back(NativeDisplayMode{mode.w, mode.h, mode.refresh_rate});
    }
    return !pOut->empty();
}
