// Shadows drawn on the Vulkan device (lavapipe): a hand-built scene of a turned box floating
// over a flat slab, lit by a light-environment key light, with one "Directional shadows" light
// scheduled by ScheduleLightShadows. The box draws its shadow-map pass into the light's map
// (a quarter of an atlas page at technique level 1), the deferred light pass darkens the slab
// where the map hides it, and a copy takes the frame's image to the back buffer. The frames
// from a 24-bit and from a 16-bit map (both read through comparison samplers) are compared
// with the reference image "shadows-atlas-level1" (256x144) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/debug/DrawTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/shadow/DeferredLightRender.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/images/ImageComparison.h"

namespace shadowframes {

constexpr int32_t kWidth = 256, kHeight = 144;
constexpr int32_t kMaterialInput0 = 83;
constexpr int32_t kLightEnvBlock = 6;
constexpr int32_t kCopyEffect = 40;
constexpr int32_t kMainPassType = 0, kShadowPassType = 6;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// Every scene pixel counts as light group 0's: the main pass clears the stencil to 1.
bool InGroupZero(const void*, int32_t group, const LightInstance*) { return group == 0; }

// The scene object the shadows see of a mesh: its world box and bounding sphere.
ShadowSceneObject SceneObjectOf(const Transform& transform, const Vector3& half, bool casts, bool receives) {
    ShadowSceneObject object;
    object.mBoxCentre = transform.mTrans;
    for (int i = 0; i < 8; ++i) {
        Vector3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        corner.RotateByQuaternion(transform.mRot);
        object.mBoxCorners[i] = transform.mTrans + corner;
    }
    object.mSphereCentre = transform.mTrans;
    object.mSphereRadius = half.Length();
    object.mbCastsShadows = casts;
    object.mbReceivesShadows = receives;
    return object;
}

}  // namespace shadowframes

class ShadowFrames : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&shadowframes::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, shadowframes::kWidth, shadowframes::kHeight));
        RenderDevice::UpdateGameView(shadowframes::kWidth, shadowframes::kHeight);
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        BuildRenderTargetTable(mLevel);  // the standard targets' formats
        K3MaterialPassData* main = mpMaterialData->mCompiledData[0].mPasses.AddElement();
        main->mPassType = shadowframes::kMainPassType;
        K3MaterialPassData* shadow = mpMaterialData->mCompiledData[0].mPasses.AddElement();
        shadow->mPassType = shadowframes::kShadowPassType;
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        for (auto& mesh : mMeshes)
            mesh.reset();
        mpTexture.reset();
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // Group 0's lighting: a key light along the shadow light's way over a cool ambient term.
    void FillLighting(drawtest::DrawFrame& frame) {
        LightEnvGroupInput input;
        input.mKeyLight.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible |
                                      LightEnvParams::kStateEnabledGroup;
        input.mKeyLight.mColor = Color(1.0f, 0.95f, 0.85f, 1.0f);
        input.mKeyLight.mIntensity = 1.0f;
        input.mKeyLight.mIntensityDimmer = 1.0f;
        input.mKeyLight.mIntensityDiffuse = 1.0f;
        input.mKeyLight.mIntensitySpecular = 0.3f;
        input.mKeyLight.mWrap = 0.3f;
        input.mKeyLightDirection = Vector3(0.35f, 0.25f, 0.9f);
        input.mKeyLightDirection.Normalize();
        static const float ambient[9][4] = {{0.25f, 0.27f, 0.32f, 1.0f}};
        input.mpAmbientSH = ambient;
        const uint32_t mask[4] = {1u << shadowframes::kLightEnvBlock, 0, 0, 0};
        void* blocks[kK3EffectBufferParameterCount] = {};
        FrameLightingData::Group& group = mLighting.GetGroup(0);
        ASSERT_NE(group.mNonTileParameters.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(), blocks,
                                                    mask),
                  nullptr);
        ASSERT_NE(blocks[shadowframes::kLightEnvBlock], nullptr);
        FillLightEnvBlock(static_cast<uint8_t*>(blocks[shadowframes::kLightEnvBlock]), input);
        group.mFlagsB = FrameLightingData::kFlagBKeyLight;
    }

    // A box mesh of half size 1 scaled by `scale`, placed by `transform`, sampling the checker
    // in `color`; `casts`: its material draws the shadow-map pass.
    RenderObject_Mesh& MakeMesh(int32_t index, const Vector3& scale, const Transform& transform, const Color& color,
                                bool casts, drawtest::DrawFrame& frame) {
        auto& mesh = mMeshes[size_t(index)];
        mesh = std::make_unique<RenderObject_Mesh>();
        const std::string name = "shadow-frames-box" + std::to_string(index) + ".d3dmesh";
        K3MaterialInstance* material =
            meshdrawtest::GiveMaterial(*mesh, meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 1), mpMaterialData.get());
        material->mLightEnvGroup = 0;
        if (casts)
            material->mFlags |= K3MaterialInstance::eCastsShadows;
        const uint32_t mask[4] = {0, 0, 1u << (shadowframes::kMaterialInput0 - 64), 0};
        K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(frame.mHeap, mask);
        EXPECT_NE(textures, nullptr);
        if (textures != nullptr) {
            textures->SetTexture(shadowframes::kMaterialInput0, mpTexture.get());
            material->mParameterGroup = *textures;
            std::copy(mask, mask + 4, material->mParameterMask);
        }
        mesh->mDiffuseColor = color;
        mesh->mTechniqueLevel = mLevel;
        mesh->SetAxisScale(scale);
        mesh->mTransformUpdateCountdown = 1;
        mesh->UpdateTransform(transform);
        return *mesh;
    }

    // The main pass: the frame's image and depth, cleared, every pixel in light group 0.
    RenderView* MakeMainView(drawtest::DrawFrame& frame) {
        meshdrawtest::Aim(mCamera, Vector3(3.2f, -2.4f, -2.6f), Vector3(0.0f, 0.0f, 1.2f));
        mCamera.SetAspectRatio(float(shadowframes::kWidth) / float(shadowframes::kHeight));
        RenderViewParams params;
        params.mpCamera = &mCamera;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        view->SetName("Scene");
        RenderPassParams pass(eRenderTargetID_BackBufferHDR);
        pass.mSlot = 5;
        pass.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
        pass.mOwnClearValues = 1;
        pass.mClearColorFlag = pass.mClearDepthFlag = pass.mClearStencilFlag = 1;
        pass.mClearColor[0] = 0.12f;
        pass.mClearColor[1] = 0.14f;
        pass.mClearColor[2] = 0.2f;
        pass.mClearColor[3] = 1.0f;
        pass.mClearStencil = 1;
        EXPECT_NE(view->AddPass(pass, frame.mUses), nullptr);
        return view;
    }

    // The frame's image copied onto the back buffer.
    void AddCopyToBackBuffer(drawtest::DrawFrame& frame) {
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, RenderViewParams());
        view->SetName("Copy");
        RenderPassParams params(-1);
        params.mBackBuffer = 1;
        params.mWidth = shadowframes::kWidth;
        params.mHeight = shadowframes::kHeight;
        RenderPass* pass = view->AddPass(params, frame.mUses);
        ASSERT_NE(pass, nullptr);
        const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
        const int32_t source = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
        const uint32_t words = K3EffectParameterTables::GetSlot(simple)->mSize;
        auto* block = static_cast<uint32_t*>(frame.mHeap.Alloc(int32_t(words * 4), 16));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0, words * 4);
        const uint32_t size[2] = {uint32_t(shadowframes::kWidth), uint32_t(shadowframes::kHeight)};
        const K3EffectParameterMember* member = K3EffectParameterTables::FindMember(simple, "sCopySize");
        ASSERT_NE(member, nullptr);
        std::memcpy(block + member->mOffset, size, sizeof(size));
        K3EffectParameters set;
        set.AddSingleParameter(frame.mHeap, simple)->SetData(simple, block, words);
        set.AddSingleParameter(frame.mHeap, source)->SetRenderTarget(source, eRenderTargetID_BackBufferHDR);
        pass->AddReleaseTarget(frame.mUses, eRenderTargetID_BackBufferHDR);
        K3RenderInst* item = pass->NewInstWithParameters(set);
        ASSERT_NE(item, nullptr);
        item->mpVariant = K3EffectCache::GetEffect(frame.mpFrame, 1, shadowframes::kCopyEffect, 0, 0, mLevel);
        ASSERT_NE(item->mpVariant, nullptr);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
        SetFullScreenQuad(item, 1);
    }

    RgbaImage Execute(drawtest::DrawFrame& frame) {
        EXPECT_TRUE(frame.mGraph.Prepare(frame.mUses));
        EXPECT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(frame.mGraph.Execute(device, nullptr, 1));
        frame.mGraph.Reset();
        EXPECT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        return ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = std::make_unique<K3MaterialData>();
    std::array<std::unique_ptr<RenderObject_Mesh>, 2> mMeshes;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    FrameLightingData mLighting{2};
    Camera mCamera;
    int32_t mLevel = 1;
};

// The light travels along world +z (a light without a node), so the slab stands across z
// beyond the box.
// The same frame from a 24-bit and a 16-bit map.
TEST_P(ShadowFrames, ABoxCastsOntoASlabThroughAnAtlasPage) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FillLighting(frame);
    RenderView* view = MakeMainView(frame);

    Transform slabPlace;
    slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
    Transform boxPlace;
    boxPlace.mTrans = Vector3(0.1f, 0.1f, 0.6f);
    boxPlace.mRot = Quaternion(Vector3(0.3f, 0.5f, 1.0f).Normalized(), 0.7f);
    const Vector3 slabScale(2.6f, 2.6f, 0.05f), boxScale(0.45f, 0.45f, 0.45f);
    RenderObject_Mesh& slab = MakeMesh(0, slabScale, slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame);
    RenderObject_Mesh& box = MakeMesh(1, boxScale, boxPlace, Color(1.0f, 0.55f, 0.25f, 1.0f), true, frame);

    // Each object's views: the main view, then the shadow views scheduling adds.
    RenderObjectViewChunk chunks[2];
    RenderObjectViewList lists[2];
    ShadowSceneObject objects[2] = {shadowframes::SceneObjectOf(slabPlace, slabScale, false, true),
                                    shadowframes::SceneObjectOf(boxPlace, boxScale, true, false)};
    for (int i = 0; i < 2; ++i) {
        chunks[i].mpViews[0] = view;
        lists[i].mpNewest = &chunks[i];
        lists[i].mNewestCount = 1;
        objects[i].mpViews = &lists[i];
    }
    LightInstance light;
    light.mLightType = LightType::eLightType_DirectionalShadows;
    light.mbTurnedOn = true;
    light.mIntensity = 1.6f;
    light.mEffectiveColor = Color(0.2f, 0.22f, 0.35f, 1.0f);
    light.mShadowBias = 0.05f;
    LightInstance* lights[1] = {&light};
    ShadowScheduleInput input;
    input.mpHeap = &frame.mHeap;
    input.mpCamera = &mCamera;
    input.mpSceneView = frame.mpScene;
    input.mpView = view;
    input.mpTargets = &frame.mUses;
    input.mpObjects = objects;
    input.mObjectCount = 2;
    input.mpLights = lights;
    input.mLightCount = 1;
    input.mFrameNumber = 1;
    input.mTechniqueLevel = mLevel;
    input.mShadowMapUsage = GetParam();
    DeferredLightFrame lightFrame;
    lightFrame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(input, lightFrame));
    ASSERT_EQ(lightFrame.mShadowEntries.mCount, 1);
    DeferredLightEntry& entry = *lightFrame.mShadowEntries.mpFirst;
    EXPECT_FLOAT_EQ(entry.mShadowMap.mUScale, 0.5f);  // a 512 map in a 1024 page
    ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));

    MeshDrawContext context;
    context.mpFrame = frame.mpFrame;
    context.mpHeap = &frame.mHeap;
    context.mFrameNumber = 1;
    context.mpLighting = &mLighting;
    context.mTechniqueLevel = mLevel;
    context.mGameViewHeight = shadowframes::kHeight;
    slab.RenderWith(context, lists[0], ~uint64_t(0));
    box.RenderWith(context, lists[1], ~uint64_t(0));
    ASSERT_NE(entry.mpShadowView->GetPass(12), nullptr);
    ASSERT_TRUE(entry.mpShadowView->GetPass(12)->HasItems());  // only the box casts

    DeferredLightDrawInput draw;
    draw.mpTargets = &frame.mUses;
    draw.mpFrame = frame.mpFrame;
    draw.mpCamera = &mCamera;
    draw.mGroupCount = 1;
    draw.mStencilGroups = 1;
    draw.mpIsInGroup = &shadowframes::InGroupZero;
    draw.mTechniqueLevel = mLevel;
    ASSERT_EQ(DrawDeferredLights(draw, lightFrame), 1);
    ASSERT_EQ(entry.mpApplyPass->mDraws.mDrawItemCount, 2);  // the group mark, then the shadow
    AddCopyToBackBuffer(frame);

    const RgbaImage image = Execute(frame);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "shadows-atlas-level1", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
}

INSTANTIATE_TEST_SUITE_P(MapFormats, ShadowFrames,
                         ::testing::Values(int32_t(eRenderTargetUsage_ShadowMap24), int32_t(eRenderTargetUsage_ShadowMap16)),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == eRenderTargetUsage_ShadowMap24 ? std::string("Depth24")
                                                                                 : std::string("Depth16");
                         });
