#pragma once
// The one object through which the renderer's draws reach the device's context. It caches
// what is bound (shader views, unordered views, render targets, vertex state, program) so
// that redundant binding calls are skipped, uploads shader constants through pooled constant
// buffers, and keeps the GPU frame counters: the frame being drawn, advanced when a drawn
// frame ends, and the last frame the GPU has completed, learnt from a device fence signalled
// at each frame's end. Only the thread that holds the device token uses the binding side.
#include <atomic>
#include <cstdint>
#include <vector>

#include "gpu/GpuTypes.h"
#include "containers/DCArray.h"
#include "containers/LinkedList.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "render/dx11/GFXPlatform.h"

class GpuContext;
class GpuDevice;
class K3Texture;
struct GFXPlatformBuffer;
struct K3TextureViewKey;
struct GFXPlatformProgram;
struct GFXPlatformShader;

// Where one effect parameter (0-116) is bound: per stage (vertex, pixel, geometry from the
// program; compute from the compute shader) its slot, sampler slot (255: not used) and
// declared size in 32-bit words.
// A compute shader's extra byte for a resource it writes (an unordered view), which it
// then binds without its shader view; a resource it only reads is bound without its
// unordered view.
constexpr uint8_t kGFXBindingWritten = 0x1;

struct GFXParameterSlots {
    uint8_t mSlot[4] = {255, 255, 255, 255};
    uint8_t mSampler[4] = {255, 255, 255, 255};
    uint16_t mSize[4] = {0, 0, 0, 0};
    uint8_t mExtra = 0;  // the pixel stage's extra byte (a shader's own); a compute shader's
    uint8_t mComputeExtra = 0;  // the compute stage's, when looked up for a binding
};

constexpr int32_t kGFXParameterCount = 117;

// The binding table of a program or compute shader.
struct GFXBindingTable {
    GFXParameterSlots mParameters[kGFXParameterCount];
};

// What a draw binds of its vertex data.
struct GFXVertexBinding {
    GpuInputLayout mLayout;
    uint32_t mStreamCount = 0;
    GpuBuffer mBuffers[kGpuMaxVertexBuffers];
    uint32_t mStrides[kGpuMaxVertexBuffers] = {};
    GpuBuffer mIndexBuffer;
    GpuFormat mIndexFormat = GpuFormat::eR16_UInt;
};

// One draw: primitive type (1 points ... 8 triangles with adjacency), primitive count, first
// index or vertex, instances, and an optional argument buffer for indirect draws.
struct GFXDrawItem {
    int32_t mPrimitiveType = 4;
    int32_t mPrimitiveCount = 0;
    uint32_t mStart = 0;
    uint32_t mInstanceCount = 1;
    const GFXVertexBinding* mpVertex = nullptr;
    GpuBuffer mArguments;
    uint32_t mArgumentsOffset = 0;
};

class GFXPlatformContext_DX11 {
public:
    // A sampler object and its cache key (K3SamplerStateBlock::GetDeviceKey).
    struct SamplerState {
        GpuSamplerState mSampler;
        uint32_t mKey = 0;
    };
    // The rasteriser, blend and depth-stencil objects of three render-state words, keyed by
    // the sum of the words; different words of equal sum have entries of their own.
    struct RenderState {
        GpuRasterizerState mRasterizer;
        GpuBlendState mBlend;
        GpuDepthStencilState mDepthStencil;
        uint32_t mWords[3] = {};
        uint64_t mKey = 0;
    };
    // The current words when nothing is known to be bound.
    static constexpr uint32_t kNoRenderState = 0xFFFFFFFFu;

    // Device jobs (shader, program and buffer creation) one worker at a time: the device's
    // queue takes one creator at a time anyway.
    static constexpr int32_t kPreferredWorkerCount = 1;

    // Makes the context once over `device` (null: frames complete as they end), and gives the
    // job scheduler the preferred worker count as its device-job limit. Returns the context,
    // or null when its fence cannot be made.
    static GFXPlatformContext_DX11* Create(GpuDevice* device);
    // Releases the fence and deletes the context.
    static void Destroy();
    static GFXPlatformContext_DX11* Get();

    // The device and its context the platform objects are made on and bound to (null: none).
    GpuDevice* GetDevice() const { return mpDevice; }
    GpuContext* GetGpuContext() const { return Context(); }

    // Capability bits: 0, 3, 4, 6, 7 and 8 always; 1 when the device binds constant-buffer
    // ranges (every parameter buffer has a constant buffer of its own), else 2.
    bool IsPlatformCapable(int32_t bit) const { return bit >= 0 && bit < 32 && (mCapabilities >> bit) & 1u; }
    // The graphics memory budget: the adapter's dedicated memory less 512 MiB, at least 3 GiB
    // and at most 4 GiB.
    uint64_t GetMemoryBudget() const { return mMemoryBudget; }
    static uint64_t ComputeMemoryBudget(uint64_t dedicatedVideoMemory);

    // Programs. Binding a program after a compute program unbinds everything first; each
    // shader is set only when it differs from the bound one. Null unbinds.
    void BindPlatformProgram(const GFXPlatformProgram* program);
    void BindPlatformComputeProgram(const GFXPlatformShader* compute);
    const GFXPlatformProgram* GetBoundProgram() const { return mpBoundProgram; }
    const GFXPlatformShader* GetBoundCompute() const { return mpBoundCompute; }
    // Binds `buffer` for parameter `parameter` at every stage that uses it, from 32-bit word
    // `firstWord`, as many 16-byte rows as the stage declares (at most `rows`), rounded up
    // to 16 constants.
    void BindConstantBufferRange(int32_t parameter, const GFXPlatformBuffer* buffer, uint32_t firstWord, uint32_t rows);

    // Buffers whose CPU copy changed: written whole, once each, by FlushBufferUpdates before
    // drawing. False when a write failed (the rest stay queued).
    void QueueBufferWrite(GFXPlatformBuffer* buffer);
    void ForgetBufferWrite(GFXPlatformBuffer* buffer);
    bool FlushBufferUpdates();
    int32_t GetPendingBufferCount() const { return mPendingWrites.mCount; }

    // The GPU frame being drawn (starts at 1); 0 without a context.
    static uint32_t GetCurrentFrameNumber();
    // The last GPU frame known complete (0 before any); 0 without a context.
    static uint32_t GetLastCompletedFrame();

    // Ends the frame being drawn: marks its end with a frame query (after making room in the
    // ring of four) and advances the frame. Only the thread that holds the device calls it.
    void EndFrame();
    // Retires the outstanding frame queries, oldest first, while they are complete: each
    // makes its frame the last completed one. Mode 0 never waits; mode 1 waits while all four
    // are outstanding; mode 2 waits for every one. `flush` submits queued work first. Answers
    // the last completed frame.
    uint32_t RetireFrames(int32_t mode, bool flush);
    // Whether the GPU has passed the query marking `frame`: one look without `wait`, else
    // asked again, backing off, until it has, the device is lost or the query wait limit has
    // passed. Passing the limit (a GPU that no longer finishes frames) says so on the console;
    // while that frame stays unfinished, later waits for it or a newer frame give up at once.
    bool PollQuery(uint32_t frame, bool wait, bool flush);
    static constexpr uint32_t kQueryWaitLimitMilliseconds = 5000;
    // The limit of a waiting PollQuery (tests shorten it); a new limit forgets a frame given up on.
    void SetQueryWaitLimit(uint32_t milliseconds);
    int32_t GetOutstandingQueryCount() const { return mOutstandingQueries; }
    // How far the GPU has come, read from the fence without touching the query ring (any
    // thread); the last completed frame is raised to it.
    uint32_t QueryCompletedFrame();
    // The graphics memory in use by the objects made through this context.
    GFXMemoryAccounting& GetAccounting() { return mAccounting; }

    // The program and compute shader whose tables give the parameters' slots (null: none).
    void SetCurrentProgram(const GFXBindingTable* program) { mpProgram = program; }
    void SetCurrentComputeShader(const GFXBindingTable* compute) { mpCompute = compute; }
    // Uploads the caller's `bytes` of constants for a parameter through a pooled constant
    // buffer and binds it at each stage that uses the parameter. The declared words past
    // them are zero: a pooled buffer holds an earlier upload's bytes, and the caller's block
    // may end inside a 16-byte row.
    void UploadUniforms(int32_t parameter, const void* data, uint32_t bytes);
    // Binds a shader view (and an unordered view) at the parameter's slots, only where the
    // cache holds something else.
    // With `computeWritesOnly` the compute stage gets the unordered view and no shader view.
    void BindResourceViews(int32_t parameter, GpuShaderView view, GpuUnorderedView unordered,
                           bool computeWritesOnly = false);
    // Binds a buffer's shader view and unordered view at the parameter's slots (null unbinds).
    void BindBuffer(int32_t parameter, const GFXPlatformBuffer* buffer);
    // Binds a texture's (sRGB) shader view and unordered view at the parameter's slots and,
    // where the stages sample it, the sampler of the packed sampler word (a comparison
    // sampler for the depth-comparison formats). The texture's GPU frame becomes `gpuFrame`.
    // `range` (may be null: the loaded mips) picks the mips and slices the shader view shows.
    // A compute shader writes a `written` texture through its unordered view alone, and reads
    // any other texture through its shader view alone: one resource both read and written in
    // a dispatch is refused by the device.
    void BindTexture(int32_t parameter, K3Texture* texture, uint32_t samplerWord, uint32_t gpuFrame,
                     const K3TextureViewKey* range = nullptr, bool written = false);
    // The sampler object of a cache key (K3SamplerStateBlock::GetDeviceKey), made on first
    // request and kept sorted by key. None when the key holds a mode outside the tables or the
    // device refuses it; nothing is cached then, so the next request tries again.
    GpuSamplerState GetSamplerState(uint32_t key);
    int32_t GetSamplerStateCount() const { return mSamplerStates.GetSize(); }
    // The anisotropy level (0-3) filtered samplers are bound with: 1 is anisotropic x16.
    void SetAnisotropyLevel(int32_t level) { mAnisotropyLevel = level & 3; }
    // Binds the scissor rectangle {x, y, width, height} when it changed, and the state objects
    // of three render-state words when they differ from the current ones (found in the cache
    // or made and added). When the objects cannot be made nothing is bound, yet the words
    // become the current ones: the next draws with them are taken as applied.
    void ApplyRenderState(const uint32_t words[3], const uint16_t scissor[4]);
    // Forgets the bound render state and scissor: the next ApplyRenderState binds again.
    void InvalidateRenderState();
    const uint32_t* GetCurrentRenderState() const { return mCurrentWords; }
    int32_t GetRenderStateCount() const { return mRenderStates.GetSize(); }
    const RenderState& GetRenderStateEntry(int32_t index) const { return mRenderStates[index]; }
    // In reversed-depth mode depth comparisons are mirrored (less becomes greater) and the
    // slope-scaled bias is negated.
    void SetReversedDepth(bool reversed) { mbReversedDepth = reversed; }
    // The device descriptions of render-state words and sampler keys; false when a field
    // holds a value outside its table (such states are never made).
    bool TranslateRasterizerDesc(const uint32_t words[3], GpuRasterizerDesc* pOut) const;
    static bool TranslateBlendDesc(const uint32_t words[3], GpuBlendDesc* pOut);
    bool TranslateDepthStencilDesc(const uint32_t words[3], GpuDepthStencilDesc* pOut) const;
    static bool TranslateSamplerDesc(uint32_t key, GpuSamplerDesc* pOut);
    GpuRasterizerState MakeRasterizerState(const uint32_t words[3]);
    GpuBlendState MakeBlendState(const uint32_t words[3]);
    GpuDepthStencilState MakeDepthStencilState(const uint32_t words[3]);
    // Binds no hull or domain shader.
    void UnbindTessellationShaders();
    // Binds no shaders and no targets and forgets every cached binding.
    void ResetPipeline();
    // Binds up to eight targets and a depth target, unbinding every cached resource first.
    void SetRenderTargets(const GpuTargetView* targets, uint32_t count, GpuDepthView depth);
    // Unbinds the vertex state and every cached view.
    void UnbindAll();
    // Draws an item: queued buffer writes first, vertex state when it changed, topology, and
    // the draw call its primitive type and count give; types 0, 6 and 7 have no topology and
    // draw nothing.
    void Draw(const GFXDrawItem& item);
    // Forgets a vertex binding that is about to go, so that a new one made at its address is
    // bound again rather than taken for the bound one.
    void ForgetVertexBinding(const GFXVertexBinding* binding) {
        if (mpVertex == binding && binding != nullptr)
            mbVertexUnknown = true;
    }
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);
    // Dispatches from an argument buffer.
    void DispatchIndirect(GpuBuffer arguments, uint32_t offset);
    // Makes constant buffers used by completed GPU frames free for reuse.
    void RecycleUniformBuffers();
    int32_t GetUniformBufferCount() const;

private:
    explicit GFXPlatformContext_DX11(GpuDevice* device) : mpDevice(device) {}
    void SetShaderIfChanged(int32_t stage, GpuShader shader);

    GpuDevice* mpDevice;
    uint32_t mCapabilities = 0;
    uint64_t mMemoryBudget = 0;
    const GFXPlatformProgram* mpBoundProgram = nullptr;
    const GFXPlatformShader* mpBoundCompute = nullptr;
    GpuShader mBoundShaders[4];
    LinkedList<GFXPlatformBuffer> mPendingWrites;
    GpuFence mFence;
    std::atomic<uint32_t> mCurrentFrame{1};
    std::atomic<uint32_t> mLastCompletedFrame{0};
    uint32_t mQueryFrames[4] = {};  // the frame each query of the ring marks
    int32_t mQueryIndex = 0;        // the oldest outstanding query
    int32_t mOutstandingQueries = 0;
    uint32_t mQueryWaitLimit = kQueryWaitLimitMilliseconds;
    uint32_t mAbandonedFrame = 0;  // the frame a waiting poll gave up on, 0 for none
    GFXMemoryAccounting mAccounting;
    DCArray<SamplerState> mSamplerStates;  // sorted by key
    DCArray<RenderState> mRenderStates;    // sorted by key
    uint32_t mCurrentWords[3] = {kNoRenderState, kNoRenderState, kNoRenderState};
    uint64_t mCurrentScissor = ~0ull;
    int32_t mAnisotropyLevel = 0;
    bool mbReversedDepth = false;

    struct UniformBuffer {
        GpuBuffer mBuffer;
        uint32_t mFrame = 0;  // the GPU frame that last used it
    };
    static constexpr int32_t kUniformClasses = 256;
    static constexpr int32_t kStageBlock = 128;

    GpuContext* Context() const;
    void UnbindViews();

    const GFXBindingTable* mpProgram = nullptr;
    const GFXBindingTable* mpCompute = nullptr;
    GpuShaderView mShaderViews[4 * kStageBlock];
    GpuUnorderedView mUnordered[2 * kGpuMaxUnorderedViews];
    int32_t mHighestView[4] = {-1, -1, -1, -1};
    int32_t mHighestUnordered[2] = {-1, -1};
    GpuTargetView mTargets[kGpuMaxTargets];
    GpuDepthView mDepth;
    const GFXVertexBinding* mpVertex = nullptr;
    bool mbVertexUnknown = false;  // the bound binding went: bind the next one whatever it is
    uint32_t mBoundStreams = 0;
    std::vector<UniformBuffer> mFreeUniforms[kUniformClasses];
    std::vector<UniformBuffer> mUsedUniforms[kUniformClasses];
};

KV_META_STRUCT_NAME(GFXPlatformContext_DX11::SamplerState)
KV_META_STRUCT_NAME(GFXPlatformContext_DX11::RenderState)
KV_META_DECLARE_TYPE(GFXPlatformContext_DX11::SamplerState)
KV_META_DECLARE_TYPE(GFXPlatformContext_DX11::RenderState)
