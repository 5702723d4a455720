#pragma once
// The window side of presenting with Vulkan: what the Vulkan device needs of the game window
// to show its frames there. The instance extensions the window system's surfaces need, a
// surface over a window, the window's drawable size in pixels and the display modes of the
// display it is on, all through SDL2's Vulkan calls (SdlLibrary).
//
// Only a window layer running on SDL with a video driver that presents with Vulkan has a host
// (X11 or Wayland with a Vulkan loader SDL can open). The headless window system and SDL's
// dummy driver have none: the Vulkan device then draws offscreen. Windows made while a host
// exists are Vulkan windows. Main thread only, like the window layer.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window/NativeWindow.h"

struct SdlLibrary;

// One display mode: its size in pixels and refresh rate (0 when unknown).
struct NativeDisplayMode {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mRefreshRate = 0;
};

class VulkanWindowHost {
public:
    // The host of the running window layer; null when it has none. Asked once per start of
    // the layer. PLAYHOST_GPU=headless asks for no host, so the forced headless device gets
    // plain windows.
    static VulkanWindowHost* Get();
    // Forgets the host (the window layer stops).
    static void Reset();

    // The instance extensions a surface needs (VK_KHR_surface and the window system's own).
    const std::vector<std::string>& GetInstanceExtensions() const { return mExtensions; }
    // Makes a surface over `window` on `instance`. False, with the reason, when it cannot.
    bool CreateSurface(const NativeWindow& window, VkInstance instance, VkSurfaceKHR* pOut, std::string* pWhy) const;
    // The window's drawable size in pixels; 0 x 0 while it is minimised or hidden.
    NativePoint GetDrawableSize(const NativeWindow& window) const;
    // The display modes of the display that shows `window`, largest first. False when the
    // display cannot be asked.
    bool GetDisplayModes(const NativeWindow& window, std::vector<NativeDisplayMode>* pOut) const;

private:
    explicit VulkanWindowHost(const SdlLibrary& sdl) : mSdl(sdl) {}
    // Opens SDL's Vulkan loader and reads the extensions; false when the driver presents none.
    bool Open();

    const SdlLibrary& mSdl;
    std::vector<std::string> mExtensions;
};
