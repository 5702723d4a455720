/*
 * Creates, reads, writes and releases a texture's device resource, and builds views on it the
 * first time they are asked for. CreateFromDescription, CreateResource and EnsureResource meet in
 * BuildDeviceDesc, which turns the texture's fields and a count of skipped top mips into a device
 * description. The view getters depend on the bind flags kept from that step and look in their own
 * cache before asking the device. Lock hands out either mapped staging memory or an allocated
 * block, and Unlock with the same result uploads and frees it, so the resource must stay the same
 * between the two calls. Mip numbers passed to Lock count from the full chain, and GetSubresource
 * shifts them to the mips the resource really has.
 */
#include "render/dx11/K3Texture_DX11.h"

#include <algorithm>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/memory/KVAllocator.h"
#include "gpu/GpuDevice.h"
#include "render/device/DXGIFormat.h"
#include "render/device/SurfaceConversion.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

namespace {

GpuDevice* TextureDevice() {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    // Null while no platform context exists. Callers then create nothing, and the release
    // functions merely forget their handles.
    return context != nullptr ? context->GetDevice() : nullptr;
}

// The six device formats of a surface format.
struct DeviceFormats {
    GpuFormat mResource, mView, mTarget, mSRGBView, mSRGBTarget, mAlternate;
};

// The shader and unordered views use mView, while render target and depth views use mTarget. A
// getter finds out whether a format has an sRGB or alternate variant by comparing these members,
// so equal entries mean there is none.
DeviceFormats GetDeviceFormats(int32_t surfaceFormat) {
    const SurfaceFormatRow& row = GetSurfaceFormatRow(surfaceFormat);
    return {GpuFormatFromDXGI(row.mResource), GpuFormatFromDXGI(row.mView),     GpuFormatFromDXGI(row.mTarget),
            GpuFormatFromDXGI(row.mSRGBView), GpuFormatFromDXGI(row.mSRGBTarget), GpuFormatFromDXGI(row.mAlternate)};
}

uint32_t SampleCount(int32_t multisample) {
    // The shift treats the enum value as the power of two of the sample count: a value of 2 gives
    // 4 samples. Values outside the range count as single-sampled.
    return multisample >= eSurfaceMultisample_2x && multisample <= eSurfaceMultisample_16x ? 1u << multisample : 1u;
}

// Both ends are inclusive. These formats get a depth-stencil binding instead of a render target or
// unordered one, and ReadSurface refuses to read them back.
bool IsDepthFormat(int32_t format) {
    return format >= 48 && format <= 54;
}

uint32_t RoundUp(uint32_t value, uint32_t multiple) {
    // Works for multiples that are not powers of two: 25 with multiple 4 gives (25 + 3) / 4 * 4 =
    // 28. A multiple of 0 or 1 leaves the value alone, which also keeps the division away from
    // zero.
    return multiple > 1 ? (value + multiple - 1) / multiple * multiple : value;
}

// A cached view matching `match`, or a new one made by `make` and appended.
template <class Record, class Handle, class Match, class Make>
Handle FindOrMakeView(std::vector<Record>& cache, Match match, Make make) {
    // A linear search over the views made so far. The handle returned still belongs to the cache,
    // so callers must not release it.
    for (const Record& record : cache)
        if (match(record))
            return record.mView;
    Record record;
    // A failed creation is not cached, so the next request tries the device again.
    if (!make(&record))
        return Handle{};
    // Capacity grows from 0 to 4 and then doubles. Growth may move the records, so no pointer to
    // one may be kept across a call; the handle itself is returned by value.
    if (cache.capacity() == cache.size())
        cache.reserve(std::max<size_t>(4, cache.size() * 2));
    cache.push_back(record);
    return record.mView;
}

}  // namespace

uint64_t K3TextureViewKey::GetValue() const {
    uint64_t value;
    // Copies all eight bytes, including mSpare, so two keys are equal only if the spare byte
    // matches too. The copy avoids reading the struct through a pointer of another type.
    std::memcpy(&value, this, sizeof(value));
    return value;
}

K3Texture_DX11::~K3Texture_DX11() {
    // The views and the resource go before the memory record is dropped, so the record lasts as
    // long as the memory it accounts for.
    ReleaseResource();
    GFXPlatform::AccountRelease(GFXPlatform::GetAccounting(), mMemory);
}

K3TextureViewKey K3Texture_DX11::GetLoadedViewKey() const {
    // The defaults, first mip 0 and count 255, stand for the whole chain, because
    // GetShaderResourceView cuts the count down to the allocated mips.
    K3TextureViewKey key;
    // A texture read whole sees every slice of an array (every cube of a cube array).
    if (mTextureLayout == eTextureLayout_2DArray || mTextureLayout == eTextureLayout_CubeArray)
        key.mSliceCount = uint16_t(std::max<uint32_t>(mArraySize, 1u));
    // mNumSurfacesLoaded counts every face of every mip, so dividing by the faces gives whole
    // mips: 24 loaded surfaces of a cube are 4 mips. The max guards against an array size of zero.
    const uint32_t loadedMips = mNumSurfacesLoaded / std::max(1u, GetFaceCount());
    if (loadedMips > 0 && loadedMips < mNumMipLevelsAllocated) {
        // The loaded mips are the smallest ones, at the end of the chain: with 10 allocated and 4
        // loaded the view starts at mip 6 and shows 4.
        key.mFirstMip = uint8_t(mNumMipLevelsAllocated - loadedMips);
        key.mMipCount = uint8_t(loadedMips);
    }
    return key;
}

// The number of surfaces in one mip level. A cube array counts single faces here, so 2 cubes give
// 12, whereas GetSliceCount gives 2 for the same texture.
uint32_t K3Texture_DX11::GetFaceCount() const {
    switch (mTextureLayout) {
        case eTextureLayout_Cube: return 6;
        case eTextureLayout_2DArray: return mArraySize;
        case eTextureLayout_CubeArray: return 6 * mArraySize;
        default: return 1;
    }
}

uint32_t K3Texture_DX11::GetSliceCount() const {
    switch (mTextureLayout) {
        // This is the depth of the largest mip; smaller mips of a volume have fewer slices.
        case eTextureLayout_3D: return mDepth;
        case eTextureLayout_2DArray:
        case eTextureLayout_CubeArray: return mArraySize;
        default: return 1;
    }
}

void K3Texture_DX11::SetMemoryCategory(int32_t category) {
    if (GFXPlatformContext_DX11::Get() != nullptr)
        GFXPlatform::AccountSetUsage(GFXPlatform::GetAccounting(), mMemory, category);
}

void K3Texture_DX11::SetMemorySize(uint32_t bytes) {
    if (GFXPlatformContext_DX11::Get() != nullptr)
        GFXPlatform::AccountSetBytes(GFXPlatform::GetAccounting(), mMemory, bytes);
}

bool K3Texture_DX11::CreateFromDescription(const K3TextureCreateDesc& desc) {
    mTextureLayout = desc.mLayout;
    mSurfaceFormat = desc.mSurfaceFormat;
    mSurfaceGamma = desc.mGamma;
    mSurfaceMultisample = desc.mMultisample;
    mResourceUsage = desc.mUsage;
    mCreationMode = desc.mCreationMode;
    mWidth = desc.mWidth;
    mHeight = desc.mHeight;
    mDepth = desc.mDepth;
    mArraySize = desc.mArraySize;
    mNumMipLevels = desc.mMipCount;
    // The copied fields remain when creation fails, so EnsureResource can try again later.
    // mbTypedFormat and mbUninitialised are not stored, and a resource made that way does not get
    // them.
    return CreateResource(&desc, 0);
}

bool K3Texture_DX11::CreateResource(const K3TextureCreateDesc* desc, uint32_t skip) {
    GpuTextureDesc gpu;
    // The description is built before anything is released, so a bad layout or too large a skip
    // leaves the old resource and its views in place.
    if (!BuildDeviceDesc(desc, skip, &gpu))
        return false;

    // The old resource goes, and its views and allocated mip count with it: a view must never
    // show a resource the texture no longer holds, nor a lock reach mips it lacks.
    ReleaseResource();
    if (gpu.mFormat == GpuFormat::eUnknown) {
        ConsolePrintf("Texture '%s': surface format %d cannot be created\n", mName.c_str(), mSurfaceFormat);
        return false;
    }
    GpuDevice* device = TextureDevice();
    if (device == nullptr)
        return false;
    // No initial data is passed; contents arrive later, for instance through Lock and Unlock.
    mResource = device->CreateTexture(gpu, nullptr);
    if (!mResource)
        return false;
    // Set only once the resource exists. GetSubresource and the shader view limits count from this
    // number, which is smaller than mNumMipLevels when mips were skipped.
    mNumMipLevelsAllocated = gpu.mMipLevels;
    mBindFlags = gpu.mBindFlags;
    // The size is computed in 64 bits and capped, since the memory record takes 32 bits and a
    // plain cast would wrap a huge texture to a small number.
    SetMemorySize(uint32_t(std::min<uint64_t>(UINT32_MAX, ComputeTextureMemorySize(mTextureLayout, mSurfaceFormat, gpu.mWidth,
                                                                                     gpu.mHeight, gpu.mDepth, mArraySize,
                                                                                     mNumMipLevelsAllocated))));
    return true;
}

bool K3Texture_DX11::BuildDeviceDesc(const K3TextureCreateDesc* desc, uint32_t skip, GpuTextureDesc* pOut) const {
    const bool is3D = mTextureLayout == eTextureLayout_3D;
    // Skipping every mip is refused, so at least one level is left and the subtraction for
    // mMipLevels below cannot wrap.
    if (mTextureLayout < eTextureLayout_2D || mTextureLayout > eTextureLayout_CubeArray || skip >= mNumMipLevels)
        return false;
    GpuTextureDesc& gpu = *pOut;
    gpu = {};
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(mSurfaceFormat);
    const DeviceFormats formats = GetDeviceFormats(mSurfaceFormat);
    gpu.mDimension = is3D ? GpuTextureDimension::e3D : GpuTextureDimension::e2D;
    // The size is that of the first mip kept, rounded up to whole blocks because Direct3D 11 wants
    // the top level of a block-compressed texture to be a multiple of the block size. A width of
    // 100 with 2 mips skipped is 25, which becomes 28 for blocks of 4.
    gpu.mWidth = RoundUp(std::max(1u, mWidth >> skip), uint32_t(info.mBlockWidth));
    gpu.mHeight = RoundUp(std::max(1u, mHeight >> skip), uint32_t(info.mBlockHeight));
    gpu.mDepth = is3D ? std::max(1u, mDepth >> skip) : 1;
    gpu.mSampleCount = is3D ? 1 : SampleCount(mSurfaceMultisample);
    gpu.mMipLevels = mNumMipLevels - skip;
    GpuDevice* device = TextureDevice();
    // Compute textures share this branch but get no render target binding. Either usage gets a
    // depth-stencil binding when the format is a depth format.
    if (mResourceUsage == eResourceUsage_RenderTarget || mResourceUsage == eResourceUsage_Compute) {
        if (IsDepthFormat(mSurfaceFormat)) {
            gpu.mBindFlags = eGpuBind_DepthStencil | eGpuBind_ShaderResource;
        } else {
            gpu.mBindFlags = eGpuBind_ShaderResource;
            if (mResourceUsage == eResourceUsage_RenderTarget)
                gpu.mBindFlags |= eGpuBind_RenderTarget;
            // Unordered access is added only for single-sampled textures whose view format the
            // device supports for it. Otherwise the flag stays off and GetUnorderedAccessView
            // returns an empty handle.
            if (gpu.mSampleCount == 1 && device != nullptr && device->SupportsTypedUnorderedAccess(formats.mView))
                gpu.mBindFlags |= eGpuBind_UnorderedAccess;
        }
    } else if (mResourceUsage == eResourceUsage_System) {
        // A staging texture cannot be bound to the pipeline, so it keeps no bind flags and every
        // view getter returns an empty handle for it. In exchange the CPU can map it.
        gpu.mUsage = GpuUsage::eStaging;
        gpu.mCpuAccess = eGpuCpu_Read | eGpuCpu_Write;
    } else {
        gpu.mBindFlags = eGpuBind_ShaderResource;
    }
    // The resource format normally has to allow views in several formats, such as linear and sRGB.
    // mbTypedFormat fixes the resource to the shader view format instead.
    gpu.mFormat = desc != nullptr && desc->mbTypedFormat ? formats.mView : formats.mResource;
    // The device counts faces, not cubes, so a cube array of 4 has 24 slices. Volumes keep the
    // default array size, as their slices are in mDepth.
    if (mTextureLayout == eTextureLayout_2DArray)
        gpu.mArraySize = mArraySize;
    else if (mTextureLayout == eTextureLayout_Cube || mTextureLayout == eTextureLayout_CubeArray)
        gpu.mArraySize = 6 * (mTextureLayout == eTextureLayout_Cube ? 1 : mArraySize);
    if (mTextureLayout == eTextureLayout_Cube || mTextureLayout == eTextureLayout_CubeArray)
        gpu.mFlags |= eGpuResource_Cube;
    if (desc != nullptr && desc->mbUninitialised && gpu.mUsage == GpuUsage::eDefault)
        gpu.mFlags |= eGpuResource_Uninitialised;
    return true;
}

bool K3Texture_DX11::EnsureResource(uint32_t mipCount) {
    // An existing resource is kept even if it has a different number of mips. With 10 mips in the
    // chain, a mipCount of 4 skips the 6 largest; 0 or more than the chain creates nothing.
    if (!mResource && mipCount > 0 && mipCount <= mNumMipLevels)
        CreateResource(nullptr, mNumMipLevels - mipCount);
    return HasResource();
}

void K3Texture_DX11::ReleaseViews() {
    GpuDevice* device = TextureDevice();
    // Without a device the handles are only forgotten. The caches are cleared either way, so no
    // getter can return a view of a released resource.
    if (device != nullptr) {
        for (const SRView& v : mShaderViews)
            device->Release(v.mView);
        for (const UAView& v : mUnorderedViews)
            device->Release(v.mView);
        for (const RTView& v : mTargetViews)
            device->Release(v.mView);
        for (const DSView& v : mDepthViews)
            device->Release(v.mView);
    }
    mShaderViews.clear();
    mUnorderedViews.clear();
    mTargetViews.clear();
    mDepthViews.clear();
}

void K3Texture_DX11::ReleaseResource() {
    ReleaseViews();
    if (mResource)
        if (GpuDevice* device = TextureDevice())
            device->Release(mResource);
    mResource = {};
    // Zero bind flags make all four view getters return early, so none of them asks for a view of
    // a null resource.
    mBindFlags = 0;
    mNumMipLevelsAllocated = 0;
}

void K3Texture_DX11::TakeResourceFrom(K3Texture_DX11& other) {
    // After this the texture holds null handles and empty caches, so the swaps pass ownership over
    // without changing any reference count.
    ReleaseResource();
    std::swap(mResource, other.mResource);
    std::swap(mBindFlags, other.mBindFlags);
    mShaderViews.swap(other.mShaderViews);
    mUnorderedViews.swap(other.mUnorderedViews);
    mTargetViews.swap(other.mTargetViews);
    mDepthViews.swap(other.mDepthViews);
}

void K3Texture_DX11::WrapTexture2D(GpuTexture texture) {
    GpuDevice* device = TextureDevice();
    GpuTextureDesc desc;
    if (device == nullptr || !device->GetTextureDesc(texture, &desc))
        return;
    // Wrapping the texture already held takes no second reference. For a new one, the reference is
    // added before the old resource is released.
    if (texture != mResource) {
        device->AddRef(texture);
        device->Release(mResource);
        mResource = texture;
    }
    mBindFlags = desc.mBindFlags;
    mSurfaceFormat = SurfaceFormatFromDXGI(DXGIFormatFromGpu(desc.mFormat));
    switch (desc.mSampleCount) {
        case 2: mSurfaceMultisample = eSurfaceMultisample_2x; break;
        case 4: mSurfaceMultisample = eSurfaceMultisample_4x; break;
        case 8: mSurfaceMultisample = eSurfaceMultisample_8x; break;
        case 16: mSurfaceMultisample = eSurfaceMultisample_16x; break;
        default: mSurfaceMultisample = eSurfaceMultisample_None; break;
    }
    mWidth = desc.mWidth;
    mHeight = desc.mHeight;
    mArraySize = desc.mArraySize;
    mNumMipLevels = mNumMipLevelsAllocated = desc.mMipLevels;
    // Every mip counts as loaded, so GetLoadedViewKey describes the whole chain and not a streamed
    // part of it.
    mNumSurfacesRequested = mNumSurfacesRequired = mNumSurfacesLoaded = desc.mMipLevels;
    mCreationMode = 2;
    mResourceUsage = eResourceUsage_RenderTarget;
    mTextureLayout = eTextureLayout_2D;
    mSurfaceGamma = eSurfaceGamma_sRGB;
    mDepth = 1;
}

GpuShaderView K3Texture_DX11::GetShaderResourceView(GpuDevice* device, const K3TextureViewKey& key, bool sRGB) {
    if (device == nullptr || (mBindFlags & eGpuBind_ShaderResource) == 0)
        return {};
    const DeviceFormats formats = GetDeviceFormats(mSurfaceFormat);
    // A range past the allocated mips is the device's to refuse. The first mip is limited by
    // the allocated chain, not by the mip count: a streaming key starts past its own count
    // (first = allocated - loaded), and limiting it by the count would show unloaded mips.
    const uint32_t mipCount = std::min<uint32_t>(mNumMipLevelsAllocated, key.mMipCount);
    const uint32_t firstMip = std::min<uint32_t>(mNumMipLevelsAllocated, key.mFirstMip);
    // The result of these tests, not the caller's request, goes into the cache record. Asking for
    // sRGB on a format without an sRGB variant therefore finds the same view as a linear request.
    const int32_t useSRGB = sRGB && !(key.mFlags & eViewFlag_Linear) && formats.mTarget != formats.mSRGBTarget &&
                            mSurfaceGamma == eSurfaceGamma_sRGB;
    const uint64_t value = key.GetValue();
    return FindOrMakeView<SRView, GpuShaderView>(
        mShaderViews, [&](const SRView& v) { return v.mKey == value && v.mbSRGB == useSRGB; },
        [&](SRView* pOut) {
            GpuViewDesc view;
            // The alternate format wins over sRGB when the key asks for it and the format has one;
            // if it has none, the flag has no effect on the format.
            view.mFormat = (key.mFlags & eViewFlag_Alternate) && formats.mAlternate != formats.mView ? formats.mAlternate
                           : useSRGB                                                                 ? formats.mSRGBView
                                                                                                     : formats.mView;
            view.mFirstMip = firstMip;
            view.mMipCount = mipCount;
            const bool multisampled = mSurfaceMultisample != eSurfaceMultisample_None;
            switch (mTextureLayout) {
                case eTextureLayout_Cube: view.mDimension = GpuViewDimension::eTextureCube; break;
                case eTextureLayout_CubeArray:
                    view.mDimension = GpuViewDimension::eTextureCubeArray;
                    // The key counts cubes and the device counts faces: first cube 2 with a count
                    // of 1 becomes faces 12 to 17.
                    view.mFirstSlice = 6u * key.mFirstSlice;
                    view.mSliceCount = 6u * key.mSliceCount;
                    break;
                case eTextureLayout_3D: view.mDimension = GpuViewDimension::eTexture3D; break;
                case eTextureLayout_2DArray:
                    view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2DArray;
                    view.mFirstSlice = key.mFirstSlice;
                    view.mSliceCount = key.mSliceCount;
                    break;
                default: view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2D; break;
            }
            pOut->mView = device->CreateShaderView(mResource, &view);
            pOut->mKey = value;
            pOut->mbSRGB = useSRGB;
            return bool(pOut->mView);
        });
}

GpuUnorderedView K3Texture_DX11::GetUnorderedAccessView(GpuDevice* device, const K3TextureViewKey& key) {
    if (device == nullptr || (mBindFlags & eGpuBind_UnorderedAccess) == 0)
        return {};
    const DeviceFormats formats = GetDeviceFormats(mSurfaceFormat);
    const uint64_t value = key.GetValue();
    // The whole key is compared, so keys that differ only in mMipCount get separate records,
    // although the view shows the single mip mFirstMip.
    return FindOrMakeView<UAView, GpuUnorderedView>(
        mUnorderedViews, [&](const UAView& v) { return v.mKey == value; },
        [&](UAView* pOut) {
            GpuViewDesc view;
            view.mFormat = (key.mFlags & eViewFlag_Alternate) && formats.mAlternate != formats.mView ? formats.mAlternate
                                                                                                     : formats.mView;
            view.mFirstMip = key.mFirstMip;
            // Cubes and cube arrays are shown as plain 2D arrays, so the key's slices are single
            // faces here, not multiplied by 6 as in the shader view. For a volume they are a range
            // of depth slices.
            view.mDimension = mTextureLayout == eTextureLayout_3D   ? GpuViewDimension::eTexture3D
                              : mTextureLayout == eTextureLayout_2D ? GpuViewDimension::eTexture2D
                                                                    : GpuViewDimension::eTexture2DArray;
            if (mTextureLayout != eTextureLayout_2D) {
                view.mFirstSlice = key.mFirstSlice;
                view.mSliceCount = key.mSliceCount;
            }
            pOut->mView = device->CreateUnorderedView(mResource, &view);
            pOut->mKey = value;
            return bool(pOut->mView);
        });
}

GpuTargetView K3Texture_DX11::GetRenderTargetView(GpuDevice* device, uint32_t mip, uint32_t slice, bool sRGB) {
    // Depth formats never get the render target flag in BuildDeviceDesc, so they are turned away
    // here and go through GetDepthStencilView.
    if (device == nullptr || (mBindFlags & eGpuBind_RenderTarget) == 0 || mTextureLayout == eTextureLayout_3D)
        return {};
    const DeviceFormats formats = GetDeviceFormats(mSurfaceFormat);
    const int32_t useSRGB = sRGB && formats.mTarget != formats.mSRGBTarget && mSurfaceGamma == eSurfaceGamma_sRGB;
    return FindOrMakeView<RTView, GpuTargetView>(
        mTargetViews, [&](const RTView& v) { return v.mMip == mip && v.mSlice == slice && v.mbSRGB == useSRGB; },
        [&](RTView* pOut) {
            GpuViewDesc view;
            view.mFormat = useSRGB ? formats.mSRGBTarget : formats.mTarget;
            const bool multisampled = mSurfaceMultisample != eSurfaceMultisample_None;
            if (mTextureLayout == eTextureLayout_2D) {
                view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2D;
                // A multisampled texture has a single mip in Direct3D, so the view takes mip 0.
                // The record still holds the requested mip, which is what the next lookup
                // compares.
                view.mFirstMip = multisampled ? 0 : mip;
            } else {
                view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2DArray;
                view.mFirstMip = multisampled ? 0 : mip;
                // One view covers one slice, so drawing to another cube face or array element
                // needs its own view and cache record.
                view.mFirstSlice = slice;
                view.mSliceCount = 1;
            }
            pOut->mView = device->CreateTargetView(mResource, &view);
            pOut->mMip = mip;
            pOut->mSlice = slice;
            pOut->mbSRGB = useSRGB;
            return bool(pOut->mView);
        });
}

GpuDepthView K3Texture_DX11::GetDepthStencilView(GpuDevice* device, uint32_t mip, uint32_t slice) {
    // Volume textures have no depth views.
    if (device == nullptr || (mBindFlags & eGpuBind_DepthStencil) == 0 || mTextureLayout == eTextureLayout_3D)
        return {};
    const DeviceFormats formats = GetDeviceFormats(mSurfaceFormat);
    return FindOrMakeView<DSView, GpuDepthView>(
        mDepthViews, [&](const DSView& v) { return v.mMip == mip && v.mSlice == slice; },
        [&](DSView* pOut) {
            GpuViewDesc view;
            // Depth views use the target format, while shader reads of the same resource go
            // through the view format.
            view.mFormat = formats.mTarget;
            const bool multisampled = mSurfaceMultisample != eSurfaceMultisample_None;
            view.mFirstMip = multisampled ? 0 : mip;
            if (mTextureLayout == eTextureLayout_2D) {
                view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2D;
            } else {
                view.mDimension = multisampled ? GpuViewDimension::eTexture2DMS : GpuViewDimension::eTexture2DArray;
                view.mFirstSlice = slice;
                view.mSliceCount = 1;
            }
            pOut->mView = device->CreateDepthView(mResource, &view);
            pOut->mMip = mip;
            pOut->mSlice = slice;
            return bool(pOut->mView);
        });
}

int32_t K3Texture_DX11::GetViewCount() const {
    return int32_t(mShaderViews.size() + mUnorderedViews.size() + mTargetViews.size() + mDepthViews.size());
}

uint32_t K3Texture_DX11::GetSubresource(uint32_t mip, uint32_t slice) const {
    // Removes the skipped mips, then counts a full set of mips per slice. With 10 mips in the
    // chain and 7 allocated, mip 5 of slice 2 is (5 - 3) + 2 * 7 = 16. A mip below the first
    // allocated one would wrap around, so callers must not pass one.
    return (mip - (mNumMipLevels - mNumMipLevelsAllocated)) + slice * mNumMipLevelsAllocated;
}

bool K3Texture_DX11::Lock(K3TextureLockResult* pResult, const K3TextureLockParams& params) {
    const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(params.mSurfaceFormat);
    const uint32_t m = params.mMipIndex;
    const uint32_t width = std::max(1u, mWidth >> m), height = std::max(1u, mHeight >> m);
    K3TextureLockResult& r = *pResult;
    r = {};
    r.mSurfaceFormat = params.mSurfaceFormat;
    r.mMipIndex = m;
    r.mbCallerSuppliesData = params.mbCallerSuppliesData;
    r.mbUploadOnUnlock = params.mbUploadOnUnlock;
    r.mCallerFlag = params.mCallerFlag;
    // Counts blocks of the lock's format, not the texture's. A 5-texel-wide mip with blocks of 4
    // takes 2 blocks, and an uncompressed format has one block per texel.
    r.mBlocksPerRow = std::max(1u, (width + uint32_t(info.mBlockWidth) - 1) / uint32_t(info.mBlockWidth));
    r.mBlockRows = (height + uint32_t(info.mBlockHeight) - 1) / uint32_t(info.mBlockHeight);
    r.mDepth = std::max(1u, mDepth >> m);
    r.mBitsPerBlock = info.mBitsPerBlock;
    // Outside cubes and arrays the face is ignored, so a stray value cannot select a subresource
    // that does not exist.
    r.mArraySlice = mTextureLayout == eTextureLayout_Cube || mArraySize > 1 ? params.mFace : 0;
    r.mbConverted = params.mSurfaceFormat != mSurfaceFormat;
    if (r.mbConverted && !CanConvertSurfaceFormat(mSurfaceFormat, params.mSurfaceFormat)) {
        ConsolePrintf("Texture '%s': format %d cannot be locked as format %d\n", mName.c_str(), mSurfaceFormat,
                      params.mSurfaceFormat);
        return false;
    }
    // Only a staging texture locked in its own format is mapped directly. This comes before the
    // mbCallerSuppliesData test, so such a lock gives mapped memory even when that flag is set.
    if (mResourceUsage == eResourceUsage_System && !r.mbConverted) {
        GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
        GpuContext* gpu = context != nullptr ? context->GetGpuContext() : nullptr;
        GpuMapped mapped;
        if (gpu == nullptr || gpu->Map(mResource, GetSubresource(m, r.mArraySlice), GpuMapMode::eReadWrite, &mapped) != GpuResult::eOk) {
            ConsolePrintf("Texture '%s': mip %u could not be mapped\n", mName.c_str(), m);
            return false;
        }
        r.mpData = mapped.mpData;
        r.mRowPitch = mapped.mRowPitch;
        r.mSlicePitch = mapped.mSlicePitch;
        r.mbMapped = true;
        return true;
    }
    // Data pointer, pitches and allocator stay empty. The caller fills in the pointer and pitches
    // before Unlock, which uploads from them and frees nothing because no allocator is set.
    if (params.mbCallerSuppliesData)
        return true;
    // Rows are packed and rounded up to whole bytes: 2 blocks of 64 bits give (128 + 7) / 8 = 16.
    r.mRowPitch = (uint32_t(info.mBitsPerBlock) * r.mBlocksPerRow + 7) / 8;
    r.mSlicePitch = r.mRowPitch * r.mBlockRows;
    r.mpAllocator = params.mpAllocator != nullptr ? params.mpAllocator : KVAllocator::GetDefault();
    const uint64_t bytes = uint64_t(r.mSlicePitch) * r.mDepth;
    // The allocator takes a signed 32-bit size, so a larger block is refused here and takes the
    // same failure path as running out of memory.
    r.mpData = bytes <= INT32_MAX && r.mpAllocator != nullptr ? r.mpAllocator->Alloc(int32_t(bytes), 16) : nullptr;
    if (r.mpData == nullptr) {
        ConsolePrintf("Texture '%s': no memory for %llu bytes of mip %u\n", mName.c_str(), (unsigned long long)bytes, m);
        r.mpAllocator = nullptr;
        return false;
    }
    if (params.mbReadContents && !ReadSurface(r)) {
        // The block is freed and the result reset, so a failed lock leaves no pointer behind for
        // Unlock to upload or free again.
        r.mpAllocator->Free(r.mpData);
        r = {};
        return false;
    }
    return true;
}

void K3Texture_DX11::Unlock(K3TextureLockResult* pResult) {
    K3TextureLockResult& r = *pResult;
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    GpuContext* gpu = context != nullptr ? context->GetGpuContext() : nullptr;
    const uint32_t subresource = GetSubresource(r.mMipIndex, r.mArraySlice);
    if (r.mbMapped) {
        if (gpu != nullptr)
            gpu->Unmap(mResource, subresource);
        r.mbMapped = false;
    } else if (r.mbUploadOnUnlock && r.mpData != nullptr && gpu != nullptr && mResource) {
        // A staging texture is written through a map and a converted block needs its texels
        // changed back, so both go through WriteSurface. Anything else is uploaded straight from
        // the block with its own pitches.
        if (r.mbConverted || mResourceUsage == eResourceUsage_System)
            WriteSurface(r);
        else
            gpu->UpdateSubresource(mResource, subresource, nullptr, r.mpData, r.mRowPitch, r.mSlicePitch);
    }
    // The block is freed right after the upload call, which therefore must have taken its copy of
    // the data by then. Mapped and caller-supplied memory has no allocator and is not freed.
    if (r.mpAllocator != nullptr && r.mpData != nullptr)
        r.mpAllocator->Free(r.mpData);
    // Clearing the pointer means a second Unlock with this result neither uploads nor frees
    // anything.
    r.mpData = nullptr;
    r.mpAllocator = nullptr;
}

namespace {

// Rows of one surface from one layout into another: converted texel by texel when the formats
// differ, else `rowBytes` bytes per row.
void CopySurfaceRows(int32_t from, const uint8_t* src, uint32_t srcPitch, uint32_t srcSlicePitch, int32_t to,
                     uint8_t* dst, uint32_t dstPitch, uint32_t dstSlicePitch, const K3TextureLockResult& r) {
    // Used only when both formats are equal, in which case the lock's bits per block are also the
    // texture's.
    const uint32_t rowBytes = (uint32_t(r.mBitsPerBlock) * r.mBlocksPerRow + 7) / 8;
    for (uint32_t slice = 0; slice < r.mDepth; ++slice) {
        const uint8_t* in = src + size_t(slice) * srcSlicePitch;
        uint8_t* out = dst + size_t(slice) * dstSlicePitch;
        if (from == to) {
            for (uint32_t row = 0; row < r.mBlockRows; ++row)
                std::memcpy(out + size_t(row) * dstPitch, in + size_t(row) * srcPitch, std::min({rowBytes, srcPitch, dstPitch}));
        } else {
            ConvertSurfaceRows(from, in, srcPitch, to, out, dstPitch, r.mBlocksPerRow, r.mBlockRows);
        }
    }
}

}  // namespace

bool K3Texture_DX11::ReadSurface(K3TextureLockResult& r) {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    GpuContext* gpu = context != nullptr ? context->GetGpuContext() : nullptr;
    GpuDevice* device = TextureDevice();
    if (gpu == nullptr || device == nullptr || !mResource)
        return false;
    // Only a staging texture maps for reading: any other is copied into one first.
    GpuTexture staging;
    GpuObjectId readable = mResource;
    // A staging resource is already readable and is mapped as it is, without a copy.
    if (mResourceUsage != eResourceUsage_System) {
        GpuTextureDesc desc;
        if (SampleCount(mSurfaceMultisample) > 1 || IsDepthFormat(mSurfaceFormat) ||
            !BuildDeviceDesc(nullptr, mNumMipLevels - mNumMipLevelsAllocated, &desc)) {
            ConsolePrintf("Texture '%s': its surfaces cannot be read back\n", mName.c_str());
            return false;
        }
        desc.mUsage = GpuUsage::eStaging;
        // Staging textures may not carry bind flags, so those from the live texture's usage are
        // cleared. The array size stays, which keeps each face at the same subresource number.
        desc.mBindFlags = eGpuBind_None;
        desc.mCpuAccess = eGpuCpu_Read;
        desc.mFlags = eGpuResource_None;
        staging = device->CreateTexture(desc, nullptr);
        if (!staging) {
            ConsolePrintf("Texture '%s': no staging copy to read from\n", mName.c_str());
            return false;
        }
        // Copies every mip and slice even though one surface is read, so reading many surfaces one
        // lock at a time is costly.
        gpu->CopyResource(staging, mResource);
        readable = staging;
    }
    const uint32_t subresource = GetSubresource(r.mMipIndex, r.mArraySlice);
    GpuMapped mapped;
    const bool ok = gpu->Map(readable, subresource, GpuMapMode::eRead, &mapped) == GpuResult::eOk;
    if (ok) {
        CopySurfaceRows(mSurfaceFormat, static_cast<const uint8_t*>(mapped.mpData), mapped.mRowPitch,
                        mapped.mSlicePitch, r.mSurfaceFormat, static_cast<uint8_t*>(r.mpData), r.mRowPitch,
                        r.mSlicePitch, r);
        gpu->Unmap(readable, subresource);
    } else {
        ConsolePrintf("Texture '%s': mip %u could not be read\n", mName.c_str(), r.mMipIndex);
    }
    // Reached whether or not the map worked, so the temporary copy is released on both paths.
    if (staging)
        device->Release(staging);
    return ok;
}

void K3Texture_DX11::WriteSurface(const K3TextureLockResult& r) {
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Get();
    GpuContext* gpu = context != nullptr ? context->GetGpuContext() : nullptr;
    const uint32_t subresource = GetSubresource(r.mMipIndex, r.mArraySlice);
    const K3SurfaceFormatInfo own = GetSurfaceFormatInfo(mSurfaceFormat);
    // Pitches in the texture's own format, while those in `r` belong to the lock's format. The
    // block counts are shared, which works because conversion is between uncompressed formats.
    const uint32_t pitch = (uint32_t(own.mBitsPerBlock) * r.mBlocksPerRow + 7) / 8, slicePitch = pitch * r.mBlockRows;
    const auto* data = static_cast<const uint8_t*>(r.mpData);
    if (mResourceUsage == eResourceUsage_System) {
        GpuMapped mapped;
        // Unlock has already checked that a context exists, so `gpu` is used without a test; any
        // new caller must check it as well.
        if (gpu->Map(mResource, subresource, GpuMapMode::eReadWrite, &mapped) != GpuResult::eOk) {
            ConsolePrintf("Texture '%s': mip %u could not be mapped\n", mName.c_str(), r.mMipIndex);
            return;
        }
        CopySurfaceRows(r.mSurfaceFormat, data, r.mRowPitch, r.mSlicePitch, mSurfaceFormat,
                        static_cast<uint8_t*>(mapped.mpData), mapped.mRowPitch, mapped.mSlicePitch, r);
        gpu->Unmap(mResource, subresource);
        return;
    }
    // UpdateSubresource needs texels in the texture's format, so they are converted into a packed
    // temporary first. It holds every depth slice of the mip, slicePitch bytes apart.
    std::vector<uint8_t> converted(size_t(slicePitch) * r.mDepth);
    CopySurfaceRows(r.mSurfaceFormat, data, r.mRowPitch, r.mSlicePitch, mSurfaceFormat, converted.data(), pitch,
                    slicePitch, r);
    gpu->UpdateSubresource(mResource, subresource, nullptr, converted.data(), pitch, slicePitch);
}
