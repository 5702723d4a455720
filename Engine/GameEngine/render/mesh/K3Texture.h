#pragma once
// The texture resource as the renderer core uses it: an empty texture (the pools make them),
// creation from a description with the memory category chosen, solid-colour and toon-ramp
// textures, and the streaming state that frame updates drive: the pending load, the request
// counts and stamps, and requests for mip levels. Loading from data arrives with the mesh
// renderer, which streams mips in through OnStreamRequest.
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/DCArray.h"
#include "core/math/colour/Color.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector2.h"
#include "meta/types/EnumPlatformType.h"
#include "render/core/JobOwnerBase.h"
#include "render/dx11/K3Texture_DX11.h"
#include "resource/propertyset/ToolProps.h"

// Which source channel each of r, g, b, a reads.
struct RenderSwizzleParams {
    uint8_t mSwizzle[4] = {0, 1, 2, 3};
    bool operator==(const RenderSwizzleParams&) const = default;
};

// One band of a toon texture's gradient.
struct K3ToonGradientRegion {
    Color mColor;
    float mSize = 0.0f;
    float mGradientSize = 0.0f;
};

// The stored texture ("d3dtx"). Stored layout, in member order: mVersion, mSamplerState,
// mPlatform, mName, mImportName, mImportScale, mToolProps, mNumMipLevels, mWidth, mHeight,
// mDepth, mArraySize, mSurfaceFormat, mTextureLayout, mSurfaceGamma, mSurfaceMultisample,
// mResourceUsage, mType, mSwizzle, mSpecularGlossExponent, mHDRLightmapScale,
// mToonGradientCutoff, mAlphaMode, mColorMode, mUVOffset, mUVScale, mArrayFrameNames,
// mToonRegions (the four surface counters are not stored). The pixel data follows: a stream
// header, one region header per surface and mip (highest mip first), then in the payload
// section each region's rows, padded to a pitch that is a multiple of 4.
class K3Texture : public K3Texture_DX11 {
public:
    static constexpr int32_t kStoredVersion = 9;

    struct StreamHeader {
        int32_t mRegionCount = 0;
        int32_t mAuxDataCount = 0;
        int32_t mTotalDataSize = 0;
    };
    struct RegionStreamHeader {
        int32_t mFaceIndex = 0;
        int32_t mMipIndex = 0;
        int32_t mMipCount = 1;
        int32_t mDataSize = 0;
        int32_t mPitch = 0;
        int32_t mSlicePitch = 0;
    };

    // How much a streaming request asks for.
    enum MipRequest : int32_t {
        eMipRequest_All = 0,       // every mip level
        eMipRequest_From = 1,      // from the wanted level (rounded to the nearest) down
        eMipRequest_DownTo = 2,    // down to the wanted level
    };

    K3Texture() = default;
    // Takes the texture's entries out of the global request list.
    ~K3Texture() override;

    // Creates the GPU texture: memory category 1 for render targets, 10 otherwise, unless the
    // description names one; every surface counts as requested, required and loaded.
    bool Create(const K3TextureCreateDesc& desc);
    bool HasGpuTexture() const { return HasResource(); }
    // Creates the GPU texture of a simple stored picture (one region, one mip, RGBA8) from its
    // pending pixel data, which it then frees; memory category `category`. False, leaving the
    // texture as it was, for any other layout or when the device refuses.
    bool CreateFromPendingPixels(int32_t category);
    // Makes the texture 1 x 1 RGBA8 with one mip and the colour's texel.
    bool CreateSolidColor(const Color& color);
    // Makes the texture 64 x 1 RGBA8 with one mip, from `first` to `second` in `count` bands:
    // every ceil(64 / count) texels the colour grows by (second - first) / (count - 1), or by
    // the whole difference when count < 2.
    bool BuildRamp(const Color& first, const Color& second, int32_t count);

    // Streaming state.
    //
    // A load job is pending.
    bool IsLoadInProgress() const { return !mLoad.IsDone(); }
    // The load job that streams mips in; the loader starts it.
    JobOwnerBase& GetLoad() { return mLoad; }
    // Waits for the pending load.
    void WaitForLoad() { mLoad.Wait(); }
    // Every surface of the texture is loaded on the GPU.
    bool IsFullyStreamed() const;
    // No width, height or format is known yet.
    bool HasNoShape() const { return mWidth == 0 || mHeight == 0 || mSurfaceFormat < 0; }
    // Asks for mip levels; false when the texture refuses.
    bool RequestMipLevels(MipRequest request, float wantedMip);
    void StampLastRequested(uint32_t frame) { mLastRequestedFrame = frame; }
    uint32_t GetLastRequestedFrame() const { return mLastRequestedFrame; }

    std::atomic<int32_t> mFrameRequestCount{0};   // requests queued in frames
    std::atomic<int32_t> mGlobalRequestCount{0};  // entries in the global request list

    // Stored members beside those of the texture base.
    int32_t mVersion = 0;
    EnumPlatformType mPlatform;
    String mImportName;
    float mImportScale = 1.0f;
    ToolProps mToolProps;
    int32_t mType = 0;
    RenderSwizzleParams mSwizzle;
    float mSpecularGlossExponent = 0.0f;
    float mHDRLightmapScale = 0.0f;
    float mToonGradientCutoff = 0.0f;
    int32_t mAlphaMode = -1;
    int32_t mColorMode = -1;
    Vector2 mUVOffset{0.0f, 0.0f};
    Vector2 mUVScale{1.0f, 1.0f};
    DCArray<Symbol> mArrayFrameNames;
    DCArray<K3ToonGradientRegion> mToonRegions;
    // The pixel data read and not yet uploaded: the region headers in stored order and the
    // regions' bytes back to back.
    DCArray<RegionStreamHeader> mRegionHeaders;
    std::vector<uint8_t> mPendingPixelData;
    // Callbacks run once when the texture's deletion is announced (NotifyDeleted), so that
    // geometry drawing with it can let go; the same pair is added once.
    using DeletionCallback = void (*)(K3Texture* texture, void* user);
    void AddDeletionCallback(DeletionCallback callback, void* user);
    void RemoveDeletionCallback(DeletionCallback callback, void* user);
    int32_t GetDeletionCallbackCount() const { return int32_t(mDeletionCallbacks.size()); }
    void OnDeleted() override;
    std::vector<std::pair<DeletionCallback, void*>> mDeletionCallbacks;

    // The memory category that the stored texture type gives.
    static int32_t GetMemoryCategoryForType(int32_t type);

protected:
    // Streams in the mips from `firstMip` (0 the largest); false refuses the request. The
    // plain texture has nothing to stream from: it accepts and keeps what it has.
    virtual bool OnStreamRequest(uint32_t firstMip) {
        (void)firstMip;
        return true;
    }

private:
    JobOwnerBase mLoad;
    uint32_t mLastRequestedFrame = 0;
};

KV_META_STRUCT_NAME(RenderSwizzleParams)
KV_META_STRUCT_NAME(K3ToonGradientRegion)
KV_META_CLASS_NAME(K3Texture)
KV_META_STRUCT_NAME(K3Texture::StreamHeader)
KV_META_STRUCT_NAME(K3Texture::RegionStreamHeader)
KV_META_DECLARE_TYPE(RenderSwizzleParams)
KV_META_DECLARE_TYPE(K3ToonGradientRegion)
KV_META_DECLARE_TYPE(K3Texture)
KV_META_DECLARE_TYPE(K3Texture::StreamHeader)
KV_META_DECLARE_TYPE(K3Texture::RegionStreamHeader)
