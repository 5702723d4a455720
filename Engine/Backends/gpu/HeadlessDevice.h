#pragma once
// The headless GPU device: a GpuDevice with no GPU behind it. It keeps every live object in a
// registry with its description (reported as leaked when the device goes), a CPU copy of
// every resource (uploads, maps, copies and clears can be read back), refuses what a
// Direct3D 11 device would refuse, and records each presented frame. Tests drive its fences
// and make it fail on purpose.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/GpuDevice.h"
#include "gpu/HeadlessRecord.h"

// How the headless device completes the fences the context signals.
enum class HeadlessFenceMode : uint8_t {
    eImmediate,   // at the signal
    eLagFrames,   // once the given number of frames more has been presented
    eManual,      // only when a test completes them
};

struct HeadlessDeviceOptions {
    GpuAdapterInfo mAdapter{"Playhost Headless Adapter", 0, 0, 0, true};
    GpuCapabilities mCapabilities{GpuFeatureLevel::eLevel_11_1};
    uint32_t mKeptFrames = 16;   // presented frames kept for reading back, newest last
    // Draws and dispatches kept in the frame record with what was bound for each, for tests
    // to read back. The program and the benchmarks leave them out: every call is still
    // checked, counted and applied to the CPU copies, only the per-draw snapshot is skipped.
    bool mbRecordDraws = true;
    // The display modes the output offers (a swap chain without a window has an output too).
    std::vector<GpuDisplayMode> mDisplayModes{{1280, 720, 60, 1}, {1920, 1080, 60, 1}, {1920, 1080, 30, 1}};
};

class HeadlessDevice final : public GpuDevice {
public:
    // What every byte of a texture made without contents (eGpuResource_Uninitialised) holds
    // until it is written.
    static constexpr uint8_t kUninitialisedByte = 0xA5;

    explicit HeadlessDevice(const HeadlessDeviceOptions& options = {});
    // Reports every object still alive through the message callback.
    ~HeadlessDevice() override;
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    // GpuDevice
    GpuTexture CreateTexture(const GpuTextureDesc& desc, const GpuSubresourceData* initial) override;
    GpuBuffer CreateBuffer(const GpuBufferDesc& desc, const void* initial) override;
    GpuShaderView CreateShaderView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuTargetView CreateTargetView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuDepthView CreateDepthView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuUnorderedView CreateUnorderedView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuShader CreateShader(GpuShaderStage stage, const void* bytecode, size_t size) override;
    GpuInputLayout CreateInputLayout(const GpuInputElement* elements, uint32_t count, const void* vertexBytecode,
                                     size_t size) override;
    GpuBlendState CreateBlendState(const GpuBlendDesc& desc) override;
    GpuDepthStencilState CreateDepthStencilState(const GpuDepthStencilDesc& desc) override;
    GpuRasterizerState CreateRasterizerState(const GpuRasterizerDesc& desc) override;
    GpuSamplerState CreateSamplerState(const GpuSamplerDesc& desc) override;
    GpuFence CreateFence(uint64_t initialValue) override;
    GpuSwapChain* CreateSwapChain(const GpuSwapChainDesc& desc) override;
    void AddRef(GpuObjectId object) override;
    void Release(GpuObjectId object) override;
    uint64_t GetFenceCompletedValue(GpuFence fence) override;
    bool WaitForFenceValue(GpuFence fence, uint64_t value, uint32_t timeoutMilliseconds) override;
    bool SupportsTypedUnorderedAccess(GpuFormat format) const override;
    GpuAdapterInfo GetAdapterInfo() const override { return mOptions.mAdapter; }
    GpuCapabilities GetCapabilities() const override { return mOptions.mCapabilities; }
    GpuContext* GetImmediateContext() override;
    GpuResult GetStatus() const override;
    void SetMessageCallback(GpuMessageCallback callback, void* user) override;

    // The live-object registry.
    int32_t GetLiveObjectCount() const;
    int32_t GetLiveObjectCount(GpuObjectKind kind) const;
    bool IsAlive(GpuObjectId object) const;
    int32_t GetRefCount(GpuObjectId object) const;
    // One line per live object ("texture #3: 2D 256x256 mips 1 RGBA8_UNorm ..."); sends them
    // as messages and returns their number.
    int32_t ReportLiveObjects();

    // CPU copies and descriptions. Empty or false for a handle that is not alive.
    std::vector<uint8_t> ReadSubresource(GpuObjectId resource, uint32_t subresource) const;
    bool GetTextureDesc(GpuTexture texture, GpuTextureDesc* pOut) const override;
    bool GetBufferDesc(GpuBuffer buffer, GpuBufferDesc* pOut) const;
    bool GetSamplerDesc(GpuSamplerState sampler, GpuSamplerDesc* pOut) const;
    // The resource a view shows, and the view's resolved description.
    GpuObjectId GetViewResource(GpuObjectId view) const;
    bool GetViewDesc(GpuObjectId view, GpuViewDesc* pOut) const;
    // What the context binds now: a constant-buffer slot with its range (0, 0: the whole
    // buffer), a stage's shader and a sampler slot.
    GpuBuffer GetBoundConstantBuffer(GpuShaderStage stage, uint32_t slot, uint32_t* pFirst, uint32_t* pCount) const;
    GpuShader GetBoundShader(GpuShaderStage stage) const;
    GpuSamplerState GetBoundSampler(GpuShaderStage stage, uint32_t slot) const;
    // The bytecode a shader was made from.
    std::vector<uint8_t> GetShaderBytecode(GpuShader shader) const;

    // Refused calls: their count and the messages explaining them, oldest first.
    int32_t GetRefusedCount() const;
    std::vector<std::string> GetMessages() const;
    void ClearMessages();
    // True when a message holds `text`.
    bool HasMessage(const char* text) const;

    // Recorded frames: the kept presented frames, oldest first, and the frame being recorded.
    std::vector<GpuFrameRecord> GetFrames() const;
    GpuFrameRecord GetLastFrame() const;
    GpuFrameRecord GetCurrentFrame() const;
    uint64_t GetPresentCount() const;

    // Fences under test control.
    void SetFenceMode(HeadlessFenceMode mode, uint32_t lagFrames = 0);
    // Completes every signal issued so far (manual and lagging fences).
    void CompleteAllFences();
    // Completes the signals of `fence` up to `value`.
    void CompleteFence(GpuFence fence, uint64_t value);

    // The display modes swap chains report from now on; with `fail` the query fails.
    void SetDisplayModes(const std::vector<GpuDisplayMode>& modes, bool fail = false);

    // Injected faults.
    // The `n`th creation from now (1: the next) fails as the device running out of memory.
    void FailNthCreation(int32_t n);
    // The next `count` maps fail.
    void FailNextMaps(int32_t count);
    // The next present reports `result` (eDeviceRemoved or eDeviceReset); a removed device
    // refuses every later creation and present.
    void FailNextPresent(GpuResult result);

    struct Object;
    class Context;
    class SwapChain;

private:
    friend class Context;
    friend class SwapChain;

    GpuObjectId Register(std::unique_ptr<Object> object);
    Object* Find(GpuObjectId id) const;
    Object* FindKind(GpuObjectId id, GpuObjectKind kind) const;
    void ReleaseLocked(GpuObjectId id);
    // Counts a creation; false (with a message) when this one is injected to fail or the
    // device is removed.
    bool AdmitCreation(const char* what);
    // Records a refused call: counts it and sends the message.
    template <class... Args>
    bool Refuse(const char* format, Args... args);
    void Message(const std::string& text);
    std::string Describe(const Object& object) const;
    template <class T>
    T CreateView(GpuObjectKind kind, GpuObjectId resource, const GpuViewDesc* desc);
    // The state object of an equal description (fields compared, never padding), or a new one.
    template <class Desc>
    GpuObjectId FindOrCreateState(GpuObjectKind kind, const Desc& desc);
    void UpdateFences();
    void OnPresent(uint32_t syncInterval, GpuResult result);

    HeadlessDeviceOptions mOptions;
    mutable std::recursive_mutex mMutex;
    std::unordered_map<uint64_t, std::unique_ptr<Object>> mObjects;
    uint64_t mNextSerial = 1;
    std::unique_ptr<Context> mpContext;
    GpuMessageCallback mpCallback = nullptr;
    void* mpCallbackUser = nullptr;
    std::vector<std::string> mMessages;
    int32_t mRefusedCount = 0;
    std::deque<GpuFrameRecord> mFrames;
    GpuFrameRecord mCurrent;
    uint64_t mPresentCount = 0;
    HeadlessFenceMode mFenceMode = HeadlessFenceMode::eImmediate;
    uint32_t mFenceLag = 0;
    int32_t mFailCreationIn = 0;
    int32_t mFailMaps = 0;
    GpuResult mFailPresent = GpuResult::eOk;
    GpuResult mStatus = GpuResult::eOk;
    bool mbFailDisplayModes = false;
};

// Makes the headless device, the first (and for now only) back end of the layer.
std::unique_ptr<GpuDevice> CreateHeadlessGpuDevice(const HeadlessDeviceOptions& options = {});
