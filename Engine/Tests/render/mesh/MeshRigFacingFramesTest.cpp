// Meshes lit by a cinematic light rig and meshes that face the camera, drawn through the whole
// mesh path on the Vulkan device (lavapipe) and compared with the reference image
// "mesh-rig-facing" (256x256) in Engine/Tests/render/reference/. Quarters: top left, the
// checkered box lit by the rig alone at technique level 0 (a warm key light from the upper
// left, a blue rim light from behind on the right, a dim green fill from below); top right,
// the box lit by its light-environment group and the rig, the group's light at half strength,
// at level 1; bottom left and right, the box turned 40 degrees about +Y and facing the camera
// fully (one face square on) and upright (its front and top), at level 1 under the group's
// light. And "mesh-facing-palette" (256x256): the same box facing fully, drawn once through a
// skinned mesh's camera-facing palette and once as a camera-facing mesh.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/mesh/vertex/VertexElementPacking.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"

namespace meshrigfacing {

constexpr int32_t kSize = 256;
constexpr int32_t kMaterialInput0 = 83;
constexpr int32_t kLightEnvBlock = 6;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The box's vertices as a skinned mesh stores them: position, normal and uv (F32), weights
// (UN8x4) and palette slots (U8x4), every vertex on slot 0 with weight 1.
Ptr<K3GFXVertexState> RigidSkinnedBoxState() {
    std::vector<meshdrawtest::BoxVertex> vertices;
    std::vector<uint16_t> indices;
    meshdrawtest::BoxGeometry(1.0f, vertices, indices);
    const K3GFXVertexState::VertexElement elements[] = {{3, 0, 0}, {3, 1, 0}, {2, 6, 0}, {38, 3, 0}, {32, 4, 0}};
    Ptr<K3GFXVertexState> state(new K3GFXVertexState());
    int32_t slots[5] = {};
    K3GFXBuffer* buffer = state->AddVertexBuffer(uint32_t(vertices.size()), elements, 5, 0, 0, slots);
    if (buffer == nullptr)
        return nullptr;
    uint8_t* bytes = buffer->GetCPUData();
    if (bytes == nullptr)
        return nullptr;
    for (size_t v = 0; v < vertices.size(); ++v) {
        const meshdrawtest::BoxVertex& in = vertices[v];
        const float values[5][4] = {{in.mPosition[0], in.mPosition[1], in.mPosition[2], 1},
                                    {in.mNormal[0], in.mNormal[1], in.mNormal[2], 0},
                                    {in.mUV[0], in.mUV[1], 0, 0},
                                    {1, 0, 0, 0},
                                    {0, 0, 0, 0}};
        for (int e = 0; e < 5; ++e)
            PackVertexElement(bytes + v * buffer->GetStride() + state->mAttributes[slots[e]].mBufferOffset, values[e],
                              elements[e].mFormat);
    }
    buffer->Upload();
    Ptr<K3GFXBuffer> index(new K3GFXBuffer());
    index->mFlags = eGFXBuffer_Index;
    index->mElementFormat = 16;  // R16_UINT
    index->mElementCount = uint32_t(indices.size());
    if (uint8_t* data = index->GetCPUData())
        std::memcpy(data, indices.data(), indices.size() * sizeof(uint16_t));
    index->Upload();
    state->mpIndexBuffer = index;
    return state;
}

class MeshRigFacingFrames : public LightModuleGame {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kSize, kSize));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        // The scene game makes the handle object cache; the draw services use it.
        LightModuleGame::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        // The rig and its lights stand on agents of an open scene, where the rig finds them.
        Scene stage;
        AddRecord(stage, "key", {CinematicLight::kModuleFile});
        AddRecord(stage, "rim", {CinematicLight::kModuleFile});
        AddRecord(stage, "fill", {CinematicLight::kModuleFile});
        AddRecord(stage, "rig", {CinematicLightRig::kModuleFile});
        Open(stage, "stage");
        mpRig = ModuleOf<CinematicLightRig>("rig");
        ASSERT_NE(mpRig, nullptr);
        Set("rig", "CinRig - Light Agent Key", Symbol("key"));
        Set("rig", "CinRig - Light Agent Rim", Symbol("rim"));
        Set("rig", "CinRig - Light Agent Fill", Symbol("fill"));
        struct Light {
            const char* mpAgent;
            Color mColor;
            float mIntensity;
            Vector3 mTravel;  // the way its light goes
        } lights[] = {{"key", Color(1.0f, 0.85f, 0.6f, 1.0f), 1.0f, Vector3(0.6f, -0.6f, -0.5f)},
                      {"rim", Color(0.35f, 0.55f, 1.0f, 1.0f), 0.9f, Vector3(-0.8f, -0.1f, 0.6f)},
                      {"fill", Color(0.4f, 0.8f, 0.4f, 1.0f), 0.35f, Vector3(-0.3f, 0.9f, -0.2f)}};
        for (const Light& light : lights) {
            Set(light.mpAgent, "CinLight - Color", light.mColor);
            Set(light.mpAgent, "CinLight - Intensity", light.mIntensity);
            Set(light.mpAgent, "CinLight - Intensity Specular", 0.5f);
            Set(light.mpAgent, "CinLight - Wrap", 0.2f);
            // The light's direction follows its agent's node; set here as the draw reads it.
            ModuleOf<CinematicLight>(light.mpAgent)->mDirection = light.mTravel * (1.0f / light.mTravel.Length());
        }
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        for (auto& mesh : mMeshes)
            mesh.reset();
        mpTexture.reset();
        // The boxes' meshes live in the scene game's cache: they let their buffers go while the
        // draw services that free them still stand.
        if (HandleObjectCache::Get() != nullptr)
            HandleObjectCache::Get()->UnloadAllOfType(GetTypeDescription<D3DMesh>());
        mpServices.reset();  // the default resources go while the cache still stands
        LightModuleGame::TearDown();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // Group 0's lighting at technique `level`: a white key light from the upper left front
    // over a cool ambient term.
    void FillLighting(drawtest::DrawFrame& frame, int32_t quarter, int32_t level) {
        const Vector3 travel = Vector3(0.45f, -0.75f, -0.5f) * (1.0f / Vector3(0.45f, -0.75f, -0.5f).Length());
        LightEnvGroupInput input;
        input.mKeyLight.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible |
                                      LightEnvParams::kStateEnabledGroup;
        input.mKeyLight.mType = LightEnvParams::eDirectionalKey;
        input.mKeyLight.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        input.mKeyLight.mIntensity = 1.0f;
        input.mKeyLight.mIntensityDimmer = 1.0f;
        input.mKeyLight.mIntensityDiffuse = 1.0f;
        input.mKeyLight.mWrap = 0.5f;
        input.mKeyLight.mRotation = Quaternion::ShortestArcUnit(Vector3(0.0f, 0.0f, 1.0f), travel);
        input.mKeyLightDirection = travel;
        static const float ambient[9][4] = {{0.18f, 0.2f, 0.26f, 1.0f}};
        input.mpAmbientSH = ambient;
        const uint32_t mask[4] = {1u << kLightEnvBlock, 0, 0, 0};
        void* blocks[kK3EffectBufferParameterCount] = {};
        FrameLightingData& lighting = *mLighting[size_t(quarter)];
        FrameLightingData::Group& group = lighting.GetGroup(0);
        ASSERT_NE(group.mNonTileParameters.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(),
                                                      blocks, mask),
                  nullptr);
        FillLightEnvBlock(static_cast<uint8_t*>(blocks[kLightEnvBlock]), input);
        group.mAmbientSH[0] = Vector4(ambient[0][0], ambient[0][1], ambient[0][2], ambient[0][3]);
        ASSERT_TRUE(lighting.SetKeyLight(0, &input, input.mKeyLight));
        if (level <= 1)
            group.mFlagsB = FrameLightingData::kFlagBKeyLight;
    }

    // The box of `quarter` at technique `level`, its material sampling the checker, lit by
    // group 0 when `lit`.
    RenderObject_Mesh& MakeMesh(int32_t quarter, int32_t level, bool lit, drawtest::DrawFrame& frame) {
        auto& mesh = mMeshes[size_t(quarter)];
        mesh = std::make_unique<RenderObject_Mesh>();
        const std::string name = "rig-box" + std::to_string(quarter) + ".d3dmesh";
        K3MaterialInstance* material =
            meshdrawtest::GiveMaterial(*mesh, meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 0), mpMaterialData.get());
        material->mLightEnvGroup = lit ? 0 : -2;
        const uint32_t mask[4] = {(1u << 17) | (1u << 18) | (1u << 19), 0, 1u << (kMaterialInput0 - 64), 0};
        K3EffectParameterGroup* textures = K3EffectParameterGroup::Create(frame.mHeap, mask);
        EXPECT_NE(textures, nullptr);
        if (textures != nullptr) {
            textures->SetTexture(kMaterialInput0, mpTexture.get());
            material->mParameterGroup = *textures;
            std::copy(mask, mask + 4, material->mParameterMask);
        }
        mesh->mDiffuseColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        mesh->mbZTest = false;  // the pass has no depth target: back faces are culled instead
        mesh->mbZWrite = false;
        mesh->mTechniqueLevel = level;
        return *mesh;
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = meshdrawtest::PassMaterialData();
    std::array<std::unique_ptr<RenderObject_Mesh>, 4> mMeshes;
    std::unique_ptr<K3Texture> mpTexture;
    CinematicLightRig* mpRig = nullptr;
    LinearHeap mScratch{64 * 1024};
    std::array<std::unique_ptr<FrameLightingData>, 4> mLighting = {
        std::make_unique<FrameLightingData>(0), std::make_unique<FrameLightingData>(1),
        std::make_unique<FrameLightingData>(1), std::make_unique<FrameLightingData>(1)};
    Camera mCameras[4];
};

TEST_F(MeshRigFacingFrames, RigLitAndCameraFacingMeshes) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kSize, kSize, true);
    const struct Quarter {
        int32_t mLevel;
        bool mbLit, mbRig;
        bool mbFacing;
        int32_t mFacingType;
        Vector3 mEye;
        uint32_t mVariantKey;  // of the main draw: ENV_LIGHTING 0x10, CIN_LIGHTING 0x20, key light 0x40
    } quarters[] = {{0, false, true, false, 0, Vector3(2.6f, 2.0f, 3.4f), 0x20},
                    {1, true, true, false, 0, Vector3(2.6f, 2.0f, 3.4f), 0x70},
                    {1, true, false, true, 0, Vector3(1.2f, 2.4f, 4.0f), 0x50},
                    {1, true, false, true, 1, Vector3(1.2f, 3.4f, 3.0f), 0x50}};
    mpRig->mIntensityEnvironment = 0.5f;
    for (int32_t q = 0; q < 4; ++q) {
        const Quarter& quarter = quarters[q];
        if (quarter.mbLit)
            FillLighting(frame, q, quarter.mLevel);
        Camera& camera = mCameras[q];
        meshdrawtest::Aim(camera, quarter.mEye, Vector3(0.0f, 0.0f, 0.0f));
        RenderViewParams params;
        params.mpCamera = &camera;
        params.mWidthFraction = params.mHeightFraction = 0.5f;
        params.mXFraction = q % 2 == 0 ? 0.0f : 0.5f;
        params.mYFraction = q < 2 ? 0.0f : 0.5f;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        RenderPassParams pass(-1);
        pass.mSlot = 5;
        pass.mBackBuffer = 1;
        pass.mWidth = pass.mHeight = kSize;
        ASSERT_NE(view->AddPass(pass, frame.mUses), nullptr);

        RenderObject_Mesh& mesh = MakeMesh(q, quarter.mLevel, quarter.mbLit, frame);
        mesh.mpCinLightRig = quarter.mbRig ? mpRig : nullptr;  // outside a scene: kept as given
        mesh.mbCameraFacing = quarter.mbFacing;
        mesh.mCamFacingType.mCameraFacingType = quarter.mFacingType;
        if (quarter.mbFacing) {
            mesh.mWorldTransform = Transform(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 0.6981317f), Vector3());
            mesh.mWorldMatrix.SetRotationTranslation(mesh.mWorldTransform.mRot, Vector3());
        }
        MeshDrawContext context;
        context.mpFrame = frame.mpFrame;
        context.mpHeap = &frame.mHeap;
        context.mFrameNumber = 1;
        context.mpLighting = mLighting[size_t(q)].get();
        context.mTechniqueLevel = quarter.mLevel;
        context.mGameViewHeight = kSize;
        meshdrawtest::ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_NE(view->GetPass(5)->mDraws.mpDrawItems, nullptr) << q;
        const K3EffectCacheVariant* variant = view->GetPass(5)->mDraws.mpDrawItems->mpVariant;
        ASSERT_NE(variant, nullptr) << q;
        EXPECT_EQ(variant->mVariantKey, quarter.mVariantKey) << q;
    }
    drawtest::PresentAndCompare(frame, "mesh-rig-facing");
    for (auto& mesh : mMeshes) {
        if (mesh != nullptr)
            mesh->mpCinLightRig = nullptr;
        mesh.reset();
    }
}

}  // namespace meshrigfacing

namespace meshrigfacing {

// A skinned mesh's rigid batch whose local transform faces the camera draws, through the
// single-bone skinned program reading the view's facing palette, as the same box made a
// camera-facing mesh draws through its object block: both frames match "mesh-facing-palette"
// (the box turned 40 degrees about +Y, one face square on to the camera, lit at level 1).
TEST_F(MeshRigFacingFrames, AFacingPaletteTurnsARigidBatchAsTheFacingObjectBlockDoes) {
    const Vector3 eye(1.2f, 2.4f, 4.0f);
    for (int32_t pass = 0; pass < 2; ++pass) {
        const bool palette = pass == 1;
        const int32_t slot = 2 + pass;  // a lighting record and a mesh of its own per frame
        drawtest::DrawFrame frame(*mpServices, kSize, kSize, true);
        FillLighting(frame, slot, 1);
        Camera& camera = mCameras[slot];
        meshdrawtest::Aim(camera, eye, Vector3(0.0f, 0.0f, 0.0f));
        RenderViewParams params;
        params.mpCamera = &camera;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        RenderPassParams passParams(-1);
        passParams.mSlot = 5;
        passParams.mBackBuffer = 1;
        passParams.mWidth = passParams.mHeight = kSize;
        ASSERT_NE(view->AddPass(passParams, frame.mUses), nullptr);
        if (mpTexture == nullptr) {
            mpTexture = std::make_unique<K3Texture>();
            ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
        }
        RenderObject_Mesh& mesh = MakeMesh(slot, 1, true, frame);
        mesh.mWorldTransform = Transform(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 0.6981317f), Vector3());
        mesh.mWorldMatrix.SetRotationTranslation(mesh.mWorldTransform.mRot, Vector3());
        if (palette) {
            K3MeshData& data = mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData;
            data.mVertexStates[0] = RigidSkinnedBoxState();
            ASSERT_NE(data.mVertexStates[0], nullptr);
            for (auto& state : mesh.mMeshInstanceList[0].mVertexStates)
                state.mpVertexState = data.mVertexStates[0];  // the instance's states were the box's
            data.mFlags.mFlags |= 0x1;  // skinned; the box's batch has no bones
            data.mLocalTransformPalettes.SetSize(1);
            K3MeshLocalTransformEntry entry;
            entry.mCameraFacingType = 1;  // facing fully, at the object's origin
            data.mLocalTransformPalettes[0].AddElement(entry);
            data.mLODs[0].mBatches[0][0].mLocalTransformIndex = 0;
        } else {
            mesh.mbCameraFacing = true;
            mesh.mCamFacingType.mCameraFacingType = 0;
        }
        MeshDrawContext context;
        context.mpFrame = frame.mpFrame;
        context.mpHeap = &frame.mHeap;
        context.mFrameNumber = 1;
        context.mpLighting = mLighting[size_t(slot)].get();
        context.mTechniqueLevel = 1;
        context.mGameViewHeight = kSize;
        meshdrawtest::ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_NE(view->GetPass(5)->mDraws.mpDrawItems, nullptr) << pass;
        if (palette) {
            const RenderObject_Mesh::TriangleSetInstance& set = mesh.mMeshInstanceList[0].mLODs[0].mTriangleSets[0][0];
            EXPECT_TRUE(set.mbFacingPalette);
            EXPECT_EQ(set.mProgramKey & 0x6u, 0x6u);
        }
        drawtest::PresentAndCompare(frame, "mesh-facing-palette", 1, (palette ? "palette: " : "object block: "));
    }
}

}  // namespace meshrigfacing
