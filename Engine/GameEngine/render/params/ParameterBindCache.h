#pragma once
// Binds exactly the parameters a program reads for each draw or dispatch of a frame's
// execution, skipping every bind whose resource, offset and view are already bound. Ids 0-28
// are constant blocks, 29-39 unordered views, 40-116 textures. A draw's parameters come from
// two chains of groups; an id no group supplies gets the default its declaration names (its
// default block, the static black or white texture, or nothing). One cache per execution of
// a frame graph, on the render thread.
#include <cstdint>

class K3EffectParameterBuffer;
class K3Texture;
class RenderTargetTable;
struct K3EffectCacheVariant;
struct K3EffectParameters;

// What the cache calls on the device; the platform context's binder issues them, tests record them.
class ParameterBindDevice {
public:
    virtual ~ParameterBindDevice() = default;
    virtual void BindConstantRange(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset,
                                   uint32_t rows) = 0;
    // The caller's `bytes` of `data`: the device copies no more than that.
    virtual void UploadConstants(int32_t id, const void* data, uint32_t bytes) = 0;
    // A null texture unbinds.
    virtual void BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) = 0;
    // Part of a render target's texture (a ranged K3EffectTargetView word); devices that show
    // only whole textures bind all of it.
    virtual void BindTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view) {
        (void)view;
        BindTexture(id, texture, samplerWord);
    }
    // A render target the draw or dispatch writes (a compute shader through its unordered
    // view); devices that make no difference bind it as any texture.
    virtual void BindWrittenTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) {
        BindTexture(id, texture, samplerWord);
    }
    // The same for part of the target (a ranged K3EffectTargetView word: one array slice of
    // it); devices that show only whole textures write all of it.
    virtual void BindWrittenTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view) {
        (void)view;
        BindWrittenTexture(id, texture, samplerWord);
    }
    virtual void BindUnordered(int32_t id, const void* resource) = 0;
};

class ParameterBindCache {
public:
    static constexpr int32_t kIdCount = 117;
    static constexpr int32_t kTextureBase = 40;
    static constexpr int32_t kTextureCount = 77;

    ParameterBindCache(ParameterBindDevice& device, uint32_t frameNumber) : mDevice(device), mFrameNumber(frameNumber) {}

    // The textures ids declared with default 1 (black) and 2 (white) sample when no group
    // supplies them; null binds nothing.
    void SetDefaultTextures(K3Texture* black, K3Texture* white) {
        mpBlack = black;
        mpWhite = white;
    }

    // The buffer of every block's defaults and each block's word offset in it (29 entries);
    // when set, a block no group supplies is bound from it instead of its declared data.
    void SetDefaultBuffer(const K3EffectParameterBuffer* buffer, const uint32_t* offsets) {
        mpDefaultBuffer = offsets != nullptr ? buffer : nullptr;
        mpDefaultOffsets = offsets;
    }

    // Records the program of the next draw (or dispatch); a change resets the cache. True
    // when the program changed.
    bool SetProgram(const void* program, bool compute);
    // Forgets the bound program, so that the next draw resets the cache (after a target change).
    void ForgetProgram() { mpProgram = mpComputeProgram = nullptr; }
    // Clears the buffer slots and unbinds every bound texture and unordered view.
    void Reset();
    // Binds the ids of `mask` (four words) from the first chain, then the second, then the
    // declared defaults. `variant` (may be null) gives the sampler overrides of its textures.
    void Apply(const K3EffectParameters* first, const K3EffectParameters* second, const uint32_t mask[4],
               RenderTargetTable* targets, const K3EffectCacheVariant* variant);
    // Flips the render targets a draw sampled while writing them (after every draw and dispatch).
    void FlipSampledTargets(RenderTargetTable* targets);

    // Each false, without a device call, when the slot already holds the same value.
    bool BindBuffer(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset);
    bool BindBufferData(int32_t id, const void* data, uint32_t bytes);
    bool BindUnorderedAccess(int32_t id, const void* resource);
    bool BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view = 0, bool written = false);

    // The sampler word a texture parameter is bound with: the binding's own word when it has
    // one (`bindingWord` not 0); else the texture's own sampler state (the default without a
    // texture) with the bits the variant overrides replaced.
    static uint32_t SamplerWordOf(uint64_t bindingWord, const K3Texture* texture, const K3EffectCacheVariant* variant,
                                  int32_t id);

    struct Counters {
        uint32_t mRequests[kIdCount] = {};
        uint32_t mBinds[kIdCount] = {};
        uint32_t mUnbinds[kTextureCount] = {};
        uint64_t TotalRequests() const;
        uint64_t TotalBinds() const;
    };
    const Counters& GetCounters() const { return mCounters; }
    int32_t GetFlipCount() const { return mFlipCount; }

private:
    void ApplyList(const K3EffectParameters* chain, uint32_t needed[4], RenderTargetTable* targets,
                   const K3EffectCacheVariant* variant);

    struct BufferSlot {
        const void* mpObject = nullptr;
        uint32_t mValue = 0;  // word offset, or byte size of CPU data
        bool mbData = false;
    };
    struct TextureSlot {
        K3Texture* mpTexture = nullptr;
        uint32_t mKey = 0;
        uint32_t mView = 0;
        bool mbBound = false;
        bool mbWritten = false;
    };

    ParameterBindDevice& mDevice;
    uint32_t mFrameNumber;
    const void* mpProgram = nullptr;
    const void* mpComputeProgram = nullptr;
    BufferSlot mBuffers[29];
    const void* mUnordered[11] = {};
    TextureSlot mTextures[kTextureCount];
    int32_t mFlips[kTextureCount] = {};
    int32_t mFlipCount = 0;
    K3Texture* mpBlack = nullptr;
    K3Texture* mpWhite = nullptr;
    const K3EffectParameterBuffer* mpDefaultBuffer = nullptr;
    const uint32_t* mpDefaultOffsets = nullptr;
    Counters mCounters;
};
