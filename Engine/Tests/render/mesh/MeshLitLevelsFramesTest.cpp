// A hand-built lit mesh drawn through the whole mesh path on the Vulkan device (lavapipe): the
// checkered box of the mesh draw tests, lit by a light-environment group's ambient term and
// key light, at technique levels 0 to 3 in the four quarters of the frame (level 0 top left,
// 1 top right, 2 bottom left, 3 bottom right), compared with the reference image
// "mesh-lit-levels" (256x256) in Engine/Tests/render/reference/; and the box faded after its
// material was built ("mesh-faded").
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"

namespace meshlitlevels {

constexpr int32_t kSize = 256;
constexpr int32_t kMaterialInput0 = 83;
constexpr int32_t kLightEnvBlock = 6;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

class MeshLitLevelsFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kSize, kSize));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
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

    // Group 0's lighting at technique `level`: a warm key light from the upper left front over
    // a cool ambient term. The two highest levels light by the group's block; the two lowest
    // by the object's own light list, which takes the key light and ambient terms from here.
    void FillLighting(drawtest::DrawFrame& frame, int32_t level) {
        const Vector3 travel = Vector3(0.45f, -0.75f, -0.5f) * (1.0f / Vector3(0.45f, -0.75f, -0.5f).Length());
        LightEnvGroupInput input;
        input.mKeyLight.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible |
                                      LightEnvParams::kStateEnabledGroup;
        input.mKeyLight.mType = LightEnvParams::eDirectionalKey;
        input.mKeyLight.mColor = Color(1.0f, 0.92f, 0.8f, 1.0f);
        input.mKeyLight.mIntensity = 1.0f;
        input.mKeyLight.mIntensityDimmer = 1.0f;
        input.mKeyLight.mIntensityDiffuse = 1.0f;
        input.mKeyLight.mIntensitySpecular = 0.6f;
        input.mKeyLight.mWrap = 0.5f;
        input.mKeyLight.mRotation = Quaternion::ShortestArcUnit(Vector3(0.0f, 0.0f, 1.0f), travel);
        input.mKeyLightDirection = travel;  // the way the light travels
        static const float ambient[9][4] = {{0.18f, 0.2f, 0.26f, 1.0f}};
        input.mpAmbientSH = ambient;
        const uint32_t mask[4] = {1u << kLightEnvBlock, 0, 0, 0};
        void* blocks[kK3EffectBufferParameterCount] = {};
        FrameLightingData& lighting = *mLighting[size_t(level)];
        FrameLightingData::Group& group = lighting.GetGroup(0);
        ASSERT_NE(group.mNonTileParameters.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(), blocks, mask), nullptr);
        ASSERT_NE(blocks[kLightEnvBlock], nullptr);
        FillLightEnvBlock(static_cast<uint8_t*>(blocks[kLightEnvBlock]), input);
        group.mAmbientSH[0] = Vector4(ambient[0][0], ambient[0][1], ambient[0][2], ambient[0][3]);
        ASSERT_TRUE(lighting.SetKeyLight(0, &input, input.mKeyLight));
        if (level <= 1)
            group.mFlagsB = FrameLightingData::kFlagBKeyLight;
    }

    // The box at technique `level`, its material sampling the checker.
    RenderObject_Mesh& MakeMesh(int32_t level, drawtest::DrawFrame& frame) {
        auto& mesh = mMeshes[size_t(level)];
        mesh = std::make_unique<RenderObject_Mesh>();
        const std::string name = "lit-box" + std::to_string(level) + ".d3dmesh";
        K3MaterialInstance* material =
            meshdrawtest::GiveMaterial(*mesh, meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 0), mpMaterialData.get());
        material->mLightEnvGroup = 0;
        // The material's group holds its input texture and the light list's blocks (17-19).
        const uint32_t mask[4] = {(1u << 17) | (1u << 18) | (1u << 19), 0, 1u << (kMaterialInput0 - 64), 0};
        K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(frame.mHeap, mask);
        EXPECT_NE(textures, nullptr);
        if (textures != nullptr) {
            textures->SetTexture(kMaterialInput0, mpTexture.get());
            material->mParameterGroup = *textures;
            std::copy(mask, mask + 4, material->mParameterMask);
        }
        mesh->mDiffuseColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        // The pass has no depth target: the box's back faces are culled instead.
        mesh->mbZTest = false;
        mesh->mbZWrite = false;
        mesh->mTechniqueLevel = level;
        return *mesh;
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = meshdrawtest::PassMaterialData();
    std::array<std::unique_ptr<RenderObject_Mesh>, 4> mMeshes;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    std::array<std::unique_ptr<FrameLightingData>, 4> mLighting = {
        std::make_unique<FrameLightingData>(0), std::make_unique<FrameLightingData>(1),
        std::make_unique<FrameLightingData>(2), std::make_unique<FrameLightingData>(3)};
    Camera mCameras[4];
};

TEST_F(MeshLitLevelsFrames, ALitMeshAtEachTechniqueLevel) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    // The frame's own view clears the back buffer first.
    drawtest::DrawFrame frame(*mpServices, kSize, kSize, true);
    for (int32_t level = 0; level < 4; ++level) {
        FillLighting(frame, level);
        Camera& camera = mCameras[level];
        meshdrawtest::Aim(camera, Vector3(2.6f, 2.0f, 3.4f), Vector3(0.0f, 0.0f, 0.0f));
        RenderViewParams params;
        params.mpCamera = &camera;
        params.mWidthFraction = params.mHeightFraction = 0.5f;
        params.mXFraction = level % 2 == 0 ? 0.0f : 0.5f;
        params.mYFraction = level < 2 ? 0.0f : 0.5f;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        RenderPassParams pass(-1);
        pass.mSlot = 5;
        pass.mBackBuffer = 1;
        pass.mWidth = pass.mHeight = kSize;
        ASSERT_NE(view->AddPass(pass, frame.mUses), nullptr);

        RenderObject_Mesh& mesh = MakeMesh(level, frame);
        MeshDrawContext context;
        context.mpFrame = frame.mpFrame;
        context.mpHeap = &frame.mHeap;
        context.mFrameNumber = 1;
        context.mpLighting = mLighting[size_t(level)].get();
        context.mTechniqueLevel = level;
        context.mGameViewHeight = kSize;
        meshdrawtest::ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_EQ(mesh.mMeshInstanceList[0].mDrawnLOD, 0) << level;
        ASSERT_NE(view->GetPass(5)->mDraws.mpDrawItems, nullptr) << level;
        EXPECT_NE(view->GetPass(5)->mDraws.mpDrawItems->mpVariant, nullptr) << level;
    }
    drawtest::PresentAndCompare(frame, "mesh-lit-levels");
    // The materials' groups live on the frame's heap: the meshes go before it does.
    for (auto& mesh : mMeshes)
        mesh.reset();
}

// The same box at level 2, faded by "Render Constant Alpha" 0.5 after its material was built:
// the material hears of the fade, takes its blended mode (Alpha) and the draw its alpha pass,
// so the checker shows half over the cleared frame (reference "mesh-faded").
TEST_F(MeshLitLevelsFrames, AMeshFadedAfterItsMaterialWasBuiltBlends) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    K3MaterialPassData* blended = mpMaterialData->mCompiledData[0].mPasses.AddElement();
    blended->mPassType = 0;  // "Main" of the alpha blend class
    blended->mBlendMode = 2;
    drawtest::DrawFrame frame(*mpServices, kSize, kSize, true);
    constexpr int32_t kLevel = 2;
    FillLighting(frame, kLevel);
    Camera& camera = mCameras[0];
    meshdrawtest::Aim(camera, Vector3(2.6f, 2.0f, 3.4f), Vector3(0.0f, 0.0f, 0.0f));
    RenderViewParams params;
    params.mpCamera = &camera;
    RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
    for (int32_t slot : {5, 6}) {  // the opaque and the alpha main lists
        RenderPassParams pass(-1);
        pass.mSlot = slot;
        pass.mBackBuffer = 1;
        pass.mWidth = pass.mHeight = kSize;
        ASSERT_NE(view->AddPass(pass, frame.mUses), nullptr);
    }
    RenderObject_Mesh& mesh = MakeMesh(kLevel, frame);
    K3MaterialInstance& material = *mesh.mMaterials[0];
    material.mBlendModes.Set(0);
    material.mBlendModes.Set(2);
    mesh.SetConstantAlpha(0.5f);
    MeshDrawContext context;
    context.mpFrame = frame.mpFrame;
    context.mpHeap = &frame.mHeap;
    context.mFrameNumber = 1;
    context.mpLighting = mLighting[size_t(kLevel)].get();
    context.mTechniqueLevel = kLevel;
    context.mGameViewHeight = kSize;
    meshdrawtest::ViewList list({view});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));
    EXPECT_EQ(material.mEffectiveBlendMode, 1);
    ASSERT_NE(view->GetPass(6)->mDraws.mpDrawItems, nullptr);
    EXPECT_NE(view->GetPass(6)->mDraws.mpDrawItems->mpVariant, nullptr);
    drawtest::PresentAndCompare(frame, "mesh-faded");
    mMeshes[kLevel].reset();
}

}  // namespace meshlitlevels
