#pragma once
// The GPU device layer: what the renderer asks of a graphics device, named for what it does.
//
// - GpuDevice makes and releases objects (textures, buffers, the four view kinds, shaders,
//   input layouts, the four state kinds, fences, swap chains) and answers what the adapter
//   is. Any thread may call it.
// - GpuContext binds, updates, draws, dispatches, clears and signals fences. It has one
//   owner at a time (the thread that holds the renderer's device token).
// - GpuSwapChain presents the back buffer of a window, or of no window at all.
//
// A call the back end would refuse returns a null handle or a failure result and leaves
// nothing half made; the device reports why through its message callback. The first back end
// is the headless device (HeadlessDevice.h); a Vulkan one can sit under the same interface.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/GpuTypes.h"

// The highest Direct3D-style feature level a device offers, as the renderer ranks devices.
enum class GpuFeatureLevel : uint32_t {
    eLevel_10_0 = 0xA000,
    eLevel_10_1 = 0xA100,
    eLevel_11_0 = 0xB000,
    eLevel_11_1 = 0xB100,
};

// PCI vendor numbers the renderer tells apart.
constexpr uint32_t kGpuVendorId_AMD = 0x1002;
constexpr uint32_t kGpuVendorId_NVIDIA = 0x10DE;
constexpr uint32_t kGpuVendorId_Intel = 0x8086;

// The adapter a device runs on, as a value.
struct GpuAdapterInfo {
    std::string mDescription;          // UTF-8, as the driver names it
    uint32_t mVendorId = 0;            // PCI vendor number
    uint32_t mDeviceId = 0;
    uint64_t mDedicatedVideoMemory = 0;
    bool mbSoftware = false;           // a software rasteriser
};

// What a device can do, as a value.
struct GpuCapabilities {
    GpuFeatureLevel mFeatureLevel = GpuFeatureLevel::eLevel_11_0;
    uint32_t mMaxTextureSize = kGpuMaxTextureSize;
    uint32_t mMaxTextureArraySize = kGpuMaxArraySize;
    bool mbComputeShaders = true;
    bool mbBgraSupport = true;
    // Constant buffers bound by ranges, updated in part, and mapped without overwriting while
    // dynamic (all three or none).
    bool mbConstantBufferRanges = true;
};

// How a swap chain is made. The window is the window layer's NativeWindow, or null for a
// swap chain that presents nowhere (headless).
struct GpuSwapChainDesc {
    void* mpNativeWindow = nullptr;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    GpuFormat mFormat = GpuFormat::eRGBA8_UNorm;
    uint32_t mBufferCount = 2;
};

// One display mode of the output a swap chain is shown on.
struct GpuDisplayMode {
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mRefreshNumerator = 0;
    uint32_t mRefreshDenominator = 1;
};

class GpuSwapChain;
class GpuContext;

// Receives the device's messages (refused calls, leaks): one line of text each.
using GpuMessageCallback = void (*)(void* user, const char* text);

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    // Each Create returns a null handle when the description is refused or the back end
    // cannot make the object. Resources get their first contents from `initial` (one entry per
    // subresource, mip-major within each array slice) or start zeroed; a texture made with
    // eGpuResource_Uninitialised starts with undefined contents.
    virtual GpuTexture CreateTexture(const GpuTextureDesc& desc, const GpuSubresourceData* initial) = 0;
    virtual GpuBuffer CreateBuffer(const GpuBufferDesc& desc, const void* initial) = 0;
    // Views of a texture or buffer; a null description shows the whole resource.
    virtual GpuShaderView CreateShaderView(GpuObjectId resource, const GpuViewDesc* desc) = 0;
    virtual GpuTargetView CreateTargetView(GpuObjectId resource, const GpuViewDesc* desc) = 0;
    virtual GpuDepthView CreateDepthView(GpuObjectId resource, const GpuViewDesc* desc) = 0;
    virtual GpuUnorderedView CreateUnorderedView(GpuObjectId resource, const GpuViewDesc* desc) = 0;
    // Shader bytecode is an opaque blob; the back end keeps a copy.
    virtual GpuShader CreateShader(GpuShaderStage stage, const void* bytecode, size_t size) = 0;
    virtual GpuInputLayout CreateInputLayout(const GpuInputElement* elements, uint32_t count,
                                             const void* vertexBytecode, size_t size) = 0;
    // Equal descriptions give the same state object again, with one more reference.
    virtual GpuBlendState CreateBlendState(const GpuBlendDesc& desc) = 0;
    virtual GpuDepthStencilState CreateDepthStencilState(const GpuDepthStencilDesc& desc) = 0;
    virtual GpuRasterizerState CreateRasterizerState(const GpuRasterizerDesc& desc) = 0;
    virtual GpuSamplerState CreateSamplerState(const GpuSamplerDesc& desc) = 0;
    // A fence whose completed value starts at `initialValue`; the context signals it.
    virtual GpuFence CreateFence(uint64_t initialValue) = 0;
    // A swap chain over a window (or none); null when it cannot be made.
    virtual GpuSwapChain* CreateSwapChain(const GpuSwapChainDesc& desc) = 0;

    // Takes one more reference on an object.
    virtual void AddRef(GpuObjectId object) = 0;
    // Drops one reference; the object goes when the last one does (views hold a reference on
    // their resource). A null or unknown handle is ignored.
    virtual void Release(GpuObjectId object) = 0;

    // The description of a live texture; false for anything else.
    virtual bool GetTextureDesc(GpuTexture texture, GpuTextureDesc* pOut) const = 0;
    // Whether textures of `format` may have typed unordered views.
    virtual bool SupportsTypedUnorderedAccess(GpuFormat format) const = 0;

    // The highest value the GPU has passed on the fence.
    virtual uint64_t GetFenceCompletedValue(GpuFence fence) = 0;
    // Waits, at most `timeoutMilliseconds` and without spending CPU time on it, until the GPU
    // has passed `value` on the fence (signalled and flushed before); true when it has, and on
    // a lost device, where nothing more completes and no waiter may hang. The fence stays alive
    // through the wait. A device whose fences move only as it presents (the headless one with
    // lagging fences) answers at once.
    virtual bool WaitForFenceValue(GpuFence fence, uint64_t value, uint32_t timeoutMilliseconds) = 0;

    virtual GpuAdapterInfo GetAdapterInfo() const = 0;
    virtual GpuCapabilities GetCapabilities() const = 0;
    // The one context of the device.
    virtual GpuContext* GetImmediateContext() = 0;
    // eOk while the device works; eDeviceRemoved after it was lost.
    virtual GpuResult GetStatus() const = 0;

    // Where the device sends its messages; null for nowhere.
    virtual void SetMessageCallback(GpuMessageCallback callback, void* user) = 0;
};

class GpuContext {
public:
    virtual ~GpuContext() = default;

    // Binding. Null handles unbind. Binding checks what can be checked at once (bind flags,
    // index formats); what depends on the draw is checked when it is issued.
    virtual void SetRenderTargets(uint32_t count, const GpuTargetView* targets, GpuDepthView depth) = 0;
    virtual void SetViewport(const GpuViewport& viewport) = 0;
    // The scissor rectangle; draws clip to it while the rasterizer state enables scissoring.
    virtual void SetScissorRect(const GpuRect& rect) = 0;
    virtual void SetShader(GpuShaderStage stage, GpuShader shader) = 0;
    virtual void SetInputLayout(GpuInputLayout layout) = 0;
    virtual void SetVertexBuffers(uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers,
                                  const uint32_t* strides, const uint32_t* offsets) = 0;
    // `format` must be R16_UInt or R32_UInt.
    virtual void SetIndexBuffer(GpuBuffer buffer, GpuFormat format, uint32_t offset) = 0;
    virtual void SetTopology(GpuTopology topology) = 0;
    virtual void SetConstantBuffers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers) = 0;
    // Binds a range of a constant buffer: `constantCount` 16-byte constants from
    // `firstConstant`, both multiples of 16. Needs the constant-buffer range capability.
    virtual void SetConstantBufferRange(GpuShaderStage stage, uint32_t slot, GpuBuffer buffer, uint32_t firstConstant,
                                        uint32_t constantCount) = 0;
    virtual void SetShaderViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuShaderView* views) = 0;
    virtual void SetSamplers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuSamplerState* samplers) = 0;
    // Pixel-stage or compute-stage unordered views.
    virtual void SetUnorderedViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuUnorderedView* views) = 0;
    virtual void SetBlendState(GpuBlendState state, const float factor[4], uint32_t sampleMask) = 0;
    virtual void SetDepthStencilState(GpuDepthStencilState state, uint32_t stencilRef) = 0;
    virtual void SetRasterizerState(GpuRasterizerState state) = 0;

    // Draws and dispatches; a refused one does nothing.
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) = 0;
    virtual void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                                      int32_t baseVertex, uint32_t startInstance) = 0;
    virtual void DrawInstancedIndirect(GpuBuffer arguments, uint32_t offset) = 0;
    virtual void DrawIndexedInstancedIndirect(GpuBuffer arguments, uint32_t offset) = 0;
    virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void DispatchIndirect(GpuBuffer arguments, uint32_t offset) = 0;

    // Clears.
    virtual void ClearTarget(GpuTargetView view, const float color[4]) = 0;
    virtual void ClearDepth(GpuDepthView view, uint32_t clearFlags, float depth, uint8_t stencil) = 0;

    // Updates and copies. `subresource` is mip + slice * mip count.
    virtual void UpdateSubresource(GpuObjectId resource, uint32_t subresource, const GpuBox* box,
                                   const void* data, uint32_t rowPitch, uint32_t slicePitch) = 0;
    virtual GpuResult Map(GpuObjectId resource, uint32_t subresource, GpuMapMode mode, GpuMapped* pOut) = 0;
    virtual void Unmap(GpuObjectId resource, uint32_t subresource) = 0;
    virtual void CopyResource(GpuObjectId destination, GpuObjectId source) = 0;

    // Signals the fence with `value` once the GPU has finished the work issued before.
    virtual void Signal(GpuFence fence, uint64_t value) = 0;
    // Unbinds everything and restores the default states.
    virtual void ClearState() = 0;
    // Sends the issued work to the GPU.
    virtual void Flush() = 0;
};

class GpuSwapChain {
public:
    virtual ~GpuSwapChain() = default;

    // The back buffer, with a reference the caller releases.
    virtual GpuTexture GetBackBuffer() = 0;
    // Gives the buffers a new size (0 keeps the width or height). Refused while a reference
    // on the back buffer other than the swap chain's own is held.
    virtual GpuResult ResizeBuffers(uint32_t width, uint32_t height) = 0;
    // Shows the back buffer after `syncInterval` vertical blanks.
    virtual GpuResult Present(uint32_t syncInterval) = 0;
    virtual GpuSwapChainDesc GetDesc() const = 0;
    // The display modes of the output that shows the swap chain, in format `format`. False
    // when the output cannot be found or asked.
    virtual bool GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) = 0;
    // Destroys the swap chain.
    virtual void Release() = 0;
};
