/*
 * Owns the program's single GPU device, its swap chain and the back-buffer and depth textures, all
 * in one DeviceState. CreateDevice comes first, then CreateSwapChain; Present and ResizeBackBuffer
 * work on the result, and Shutdown takes it down in reverse order. Those that touch the swap chain
 * hold the display lock, while the simple getters read the state without it. A lost device or
 * display change is not handled on the spot: it raises a pending flag that a later rendering step
 * acts on.
 */
#include "render/device/RenderDevice.h"

#include <atomic>
#include <initializer_list>
#include <string>

#include "app/window/DisplaySettings.h"
#include "core/console/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "gpu/GpuDevice.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderThread.h"
#include "render/device/DXGIFormat.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/features/RenderPreferences.h"

namespace {

// The capabilities a new swap chain sets, in this order.
constexpr int32_t kSwapChainCapabilities[] = {2, 1, 0, 5, 6, 13, 8, 9, 17, 18, 19, 20, 7};

// The device is owned through mpDevice, but the swap chain is a raw pointer that must be given
// back with Release. Textures and views are handles that belong to the device and have to be
// released through it. The two atomics can be read and written without the display lock. Shutdown
// leaves the factory, sync interval and feature level as they are.
struct DeviceState {
    RenderDevice::DeviceFactory mpFactory = nullptr;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mBackBufferTarget;
    GpuTexture mDepth;
    GpuDepthView mDepthTarget;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    GpuFeatureLevel mFeatureLevel = GpuFeatureLevel::eLevel_11_0;
    std::string mAdapterName;
    GPUVendor mVendor = eGPUVendor_Unknown;
    GPUClass mClass = kGPUClass_Unknown;
    std::atomic<uint32_t> mCapabilities{0};
    std::atomic<bool> mbPendingChange{false};
    uint32_t mSyncInterval = 1;
};

// A function-local static is built on first use, so SetDeviceFactory works even when called before
// other globals of the program are constructed.
DeviceState& State() {
    static DeviceState sState;
    return sState;
}

CriticalSection sDisplayLock(4000);

// The text goes through "%s" so that a percent sign in a driver message is not read as a format.
// The first parameter is the user pointer, registered as null and not needed.
void ForwardDeviceMessage(void*, const char* text) {
    ConsolePrintf("%s\n", text);
}

std::unique_ptr<GpuDevice> MakeHeadlessDevice() {
    const HeadlessDeviceOptions options;  // named: GCC 12 misreads a default temporary here
    return CreateHeadlessGpuDevice(options);
}

// Leaves all four handles empty, so the getters do not hand out released objects and a second call
// has nothing left to free. It is also the clean-up for a half-finished MakeBufferTextures, when
// some handles may be empty.
void ReleaseBufferTextures(DeviceState& s) {
    if (s.mpDevice == nullptr)
        return;
    RenderDevice::ResetTargets();  // the bound views hold the buffers
    // Each view goes before the texture it looks at.
    for (GpuObjectId object : {GpuObjectId(s.mBackBufferTarget), GpuObjectId(s.mBackBuffer), GpuObjectId(s.mDepthTarget),
                               GpuObjectId(s.mDepth)})
        s.mpDevice->Release(object);
    s.mBackBufferTarget = {};
    s.mBackBuffer = {};
    s.mDepthTarget = {};
    s.mDepth = {};
}

// Wraps the swap chain's buffer 0 and makes a depth target of its size in the formats of
// eSurface_DepthStencil32. False, with nothing kept, when a part cannot be made.
bool MakeBufferTextures(DeviceState& s) {
    // Needs a device and a swap chain, and mWidth and mHeight must already hold the swap chain's
    // size, since the depth texture must match the back buffer to be bound with it.
    GpuDevice& device = *s.mpDevice;
    s.mBackBuffer = s.mpSwapChain->GetBackBuffer();
    s.mBackBufferTarget = device.CreateTargetView(s.mBackBuffer, nullptr);
    const SurfaceFormatRow& row = GetSurfaceFormatRow(eSurface_DepthStencil32);
    GpuTextureDesc depth;
    depth.mWidth = s.mWidth;
    depth.mHeight = s.mHeight;
    // The texture takes the row's resource format and the depth view below its target format.
    // Keeping them apart lets the same texture be bound for depth writes and also be read by
    // shaders, as the two bind flags ask.
    depth.mFormat = GpuFormatFromDXGI(row.mResource);
    depth.mBindFlags = eGpuBind_DepthStencil | eGpuBind_ShaderResource;
    s.mDepth = device.CreateTexture(depth, nullptr);
    if (s.mDepth) {
        GpuViewDesc view;
        view.mFormat = GpuFormatFromDXGI(row.mTarget);
        s.mDepthTarget = device.CreateDepthView(s.mDepth, &view);
    }
    // One check covers all the steps; a failure in any of them releases whatever was made.
    if (s.mBackBuffer && s.mBackBufferTarget && s.mDepth && s.mDepthTarget)
        return true;
    ReleaseBufferTextures(s);
    return false;
}

}  // namespace

// Read when CreateDevice makes a device, so a change has no effect on one that already exists.
void RenderDevice::SetDeviceFactory(DeviceFactory factory) {
    State().mpFactory = factory;
}

bool RenderDevice::CreateDevice() {
    DeviceState& s = State();
    if (s.mpDevice != nullptr)
        return true;
    BuildSurfaceFormatTable();
    // Without a factory the headless device is made, so the program can run where no back end was
    // installed.
    s.mpDevice = (s.mpFactory != nullptr ? s.mpFactory : &MakeHeadlessDevice)();
    if (s.mpDevice == nullptr) {
        ConsolePrintf("DirectX Error: the graphics device could not be created\n");
        return false;
    }
    s.mpDevice->SetMessageCallback(&ForwardDeviceMessage, nullptr);
    const GpuAdapterInfo adapter = s.mpDevice->GetAdapterInfo();
    // Stored before ClassifyGPU, which uses the level in its fallback. That call also fills in
    // mVendor through the pointer.
    s.mFeatureLevel = s.mpDevice->GetCapabilities().mFeatureLevel;
    s.mAdapterName = adapter.mDescription;
    s.mClass = ClassifyGPU(adapter, s.mFeatureLevel, &s.mVendor);
    return true;
}

bool RenderDevice::CreateSwapChain(void* nativeWindow, uint32_t width, uint32_t height) {
    CriticalSectionGuard guard(sDisplayLock);
    DeviceState& s = State();
    // An existing swap chain is kept and the arguments are ignored, even with another size; size
    // changes go through ResizeBackBuffer.
    if (s.mpSwapChain != nullptr)
        return true;
    if (s.mpDevice == nullptr) {
        ConsolePrintf("RenderDevice: no device to make a swap chain on\n");
        return false;
    }
    ReleaseBufferTextures(s);
    GpuSwapChainDesc desc;
    desc.mpNativeWindow = nativeWindow;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mBufferCount = 2;
    s.mpSwapChain = s.mpDevice->CreateSwapChain(desc);
    if (s.mpSwapChain == nullptr) {
        ConsolePrintf("RenderDevice: the swap chain (%ux%u) could not be created\n", width, height);
        return false;
    }
    // Set before MakeBufferTextures, which sizes the depth texture from these fields.
    s.mWidth = width;
    s.mHeight = height;
    s.mAdapterName = s.mpDevice->GetAdapterInfo().mDescription;
    // The platform context is made first; if that fails, the buffer textures are not attempted.
    if (GFXPlatformContext_DX11::Create(s.mpDevice.get()) == nullptr || !MakeBufferTextures(s)) {
        ConsolePrintf("RenderDevice: the back buffer of the swap chain could not be made\n");
        s.mpSwapChain->Release();
        // Cleared so that a later call tries again instead of taking the early return for an
        // existing swap chain.
        s.mpSwapChain = nullptr;
        return false;
    }
    // Adds to the bits already set rather than replacing them. Starting from an empty set, the
    // result is 0x1E23E7.
    for (int32_t capability : kSwapChainCapabilities)
        SetCapability(capability);
    return true;
}

int32_t RenderDevice::ResizeBackBuffer(uint32_t width, uint32_t height) {
    CriticalSectionGuard guard(sDisplayLock);
    DeviceState& s = State();
    if (s.mpSwapChain != nullptr && (width != s.mWidth || height != s.mHeight)) {
        // A successful flush leaves this thread holding the device until ReleaseDevice below, so
        // the paths after it must reach that call. When the flush fails nothing has been changed,
        // and the old size stays in force.
        if (!RenderThread::Flush())
            return 0;  // the render thread holds the device and does not answer
        // The context, the cached bindings and the texture handles all let go of the old buffers
        // before ResizeBuffers. As with a DXGI swap chain, buffers that are still referenced would
        // make the resize fail.
        s.mpDevice->GetImmediateContext()->ClearState();
        if (GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get())
            context->UnbindAll();  // the cached bindings follow the cleared state
        ReleaseBufferTextures(s);
        const GpuResult result = s.mpSwapChain->ResizeBuffers(width, height);
        if (result != GpuResult::eOk)
            ConsolePrintf("RenderDevice: the back buffer could not be resized to %ux%u\n", width, height);
        else {
            // The new size is stored on success alone. If going from 1280x720 to 1920x1080 fails,
            // the textures are rebuilt at 1280x720 and the game view is computed from that.
            s.mWidth = width;
            s.mHeight = height;
        }
        if (!MakeBufferTextures(s))
            ConsolePrintf("RenderDevice: the back buffer of %ux%u could not be made\n", s.mWidth, s.mHeight);
        RenderThread::ReleaseDevice();
        UpdateGameView(s.mWidth, s.mHeight);  // a failed resize keeps the size the buffers have
        return 0;
    }
    // Reached without a swap chain or with an unchanged size. The size is still recorded and the
    // game view recomputed, since the letterbox settings may have changed though the size did not.
    s.mWidth = width;
    s.mHeight = height;
    UpdateGameView(width, height);
    return 0;
}

void RenderDevice::Present() {
    CriticalSectionGuard guard(sDisplayLock);
    DeviceState& s = State();
    if (s.mpSwapChain == nullptr)
        return;
    // Removal and reset raise the pending flag; other results are ignored and the next frame
    // simply presents again. The device is not rebuilt here, while the display lock is held.
    const GpuResult result = s.mpSwapChain->Present(s.mSyncInterval);
    if (result == GpuResult::eDeviceRemoved || result == GpuResult::eDeviceReset)
        SetPendingChange(true);
}

void RenderDevice::WaitForGPU() {
    // Ending the frame first hands over the work recorded so far, so that the wait that follows
    // covers it. Without a platform context there is nothing to wait for.
    if (GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get()) {
        context->EndFrame();
        context->RetireFrames(2, true);
    }
}

// Can be called with nothing created or twice in a row: each part is tested or already empty.
bool RenderDevice::Shutdown() {
    CriticalSectionGuard guard(sDisplayLock);
    DeviceState& s = State();
    ReleaseBufferTextures(s);
    if (s.mpSwapChain != nullptr) {
        s.mpSwapChain->Release();
        s.mpSwapChain = nullptr;
    }
    // The platform context was created with a plain pointer to the device, so it has to go while
    // the device still exists.
    GFXPlatformContext_DX11::Destroy();
    if (s.mpDevice != nullptr) {
        GpuContext* context = s.mpDevice->GetImmediateContext();
        // Drops the bindings and submits the remaining work first, so that objects held merely by
        // the context are not reported as still alive.
        context->ClearState();
        context->Flush();
        s.mpDevice.reset();  // reports the objects still alive
    }
    s.mWidth = s.mHeight = 0;
    s.mCapabilities.store(0);
    s.mbPendingChange.store(false);
    s.mVendor = eGPUVendor_Unknown;
    s.mClass = kGPUClass_Unknown;
    s.mAdapterName.clear();
    return true;
}

// The caller borrows the pointer; it is null before CreateDevice and dangles after Shutdown.
GpuDevice* RenderDevice::GetDevice() {
    return State().mpDevice.get();
}

GpuContext* RenderDevice::GetContext() {
    GpuDevice* device = GetDevice();
    return device != nullptr ? device->GetImmediateContext() : nullptr;
}

GpuSwapChain* RenderDevice::GetSwapChain() {
    return State().mpSwapChain;
}

GpuTexture RenderDevice::GetBackBufferTexture() {
    return State().mBackBuffer;
}

GpuTargetView RenderDevice::GetBackBufferTarget() {
    return State().mBackBufferTarget;
}

GpuTexture RenderDevice::GetDepthTexture() {
    return State().mDepth;
}

GpuDepthView RenderDevice::GetDepthTarget() {
    return State().mDepthTarget;
}

// ResizeBackBuffer stores a size even without a swap chain, so a non-zero value does not prove
// that a back buffer exists.
uint32_t RenderDevice::GetBackBufferWidth() {
    return State().mWidth;
}

uint32_t RenderDevice::GetBackBufferHeight() {
    return State().mHeight;
}

GPUVendor RenderDevice::GetGPUVendor() {
    return State().mVendor;
}

GPUClass RenderDevice::GetGPUClass() {
    return State().mClass;
}

// Points into the stored string, so the pointer must not be kept across CreateSwapChain, which
// assigns the name again, or Shutdown, which clears it.
const char* RenderDevice::GetAdapterName() {
    return State().mAdapterName.c_str();
}

GpuFeatureLevel RenderDevice::GetFeatureLevel() {
    return State().mFeatureLevel;
}

void RenderDevice::SetCapability(int32_t capability) {
    // Shifting a 32-bit value by 32 or more is undefined, so numbers outside 0 to 31 are ignored.
    // The atomic OR keeps bits that another thread sets at the same moment; capability 5 adds
    // 0x20.
    if (capability >= 0 && capability < 32)
        State().mCapabilities.fetch_or(1u << capability);
}

namespace renderdevicepath {
std::atomic<int32_t> sPlatformGraphicsClass{7};
}

bool RenderDevice::SupportsHighEndPath() {
    // With the default class of 7 the first test decides and the preference is not read. Lowered
    // to 6, the preference must be above 0.
    return renderdevicepath::sPlatformGraphicsClass.load() >= 7 || RenderPreferences::GetFeatureLevel() > 0;
}

int32_t RenderDevice::GetPlatformGraphicsClass() { return renderdevicepath::sPlatformGraphicsClass.load(); }

void RenderDevice::SetPlatformGraphicsClass(int32_t graphicsClass) {
    renderdevicepath::sPlatformGraphicsClass.store(graphicsClass);
}

bool RenderDevice::HasCapability(int32_t capability) {
    // The range test comes first and protects the shift; a number outside the set answers false.
    return capability >= 0 && capability < 32 && (State().mCapabilities.load() & (1u << capability)) != 0;
}

uint32_t RenderDevice::GetCapabilitySet() {
    return State().mCapabilities.load();
}

void RenderDevice::SetPendingChange(bool pending) {
    State().mbPendingChange.store(pending);
    // IsPendingChange combines two sources, so clearing has to reset both; otherwise a shell
    // change would stay pending and re-initialise the display again and again. Raising the flag
    // leaves the shell's own mark alone.
    if (!pending)
        DisplaySettings::ClearChanged();
}

// The shell changes the display without us too (the "FullScreen" call, Alt+Enter, the window
// preferences, a window the player resized): its change is a pending change as well, so the
// back buffer follows the new mode or size.
bool RenderDevice::IsPendingChange() {
    return State().mbPendingChange.load() || DisplaySettings::HasChanged();
}

// The render step of the engine frame reads the same flag: no frame is built while the
// render thread is paused.
void RenderDevice::SetSuspended(bool suspended) {
    GameEngine::SetRenderingSuspended(suspended);
}

bool RenderDevice::IsSuspended() {
    return GameEngine::IsRenderingSuspended();
}

// Takes effect at the next Present, which passes the value on unchanged.
void RenderDevice::SetSyncInterval(uint32_t interval) {
    State().mSyncInterval = interval;
}

// This is the same lock that Present, ResizeBackBuffer, CreateSwapChain and Shutdown take, so
// another thread holding it keeps them waiting and should do so briefly.
CriticalSection& RenderDevice::GetDisplayLock() {
    return sDisplayLock;
}
