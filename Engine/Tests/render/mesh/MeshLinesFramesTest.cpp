// The mesh's procedural lines as a frame records them, on the Vulkan device (lavapipe), whose
// programs they need: the checkered box of the mesh draw tests, its material generating crease
// lines, drawn at technique level 0 into two views side by side. Each view gets its own indirect
// arguments and a compute pass of its own, run before its passes, that clears the arguments of
// every view drawing the box's lines and then generates this view's; its line list draws them
// indirectly from those arguments. The frame runs and is compared with "mesh-lines".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/debug/DrawTestSupport.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/images/ImageComparison.h"

namespace meshlinesframes {

constexpr int32_t kWidth = 256, kHeight = 144;  // two views side by side
constexpr int32_t kMaterialInput0 = 83;
constexpr int32_t kLinearDepthMap = 53;
constexpr int32_t kMainList = 5, kLineList = 14;

std::unique_ptr<GpuDevice> MakeLinesVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The dispatches of a compute pass in the order they run.
std::vector<const K3ComputeInst*> Dispatches(const RenderPass& pass) {
    std::vector<const K3ComputeInst*> items;
    for (const K3ComputeInst* item = pass.mDraws.mpComputeItems; item != nullptr; item = item->mpNext)
        items.insert(items.begin(), item);
    return items;
}

const void* ResourceOf(const K3ComputeInst& item, int32_t id) {
    const K3EffectParameterGroup* group = item.mpParameters->FindGroup(id);
    K3EffectParameterEntry entry;
    return group != nullptr && group->FindEntry(id, &entry) ? entry.mpObject : nullptr;
}

std::vector<int32_t> WordsOf(const K3ComputeInst& item, int32_t id, int32_t count) {
    const auto* words = static_cast<const int32_t*>(ResourceOf(item, id));
    return words != nullptr ? std::vector<int32_t>(words, words + count) : std::vector<int32_t>();
}

// The first `count` words of a GPU-written buffer, through a staging copy.
std::vector<uint32_t> ReadBackLines(const GFXPlatformBuffer* buffer, uint32_t count) {
    GpuDevice& device = *RenderDevice::GetDevice();
    GpuBufferDesc desc;
    desc.mByteWidth = buffer->GetSize();
    desc.mUsage = GpuUsage::eStaging;
    desc.mCpuAccess = eGpuCpu_Read;
    const GpuBuffer copy = device.CreateBuffer(desc, nullptr);
    std::vector<uint32_t> words;
    if (!copy)
        return words;
    GpuContext& context = *device.GetImmediateContext();
    context.CopyResource(copy, buffer->mBuffer);
    GpuMapped mapped;
    if (context.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
        words.resize(std::min(count, desc.mByteWidth / 4));
        std::memcpy(words.data(), mapped.mpData, words.size() * 4);
        context.Unmap(copy, 0);
    }
    device.Release(copy);
    return words;
}

class MeshLinesFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeLinesVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpMesh.reset();
        mpTexture.reset();
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // A view of the left or right half with the main list and the line list on the back buffer;
    // the lines read a far linear depth everywhere, so that none is hidden.
    RenderView* AddView(drawtest::DrawFrame& frame, Camera& camera, int32_t half) {
        RenderViewParams params;
        params.mpCamera = &camera;
        params.mWidthFraction = 0.5f;
        params.mXFraction = 0.5f * float(half);
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        for (int32_t slot : {kMainList, kLineList}) {
            RenderPassParams pass(-1);
            pass.mSlot = slot;
            pass.mBackBuffer = 1;
            pass.mWidth = kWidth;
            pass.mHeight = kHeight;
            if (slot == kLineList)
                if (K3EffectParameterGroup* far = pass.mParams.AddSingleParameter(frame.mHeap, kLinearDepthMap))
                    far->SetTexture(kLinearDepthMap, DefaultRenderResources::GetWhiteTexture(1));
            EXPECT_NE(view->AddPass(pass, frame.mUses), nullptr);
        }
        return view;
    }

    // The box with shader-readable streams; its material draws the checker and makes creases.
    RenderObject_Mesh& MakeMesh(drawtest::DrawFrame& frame) {
        mpMesh = std::make_unique<RenderObject_Mesh>();
        const Handle<D3DMesh> box =
            meshdrawtest::BoxMesh("lines-box.d3dmesh", 1.0f, 1, 0, eGFXBuffer_ShaderResource | eGFXBuffer_Raw);
        for (int32_t type : {11, 12, 13}) {
            K3MaterialPassData* pass = mpMaterialData->mCompiledData[0].mPasses.AddElement();
            pass->mPassType = type;
            pass->mBlendMode = 0;
        }
        K3MaterialInstance* material = meshdrawtest::GiveMaterial(*mpMesh, box, mpMaterialData.get());
        material->mFlags |= K3MaterialInstance::eGenerateCreases;
        material->mPasses.Set(K3MaterialInstance::kLineGenerationPassType);
        const uint32_t mask[4] = {0, 0, 1u << (kMaterialInput0 - 64), 0};
        K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(frame.mHeap, mask);
        EXPECT_NE(textures, nullptr);
        if (textures != nullptr) {
            textures->SetTexture(kMaterialInput0, mpTexture.get());
            material->mParameterGroup = *textures;
            std::copy(mask, mask + 4, material->mParameterMask);
        }
        mpMesh->mDiffuseColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        // The passes have no depth target: the box's back faces are culled instead.
        mpMesh->mbZTest = false;
        mpMesh->mbZWrite = false;
        mpMesh->mTechniqueLevel = 0;
        return *mpMesh;
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = meshdrawtest::PassMaterialData();
    std::unique_ptr<RenderObject_Mesh> mpMesh;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    Camera mCameras[2];
};

TEST_F(MeshLinesFrames, EachViewClearsGeneratesAndDrawsItsOwnLines) {
    ASSERT_TRUE(RenderDevice::HasCapability(7));
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    meshdrawtest::Aim(mCameras[0], Vector3(2.6f, 2.0f, 3.4f), Vector3(0.0f, 0.0f, 0.0f));
    meshdrawtest::Aim(mCameras[1], Vector3(-2.2f, 3.6f, 2.4f), Vector3(0.0f, 0.0f, 0.0f));
    for (Camera& camera : mCameras)
        camera.SetAspectRatio(float(kWidth / 2) / float(kHeight));
    RenderView* views[2] = {AddView(frame, mCameras[0], 0), AddView(frame, mCameras[1], 1)};
    RenderObject_Mesh& mesh = MakeMesh(frame);
    MeshDrawContext context;
    context.mpFrame = frame.mpFrame;
    context.mpHeap = &frame.mHeap;
    context.mFrameNumber = 1;
    context.mTechniqueLevel = 0;
    context.mGameViewHeight = kHeight;
    context.mpUses = &frame.mUses;
    context.mbProceduralLines = true;
    meshdrawtest::ViewList list({views[0], views[1]});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));
    ASSERT_EQ(mesh.mMeshInstanceList[0].mDrawnLOD, 0);
    EXPECT_TRUE(mesh.mMeshInstanceList[0].mbLinesThisFrame);

    // Each view has its own arguments; each clears both, then generates its own lines.
    const GFXPlatformBuffer* arguments[2] = {};
    for (int32_t v = 0; v < 2; ++v) {
        ASSERT_NE(views[v]->mpLineCompute, nullptr) << v;
        const std::vector<const K3ComputeInst*> items = Dispatches(*views[v]->mpLineCompute);
        ASSERT_EQ(items.size(), 3u) << v;
        EXPECT_EQ(items[0]->mpVariant->mpProgram->mEffectType, 102);
        EXPECT_EQ(items[1]->mpVariant->mpProgram->mEffectType, 102);
        EXPECT_EQ(items[2]->mpVariant->mpProgram->mEffectType, 101);
        EXPECT_EQ(items[2]->mThreadCount[0], 12u * 18u);  // a thread per line vertex
        for (int32_t id : {30, 31, 32, 33, 34})
            EXPECT_NE(ResourceOf(*items[2], id), nullptr) << id;
        EXPECT_LT(items[0]->mSortKey, items[2]->mSortKey);  // the clears run first
        EXPECT_LT(items[1]->mSortKey, items[2]->mSortKey);
        // Counts, strides and offsets: 24 box vertices of 32 bytes, the coordinate at byte 24;
        // 12 triangles from index 0 into the view's first block, 18 line vertices each.
        const std::vector<int32_t> mesh21 = {24, 216, 0, 32, 32, 32, 12, -1, -1, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(WordsOf(*items[2], 21, 20), mesh21);
        EXPECT_EQ(WordsOf(*items[2], 22, 3), std::vector<int32_t>({0, 0, 12}));
        EXPECT_EQ(WordsOf(*items[2], 23, 3), std::vector<int32_t>({0, 0, 216}));
        arguments[v] = static_cast<const GFXPlatformBuffer*>(ResourceOf(*items[2], 34));
        ASSERT_NE(arguments[v], nullptr);
        EXPECT_EQ(ResourceOf(*items[v], 34), arguments[v]);  // the view's own, cleared in view order
        // The line draw reads the counts the generation wrote, at the batch's block.
        const K3RenderInst* lines = views[v]->GetPass(kLineList)->mDraws.mpDrawItems;
        ASSERT_NE(lines, nullptr) << v;
        EXPECT_EQ(lines->mpArguments, arguments[v]);
        EXPECT_EQ(lines->mArgumentsOffset, 0u);
        ASSERT_NE(lines->mpVariant, nullptr);
        EXPECT_EQ(lines->mpVariant->mpProgram->mEffectType, 6);
        ASSERT_EQ(K3EffectCache::WaitForEffect(lines->mpVariant), 0);
        for (const K3ComputeInst* item : items)
            ASSERT_EQ(K3EffectCache::WaitForEffect(item->mpVariant), 0);
    }
    EXPECT_NE(arguments[0], arguments[1]);
    ASSERT_TRUE(frame.mGraph.Prepare(frame.mUses));
    ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
    {
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(frame.mGraph.Execute(device, nullptr, 1));
    }
    frame.mGraph.Reset();
    ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
    // On the GPU: the second view's generation counted all 216 vertices of the box's batch
    // into its arguments; its clear, run after the first view drew, emptied the first view's.
    EXPECT_EQ(ReadBackLines(arguments[1], 5), std::vector<uint32_t>({216, 1, 0, 0, 0}));
    EXPECT_EQ(ReadBackLines(arguments[0], 5), std::vector<uint32_t>({0, 1, 0, 0, 0}));
    {
        const RgbaImage image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "mesh-lines", PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    // Seen from beyond the scene's line fade distance the box gets no lines.
    drawtest::DrawFrame far(*mpServices, kWidth, kHeight, true, nullptr, 2);
    RenderView* distant = AddView(far, mCameras[0], 0);
    context.mpFrame = far.mpFrame;
    context.mpHeap = &far.mHeap;
    context.mFrameNumber = 2;
    context.mpUses = &far.mUses;
    context.mLineAlphaFalloff = 1.0f;
    meshdrawtest::ViewList farList({distant});
    mesh.RenderWith(context, farList.mList, ~uint64_t(0));
    EXPECT_FALSE(mesh.mMeshInstanceList[0].mbLinesThisFrame);
    EXPECT_EQ(distant->mpLineCompute, nullptr);
    EXPECT_EQ(distant->GetPass(kLineList)->mDraws.mpDrawItems, nullptr);
    EXPECT_NE(distant->GetPass(kMainList)->mDraws.mpDrawItems, nullptr);  // the box itself draws

    mpMesh.reset();  // its material's group lives on the frame's heap
}

}  // namespace meshlinesframes
