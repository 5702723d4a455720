// Mip chains made on the GPU: the passes GenerateMips and GenerateArraySliceMips add (names,
// targets, the one level each reads, the region quads), then both run on the Vulkan device
// (lavapipe) and every level drawn side by side, compared with the reference images
// mips-generated and mips-array-regions (256x144) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/MipGeneration.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/RenderTargetPool.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "scene/world/Camera.h"
#include "support/engine/UnitSquareSupport.h"
#include "support/images/ImageComparison.h"

namespace mipgenerationtest {

// Back buffer, game view and both reference images share this size. Box positions below are pixels
// divided by it, so a change moves every shown level and the references have to be rewritten.
constexpr int32_t kFrameWidth = 256;
constexpr int32_t kFrameHeight = 144;
// The parameter id under which the mip effects take their source level. ReadOf looks recorded
// draws up by it, and the array test binds its own display draws through it.
constexpr int32_t kSource = 105;

// Walks the view's linked list from its head, so the passes come back in list order. The kind test
// has to stay ahead of the static_cast, which checks nothing itself.
std::vector<RenderPass*> PassesOf(const RenderView& view) {
    std::vector<RenderPass*> passes;
    for (RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0)
            passes.push_back(static_cast<RenderPass*>(item));
    return passes;
}

// The render-target entry a pass's draw reads through `id` (kind 0 when there is none).
K3EffectParameterEntry ReadOf(const RenderPass& pass, int32_t id) {
    // Looks at the pass's first draw item only. An empty pass, an item without parameters and a
    // missing group all end in the default entry, so a caller gets a failed expectation, not a
    // null dereference.
    K3EffectParameterEntry entry;
    const K3RenderInst* item = pass.mDraws.mpDrawItems;
    const K3EffectParameterGroup* group = item != nullptr && item->mpParameters != nullptr
                                              ? item->mpParameters->FindGroup(id)
                                              : nullptr;
    if (group != nullptr)
        group->FindEntry(id, &entry);
    return entry;
}

// Square RGBA8 target description. Chain(64, 5) has the levels 64, 32, 16, 8 and 4; `slices`
// matters only to the array tests.
RenderTargetDescription Chain(uint32_t size, uint32_t mips, uint32_t slices = 1) {
    RenderTargetDescription desc;
    desc.mWidth = desc.mHeight = size;
    desc.mMipCount = mips;
    desc.mArraySize = slices;
    desc.mUsage = eRenderTargetUsage_RGBA8;
    return desc;
}

// The device factory is a plain function without arguments, so the text put into `why` goes no
// further than this call.
std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

}  // namespace mipgenerationtest

// The frame a test builds: services, a render frame with its dynamic draw data, one scene.
class MipGenerationBase : public ::testing::Test {
protected:
    // Both fixtures call this once their device exists. A failed ASSERT leaves only this function
    // and the pointers below stay null; gtest then skips the test body but still runs TearDown, so
    // DropFrame has to cope with a half-built fixture.
    void MakeServices() {
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        K3SamplerStateBlock::InitTables();
        // Made on mHeap, so nothing deletes it. It must not be used once DropFrame has reset the
        // heap.
        mpFrame = mHeap.New<RenderFrame>(mHeap, mpServices->mLists, 1u, 0u);
        mpGraph = std::make_unique<RenderFrameGraph>(mHeap, 1, mpFrame);
        mpGraph->SetGameViewSize(mipgenerationtest::kFrameWidth, mipgenerationtest::kFrameHeight);
        mpScene = mpGraph->CreateEmptyScene();
        mpView = mpGraph->CreateView(mpScene, RenderViewParams());
    }
    // Takes things down in reverse order of use: the graph while the heap it was built on still
    // holds its contents, then the heap, then the services whose lists the frame was given. The
    // null test covers a SetUp that failed before the graph was made.
    void DropFrame() {
        if (mpGraph != nullptr)
            mpGraph->Reset();
        mpGraph.reset();
        mHeap.Reset();
        mpServices.reset();
    }

    // Has to stay the first member: mUses takes it in its initializer, and members are built in
    // declaration order and destroyed in reverse.
    LinearHeap mHeap{1 << 20};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    RenderFrame* mpFrame = nullptr;
    // Built with the same size that MakeServices gives the graph as its game view.
    FrameRenderTargets mUses{mHeap, mipgenerationtest::kFrameWidth, mipgenerationtest::kFrameHeight, 1.0f};
    std::unique_ptr<RenderFrameGraph> mpGraph;
    RenderScene* mpScene = nullptr;
    RenderView* mpView = nullptr;
};

// The passes as data, on a headless device.
class MipGenerationPasses : public MipGenerationBase {
protected:
    void SetUp() override {
        // On failure SetUp returns here with no services or graph made, a state DropFrame accepts.
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        MakeServices();
    }
    // The frame and the services go while the context still exists. mDevice is a fixture member
    // and so outlives both.
    void TearDown() override {
        DropFrame();
        GFXPlatformContext_DX11::Destroy();
    }
    HeadlessDevice mDevice;
};

TEST_F(MipGenerationPasses, OnePassPerLevelEachReadingTheLevelAbove) {
    using namespace mipgenerationtest;
    // Levels 0 to 4. Level 0 is the source and gets no pass, hence four passes below.
    const int32_t chain = mUses.Declare(Chain(64, 5));
    ASSERT_TRUE(GenerateMips(mpView, mUses, chain, -1));
    const std::vector<RenderPass*> passes = PassesOf(*mpView);
    ASSERT_EQ(passes.size(), 4u);
    // Pass n sits at index n - 1. For n = 3 that is passes[2], named "Generate Mip 3", which draws
    // into level 3 and reads level 2.
    for (int32_t n = 1; n <= 4; ++n) {
        const RenderPass& pass = *passes[size_t(n - 1)];
        EXPECT_EQ(std::string(pass.GetName()), "Generate Mip " + std::to_string(n));
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mID, chain);
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mMip, n);
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mSlice, 0);
        EXPECT_EQ(pass.mParams.mSlot, 17);
        EXPECT_EQ(pass.mParams.mKind, 2);
        EXPECT_EQ(pass.mParams.mClearOnChange, 0);
        // Fatal, because the next line dereferences the first draw item.
        ASSERT_EQ(pass.mDraws.mDrawItemCount, 1);
        EXPECT_EQ(pass.mDraws.mpDrawItems->mpVariant->mpProgram->mEffectType, kMakeMipLevelEffect);
        const K3EffectParameterEntry read = ReadOf(pass, kSource);
        EXPECT_EQ(read.mKind, eK3Parameter_RenderTarget);
        EXPECT_EQ(int32_t(read.mValue), chain);
        // The view is narrowed to one level, so that a pass never samples the level it is drawing
        // into: pass 1 reads level 0 through Make(0, 1) while level 1 is bound as its target.
        EXPECT_EQ(read.mView, K3EffectTargetView::Make(uint32_t(n - 1), 1)) << n;
    }
    // A single level adds nothing; a target no one declared cannot be described.
    const int32_t single = mUses.Declare(Chain(64, 1));
    EXPECT_TRUE(GenerateMips(mpView, mUses, single, -1));
    EXPECT_FALSE(GenerateMips(mpView, mUses, 999, -1));
    EXPECT_FALSE(GenerateArraySliceMips(mpView, mUses, 999, 0, nullptr, 0, -1));
    // Still the four passes of the first chain, so neither the single-level call nor the two
    // failing ones left a pass behind.
    EXPECT_EQ(PassesOf(*mpView).size(), 4u);
}

TEST_F(MipGenerationPasses, ArraySliceRegionsAreRedrawnAtEveryLevel) {
    using namespace mipgenerationtest;
    // Levels 64, 32, 16 and 8 in each of four slices, hence three passes. The test works on slice
    // 2, so a slice left at 0 would show up.
    const int32_t chain = mUses.Declare(Chain(64, 4, 4));
    // Two regions of four floats each: x, y, width and height as fractions of the slice, y down.
    // The second one is the region whose vertices are worked out at the end of the test.
    const float regions[8] = {0.0f, 0.0f, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f, 0.5f};
    // Goes through the view's own method, which takes the regions as plain floats. The tests on
    // the Vulkan device call GenerateArraySliceMips with MipRegion values instead.
    ASSERT_TRUE(mpView->GenerateRegionMips(mUses, chain, 2, regions, 2, -1));
    const std::vector<RenderPass*> passes = PassesOf(*mpView);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_STREQ(passes[2]->GetName(), "Generate Array 2 Mip 3");
    // The first pass's draw is the yardstick: later levels must point at the very same vertex
    // state, not at an equal copy.
    const K3RenderInst* first = passes[0]->mDraws.mpDrawItems;
    for (int32_t n = 1; n <= 3; ++n) {
        const RenderPass& pass = *passes[size_t(n - 1)];
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mMip, n);
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mSlice, 2);
        const K3EffectParameterEntry read = ReadOf(pass, kSource);
        // The third argument narrows the view to the slice as well, so each pass reads slice 2 one
        // level up.
        EXPECT_EQ(read.mView, K3EffectTargetView::Make(uint32_t(n - 1), 1, 2)) << n;
        const K3RenderInst* item = pass.mDraws.mpDrawItems;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->mpVariant->mpProgram->mEffectType, kMakeMipLevelArrayEffect);
        EXPECT_EQ(item->mpVertexState, first->mpVertexState);  // the same quads at every level
        // Two regions with two triangles each, in a single draw.
        EXPECT_EQ(item->mPrimitiveCount, 4u);
    }
    // The quads, in clip space with their texture coordinates.
    const MipRegion region{0.5f, 0.5f, 0.25f, 0.5f};
    // One region gives four corners of four floats each: clip x, clip y, u, v.
    float vertices[16];
    WriteMipRegionVertices(&region, 1, vertices);
    // Corners run top left, top right, bottom right, bottom left. u goes from 0.5 to 0.5 + 0.25 =
    // 0.75 and v from 0.5 to 1.0. Clip x is 2u - 1, giving 0 and 0.5; clip y is 1 - 2v, giving 0
    // and -1, because v points down and clip y up.
    const float expected[16] = {0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.75f, 0.5f,
                                0.5f, -1.0f, 0.75f, 1.0f, 0.0f, -1.0f, 0.5f, 1.0f};
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(vertices[i], expected[i]) << i;
}

// Without the effect (not in the cache) the passes are there and draw nothing.
TEST_F(MipGenerationPasses, NoProgramMeansEmptyPasses) {
    using namespace mipgenerationtest;
    // MakeServices has already filled the cache, so it is restarted here to come up without the
    // programs.
    K3EffectCache::Shutdown();
    K3EffectCache::Initialize();
    const int32_t chain = mUses.Declare(Chain(32, 3));
    // A missing program does not count as failure: the call still returns true and adds one pass
    // for each of the levels 1 and 2.
    ASSERT_TRUE(GenerateMips(mpView, mUses, chain, -1));
    const std::vector<RenderPass*> passes = PassesOf(*mpView);
    ASSERT_EQ(passes.size(), 2u);
    for (RenderPass* pass : passes)
        EXPECT_FALSE(pass->HasItems());
}

// The chains drawn on the Vulkan device.
class MipGenerationFrames : public MipGenerationBase {
protected:
    // The factory has to be in place before CreateDevice, which makes the device through it.
    // Services and the square come last because they need the device.
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&mipgenerationtest::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        // No window is passed; the picture is read back from the back-buffer texture instead.
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, mipgenerationtest::kFrameWidth, mipgenerationtest::kFrameHeight));
        RenderDevice::UpdateGameView(mipgenerationtest::kFrameWidth, mipgenerationtest::kFrameHeight);
        MakeServices();
        // One square serves all boxes. AddBox stretches and places it with a world matrix instead
        // of making new vertices.
        mpSquare = unitsquare::MakeSquare(
            {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
        // Maps 0..1 on both axes to the whole target, so the same fractions work for a 64 x 64
        // level and for the 256 x 144 back buffer.
        mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
        mCamera.SetViewMatrix(Matrix4());
    }
    // Everything that lives on the device goes before the device. The context lets go of its
    // bindings first, then the vertex states, the frame, the array texture that the frame's
    // declared target refers to, and the pooled targets. The factory is cleared last, so that
    // tests after this one do not inherit it.
    void TearDown() override {
        // The device is null when SetUp failed to create it.
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpSquare = nullptr;
        mpQuads = nullptr;
        DropFrame();
        if (mpArray != nullptr)
            K3RenderResource::Destroy(mpArray);
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // Finds the program for an effect type and waits until its variant is ready, so the first
    // frame already draws with it. Uses EXPECT because gtest's ASSERT macros need a function
    // returning void; on failure the caller gets null.
    K3EffectCacheVariant* Program(int32_t type) {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(type, 0, 0, 0);
        K3EffectCacheVariant* variant = program != nullptr ? K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0)
                                                           : nullptr;
        EXPECT_NE(variant, nullptr) << type;
        if (variant != nullptr) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    // Zeroed memory for one parameter slot. The table gives the size in 4-byte words, hence the
    // factor of 4. Clearing it gives fields that no Fill call sets a defined value. The memory
    // stays valid until DropFrame resets the heap.
    float* Block(int32_t slot) {
        const uint32_t words = K3EffectParameterTables::GetSlot(slot)->mSize;
        auto* block = static_cast<float*>(mHeap.Alloc(int32_t(words * 4), 16));
        std::memset(block, 0, words * 4);
        return block;
    }

    // A view of the unit camera (0..1 on both axes, y up) for the draws below.
    RenderView* CameraView(const char* name) {
        RenderViewParams params;
        params.mpCamera = &mCamera;
        RenderView* view = mpGraph->CreateView(mpScene, params);
        // SetName takes a format string, so the name is passed as an argument and a percent sign
        // in it does no harm.
        view->SetName("%s", name);
        return view;
    }

    // A box of the unit square, flat coloured, or showing `view` of `target` (point sampled).
    void AddBox(RenderPass* pass, float x, float y, float w, float h, const Color& color, int32_t target = -1,
                uint32_t view = 0) {
        K3EffectParameters params;
        float* object = Block(3);
        // Row-vector layout: scale on the diagonal, translation in the last row. The square's
        // corner lands at x, y and its size becomes w by h, all as fractions of the target.
        Matrix4 world;
        world[0][0] = w;
        world[1][1] = h;
        world[3][0] = x;
        world[3][1] = y;
        // Halfway into the camera's depth range of 0 to 1, clear of both clip planes.
        world[3][2] = -0.5f;
        BufferObject_Fill(object, world, ObjectRecord());
        const float noClip[4] = {0, 0, 0, 0};
        float* simple = Block(12);
        BufferSimple_FillColor(simple, color, noClip);
        // The size comes from the same table entry Block used, so exactly the allocated words are
        // handed over.
        params.AddSingleParameter(mHeap, 3)->SetData(3, object, K3EffectParameterTables::GetSlot(3)->mSize);
        params.AddSingleParameter(mHeap, 12)->SetData(12, simple, K3EffectParameterTables::GetSlot(12)->mSize);
        // -1 means a flat box; 0 is a valid target id and takes the textured path.
        if (target >= 0) {
            K3SamplerStateBlock point;
            // Point sampling keeps texel edges hard, so a shown level holds its own texel values
            // and no blends of neighbours.
            point.SetValue(eSSF_Filtered, 0);
            params.AddSingleParameter(mHeap, 40)->SetRenderTargetView(40, uint32_t(target), view, point.mData);
            // Counts this read as a use of the target. Without it the texture could go back to the
            // pool before this pass has sampled it.
            pass->AddReleaseTarget(mUses, target);
        }
        K3RenderInst* item = pass->NewInstWithParameters(params);
        // The test has to fill mpFlat, and mpTextured if it shows targets, before it adds boxes.
        item->mpVariant = target >= 0 ? mpTextured : mpFlat;
        item->mpVertexState = mpSquare.Get();
        item->SetPrimitives(4, 0, 2, 1);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        // With culling and depth off the winding does not matter, and where boxes overlap the one
        // added later covers the earlier.
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    }

    // The top level's picture: a dark blue ground, an orange and a green box, a white dot of
    // 4 x 4 texels at the top left that fades down the chain.
    void DrawTopLevel(RenderView* view, int32_t target, int32_t slice) {
        // Starts with no target; SetColor then binds level 0 of the given slice only, leaving the
        // lower levels to the mip passes.
        RenderPassParams p(-1);
        p.mTargets.SetColor(target, 0, 0, slice);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = 0.05f;
        p.mClearColor[1] = 0.1f;
        p.mClearColor[2] = 0.35f;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = view->AddPass(p, mUses);
        pass->SetName("Top level");
        AddBox(pass, 0.125f, 0.125f, 0.375f, 0.5f, Color(1.0f, 0.55f, 0.1f));
        AddBox(pass, 0.5f, 0.375f, 0.375f, 0.5f, Color(0.2f, 0.85f, 0.3f));
        // 0.0625 of 64 is 4 texels, and y from 0.9375 to 1.0 is the top four rows. Averaging makes
        // it 2 x 2 white texels on level 1 and one on level 2; on level 3 it is a quarter of a
        // texel and on level 4 a sixteenth, mixed with the ground.
        AddBox(pass, 0.0f, 0.9375f, 0.0625f, 0.0625f, Color(1.0f, 1.0f, 1.0f));
    }

    // The back-buffer pass the levels are shown in, on a grey ground.
    RenderPass* ShowLevelsPass() {
        // Makes a view of its own. Both tests call it after the chain's passes have been added, so
        // the levels exist by the time they are shown.
        RenderPassParams p(-1);
        p.mBackBuffer = 1;
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = p.mClearColor[1] = p.mClearColor[2] = 0.2f;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = CameraView("Levels")->AddPass(p, mUses);
        pass->SetName("Levels");
        return pass;
    }

    // Runs the whole frame in its fixed order: Prepare the graph, Process the render frame,
    // Execute the passes, Present, then read the back buffer. A failed ASSERT only leaves this
    // function, so tests call it last.
    void ExecuteAndCompare(const char* reference) {
        ASSERT_TRUE(mpGraph->Prepare(mUses));
        ASSERT_EQ(mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(mpGraph->Execute(device, nullptr, 1));
        // Each texture taken from the pool during the frame must be back by now. A read or write
        // whose use was not counted down would keep this above zero.
        EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
        mpGraph->Reset();
        ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
        ASSERT_EQ(image.mWidth, uint32_t(mipgenerationtest::kFrameWidth));
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, reference, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    // Draw items hold this as a bare pointer, so the fixture keeps the reference until TearDown.
    Ptr<K3GFXVertexState> mpSquare;
    Ptr<K3GFXVertexState> mpQuads;
    // Owned by the fixture and destroyed in TearDown; stays null in the test that uses only pooled
    // targets.
    K3Texture* mpArray = nullptr;
    K3EffectCacheVariant* mpFlat = nullptr;
    K3EffectCacheVariant* mpTextured = nullptr;
    Camera mCamera;
};

// A 64 x 64 chain of five levels made from its top level; levels 0-4 from left to right,
// each shown 48 pixels wide, point sampled.
TEST_F(MipGenerationFrames, GeneratedChainSideBySide) {
    using namespace mipgenerationtest;
    // Sets the two variants AddBox picks from: the flat one for the top level's picture, the
    // textured one for showing the levels.
    mpFlat = Program(3);
    mpTextured = Program(4);
    const int32_t chain = mUses.Declare(Chain(64, 5));
    RenderView* view = CameraView("Chain");
    // Must be added ahead of GenerateMips, whose first pass reads the level drawn here.
    DrawTopLevel(view, chain, 0);
    ASSERT_TRUE(GenerateMips(view, mUses, chain, -1));
    // The top level's pass plus one for each of the levels 1 to 4.
    ASSERT_EQ(PassesOf(*view).size(), 5u);
    RenderPass* show = ShowLevelsPass();
    // Each level is 48 pixels wide with a gap of 3, hence the step of 51. Level 0 starts at pixel
    // 3 and level 4 at 3 + 204 = 207, ending at 255 of 256. Vertically 48 to 96 is the middle
    // third of 144.
    for (uint32_t n = 0; n < 5; ++n)
        AddBox(show, (3.0f + 51.0f * float(n)) / float(kFrameWidth), 48.0f / float(kFrameHeight), 48.0f / float(kFrameWidth),
               48.0f / float(kFrameHeight), Color(1.0f, 1.0f, 1.0f), chain, K3EffectTargetView::Make(n, 1));
    ExecuteAndCompare("mips-generated");
}

// A 64 x 64 array of four slices and four levels: slice 2's chain made whole, then two white
// boxes drawn on its top level, of which only the parts inside the two regions (the left box
// whole, the lower half of the right one) reach the lower levels. Levels 0-3 of slice 2 shown
// left to right, 60 pixels each.
TEST_F(MipGenerationFrames, ArraySliceRegionsRegenerated) {
    using namespace mipgenerationtest;
    // mpTextured stays null here: all boxes of this test are flat, and the levels are shown with
    // the array effect.
    mpFlat = Program(3);
    K3EffectCacheVariant* show = Program(kMakeMipLevelArrayEffect);
    // The test brings its own texture instead of a pooled one and keeps it until TearDown.
    mpArray = new K3Texture;
    K3TextureCreateDesc desc;
    desc.mLayout = eTextureLayout_2DArray;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mGamma = eSurfaceGamma_Linear;
    desc.mUsage = eResourceUsage_RenderTarget;
    desc.mWidth = desc.mHeight = 64;
    desc.mArraySize = 4;
    desc.mMipCount = 4;
    ASSERT_TRUE(mpArray->Create(desc));
    // Ties a target id to the test's texture. The description has to agree with the one the
    // texture was created from: 64 x 64, four levels, four slices, RGBA8.
    const int32_t slices = mUses.DeclareForTexture(mpFrame, mpArray, Chain(64, 4, 4));
    RenderView* view = CameraView("Slices");
    DrawTopLevel(view, slices, 2);
    // A default region covers the whole slice, so this first round gives the lower levels a
    // complete picture to be partly replaced later.
    const MipRegion whole;
    ASSERT_TRUE(GenerateArraySliceMips(view, mUses, slices, 2, &whole, 1, -1));
    RenderPassParams p(-1);
    p.mTargets.SetColor(slices, 0, 0, 2);
    // Binding a new target normally clears it. That has to be off here, or the picture
    // DrawTopLevel left in the slice would be lost under the two boxes.
    p.mClearOnChange = 0;
    RenderPass* boxes = view->AddPass(p, mUses);
    boxes->SetName("Boxes");
    // In texture coordinates (y down) the left box covers x 0.125-0.375, y 0.25-0.5; the
    // right one x 0.625-0.875, y 0.5-1.0.
    AddBox(boxes, 0.125f, 0.5f, 0.25f, 0.25f, Color(1.0f, 1.0f, 1.0f));
    AddBox(boxes, 0.625f, 0.0f, 0.25f, 0.5f, Color(1.0f, 1.0f, 1.0f));
    // The first region, the top left quarter, contains the left box whole. The second spans y 0.75
    // to 1.0 on the right and so takes only the lower half of the right box. Elsewhere levels 1 to
    // 3 keep what the first round made, so the right box's upper half shows on level 0 alone.
    const MipRegion regions[2] = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.75f, 0.5f, 0.25f}};
    // Has to come after the boxes are drawn, since level 1 is read from level 0 again.
    ASSERT_TRUE(GenerateArraySliceMips(view, mUses, slices, 2, regions, 2, -1));

    // Each level drawn with the array effect itself: at the shown size its 2 x 2 mean is the
    // level's texels.
    RenderPass* levels = ShowLevelsPass();
    // Must match the elements of kMipRegionVertexFormat: the upload copies these structs as they
    // are, position first, then texture coordinates.
    struct Vertex {
        float mPosition[2];
        float mUv[2];
    };
    std::vector<Vertex> vertices;
    // Squares of 60 pixels with a gap of 2: level 0 starts at pixel 8, level 3 at 8 + 186 = 194
    // and ends at 254. Vertically 42 to 102 is centred in 144.
    for (int32_t n = 0; n < 4; ++n) {
        const float left = (8.0f + 62.0f * float(n)) / float(kFrameWidth), right = left + 60.0f / float(kFrameWidth);
        const float top = 42.0f / float(kFrameHeight), bottom = top + 60.0f / float(kFrameHeight);
        // Positions are already in clip space, so these draws need no world matrix. For level 0
        // the left edge is 8 / 256 = 0.03125, which becomes -0.9375; y is flipped because `top`
        // counts downwards.
        const Vertex tl{{2 * left - 1, 1 - 2 * top}, {0, 0}}, tr{{2 * right - 1, 1 - 2 * top}, {1, 0}};
        const Vertex bl{{2 * left - 1, 1 - 2 * bottom}, {0, 1}}, br{{2 * right - 1, 1 - 2 * bottom}, {1, 1}};
        // Two triangles sharing the diagonal from top left to bottom right, so six vertices for
        // each level.
        for (const Vertex& v : {tl, tr, br, tl, br, bl})
            vertices.push_back(v);
    }
    DynamicVertexElement elements[kDynamicVertexMaxElements];
    const int32_t count = GetDynamicVertexFormat(kMipRegionVertexFormat, elements);
    mpQuads = new K3GFXVertexState();
    K3GFXBuffer* buffer = mpQuads->AddVertexBuffer(uint32_t(vertices.size()), elements, uint32_t(count), 0, 0);
    ASSERT_TRUE(buffer && buffer->Upload(uint32_t(vertices.size()), vertices.data()));
    for (uint32_t n = 0; n < 4; ++n) {
        K3EffectParameters params;
        // One level of slice 2 for each draw; level n of the chain goes to square n.
        params.AddSingleParameter(mHeap, kSource)->SetRenderTargetView(kSource, uint32_t(slices),
                                                                        K3EffectTargetView::Make(n, 1, 2));
        levels->AddReleaseTarget(mUses, slices);
        K3RenderInst* item = levels->NewInstWithParameters(params);
        item->mpVariant = show;
        item->mpVertexState = mpQuads.Get();
        // Square n begins at vertex 6 * n in the shared buffer, and two primitives use up its six
        // vertices.
        item->SetPrimitives(4, 6 * n, 2, 1);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    }
    ExecuteAndCompare("mips-array-regions");
}
