#pragma once
// The texture resource: its stored description, creation from a description, textures built
// in code (solid colours, toon ramps), and the streaming of a loaded texture's surfaces from
// its file. A loaded texture keeps a window on its payload and reads nothing more; frames ask
// for surfaces (smallest mip first), reads of at most 64 KiB run on job workers, and the
// render thread copies what they read into the GPU texture (deferred-call lane 1).
//
// A surface is one mip of one face or array slice; the surface counts (requested, required,
// loaded) count from the smallest mip upward. Required surfaces hold frames back until they
// are loaded; requested but optional ones stream when the texture was not marked in the
// current render frame.
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "containers/DCArray.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/memory/BinaryBuffer.h"
#include "core/math/colour/Color.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector2.h"
#include "meta/types/EnumPlatformType.h"
#include "render/core/JobOwnerBase.h"
#include "meta/reflection/values/MetaStreamStorage.h"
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

class RenderFrame;

// The stored texture ("d3dtx"). Stored layout, in member order: mVersion, mSamplerState,
// mPlatform, mName, mImportName, mImportScale, mToolProps, mNumMipLevels, mWidth, mHeight,
// mDepth, mArraySize, mSurfaceFormat, mTextureLayout, mSurfaceGamma, mSurfaceMultisample,
// mResourceUsage, mType, mSwizzle, mSpecularGlossExponent, mHDRLightmapScale,
// mToonGradientCutoff, mAlphaMode, mColorMode, mUVOffset, mUVScale, mArrayFrameNames,
// mToonRegions (the four surface counters are not stored). The pixel data follows: a stream
// header, one region header per surface and mip (highest mip first), a block holding the
// side data (AuxiliaryData: its symbol, then its bytes) when there is any, then in the payload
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

    // A named block of side data stored with the texture.
    struct AuxiliaryData {
        Symbol mType;
        BinaryBuffer mData;
    };

    // Bytes a streaming read takes at most; one region at a time when the async heap is nearly
    // full.
    static constexpr uint32_t kStreamBatchBytes = 65536;

    // Stored for the PC platform, as a standard texture until told otherwise.
    K3Texture() { mPlatform.mVal = EnumPlatformType::ePlatform_PC; }
    // A copy of `other` in its format with all its mips (CopyFrom); a texture that cannot be
    // copied leaves this one empty.
    K3Texture(const K3Texture& other);
    K3Texture& operator=(const K3Texture& other);
    // Tells the holders that have not heard of it yet (a texture deleted at once, without a
    // render thread), then takes the texture's entries out of the global request list.
    ~K3Texture() override;

    // Creates the GPU texture: memory category 1 for render targets, 10 otherwise, unless the
    // description names one; a mip count of 0 means the whole chain down to 1 x 1, a larger one
    // is limited to it; every surface counts as requested, required and loaded, and a system-memory
    // texture is complete. A zero width or height makes nothing (false) and keeps the texture.
    bool Create(const K3TextureCreateDesc& desc);
    bool HasGpuTexture() const { return HasResource(); }
    // Creates the GPU texture of a simple stored picture (one region, one mip, RGBA8, or A8
    // with `alphaOnlyToo`: font pages) from its pending pixel data, which it then frees; memory
    // category `category`. False, leaving the texture without a GPU texture, for any other
    // layout or when the device refuses.
    bool CreateFromPendingPixels(int32_t category, bool alphaOnlyToo = false);
    // Makes the texture 1 x 1 RGBA8 with one mip and the colour's texel.
    bool CreateSolidColor(const Color& color);
    // Makes the texture 64 x 1 RGBA8 with one mip, from `first` to `second` in `count` bands:
    // every ceil(64 / count) texels the colour grows by (second - first) / (count - 1), or by
    // the whole difference when count < 2; channels are truncated to bytes after clamping to
    // [0, 1]. A toon lookup without alpha or colour mode, cutoff 1 / count + 1 / 256. A count
    // of 0 or less fills nothing (false).
    bool FillToonGradient(const Color& first, const Color& second, int32_t count);
    // A 2D render target of one mip (the device's depth texture, movie frames).
    bool CreateSimple(uint32_t width, uint32_t height, int32_t surfaceFormat, int32_t memoryCategory);
    // Makes this texture a copy of `source` in `format` (-1: the source's) with at most
    // `mipLimit` mips, each surface read through a converting lock (uncompressed colour
    // formats convert into each other; A8 and L8 copy their bytes into each other); the
    // source's usage, layout and shape. False, with a console line, for a source without a
    // GPU texture or a format it cannot be read in.
    bool CopyFrom(K3Texture& source, int32_t format, uint32_t mipLimit);
    // Nothing when the format is the texture's; else CopyFrom into a new texture whose data
    // this one then takes.
    bool ConvertFormat(int32_t format);
    // Takes `other`'s GPU texture, shape and counts; `other` is emptied.
    void TakeDataFrom(K3Texture& other);
    // Empties the texture: release callbacks, pending read, GPU texture, side data and shape.
    void ReleaseData();

    // The index of `name` in mArrayFrameNames, or -1.
    int32_t FindArrayFrame(const Symbol& name) const;
    bool IsEmpty() const { return mWidth == 0 || mHeight == 0 || mNumMipLevels == 0; }
    bool HasPlatformTexture() const { return HasResource(); }

    // Surfaces per mip: 6 x array size (cube array), array size (2D array), 6 (cube), else 1.
    uint32_t GetSurfacesPerMip() const;
    // The surfaces that may be streamed: the mips left after the process-wide mip skip (which
    // environment, toon and SDF types ignore, and which always leaves one), times surfaces per mip.
    uint32_t GetNumStreamableSurfaces() const;
    static void SetMipSkip(int32_t skip);
    static int32_t GetMipSkip();
    // The render thread's frame counter, advanced once per frame it processes.
    static void AdvanceRenderFrameCounter();
    static uint32_t GetRenderFrameCounter();

    // Streaming (render thread, or any thread that flushed it). The request forms ask for the
    // surfaces of the mips down to level of detail `lod` (required up to floor(lod + 0.5),
    // requested up to floor(lod + 1)), for optional ones only, or for all. False when a read
    // could not be started.
    bool RequestSurfaces(uint32_t required, uint32_t requested, bool raisePriority);
    bool RequestSurfacesForLOD(float lod);
    bool RequestOptionalSurfaces(float lod);
    bool RequestAllSurfaces();
    // Issues the next read of regions toward the wanted surfaces.
    bool StartStreaming();
    // Loads every streamable surface now, on the calling thread.
    void FinishStreaming();
    // Completes the read in flight now.
    void WaitForStreaming();
    bool HasPendingRead() const { return mpStreamingCall != nullptr; }
    bool HasPayloadStream() const { return mpRegionStream != nullptr; }
    // Nothing left to stream: no payload (or regions), or every streamable surface is loaded.
    bool IsFullyStreamed() const;
    // No width, height or format is known yet.
    bool HasNoShape() const { return mWidth == 0 || mHeight == 0 || mSurfaceFormat < 0; }
    bool IsStreamingComplete() const;
    // Frames wait no longer for this texture: its required surfaces are in, or it streams no more.
    bool HasRequiredSurfaces() const { return mpRegionStream == nullptr || mNumSurfacesLoaded >= mNumSurfacesRequired; }
    void SetStreamingMark(int32_t frames) { mStreamingMark = int32_t(GetRenderFrameCounter()) + frames; }
    int32_t GetStreamingMark() const { return mStreamingMark; }
    // Asks the frame for every surface; only marks the texture used when nothing streams.
    void MarkUsed(RenderFrame& frame);
    // The main-thread step: without a render thread, works off the global requests and the
    // finished reads that the render thread would otherwise take.
    static void UpdateAll();

    // Loaded textures keep a window on their payload; this reads it whole into
    // mPendingPixelData (simple pictures made resident on the main thread, tools). False when
    // the window cannot be read.
    bool LoadPendingPixels();
    bool HasPixelData() const { return !mPendingPixelData.empty() || mpRegionStream != nullptr; }

    // Surface access for callers outside streaming: waits for or finishes streaming first; a
    // second lock, a mip that is not allocated or a failed platform lock gives false.
    using K3Texture_DX11::Lock;
    using K3Texture_DX11::Unlock;
    bool LockSurface(K3TextureLockResult* pResult, const K3TextureLockParams& params, bool needCompleteData);
    void UnlockSurface(K3TextureLockResult* pResult);
    bool IsSurfaceLocked() const { return mbLocked; }

    std::atomic<int32_t> mFrameRequestCount{0};   // requests queued in frames
    std::atomic<int32_t> mGlobalRequestCount{0};  // entries in the global request list

    // Stored members beside those of the texture base.
    int32_t mVersion = 0;
    EnumPlatformType mPlatform;
    String mImportName;
    float mImportScale = 1.0f;
    ToolProps mToolProps;
    int32_t mType = 15;  // eTxStandard
    RenderSwizzleParams mSwizzle;
    float mSpecularGlossExponent = 8.0f;
    float mHDRLightmapScale = 6.0f;
    float mToonGradientCutoff = -1.0f;
    int32_t mAlphaMode = -1;
    int32_t mColorMode = -1;
    Vector2 mUVOffset{0.0f, 0.0f};
    Vector2 mUVScale{1.0f, 1.0f};
    DCArray<Symbol> mArrayFrameNames;
    DCArray<K3ToonGradientRegion> mToonRegions;
    // The region headers in stored order, and the regions' bytes back to back for textures
    // built in code or read whole (LoadPendingPixels).
    DCArray<RegionStreamHeader> mRegionHeaders;
    std::vector<uint8_t> mPendingPixelData;
    std::vector<AuxiliaryData> mAuxData;

    // Streaming state.
    Ptr<MetaStreamStorage> mpRegionStream;  // the payload window; null once streaming ended
    Ptr<DeferredCall> mpStreamingCall;      // the read in flight
    int32_t mRegionsLoaded = 0;
    int32_t mRegionsRequested = 0;
    int32_t mStreamingMark = -1;
    int64_t mBytesStreamed = 0;
    float mStreamingPriority = 0.0f;
    // Callbacks run once when the texture's deletion is announced (NotifyDeleted), so that
    // geometry drawing with it can let go; the same pair is added once.
    using DeletionCallback = void (*)(K3Texture* texture, void* user);
    void AddDeletionCallback(DeletionCallback callback, void* user);
    void RemoveDeletionCallback(DeletionCallback callback, void* user);
    int32_t GetDeletionCallbackCount() const { return int32_t(mDeletionCallbacks.size()); }
    void OnDeleted() override;
    // The texture is about to be destroyed: its holders hear of it first.
    void OnDestroyRequested() override { OnDeleted(); }
    std::vector<std::pair<DeletionCallback, void*>> mDeletionCallbacks;

    // The memory category that the stored texture type gives.
    static int32_t GetMemoryCategoryForType(int32_t type);

private:
    friend class K3TextureReadJob;
    static void OnStreamingReadDone(void* user);
    // Lets the payload window go: every streamable surface is in, or streaming failed.
    void EndStreaming();
    // Copies the read regions into their surfaces; false when a lock failed.
    bool CopyReadRegions(const uint8_t* bytes, uint64_t size);

    bool mbLocked = false;
};

KV_META_STRUCT_NAME(RenderSwizzleParams)
KV_META_STRUCT_NAME(K3ToonGradientRegion)
KV_META_CLASS_NAME(K3Texture)
KV_META_STRUCT_NAME(K3Texture::StreamHeader)
KV_META_STRUCT_NAME(K3Texture::RegionStreamHeader)
KV_META_STRUCT_NAME(K3Texture::AuxiliaryData)
KV_META_DECLARE_TYPE(RenderSwizzleParams)
KV_META_DECLARE_TYPE(K3ToonGradientRegion)
KV_META_DECLARE_TYPE(K3Texture)
KV_META_DECLARE_TYPE(K3Texture::StreamHeader)
KV_META_DECLARE_TYPE(K3Texture::RegionStreamHeader)
KV_META_DECLARE_TYPE(K3Texture::AuxiliaryData)
