#pragma once
// The one display and device object: the GPU device and its context, the game window's swap
// chain with its back-buffer and depth textures, the adapter's vendor and class, and the
// renderer capability set. The device comes from the GPU device layer; the first back end is
// the headless device.
#include <cstdint>
#include <memory>

#include "containers/DCArray.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/shapes/Viewport.h"
#include "gpu/GpuTypes.h"
#include "os/sync/CriticalSection.h"
#include "render/device/GPUClass.h"

class GpuContext;
class GpuDevice;
class GpuSwapChain;
struct K3RenderTargetSet;
struct RenderTargetClear;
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
    // The high-end shader path: the platform's graphics class is at least 7 (the desktop's
    // class), or the "Render - Feature Level" preference is above 0.
    static bool SupportsHighEndPath();
    // The platform graphics class SupportsHighEndPath reads (7 here; tests lower it).
    static void SetPlatformGraphicsClass(int32_t graphicsClass);
    static int32_t GetPlatformGraphicsClass();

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

    // Display settings and the game view.
    //
    // Initialises the display over the window layer's native window (null: headless): reads
    // the display preferences, then with a device already made it only resizes the back
    // buffer to the chosen size (window size when windowed, full-screen size otherwise); else
    // it creates the device and the swap chain. The renderer's preference callbacks are put
    // on the preferences and fired. Clears the pending change. False when the device or swap
    // chain cannot be made.
    static bool Initialize(void* nativeWindow);
    // Re-initialises when a change is pending (after flushing the render thread); 0 when none
    // is, else 1 on success and -1 on failure. A lost device (removed or reset) goes to the
    // restart handler, when one is installed.
    static int32_t ApplyPendingChanges();
    // Makes a new device for a lost one: releases every GPU object the renderer keeps, shuts
    // the old device down and initialises a new one over the window. The renderer installs it
    // when it starts (null: none; a lost device then stays lost).
    using RestartHandler = bool (*)(void* nativeWindow);
    static void SetRestartHandler(RestartHandler handler);
    // The letterbox computation after a back-buffer change: the game view is the largest part
    // of the window with the forced aspect ratio when letterboxing is on and the ratios differ
    // by 0.01 or more, else the whole window. A zero size counts as 1.
    static void UpdateGameView(uint32_t width, uint32_t height);

    static void GetGameViewSize(int32_t* pWidth, int32_t* pHeight);
    static void GetGameViewOffset(int32_t* pX, int32_t* pY);
    static void GetWindowSize(int32_t* pWidth, int32_t* pHeight);
    // {game view width, height, offset x, offset y}, each as a fraction of the window.
    static void GetGameViewRect(float pOut[4]);
    static float GetAspectRatio();
    static float GetForcedAspectRatioDefault() { return 1.7777778f; }

    // Toggles windowed and borderless full-screen mode (the window layer moves the window);
    // re-entrant calls are ignored. Raises the pending change.
    static void SetWindowed(bool savePreference);
    static bool IsWindowed();
    // The client size in windowed mode and the back-buffer size in full screen; a change of
    // more than 1e-6 (squared distance) raises the pending change.
    static void SetWindowSize(const Vector2& size);
    static void SetFullscreenSize(const Vector2& size);
    static Vector2 GetWindowSizeSetting();
    static Vector2 GetFullscreenSize();
    // Resizes the back buffer and stores the size for the current mode; a repeated request
    // does nothing.
    static void SetResolution(uint32_t width, uint32_t height);
    static void SetLetterboxEnabled(bool enabled);
    static void SetForcedAspectRatio(float ratio);
    // Writes "Windowed", "Window Size" and "Fullscreen Size" when the preferences are loaded.
    static void SavePreferences();
    // Copies of the preferences "FX anti-aliasing", "FX anti-aliasing Type", "FX Brush
    // Quality" and "Texture Quality", kept by key callbacks from Initialize on.
    static void SetTextureQuality(int32_t quality);
    static bool IsAntiAliasingEnabled();
    static int32_t GetAntiAliasingType();
    static int32_t GetBrushQuality();
    static int32_t GetTextureQuality();

    // The viewport on the device's context, and the viewport over the game view or the
    // whole window (or bound targets while the game-view viewport mode is off).
    static void SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth);
    static void SetGameViewport();
    static void SetFullViewport();
    static void GetViewport(Viewport* pOut);
    static void SetGameViewViewportMode(bool on);
    // The background colour of the clears: r, g and b are taken, alpha stays 0. Read back
    // converted from gamma to linear.
    static void SetBackgroundColor(const Color& color);
    static void GetBackgroundColor(Color* pOut);
    // Clear the bound targets (Clear): colour with the background colour, depth with 1 and
    // stencil with 0; all three, the colour only, or depth and stencil only.
    static void ClearAll();
    static void ClearColor();
    static void ClearDepthStencil();

    // The display modes (width, height) of the swap chain's output, each size once; empty
    // when they cannot be read.
    static void GetDisplayResolutions(DCArray<Vector2>* pOut);
    // Moves (width, height) to the nearest display mode: the smallest width difference, then
    // the smaller or equal height difference (a later mode wins a tie).
    static void FindNearestDisplayMode(int32_t* pWidth, int32_t* pHeight);
    static bool TestResolution(int32_t, int32_t) { return false; }

    // Render-target binding (the thread that holds the device).
    //
    // Binds a set: with `bindDepth` its depth entry's depth view (cleared when the clear asks
    // and `allowClear`), with `bindColor` the colour entries' target views (each cleared when
    // the clear asks and `allowClear`). Without `bindDepth` the bound depth view is kept,
    // unless the set differs from its size in both width and height: then no depth view is
    // bound. The viewport becomes the whole set.
    static void BindTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear, bool bindColor, bool bindDepth,
                            bool allowClear);
    // Clears the bound views as the clear asks.
    static void Clear(const RenderTargetClear& clear);
    // Saves the bound set and viewport, then binds `set` with the clear.
    static void PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear);
    // Binds the last saved set without clearing and restores its viewport; nothing when none
    // is saved.
    static void PopTargets();
    static int32_t GetTargetStackDepth();
    // Binds the back buffer and the depth buffer and sets the game viewport.
    static void BindBackBuffer(const RenderTargetClear& clear);
    static void BindTargetsNoGameView(const K3RenderTargetSet& set, const RenderTargetClear& clear);
    static void BindTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& clear);
    // Binds an empty set with a full clear; false when already begun.
    static bool BeginDefaultTargets();
    static void EndDefaultTargets();
    // Forgets the bound set and lets go of the bound views.
    static void ResetTargets();
    static const K3RenderTargetSet& GetCurrentTargets();
    // The size of the bound render-target set (the back buffer's after BindBackBuffer); zero
    // while nothing is bound.
    static void GetRenderTargetSize(int32_t* pWidth, int32_t* pHeight);
    static GpuTargetView GetBoundTargetView(int32_t index);
    static GpuDepthView GetBoundDepthView();
};
