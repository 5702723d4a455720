// Frame graphs executed on the Vulkan device (lavapipe) through the renderer's device, the
// pooled render targets and the bind cache, with the engine's effects: frames compared with
// the reference images (128x72) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetPool.h"
#include "scene/world/Camera.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/images/ImageComparison.h"
#include "support/engine/UnitSquareSupport.h"

namespace {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A unit square of dynamic format 11 with white corners.
Ptr<K3GFXVertexState> MakeSquare() {
    return unitsquare::MakeSquare(
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
}

}  // namespace

class FrameGraphFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        mpSquare = MakeSquare();
        mGraph.SetGameViewSize(int32_t(kWidth), int32_t(kHeight));
        mpScene = mGraph.CreateEmptyScene();
    }

    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpSquare = nullptr;
        RenderTargetPool::DestroyAll();
        K3EffectCache::Shutdown();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    K3EffectCacheVariant* Variant(int32_t type) {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(type, 0, 0, 0);
        EXPECT_NE(program, nullptr);
        K3EffectCacheVariant* variant = program ? K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0) : nullptr;
        EXPECT_NE(variant, nullptr);
        if (variant) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    // A block of `slot`'s size on the frame heap, zeroed.
    float* Block(int32_t slot) {
        const uint32_t words = K3EffectParameterTables::GetSlot(slot)->mSize;
        auto* block = static_cast<float*>(mHeap.Alloc(int32_t(words * 4), 16));
        std::memset(block, 0, words * 4);
        return block;
    }

    void SetupItem(K3RenderInst* item, K3EffectCacheVariant* variant, uint32_t primitives) {
        item->mpVariant = variant;
        item->mpVertexState = mpSquare.Get();
        item->SetPrimitives(4, 0, primitives, 1);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    }

    // A "SceneSimple" box of the given colour at (x, y, size) in the view camera's space.
    void AddBox(RenderPass* pass, float x, float y, float w, float h, const Color& color) {
        K3EffectParameters params;
        float* object = Block(3);
        Matrix4 world;
        world[0][0] = w;
        world[1][1] = h;
        world[3][0] = x;
        world[3][1] = y;
        world[3][2] = -0.5f;  // in front of the right-handed camera
        BufferObject_Fill(object, world, ObjectRecord());
        float* simple = Block(12);
        const float noClip[4] = {0, 0, 0, 0};
        BufferSimple_FillColor(simple, color, noClip);
        params.AddSingleParameter(mHeap, 3)->SetData(3, object, K3EffectParameterTables::GetSlot(3)->mSize);
        params.AddSingleParameter(mHeap, 12)->SetData(12, simple, K3EffectParameterTables::GetSlot(12)->mSize);
        SetupItem(pass->NewInstWithParameters(params), mpSceneSimple, 2);
    }

    // A back-buffer pass copying the whole of target `id` (w x h) into the given half.
    void AddCopy(RenderView* view, int32_t id, uint32_t w, uint32_t h, float x, bool clear) {
        RenderPassParams p(-1);
        p.mBackBuffer = 1;
        p.mWidth = int32_t(kWidth);
        p.mHeight = int32_t(kHeight);
        p.mOwnViewport = 1;
        p.mXFraction = x;
        p.mWidthFraction = 0.5f;
        p.mClearColorFlag = clear ? 1 : 0;
        p.mClearOnChange = clear ? 1 : 0;  // binding the back buffer again would clear it
        RenderPass* pass = view->AddPass(p, mUses);
        pass->SetName("Copy %d", id);
        pass->AddReleaseTarget(mUses, id);  // the copy is the target's last use
        const int32_t simpleSlot = K3EffectParameterTables::FindSlot("BufferSimple");
        const int32_t source = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
        float* simple = Block(simpleSlot);
        const uint32_t copy[4] = {0, 0, w, h};
        std::memcpy(simple + K3EffectParameterTables::FindMember(simpleSlot, "sCopyOffset")->mOffset, copy, 8);
        std::memcpy(simple + K3EffectParameterTables::FindMember(simpleSlot, "sCopySize")->mOffset, copy + 2, 8);
        K3EffectParameters params;
        params.AddSingleParameter(mHeap, simpleSlot)
            ->SetData(simpleSlot, simple, K3EffectParameterTables::GetSlot(simpleSlot)->mSize);
        params.AddSingleParameter(mHeap, source)->SetRenderTarget(source, uint32_t(id));
        SetupItem(pass->NewInstWithParameters(params), mpCopy, 1);
    }

    int32_t DeclareTarget(uint32_t w, uint32_t h, const Color& clear) {
        RenderTargetDescription desc;
        desc.mWidth = w;
        desc.mHeight = h;
        desc.mUsage = eRenderTargetUsage_RGBA8;
        desc.mClear.mColor[0] = clear.r;
        desc.mClear.mColor[1] = clear.g;
        desc.mClear.mColor[2] = clear.b;
        desc.mClear.mColor[3] = 1.0f;
        return mUses.Declare(desc);
    }

    // Executes the graph and compares the back buffer with the reference image `name`; the
    // back buffer as it was read.
    RgbaImage ExecuteAndCompare(const char* name) {
        RgbaImage image;
        ExecuteAndCompareInto(name, &image);
        return image;
    }

    void ExecuteAndCompareInto(const char* name, RgbaImage* pImage) {
        ASSERT_TRUE(mGraph.Prepare(mUses));
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(mGraph.Execute(device, nullptr, 1));
        EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);  // every pooled target went back
        EXPECT_GT(device.GetBindCache().GetCounters().TotalRequests(), device.GetBindCache().GetCounters().TotalBinds());
        mGraph.Reset();
        ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        *pImage = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
        const RgbaImage& image = *pImage;
        ASSERT_EQ(image.mWidth, kWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    LinearHeap mHeap{256 * 1024};
    FrameRenderTargets mUses{mHeap, int32_t(kWidth), int32_t(kHeight), 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = nullptr;
    Ptr<K3GFXVertexState> mpSquare;
    K3EffectCacheVariant* mpSceneSimple = nullptr;
    K3EffectCacheVariant* mpCopy = nullptr;
};

// Two views side by side, each with its own camera (the same boxes seen through a unit
// orthographic camera and one twice as wide), its own target and clear colour; a third view
// copies both onto the back buffer.
TEST_F(FrameGraphFrames, TwoViews) {
    mpSceneSimple = Variant(3);
    mpCopy = Variant(40);
    ASSERT_TRUE(mpSceneSimple && mpCopy);
    Camera near, wide;
    near.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    wide.SetOrthographic(-0.5f, 1.5f, 1.5f, -0.5f, 0.0f, 1.0f);
    near.SetViewMatrix(Matrix4());  // looking down -z at the boxes
    wide.SetViewMatrix(Matrix4());
    const Color clears[2] = {Color(0.15f, 0.2f, 0.35f), Color(0.35f, 0.2f, 0.15f)};
    int32_t targets[2];
    Camera* cameras[2] = {&near, &wide};
    for (int side = 0; side < 2; ++side) {
        RenderViewParams vp;
        vp.mpCamera = cameras[side];
        RenderView* view = mGraph.CreateView(mpScene, vp);
        view->SetName("Side %d", side);
        targets[side] = DeclareTarget(kWidth / 2, kHeight, clears[side]);
        RenderPassParams p(targets[side]);
        p.mClearColorFlag = 1;
        RenderPass* pass = view->AddPass(p, mUses);
        AddBox(pass, 0.1f, 0.1f, 0.35f, 0.35f, Color(1.0f, 0.6f, 0.2f));
        AddBox(pass, 0.55f, 0.55f, 0.35f, 0.35f, Color(0.3f, 0.9f, 0.4f));
        AddBox(pass, 0.55f, 0.1f, 0.35f, 0.2f, Color(0.9f, 0.9f, 0.9f));
    }
    RenderView* final = mGraph.CreateView(mpScene, RenderViewParams());
    AddCopy(final, targets[0], kWidth / 2, kHeight, 0.0f, true);
    AddCopy(final, targets[1], kWidth / 2, kHeight, 0.5f, false);
    ExecuteAndCompare("graph-two-views");
}

// One pooled target written by a pass and copied (type 40) by a later one in the same view;
// a second target of another size drawn after it and copied beside it. Both go back to the
// pool after their copies.
TEST_F(FrameGraphFrames, TargetReuse) {
    mpSceneSimple = Variant(3);
    mpCopy = Variant(40);
    ASSERT_TRUE(mpSceneSimple && mpCopy);
    RenderView* view = mGraph.CreateView(mpScene, RenderViewParams());
    const int32_t first = DeclareTarget(32, 18, Color(0.1f, 0.1f, 0.1f));
    const int32_t second = DeclareTarget(64, 72, Color(0.2f, 0.3f, 0.5f));
    RenderPassParams p(first);
    p.mClearColorFlag = 1;
    RenderPass* draw = view->AddPass(p, mUses);
    AddBox(draw, 0.0f, 0.0f, 0.5f, 0.5f, Color(1.0f, 0.2f, 0.2f));
    AddBox(draw, 0.5f, 0.5f, 0.5f, 0.5f, Color(0.2f, 0.2f, 1.0f));
    AddCopy(view, first, 32, 18, 0.0f, true);
    RenderPassParams q(second);
    q.mClearColorFlag = 1;
    RenderPass* later = view->AddPass(q, mUses);
    AddBox(later, 0.25f, 0.25f, 0.5f, 0.5f, Color(1.0f, 1.0f, 0.3f));
    AddCopy(view, second, 64, 72, 0.5f, false);
    ExecuteAndCompare("graph-target-reuse");
}

namespace framegraphframestest {

// What the draw context held while a pass's items were issued (read by the pass's callback,
// which runs right after them).
struct SeenContexts {
    const DevicePassContext* mpContext = nullptr;
    std::vector<PassTargetFormats> mFormats;
    std::vector<uint32_t> mClipPlaneCounts;
    std::vector<bool> mbClipPlanes;
};

void RecordContext(RenderPass*, uint32_t, void* data) {
    auto* seen = static_cast<SeenContexts*>(data);
    seen->mFormats.push_back(seen->mpContext->GetTargetFormats());
    seen->mClipPlaneCounts.push_back(seen->mpContext->GetClipPlaneCount());
    seen->mbClipPlanes.push_back(seen->mpContext->GetClipPlanes() != nullptr);
}

}  // namespace framegraphframestest

// The draw context knows what each pass draws into while its items are issued: a pooled
// target's usage and size, or the back buffer at its size; and the view's clip planes.
TEST_F(FrameGraphFrames, TheDrawContextKnowsItsTargets) {
    using namespace framegraphframestest;
    mpSceneSimple = Variant(3);
    ASSERT_TRUE(mpSceneSimple);
    RenderViewParams vp;
    vp.mClipPlanes[0] = Vector4(0.0f, 1.0f, 0.0f, 2.0f);
    vp.mClipPlaneCount = 1;
    RenderView* view = mGraph.CreateView(mpScene, vp);
    const int32_t id = DeclareTarget(64, 32, Color(0, 0, 0));
    RenderPassParams p(-1);
    p.mTargets.SetColor(id, 0);
    RenderPass* pass = view->AddPass(p, mUses);
    AddBox(pass, 0.0f, 0.0f, 1.0f, 1.0f, Color(1.0f, 1.0f, 1.0f));
    RenderPassParams b(-1);
    b.mBackBuffer = 1;
    RenderPass* back = view->AddPass(b, mUses);
    AddBox(back, 0.0f, 0.0f, 1.0f, 1.0f, Color(1.0f, 1.0f, 1.0f));
    SeenContexts seen;
    pass->AddCallback(&RecordContext, &seen);
    back->AddCallback(&RecordContext, &seen);
    ASSERT_TRUE(mGraph.Prepare(mUses));
    RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
    seen.mpContext = &device.GetPassContext();
    EXPECT_TRUE(mGraph.Execute(device, nullptr, 1));
    mGraph.Reset();
    ASSERT_EQ(seen.mFormats.size(), 2u);
    const PassTargetFormats& a = seen.mFormats[0];
    EXPECT_EQ(a.mColor[0], int32_t(eRenderTargetUsage_RGBA8));
    EXPECT_EQ(a.mColor[1], -1);
    EXPECT_EQ(a.mDepth, -1);
    EXPECT_EQ(a.mWidth, 64);
    EXPECT_EQ(a.mHeight, 32);
    EXPECT_EQ(a.mBackBuffer, 0);
    const PassTargetFormats& d = seen.mFormats[1];
    EXPECT_EQ(d.mBackBuffer, 1);
    EXPECT_EQ(d.mWidth, int32_t(RenderDevice::GetBackBufferWidth()));
    EXPECT_EQ(d.mHeight, int32_t(RenderDevice::GetBackBufferHeight()));
    EXPECT_EQ(seen.mClipPlaneCounts, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(seen.mbClipPlanes, (std::vector<bool>{true, true}));
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
}

// A frame's target pushes are undone at its end, down to the depth at its beginning: a push
// from before the frame stays.
TEST_F(FrameGraphFrames, AFrameLeavesNoPushedTargetsBehind) {
    RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
    K3RenderTargetSet set;
    RenderDevice::PushTargets(set, RenderTargetClear{});  // from before the frame
    device.BeginFrameTargets();
    device.PushTargets(set, RenderTargetClear{});
    device.PushTargets(set, RenderTargetClear{});
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 3);
    device.EndFrameTargets();
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 1);
    device.BeginFrameTargets();
    device.EndFrameTargets();  // nothing pushed: nothing popped
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 1);
    RenderDevice::PopTargets();
    EXPECT_EQ(RenderDevice::GetTargetStackDepth(), 0);
}

namespace framegraphframestest {

// A 4x4 RGBA8 texture: a dark red border round a white middle of 2x2 texels (a gobo's dark
// edge).
bool MakeFramedTexture(K3Texture* texture, LinearHeap& scratch) {
    return checkertexture::MakeFilled(texture, scratch, 4, 4, [](int32_t x, int32_t y, uint8_t* texel) {
        const bool middle = x > 0 && x < 3 && y > 0 && y < 3;
        const uint8_t value[4] = {uint8_t(middle ? 255 : 120), uint8_t(middle ? 255 : 0), uint8_t(middle ? 255 : 0), 255};
        std::memcpy(texel, value, 4);
    });
}

}  // namespace framegraphframestest

// Each texture is sampled with its own sampler state, through the bind cache. Left to right,
// the framed texture (dark red border, white middle) over texture coordinates -0.5 to 1.5: wrapped
// (the default), it tiles; clamped, its dark edge runs out to the box's border. Then over 0 to
// 1, magnified: filtered, the middle fades into the border; unfiltered (as TextureSetFiltering
// false leaves it), hard texels.
TEST_F(FrameGraphFrames, TexturesSampleWithTheirOwnSamplerState) {
    using namespace framegraphframestest;
    mpSceneSimple = Variant(4);  // "SceneSimple_Texture"
    ASSERT_TRUE(mpSceneSimple);
    K3Texture textures[4];
    for (K3Texture& texture : textures)
        ASSERT_TRUE(MakeFramedTexture(&texture, mHeap));
    textures[1].mSamplerState.SetValue(eSSF_AddressU, 0);
    textures[1].mSamplerState.SetValue(eSSF_AddressV, 0);
    textures[3].mSamplerState.SetValue(eSSF_Filtered, 0);
    RenderView* view = mGraph.CreateView(mpScene, RenderViewParams());
    RenderPassParams p(-1);
    p.mBackBuffer = 1;
    p.mWidth = int32_t(kWidth);
    p.mHeight = int32_t(kHeight);
    p.mClearColorFlag = 1;
    RenderPass* pass = view->AddPass(p, mUses);
    const int32_t simpleSlot = K3EffectParameterTables::FindSlot("BufferSimple");
    const int32_t diffuse = K3EffectParameterTables::FindSlot("Sampler_sDiffuseMap");
    const float w = 0.2f, h = w * float(kWidth) / float(kHeight);
    for (int32_t i = 0; i < 4; ++i) {
        K3EffectParameters params;
        float* object = Block(3);
        Matrix4 world;
        world[0][0] = w;
        world[1][1] = h;
        world[3][0] = 0.04f + 0.24f * float(i);
        world[3][1] = 0.5f - 0.5f * h;
        world[3][2] = -0.5f;
        BufferObject_Fill(object, world, ObjectRecord());
        SimpleDrawRecord record;
        record.mColor = Color(1.0f, 1.0f, 1.0f);
        if (i < 2) {  // -0.5 to 1.5
            record.mTextureMatrix0[0] = record.mTextureMatrix0[3] = 2.0f;
            record.mTextureMatrix1[0] = record.mTextureMatrix1[1] = -0.5f;
        }
        float* simple = Block(simpleSlot);
        BufferSimple_Fill(simple, record);
        params.AddSingleParameter(mHeap, 3)->SetData(3, object, K3EffectParameterTables::GetSlot(3)->mSize);
        params.AddSingleParameter(mHeap, simpleSlot)
            ->SetData(simpleSlot, simple, K3EffectParameterTables::GetSlot(simpleSlot)->mSize);
        params.AddSingleParameter(mHeap, diffuse)->SetTexture(diffuse, &textures[i]);
        SetupItem(pass->NewInstWithParameters(params), mpSceneSimple, 2);
    }
    const RgbaImage image = ExecuteAndCompare("texture-sampler-states");
    ASSERT_EQ(image.mHeight, kHeight);
    // One pixel in from each box's left edge, half way down: coordinate u just above -0.5
    // wraps into the white middle, and clamps to the dark border (green 0).
    const uint32_t middle = kHeight / 2;
    const auto left = [&](int32_t i) { return uint32_t((0.04f + 0.24f * float(i)) * float(kWidth)) + 1; };
    EXPECT_GT(image.Pixel(left(0), middle)[1], 200);
    EXPECT_LT(image.Pixel(left(1), middle)[1], 30);
    // A third of the way across the magnified boxes (u 0.33, texel coordinate 1.3): filtered,
    // a grey between the border and the middle; unfiltered, the white texel itself.
    const auto third = [&](int32_t i) { return uint32_t((0.04f + 0.24f * float(i) + w / 3.0f) * float(kWidth)); };
    const uint8_t filtered = image.Pixel(third(2), middle)[1], unfiltered = image.Pixel(third(3), middle)[1];
    EXPECT_GT(filtered, 20);
    EXPECT_LT(filtered, 235);
    EXPECT_EQ(unfiltered, 255);
}
