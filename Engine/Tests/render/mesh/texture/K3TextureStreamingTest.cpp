// Texture streaming over the headless device: surface counts, requests by level of detail,
// reads on job workers whose copies wait for the render thread's lane (the fences lag behind
// the reads), toon ramps and the other textures built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/RenderFrame.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectCache.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"
#include "support/engine/LayoutTestSupport.h"
#include "support/images/StreamedTextureSupport.h"

namespace texturestreamingtest {

class TextureStreaming : public ::testing::Test {
protected:
    void SetUp() override {
        KVAllocator::Setup();
        AsyncHeap::Create();
        BuildSurfaceFormatTable();
        mpContext = GFXPlatformContext_DX11::Create(&mDevice);
        ASSERT_NE(mpContext, nullptr);
    }
    void TearDown() override {
        K3Texture::SetMipSkip(0);
        GFXPlatformContext_DX11::Destroy();
        AsyncHeap::Destroy();
        KVAllocator::Teardown();
    }
    void StartWorkers() {
        ThreadRegistry::Initialize();
        ASSERT_TRUE(JobScheduler::Initialize(2));
        ASSERT_TRUE(DeferredCallQueue::Create());
        mbWorkers = true;
    }
    void StopWorkers() {
        if (!mbWorkers)
            return;
        DeferredCallQueue::Destroy();
        JobScheduler::Shutdown();
        mbWorkers = false;
    }
    std::vector<uint8_t> Texel(K3Texture& texture, uint32_t subresource) {
        const std::vector<uint8_t> bytes = mDevice.ReadSubresource(texture.GetResource(), subresource);
        return bytes.size() >= 4 ? std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4) : std::vector<uint8_t>{};
    }
    static std::vector<uint8_t> Colour(uint32_t mip) {
        uint8_t texel[4];
        streamedtexture::MipColour(mip, texel);
        return std::vector<uint8_t>(texel, texel + 4);
    }

    HeadlessDevice mDevice;
    GFXPlatformContext_DX11* mpContext = nullptr;
    bool mbWorkers = false;
};

TEST_F(TextureStreaming, SurfaceCountsAndMipSkip) {
    K3Texture texture;
    texture.mNumMipLevels = 4;
    texture.mTextureLayout = eTextureLayout_2D;
    texture.mArraySize = 1;
    EXPECT_EQ(texture.GetSurfacesPerMip(), 1u);
    EXPECT_EQ(texture.GetNumStreamableSurfaces(), 4u);
    K3Texture::SetMipSkip(1);
    EXPECT_EQ(texture.GetNumStreamableSurfaces(), 3u);
    texture.mType = 12;  // an environment map keeps every mip
    EXPECT_EQ(texture.GetNumStreamableSurfaces(), 4u);
    texture.mType = 15;
    K3Texture::SetMipSkip(9);  // always one mip left
    EXPECT_EQ(texture.GetNumStreamableSurfaces(), 1u);
    texture.mNumMipLevels = 1;
    EXPECT_EQ(texture.GetNumStreamableSurfaces(), 1u);
    K3Texture::SetMipSkip(0);
    texture.mTextureLayout = eTextureLayout_Cube;
    EXPECT_EQ(texture.GetSurfacesPerMip(), 6u);
    texture.mTextureLayout = eTextureLayout_CubeArray;
    texture.mArraySize = 2;
    EXPECT_EQ(texture.GetSurfacesPerMip(), 12u);
    texture.mTextureLayout = eTextureLayout_2DArray;
    EXPECT_EQ(texture.GetSurfacesPerMip(), 2u);
}

TEST_F(TextureStreaming, RequestsByLevelOfDetail) {
    K3Texture texture;
    texture.mNumMipLevels = 4;
    ASSERT_TRUE(texture.RequestSurfacesForLOD(1.4f));
    EXPECT_EQ(texture.mNumSurfacesRequired, 1u);
    EXPECT_EQ(texture.mNumSurfacesRequested, 2u);
    K3Texture optional;
    optional.mNumMipLevels = 4;
    ASSERT_TRUE(optional.RequestOptionalSurfaces(1.6f));
    EXPECT_EQ(optional.mNumSurfacesRequired, 0u);
    EXPECT_EQ(optional.mNumSurfacesRequested, 2u);
    // Counts only grow, and never past the streamable surfaces.
    ASSERT_TRUE(texture.RequestSurfacesForLOD(0.0f));
    EXPECT_EQ(texture.mNumSurfacesRequired, 1u);
    ASSERT_TRUE(texture.RequestSurfacesForLOD(-3.0f));
    ASSERT_TRUE(texture.RequestSurfacesForLOD(9.0f));
    EXPECT_EQ(texture.mNumSurfacesRequested, 4u);
    EXPECT_EQ(texture.FindArrayFrame(Symbol("any")), -1);
    texture.mArrayFrameNames.AddElement(Symbol("a"));
    texture.mArrayFrameNames.AddElement(Symbol("b"));
    EXPECT_EQ(texture.FindArrayFrame(Symbol("b")), 1);
}

TEST_F(TextureStreaming, ReadsWaitForTheRenderLaneBeforeTheyCount) {
    StartWorkers();
    {
        K3Texture texture;
        streamedtexture::Make(texture, 256, 9);
        LinearHeap heap(1 << 16);
        RenderFrame frame(heap, nullptr, 4u, 0u);
        ASSERT_TRUE(frame.RequestTexture(&texture, 1, 2.0f));
        // The request marks the texture and starts a read of the two smallest mips it needs.
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_NotReady);
        EXPECT_EQ(texture.mNumSurfacesRequired, 2u);
        EXPECT_EQ(texture.mNumSurfacesRequested, 3u);
        ASSERT_TRUE(texture.HasPendingRead());
        EXPECT_EQ(JobScheduler::Get()->Wait(texture.mpStreamingCall->GetJobs()), 0);
        // The read's completion puts the copy on the lane just after the jobs end, possibly after
        // the wait above has returned.
        ASSERT_TRUE(WaitUntil([] { return DeferredCallQueue::Get()->GetQueuedCount(1) > 0; }));
        // Read, but not copied until the render thread drains its lane: the frame still waits.
        EXPECT_EQ(texture.mNumSurfacesLoaded, 0u);
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_NotReady);
        DeferredCallQueue::Get()->Drain(1);
        EXPECT_EQ(texture.mNumSurfacesLoaded, 2u);
        EXPECT_FALSE(texture.HasPendingRead());  // the optional mip waits: marked this render frame
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_Done);
        EXPECT_EQ(Texel(texture, 8), Colour(8));  // the smallest mip is the last subresource
        // In a later render frame the optional surface streams too.
        K3Texture::AdvanceRenderFrameCounter();
        ASSERT_TRUE(texture.RequestSurfaces(0, 3, false));
        ASSERT_TRUE(texture.HasPendingRead());
        texture.WaitForStreaming();
        EXPECT_EQ(texture.mNumSurfacesLoaded, 3u);
        // Finishing loads the rest in batches of at most 64 KiB (mip 0 alone is 256 KiB).
        texture.FinishStreaming();
        EXPECT_EQ(texture.mNumSurfacesLoaded, 9u);
        EXPECT_TRUE(texture.IsStreamingComplete());
        EXPECT_FALSE(texture.HasPayloadStream());
        EXPECT_EQ(texture.mBytesStreamed, int64_t(4 * (256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 64 + 16 + 4 + 1)));
        EXPECT_EQ(Texel(texture, 0), Colour(0));
        // The views show only the loaded mips while streaming.
        EXPECT_EQ(texture.GetLoadedViewKey().mFirstMip, 0u);
    }
    StopWorkers();
}

TEST_F(TextureStreaming, FailedReadsEndStreamingAndViewsShowLoadedMips) {
    K3Texture texture;
    streamedtexture::Make(texture, 8, 4);
    // A window shorter than the regions: the read of mip 0 fails, the loaded mips stay.
    ASSERT_TRUE(texture.RequestSurfaces(3, 3, false));
    EXPECT_EQ(texture.mNumSurfacesLoaded, 3u);
    const K3TextureViewKey key = texture.GetLoadedViewKey();
    EXPECT_EQ(key.mFirstMip, 1u);
    EXPECT_EQ(key.mMipCount, 3u);
    texture.mpRegionStream = metatest::MakeStorage(metatest::Bytes(16, 0));
    texture.mBytesStreamed = 8;
    ConsoleCapture console;
    EXPECT_FALSE(texture.RequestAllSurfaces());
    EXPECT_FALSE(texture.HasPayloadStream());
    EXPECT_EQ(texture.mNumSurfacesLoaded, 3u);
    EXPECT_TRUE(texture.RequestAllSurfaces());  // nothing to stream from any more
}

TEST_F(TextureStreaming, ToonGradientsAndSimpleTextures) {
    K3Texture ramp;
    ASSERT_TRUE(ramp.FillToonGradient(Color(0.0f, 0.0f, 0.0f, 1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), 3));
    const std::vector<uint8_t> texels = mDevice.ReadSubresource(ramp.GetResource(), 0);
    ASSERT_EQ(texels.size(), 256u);
    int bands[3] = {0, 0, 0};
    for (int i = 0; i < 64; ++i)
        ++bands[texels[size_t(i) * 4] == 0 ? 0 : texels[size_t(i) * 4] == 127 ? 1 : 2];
    EXPECT_EQ(bands[0], 22);
    EXPECT_EQ(bands[1], 22);
    EXPECT_EQ(bands[2], 20);
    EXPECT_EQ(texels[63 * 4], 255);
    EXPECT_FLOAT_EQ(ramp.mToonGradientCutoff, 1.0f / 3.0f + 1.0f / 256.0f);
    EXPECT_EQ(ramp.mType, 14);
    EXPECT_EQ(ramp.mAlphaMode, 0);
    K3Texture single;
    ASSERT_TRUE(single.FillToonGradient(Color(0.2f, 0.4f, 2.0f, -1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), 1));
    const std::vector<uint8_t> one = mDevice.ReadSubresource(single.GetResource(), 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(std::vector<uint8_t>(one.begin() + i * 4, one.begin() + i * 4 + 4),
                  (std::vector<uint8_t>{51, 102, 255, 0})) << i;
    K3Texture none;
    EXPECT_FALSE(none.FillToonGradient(Color(), Color(), 0));
    EXPECT_FALSE(none.FillToonGradient(Color(), Color(), -2));
    EXPECT_FALSE(none.HasPlatformTexture());

    K3Texture solid;  // a one-colour texture has no alpha and full colour
    ASSERT_TRUE(solid.CreateSolidColor(Color(0.0f, 0.5f, 1.0f, 1.0f)));
    EXPECT_EQ(solid.mAlphaMode, 0);
    EXPECT_EQ(solid.mColorMode, 0);

    K3Texture simple;
    ASSERT_TRUE(simple.CreateSimple(16, 8, eSurface_RGBA8, 0));
    EXPECT_EQ(simple.mResourceUsage, eResourceUsage_RenderTarget);
    EXPECT_EQ(simple.mNumSurfacesLoaded, 1u);
    EXPECT_FALSE(simple.CreateSimple(0, 8, eSurface_RGBA8, 0));
    { // Mip counts: 0 is the whole chain, a larger one is limited to it; no width makes nothing.
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 8;
        desc.mHeight = 2;
        desc.mMipCount = 0;
        K3Texture chain;
        ASSERT_TRUE(chain.Create(desc));
        EXPECT_EQ(chain.mNumMipLevels, 4u);
        EXPECT_EQ(chain.mNumMipLevelsAllocated, 4u);
        EXPECT_EQ(chain.mNumSurfacesLoaded, 4u);
        desc.mMipCount = 9;
        ASSERT_TRUE(chain.Create(desc));
        EXPECT_EQ(chain.mNumMipLevels, 4u);
        desc.mWidth = 0;
        EXPECT_FALSE(chain.Create(desc));
        EXPECT_TRUE(chain.HasPlatformTexture());
        EXPECT_EQ(chain.mWidth, 8u);
        desc.mWidth = 4;
        desc.mMipCount = 1;
        desc.mUsage = eResourceUsage_System;  // complete in system memory at once
        K3Texture system;
        ASSERT_TRUE(system.Create(desc));
        EXPECT_EQ(system.GetFlags() & 0x2u, 0x2u);
    }
    // A surface is locked once at a time.
    K3TextureLockParams params;
    K3TextureLockResult first, second;
    ASSERT_TRUE(ramp.LockSurface(&first, params, false));
    EXPECT_FALSE(ramp.LockSurface(&second, params, false));
    params.mMipIndex = 1;
    ramp.UnlockSurface(&first);
    EXPECT_FALSE(ramp.LockSurface(&second, params, false));  // no such mip
}

TEST_F(TextureStreaming, CopiesAndFormatConversions) {
    K3Texture source;
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_L8;
    desc.mUsage = eResourceUsage_System;
    desc.mWidth = desc.mHeight = 4;
    desc.mMipCount = 2;
    ASSERT_TRUE(source.Create(desc));
    source.mName = "source.d3dtx";
    source.mType = 8;
    K3TextureLockParams params;
    K3TextureLockResult locked;
    ASSERT_TRUE(source.LockSurface(&locked, params, true));
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 4; ++x)
            static_cast<uint8_t*>(locked.mpData)[row * locked.mRowPitch + x] = uint8_t(row * 4 + x);
    source.UnlockSurface(&locked);
    // L8 into A8 copies the bytes as they are, one mip at most here; the description follows.
    K3Texture copy;
    ASSERT_TRUE(copy.CopyFrom(source, eSurface_A8, 1));
    EXPECT_EQ(copy.mSurfaceFormat, eSurface_A8);
    EXPECT_EQ(copy.mNumMipLevels, 1u);
    EXPECT_EQ(copy.mName, String("source.d3dtx"));
    EXPECT_EQ(copy.mType, 8);
    const std::vector<uint8_t> texels = mDevice.ReadSubresource(copy.GetResource(), 0);
    ASSERT_GE(texels.size(), 16u);
    EXPECT_EQ(texels[5], 5);
    // Luminance read as RGBA8 repeats into the colour channels, alpha full.
    K3Texture colour;
    ASSERT_TRUE(colour.CopyFrom(source, eSurface_RGBA8, 2));
    EXPECT_EQ(colour.mNumMipLevels, 2u);
    EXPECT_EQ(Texel(colour, 0), (std::vector<uint8_t>{0, 0, 0, 0xFF}));
    const std::vector<uint8_t> rgba = mDevice.ReadSubresource(colour.GetResource(), 0);
    ASSERT_GE(rgba.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 20, rgba.begin() + 24), (std::vector<uint8_t>{5, 5, 5, 0xFF}));
    // Converting to the own format changes nothing; to another, the texture takes the copy.
    EXPECT_TRUE(source.ConvertFormat(eSurface_L8));
    EXPECT_TRUE(source.ConvertFormat(eSurface_ARGB8));
    EXPECT_EQ(source.mSurfaceFormat, eSurface_ARGB8);
    EXPECT_EQ(source.mNumMipLevels, 2u);
    EXPECT_EQ(source.mName, String("source.d3dtx"));
    const std::vector<uint8_t> bgra = mDevice.ReadSubresource(source.GetResource(), 0);
    ASSERT_GE(bgra.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(bgra.begin() + 36, bgra.begin() + 40), (std::vector<uint8_t>{9, 9, 9, 0xFF}));
    // Block-compressed texels are not converted: a console line and no copy.
    {
        K3Texture packed;
        K3TextureCreateDesc bc;
        bc.mSurfaceFormat = eSurface_DXT1;
        bc.mWidth = bc.mHeight = 4;
        ASSERT_TRUE(packed.Create(bc));
        ConsoleCapture console;
        EXPECT_FALSE(packed.ConvertFormat(eSurface_RGBA8));
        EXPECT_EQ(packed.mSurfaceFormat, eSurface_DXT1);
        EXPECT_TRUE(console.Contains("cannot be copied into format 10"));
    }
    // Taking another texture's data empties it.
    K3Texture taker;
    taker.TakeDataFrom(copy);
    EXPECT_TRUE(taker.HasPlatformTexture());
    EXPECT_EQ(taker.mWidth, 4u);
    EXPECT_FALSE(copy.HasPlatformTexture());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.mSurfaceFormat, -1);
}

// A texture the CPU cannot map is read through a staging copy; a lock in another format
// converts on the way in and on the way out.
TEST_F(TextureStreaming, ConvertingLocksAndCopiesOfGpuTextures) {
    K3Texture source;
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = 2;
    desc.mHeight = 1;
    ASSERT_TRUE(source.Create(desc));
    source.mName = "gpu.d3dtx";
    source.mAlphaMode = 2;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_L8;
    params.mbUploadOnUnlock = 1;
    K3TextureLockResult locked;
    ASSERT_TRUE(source.LockSurface(&locked, params, true));
    EXPECT_EQ(locked.mRowPitch, 2u);
    static_cast<uint8_t*>(locked.mpData)[0] = 0x40;
    static_cast<uint8_t*>(locked.mpData)[1] = 0xC0;
    source.UnlockSurface(&locked);
    EXPECT_EQ(mDevice.ReadSubresource(source.GetResource(), 0),
              (std::vector<uint8_t>{0x40, 0x40, 0x40, 0xFF, 0xC0, 0xC0, 0xC0, 0xFF}));
    params.mSurfaceFormat = eSurface_ARGB4;
    params.mbUploadOnUnlock = 0;
    params.mbReadContents = 1;
    ASSERT_TRUE(source.LockSurface(&locked, params, true));
    EXPECT_EQ(static_cast<uint8_t*>(locked.mpData)[2], 0xBB);  // second texel: g 11, b 11
    EXPECT_EQ(static_cast<uint8_t*>(locked.mpData)[3], 0xFB);  // a 15, r 11
    source.UnlockSurface(&locked);

    const K3Texture copy(source);
    EXPECT_EQ(copy.mSurfaceFormat, eSurface_RGBA8);
    EXPECT_EQ(copy.mAlphaMode, 2);
    EXPECT_EQ(copy.mName, String("gpu.d3dtx"));
    EXPECT_NE(copy.GetResource(), source.GetResource());
    EXPECT_EQ(mDevice.ReadSubresource(copy.GetResource(), 0), mDevice.ReadSubresource(source.GetResource(), 0));
    K3Texture assigned;
    ASSERT_TRUE(assigned.CreateSolidColor(Color(0.0f, 0.0f, 1.0f, 1.0f)));
    assigned = copy;
    EXPECT_EQ(assigned.mWidth, 2u);
    EXPECT_EQ(mDevice.ReadSubresource(assigned.GetResource(), 0), mDevice.ReadSubresource(source.GetResource(), 0));
}

// A texture made in code has its pixels on the GPU only: they are read back to be written.
TEST_F(TextureStreaming, ATextureMadeInCodeIsWrittenFromItsGpuSurfaces) {
    Meta_RegisterIntrinsicSerialize();
    auto* solid = new K3Texture;
    ASSERT_TRUE(solid->CreateSolidColor(Color(1.0f, 0.0f, 0.0f, 1.0f)));
    const layouttest::StreamImage image = layouttest::WriteImage(*solid);
    const layouttest::Bytes headers = metatest::ByteWriter()
                                          .I32(1).I32(0).I32(4)                         // stream header
                                          .I32(0).I32(0).I32(1).I32(4).I32(4).I32(4)    // its one region
                                          .Get();
    ASSERT_GE(image.mMain.size(), headers.size());
    EXPECT_EQ(layouttest::Bytes(image.mMain.end() - ptrdiff_t(headers.size()), image.mMain.end()), headers);
    ASSERT_GE(image.mRest.size(), 4u);
    EXPECT_EQ(layouttest::Bytes(image.mRest.end() - 4, image.mRest.end()), (layouttest::Bytes{255, 0, 0, 255}));
    EXPECT_EQ(solid->mRegionHeaders.GetSize(), 0);  // the GPU texture stays the only copy
    K3RenderResource::Destroy(solid);
}

namespace {
void CountDeletion(K3Texture*, void* user) { ++*static_cast<int*>(user); }
}  // namespace

// Holders keep plain pointers: they hear of a texture's end once, whichever way it goes.
TEST_F(TextureStreaming, HoldersHearOnceOfATextureThatGoes) {
    int heard = 0;
    auto* texture = new K3Texture;
    texture->AddDeletionCallback(&CountDeletion, &heard);
    K3RenderResource::Destroy(texture);  // no render thread: deleted at once
    EXPECT_EQ(heard, 1);
    auto* announced = new K3Texture;
    announced->AddDeletionCallback(&CountDeletion, &heard);
    announced->OnDestroyRequested();  // what a destruction asked for while a render thread runs does first
    EXPECT_EQ(heard, 2);
    delete announced;
    EXPECT_EQ(heard, 2);
}

TEST_F(TextureStreaming, TextureQualityUnloadsTexturesNothingHolds) {
    ASSERT_TRUE(HandleObjectCache::Create());
    {
        auto* idle = new K3Texture;
        auto* used = new K3Texture;
        used->RaiseLastUsed(1000000);
        HandleBase a = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("idle.d3dtx")), idle,
                                                                 GetTypeDescription<K3Texture>());
        HandleBase b = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("used.d3dtx")), used,
                                                                 GetTypeDescription<K3Texture>());
        const int32_t quality = RenderDevice::GetTextureQuality();
        RenderDevice::SetTextureQuality(quality);  // unchanged: nothing happens
        EXPECT_NE(a.GetHandleObjectInfo()->PeekHandleObject(), nullptr);
        RenderDevice::SetTextureQuality(quality + 1);
        EXPECT_EQ(RenderDevice::GetTextureQuality(), quality + 1);
        EXPECT_EQ(a.GetHandleObjectInfo()->PeekHandleObject(), nullptr);
        EXPECT_EQ(b.GetHandleObjectInfo()->PeekHandleObject(), used);
        RenderDevice::SetTextureQuality(quality);
    }
    HandleObjectCache::Destroy();
}

}  // namespace texturestreamingtest
