#pragma once
// The one display and device object: the GPU device and its context, the game window's swap
// chain with its back-buffer and depth textures, the adapter's vendor and class, and the
// renderer capability set. The device comes from the GPU device layer; the first back end is
// the headless device.
#include <cstdint>
#include <memory>

#include "gpu/GpuTypes.h"
#include "os/CriticalSection.h"
#include "render/device/GPUClass.h"

class GpuContext;
class GpuDevice;
class GpuSwapChain;
enum class GpuFeatureLevel : uint32_t;

class RenderDevice {
public:
    // Makes the device a back end offers: null when it cannot.
    using DeviceFactory = std::unique_ptr<GpuDevice> (*)();

    // Where CreateDevice takes its device from; null restores the headless device.
    static void SetDeviceFactory(DeviceFactory factory);

    // Creates the device when none exists, routes its messages to the console and classifies
    // its adapter. False, with a console message, when no device can be made: the caller
    // cannot render and should end the program with a failure.
    static bool CreateDevice();
    // Creates the swap chain over the window layer's native window (null presents nowhere)
    // with its back-buffer and depth textures, and the platform context; sets the renderer
    // capabilities. True when a swap chain exists afterwards; false, with a console message
    // and nothing half made, when it cannot be created.
    static bool CreateSwapChain(void* nativeWindow, uint32_t width, uint32_t height);
    // Gives the back buffer a new size (flushing the render thread first) and stores it.
    // Answers 0.
    static int32_t ResizeBackBuffer(uint32_t width, uint32_t height);
    // Presents the back buffer. A lost device raises the pending-change flag.
    static void Present();
    // Waits until the GPU has finished all work issued so far.
    static void WaitForGPU();
    // Releases the textures, the swap chain, the platform context and the device; the device
    // reports the objects still alive. True.
    static bool Shutdown();

    static GpuDevice* GetDevice();
    static GpuContext* GetContext();
    static GpuSwapChain* GetSwapChain();
    static GpuTexture GetBackBufferTexture();
    static GpuTargetView GetBackBufferTarget();
    static GpuTexture GetDepthTexture();
    static GpuDepthView GetDepthTarget();
    static uint32_t GetBackBufferWidth();
    static uint32_t GetBackBufferHeight();

    static GPUVendor GetGPUVendor();
    static GPUClass GetGPUClass();
    static const char* GetAdapterName();
    static GpuFeatureLevel GetFeatureLevel();

    // The renderer capability set: bit n set by SetCapability(n).
    static void SetCapability(int32_t capability);
    static bool HasCapability(int32_t capability);
    static uint32_t GetCapabilitySet();

    // The pending-change flag: the next rendering step re-initialises the display.
    static void SetPendingChange(bool pending);
    static bool IsPendingChange();
    // Set while the render thread is paused.
    static void SetSuspended(bool suspended);
    static bool IsSuspended();
    static void SetSyncInterval(uint32_t interval);

    // Held for swap-chain creation, resize, present and shutdown.
    static CriticalSection& GetDisplayLock();
};
