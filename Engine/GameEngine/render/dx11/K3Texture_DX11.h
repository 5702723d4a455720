#pragma once
// A texture's device half: the device resource (a 2D or 3D texture) and four caches of views
// on it. Each view is made on first request and kept until the resource is released; the
// getters hand out borrowed handles.
#include <cstdint>
#include <vector>

#include "gpu/GpuTypes.h"
#include "render/texture/K3TextureBase.h"

class GpuDevice;
class KVAllocator;

// Flags of a view key.
enum eTextureViewFlags : uint8_t {
    eViewFlag_Linear = 1u << 0,     // never the sRGB format
    eViewFlag_Alternate = 1u << 1,  // the alternate format (the stencil of depth formats)
};

// Which part of a texture a shader or unordered view shows; compared as one 64-bit value.
struct K3TextureViewKey {
    uint16_t mFirstSlice = 0;   // first cube of a cube array
    uint16_t mSliceCount = 1;   // cubes of a cube array; the depth range of a volume's unordered view
    uint8_t mFlags = 0;
    uint8_t mSpare = 0;
    uint8_t mFirstMip = 0;
    uint8_t mMipCount = 255;

    uint64_t GetValue() const;
};
static_assert(sizeof(K3TextureViewKey) == 8);

// What a texture is made from.
struct K3TextureCreateDesc {
    int32_t mMemoryCategory = 0;  // 0: chosen by the texture
    int32_t mLayout = eTextureLayout_2D;
    int32_t mSurfaceFormat = -1;
    int32_t mGamma = eSurfaceGamma_Unknown;
    int32_t mMultisample = eSurfaceMultisample_None;
    int32_t mUsage = eResourceUsage_Static;
    int32_t mCreationMode = 0;
    uint16_t mWidth = 0, mHeight = 0, mDepth = 1, mArraySize = 1, mMipCount = 1;
    uint8_t mbTypedFormat = 0;    // make the resource in the shader view format
    uint8_t mbUninitialised = 0;  // no first contents (not zeroed): the maker clears what it reads
};

struct K3TextureLockParams {
    KVAllocator* mpAllocator = nullptr;  // null: the default allocator
    int32_t mSurfaceFormat = -1;
    uint32_t mMipIndex = 0;              // in the full chain
    uint32_t mFace = 0;                  // face or array slice
    uint8_t mbCallerSuppliesData = 0;
    uint8_t mbUploadOnUnlock = 0;
    uint8_t mCallerFlag = 0;
    // The block starts with the surface's contents (a texture the CPU cannot map is read
    // through a staging copy); otherwise a block lock starts uninitialised.
    uint8_t mbReadContents = 0;
};

struct K3TextureLockResult {
    KVAllocator* mpAllocator = nullptr;
    void* mpData = nullptr;
    uint32_t mRowPitch = 0;
    uint32_t mSlicePitch = 0;
    int32_t mSurfaceFormat = -1;
    uint32_t mMipIndex = 0;
    uint32_t mArraySlice = 0;
    uint32_t mOne = 1;
    uint32_t mBlocksPerRow = 0;
    uint32_t mBlockRows = 0;
    uint32_t mDepth = 0;
    int32_t mBitsPerBlock = 0;
    uint8_t mbCallerSuppliesData = 0;
    uint8_t mbUploadOnUnlock = 0;
    uint8_t mCallerFlag = 0;
    bool mbMapped = false;  // a staging texture's subresource is mapped
    bool mbConverted = false;  // locked in another format than the texture's
};

class K3Texture_DX11 : public K3TextureBase {
public:
    struct SRView {
        GpuShaderView mView;
        uint64_t mKey = 0;
        int32_t mbSRGB = 0;
    };
    struct UAView {
        GpuUnorderedView mView;
        uint64_t mKey = 0;
    };
    struct RTView {
        GpuTargetView mView;
        uint32_t mMip = 0, mSlice = 0;
        int32_t mbSRGB = 0;
    };
    struct DSView {
        GpuDepthView mView;
        uint32_t mMip = 0, mSlice = 0;
    };

    K3Texture_DX11() = default;
    // Releases the resource and views and drops the memory record.
    ~K3Texture_DX11() override;
    // Renderer shutdown: the resource and views go before the device; the texture stays.
    void ReleaseDeviceObjects() override { ReleaseResource(); }

    uint32_t GetFaceCount() const;
    uint32_t GetSliceCount() const;
    // Change the memory record and the totals; nothing while no platform context exists.
    void SetMemoryCategory(int32_t category);
    void SetMemorySize(uint32_t bytes);

    // Copies the description into the texture and creates the resource; false on failure.
    bool CreateFromDescription(const K3TextureCreateDesc& desc);
    // Creates the resource without the largest `skip` mips; false (the texture unchanged
    // apart from losing the old resource) on failure. The old resource's views are released.
    bool CreateResource(const K3TextureCreateDesc* desc, uint32_t skip);
    // Creates the resource with the smallest `mipCount` mips when there is none.
    bool EnsureResource(uint32_t mipCount);
    void ReleaseResource();
    // Takes `other`'s resource and views; `other` is left with none.
    void TakeResourceFrom(K3Texture_DX11& other);
    // Makes a device texture (a swap chain's buffer) this texture's resource, with a
    // reference of its own.
    void WrapTexture2D(GpuTexture texture);

    GpuShaderView GetShaderResourceView(GpuDevice* device, const K3TextureViewKey& key, bool sRGB);
    GpuUnorderedView GetUnorderedAccessView(GpuDevice* device, const K3TextureViewKey& key);
    GpuTargetView GetRenderTargetView(GpuDevice* device, uint32_t mip, uint32_t slice, bool sRGB);
    GpuDepthView GetDepthStencilView(GpuDevice* device, uint32_t mip, uint32_t slice);

    // A CPU pointer to one surface: a staging texture's mapped memory, or a block of the
    // lock's allocator that Unlock uploads. A lock in another uncompressed colour format than
    // the texture's converts: the block holds (with mbReadContents) the surface's texels in
    // that format, and the upload converts them back. False when the map, the allocation,
    // the read or the conversion fails.
    bool Lock(K3TextureLockResult* pResult, const K3TextureLockParams& params);
    void Unlock(K3TextureLockResult* pResult);

    // The view key of the mips a streaming texture has loaded (the smallest ones); every
    // allocated mip when none is loaded yet or all are.
    K3TextureViewKey GetLoadedViewKey() const;

    GpuTexture GetResource() const { return mResource; }
    bool HasResource() const { return bool(mResource); }
    uint32_t GetBindFlags() const { return mBindFlags; }
    int32_t GetViewCount() const;
    // The device subresource of mip `mip` (in the full chain) of array slice `slice`.
    uint32_t GetSubresource(uint32_t mip, uint32_t slice) const;

private:
    void ReleaseViews();
    // The device description of the resource without the largest `skip` mips; false for a
    // layout it cannot have.
    bool BuildDeviceDesc(const K3TextureCreateDesc* desc, uint32_t skip, GpuTextureDesc* pOut) const;
    // Fills a block lock with the surface's contents in the lock's format; false when they
    // cannot be read.
    bool ReadSurface(K3TextureLockResult& r);
    // Writes a block lock back into the surface, converted to the texture's format.
    void WriteSurface(const K3TextureLockResult& r);

    GpuTexture mResource;
    std::vector<SRView> mShaderViews;
    std::vector<UAView> mUnorderedViews;
    std::vector<RTView> mTargetViews;
    std::vector<DSView> mDepthViews;
    uint32_t mBindFlags = 0;
};
