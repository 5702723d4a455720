#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/K3RenderResource.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/device/TestDeviceFactory.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/K3RenderTargetSet.h"
#include "render/target/RenderTargetPool.h"
#include "render/target/RenderTargetTable.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// A headless device with its swap chain and platform context, as the renderer runs.
class RenderTargetTest : public testing::Test {
protected:
    void SetUp() override {
        BuildSurfaceFormatTable();
        RenderDevice::SetDeviceFactory(&MakeTestDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 320, 200));
    }
    void TearDown() override {
        RenderTargetPool::DestroyAll();
        RenderDevice::ResetTargets();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        TestDevice() = nullptr;
    }

    static K3Texture* MakeTarget(int32_t format, uint16_t width, uint16_t height) {
        auto* texture = new K3Texture;
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = format;
        desc.mWidth = width;
        desc.mHeight = height;
        desc.mUsage = eResourceUsage_RenderTarget;
        EXPECT_TRUE(texture->Create(desc));
        return texture;
    }
};

}  // namespace

TEST(K3RenderTargetConstantID, TableAndSizes) {
    BuildRenderTargetTable(1);
    const K3RenderTargetConstantEntry* blur = GetRenderTargetEntry(eRenderTargetID_OutlineBlur3x);
    ASSERT_NE(blur, nullptr);
    EXPECT_STREQ(blur->mpName, "eRenderTargetID_OutlineBlur3x");
    uint32_t w = 0, h = 0;
    GetRenderTargetEntrySize(blur, 1920, 1080, 1.0f, 0, &w, &h);
    EXPECT_EQ(w, 120u);
    EXPECT_EQ(h, 67u);
    GetRenderTargetEntrySize(GetRenderTargetEntry(eRenderTargetID_NewDofFarH2x), 1920, 1080, 1.0f, 0, &w, &h);
    EXPECT_EQ(w, 480u);  // a quarter wide, half high
    EXPECT_EQ(h, 540u);
    GetRenderTargetEntrySize(GetRenderTargetEntry(eRenderTargetID_BackBuffer), 1920, 1080, 0.5f, 2, &w, &h);
    EXPECT_EQ(w, 240u);
    EXPECT_EQ(h, 135u);
    EXPECT_EQ(GetRenderTargetEntry(eRenderTargetID_LinearDepth)->mUsage, 11);
    EXPECT_EQ(GetRenderTargetEntry(16)->mUsage, 11);
    EXPECT_EQ(GetRenderTargetEntry(eRenderTargetID_BackBufferHDR)->mUsage, 2);  // no HDR capability
    EXPECT_EQ(GetRenderTargetEntry(eRenderTargetID_BackBufferHDR)->mPairedID, 1);
    EXPECT_EQ(GetRenderTargetEntry(eRenderTargetID_BackBufferQuarter)->mClear.mColor[3], 1.0f);
    EXPECT_EQ(GetRenderTargetEntry(43)->mMSAAType, 2);
    EXPECT_STREQ(GetRenderTargetEntry(43)->mpName, "(K3RenderTargetConstantID)(eRenderTargetID_Lines_1x + msaaTypeId)");
    EXPECT_EQ(GetRenderTargetEntry(46), nullptr);
    BuildRenderTargetTable(0);
    EXPECT_EQ(GetRenderTargetEntry(eRenderTargetID_LinearDepth)->mUsage, 12);
    EXPECT_EQ(GetRenderTargetEntry(16)->mUsage, 1);
    EXPECT_STREQ(GetRenderTargetUsageName(22), "eRenderTargetUsage_DepthStencil");
    EXPECT_STREQ(GetRenderTargetUsageName(11), "Unknown");
    EXPECT_STREQ(GetRenderTargetUsageName(-1), "eRenderTargetUsage_Unused");
    K3RenderTargetIDSet ids;
    ids.Init(5, 1, 0);
    ids.SetDepth(3);
    EXPECT_EQ(ids.mColor[0].mID, 5);
    EXPECT_EQ(ids.mColor[1].mID, -1);
    EXPECT_EQ(ids.mDepth.mID, 3);
}

TEST_F(RenderTargetTest, SetsTakeTheLargestSizeAndBindWithTheirRules) {
    K3Texture* color = MakeTarget(eSurface_RGBA8, 64, 32);
    K3Texture* small = MakeTarget(eSurface_RGBA8, 16, 8);
    K3Texture* depth = MakeTarget(eSurface_DepthStencil32, 64, 32);
    K3RenderTargetSet set(color, 1, 0);
    EXPECT_EQ(set.mWidth, 32);
    EXPECT_EQ(set.mHeight, 16);
    set.SetDepthTarget(depth, 0, 0);
    EXPECT_EQ(set.mWidth, 64);

    K3RenderTargetSet full(color);
    full.SetDepthTarget(depth, 0, 0);
    RenderTargetClear clear;
    clear.mbClearColor = clear.mbClearDepth = true;
    clear.mColor[0] = 1.0f;
    RenderDevice::BindTargets(full, clear, true, true, true);
    EXPECT_TRUE(RenderDevice::GetBoundTargetView(0));
    EXPECT_TRUE(RenderDevice::GetBoundDepthView());
    EXPECT_EQ(TestDevice()->GetCurrentFrame().mClears.size(), 2u);
    Viewport viewport;
    RenderDevice::GetViewport(&viewport);
    EXPECT_EQ(viewport.mWidth, 64.0f);
    int32_t width = 0, height = 0;
    RenderDevice::GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    // Outside the game-view mode the full viewport is the bound set's, not the back buffer's.
    RenderDevice::BindTargetsNoGameView(full, RenderTargetClear{});
    RenderDevice::SetViewport(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    RenderDevice::SetFullViewport();
    RenderDevice::GetViewport(&viewport);
    EXPECT_EQ(viewport.mWidth, 64.0f);
    EXPECT_EQ(viewport.mHeight, 32.0f);

    // Keeping depth with a set of another size in both dimensions binds no depth view.
    RenderDevice::PushTargets(full, RenderTargetClear{});
    RenderDevice::BindTargetsKeepDepth(K3RenderTargetSet(small), RenderTargetClear{});
    EXPECT_FALSE(RenderDevice::GetBoundDepthView());
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
    RenderDevice::GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 16);
    RenderDevice::PopTargets();  // back to the full set
    RenderDevice::GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_TRUE(RenderDevice::GetBoundDepthView());
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 0);
    RenderDevice::PopTargets();  // an empty stack: nothing
    EXPECT_EQ(RenderDevice::GetCurrentTargets().mColor[0].mpTexture, color);

    EXPECT_TRUE(RenderDevice::BeginDefaultTargets());
    EXPECT_FALSE(RenderDevice::BeginDefaultTargets());
    RenderDevice::EndDefaultTargets();
    RenderTargetClear none;
    RenderDevice::BindBackBuffer(none);
    EXPECT_EQ(RenderDevice::GetBoundTargetView(0), RenderDevice::GetBackBufferTarget());
    RenderDevice::GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    RenderDevice::ResetTargets();
    EXPECT_FALSE(RenderDevice::GetBoundTargetView(0));
    RenderDevice::GetRenderTargetSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
    for (K3Texture* t : {color, small, depth})
        K3RenderResource::Destroy(t);
}

TEST_F(RenderTargetTest, PoolReusesReleasedTargetsAndDeletesOldOnes) {
    RenderTargetDesc desc;
    desc.mWidth = 64;
    desc.mHeight = 32;
    desc.mKind = 5;
    K3Texture* a = RenderTargetPool::Acquire(desc, "A");
    K3Texture* b = RenderTargetPool::Acquire(desc, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->mSurfaceFormat, 34);
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 2);
    EXPECT_TRUE(RenderTargetPool::Release(a));
    EXPECT_FALSE(RenderTargetPool::Release(a));  // not in use any more
    EXPECT_TRUE(RenderTargetPool::Release(b));
    K3Texture* c = RenderTargetPool::Acquire(desc, "C");
    EXPECT_TRUE(c == a || c == b);
    EXPECT_STREQ(c->mName.c_str(), "C");
    desc.mKind = 22;  // another kind: a new target, in the depth-stencil format
    K3Texture* d = RenderTargetPool::Acquire(desc, "D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mSurfaceFormat, 52);
    EXPECT_TRUE(d->GetDepthStencilView(TestDevice(), 0, 0));
    {
        ConsoleCapture console;
        RenderTargetPool::List();
        EXPECT_EQ(console.GetLineCount(), 1u);
        EXPECT_TRUE(console.Contains("Render Target "));
        EXPECT_TRUE(console.Contains(" (64x32)"));
    }
    // The free target used by GPU frame 5 goes at frame 15, not at 14.
    const K3Texture* free = c == a ? b : a;
    K3RenderResource::SetGpuFrame(const_cast<K3Texture*>(free), 5);
    RenderTargetPool::Recycle(14);
    EXPECT_EQ(RenderTargetPool::GetFreeCount(), 1);
    RenderTargetPool::Recycle(15);
    EXPECT_EQ(RenderTargetPool::GetFreeCount(), 0);
    // Returned targets become free at the next draw.
    RenderTargetPool::Return(RenderTargetPool::FindInUse(d));
    EXPECT_EQ(RenderTargetPool::GetReturnedCount(), 1);
    K3RenderResource::SetGpuFrame(d, 15);
    RenderTargetPool::Recycle(16);
    EXPECT_EQ(RenderTargetPool::GetFreeCount(), 1);
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 1);
    // A detached target leaves the pool for good; its texture is the caller's.
    K3Texture* kept = RenderTargetPool::Acquire(desc, "Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 2);
    EXPECT_TRUE(RenderTargetPool::Detach(kept));
    EXPECT_FALSE(RenderTargetPool::Detach(kept));
    EXPECT_FALSE(RenderTargetPool::Release(kept));
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 1);
    RenderTargetPool::DestroyAll();
    EXPECT_TRUE(kept->HasGpuTexture());  // untouched by the pool's destruction
    K3RenderResource::Destroy(kept);
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
}

// Whether a released target may be read by a frame the GPU has not finished: it goes back to
// the free list at once, and a pass that takes it again writes it only after that frame's work
// (the device runs work in the order it is given, so the reuse needs no wait). What must wait
// is deleting it: a free target that a lagging frame reads stays, however old its frame
// number, until that frame's fence has passed.
TEST_F(RenderTargetTest, AReleasedTargetALaggingFrameReadsIsKeptUntilItsFence) {
    TestDevice()->SetFenceMode(HeadlessFenceMode::eLagFrames, 2);
    GFXPlatformContext_DX11* platform = GFXPlatformContext_DX11::Get();
    ASSERT_NE(platform, nullptr);
    RenderTargetDesc desc;
    desc.mWidth = 32;
    desc.mHeight = 16;
    desc.mKind = 5;
    K3Texture* target = RenderTargetPool::Acquire(desc, "Read by frame 1");
    ASSERT_NE(target, nullptr);
    const uint32_t frame = GFXPlatformContext_DX11::GetCurrentFrameNumber();
    K3RenderResource::SetGpuFrame(target, frame);  // a pass of this frame reads it
    platform->EndFrame();
    RenderDevice::Present();
    EXPECT_TRUE(RenderTargetPool::Release(target));
    EXPECT_TRUE(target->IsInUseByGpu());

    // Taken again at once, in order after the frame that reads it.
    EXPECT_EQ(RenderTargetPool::Acquire(desc, "Written by frame 2"), target);
    EXPECT_TRUE(RenderTargetPool::Release(target));
    // Ten frames on by number, but its frame's fence lags: not deleted.
    RenderTargetPool::Recycle(frame + 20);
    EXPECT_EQ(RenderTargetPool::GetFreeCount(), 1);
    RenderDevice::Present();
    RenderDevice::Present();
    platform->RetireFrames(0, false);
    EXPECT_FALSE(target->IsInUseByGpu());
    RenderTargetPool::Recycle(frame + 20);
    EXPECT_EQ(RenderTargetPool::GetFreeCount(), 0);
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
    TestDevice()->SetFenceMode(HeadlessFenceMode::eImmediate);
    TestDevice()->CompleteAllFences();
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
}

TEST(FrameRenderTargets, DeclaresCountsAndSizes) {
    BuildRenderTargetTable(1);
    LinearHeap heap(1 << 16);
    FrameRenderTargets targets(heap, 1920, 1080, 1.0f);
    EXPECT_FALSE(targets.IsUsed(-1));
    targets.AddUse(-1);  // ignored
    EXPECT_FALSE(targets.IsUsed(eRenderTargetID_OutlineBlur3x));
    targets.AddUse(eRenderTargetID_OutlineBlur3x);
    EXPECT_TRUE(targets.IsUsed(eRenderTargetID_OutlineBlur3x));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(targets.GetSize(eRenderTargetID_OutlineBlur3x, 0, &w, &h));
    EXPECT_EQ(w, 120u);
    EXPECT_EQ(h, 67u);

    const int32_t sized = targets.DeclareSized(300, 200, eRenderTargetUsage_RGBA16F, 0);
    EXPECT_EQ(sized, kRenderTargetConstantCount);
    RenderTargetDescription full;
    full.mWidth = 64;
    full.mHeight = 16;
    full.mMipCount = 0;  // the whole chain of an RGBA8 surface
    int32_t counter = 0;
    const int32_t counted = targets.DeclareCounted(&counter, full);
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(targets.IsUsed(counted));
    EXPECT_FALSE(targets.IsUsed(sized));
    RenderTargetDescription desc;
    ASSERT_TRUE(targets.Describe(counted, &desc));
    EXPECT_EQ(desc.mMipCount, 5u);  // 64x16 down to 4x1: both sides stay one block
    EXPECT_FALSE(targets.Describe(999, &desc));
    ASSERT_TRUE(targets.Describe(sized, &desc));
    EXPECT_EQ(desc.mValueA, 3);
    EXPECT_EQ(desc.mValueB, 3);  // a sized declaration's last field
    targets.SetDebugName(sized, "Blur %d", 2);
    EXPECT_STREQ(targets.GetDebugName(sized), "Blur 2");
    K3RenderTargetIDSet set;
    set.Init(sized, 1, 0);
    set.SetColor(counted, 1);
    targets.AddUses(set);
    EXPECT_TRUE(targets.IsUsed(sized));
    targets.GetSetSize(set, &w, &h);
    EXPECT_EQ(w, 150u);  // the sized target at mip 1; the counted one is 64 wide
    EXPECT_EQ(h, 100u);
    EXPECT_EQ(targets.GetDeclaredCount(), 2);
}

// A target described with several slices is a texture array of them, from the pool and for a
// persistent texture alike (the shadow cache writes and reads its regions slice by slice); the
// pool never hands an array to a request for a plain texture, nor a plain one to an array's;
// an array read whole is seen through all its slices.
TEST_F(RenderTargetTest, TargetsOfSeveralSlicesAreTextureArrays) {
    const struct {
        uint32_t mSlices;
        int32_t mLayout;
    } cases[] = {{1, eTextureLayout_2D}, {4, eTextureLayout_2DArray}, {2, eTextureLayout_2DArray}};
    std::vector<K3Texture*> taken;
    for (const auto& c : cases) {
        RenderTargetDesc desc;
        desc.mWidth = desc.mHeight = 32;
        desc.mKind = 14;
        desc.mArraySize = c.mSlices;
        K3Texture* texture = RenderTargetPool::Acquire(desc, "Slices");
        ASSERT_NE(texture, nullptr) << c.mSlices;
        EXPECT_EQ(texture->mArraySize, c.mSlices);
        EXPECT_EQ(texture->mTextureLayout, c.mLayout) << c.mSlices;
        for (K3Texture* other : taken)
            EXPECT_NE(other, texture) << c.mSlices;
        taken.push_back(texture);
        EXPECT_TRUE(RenderTargetPool::Release(texture));
    }
    K3Texture persistent;
    RenderTargetDescription description;
    description.mWidth = description.mHeight = 32;
    description.mArraySize = 3;
    description.mUsage = 14;
    RenderTargetTable::GetDefaultPool().mpEnsure(&persistent, description, nullptr);
    EXPECT_EQ(persistent.mArraySize, 3u);
    EXPECT_EQ(persistent.mTextureLayout, eTextureLayout_2DArray);
    EXPECT_EQ(persistent.GetLoadedViewKey().mSliceCount, 3u);  // read whole: every slice
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
}

// Kinds 2 and 4 are made in their format's typed format, the other kinds of the same surface
// format in its resource format (RGBA8's is typeless, RGB565 has only the one).
TEST_F(RenderTargetTest, FlaggedKindsAreMadeInTheTypedFormat) {
    const struct {
        int32_t mKind;
        GpuFormat mFormat;
    } cases[] = {{0, GpuFormat::eRGBA8_Typeless},
                 {2, GpuFormat::eRGBA8_UNorm},
                 {3, GpuFormat::eB5G6R5_UNorm},
                 {4, GpuFormat::eB5G6R5_UNorm}};
    for (const auto& c : cases) {
        RenderTargetDesc desc;
        desc.mWidth = desc.mHeight = 16;
        desc.mKind = c.mKind;
        K3Texture* texture = RenderTargetPool::Acquire(desc, "Typed");
        ASSERT_NE(texture, nullptr) << c.mKind;
        GpuTextureDesc made;
        ASSERT_TRUE(TestDevice()->GetTextureDesc(texture->GetResource(), &made)) << c.mKind;
        EXPECT_EQ(made.mFormat, c.mFormat) << c.mKind;
        EXPECT_TRUE(texture->GetRenderTargetView(TestDevice(), 0, 0, false)) << c.mKind;
        EXPECT_TRUE(RenderTargetPool::Release(texture));
    }
    EXPECT_EQ(TestDevice()->GetRefusedCount(), 0);
}
