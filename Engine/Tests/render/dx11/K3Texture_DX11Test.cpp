/*
 * Checks texture format arithmetic and the texture class against a headless device, so creation,
 * views, wrapping and locking can be tested by asking the device what it holds. The tests that
 * need a device open a fixture first, then make textures in scopes inside it. Leaving a scope runs
 * the texture destructors, and several tests then compare the device's live object count with the
 * one object that remains while the fixture is alive. A texture that kept a resource or view would
 * raise that count.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory/KVAllocator.h"
#include "gpu/HeadlessDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/texture/SurfaceFormatInfo.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Owns the device and brackets the platform context's lifetime. Declare it before any texture in a
// test: locals are destroyed in reverse order, so the textures then go while the device and
// context still exist.
struct TextureFixture {
    HeadlessDevice device;
    GFXPlatformContext_DX11* context;

    TextureFixture() {
        BuildSurfaceFormatTable();
        context = GFXPlatformContext_DX11::Create(&device);
    }
    // The destructor body runs before the members are destroyed, so the context goes before the
    // device it was created with.
    ~TextureFixture() { GFXPlatformContext_DX11::Destroy(); }
};

// Each description asks for sRGB gamma. The view tests depend on this: it is why RGBA8 gives an
// sRGB view when one is wanted.
K3TextureCreateDesc Desc2D(int32_t format, uint16_t width, uint16_t height, uint16_t mips,
                           int32_t usage = eResourceUsage_Static) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = format;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mMipCount = mips;
    desc.mUsage = usage;
    desc.mGamma = eSurfaceGamma_sRGB;
    return desc;
}

// An allocator whose allocations fail.
class FailingAllocator final : public KVAllocator {
public:
    // Null makes a lock that needs memory take its failure path.
    void* Alloc(int32_t, uint32_t) override { return nullptr; }
    void Free(void*) override {}
};

// An allocator over the C heap.
class HeapAllocator final : public KVAllocator {
public:
    void* Alloc(int32_t size, uint32_t alignment) override {
        // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 20
        // bytes at alignment 16 become (20 + 15) / 16 * 16 = 32. The alignment must not be zero,
        // since it is the divisor.
        return std::aligned_alloc(alignment, (size_t(size) + alignment - 1) / alignment * alignment);
    }
    void Free(void* block) override { std::free(block); }
};

}  // namespace

TEST(SurfaceFormatInfo, BlockGeometryAndMemorySizes) {
    struct Row {
        int32_t mFormat, mBlockWidth, mBlockHeight, mBitsPerBlock, mBitsPerPixel, mMinBytes;
    };
    // Bits per pixel are the block's bits spread over its area: PVRTC2 has 64 / (8 * 4) = 2. The
    // minimum is one block for the DXT rows but 32 bytes, four blocks, for the PVRTC rows. Formats
    // with no bits still report a 1x1 block and a minimum of 1 byte, so these two values stay
    // non-zero.
    const Row rows[] = {
        {eSurface_L8, 1, 1, 8, 8, 1},          {eSurface_RGB565, 1, 1, 16, 16, 2},
        {eSurface_RGBA8, 1, 1, 32, 32, 4},     {144, 1, 1, 32, 32, 4},
        {eSurface_RGBA16F, 1, 1, 64, 64, 8},   {eSurface_RGBA32F, 1, 1, 128, 128, 16},
        {eSurface_DXT1, 4, 4, 64, 4, 8},       {eSurface_DXT5, 4, 4, 128, 8, 16},
        {eSurface_PVRTC2, 8, 4, 64, 2, 32},    {eSurface_PVRTC4a, 4, 4, 64, 4, 32},
        {96, 4, 4, 64, 4, 8},                  {14, 1, 1, 0, 0, 1},
        {eSurface_Unknown, 1, 1, 0, 0, 1},
    };
    for (const Row& r : rows) {
        const K3SurfaceFormatInfo info = GetSurfaceFormatInfo(r.mFormat);
        // The format number is streamed into each check because all rows share these lines;
        // without it a failure would not tell which row broke.
        EXPECT_EQ(info.mBlockWidth, r.mBlockWidth) << r.mFormat;
        EXPECT_EQ(info.mBlockHeight, r.mBlockHeight) << r.mFormat;
        EXPECT_EQ(info.mBitsPerBlock, r.mBitsPerBlock) << r.mFormat;
        EXPECT_EQ(info.mBitsPerPixel, r.mBitsPerPixel) << r.mFormat;
        EXPECT_EQ(info.mMinBytes, r.mMinBytes) << r.mFormat;
    }
    // A 256x256 DXT1 chain books 7 mips (down to the 4x4 block) at 4 bits per pixel.
    uint64_t dxt1 = 0;
    // Half a byte per pixel gives 32768 bytes for the 256 level and 8 for the 4x4 level, 43688 in
    // total. The mip count of 0 passed below stands for this whole chain.
    for (uint32_t size = 256; size >= 4; size /= 2)
        dxt1 += uint64_t(size) * size / 2;
    EXPECT_EQ(ComputeTextureMemorySize(eTextureLayout_2D, eSurface_DXT1, 256, 256, 1, 1, 0), dxt1);
    // Ten mips are asked for, but a 4x4 texture has only three levels (4x4, 2x2, 1x1), so the
    // surplus must add nothing: 64 + 16 + 4 = 84 bytes.
    EXPECT_EQ(ComputeTextureMemorySize(eTextureLayout_2D, eSurface_RGBA8, 4, 4, 1, 1, 10), 64u + 16 + 4);
    EXPECT_EQ(ComputeTextureMemorySize(eTextureLayout_Cube, eSurface_RGBA8, 4, 4, 1, 1, 1), 6u * 64);
    // The array size counts whole cubes, so 2 cubes are 12 faces of 64 bytes.
    EXPECT_EQ(ComputeTextureMemorySize(eTextureLayout_CubeArray, eSurface_RGBA8, 4, 4, 1, 2, 1), 12u * 64);
}

TEST(K3Texture_DX11, CreationSizesMipsAndSubresources) {
    TextureFixture f;
    { // A 30x30 DXT5 texture is created 32x32.
        K3Texture texture;
        ASSERT_TRUE(texture.Create(Desc2D(eSurface_DXT5, 30, 30, 1)));
        GpuTextureDesc desc;
        ASSERT_TRUE(f.device.GetTextureDesc(texture.GetResource(), &desc));
        EXPECT_EQ(desc.mWidth, 32u);
        EXPECT_EQ(desc.mHeight, 32u);
        // The resource is typeless so that views can choose between the linear and sRGB forms of
        // the format.
        EXPECT_EQ(desc.mFormat, GpuFormat::eBC3_Typeless);
        EXPECT_EQ(texture.mMemory.mUsage, 10);
        // The booked size follows the rounded dimensions: 8 x 8 blocks of 16 bytes are 1024 bytes,
        // where 30 x 30 pixels at one byte each would be 900.
        EXPECT_EQ(texture.mMemory.mBytes, 32u * 32);
        EXPECT_EQ(texture.mNumSurfacesLoaded, 1u);
    }
    { // 10 mips with 3 skipped: 7 allocated; mip 5 of slice 0 is subresource 2, of slice 2 16.
        K3Texture texture;
        // CreateResource works from the texture's own fields, so they are filled in by hand before
        // the call.
        texture.mWidth = texture.mHeight = 512;
        texture.mNumMipLevels = 10;
        texture.mArraySize = 3;
        texture.mTextureLayout = eTextureLayout_2DArray;
        texture.mSurfaceFormat = eSurface_RGBA8;
        ASSERT_TRUE(texture.CreateResource(nullptr, 3));
        EXPECT_EQ(texture.mNumMipLevelsAllocated, 7u);
        // Mips are numbered as in the full chain, and the skipped ones are subtracted: 5 - 3 = 2.
        // Each further slice adds the 7 allocated mips, so slice 2 gives 2 + 2 * 7 = 16.
        EXPECT_EQ(texture.GetSubresource(5, 0), 2u);
        EXPECT_EQ(texture.GetSubresource(5, 2), 16u);
        // A key from mip 2 with every mip asks for 7 mips from mip 2, which is refused.
        K3TextureViewKey key;
        key.mFirstMip = 2;
        key.mSliceCount = 3;
        EXPECT_FALSE(texture.GetShaderResourceView(&f.device, key, false));
        // A refused request must not leave an empty entry in the cache.
        EXPECT_EQ(texture.GetViewCount(), 0);
        key.mFirstMip = 0;
        EXPECT_TRUE(texture.GetShaderResourceView(&f.device, key, false));
    }
    { // Formats without a device format cannot be created.
        // The capture has to exist before the call whose message it checks.
        ConsoleCapture console;
        K3Texture texture;
        EXPECT_FALSE(texture.Create(Desc2D(eSurface_BC7, 16, 16, 1)));
        EXPECT_TRUE(console.Contains("cannot be created"));
    }
    { // Face and slice counts by layout.
        K3Texture cube;
        cube.mTextureLayout = eTextureLayout_CubeArray;
        cube.mArraySize = 2;
        EXPECT_EQ(cube.GetFaceCount(), 12u);
        EXPECT_EQ(cube.GetSliceCount(), 2u);
        cube.mTextureLayout = eTextureLayout_3D;
        cube.mDepth = 8;
        // The array size is still 2 here; a 3D texture ignores it and takes its slices from the
        // depth.
        EXPECT_EQ(cube.GetFaceCount(), 1u);
        EXPECT_EQ(cube.GetSliceCount(), 8u);
    }
    // The textures above are out of scope by now, so all the memory they booked must have been
    // given back.
    EXPECT_EQ(f.context->GetAccounting().mTotal.load(), 0);
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);
}

TEST(K3Texture_DX11, ViewsAreCachedByRequest) {
    TextureFixture f;
    { // RG16F has no sRGB target: a wanted sRGB view is linear and shared with the plain one.
        K3Texture texture;
        ASSERT_TRUE(texture.Create(Desc2D(eSurface_RG16F, 8, 8, 1)));
        const K3TextureViewKey key;
        const GpuShaderView a = texture.GetShaderResourceView(&f.device, key, true);
        EXPECT_TRUE(a);
        // Both requests resolve to the same linear format, so they must return the same handle and
        // share one cache entry.
        EXPECT_EQ(texture.GetShaderResourceView(&f.device, key, false), a);
        EXPECT_EQ(texture.GetViewCount(), 1);
        // A static texture has no target or unordered views.
        EXPECT_FALSE(texture.GetRenderTargetView(&f.device, 0, 0, false));
        EXPECT_FALSE(texture.GetUnorderedAccessView(&f.device, key));
    }
    { // RGBA8 with sRGB gamma: two views, sRGB and linear.
        K3Texture texture;
        ASSERT_TRUE(texture.Create(Desc2D(eSurface_RGBA8, 8, 8, 1, eResourceUsage_RenderTarget)));
        const K3TextureViewKey key;
        const GpuShaderView srgb = texture.GetShaderResourceView(&f.device, key, true);
        const GpuShaderView linear = texture.GetShaderResourceView(&f.device, key, false);
        EXPECT_NE(srgb, linear);
        GpuViewDesc desc;
        ASSERT_TRUE(f.device.GetViewDesc(srgb, &desc));
        EXPECT_EQ(desc.mFormat, GpuFormat::eRGBA8_UNorm_sRGB);
        K3TextureViewKey linearKey;
        linearKey.mFlags = eViewFlag_Linear;
        // The linear flag overrides the wanted sRGB. The flag is also part of the request, so this
        // view gets an entry of its own beside the plain linear one.
        EXPECT_NE(texture.GetShaderResourceView(&f.device, linearKey, true), srgb);
        const GpuTargetView target = texture.GetRenderTargetView(&f.device, 0, 0, true);
        EXPECT_TRUE(target);
        EXPECT_EQ(texture.GetRenderTargetView(&f.device, 0, 0, true), target);
        EXPECT_TRUE(texture.GetUnorderedAccessView(&f.device, key));
        // The five are the sRGB view, the linear view, the flagged linear view, the target view
        // and the unordered view. The repeated target request adds none.
        EXPECT_EQ(texture.GetViewCount(), 5);
    }
    { // Depth formats: the alternate view of DepthStencil32 shows the stencil; DepthPCF24's
      // alternate is its normal view.
        K3Texture depth;
        ASSERT_TRUE(depth.Create(Desc2D(eSurface_DepthStencil32, 8, 8, 1, eResourceUsage_RenderTarget)));
        K3TextureViewKey key;
        key.mFlags = eViewFlag_Alternate;
        GpuViewDesc desc;
        ASSERT_TRUE(f.device.GetViewDesc(depth.GetShaderResourceView(&f.device, key, false), &desc));
        EXPECT_EQ(desc.mFormat, GpuFormat::eX24_Typeless_G8_UInt);
        EXPECT_TRUE(depth.GetDepthStencilView(&f.device, 0, 0));
        K3Texture pcf;
        ASSERT_TRUE(pcf.Create(Desc2D(eSurface_DepthPCF24, 8, 8, 1, eResourceUsage_RenderTarget)));
        ASSERT_TRUE(f.device.GetViewDesc(pcf.GetShaderResourceView(&f.device, key, false), &desc));
        EXPECT_EQ(desc.mFormat, GpuFormat::eR24_UNorm_X8_Typeless);
    }
    { // Re-creating the resource drops the views of the old one.
        K3Texture texture;
        ASSERT_TRUE(texture.Create(Desc2D(eSurface_RGBA8, 8, 8, 1)));
        const GpuShaderView old = texture.GetShaderResourceView(&f.device, K3TextureViewKey{}, false);
        ASSERT_TRUE(texture.CreateResource(nullptr, 0));
        EXPECT_EQ(texture.GetViewCount(), 0);
        EXPECT_FALSE(f.device.IsAlive(old));
        const GpuShaderView fresh = texture.GetShaderResourceView(&f.device, K3TextureViewKey{}, false);
        // Checking the resource behind the view proves it was built on the new one, which
        // comparing handles alone would not show.
        EXPECT_EQ(f.device.GetViewResource(fresh), GpuObjectId(texture.GetResource()));
        // Taking another texture's resource takes its views; the other is left empty.
        K3Texture other;
        other.TakeResourceFrom(texture);
        EXPECT_FALSE(texture.HasResource());
        EXPECT_EQ(texture.GetViewCount(), 0);
        EXPECT_EQ(other.GetViewCount(), 1);
    }
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);
}

// A wrapped device texture (a swap chain's buffer) takes the surface format its device format
// converts to, as texture files name them: R16 and R8 are luminance, D24 is Depth24, and the
// sRGB back buffer is ARGB8.
TEST(K3Texture_DX11, WrappedTexturesTakeTheirFormatFromTheDeviceFormat) {
    TextureFixture f;
    // One device format, the bind flag it is created with and the surface format the wrapper
    // should report.
    struct Case {
        GpuFormat mFormat;
        uint32_t mBind;
        int32_t mSurface;
    };
    const Case cases[] = {
        {GpuFormat::eBGRA8_UNorm_sRGB, eGpuBind_RenderTarget, eSurface_ARGB8},
        {GpuFormat::eRGBA8_UNorm, eGpuBind_RenderTarget, eSurface_RGBA8},
        {GpuFormat::eR16_UNorm, eGpuBind_ShaderResource, eSurface_L16},
        {GpuFormat::eR8_UNorm, eGpuBind_ShaderResource, eSurface_L8},
        {GpuFormat::eD24_UNorm_S8_UInt, eGpuBind_DepthStencil, eSurface_Depth24},
        {GpuFormat::eD16_UNorm, eGpuBind_DepthStencil, eSurface_Depth16},
    };
    for (const Case& c : cases) {
        GpuTextureDesc desc;
        desc.mWidth = 16;
        desc.mHeight = 8;
        desc.mFormat = c.mFormat;
        desc.mBindFlags = c.mBind;
        const GpuTexture made = f.device.CreateTexture(desc, nullptr);
        ASSERT_TRUE(made) << int(c.mFormat);
        {
            // The wrapper has its own scope so that it is gone before the test releases the device
            // texture it made. The live count after the loop shows that neither side kept a
            // reference.
            K3Texture texture;
            texture.WrapTexture2D(made);
            EXPECT_EQ(texture.mSurfaceFormat, c.mSurface) << int(c.mFormat);
            EXPECT_EQ(texture.mWidth, 16u);
            EXPECT_EQ(texture.mCreationMode, 2);
            // The usage is render target for every case, including those bound only as shader
            // resources or depth.
            EXPECT_EQ(texture.mResourceUsage, eResourceUsage_RenderTarget);
        }
        f.device.Release(made);
    }
    EXPECT_EQ(f.device.GetLiveObjectCount(), 1);
}

TEST(K3Texture_DX11, LocksUploadAndFail) {
    TextureFixture f;
    K3Texture texture;
    ASSERT_TRUE(texture.Create(Desc2D(eSurface_RGBA8, 4, 4, 3)));
    HeapAllocator heap;
    K3TextureLockParams params;
    params.mpAllocator = &heap;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mMipIndex = 1;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult result;
    ASSERT_TRUE(texture.Lock(&result, params));
    // Mip 1 of a 4x4 texture is 2x2, so a row is 2 * 4 = 8 bytes and the slice 16, exactly what
    // the fill below writes.
    EXPECT_EQ(result.mRowPitch, 8u);
    EXPECT_EQ(result.mSlicePitch, 16u);
    EXPECT_EQ(result.mBlocksPerRow, 2u);
    std::memset(result.mpData, 0x5A, 16);
    texture.Unlock(&result);
    // The bytes reach the device during Unlock because upload was requested. With a single slice,
    // subresource 1 is mip 1.
    EXPECT_EQ(f.device.ReadSubresource(texture.GetResource(), 1), std::vector<uint8_t>(16, 0x5A));
    { // A failed allocation answers false.
        FailingAllocator failing;
        // Only the allocator changes; the mip and upload settings are those of the lock that
        // succeeded.
        params.mpAllocator = &failing;
        ConsoleCapture console;
        EXPECT_FALSE(texture.Lock(&result, params));
        EXPECT_EQ(result.mpData, nullptr);
    }
    { // A staging texture is mapped; a failed map answers false.
        K3Texture staging;
        ASSERT_TRUE(staging.Create(Desc2D(eSurface_RGBA8, 4, 4, 1, eResourceUsage_System)));
        // No allocator is set, because the pointer comes from mapping the staging texture itself.
        K3TextureLockParams map;
        map.mSurfaceFormat = eSurface_RGBA8;
        ASSERT_TRUE(staging.Lock(&result, map));
        EXPECT_TRUE(result.mbMapped);
        EXPECT_EQ(result.mRowPitch, 16u);
        staging.Unlock(&result);
        // The same lock succeeded just above, so the failure below comes from the map alone.
        f.device.FailNextMaps(1);
        ConsoleCapture console;
        EXPECT_FALSE(staging.Lock(&result, map));
        EXPECT_TRUE(console.Contains("could not be mapped"));
    }
    // The failures provoked above must not show up as calls the device refused.
    EXPECT_EQ(f.device.GetRefusedCount(), 0);
}
