// Shadows drawn on the Vulkan device (lavapipe): hand-built scenes of boxes floating over flat
// slabs, lit by a light-environment key light, with shadow lights scheduled by
// ScheduleLightShadows. The casters draw their shadow-map pass into the lights' maps (atlas
// pages at technique levels 1 and 2), the deferred light passes darken the receivers where
// the maps hide them, and a copy takes the frame's image to the back buffer. References (256x144)
// in Engine/Tests/render/reference/:
//   "shadows-atlas-level1"     one "Directional shadows" light, from a 24-bit and a 16-bit map;
//   "shadows-point-caster"     the same box under a "Point shadows" light before it;
//   "shadows-gobo"             a "Gobo Shadows" and a "Gobo Color" light's textures on a slab;
//   "shadows-gobo-clamp"       two "Gobo Color" lights' textures, one wrapped, one clamped;
//   "shadows-scene-cascades"   a "Directional scene shadows" light's three cascades along a wall;
//   "shadows-deferred-low"     a key light's three deferred cascades at the lowest level: the
//                              light-shadow target itself (white lit, cyan shadowed);
//   "shadows-local-deferred"   a point and a spot light's deferred shadows at the lowest level:
//                              the light-shadow target (white lit, cyan and magenta shadowed);
//   "shadows-deferred-join"    the light set-up's deferred shadows of a frame at the lowest
//                              level: a key light's cascades and a point light's shadow;
//   "shadows-deferred-mesh"    the same frame's lit picture, its meshes reading those shadows,
//                              and "shadows-deferred-mesh-layer0" with only the lamp's, in red;
//   "shadows-deferred-two-views" that frame with a second camera's inset in the upper right, each
//                              view lit by the deferred shadows of its own camera;
//   "deferred-lights-stencil"  three lights in two light groups, kept to their groups' pixels
//                              by the stencil marks (a group bit and a group identifier);
//   "deferred-lights-three-groups", "deferred-lights-four-groups": a scene's three and four
//                              shadowed light groups, one slab, box and coloured light each,
//                              kept apart by the groups' layer codes;
//   "shadows-cascades-cpu"     a key light's three cascades at level 1, sampled from the shadow
//                              cache's slices by the meshes' colour programs;
//   "lights-clustered"         eight point lights at level 1, found through the light clusters;
//   "lights-clustered-gpu"     the same at level 0, through the clusters the GPU fills;
//   "shadows-medium2-spot"     a level-2 spot light's shadow read from its cache slice, and
//   "shadows-medium2-point"    a point light's from its four faces there;
//   "shadows-medium-spot", "shadows-medium-point": the same lights at level 1 through the
//                              light clusters and the frame's light array.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/screen/DrawTestSupport.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightType.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EnvLightCascadeShadows.h"
#include "render/lighting/cluster/LightClusteringGPU.h"
#include "render/lighting/cluster/LightClusteringJob.h"
#include "render/lighting/cascade/EnvLightCascadesGPU.h"
#include "render/lighting/cached/LocalLightShadowMaps.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/packing/LightPacking.h"
#include "render/lighting/deferred/DeferredLightRender.h"
#include "render/lighting/deferred/DeferredLocalLights.h"
#include "render/lighting/deferred/DeferredShadowCascades.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "resource/handles/HandleObjectCache.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowFrameHelpers.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/Scene.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"
#include "support/images/ImageComparison.h"

namespace shadowframes {

constexpr int32_t kWidth = 256, kHeight = 144;
constexpr int32_t kSceneBlock = 1;
constexpr int32_t kLightEnvBlock = 6;
constexpr int32_t kShadowCacheSampler = 73;  // the light set-up binds the cache there
constexpr int32_t kHighLightData = 15;       // BufferLightEnvData_High: the frame's lights at level 0
constexpr int32_t kMediumLightData = 16;     // BufferLightEnvData_Medium: the frame's lights
constexpr int32_t kObjectLightData = 17;     // BufferLightEnvData_Medium2: an object's lights

// What a group's lighting holds beside its key light and ambient term.
struct LightingExtras {
    const EnvLightShadowData* mpShadows = nullptr;  // the key light's cascades
    int32_t mCacheTarget = -1;                      // the shadow cache they are drawn into
    K3EffectParameterBuffer* mpLightData = nullptr;  // the frame's local lights
    uint32_t mLightCount = 0;                        // all valid for the group
    int32_t mLightDataParameter = kMediumLightData;  // the array's block at the level
    Vector3 mPositionScale, mPositionBias;           // level 0: the array's position steps
    float mKeyIntensity = 1.0f;
    bool mbSceneBlock = false;  // the scene's block, with the fixed tetrahedral face matrices
};
constexpr int32_t kLinearDepthEffect = 35;
constexpr int32_t kMainPassType = 0, kPreZPassType = 1, kShadowPassType = 6;
constexpr int32_t kMeshCount = 8;

// The way the groups' key light travels.
Vector3 KeyLightDirection() { return Vector3(0.35f, 0.25f, 0.9f).Normalized(); }

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

std::unique_ptr<GpuDevice> MakeHeadlessDevice() { return std::make_unique<HeadlessDevice>(); }

// Every scene pixel counts as light group 0's: the main pass clears the stencil to 1.
bool InGroupZero(const void*, int32_t group, const LightInstance*) { return group == 0; }

// Which of two light groups each light is in (the context: a GroupTable).
struct GroupTable {
    const LightInstance* mpLights[3] = {};
    bool mMember[3][2] = {};
};
bool InGroupOfTable(const void* context, int32_t group, const LightInstance* light) {
    const auto* table = static_cast<const GroupTable*>(context);
    for (int i = 0; i < 3; ++i)
        if (table->mpLights[i] == light)
            return group >= 0 && group < 2 && table->mMember[i][group];
    return false;
}

// The scene object the shadows see of a mesh: its world box and bounding sphere.
ShadowSceneObject SceneObjectOf(const Transform& transform, const Vector3& half, bool casts, bool receives) {
    ShadowSceneObject object;
    object.mBoxCentre = transform.mTrans;
    // The corners in the order the scene gives its meshes' boxes (a face, then the opposite one).
    BoundingBox{-half, half}.GetCorners(object.mBoxCorners);
    for (Vector3& corner : object.mBoxCorners) {
        corner.RotateByQuaternion(transform.mRot);
        corner += transform.mTrans;
    }
    object.mSphereCentre = transform.mTrans;
    object.mSphereRadius = half.Length();
    object.mbCastsShadows = casts;
    object.mbReceivesShadows = receives;
    return object;
}

// The meshes of a frame as the shadows see them, each listing the main view first.
struct SceneObjects {
    RenderObjectViewChunk mChunks[kMeshCount];
    RenderObjectViewList mLists[kMeshCount];
    ShadowSceneObject mObjects[kMeshCount];
    int32_t mCount = 0;

    void Add(const Transform& transform, const Vector3& scale, bool casts, RenderView* view) {
        const int32_t i = mCount++;
        mObjects[i] = SceneObjectOf(transform, scale, casts, !casts);
        mChunks[i].mpViews[0] = view;
        mLists[i].mpNewest = &mChunks[i];
        mLists[i].mNewestCount = 1;
        mObjects[i].mpViews = &mLists[i];
    }
};

// A caster record of object `index` under key `key`, casting into group 0, over `bounds`.
FrameLightingData::ObjectRecord CasterRecord(uint64_t key, int32_t index, const BoundingBox& bounds) {
    FrameLightingData::ObjectRecord caster;
    caster.mKeys[1] = key;
    caster.mObjectIndex = index;
    caster.mShadowCastGroups = 1;
    caster.mBounds = bounds;
    caster.mBounds.GetCorners(caster.mCorners);
    return caster;
}

// The local light of the tile frames: warm, above the slab; a spot light shines along +z.
void SetTestLocalLight(LightEnvParams& light, bool point) {
    light.mPosition = Vector3(0.3f, -0.2f, -1.2f);
    light.mRadius = point ? 4.2f : 6.0f;
    light.mColor = Color(1.0f, 0.85f, 0.6f, 1.0f);
    light.mIntensity = 2.0f;
    light.mIntensityDimmer = 1.0f;
    light.mIntensityDiffuse = 1.0f;
    light.mOpacity = 1.0f;
    light.mSpotAngleInner = 0.5f;
    light.mSpotAngleOuter = 0.8f;
}

// Its shadow cameras: the four tetrahedral faces of a point light, one cone camera of a spot.
uint32_t SetupTestLightCameras(Camera (&cameras)[4], const LightEnvParams& light, bool point) {
    if (point) {
        for (int32_t f = 0; f < 4; ++f)
            SetupTetrahedralFaceCamera(cameras[f], f, light.mPosition, 8.0f, 0.3f);
        return 4;
    }
    cameras[0].SetHFOV(60.0f);
    cameras[0].SetAspectRatio(1.0f);
    cameras[0].SetNearClip(0.5f);
    cameras[0].SetFarClip(8.0f);
    cameras[0].SetPositionAndTarget(light.mPosition, light.mPosition + Vector3(0.0f, 0.0f, 1.0f));
    return 1;
}

}  // namespace shadowframes

class ShadowFrames : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(mbHeadless ? &shadowframes::MakeHeadlessDevice : &shadowframes::MakeVulkanDevice);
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
        // The depth pre-pass, drawn only into views that have one (it writes the group stencil).
        K3MaterialPassData* preZ = mpMaterialData->mCompiledData[0].mPasses.AddElement();
        preZ->mPassType = shadowframes::kPreZPassType;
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

    // A group's lighting: a key light along the shadow lights' way over a cool ambient term;
    // `stencilCode`: what its meshes write into the stencil in a depth pre-pass; `extras`: the
    // key light's cascades and the frame's local lights.
    void FillLighting(drawtest::DrawFrame& frame, int32_t groupIndex = 0, int32_t stencilCode = 0,
                      const shadowframes::LightingExtras& extras = {}) {
        LightEnvGroupInput input;
        input.mKeyLight.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible |
                                      LightEnvParams::kStateEnabledGroup;
        input.mKeyLight.mColor = Color(1.0f, 0.95f, 0.85f, 1.0f);
        input.mKeyLight.mIntensity = extras.mKeyIntensity;
        input.mKeyLight.mIntensityDimmer = 1.0f;
        input.mKeyLight.mIntensityDiffuse = 1.0f;
        input.mKeyLight.mIntensitySpecular = 0.3f;
        input.mKeyLight.mWrap = 0.3f;
        input.mKeyLightDirection = shadowframes::KeyLightDirection();
        static const float ambient[9][4] = {{0.25f, 0.27f, 0.32f, 1.0f}};
        input.mpAmbientSH = ambient;
        input.mpShadowData = extras.mpShadows;
        input.mpCamera = &mCamera;
        input.mLightCount = extras.mLightCount;
        input.mPositionScale = extras.mPositionScale;
        input.mPositionBias = extras.mPositionBias;
        input.mValidLightMask[0] = extras.mLightCount >= 32 ? ~0u : (1u << extras.mLightCount) - 1u;
        uint32_t mask[4] = {1u << shadowframes::kLightEnvBlock, 0, 0, 0};
        if (extras.mCacheTarget >= 0)
            mask[shadowframes::kShadowCacheSampler / 32] |= 1u << (shadowframes::kShadowCacheSampler % 32);
        if (extras.mpLightData != nullptr)
            mask[0] |= 1u << extras.mLightDataParameter;
        if (extras.mbSceneBlock)
            mask[0] |= 1u << shadowframes::kSceneBlock;
        void* blocks[kK3EffectBufferParameterCount] = {};
        FrameLightingData::Group& group = mLighting.GetGroup(groupIndex);
        K3EffectParameterGroup* parameters =
            group.mNonTileParameters.AddGroup(frame.mHeap, frame.mpFrame, frame.mpFrame->GetParameterLists(), blocks, mask);
        ASSERT_NE(parameters, nullptr);
        if (extras.mCacheTarget >= 0)
            parameters->SetRenderTarget(shadowframes::kShadowCacheSampler, uint32_t(extras.mCacheTarget));
        if (extras.mpLightData != nullptr)
            parameters->SetBuffer(extras.mLightDataParameter, extras.mpLightData, 0);
        ASSERT_NE(blocks[shadowframes::kLightEnvBlock], nullptr);
        if (extras.mbSceneBlock) {
            ASSERT_NE(blocks[shadowframes::kSceneBlock], nullptr);
            BufferScene_FillOverride(blocks[shadowframes::kSceneBlock], SceneParameterRecord(), GetTetrahedralMatrices());
        }
        FillLightEnvBlock(static_cast<uint8_t*>(blocks[shadowframes::kLightEnvBlock]), input);
        group.mFlagsB = FrameLightingData::kFlagBKeyLight;
        group.mShadowStencilCode = stencilCode;
    }

    // A box mesh of half size 1 scaled by `scale`, placed by `transform`, sampling the checker
    // in `color`; `casts`: its material draws the shadow-map pass.
    RenderObject_Mesh& MakeMesh(int32_t index, const Vector3& scale, const Transform& transform, const Color& color,
                                bool casts, drawtest::DrawFrame& frame, int32_t lightGroup = 0) {
        auto& mesh = mMeshes[size_t(index)];
        mesh = std::make_unique<RenderObject_Mesh>();
        // A mesh made again in a later frame of one test takes a name of its own.
        const std::string name = "shadow-frames-box" + std::to_string(index) +
                                 (mMeshGeneration > 0 ? "-" + std::to_string(mMeshGeneration) : std::string()) +
                                 ".d3dmesh";
        K3MaterialInstance* material =
            meshdrawtest::GiveMaterial(*mesh, meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 1), mpMaterialData.get());
        material->mLightEnvGroup = lightGroup;
        if (casts)
            material->mFlags |= K3MaterialInstance::eCastsShadows;
        // The material's group also takes the object's own light list: block 17 at Medium2, the
        // light-list blocks at the lowest level.
        EXPECT_TRUE(shadowframehelpers::GiveCheckerTexture(*material, frame.mHeap, mpTexture.get(),
                                                           mLevel == 2   ? 1u << shadowframes::kObjectLightData
                                                           : mLevel == 3 ? (1u << 17) | (1u << 18) | (1u << 19)
                                                                         : 0u));
        mesh->mDiffuseColor = color;
        mesh->mTechniqueLevel = mLevel;
        mesh->SetAxisScale(scale);
        mesh->mTransformUpdateCountdown = 1;
        mesh->UpdateTransform(transform);
        return *mesh;
    }

    // The main pass: the frame's image and depth, cleared, every pixel in light group 0. With
    // `preZ` a depth pre-pass comes first (it clears instead, the stencil to 0: the meshes
    // write their groups' stencil codes).
    // The deferred shadow passes' input: `frame`'s heap and targets and `record`, drawing into
    // `view`, seen by the fixture's camera.
    DeferredShadowCascadeInput DeferredInput(drawtest::DrawFrame& frame, FrameLightingData& record, RenderView* view) {
        DeferredShadowCascadeInput input;
        input.mpRecord = &record;
        input.mpHeap = &frame.mHeap;
        input.mpFrame = frame.mpFrame;
        input.mpTargets = &frame.mUses;
        input.mpView = view;
        input.mpViewer = &mCamera;
        return input;
    }

    RenderView* MakeMainView(drawtest::DrawFrame& frame, const Vector3& eye = Vector3(3.2f, -2.4f, -2.6f),
                             const Vector3& target = Vector3(0.0f, 0.0f, 1.2f), bool preZ = false) {
        meshdrawtest::Aim(mCamera, eye, target);
        mCamera.SetAspectRatio(float(shadowframes::kWidth) / float(shadowframes::kHeight));
        RenderViewParams params;
        params.mpCamera = &mCamera;
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        view->SetName("Scene");
        RenderPassParams pass = shadowframehelpers::ClearedScenePass();
        pass.mClearStencil = mMainClearStencil;
        if (preZ) {
            RenderPassParams first = pass;
            first.mSlot = 0;
            first.mClearStencil = 0;
            EXPECT_NE(view->AddPass(first, frame.mUses), nullptr);
            pass.mClearColorFlag = pass.mClearDepthFlag = pass.mClearStencilFlag = 0;
        }
        EXPECT_NE(view->AddPass(pass, frame.mUses), nullptr);
        return view;
    }

    // The frame's image (or target `sourceTarget`) copied onto the back buffer.
    void AddCopyToBackBuffer(drawtest::DrawFrame& frame, int32_t sourceTarget = eRenderTargetID_BackBufferHDR) {
        shadowframehelpers::AddCopyToBackBuffer(frame, shadowframes::kWidth, shadowframes::kHeight, mLevel,
                                                sourceTarget);
    }

    // A turned box over a slab with one "Directional shadows" light, from maps of `usage`;
    // with `linearDepth` the apply draw reads the frame's linear depth, which a pass makes
    // from the depth buffer first; without `groupStencil` the stencil holds no group codes
    // and the light marks every drawn pixel. Compared with "shadows-atlas-level1".
    void DrawBoxOverSlab(int32_t usage, bool linearDepth, bool groupStencil = true,
                         int32_t lightType = LightType::eLightType_DirectionalShadows,
                         const char* reference = "shadows-atlas-level1") {
        if (!groupStencil)
            mMainClearStencil = 0;
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        FillLighting(frame);
        RenderView* view = MakeMainView(frame);
        if (linearDepth)
            AddLinearDepthPass(frame, view);

        Transform slabPlace;
        slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
        Transform boxPlace;
        boxPlace.mTrans = Vector3(0.1f, 0.1f, 0.6f);
        boxPlace.mRot = Quaternion(Vector3(0.3f, 0.5f, 1.0f).Normalized(), 0.7f);
        const Vector3 slabScale(2.6f, 2.6f, 0.05f), boxScale(0.45f, 0.45f, 0.45f);
        MakeMesh(0, slabScale, slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame);
        MakeMesh(1, boxScale, boxPlace, Color(1.0f, 0.55f, 0.25f, 1.0f), true, frame);
        shadowframes::SceneObjects objects;
        objects.Add(slabPlace, slabScale, false, view);
        objects.Add(boxPlace, boxScale, true, view);

        LightInstance light;
        light.mLightType = lightType;
        light.mbTurnedOn = true;
        light.mIntensity = 1.6f;
        light.mEffectiveColor = Color(0.2f, 0.22f, 0.35f, 1.0f);
        light.mShadowBias = 0.05f;
        // A point light stands before the box, up and to the side: its shadow falls along the
        // line from it through the box.
        light.mWorldTransform.mTrans = Vector3(-0.9f, 0.7f, -0.8f);
        light.mbTransformStale = false;
        LightInstance* lights[1] = {&light};
        ShadowScheduleInput input = ScheduleInput(frame, view, objects, lights, 1);
        input.mShadowMapUsage = usage;
        DeferredLightFrame lightFrame;
        lightFrame.mCounter.Init();
        ASSERT_TRUE(ScheduleLightShadows(input, lightFrame));
        ASSERT_EQ(lightFrame.mShadowEntries.mCount, 1);
        DeferredLightEntry& entry = *lightFrame.mShadowEntries.mpFirst;
        EXPECT_FLOAT_EQ(entry.mShadowMap.mUScale, 0.5f);  // a 512 map in a 1024 page
        ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));
        RenderMeshes(frame, objects);
        ASSERT_NE(entry.mpShadowView->GetPass(12), nullptr);
        ASSERT_TRUE(entry.mpShadowView->GetPass(12)->HasItems());  // only the box casts

        DeferredLightDrawInput draw = DrawInput(frame);
        draw.mbLinearDepthFeature = linearDepth;
        draw.mbGroupStencilWritten = groupStencil;
        if (mbApplyOverTheWholeScreen)
            entry.mpGridResult = nullptr;  // the full-screen quad instead of the covered tiles
        ASSERT_EQ(DrawDeferredLights(draw, lightFrame), 1);
        ASSERT_EQ(entry.mpApplyPass->mDraws.mDrawItemCount, 2);  // the group mark, then the shadow
        const K3RenderInst* apply = entry.mpApplyPass->mDraws.mpDrawItems;
        while (apply != nullptr && (apply->mpVariant == nullptr || apply->mpVariant->mpProgram->mEffectType != 75))
            apply = apply->mpNext;
        ASSERT_NE(apply, nullptr);
        EXPECT_EQ((apply->mpVariant->mVariantKey & 0x40000u) != 0, linearDepth);  // the linear-depth fetch
        AddCopyToBackBuffer(frame);
        ExpectReference(frame, reference);
    }

    // The frame's linear depth ("FX_CreateLinearDepth" of the depth buffer) in a nested view of
    // its own, so that the main view's targets stay bound round it.
    void AddLinearDepthPass(drawtest::DrawFrame& frame, RenderView* view) {
        RenderPassParams params(eRenderTargetID_LinearDepth);
        params.mSlot = 17;
        params.mKind = 2;
        static constexpr uint8_t kNestedKeep[3] = {1, 1, 0};
        RenderView* nested = view->CreateSubViewLike(kNestedKeep);
        ASSERT_NE(nested, nullptr);
        RenderPass* pass = nested->AddPass(params, frame.mUses);
        ASSERT_NE(pass, nullptr);
        pass->SetName("Linear depth");
        const int32_t input = K3EffectParameterTables::FindSlot("Sampler_sPostInput0");
        K3EffectParameters set;
        set.AddSingleParameter(frame.mHeap, input)->SetRenderTarget(input, eRenderTargetID_DepthBuffer);
        pass->AddReleaseTarget(frame.mUses, eRenderTargetID_DepthBuffer);
        K3RenderInst* item = pass->NewInstWithParameters(set);
        ASSERT_NE(item, nullptr);
        item->mpVariant = K3EffectCache::GetEffect(frame.mpFrame, 1, shadowframes::kLinearDepthEffect, 0, 0, mLevel);
        ASSERT_NE(item->mpVariant, nullptr);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
        SetFullScreenQuad(item, 1);
    }

    ShadowScheduleInput ScheduleInput(drawtest::DrawFrame& frame, RenderView* view, shadowframes::SceneObjects& objects,
                                      LightInstance* const* lights, int32_t lightCount) {
        ShadowScheduleInput input;
        input.mpHeap = &frame.mHeap;
        input.mpCamera = &mCamera;
        input.mpSceneView = frame.mpScene;
        input.mpView = view;
        input.mpTargets = &frame.mUses;
        input.mpObjects = objects.mObjects;
        input.mObjectCount = objects.mCount;
        input.mpLights = lights;
        input.mLightCount = lightCount;
        input.mFrameNumber = 1;
        input.mTechniqueLevel = mLevel;
        return input;
    }

    // Every mesh made (in the order of `objects`) draws into its views.
    void RenderMeshes(drawtest::DrawFrame& frame, shadowframes::SceneObjects& objects) {
        const MeshDrawContext context =
            shadowframehelpers::MeshContext(frame, &mLighting, mLevel, 1, shadowframes::kHeight);
        for (int32_t i = 0; i < objects.mCount; ++i)
            mMeshes[size_t(i)]->RenderWith(context, objects.mLists[i], ~uint64_t(0));
    }

    // The frame's level-1 lights `lights` (shadows: each one's, or none) for the main view
    // `view`: the view's clusters (BuildLightClustersCPU) and the light array as the light
    // set-up packs it, which the caller binds and releases. At level 0 the array alone (its
    // positions in steps over the lights' bounds, kept in mPositionScale and mPositionBias):
    // the GPU build comes once the group's lighting is filled.
    K3EffectParameterBuffer* ClusterLights(drawtest::DrawFrame& frame, RenderView* view, FrameLightingData& record,
                                           const LightEnvParams* lights, const LocalLightShadowInput* shadows,
                                           int32_t count, int32_t level = 1) {
        constexpr uint32_t kLightDataWords = 3072, kArrayWords = 512;
        record.mpViews = frame.mHeap.New<FrameLightingData::View>();
        if (record.mpViews == nullptr || view->GetPass(5) == nullptr)
            return nullptr;
        record.mViewCount = 1;
        FrameLightingData::View& entry = record.mpViews[0];
        entry.mView = mCamera.GetViewMatrix();
        entry.mProjection = mCamera.GetProjectionMatrix();
        entry.mViewProjection = entry.mView * entry.mProjection;
        entry.mNearClip = mCamera.GetNearClip();
        entry.mFarClip = mCamera.GetFarClip();
        entry.mpPass = view->GetPass(5);
        entry.mWidth = shadowframes::kWidth;
        entry.mHeight = shadowframes::kHeight;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t index = record.AppendLocalLight(nullptr, lights[j], uint32_t(j));
            if (index != j)
                return nullptr;
            record.GetLocalLight(index).mViewMask = 1u;
        }
        if (level == 1 && BuildLightClustersCPU(record, *frame.mpFrame, frame.mHeap).mViews != 1)
            return nullptr;
        mPositionScale = Vector3(1.0f, 1.0f, 1.0f);
        mPositionBias = Vector3();
        if (level == 0) {
            Vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
            for (int32_t j = 0; j < count; ++j) {
                const Vector3& p = lights[j].mPosition;
                low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            mPositionBias = low;
            mPositionScale = (high - low + Vector3(0.01f, 0.01f, 0.01f)) * (1.0f / 65535.0f);
        }
        auto* lightData = new K3EffectParameterBuffer();
        K3GFXResource::ModifyRefCount(lightData, 1);
        SetParameterBufferLayout(lightData, kLightDataWords, eParameterBuffer_Streaming);
        auto* words = static_cast<uint32_t*>(frame.mpFrame->QueueBufferUpload(
            lightData, 0, kLightDataWords * 4u, level == 0 ? shadowframes::kHighLightData : shadowframes::kMediumLightData));
        if (words == nullptr)
            return lightData;
        std::memset(words, 0, kLightDataWords * 4u);
        ForwardLightArrays arrays;
        arrays.mpPositions = words;
        arrays.mpDirections = words + kArrayWords;
        arrays.mpColours = words + 2 * kArrayWords;
        arrays.mpShadowViewports = words + 3 * kArrayWords;
        arrays.mpShadowMatrices = words + 4 * kArrayWords;
        for (int32_t j = 0; j < count; ++j)
            PackLocalLight(arrays, uint32_t(j), level, lights[j], shadows != nullptr ? shadows[j] : LocalLightShadowInput(),
                           mPositionScale, mPositionBias);
        return lightData;
    }

    DeferredLightDrawInput DrawInput(drawtest::DrawFrame& frame) {
        DeferredLightDrawInput draw;
        draw.mpTargets = &frame.mUses;
        draw.mpFrame = frame.mpFrame;
        draw.mpCamera = &mCamera;
        draw.mGroupCount = 1;
        draw.mStencilGroups = 1;
        draw.mpIsInGroup = &shadowframes::InGroupZero;
        draw.mTechniqueLevel = mLevel;
        return draw;
    }

    void ExpectReference(drawtest::DrawFrame& frame, const char* reference) {
        mLastImage = Execute(frame);
        const ImageComparisonResult result =
            CompareWithReferenceImage(mLastImage, PLAYHOST_REFERENCE_IMAGES, reference, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    void DrawEightPointLights(int32_t level, const char* reference);
    void DrawShadowedGroups(int32_t groupCount, const char* reference);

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
    std::array<std::unique_ptr<RenderObject_Mesh>, shadowframes::kMeshCount> mMeshes;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    FrameLightingData mLighting{2};
    Camera mCamera;
    Vector3 mPositionScale, mPositionBias;  // the last level-0 light array's position steps
    int32_t mLevel = 1;
    int32_t mMeshGeneration = 0;
    bool mbApplyOverTheWholeScreen = false;  // DrawBoxOverSlab's shadow drawn without its tiles
    RgbaImage mLastImage;                    // what ExpectReference compared last
    uint32_t mMainClearStencil = 1;  // every pixel in light group 0
    bool mbHeadless = false;  // the recording device instead of lavapipe
};

// The light travels along world +z (a light without a node), so the slab stands across z
// beyond the box.
// The same frame from a 24-bit and a 16-bit map.
TEST_P(ShadowFrames, ABoxCastsOntoASlabThroughAnAtlasPage) { DrawBoxOverSlab(GetParam(), false); }

INSTANTIATE_TEST_SUITE_P(MapFormats, ShadowFrames,
                         ::testing::Values(int32_t(eRenderTargetUsage_ShadowMap24), int32_t(eRenderTargetUsage_ShadowMap16)),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == eRenderTargetUsage_ShadowMap24 ? std::string("Depth24")
                                                                                 : std::string("Depth16");
                         });

// The frames of other shadow lights, drawn from 24-bit maps.
class ShadowLightFrames : public ShadowFrames {
protected:
    // Projected-texture lights over a slab, scheduled and drawn through the deferred light
    // passes around the view's "Main_Alpha" (no group codes: the lights mark what was drawn);
    // `check` looks at the scheduled entries. Compared with `reference`.
    void DrawGobosOverASlab(LightInstance** lights, int32_t count,
                            const std::function<void(const DeferredLightFrame&)>& check, const char* reference) {
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        FillLighting(frame);
        mMainClearStencil = 0;
        RenderView* view = MakeMainView(frame);
        Transform slabPlace;
        slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
        const Vector3 slabScale(2.6f, 2.6f, 0.05f);
        MakeMesh(0, slabScale, slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame);
        shadowframes::SceneObjects objects;
        objects.Add(slabPlace, slabScale, false, view);
        DeferredLightFrame lightFrame;
        lightFrame.mCounter.Init();
        ASSERT_TRUE(ScheduleLightShadows(ScheduleInput(frame, view, objects, lights, count), lightFrame));
        check(lightFrame);
        ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));
        RenderPassParams alpha = shadowframehelpers::ClearedScenePass();  // the view's "Main_Alpha"
        alpha.mSlot = 6;
        alpha.mClearColorFlag = alpha.mClearDepthFlag = alpha.mClearStencilFlag = 0;
        alpha.mClearOnChange = 0;
        ASSERT_NE(view->AddPass(alpha, frame.mUses), nullptr);
        ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 1, false));
        RenderMeshes(frame, objects);
        DeferredLightDrawInput draw = DrawInput(frame);
        draw.mbGroupStencilWritten = false;
        ASSERT_EQ(DrawDeferredLights(draw, lightFrame), count);
        AddCopyToBackBuffer(frame);
        ExpectReference(frame, reference);
    }
};

// Where the stencil holds no group codes (a view without a depth pre-pass), the light marks
// the pixels something was drawn at: the same shadow, and the background stays untouched.
TEST_F(ShadowLightFrames, WithoutGroupCodesTheDrawnPixelsAreMarked) {
    DrawBoxOverSlab(int32_t(eRenderTargetUsage_ShadowMap24), false, false);
}

// The apply draw reading the frame's linear depth instead of the depth buffer's copy draws the
// same shadow.
TEST_F(ShadowLightFrames, TheLinearDepthFetchDrawsTheSameShadow) {
    DrawBoxOverSlab(int32_t(eRenderTargetUsage_ShadowMap24), true);
}

// Projected-texture lights over the slab, their texture a dark L inside a light border: a
// "Gobo Shadows" light darkens the L's shape with its colour (the shadow of its texture), and
// a narrower "Gobo Color" light to the right adds its warm colour through the texture, only
// inside its cone's square. Each draws over the tiles its cone covers. Compared with
// "shadows-gobo".
TEST_F(ShadowLightFrames, GoboLightsProjectTheirTextureOntoTheSlab) {
    auto* gobo = new K3Texture();
    ASSERT_TRUE(checkertexture::MakeFilled(gobo, mScratch, 8, 8, [](int32_t x, int32_t y, uint8_t* texel) {
        const bool dark = (y >= 1 && y < 3 && x >= 1 && x < 7) || (x >= 1 && x < 3 && y >= 1 && y < 7);
        texel[0] = texel[1] = texel[2] = dark ? 0 : 255;
        texel[3] = 255;
    }));
    const Handle<K3Texture> goboHandle(HandleObjectCache::Get()->AddGeneratedObject(
        gobo, GetTypeDescription<K3Texture>(), Symbol("shadow_frames_gobo.d3dtx"), false));
    // Both shine along +z (lights without a node), from before the slab.
    const auto makeGobo = [&](LightInstance& light, int32_t type, const Vector3& position, float degrees) {
        light.mLightType = type;
        light.mbTurnedOn = true;
        light.mIntensity = 1.0f;
        light.mSpotOuterRadius = degrees;
        light.mSpotTextureScale = Vector2(1.0f, 1.0f);
        light.mhSpotTexture = goboHandle;
        light.mWorldTransform.mTrans = position;
        light.mbTransformStale = false;
    };
    LightInstance shadow, color;
    makeGobo(shadow, LightType::eLightType_GoboShadows, Vector3(-0.3f, 0.2f, -0.6f), 50.0f);
    shadow.mEffectiveColor = Color(0.2f, 0.22f, 0.35f, 1.0f);
    makeGobo(color, LightType::eLightType_GoboColor, Vector3(1.3f, -0.9f, 0.2f), 30.0f);
    color.mEffectiveColor = Color(0.9f, 0.5f, 0.1f, 1.0f);
    color.mSpotAlpha = 1.0f;
    color.mSpotAlphaMode = BlendMode::eBlendMode_Add;
    LightInstance* lights[2] = {&shadow, &color};
    DrawGobosOverASlab(lights, 2, [gobo](const DeferredLightFrame& lightFrame) {
        ASSERT_EQ(lightFrame.mShadowEntries.mCount, 1);
        ASSERT_EQ(lightFrame.mColorEntries.mCount, 1);
        EXPECT_EQ(lightFrame.mShadowEntries.mpFirst->mpShadowView, nullptr);  // a projected texture draws no map
        EXPECT_EQ(lightFrame.mShadowEntries.mpFirst->mpTexture, gobo);
    }, "shadows-gobo");
}

// A projected texture is sampled with its own sampler state. Two "Gobo Color" lights with the
// same texture (a bright middle inside a dark border) at twice its scale, so that the cone's
// square reaches past the texture's edges. The light on the right of the picture wraps its
// texture (the default): the bright middle repeats across the square; the one on the left has
// it clamped, so its dark border runs out to the square's edges and one bright patch shows.
// Compared with "shadows-gobo-clamp".
TEST_F(ShadowLightFrames, AClampedGoboKeepsItsDarkBorderToTheConesEdge) {
    Handle<K3Texture> gobos[2];
    for (int32_t i = 0; i < 2; ++i) {
        auto* gobo = new K3Texture();
        ASSERT_TRUE(checkertexture::MakeFilled(gobo, mScratch, 8, 8, [](int32_t x, int32_t y, uint8_t* texel) {
            const bool middle = x >= 2 && x < 6 && y >= 2 && y < 6;
            texel[0] = texel[1] = texel[2] = middle ? 255 : 0;
            texel[3] = 255;
        }));
        if (i == 1) {
            gobo->mSamplerState.SetValue(eSSF_AddressU, 0);
            gobo->mSamplerState.SetValue(eSSF_AddressV, 0);
        }
        const Symbol name(i == 0 ? "shadow_frames_wrapped_gobo.d3dtx" : "shadow_frames_clamped_gobo.d3dtx");
        gobos[i] = Handle<K3Texture>(
            HandleObjectCache::Get()->AddGeneratedObject(gobo, GetTypeDescription<K3Texture>(), name, false));
    }
    LightInstance wrapped, clamped;
    LightInstance* lights[2] = {&wrapped, &clamped};
    for (int32_t i = 0; i < 2; ++i) {
        LightInstance& light = *lights[i];
        light.mLightType = LightType::eLightType_GoboColor;
        light.mbTurnedOn = true;
        light.mIntensity = 1.0f;
        light.mSpotOuterRadius = 45.0f;
        light.mSpotTextureScale = Vector2(2.0f, 2.0f);
        light.mhSpotTexture = gobos[i];
        light.mWorldTransform.mTrans = Vector3(i == 0 ? -0.8f : 0.8f, 0.0f, 0.2f);
        light.mbTransformStale = false;
        light.mEffectiveColor = Color(0.9f, 0.5f, 0.1f, 1.0f);
        light.mSpotAlpha = 1.0f;
        light.mSpotAlphaMode = BlendMode::eBlendMode_Add;
    }
    DrawGobosOverASlab(lights, 2, [](const DeferredLightFrame& lightFrame) {
        ASSERT_EQ(lightFrame.mColorEntries.mCount, 2);
    }, "shadows-gobo-clamp");
}

// A "Point shadows" light: the box's shadow falls away from the light, along the line from it
// through the box. Compared with "shadows-point-caster".
TEST_F(ShadowLightFrames, APointShadowsLightCastsTheBoxAwayFromItself) {
    DrawBoxOverSlab(int32_t(eRenderTargetUsage_ShadowMap24), false, true, LightType::eLightType_PointShadows,
                    "shadows-point-caster");
}

// The shadow grid's tiles hold every pixel a caster's shadow darkens: the apply draw over the
// whole screen instead gives the same picture, pixel for pixel.
TEST_F(ShadowLightFrames, TheShadowsTilesHoldEveryPixelItDarkens) {
    const struct {
        int32_t lightType;
        const char* reference;
    } cases[] = {{LightType::eLightType_DirectionalShadows, "shadows-atlas-level1"},
                 {LightType::eLightType_PointShadows, "shadows-point-caster"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        RgbaImage tiled;
        for (bool wholeScreen : {false, true}) {
            mbApplyOverTheWholeScreen = wholeScreen;
            mLighting = FrameLightingData(2);  // its groups point into the last frame's heap
            ++mMeshGeneration;
            DrawBoxOverSlab(int32_t(eRenderTargetUsage_ShadowMap24), false, true, c.lightType, c.reference);
            if (!wholeScreen)
                tiled = mLastImage;
        }
        ASSERT_EQ(tiled.mPixels.size(), mLastImage.mPixels.size());
        int32_t differing = 0;
        for (size_t i = 0; i < tiled.mPixels.size(); i += 4)
            differing += std::memcmp(&tiled.mPixels[i], &mLastImage.mPixels[i], 4) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// A "Directional scene shadows" light with three cascades over a wall that runs away from the
// camera, with a box floating before it in each cascade's slice (the nearest small, the
// farthest large). The light travels along world +z onto the wall (the plane z = 3); the shadow
// ends at the light's shadow distance of 24, before the wall's far end.
TEST_F(ShadowLightFrames, ThreeSceneCascadesAlongAWall) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FillLighting(frame);
    RenderView* view = MakeMainView(frame, Vector3(-2.0f, 0.0f, -0.5f), Vector3(8.0f, 0.0f, 2.0f));

    struct Placed {
        Vector3 mPosition, mHalf;
        Color mColor;
        bool mbCasts;
    };
    const Placed placed[] = {
        {Vector3(10.5f, 0.0f, 3.0f), Vector3(13.5f, 2.4f, 0.05f), Color(0.85f, 0.85f, 0.8f, 1.0f), false},  // the wall
        {Vector3(1.2f, -0.6f, 1.9f), Vector3(0.3f, 0.3f, 0.3f), Color(1.0f, 0.55f, 0.25f, 1.0f), true},
        {Vector3(5.5f, 0.7f, 1.3f), Vector3(0.55f, 0.55f, 0.55f), Color(0.35f, 0.8f, 0.4f, 1.0f), true},
        {Vector3(13.0f, -0.8f, 0.6f), Vector3(0.95f, 0.95f, 0.95f), Color(0.4f, 0.55f, 1.0f, 1.0f), true},
    };
    shadowframes::SceneObjects objects;
    for (const Placed& p : placed) {
        Transform place;
        place.mTrans = p.mPosition;
        if (p.mbCasts)
            place.mRot = Quaternion(Vector3(0.3f, 0.5f, 1.0f).Normalized(), 0.6f);
        MakeMesh(objects.mCount, p.mHalf, place, p.mColor, p.mbCasts, frame);
        objects.Add(place, p.mHalf, p.mbCasts, view);
    }
    LightInstance light;
    light.mLightType = LightType::eLightType_DirectionalSceneShadows;
    light.mbTurnedOn = true;
    light.mIntensity = 1.6f;
    light.mEffectiveColor = Color(0.2f, 0.22f, 0.35f, 1.0f);
    light.mShadowBias = 0.05f;
    light.mShadowCascades = 3;
    light.mShadowMaxDistance = 24.0f;
    LightInstance* lights[1] = {&light};
    DeferredLightFrame lightFrame;
    lightFrame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(ScheduleInput(frame, view, objects, lights, 1), lightFrame));
    ASSERT_EQ(lightFrame.mShadowEntries.mCount, 3);
    ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));
    RenderMeshes(frame, objects);
    // Farthest cascade first; every cascade's map holds the casters.
    int32_t index = 0;
    for (DeferredLightEntry* e = lightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index) {
        ASSERT_NE(e->mpShadowView, nullptr);
        EXPECT_TRUE(e->mpShadowView->GetPass(12)->HasItems()) << "cascade " << index;
        EXPECT_EQ(e->mbSecondPass, index < 2);
    }
    ASSERT_EQ(DrawDeferredLights(DrawInput(frame), lightFrame), 3);
    AddCopyToBackBuffer(frame);
    ExpectReference(frame, "shadows-scene-cascades");
}

// Three "Directional shadows" lights over a wall made of two slabs in two light groups: group
// 0 owns stencil bit 0, group 1 is identifier 1 (one group with a bit of its own). The meshes
// write their group's code in the depth pre-pass at technique level 2. A box straddles the
// seam and another floats before the right slab. Light A (red) is in group 0, light B (blue)
// in group 1, light C (grey) in both: the straddling box's shadow turns dark red on the left
// slab and dark blue on the right one, the right box's shadow dark blue.
TEST_F(ShadowLightFrames, ThreeLightsInTwoGroupsKeepToTheirStencil) {
    mLevel = 2;
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FillLighting(frame, 0, 1);
    FillLighting(frame, 1, 2);
    RenderView* view = MakeMainView(frame, Vector3(0.4f, -2.6f, -2.8f), Vector3(0.0f, 0.0f, 1.6f), true);

    struct Placed {
        Vector3 mPosition, mHalf;
        Color mColor;
        bool mbCasts;
        int32_t mGroup;
    };
    const Placed placed[] = {
        {Vector3(-1.3f, 0.0f, 2.2f), Vector3(1.3f, 2.0f, 0.05f), Color(0.85f, 0.85f, 0.8f, 1.0f), false, 0},
        {Vector3(1.3f, 0.0f, 2.2f), Vector3(1.3f, 2.0f, 0.05f), Color(0.8f, 0.85f, 0.85f, 1.0f), false, 1},
        {Vector3(0.0f, 0.5f, 0.2f), Vector3(0.5f, 0.3f, 0.3f), Color(1.0f, 0.55f, 0.25f, 1.0f), true, 0},
        {Vector3(1.3f, -0.8f, 0.9f), Vector3(0.3f, 0.3f, 0.3f), Color(0.35f, 0.8f, 0.4f, 1.0f), true, 1},
    };
    shadowframes::SceneObjects objects;
    for (const Placed& p : placed) {
        Transform place;
        place.mTrans = p.mPosition;
        if (p.mbCasts)
            place.mRot = Quaternion(Vector3(0.2f, 0.4f, 1.0f).Normalized(), 0.5f);
        MakeMesh(objects.mCount, p.mHalf, place, p.mColor, p.mbCasts, frame, p.mGroup);
        objects.Add(place, p.mHalf, p.mbCasts, view);
    }
    LightInstance lightA, lightB, lightC;
    const Color colors[3] = {Color(0.7f, 0.15f, 0.1f, 1.0f), Color(0.1f, 0.2f, 0.75f, 1.0f), Color(0.6f, 0.6f, 0.6f, 1.0f)};
    LightInstance* lights[3] = {&lightA, &lightB, &lightC};
    shadowframes::GroupTable table;
    for (int i = 0; i < 3; ++i) {
        lights[i]->mLightType = LightType::eLightType_DirectionalShadows;
        lights[i]->mbTurnedOn = true;
        lights[i]->mIntensity = 2.0f;
        lights[i]->mEffectiveColor = colors[i];
        lights[i]->mShadowBias = 0.05f;
        table.mpLights[i] = lights[i];
        table.mMember[i][0] = i != 1;
        table.mMember[i][1] = i != 0;
    }
    DeferredLightFrame lightFrame;
    lightFrame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(ScheduleInput(frame, view, objects, lights, 3), lightFrame));
    ASSERT_EQ(lightFrame.mShadowEntries.mCount, 6);  // one per light and caster
    ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));
    RenderMeshes(frame, objects);
    ASSERT_NE(view->GetPass(0), nullptr);
    ASSERT_TRUE(view->GetPass(0)->HasItems());  // the pre-pass writes the group codes

    DeferredLightDrawInput draw = DrawInput(frame);
    draw.mGroupCount = 2;
    draw.mpIsInGroup = &shadowframes::InGroupOfTable;
    draw.mpGroupContext = &table;
    ASSERT_EQ(DrawDeferredLights(draw, lightFrame), 6);
    // Each light's first entry carries its marks: A one group-bit mark, B one identifier mark,
    // C both; then the apply draw.
    const int32_t expected[3] = {2, 2, 3};
    int32_t index = 0;
    for (DeferredLightEntry* e = lightFrame.mShadowEntries.mpFirst; e != nullptr; e = e->mpNext, ++index) {
        if (index % 2 == 0) {
            EXPECT_EQ(e->mpApplyPass->mDraws.mDrawItemCount, expected[index / 2]) << "light " << index / 2;
        }
    }
    AddCopyToBackBuffer(frame);
    ExpectReference(frame, "deferred-lights-stencil");
}

// A scene's shadowed light groups, one shadow light each, side by side: their layer codes
// (Scene::UpdateLightGroupChannels) are what each group's meshes write into the stencil in the
// depth pre-pass and what the deferred lights test, so each light reaches only its own slab
// and box and darkens its slab under the box.
void ShadowFrames::DrawShadowedGroups(int32_t groupCount, const char* reference) {
    mLevel = 2;
    LightInstance::InstallModule();  // the groups learn their lights' kinds
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    Scene scene("groups");
    const Color colors[4] = {Color(0.8f, 0.15f, 0.1f, 1.0f), Color(0.15f, 0.7f, 0.15f, 1.0f),
                             Color(0.15f, 0.25f, 0.85f, 1.0f), Color(0.75f, 0.7f, 0.1f, 1.0f)};
    LightInstance lightInstances[4];
    LightInstance* lights[4] = {};
    for (int32_t g = 0; g < groupCount; ++g) {
        LightInstance& light = lightInstances[g];
        light.mLightType = LightType::eLightType_DirectionalShadows;
        light.mbTurnedOn = true;
        light.mIntensity = 2.0f;
        light.mEffectiveColor = colors[g];
        light.mShadowBias = 0.05f;
        lights[g] = &light;
        scene.GetLightGroupInstance(Symbol(("group" + std::to_string(g)).c_str()), true)->AddLight(&light);
    }
    ASSERT_TRUE(scene.HasShadowLayers());
    ASSERT_EQ(scene.GetShadowLayerCount(), groupCount);
    const std::vector<LightGroup*>& groups = scene.GetLightGroups();
    for (int32_t g = 0; g < groupCount; ++g)
        EXPECT_EQ(groups[size_t(g)]->GetShadowLayerCode(), 1u << g);  // one-hot below seven layers

    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    for (int32_t g = 0; g < groupCount; ++g)
        FillLighting(frame, g, int32_t(groups[size_t(g)]->GetShadowLayerCode()));
    RenderView* view = MakeMainView(frame, Vector3(0.4f, -2.6f, -2.8f), Vector3(0.0f, 0.0f, 1.6f), true);
    shadowframes::SceneObjects objects;
    const float width = 2.6f / float(groupCount);  // the slabs' half widths share 2.6 units
    for (int32_t g = 0; g < groupCount; ++g) {
        const float x = -2.6f + width * (2.0f * float(g) + 1.0f);
        Transform slab;
        slab.mTrans = Vector3(x, 0.0f, 2.2f);
        const Vector3 slabHalf(width * 0.97f, 2.0f, 0.05f);
        MakeMesh(objects.mCount, slabHalf, slab, Color(0.85f, 0.85f, 0.85f, 1.0f), false, frame, g);
        objects.Add(slab, slabHalf, false, view);
        Transform box;
        box.mTrans = Vector3(x, 0.2f * float(g % 2) - 0.1f, 1.0f);
        box.mRot = Quaternion(Vector3(0.2f, 0.4f, 1.0f).Normalized(), 0.5f);
        const Vector3 boxHalf(width * 0.35f, 0.3f, 0.3f);
        MakeMesh(objects.mCount, boxHalf, box, Color(0.9f, 0.9f, 0.9f, 1.0f), true, frame, g);
        objects.Add(box, boxHalf, true, view);
    }
    DeferredLightFrame lightFrame;
    lightFrame.mCounter.Init();
    ASSERT_TRUE(ScheduleLightShadows(ScheduleInput(frame, view, objects, lights, groupCount), lightFrame));
    ASSERT_TRUE(AddDeferredLightPasses(frame.mUses, lightFrame, 0, false));
    RenderMeshes(frame, objects);

    DeferredLightDrawInput draw = DrawInput(frame);
    uint32_t codes[4] = {};
    for (int32_t g = 0; g < groupCount; ++g) codes[g] = groups[size_t(g)]->GetShadowLayerCode();
    draw.mGroupCount = groupCount;
    draw.mpIsInGroup = &IsLightInGroupArray;
    draw.mpGroupContext = groups.data();
    draw.mpGroupCodes = codes;
    draw.mStencilGroups = std::min(scene.GetShadowLayerOneHotCount(), 5);
    EXPECT_GT(DrawDeferredLights(draw, lightFrame), 0);
    AddCopyToBackBuffer(frame);
    ExpectReference(frame, reference);
    scene.DeleteLightGroups();
}

TEST_F(ShadowLightFrames, ThreeShadowedLightGroupsKeepToTheirLayerCodes) {
    DrawShadowedGroups(3, "deferred-lights-three-groups");
}

TEST_F(ShadowLightFrames, FourShadowedLightGroupsKeepToTheirLayerCodes) {
    DrawShadowedGroups(4, "deferred-lights-four-groups");
}

// A directional key light's cascades at level 1: the wall and three boxes of the scene
// cascades above, Medium quality (three cascades), the light travelling along the group's key
// light. Each cascade's view draws the boxes it sees into its whole slice of a 16-layer
// 1024 x 1024 Depth16 cache, and the meshes' colour programs darken the key light where the
// cache hides the wall from it: "shadows-cascades-cpu", each box's square shadow on the wall
// beside and behind it (the nearest box's at the wall's near end, top right), taken from the
// cascade of the wall's distance there.
TEST_F(ShadowLightFrames, KeyLightCascadesShadowTheMeshesFromWholeSlicesOfTheShadowCache) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    RenderView* view = MakeMainView(frame, Vector3(-2.0f, 0.0f, -0.5f), Vector3(8.0f, 0.0f, 2.0f));
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    const Vector3 places[] = {Vector3(10.5f, 0.0f, 3.0f), Vector3(1.2f, -0.6f, 1.9f), Vector3(5.5f, 0.7f, 1.3f),
                              Vector3(13.0f, -0.8f, 0.6f)};
    const Vector3 halves[] = {Vector3(13.5f, 2.4f, 0.05f), Vector3(0.3f, 0.3f, 0.3f), Vector3(0.55f, 0.55f, 0.55f),
                              Vector3(0.95f, 0.95f, 0.95f)};
    const Color colors[] = {Color(0.85f, 0.85f, 0.8f, 1.0f), Color(1.0f, 0.55f, 0.25f, 1.0f),
                            Color(0.35f, 0.8f, 0.4f, 1.0f), Color(0.4f, 0.55f, 1.0f, 1.0f)};
    shadowframes::SceneObjects objects;
    FrameLightingData record(1);
    std::vector<FrameLightingData::ObjectRecord> casters;
    record.mCasterBounds.SetEmpty();
    for (int32_t i = 0; i < 4; ++i) {
        Transform place;
        place.mTrans = places[i];
        MakeMesh(objects.mCount, halves[i], place, colors[i], i > 0, frame);
        objects.Add(place, halves[i], i > 0, view);
        if (i == 0)
            continue;
        const FrameLightingData::ObjectRecord caster =
            shadowframes::CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]});
        record.mCasterBounds.AddPoint(caster.mBounds.mMin);
        record.mCasterBounds.AddPoint(caster.mBounds.mMax);
        casters.push_back(caster);
    }
    record.mCasterBounds.AddPoint(places[0] - halves[0]);  // the wall receives
    record.mCasterBounds.AddPoint(places[0] + halves[0]);
    record.mpObjects = casters.data();
    record.mObjectCount = int32_t(casters.size());
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    record.mShadowCacheTarget = cache.CreateOrKeep(frame.mUses, frame.mpFrame, eRenderTargetUsage_Depth16, 1024, 16,
                                                   false);
    ASSERT_GE(record.mShadowCacheTarget, 0);
    SceneRenderObjectEntry entries[4];
    for (int32_t i = 0; i < 4; ++i)
        entries[i].mViews = objects.mLists[i];
    RenderViewParams parentParams;
    parentParams.mpCamera = &mCamera;
    parentParams.mViewType = 1;
    RenderView* parent = frame.mpScene->CreateView(parentParams);
    ASSERT_NE(parent, nullptr);
    EnvLightCascadeFrame cascades;
    cascades.mpRecord = &record;
    cascades.mpHeap = &frame.mHeap;
    cascades.mpTargets = &frame.mUses;
    cascades.mpParent = parent;
    cascades.mpViewer = &mCamera;
    cascades.mpObjects = entries;
    cascades.mObjectCount = 4;
    cascades.mSceneMin = record.mCasterBounds.mMin;
    cascades.mSceneMax = record.mCasterBounds.mMax;
    LightEnvParams light;
    light.mType = LightEnvParams::eDirectionalKey;
    light.mGroups = 1;
    light.mShadowQuality = 1;
    light.mShadowDepthBias = 5.0f;
    CascadeShadowState state;
    EnvLightShadowData shadows;
    const EnvLightCascadeResult result =
        RenderEnvLightCascades(cascades, light, shadowframes::KeyLightDirection(), state, shadows, "key");
    ASSERT_TRUE(result.mbShadowed);
    EXPECT_EQ(result.mViews, 3);
    ASSERT_EQ(shadows.mCount, 3u);
    frame.mGraph.PrependView(parent);
    shadowframes::LightingExtras extras;
    extras.mpShadows = &shadows;
    extras.mCacheTarget = record.mShadowCacheTarget;
    FillLighting(frame, 0, 0, extras);
    for (int32_t i = 0; i < 4; ++i)
        objects.mLists[i] = entries[i].mViews;
    RenderMeshes(frame, objects);
    // Each cascade's view draws depth into its own slice of the cache, and holds casters.
    int32_t index = 0;
    for (RenderViewItem* item = parent->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 0)
            continue;
        RenderView* cascade = static_cast<RenderViewLink*>(item)->mpView;
        ASSERT_NE(cascade, nullptr);
        RenderPass* pass = cascade->GetPass(12);
        ASSERT_NE(pass, nullptr);
        EXPECT_TRUE(pass->HasItems()) << "cascade " << index;
        EXPECT_EQ(shadows.mRegions[index].mSlice, index);
        ++index;
    }
    EXPECT_EQ(index, 3);
    AddCopyToBackBuffer(frame);
    ExpectReference(frame, "shadows-cascades-cpu");
    state.ReleaseRegions(0);
    cache.Release();
}

// At the lowest level a directional key light's shadow is applied by three deferred cascades
// (far to near) into the red channel of the light-shadow target, read back here: white where
// lit, cyan where a box hides the wall from the light. The wall and boxes of the cascades
// above, the light along world +z.
class DeferredCascadeFrames : public ShadowFrames {
protected:
    DeferredCascadeFrames() { mLevel = 3; }
};

TEST_F(DeferredCascadeFrames, ThreeCascadesWriteTheShadowFactorFarToNear) {
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FillLighting(frame);
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    RenderView* view = MakeMainView(frame, Vector3(-2.0f, 0.0f, -0.5f), Vector3(8.0f, 0.0f, 2.0f));
    AddLinearDepthPass(frame, view);
    const Vector3 places[] = {Vector3(10.5f, 0.0f, 3.0f), Vector3(1.2f, -0.6f, 1.9f), Vector3(5.5f, 0.7f, 1.3f),
                              Vector3(13.0f, -0.8f, 0.6f)};
    const Vector3 halves[] = {Vector3(13.5f, 2.4f, 0.05f), Vector3(0.3f, 0.3f, 0.3f), Vector3(0.55f, 0.55f, 0.55f),
                              Vector3(0.95f, 0.95f, 0.95f)};
    shadowframes::SceneObjects objects;
    FrameLightingData record(3);
    record.mShadowOneHotCount = 1;  // every pixel is group 0's: its bit is stencil bit 0
    record.GetGroup(0).mShadowGroupIndex = 0;
    record.GetGroup(0).mShadowStencilCode = 1;
    std::vector<FrameLightingData::ObjectRecord> casters;
    record.mCasterBounds.SetEmpty();
    for (int32_t i = 0; i < 4; ++i) {
        Transform place;
        place.mTrans = places[i];
        MakeMesh(objects.mCount, halves[i], place, Color(0.8f, 0.8f, 0.8f, 1.0f), i > 0, frame);
        objects.Add(place, halves[i], i > 0, view);
        record.mCasterBounds.AddPoint(places[i] - halves[i]);
        record.mCasterBounds.AddPoint(places[i] + halves[i]);
        if (i == 0)
            continue;
        const FrameLightingData::ObjectRecord caster =
            shadowframes::CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]});
        casters.push_back(caster);
    }
    record.mpObjects = casters.data();
    record.mObjectCount = int32_t(casters.size());
    SceneRenderObjectEntry entries[4];
    for (int32_t i = 0; i < 4; ++i)
        entries[i].mViews = objects.mLists[i];
    static constexpr uint8_t kKeepTargets[3] = {1, 1, 0};
    RenderView* assignment = view->CreateSubViewLike(kKeepTargets);
    ASSERT_NE(assignment, nullptr);
    DeferredShadowCascadeInput input = DeferredInput(frame, record, assignment);
    input.mpObjects = entries;
    input.mObjectCount = 4;
    input.mSceneMin = record.mCasterBounds.mMin;
    input.mSceneMax = record.mCasterBounds.mMax;
    input.mFirstSortKey = 10;
    LightEnvParams light;
    light.mType = LightEnvParams::eDirectionalKey;
    light.mShadowType = 1;
    light.mGroups = 1;
    light.mShadowDepthBias = 5.0f;
    LightEnvParams unshadowed = light;
    unshadowed.mShadowType = 0;
    EXPECT_EQ(ApplyDeferredShadowCascades(input, unshadowed, Vector3(0.0f, 0.0f, 1.0f), "key").mCascades, 0);
    const DeferredShadowCascadeResult result = ApplyDeferredShadowCascades(input, light, Vector3(0.0f, 0.0f, 1.0f), "key");
    ASSERT_EQ(result.mCascades, 3);
    // Per pass, far to near: (effect, colour mask, stencil read mask, reference, write mask, pass op).
    struct Draw {
        int32_t mEffect;
        uint32_t mColorMask, mReadMask, mRef, mWriteMask, mPassOp;
    };
    const std::vector<std::vector<Draw>> expected = {
        {{39, 0, 0x1, 0x80, 0x80, 2}, {86, 1, 0xA0, 0x80, 0, 0}, {39, 0, 0xA0, 0x80, 0x80, 1}},
        {{85, 1, 0xA0, 0x80, 0, 0}, {39, 0, 0xA0, 0x80, 0x80, 1}},
        {{85, 1, 0xA0, 0x80, 0, 0}}};
    std::vector<const RenderPass*> passes;
    for (const RenderViewItem* item = assignment->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0)
            passes.push_back(static_cast<const RenderPass*>(item));
    ASSERT_EQ(passes.size(), 3u);
    uint64_t key = 10;
    for (size_t p = 0; p < passes.size(); ++p) {
        SCOPED_TRACE(passes[p]->GetName());
        EXPECT_EQ(std::string(passes[p]->GetName()), "Apply Deferred Shadow Cascade key " + std::to_string(2 - p));
        std::vector<const K3RenderInst*> items;
        for (const K3RenderInst* item = passes[p]->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
            items.push_back(item);
        std::sort(items.begin(), items.end(),
                  [](const K3RenderInst* a, const K3RenderInst* b) { return a->mSortKey < b->mSortKey; });
        ASSERT_EQ(items.size(), expected[p].size());
        for (size_t i = 0; i < items.size(); ++i) {
            const K3RenderStateBlock& s = items[i]->mRenderState;
            const Draw& d = expected[p][i];
            EXPECT_EQ(items[i]->mSortKey, key++);
            EXPECT_EQ(items[i]->mpVariant->mpProgram->mEffectType, d.mEffect);
            EXPECT_EQ(s.GetValue(eRSF_ColorWriteMask), d.mColorMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilReadMask), d.mReadMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilRef), d.mRef);
            EXPECT_EQ(s.GetValue(eRSF_StencilWriteMask), d.mWriteMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilPassOp), d.mPassOp);
            EXPECT_EQ(s.GetValue(eRSF_DepthWrite), 0u);
        }
    }
    EXPECT_EQ(result.mNextSortKey, key);
    for (int32_t i = 0; i < 4; ++i)
        objects.mLists[i] = entries[i].mViews;
    RenderMeshes(frame, objects);
    AddCopyToBackBuffer(frame, kEnvLightShadowsTarget);
    ExpectReference(frame, "shadows-deferred-low");
}

// Eight coloured point lights in a ring before a slab at level 1, a dim key light behind them:
// the frame's light clusters (BuildLightClustersCPU on the view) say which lights reach each
// pixel's cell, and the meshes' colour programs add those from the frame's light array.
// "lights-clustered": eight round pools of light on the slab and on the box in the middle,
// each cut nowhere by its cells (a light missing from a cell it reaches would show as a step).
// "lights-clustered-gpu": the same lights at level 0, from the volume the GPU fills (the key
// light's highlight on the box and its plain wrap differ from level 1).
void ShadowFrames::DrawEightPointLights(int32_t level, const char* reference) {
    constexpr int32_t kLights = 8;
    mLevel = level;
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    RenderView* view = MakeMainView(frame, Vector3(0.6f, -2.2f, -3.2f), Vector3(0.0f, 0.0f, 1.6f));
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    ASSERT_NE(view->mpLightGroup, nullptr);

    Transform slabPlace;
    slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
    Transform boxPlace;
    boxPlace.mTrans = Vector3(0.0f, 0.0f, 1.75f);
    boxPlace.mRot = Quaternion(Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    shadowframes::SceneObjects objects;
    MakeMesh(0, Vector3(3.0f, 2.2f, 0.05f), slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame);
    objects.Add(slabPlace, Vector3(3.0f, 2.2f, 0.05f), false, view);
    MakeMesh(1, Vector3(0.4f, 0.4f, 0.4f), boxPlace, Color(0.9f, 0.9f, 0.9f, 1.0f), false, frame);
    objects.Add(boxPlace, Vector3(0.4f, 0.4f, 0.4f), false, view);

    // The frame's lights: a ring round the box, each its own colour.
    const Color colours[kLights] = {Color(1.0f, 0.2f, 0.2f, 1.0f), Color(1.0f, 0.6f, 0.1f, 1.0f),
                                    Color(0.9f, 0.9f, 0.2f, 1.0f), Color(0.3f, 1.0f, 0.3f, 1.0f),
                                    Color(0.2f, 0.9f, 0.9f, 1.0f), Color(0.25f, 0.35f, 1.0f, 1.0f),
                                    Color(0.7f, 0.3f, 1.0f, 1.0f), Color(1.0f, 0.4f, 0.8f, 1.0f)};
    LightEnvParams lights[kLights];
    for (int32_t j = 0; j < kLights; ++j) {
        LightEnvParams& light = lights[j];
        light.mType = LightEnvParams::ePoint;
        const float angle = 6.2831853f * float(j) / float(kLights);
        light.mPosition = Vector3(2.0f * std::cos(angle), 1.4f * std::sin(angle), 1.7f);
        light.mRadius = 1.3f;
        light.mColor = colours[j];
        light.mIntensity = 1.5f;
        light.mIntensityDimmer = 1.0f;
        light.mIntensityDiffuse = 1.0f;
        light.mOpacity = 1.0f;
    }
    FrameLightingData record(level);
    K3EffectParameterBuffer* lightData = ClusterLights(frame, view, record, lights, nullptr, kLights, level);
    ASSERT_NE(lightData, nullptr);
    ASSERT_EQ(record.mViewCount, 1);
    shadowframes::LightingExtras extras;
    extras.mpLightData = lightData;
    extras.mLightCount = kLights;
    extras.mKeyIntensity = 0.25f;
    if (level == 0) {
        extras.mLightDataParameter = shadowframes::kHighLightData;
        extras.mPositionScale = mPositionScale;
        extras.mPositionBias = mPositionBias;
    }
    FillLighting(frame, 0, 0, extras);
    if (level == 0) {
        const LightClusterGPUResult built = BuildLightClustersGPU(
            record, *frame.mpFrame, frame.mUses, mLighting.GetGroup(0).mNonTileParameters, nullptr);
        ASSERT_EQ(built.mViews, 1);
        for (RenderViewItem* item = built.mpComputeView->mpFirstItem; item != nullptr; item = item->mpNext)
            for (K3ComputeInst* d = item->mItemKind == 0 ? static_cast<RenderPass*>(item)->mDraws.mpComputeItems : nullptr;
                 d != nullptr; d = d->mpNext)
                ASSERT_EQ(K3EffectCache::WaitForEffect(d->mpVariant), 0);
    }
    RenderMeshes(frame, objects);
    AddCopyToBackBuffer(frame);
    ExpectReference(frame, reference);
    K3GFXResource::ModifyRefCount(lightData, -1);
    if (level == 0)
        ReleaseLightClusterDepthBuffers();
}

TEST_F(ShadowLightFrames, EightPointLightsFromTheClusterVolume) { DrawEightPointLights(1, "lights-clustered"); }

TEST_F(ShadowLightFrames, EightPointLightsFromTheVolumeTheGPUFills) { DrawEightPointLights(0, "lights-clustered-gpu"); }

// At level 2 a local light shines down on the slab past the turned box, its shadow drawn into
// slice 2 of a 16-bit shadow cache, and leads the objects' own light lists as their shadowed
// light: the meshes draw with ENV_LIGHT_SPOT_SHADOW (and ENV_LIGHT_POINT_SHADOW for a point
// light, whose four tetrahedral faces share the slice) and cut the box's shadow out of the
// light's pool. The references: a warm pool on the slab under a dim key light, the box's shadow
// a dark patch inside it at the box's lower left (without the shadow the pool is whole):
//   "shadows-medium2-spot"   a spot light's round pool;
//   "shadows-medium2-point"  a point light's, wider, from the face that looks at the slab;
//   "shadows-medium-spot" and "shadows-medium-point" the same at level 1 (the box's key
//   lighting differs, the shadows do not).
class Medium2ShadowFrames : public ShadowFrames {
protected:
    // `tileLevel` above 0: the light's map takes a tile of that level after `tilesBefore` tiles
    // of the same level already taken, so off the slice's corner.
    void DrawLocalLightShadow(int32_t level, bool point, const char* reference, int32_t tileLevel = 0,
                              int32_t tilesBefore = 0) {
        mLevel = level;
        constexpr uint32_t kSpotShadowVariant = 1u << (45 - 37), kPointShadowVariant = 1u << (44 - 37);
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        RenderView* view = MakeMainView(frame);
        Transform slabPlace;
        slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
        Transform boxPlace;
        boxPlace.mTrans = Vector3(0.1f, 0.1f, 0.9f);
        boxPlace.mRot = Quaternion(Vector3(0.3f, 0.5f, 1.0f).Normalized(), 0.7f);
        const Vector3 slabScale(2.6f, 2.6f, 0.05f), boxScale(0.35f, 0.35f, 0.35f);
        shadowframes::SceneObjects objects;
        MakeMesh(0, slabScale, slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame).BuildLightEnvGroups();
        objects.Add(slabPlace, slabScale, false, view);
        MakeMesh(1, boxScale, boxPlace, Color(1.0f, 0.55f, 0.25f, 1.0f), true, frame).BuildLightEnvGroups();
        objects.Add(boxPlace, boxScale, true, view);

        // The light's map: one shadow view from a spot light (four faces round a point light)
        // into the cache's slice 2, or into its tile.
        EnvLightShadowCache& cache = EnvLightShadowCache::Get();
        const int32_t cacheTarget =
            cache.CreateOrKeep(frame.mUses, frame.mpFrame, eRenderTargetUsage_ShadowMap16, 1024, 16, false);
        ASSERT_GE(cacheTarget, 0);
        LightShadowState shadowState;
        shadowState.mDynamicLayer = 2;
        std::vector<ShadowCacheEntry> others(size_t(std::max(tilesBefore, 0)));
        for (ShadowCacheEntry& other : others)
            ASSERT_GT(cache.AllocateTile(other, tileLevel), 0);
        if (tileLevel > 0) {
            ASSERT_GT(cache.AllocateTile(shadowState.mRegion, tileLevel), 0);
            shadowState.mDynamicLayer = shadowState.mRegion.mLayer;
        }
        LightEnvParams light;
        light.mType = point ? LightEnvParams::ePoint : LightEnvParams::eSpot;
        light.mMobility = LightEnvParams::eMoveable;
        shadowframes::SetTestLocalLight(light, point);
        Camera cameras[4];
        const uint32_t cameraCount = shadowframes::SetupTestLightCameras(cameras, light, point);
        Camera* const cameraList[4] = {&cameras[0], &cameras[1], &cameras[2], &cameras[3]};
        RenderViewParams parentParams;
        parentParams.mpCamera = &mCamera;
        parentParams.mViewType = 1;
        RenderView* parent = frame.mpScene->CreateView(parentParams);
        ASSERT_NE(parent, nullptr);
        ShadowViewSetup setup;
        setup.mGroupMask = 1;
        setup.mResolution = 1024;
        setup.mTarget = cacheTarget;
        setup.mSlice = 2;
        if (tileLevel > 0) {
            setup.mResolution = cache.GetTileEdge(tileLevel);
            setup.mSlice = shadowState.mRegion.mLayer;
            setup.mOffset[0] = shadowState.mRegion.mU;
            setup.mOffset[1] = shadowState.mRegion.mV;
            setup.mScale = shadowState.mRegion.mEdge;
        }
        setup.mpLabel = "Local Shadow View";
        setup.mpLightName = point ? "point" : "spot";
        RenderView* shadowViews[4] = {};
        ASSERT_EQ(CreateShadowViews(shadowViews, frame.mUses, *parent, setup, cameraList, cameraCount),
                  int32_t(cameraCount));
        frame.mGraph.PrependView(parent);
        for (uint32_t f = 0; f < cameraCount; ++f)
            ASSERT_TRUE(AppendShadowViewToChain(frame.mHeap, objects.mLists[1], shadowViews[f]));

        Matrix4 matrices[4];
        for (uint32_t f = 0; f < cameraCount; ++f)
            ShadowTextureMatrix_FromCameraNoBorder(matrices[f], cameras[f], 0.002f);
        shadowframes::LightingExtras extras;
        extras.mCacheTarget = cacheTarget;
        extras.mKeyIntensity = 0.2f;
        extras.mbSceneBlock = point;
        FrameLightingData record(1);
        K3EffectParameterBuffer* lightData = nullptr;
        if (level == 2) {
            // The objects' own lists lead with the light.
            const int32_t entry = mLighting.AddLocalLight(&shadowState, light, 1u, 100u, 0, -1);
            ASSERT_GE(entry, 0);
            FrameLightingData::LocalLight& local = mLighting.GetLocalLight(entry);
            local.mbShadowed = true;
            local.mpShadow = &shadowState;
            std::copy(matrices, matrices + 4, local.mShadowMatrices);
        } else {
            // The frame's light array and clusters: the light's whole slice and its matrices.
            LocalLightShadowInput shadow;
            shadow.mHasRegion = true;
            shadow.mRegionScale = 1.0f;
            shadow.mRegionSlice = 2;
            shadow.mpMatrices = matrices;
            lightData = ClusterLights(frame, view, record, &light, &shadow, 1);
            ASSERT_NE(lightData, nullptr);
            extras.mpLightData = lightData;
            extras.mLightCount = 1;
        }
        FillLighting(frame, 0, 0, extras);
        RenderMeshes(frame, objects);
        bool casts = false;
        for (uint32_t f = 0; f < cameraCount; ++f)
            casts = casts || shadowViews[f]->GetPass(12)->HasItems();
        EXPECT_TRUE(casts);  // the box casts
        const uint32_t variant = level != 2 ? 0u : kSpotShadowVariant | (point ? kPointShadowVariant : 0u);
        int32_t draws = 0;
        for (const K3RenderInst* draw = view->GetPass(5)->mDraws.mpDrawItems; draw != nullptr; draw = draw->mpNext, ++draws) {
            ASSERT_NE(draw->mpVariant, nullptr);
            EXPECT_EQ(draw->mpVariant->mVariantKey & (kSpotShadowVariant | kPointShadowVariant), variant) << draws;
        }
        EXPECT_EQ(draws, 2);
        AddCopyToBackBuffer(frame);
        ExpectReference(frame, reference);
        for (ShadowCacheEntry& other : others)
            cache.FreeTile(other);
        cache.FreeTile(shadowState.mRegion);
        cache.Release();
        if (lightData != nullptr)
            K3GFXResource::ModifyRefCount(lightData, -1);
    }
};

TEST_F(Medium2ShadowFrames, ASpotLightsShadowFromItsCacheSlice) { DrawLocalLightShadow(2, false, "shadows-medium2-spot"); }

TEST_F(Medium2ShadowFrames, APointLightsShadowFromItsFourFacesInTheSlice) {
    DrawLocalLightShadow(2, true, "shadows-medium2-point");
}

// A light given a smaller tile of the cache than a whole slice: a spot light's map in the
// quarter at row 1, column 1, a point light's four faces in the cell at row 2, column 3. The
// same shadows, at the tiles' resolution.
TEST_F(Medium2ShadowFrames, ASpotLightsShadowFromAQuarterOfTheSlice) {
    DrawLocalLightShadow(2, false, "shadows-medium2-tile", 1, 3);
}

TEST_F(Medium2ShadowFrames, APointLightsShadowFromOneCellOfTheSlice) {
    DrawLocalLightShadow(2, true, "shadows-medium2-tile-point", 2, 11);
}

// The same lights at level 1 come through the light clusters and the frame's light array,
// their places and matrices packed as halves: the same shadows.
TEST_F(Medium2ShadowFrames, AClusteredSpotLightsShadowAtLevelOne) { DrawLocalLightShadow(1, false, "shadows-medium-spot"); }

TEST_F(Medium2ShadowFrames, AClusteredPointLightsShadowAtLevelOne) {
    DrawLocalLightShadow(1, true, "shadows-medium-point");
}

// At level 0 a spot light (the Medium2 scene's, shining down on the slab past the turned box)
// holds the quarter of cache slice 0 at row 0, column 1. The light set-up's local shadows draw
// its dynamic map into a frame target of its own ("EnvLight Dynamic Shadow View spot 0"),
// convert it into its tile ("Convert EVSM spot": the output pass's viewport the tile) and make
// the slice's tile mips ("EnvLight Shadow Mips 0"); the level-0 colour pass finds the light in
// its cluster and reads its tile's moments. References: the warm pool on the slab with the
// box's shadow a dark patch at its lower left, as at level 2:
//   "shadows-local-evsm"        the spot light;
//   "shadows-local-evsm-point"  a point light, its four faces in the tile.
// With `second`, another spot light like it converts first into the slice's first quarter
// (not in the clusters): the two conversions of one frame keep to their own tiles, so the
// picture is the same. With `stationary` the box is a static caster of a stationary light,
// over three frames: its static map is drawn into the texture the light keeps and converted;
// the next frame draws nothing and the tile keeps its texels; the third redraws the dynamic
// part without a dynamic caster, so the kept texture alone is converted again. Each frame's
// picture is the same. With a blur width (a soft light's) the conversion blurs through its
// intermediate, horizontally then vertically, into the tile:
//   "shadows-local-evsm-soft"   the spot light's shadow with softened edges.
class EVSMLocalLightFrames : public ShadowFrames {
protected:
    EVSMLocalLightFrames() { mLevel = 0; }
    void DrawConvertedLight(bool point, const char* reference, bool second = false, bool stationary = false,
                            float blur = 0.0f);
};

TEST_F(EVSMLocalLightFrames, ASpotLightsMapConvertedIntoItsTileShadowsTheSlab) {
    DrawConvertedLight(false, "shadows-local-evsm");
}

TEST_F(EVSMLocalLightFrames, APointLightsFacesConvertedIntoItsTileShadowTheSlab) {
    DrawConvertedLight(true, "shadows-local-evsm-point");
}

TEST_F(EVSMLocalLightFrames, TwoLightsConvertedInOneFrameKeepToTheirTiles) {
    DrawConvertedLight(false, "shadows-local-evsm", true);
}

TEST_F(EVSMLocalLightFrames, AStationaryLightsKeptStaticMapStaysAndConvertsAgain) {
    DrawConvertedLight(false, "shadows-local-evsm", false, true);
}

TEST_F(EVSMLocalLightFrames, ASoftLightsMapBlurredIntoItsTileSoftensTheShadow) {
    DrawConvertedLight(false, "shadows-local-evsm-soft", false, false, 4.0f);
}

void EVSMLocalLightFrames::DrawConvertedLight(bool point, const char* reference, bool second, bool stationary,
                                              float blur) {
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    LightShadowState state;
    LightShadowState other;  // the slice's first quarter, someone else's
    ShadowCacheEntry& before = other.mRegion;
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    for (int32_t f = 0; f < (stationary ? 3 : 1); ++f) {
        SCOPED_TRACE(f);
        mLighting = FrameLightingData(2);
        mMeshGeneration = f;
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        RenderViewParams shadowParams;
        shadowParams.mpCamera = &mCamera;
        shadowParams.mViewType = 1;
        RenderView* shadows = frame.mGraph.CreateViewFirst(frame.mpScene, shadowParams);
        ASSERT_NE(shadows, nullptr);
        shadows->SetName("EnvLight Shadows");
        RenderView* view = MakeMainView(frame);
        Transform slabPlace;
        slabPlace.mTrans = Vector3(0.0f, 0.0f, 2.2f);
        Transform boxPlace;
        boxPlace.mTrans = Vector3(0.1f, 0.1f, 0.9f);
        boxPlace.mRot = Quaternion(Vector3(0.3f, 0.5f, 1.0f).Normalized(), 0.7f);
        const Vector3 slabScale(2.6f, 2.6f, 0.05f), boxScale(0.35f, 0.35f, 0.35f);
        shadowframes::SceneObjects objects;
        MakeMesh(0, slabScale, slabPlace, Color(0.85f, 0.85f, 0.8f, 1.0f), false, frame);
        objects.Add(slabPlace, slabScale, false, view);
        MakeMesh(1, boxScale, boxPlace, Color(1.0f, 0.55f, 0.25f, 1.0f), true, frame);
        objects.Add(boxPlace, boxScale, true, view);

        FrameLightingData record(0);
        record.mShadowCacheTarget = cache.CreateOrKeep(frame.mUses, frame.mpFrame, GetShadowCacheFormat(0), 1024, 2, true);
        ASSERT_GE(record.mShadowCacheTarget, 0);
        ASSERT_GT(cache.AllocateTile(before, 1), 0);
        ASSERT_EQ(cache.AllocateTile(state.mRegion, 1), 504);
        ASSERT_EQ(state.mRegion.mLayer, 0);
        ASSERT_FLOAT_EQ(state.mRegion.mU, 520.0f / 1024.0f);
        state.mResolution = 504;
        state.mFilter = blur;
        state.mDynamicLayer = 0;
        state.mSlotFlags = LightShadowState::kFlagHasSlot | LightShadowState::kFlagShadowed;

        LightEnvParams light;
        light.mType = point ? LightEnvParams::ePoint : LightEnvParams::eSpot;
        light.mMobility = stationary ? LightEnvParams::eStationary : LightEnvParams::eMoveable;
        light.mGroups = 1;
        shadowframes::SetTestLocalLight(light, point);
        Camera cameras[4];
        const uint32_t cameraCount = shadowframes::SetupTestLightCameras(cameras, light, point);
        Matrix4 matrices[4];
        for (uint32_t f = 0; f < cameraCount; ++f)
            ShadowTextureMatrix_FromCameraNoBorder(matrices[f], cameras[f], 0.0f);

        // The frame's light array and clusters: the light's tile and its matrix.
        LocalLightShadowInput packed;
        packed.mHasRegion = true;
        packed.mRegionScale = state.mRegion.mEdge;
        packed.mRegionOffsetX = state.mRegion.mU;
        packed.mRegionOffsetY = state.mRegion.mV;
        packed.mRegionSlice = state.mRegion.mLayer;
        packed.mpMatrices = matrices;
        K3EffectParameterBuffer* lightData = ClusterLights(frame, view, record, &light, &packed, 1, 0);
        ASSERT_NE(lightData, nullptr);
        FrameLightingData::LocalLight& entry = record.GetLocalLight(0);
        entry.mpShadow = &state;
        entry.mbShadowed = true;
        entry.mpShadowCameras = cameras;
        entry.mShadowCameraCount = cameraCount;
        entry.mCoverage = 0.5f;
        entry.mpName = point ? "point" : "spot";
        record.mSliceHeads[0] = 0;
        record.mSliceCounts[0] = 1;
        if (second) {
            LightEnvParams twin = light;
            twin.mType = LightEnvParams::eSpot;
            const int32_t k = record.AppendLocalLight(nullptr, twin, 1u);
            ASSERT_EQ(k, 1);
            FrameLightingData::LocalLight& first = record.GetLocalLight(k);
            other.mResolution = 504;
            other.mDynamicLayer = 0;
            first.mpShadow = &other;
            first.mbShadowed = true;
            first.mpShadowCameras = &cameras[0];
            first.mShadowCameraCount = 1;
            first.mCoverage = 0.5f;
            first.mpName = "twin";
            first.mNextInSlice = 0;
            record.mSliceHeads[0] = k;
            record.mSliceCounts[0] = 2;
        }
        FrameLightingData::ObjectRecord caster = shadowframes::CasterRecord(
            1u, 1, BoundingBox{boxPlace.mTrans - Vector3(0.61f, 0.61f, 0.61f), boxPlace.mTrans + Vector3(0.61f, 0.61f, 0.61f)});
        if (stationary)
            caster.mFlags |= kShadowCasterStaticFlag;
        record.mpObjects = &caster;
        record.mObjectCount = 1;
        SceneRenderObjectEntry entries[2];
        for (int32_t i = 0; i < 2; ++i)
            entries[i].mViews = objects.mLists[i];

        LocalShadowMapFrame maps;
        maps.mpRecord = &record;
        maps.mpHeap = &frame.mHeap;
        maps.mpFrame = frame.mpFrame;
        maps.mpTargets = &frame.mUses;
        maps.mpParent = shadows;
        maps.mpObjects = entries;
        maps.mObjectCount = 2;
        if (f == 2) {
            // A dynamic redraw with no dynamic caster: the kept static texture alone converts.
            state.mDynamicFlags |= LightShadowState::kFlagAnimatedCaster;
            entry.mCoverage = 0.7f;
        }
        const LocalShadowMapResult drawn = RenderLocalLightShadowMaps(maps);
        EXPECT_EQ(drawn.mLightsDrawn, second ? 2 : f == 0 ? 1 : 0);
        EXPECT_EQ(drawn.mSlicesDrawn, f == 1 ? 0 : 1);
        // The views in order, and the conversion's output pass: the light's tile.
        std::vector<std::string> names;
        const RenderView* convert = nullptr;
        for (const RenderViewItem* item = shadows->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind == 0)
                continue;
            const RenderView* nested = static_cast<const RenderViewLink*>(item)->mpView;
            names.emplace_back(nested->GetName());
            if (names.back().rfind("Convert EVSM ", 0) == 0)
                convert = nested;
        }
        using Names = std::vector<std::string>;
        const Names expected = point ? Names{"Master EnvLight Dynamic Shadow View point", "Convert EVSM point",
                                             "EnvLight Shadow Mips 0"}
                               : !stationary ? Names{"EnvLight Dynamic Shadow View spot 0", "Convert EVSM spot",
                                                     "EnvLight Shadow Mips 0"}
                               : f == 0 ? Names{"EnvLight Static Shadow View spot 0", "Convert EVSM spot",
                                                "EnvLight Shadow Mips 0"}
                               : f == 1 ? Names{}
                                        : Names{"Convert EVSM spot", "EnvLight Shadow Mips 0"};
        if (!second) {
            EXPECT_EQ(names, expected);
        }
        ASSERT_EQ(convert != nullptr, f != 1);
        // Unblurred one pass (effect 107); blurred at level L a horizontal pass (107 + L) into
        // the intermediate, then the vertical one (111 + L) into the tile.
        const int32_t blurLevel = int32_t(blur + 0.5f);
        int32_t outputs = 0, blurs = 0;
        for (const RenderViewItem* item = convert != nullptr ? convert->mpFirstItem : nullptr; item != nullptr;
             item = item->mpNext) {
            const RenderPass& pass = *static_cast<const RenderPass*>(item);
            const std::string name = item->mItemKind == 0 ? pass.GetName() : "";
            if (name != "EVSM Pass 0" && name != "EVSM Pass 1")
                continue;
            ASSERT_EQ(pass.mDraws.mComputeItemCount, 1) << name;
            const int32_t effect = pass.mDraws.mpComputeItems->mpVariant->mpProgram->mEffectType;
            if (name == "EVSM Pass 0") {
                ++blurs;
                EXPECT_EQ(effect, 107 + blurLevel);
                continue;
            }
            ++outputs;
            EXPECT_EQ(effect, blurLevel > 0 ? 111 + blurLevel : 107);
            EXPECT_EQ(pass.mViewport.mOriginX, 520);
            EXPECT_EQ(pass.mViewport.mOriginY, 0);
            EXPECT_EQ(pass.mViewport.mWidth, 504);
        }
        EXPECT_EQ(outputs, f == 1 ? 0 : 1);
        EXPECT_EQ(blurs, f != 1 && blurLevel > 0 ? 1 : 0);
        for (int32_t i = 0; i < 2; ++i)
            objects.mLists[i] = entries[i].mViews;

        shadowframes::LightingExtras extras;
        extras.mpLightData = lightData;
        extras.mLightCount = 1;
        extras.mKeyIntensity = 0.2f;
        extras.mCacheTarget = record.mShadowCacheTarget;
        extras.mLightDataParameter = shadowframes::kHighLightData;
        extras.mPositionScale = mPositionScale;
        extras.mPositionBias = mPositionBias;
        extras.mbSceneBlock = point;
        FillLighting(frame, 0, 0, extras);
        const LightClusterGPUResult built =
            BuildLightClustersGPU(record, *frame.mpFrame, frame.mUses, mLighting.GetGroup(0).mNonTileParameters, nullptr);
        ASSERT_EQ(built.mViews, 1);
        RenderMeshes(frame, objects);
        AddCopyToBackBuffer(frame);
        ExpectReference(frame, reference);
        K3GFXResource::ModifyRefCount(lightData, -1);
        ReleaseLightClusterDepthBuffers();
    }
    cache.FreeTile(before);
    cache.FreeTile(state.mRegion);
    cache.Release();
}

// At level 0 a key light's cascades are placed by a compute pass (the wall and boxes of the
// cascades above, the light travelling along the key light's way), the casters drawn once, one
// instance a cascade, into the cascade atlas, each cascade's column converted into its EVSM
// region of the shadow cache (two slices here, to keep the frame small) and the regions' mips
// made; the wall's key-lit colour pass reads the cascades: each box casts one shadow on the wall
// along the light, as on the CPU cascades above. The cache is read back region by region: every
// cascade's conversion wrote its whole region (the same program's later dispatches once ran
// with their textures and unordered views unbound, and left theirs empty).
//   "shadows-evsm-cascades"       a hard light: one unblurred conversion a cascade;
//   "shadows-evsm-cascades-soft"  a soft one: four conversions a cascade, dispatched from the
//                                 placement's counts, only the blur width it picked covering
//                                 the region; the shadows' edges soften.
// Read back, the hard light's regions hold only the casters' own first moments (exp(20(d - 1))
// below 500 of 65535 at their depths d here) and the lit far plane's; the soft light's blur
// spreads each shadow's edge over texels between the two (3752, 1310 and 83 in the three
// regions), and its shadows cover more texels (7051 against 4979 in cascade 0).
class EVSMCascadeFrames : public ShadowFrames {
protected:
    EVSMCascadeFrames() { mLevel = 0; }

    // What the read-back of a cascade's region found.
    struct RegionTexels {
        uint32_t mShadowing = 0;  // below the far plane's first moment: some caster seen
        uint32_t mEdge = 0;       // between a caster's first moment and the far plane's
    };
    void DrawPlacedCascades(float softness, const char* reference, RegionTexels (&regions)[3]);
};

TEST_F(EVSMCascadeFrames, GPUPlacedCascadesShadeTheWallThroughTheCache) {
    RegionTexels hard[3], soft[3];
    DrawPlacedCascades(0.0f, "shadows-evsm-cascades", hard);
    if (HasFatalFailure())
        return;
    mMeshGeneration = 1;
    DrawPlacedCascades(0.4f, "shadows-evsm-cascades-soft", soft);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hard[i].mEdge, 0u);
        EXPECT_GT(soft[i].mEdge, hard[i].mEdge);
        EXPECT_GT(soft[i].mShadowing, hard[i].mShadowing);
    }
}

void EVSMCascadeFrames::DrawPlacedCascades(float softness, const char* reference, RegionTexels (&regions)[3]) {
    SCOPED_TRACE(reference);
    mLighting = FrameLightingData(2);
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    CascadeShadowState state;
    if (mpTexture == nullptr) {
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    }
    Vector3 direction(0.35f, 0.25f, 0.9f);  // FillLighting's key light
    direction.Normalize();
    {
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(40.0f);
        meshdrawtest::Aim(mCamera, Vector3(-2.0f, 0.0f, -0.5f), Vector3(8.0f, 0.0f, 2.0f));
        mCamera.SetAspectRatio(float(shadowframes::kWidth) / float(shadowframes::kHeight));
        RenderViewParams assignmentParams;
        assignmentParams.mpCamera = &mCamera;
        assignmentParams.mViewType = 8;
        RenderView* assignment = frame.mGraph.CreateViewFirst(frame.mpScene, assignmentParams);
        ASSERT_NE(assignment, nullptr);
        assignment->SetName("Light Assignment");
        const Vector3 places[] = {Vector3(10.5f, 0.0f, 3.0f), Vector3(1.2f, -0.6f, 1.9f), Vector3(5.5f, 0.7f, 1.3f),
                                  Vector3(13.0f, -0.8f, 0.6f)};
        const Vector3 halves[] = {Vector3(13.5f, 2.4f, 0.05f), Vector3(0.3f, 0.3f, 0.3f), Vector3(0.55f, 0.55f, 0.55f),
                                  Vector3(0.95f, 0.95f, 0.95f)};
        FrameLightingData record(0);
        std::vector<FrameLightingData::ObjectRecord> casters;
        record.mCasterBounds.SetEmpty();
        for (int32_t i = 0; i < 4; ++i) {
            record.mCasterBounds.AddPoint(places[i] - halves[i]);
            record.mCasterBounds.AddPoint(places[i] + halves[i]);
            if (i == 0)
                continue;
            const FrameLightingData::ObjectRecord caster =
                shadowframes::CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]});
            casters.push_back(caster);
        }
        record.mpObjects = casters.data();
        record.mObjectCount = int32_t(casters.size());
        record.mShadowCacheTarget =
            cache.CreateOrKeep(frame.mUses, frame.mpFrame, GetShadowCacheFormat(0), 1024, 2, true);
        ASSERT_GE(record.mShadowCacheTarget, 0);

        LightEnvParams light;
        light.mType = LightEnvParams::eDirectionalKey;
        light.mGroups = 1;
        light.mShadowQuality = 1;  // three cascades in quarters of a slice
        light.mShadowSoftness = softness;
        const int32_t key = mLighting.AddKeyLight(&light, light, direction);
        ASSERT_GE(key, 0);
        mLighting.GetGroup(0).mKeyLight = key;
        // The main view comes after the light assignment's compute, shadow and EVSM views.
        RenderView* view = MakeMainView(frame, Vector3(-2.0f, 0.0f, -0.5f), Vector3(8.0f, 0.0f, 2.0f));
        shadowframes::SceneObjects objects;
        for (int32_t i = 0; i < 4; ++i) {
            Transform place;
            place.mTrans = places[i];
            MakeMesh(objects.mCount, halves[i], place, Color(0.8f, 0.8f, 0.8f, 1.0f), i > 0, frame);
            objects.Add(place, halves[i], i > 0, view);
        }
        SceneRenderObjectEntry entries[4];
        for (int32_t i = 0; i < 4; ++i)
            entries[i].mViews = objects.mLists[i];
        EnvLightCascadeGPUFrame cascades;
        cascades.mpRecord = &record;
        cascades.mpHeap = &frame.mHeap;
        cascades.mpFrame = frame.mpFrame;
        cascades.mpTargets = &frame.mUses;
        cascades.mpLightAssignment = assignment;
        cascades.mpViewer = &mCamera;
        cascades.mpObjects = entries;
        cascades.mObjectCount = 4;
        cascades.mSceneMin = record.mCasterBounds.mMin;
        cascades.mSceneMax = record.mCasterBounds.mMax;
        EnvLightShadowData shadows;
        const EnvLightCascadeGPUResult result =
            RenderEnvLightCascadesGPU(cascades, light, direction, state, shadows, "key");
        ASSERT_TRUE(result.mbShadowed);
        ASSERT_NE(result.mpConvertView, nullptr);
        EXPECT_EQ(result.mCascades, 3);
        EXPECT_EQ(result.mConversions, 3);
        mLighting.GetKeyLightEntry(key).mpShadowData = &shadows;
        shadowframes::LightingExtras extras;
        extras.mpShadows = &shadows;
        FillLighting(frame, 0, 0, extras);
        // The wall reads the cascades and the cache.
        const int32_t cascadeBuffer = K3EffectParameterTables::FindSlot("sBufferShadowCascades");
        const int32_t cacheSampler = K3EffectParameterTables::FindSlot("Sampler_sEVSMShadow0");
        K3EffectParameters& groupSet = mLighting.GetGroup(0).mNonTileParameters;
        ASSERT_TRUE(groupSet.AddSingleParameter(frame.mHeap, cascadeBuffer)
                        ->SetResource(cascadeBuffer, const_cast<GFXPlatformBuffer*>(result.mpCascadeBuffer)));
        ASSERT_TRUE(groupSet.AddSingleParameter(frame.mHeap, cacheSampler)
                        ->SetRenderTarget(cacheSampler, uint32_t(record.mShadowCacheTarget)));
        for (int32_t i = 0; i < 4; ++i)
            objects.mLists[i] = entries[i].mViews;
        RenderMeshes(frame, objects);
        RenderPass* atlasPass = result.mpShadowView->GetPass(12);
        ASSERT_NE(atlasPass, nullptr);
        EXPECT_EQ(atlasPass->mDraws.mDrawItemCount, 3);  // the boxes, each drawn once
        for (const K3RenderInst* item = atlasPass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
            EXPECT_EQ(item->mInstanceCount, 3u);
        AddCopyToBackBuffer(frame);
        ExpectReference(frame, reference);
        // Cascade 0's region corner sees no caster: the moments of the cleared far plane, whose
        // first is exp(0) = 1 (a conversion reading no atlas gives depth 0 there, 0 here).
        GpuDevice& device = *RenderDevice::GetDevice();
        const GpuTexture texture = cache.GetTexture()->GetResource();
        GpuTextureDesc desc;
        ASSERT_TRUE(device.GetTextureDesc(texture, &desc));
        desc.mUsage = GpuUsage::eStaging;
        desc.mBindFlags = eGpuBind_None;
        desc.mCpuAccess = eGpuCpu_Read;
        desc.mFlags = eGpuResource_None;
        const GpuTexture copy = device.CreateTexture(desc, nullptr);
        ASSERT_TRUE(bool(copy));
        GpuContext& context = *device.GetImmediateContext();
        context.CopyResource(copy, texture);
        GpuMapped mapped;
        ASSERT_EQ(context.Map(copy, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
        // Each cascade's region: every texel written (the negative warp exp(-8d) is at least
        // 21 of 65535, where an unwritten texel holds 0) and some casters seen (a first moment
        // below the far plane's), and those between a caster's first moment and the far plane's.
        const auto* texels = static_cast<const uint8_t*>(mapped.mpData);
        for (int32_t i = 0; i < 3; ++i) {
            const ShadowCacheEntry& region = state.mCascades[i];
            EXPECT_EQ(region.mLayer, 0);
            const uint32_t x0 = uint32_t(std::lround(region.mU * 1024.0f)), y0 = uint32_t(std::lround(region.mV * 1024.0f));
            const uint32_t edge = uint32_t(std::lround(region.mEdge * 1024.0f));
            uint32_t unwritten = 0;
            RegionTexels& seen = regions[i];
            for (uint32_t y = y0; y < y0 + edge; ++y)
                for (uint32_t x = x0; x < x0 + edge; ++x) {
                    uint16_t moments[4];
                    std::memcpy(moments, texels + y * mapped.mRowPitch + x * 8, sizeof(moments));
                    unwritten += moments[2] < 21u ? 1u : 0u;
                    seen.mShadowing += moments[0] < 65000u ? 1u : 0u;
                    seen.mEdge += moments[0] >= 500u && moments[0] < 65000u ? 1u : 0u;
                }
            EXPECT_EQ(unwritten, 0u) << "cascade " << i;
            EXPECT_GT(seen.mShadowing, 0u) << "cascade " << i;
        }
        uint16_t corner[4] = {};
        std::memcpy(corner, texels, sizeof(corner));
        context.Unmap(copy, 0);
        device.Release(copy);
        EXPECT_EQ(corner[0], 65535u);
        EXPECT_EQ(corner[1], 65535u);
    }
    state.ReleaseRegions(0);
    ReleaseEnvLightCascadeBuffers();
    cache.Release();
}

// A blurred conversion (width 2: a horizontal pass into the intermediate, then a vertical one
// into the cache) of a map whose depth steps from 0.25 to 0.75 along two bands: region (520,
// 520) of slice 1 holds the 5x5 averages of the depths' moments, the edges clamped, within the
// cache's step. An intermediate read as empty gives zeros; a pass reading what it writes, or one
// direction lost, gives other averages.
TEST_F(EVSMCascadeFrames, ABlurredConversionAveragesThroughTheIntermediate) {
    constexpr int32_t kEdge = 504, kRadius = 2;
    const auto depthAt = [](int32_t x, int32_t y) { return (x >= 200 && x < 203) || (y >= 300 && y < 302) ? 0.75f : 0.25f; };
    K3Texture source;
    ASSERT_TRUE(checkertexture::MakeFilled(&source, mScratch, kEdge, kEdge, [&](int32_t x, int32_t y, uint8_t* texel) {
        texel[0] = uint8_t(std::lround(depthAt(x, y) * 255.0f));
        texel[1] = texel[2] = 0;
        texel[3] = 255;
    }));
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    {
        drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
        const int32_t cacheTarget = cache.CreateOrKeep(frame.mUses, frame.mpFrame, GetShadowCacheFormat(0), 1024, 2, true);
        ASSERT_GE(cacheTarget, 0);
        RenderViewParams params;
        params.mpCamera = &mCamera;
        params.mViewType = 8;
        RenderView* parent = frame.mGraph.CreateViewFirst(frame.mpScene, params);
        ASSERT_NE(parent, nullptr);
        const uint8_t flags[3] = {1, 1, 0};
        RenderView* view = parent->CreateSubView(flags, params);
        ASSERT_NE(view, nullptr);
        RenderPassParams output;
        output.mOwnViewport = 1;
        output.mXFraction = output.mYFraction = 520.0f / 1024.0f;
        output.mWidthFraction = output.mHeightFraction = float(kEdge) / 1024.0f;
        output.mWidth = output.mHeight = 1024;
        K3EffectParameterGroup* bound = output.mParams.AddSingleParameter(frame.mHeap, kEVSMOutputParameter);
        ASSERT_NE(bound, nullptr);
        ASSERT_TRUE(bound->SetWrittenRenderTargetView(kEVSMOutputParameter, uint32_t(cacheTarget),
                                                      K3EffectTargetView::Make(0, 1, 1)));
        EVSMConversionInput input;
        input.mpHeap = &frame.mHeap;
        input.mpFrame = frame.mpFrame;
        input.mpTargets = &frame.mUses;
        input.mpView = view;
        input.mSources[0] = EVSMShadowSource{EVSMShadowSource::kTexture, -1, &source};
        input.mpOutput = &output;
        input.mResolution = kEdge;
        input.mBlurWidth = 2.0f;
        input.mFeatures = kEVSMFeatureTextureArray | kEVSMFeatureSDSM;
        input.mShadowUsage = cache.GetKind();
        const EVSMConversionResult result = ConvertShadowMapsToEVSM(input);
        ASSERT_EQ(result.mPasses, 2);
        Execute(frame);
    }
    // The expected texels: the moments' 5x5 box average, indices clamped to the region.
    const auto moments = [](float d) {
        const float p = std::exp(20.0f * (d - 1.0f)), n = std::exp(-8.0f * d);
        return std::array<float, 4>{p, p * p, n, n * n};
    };
    const auto clampIndex = [](int32_t i) { return std::clamp(i, 0, kEdge - 1); };
    std::vector<std::array<float, 4>> rows(size_t(kEdge) * kEdge);
    for (int32_t y = 0; y < kEdge; ++y)
        for (int32_t x = 0; x < kEdge; ++x) {
            std::array<float, 4> sum{};
            for (int32_t k = -kRadius; k <= kRadius; ++k) {
                const float d = std::round(depthAt(clampIndex(x + k), y) * 255.0f) / 255.0f;
                for (int32_t c = 0; c < 4; ++c)
                    sum[c] += moments(d)[c];
            }
            for (int32_t c = 0; c < 4; ++c)  // the intermediate holds 16-bit steps
                rows[size_t(y) * kEdge + x][c] = std::round(sum[c] / 5.0f * 65535.0f) / 65535.0f;
        }
    GpuDevice& device = *RenderDevice::GetDevice();
    const GpuTexture texture = cache.GetTexture()->GetResource();
    GpuTextureDesc desc;
    ASSERT_TRUE(device.GetTextureDesc(texture, &desc));
    desc.mUsage = GpuUsage::eStaging;
    desc.mBindFlags = eGpuBind_None;
    desc.mCpuAccess = eGpuCpu_Read;
    desc.mFlags = eGpuResource_None;
    const GpuTexture copy = device.CreateTexture(desc, nullptr);
    ASSERT_TRUE(bool(copy));
    GpuContext& context = *device.GetImmediateContext();
    context.CopyResource(copy, texture);
    GpuMapped mapped;
    ASSERT_EQ(context.Map(copy, desc.mMipLevels, GpuMapMode::eRead, &mapped), GpuResult::eOk);  // slice 1, mip 0
    const auto* texels = static_cast<const uint8_t*>(mapped.mpData);
    int32_t wrong = 0, band = 0;
    for (int32_t y = 0; y < kEdge; ++y)
        for (int32_t x = 0; x < kEdge; ++x) {
            uint16_t stored[4];
            std::memcpy(stored, texels + size_t(520 + y) * mapped.mRowPitch + size_t(520 + x) * 8, sizeof(stored));
            std::array<float, 4> expected{};
            for (int32_t k = -kRadius; k <= kRadius; ++k)
                for (int32_t c = 0; c < 4; ++c)
                    expected[c] += rows[size_t(clampIndex(y + k)) * kEdge + x][c] / 5.0f;
            bool off = false;
            for (int32_t c = 0; c < 4; ++c)
                off = off || std::abs(float(stored[c]) - expected[c] * 65535.0f) > 3.0f;
            wrong += off ? 1 : 0;
            band += stored[0] > 0 ? 1 : 0;
        }
    context.Unmap(copy, desc.mMipLevels);
    device.Release(copy);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(band, 0);  // the bands' depths reach the positive moment
    cache.Release();
}

// At the lowest level a point and a spot light apply their shadows over their volumes into
// their layers' channels of the light-shadow target (layer 0 red, layer 1 green), read back
// here: white where lit, cyan and magenta where a box hides the wall from the point light and
// the spot light. The camera looks down +z at a wall; both lights shine at it.
class DeferredLocalLightFrames : public ShadowFrames {
protected:
    DeferredLocalLightFrames() { mLevel = 3; }

    // A local light entry of `record` in the deferred-light list, with its shadow cameras.
    int32_t AddDeferredLight(FrameLightingData& record, LinearHeap& heap, const LightEnvParams& light, int32_t layer,
                             const char* name) {
        const int32_t k = record.AppendLocalLight(nullptr, light, 0);
        EXPECT_GE(k, 0);
        FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
        entry.mStationaryLayer = layer;
        entry.mpName = name;
        entry.mpShadowCameras = CreateLocalLightShadowCameras(heap, entry.mShadowMatrices, light, 0.002f, 3);
        entry.mShadowCameraCount = light.mType == LightEnvParams::ePoint ? 4u : 1u;
        entry.mNextRequest = record.mShadowRequestHead;
        record.mShadowRequestHead = k;
        ++record.mShadowRequestCount;
        return k;
    }
    static LightEnvParams LocalLight(int32_t type, const Vector3& position, float radius) {
        LightEnvParams light;
        light.mType = type;
        light.mMobility = LightEnvParams::eMoveable;
        light.mPosition = position;
        light.mRadius = radius;
        light.mSpotAngleOuter = 1.0471976f;  // 60 degrees
        light.mShadowNearClip = 0.2f;
        light.mGroups = 1;
        return light;
    }
    // The draws of `pass` in sort order.
    static std::vector<const K3RenderInst*> SortedDraws(const RenderPass& pass) {
        std::vector<const K3RenderInst*> items;
        for (const K3RenderInst* item = pass.mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
            items.push_back(item);
        std::sort(items.begin(), items.end(),
                  [](const K3RenderInst* a, const K3RenderInst* b) { return a->mSortKey < b->mSortKey; });
        return items;
    }
    // The joined frame's key light: down the wall's way from the upper left, shadowed.
    static LightEnvParams JoinKeyLight() {
        LightEnvParams key;
        key.mType = LightEnvParams::eDirectionalKey;
        key.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup;
        key.mColor = Color(1.0f, 0.95f, 0.85f, 1.0f);
        key.mIntensity = key.mIntensityDimmer = key.mIntensityDiffuse = 1.0f;
        key.mShadowType = 1;
        key.mShadowDepthBias = 5.0f;
        key.mGroups = 1;
        key.mRotation = Quaternion::ShortestArcUnit(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.3f, -0.3f, 0.9f).Normalized());
        return key;
    }
    // The joined frame: a wall and two boxes at the lowest level with a key light (shadowed
    // when `keyShadow`) and point light `lamp` in layer `lampLayer`, drawn through the light
    // set-up; `shownTarget` goes to the image.
    void DrawJoinedFrame(const LightEnvParams& lamp, int32_t shownTarget, const char* reference, int32_t lampLayer = 1,
                         bool keyShadow = true);
    // The lamp, warm and reaching the wall.
    static LightEnvParams WarmLamp() {
        LightEnvParams lamp = JoinLamp();
        lamp.mRadius = 12.0f;
        lamp.mColor = Color(1.0f, 0.75f, 0.45f, 1.0f);
        lamp.mIntensity = 1.5f;
        lamp.mIntensityDimmer = lamp.mIntensityDiffuse = 1.0f;
        return lamp;
    }
    // The joined frame's lamp: shadowed, giving no light of its own.
    static LightEnvParams JoinLamp() { return LocalLight(LightEnvParams::ePoint, Vector3(-1.4f, 0.1f, 1.8f), 5.0f); }
    static void StencilGroupZero(FrameLightingData& record) {
        record.mShadowOneHotCount = 1;  // every pixel is group 0's: its bit is stencil bit 0
        record.GetGroup(0).mShadowGroupIndex = 0;
        record.GetGroup(0).mShadowStencilCode = 1;
    }
    // What the light set-up's deferred shadows of a joined frame were made from.
    struct JoinedShadows {
        SceneRenderObjectEntry mEntries[3];
        SceneRenderContext mContext;
        SceneLightingData mLighting{nullptr};
    };
    // The light set-up's deferred shadows of a joined frame: key light `key` ("sun") and the
    // lamp in layer `lampLayer` (in group 0's lists too) in `record`, the first `count` scene
    // objects seen by main view `view`. False when the record refuses the key light.
    bool SetupJoinedShadows(JoinedShadows& out, drawtest::DrawFrame& frame, FrameLightingData& record,
                            const LightEnvParams& key, const LightEnvParams& lamp, int32_t lampLayer, RenderView* view,
                            const shadowframes::SceneObjects& objects, int32_t count) {
        if (!record.SetKeyLight(0, &key, key))
            return false;
        record.GetKeyLightEntry(0).mpName = "sun";
        record.LinkLocalLight(AddDeferredLight(record, frame.mHeap, lamp, lampLayer, "lamp"), 1u);
        record.mbShadowsOn = true;
        record.mpTargets = &frame.mUses;
        for (int32_t i = 0; i < count; ++i)
            out.mEntries[i].mViews = objects.mLists[i];
        out.mContext.mpCamera = &mCamera;
        out.mContext.mpMainView = view;
        out.mContext.mpEntries = out.mEntries;
        out.mContext.mEntryCount = count;
        out.mLighting.SetupDeferredShadows(record, out.mContext, frame.mHeap);
        EXPECT_EQ(record.mLightShadowTarget, kEnvLightShadowsTarget);
        return true;
    }
};

TEST_F(DeferredLocalLightFrames, PointAndSpotLightsWriteTheirLayersChannelsOverTheirVolumes) {
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FillLighting(frame);
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    RenderView* view = MakeMainView(frame, Vector3(0.0f, 0.0f, -9.0f), Vector3(0.0f, 0.0f, 6.0f));
    AddLinearDepthPass(frame, view);
    const Vector3 places[] = {Vector3(0.0f, 0.0f, 6.0f), Vector3(-1.6f, 0.2f, 3.6f), Vector3(2.2f, -0.3f, 3.2f)};
    const Vector3 halves[] = {Vector3(7.0f, 4.5f, 0.05f), Vector3(0.4f, 0.4f, 0.4f), Vector3(0.35f, 0.35f, 0.35f)};
    shadowframes::SceneObjects objects;
    FrameLightingData record(3);
    StencilGroupZero(record);
    std::vector<FrameLightingData::ObjectRecord> casters;
    for (int32_t i = 0; i < 3; ++i) {
        Transform place;
        place.mTrans = places[i];
        MakeMesh(objects.mCount, halves[i], place, Color(0.8f, 0.8f, 0.8f, 1.0f), i > 0, frame);
        objects.Add(place, halves[i], i > 0, view);
        if (i == 0)
            continue;
        const FrameLightingData::ObjectRecord caster =
            shadowframes::CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]});
        casters.push_back(caster);
    }
    record.mpObjects = casters.data();
    record.mObjectCount = int32_t(casters.size());
    SceneRenderObjectEntry entries[3];
    for (int32_t i = 0; i < 3; ++i)
        entries[i].mViews = objects.mLists[i];
    AddDeferredLight(record, frame.mHeap, LocalLight(LightEnvParams::ePoint, Vector3(-1.4f, 0.1f, 1.8f), 5.0f), 0,
                     "lamp");
    AddDeferredLight(record, frame.mHeap, LocalLight(LightEnvParams::eSpot, Vector3(1.8f, -0.2f, 0.8f), 6.0f), 1,
                     "torch");
    static constexpr uint8_t kKeepTargets[3] = {1, 1, 0};
    RenderView* assignment = view->CreateSubViewLike(kKeepTargets);
    ASSERT_NE(assignment, nullptr);
    DeferredShadowCascadeInput input = DeferredInput(frame, record, assignment);
    input.mpObjects = entries;
    input.mObjectCount = 3;
    input.mFirstSortKey = 20;
    const DeferredLocalLightResult result = ApplyDeferredLights(input, true);
    EXPECT_EQ(result.mLights, 2);
    EXPECT_EQ(result.mApplyDraws, 2);
    // Per light (the list runs from the last added): the mark, the apply draw, bit 7 cleared.
    struct Draw {
        int32_t mEffect;
        uint32_t mColorMask, mCull, mDepthFunc, mReadMask, mRef, mWriteMask, mPassOp;
    };
    const std::vector<std::vector<Draw>> expected = {
        {{84, 0, 1, 6, 0x1, 0x80, 0x80, 2}, {80, 2, 2, 3, 0xA0, 0x80, 0, 0}, {84, 0, 0, 3, 0x80, 0x80, 0x80, 1}},
        {{83, 0, 1, 6, 0x1, 0x80, 0x80, 2}, {79, 1, 2, 3, 0xA0, 0x80, 0, 0}, {83, 0, 0, 3, 0x80, 0x80, 0x80, 1}}};
    const char* names[] = {"Apply Deferred Light torch", "Apply Deferred Light lamp"};
    size_t p = 0;
    uint64_t key = 20;
    for (const RenderViewItem* item = assignment->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind != 0)
            continue;
        const auto* pass = static_cast<const RenderPass*>(item);
        ASSERT_LT(p, expected.size());
        EXPECT_STREQ(pass->GetName(), names[p]);
        const std::vector<const K3RenderInst*> items = SortedDraws(*pass);
        ASSERT_EQ(items.size(), expected[p].size()) << names[p];
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(std::string(names[p]) + " draw " + std::to_string(i));
            const K3RenderStateBlock& s = items[i]->mRenderState;
            const Draw& d = expected[p][i];
            EXPECT_EQ(items[i]->mSortKey, key++);
            EXPECT_EQ(items[i]->mpVariant->mpProgram->mEffectType, d.mEffect);
            EXPECT_EQ(s.GetValue(eRSF_ColorWriteMask), d.mColorMask);
            EXPECT_EQ(s.GetValue(eRSF_CullMode), d.mCull);
            EXPECT_EQ(s.GetValue(eRSF_DepthFunc), d.mDepthFunc);
            EXPECT_EQ(s.GetValue(eRSF_DepthTest), 1u);
            EXPECT_EQ(s.GetValue(eRSF_StencilReadMask), d.mReadMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilRef), d.mRef);
            EXPECT_EQ(s.GetValue(eRSF_StencilWriteMask), d.mWriteMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilPassOp), d.mPassOp);
            EXPECT_EQ(s.GetValue(eRSF_DepthWrite), 0u);
        }
        ++p;
    }
    EXPECT_EQ(p, expected.size());
    EXPECT_EQ(result.mNextSortKey, key);
    for (int32_t i = 0; i < 3; ++i)
        objects.mLists[i] = entries[i].mViews;
    RenderMeshes(frame, objects);
    AddCopyToBackBuffer(frame, kEnvLightShadowsTarget);
    ExpectReference(frame, "shadows-local-deferred");
}

// The camera inside a point light's volume: its shadow is shaded over the volume's far faces
// without a depth test. A spot light whose casters are all out of its cone but that keeps a
// static shadow texture still applies that texture (on the static-shadow pixels, bit 5) and
// clears bit 7 after.
TEST_F(DeferredLocalLightFrames, InsideAVolumeAndWithOnlyAStaticTexture) {
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    RenderView* view = MakeMainView(frame, Vector3(0.0f, 0.0f, -4.0f), Vector3(0.0f, 0.0f, 6.0f));
    FrameLightingData record(3);
    StencilGroupZero(record);
    // In the lamp's reach, behind the torch.
    FrameLightingData::ObjectRecord caster = shadowframes::CasterRecord(1, 0, BoundingBox{Vector3(0.3f, -0.2f, -2.8f), Vector3(0.7f, 0.2f, -2.4f)});
    record.mpObjects = &caster;
    record.mObjectCount = 1;
    K3Texture* baked = new K3Texture();
    const Handle<K3Texture> handle(HandleObjectCache::Get()->AddGeneratedObject(
        baked, GetTypeDescription<K3Texture>(), Symbol("deferred_local_static.d3dtx"), false));
    const int32_t spot =
        AddDeferredLight(record, frame.mHeap, LocalLight(LightEnvParams::eSpot, Vector3(3.0f, 0.0f, 2.0f), 4.0f), 1, "torch");
    record.GetLocalLight(spot).mpStaticShadowTexture = &handle;
    AddDeferredLight(record, frame.mHeap, LocalLight(LightEnvParams::ePoint, Vector3(0.0f, 0.0f, -3.5f), 2.0f), 0, "lamp");
    EXPECT_TRUE(IsCameraInsideLightVolume(mCamera, record.GetLocalLight(1).mParameters));
    EXPECT_FALSE(IsCameraInsideLightVolume(mCamera, record.GetLocalLight(0).mParameters));
    static constexpr uint8_t kKeepTargets[3] = {1, 1, 0};
    RenderView* assignment = view->CreateSubViewLike(kKeepTargets);
    ASSERT_NE(assignment, nullptr);
    DeferredShadowCascadeInput input = DeferredInput(frame, record, assignment);
    const DeferredLocalLightResult result = ApplyDeferredLights(input, false);
    EXPECT_EQ(result.mLights, 2);
    EXPECT_EQ(result.mApplyDraws, 2);  // the lamp's map, the torch's static texture
    std::vector<std::vector<const K3RenderInst*>> passes;
    for (const RenderViewItem* item = assignment->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0)
            passes.push_back(SortedDraws(*static_cast<const RenderPass*>(item)));
    ASSERT_EQ(passes.size(), 2u);
    // The lamp: mark, then the shading over the far faces without depth test, then the clear.
    ASSERT_EQ(passes[0].size(), 3u);
    EXPECT_EQ(passes[0][0]->mpVariant->mpProgram->mEffectType, 83);
    EXPECT_EQ(passes[0][1]->mpVariant->mpProgram->mEffectType, 79);
    EXPECT_EQ(passes[0][1]->mRenderState.GetValue(eRSF_DepthTest), 0u);
    EXPECT_EQ(passes[0][1]->mRenderState.GetValue(eRSF_CullMode), 1u);
    EXPECT_EQ(passes[0][2]->mRenderState.GetValue(eRSF_StencilPassOp), 1u);
    // The torch, nothing in its cone: mark, static apply (bits 7 and 5), clear.
    ASSERT_EQ(passes[1].size(), 3u);
    const K3RenderInst& apply = *passes[1][1];
    EXPECT_EQ(apply.mpVariant->mpProgram->mEffectType, 82);
    EXPECT_EQ(apply.mRenderState.GetValue(eRSF_StencilRef), 0xA0u);
    EXPECT_EQ(apply.mRenderState.GetValue(eRSF_StencilReadMask), 0xA0u);
    EXPECT_EQ(apply.mRenderState.GetValue(eRSF_ColorWriteMask), 2u);
    EXPECT_EQ(passes[1][2]->mRenderState.GetValue(eRSF_StencilWriteMask), 0x80u);
    frame.mGraph.Reset();
}

void DeferredLocalLightFrames::DrawJoinedFrame(const LightEnvParams& lamp, int32_t shownTarget, const char* reference,
                                               int32_t lampLayer, bool keyShadow) {
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    meshdrawtest::Aim(mCamera, Vector3(-1.0f, 1.0f, -9.0f), Vector3(0.0f, 0.0f, 6.0f));
    mCamera.SetAspectRatio(float(shadowframes::kWidth) / float(shadowframes::kHeight));
    RenderViewParams params;
    params.mpCamera = &mCamera;
    RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
    view->SetName("Scene");
    RenderPassParams gbuffer(eRenderTargetID_BackBufferHDR);
    gbuffer.mSlot = 0;
    gbuffer.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
    gbuffer.mOwnClearValues = 1;
    gbuffer.mClearColorFlag = gbuffer.mClearDepthFlag = gbuffer.mClearStencilFlag = 1;
    gbuffer.mClearColor[2] = 0.2f;
    RenderPass* first = view->AddPass(gbuffer, frame.mUses);
    ASSERT_NE(first, nullptr);
    first->SetName("GBuffer");
    AddLinearDepthPass(frame, view);
    RenderPassParams lit = gbuffer;
    lit.mSlot = 5;
    lit.mClearColorFlag = lit.mClearDepthFlag = lit.mClearStencilFlag = 0;
    RenderPass* main = view->AddPass(lit, frame.mUses);
    ASSERT_NE(main, nullptr);
    main->SetName("Main_Shadows");

    const Vector3 places[] = {Vector3(0.0f, 0.0f, 6.0f), Vector3(-1.6f, 0.2f, 3.6f), Vector3(2.0f, 1.0f, 2.5f)};
    const Vector3 halves[] = {Vector3(7.0f, 4.5f, 0.05f), Vector3(0.4f, 0.4f, 0.4f), Vector3(0.5f, 0.5f, 0.5f)};
    shadowframes::SceneObjects objects;
    FrameLightingData record(3);
    StencilGroupZero(record);
    std::vector<FrameLightingData::ObjectRecord> casters;
    record.mCasterBounds.SetEmpty();
    for (int32_t i = 0; i < 3; ++i) {
        Transform place;
        place.mTrans = places[i];
        // Moving: the pre-pass writes the group's code alone (static objects add bit 5).
        MakeMesh(objects.mCount, halves[i], place, Color(0.9f, 0.9f, 0.9f, 1.0f), i > 0, frame);
        objects.Add(place, halves[i], i > 0, view);
        record.mCasterBounds.AddPoint(places[i] - halves[i]);
        record.mCasterBounds.AddPoint(places[i] + halves[i]);
        if (i == 0)
            continue;
        const FrameLightingData::ObjectRecord caster =
            shadowframes::CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]});
        casters.push_back(caster);
    }
    record.mpObjects = casters.data();
    record.mObjectCount = int32_t(casters.size());
    LightEnvParams key = JoinKeyLight();
    key.mShadowType = keyShadow ? 1 : 0;
    record.GetGroup(0).mAmbientSH[0] = Vector4(0.25f, 0.27f, 0.32f, 1.0f);
    // The lamp in group 0's lists too: the meshes' own light lists take it.
    JoinedShadows joined;
    ASSERT_TRUE(SetupJoinedShadows(joined, frame, record, key, lamp, lampLayer, view, objects, 3));
    SceneRenderObjectEntry* entries = joined.mEntries;
    SceneRenderContext& context = joined.mContext;
    SceneLightingData& lighting = joined.mLighting;
    std::vector<std::string> items;
    for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
        items.push_back(item->mItemKind == 0 ? static_cast<const RenderPass*>(item)->GetName()
                                             : static_cast<const RenderViewLink*>(item)->mpView->GetName());
    ASSERT_EQ(items.size(), 4u) << testing::PrintToString(items);
    EXPECT_EQ(items[2], "Deferred Shadows");
    EXPECT_EQ(items[3], "Main_Shadows");
    ASSERT_TRUE(lighting.SetupLightEnvBlocks(record, context));
    lighting.SetupGroupParameters(record, context, frame.mHeap);
    const K3EffectParameterGroup* bound = record.GetGroup(0).mNonTileParameters.FindGroup(59);
    ASSERT_NE(bound, nullptr);
    K3EffectParameterEntry entry;
    ASSERT_TRUE(bound->FindEntry(59, &entry));
    EXPECT_EQ(entry.mValue, uint64_t(kEnvLightShadowsTarget));

    for (int32_t i = 0; i < 3; ++i)
        objects.mLists[i] = entries[i].mViews;
    MeshDrawContext draw;
    draw.mpFrame = frame.mpFrame;
    draw.mpHeap = &frame.mHeap;
    draw.mFrameNumber = 1;
    draw.mpLighting = &record;
    draw.mTechniqueLevel = 3;
    draw.mGameViewHeight = shadowframes::kHeight;
    for (int32_t i = 0; i < objects.mCount; ++i)
        mMeshes[size_t(i)]->RenderWith(draw, objects.mLists[i], ~uint64_t(0));
    AddCopyToBackBuffer(frame, shownTarget);
    ExpectReference(frame, reference);

}

// The lowest level's frame join: on a view whose passes run "GBuffer" (depth and the group
// stencil of its static meshes) before "Main_Shadows", the light set-up's deferred shadows go
// into a "Deferred Shadows" view between them (a shadowed key light's cascades into red, a
// point light in layer 1 into green), and the groups' sets bind the light-shadow target for the
// lit pass. The target the lit pass is handed: "shadows-deferred-join" (white lit, cyan where
// the boxes hide the wall from the key light, magenta round the box the lamp shines past).
// Without a "Main_Shadows" pass nothing is drawn or bound.
TEST_F(DeferredLocalLightFrames, TheFrameDrawsItsDeferredShadowsBeforeTheLitPassAndBindsThem) {
    DrawJoinedFrame(JoinLamp(), kEnvLightShadowsTarget, "shadows-deferred-join");

    // A view without the lit pass: no deferred shadows, nothing bound.
    drawtest::DrawFrame plain(*mpServices, shadowframes::kWidth, shadowframes::kHeight, true);
    FrameLightingData none(3);
    const LightEnvParams key = JoinKeyLight();
    none.SetKeyLight(0, &key, key);
    none.mpTargets = &plain.mUses;
    SceneRenderContext plainContext;
    plainContext.mpCamera = &mCamera;
    plainContext.mpMainView = MakeMainView(plain);
    SceneLightingData lighting(nullptr);
    lighting.SetupDeferredShadows(none, plainContext, plain.mHeap);
    EXPECT_EQ(none.mLightShadowTarget, -1);
    plain.mGraph.Reset();
}

// The same frame's lit picture, the lamp now warm and reaching the wall: the meshes' colour
// programs read the light-shadow target, so the key light's share leaves the wall where the
// boxes hide it from the key light, and the lamp's share leaves it where the nearer box hides
// the lamp ("shadows-deferred-mesh").
TEST_F(DeferredLocalLightFrames, TheLitMeshesTakeTheirShadowsFromTheTarget) {
    DrawJoinedFrame(WarmLamp(), eRenderTargetID_BackBufferHDR, "shadows-deferred-mesh");
}

// With the key light unshadowed the lamp may take layer 0: red is then its shadow, and the key
// light's share stays ("shadows-deferred-mesh-layer0": the lamp's shadow alone).
TEST_F(DeferredLocalLightFrames, ALocalLightInLayerZeroShadowsItsOwnShare) {
    DrawJoinedFrame(WarmLamp(), eRenderTargetID_BackBufferHDR, "shadows-deferred-mesh-layer0", 0, false);
}

namespace shadowframes {

// What a lit view's passes saw of the light-shadow target while the frame ran: the texture its
// "Deferred Shadows" passes left there, and the one its lit pass read.
struct LitViewTrace {
    RenderTargetTable* mpTable = nullptr;
    K3Texture* mpWritten = nullptr;
    K3Texture* mpRead = nullptr;
    int32_t mWrites = 0;      // deferred-shadow passes run (from minus those added)
    int32_t mOrder = -1;      // when the lit pass ran, among the traced lit passes
    int32_t* mpClock = nullptr;
};

void TraceShadowWrite(RenderPass*, uint32_t, void* data) {
    auto* trace = static_cast<LitViewTrace*>(data);
    const RenderTargetTableEntry* entry = trace->mpTable->Find(kEnvLightShadowsTarget);
    trace->mpWritten = entry != nullptr ? entry->mpCurrent : nullptr;
    ++trace->mWrites;
}

void TraceLitRead(RenderPass*, uint32_t, void* data) {
    auto* trace = static_cast<LitViewTrace*>(data);
    trace->mpRead = trace->mpTable->GetReadTexture(kEnvLightShadowsTarget);
    trace->mOrder = (*trace->mpClock)++;
}

}  // namespace shadowframes

class DeferredTwoViewFrames : public DeferredLocalLightFrames {
protected:
    DeferredTwoViewFrames() { mbHeadless = true; }

    // A lit view of `camera` over the viewport's fraction `rect` (x, y, width, height): its
    // G-buffer pass, the linear depth and "Main_Shadows", as the joined frame has them.
    // The first view clears the image too (a clear reaches the whole target, not the viewport).
    RenderView* AddLitView(drawtest::DrawFrame& frame, Camera& camera, const char* name, const float (&rect)[4],
                           bool clearColor) {
        RenderViewParams params;
        params.mpCamera = &camera;
        params.mXFraction = rect[0];
        params.mYFraction = rect[1];
        params.mWidthFraction = rect[2];
        params.mHeightFraction = rect[3];
        RenderView* view = frame.mGraph.CreateView(frame.mpScene, params);
        view->SetName("%s", name);
        RenderPassParams gbuffer(eRenderTargetID_BackBufferHDR);
        gbuffer.mSlot = 0;
        gbuffer.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
        gbuffer.mOwnClearValues = 1;
        gbuffer.mClearDepthFlag = gbuffer.mClearStencilFlag = 1;
        gbuffer.mClearColorFlag = clearColor ? 1 : 0;
        gbuffer.mClearColor[2] = 0.2f;
        view->AddPass(gbuffer, frame.mUses)->SetName("GBuffer");
        AddLinearDepthPass(frame, view);
        RenderPassParams lit = gbuffer;
        lit.mSlot = 5;
        lit.mClearColorFlag = lit.mClearDepthFlag = lit.mClearStencilFlag = 0;
        view->AddPass(lit, frame.mUses)->SetName("Main_Shadows");
        return view;
    }
    // The two views' frame, traced; on lavapipe its picture is compared with `reference`.
    void DrawTwoViews(const char* reference);
};

// Two lit views of one scene at the lowest level, the camera's and an inset's of a second
// camera (a split screen, or a viewport's inset): each draws its own deferred shadows, seen by
// its own camera, just before its own lit pass, and its lit meshes read what those passes
// wrote, never the other view's picture. Traced on the recording device, view by view.
TEST_F(DeferredTwoViewFrames, EachLitViewReadsTheShadowsOfItsOwnCamera) { DrawTwoViews(nullptr); }

// The same frame's picture on lavapipe ("shadows-deferred-two-views"): the camera's view of the
// wall and boxes with their key-light and lamp shadows, and in the upper right corner the
// second camera's inset, from the right and below, with the shadows as that camera sees them.
class DeferredTwoViewPictures : public DeferredTwoViewFrames {
protected:
    DeferredTwoViewPictures() { mbHeadless = false; }
};

TEST_F(DeferredTwoViewPictures, EachLitViewShowsTheShadowsOfItsOwnCamera) { DrawTwoViews("shadows-deferred-two-views"); }

void DeferredTwoViewFrames::DrawTwoViews(const char* reference) {
    using namespace shadowframes;
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    Camera inset;
    meshdrawtest::Aim(mCamera, Vector3(-1.0f, 1.0f, -9.0f), Vector3(0.0f, 0.0f, 6.0f));
    meshdrawtest::Aim(inset, Vector3(4.0f, -2.0f, -6.0f), Vector3(0.0f, 0.0f, 6.0f));
    for (Camera* camera : {&mCamera, &inset}) {
        camera->SetNearClip(0.5f);
        camera->SetFarClip(40.0f);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
    }
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f}, corner[4] = {0.5f, 0.0f, 0.5f, 0.5f};
    RenderView* views[2] = {AddLitView(frame, mCamera, "Scene", whole, true),
                            AddLitView(frame, inset, "Inset", corner, false)};
    // A third camera view with a lit pass but no G-buffer (as a plain view's main passes are):
    // nothing for its shadows to read, so none are drawn for it.
    RenderViewParams plainParams;
    plainParams.mpCamera = &inset;
    plainParams.mEnabled = 0;
    RenderView* plain = frame.mGraph.CreateView(frame.mpScene, plainParams);
    RenderPassParams plainLit(eRenderTargetID_BackBufferHDR);
    plainLit.mSlot = 5;
    plain->AddPass(plainLit, frame.mUses)->SetName("Main_Shadows");

    const Vector3 places[] = {Vector3(0.0f, 0.0f, 6.0f), Vector3(-1.6f, 0.2f, 3.6f), Vector3(2.0f, 1.0f, 2.5f)};
    const Vector3 halves[] = {Vector3(7.0f, 4.5f, 0.05f), Vector3(0.4f, 0.4f, 0.4f), Vector3(0.5f, 0.5f, 0.5f)};
    SceneObjects objects;
    FrameLightingData record(3);
    StencilGroupZero(record);
    std::vector<FrameLightingData::ObjectRecord> casters;
    record.mCasterBounds.SetEmpty();
    for (int32_t i = 0; i < 3; ++i) {
        Transform place;
        place.mTrans = places[i];
        MakeMesh(objects.mCount, halves[i], place, Color(0.9f, 0.9f, 0.9f, 1.0f), i > 0, frame);
        objects.Add(place, halves[i], i > 0, views[0]);
        objects.mChunks[i].mpViews[1] = views[1];
        objects.mLists[i].mNewestCount = 2;
        record.mCasterBounds.AddPoint(places[i] - halves[i]);
        record.mCasterBounds.AddPoint(places[i] + halves[i]);
        if (i > 0)
            casters.push_back(CasterRecord(uint64_t(i), i, BoundingBox{places[i] - halves[i], places[i] + halves[i]}));
    }
    record.mpObjects = casters.data();
    record.mObjectCount = int32_t(casters.size());
    const LightEnvParams key = JoinKeyLight();
    JoinedShadows joined;
    ASSERT_TRUE(SetupJoinedShadows(joined, frame, record, key, WarmLamp(), 1, views[0], objects, 3));
    SceneRenderObjectEntry* entries = joined.mEntries;
    SceneRenderContext& context = joined.mContext;
    SceneLightingData& lighting = joined.mLighting;
    ASSERT_TRUE(lighting.SetupLightEnvBlocks(record, context));
    lighting.SetupGroupParameters(record, context, frame.mHeap);
    for (int32_t i = 0; i < 3; ++i)
        objects.mLists[i] = entries[i].mViews;
    MeshDrawContext draw;
    draw.mpFrame = frame.mpFrame;
    draw.mpHeap = &frame.mHeap;
    draw.mFrameNumber = 1;
    draw.mpLighting = &record;
    draw.mTechniqueLevel = 3;
    draw.mGameViewHeight = kHeight;
    for (int32_t i = 0; i < objects.mCount; ++i)
        mMeshes[size_t(i)]->RenderWith(draw, objects.mLists[i], ~uint64_t(0));

    EXPECT_EQ(plain->mpFirstItem->mpNext, nullptr);
    // Each view: its items, the camera its cascades were fitted for, and its lit draws' binding.
    LitViewTrace traces[2];
    int32_t clock = 0;
    RenderPass* litPasses[2] = {};
    for (int32_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(views[v]->GetName());
        traces[v].mpTable = &frame.mGraph.GetTargets();
        traces[v].mpClock = &clock;
        std::vector<std::string> items;
        RenderView* shadows = nullptr;
        for (RenderViewItem* item = views[v]->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind == 0) {
                items.push_back(static_cast<RenderPass*>(item)->GetName());
                litPasses[v] = static_cast<RenderPass*>(item);
            } else {
                RenderView* nested = static_cast<RenderViewLink*>(item)->mpView;
                items.push_back(nested->GetName());
                if (items.back() == "Deferred Shadows")
                    shadows = nested;
            }
        }
        EXPECT_EQ(items, (std::vector<std::string>{"GBuffer", "View", "Deferred Shadows", "Main_Shadows"}));
        EXPECT_EQ(shadows != nullptr ? shadows->mParams.mpCamera : nullptr, v == 0 ? &mCamera : &inset);
        std::vector<std::string> applies;
        for (RenderViewItem* item = shadows != nullptr ? shadows->mpFirstItem : nullptr; item != nullptr; item = item->mpNext) {
            auto* pass = static_cast<RenderPass*>(item);
            if (item->mItemKind == 0 && pass->mParams.mTargets.mColor[0].mID == kEnvLightShadowsTarget) {
                pass->AddCallback(&TraceShadowWrite, &traces[v]);
                applies.push_back(pass->GetName());
            }
        }
        // The cascades that hold casters, then the lamp.
        EXPECT_GE(applies.size(), 2u);
        if (applies.size() >= 2u) {
            EXPECT_EQ(applies.front().rfind("Apply Deferred Shadow Cascade sun", 0), 0u);
            EXPECT_EQ(applies.back(), "Apply Deferred Light lamp");
        }
        traces[v].mWrites = -int32_t(applies.size());  // counted up to 0 as they run
        ASSERT_GT(litPasses[v]->mDraws.mDrawItemCount, 0);
        for (const K3RenderInst* item = litPasses[v]->mDraws.mpDrawItems; item != nullptr; item = item->mpNext) {
            const K3EffectParameterGroup* bound = item->mpParameters->FindGroup(59);
            K3EffectParameterEntry entry;
            ASSERT_TRUE(bound != nullptr && bound->FindEntry(59, &entry));
            EXPECT_EQ(entry.mValue, uint64_t(kEnvLightShadowsTarget));
        }
        litPasses[v]->AddCallback(&TraceLitRead, &traces[v]);
    }
    AddCopyToBackBuffer(frame);
    if (reference != nullptr)
        ExpectReference(frame, reference);
    else
        Execute(frame);

    // What ran, view by view: the lit pass read the texture its own view's shadow passes had
    // just written; the inset's shadows were drawn after the camera view's lit pass.
    auto* device = reference == nullptr ? static_cast<HeadlessDevice*>(RenderDevice::GetDevice()) : nullptr;
    const GpuFrameRecord recorded = device != nullptr ? device->GetLastFrame() : GpuFrameRecord();
    for (int32_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(views[v]->GetName());
        EXPECT_EQ(traces[v].mWrites, 0);  // every shadow pass of the view ran
        EXPECT_EQ(traces[v].mOrder, v);
        ASSERT_NE(traces[v].mpRead, nullptr);
        EXPECT_EQ(traces[v].mpRead, traces[v].mpWritten);
        if (reference != nullptr)
            continue;
        // The device saw the lit draws of the view's viewport sample that texture.
        const GpuObjectId texture = traces[v].mpRead->GetResource();
        const float* rect = v == 0 ? whole : corner;
        int32_t litDraws = 0, reading = 0;
        for (const GpuDrawRecord& d : recorded.mDraws) {
            if (d.mViewport.mWidth != rect[2] * kWidth || d.mViewport.mX != rect[0] * kWidth || d.mTargets.empty() ||
                d.mDepth.mId.mValue == 0)
                continue;
            const auto& views = d.mStages[size_t(GpuShaderStage::ePixel)].mShaderViews;
            ++litDraws;
            reading += std::any_of(views.begin(), views.end(), [&](const GpuBoundSlot& slot) {
                return device->GetViewResource(slot.mObject) == texture;
            });
        }
        EXPECT_GT(litDraws, 0);
        EXPECT_GT(reading, 0);
    }
}

// The scene view's own full view at the lowest level, its passes built by the scene view
// (`Scene "GBuffer"`, `Scene "Main_Shadows"`, ...) as a real frame has them: the deferred
// shadows go into a "Deferred Shadows" view just before its shadowed main pass, and on the
// recording device that pass reads the texture the shadow passes wrote.
TEST_F(DeferredTwoViewFrames, TheSceneViewsFullViewDrawsItsDeferredShadows) {
    using namespace shadowframes;
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    meshdrawtest::Aim(mCamera, Vector3(-1.0f, 1.0f, -9.0f), Vector3(0.0f, 0.0f, 6.0f));
    mCamera.SetNearClip(0.5f);
    mCamera.SetFarClip(40.0f);
    mCamera.SetAspectRatio(float(kWidth) / float(kHeight));
    RenderViewParams viewParams;
    viewParams.mpCamera = &mCamera;
    RenderView* view = frame.mGraph.CreateView(frame.mpScene, viewParams);
    view->SetName("Scene");
    FullViewSettings full;
    full.mTechniqueLevel = 3;
    ScenePassContext passes;
    passes.mpUses = &frame.mUses;
    passes.mTechniqueLevel = 3;
    ASSERT_GT(AddFullViewPasses(full, &view, 1, passes), 0);

    const Vector3 places[] = {Vector3(0.0f, 0.0f, 6.0f), Vector3(-1.6f, 0.2f, 3.6f)};
    const Vector3 halves[] = {Vector3(7.0f, 4.5f, 0.05f), Vector3(0.4f, 0.4f, 0.4f)};
    SceneObjects objects;
    FrameLightingData record(3);
    StencilGroupZero(record);
    record.mCasterBounds.SetEmpty();
    for (int32_t i = 0; i < 2; ++i) {
        Transform place;
        place.mTrans = places[i];
        objects.Add(place, halves[i], i > 0, view);
        record.mCasterBounds.AddPoint(places[i] - halves[i]);
        record.mCasterBounds.AddPoint(places[i] + halves[i]);
    }
    FrameLightingData::ObjectRecord caster =
        CasterRecord(1, 1, BoundingBox{places[1] - halves[1], places[1] + halves[1]});
    record.mpObjects = &caster;
    record.mObjectCount = 1;
    const LightEnvParams key = JoinKeyLight();
    JoinedShadows joined;
    ASSERT_TRUE(SetupJoinedShadows(joined, frame, record, key, WarmLamp(), 1, view, objects, 2));

    std::vector<std::string> items;
    RenderView* shadows = nullptr;
    RenderPass* lit = nullptr;
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 0) {
            auto* pass = static_cast<RenderPass*>(item);
            items.push_back(pass->GetName());
            if (lit == nullptr && pass->mParams.mSlot == eScenePass_MainShadows)
                lit = pass;
        } else {
            RenderView* nested = static_cast<RenderViewLink*>(item)->mpView;
            items.push_back(nested->GetName());
            if (items.back() == "Deferred Shadows")
                shadows = nested;
        }
    }
    const auto at = [&items](const std::string& name) {
        return std::find(items.begin(), items.end(), name) - items.begin();
    };
    ASSERT_NE(shadows, nullptr) << ::testing::PrintToString(items);
    ASSERT_NE(lit, nullptr);
    EXPECT_LT(at("Scene \"GBuffer\""), at("Deferred Shadows"));
    EXPECT_EQ(at("Deferred Shadows") + 1, at("Scene \"Main_Shadows\"")) << ::testing::PrintToString(items);
    EXPECT_EQ(shadows->mParams.mpCamera, &mCamera);
    LitViewTrace trace;
    int32_t clock = 0;
    trace.mpTable = &frame.mGraph.GetTargets();
    trace.mpClock = &clock;
    std::vector<std::string> applies;
    for (RenderViewItem* item = shadows->mpFirstItem; item != nullptr; item = item->mpNext) {
        auto* pass = static_cast<RenderPass*>(item);
        if (item->mItemKind == 0 && pass->mParams.mTargets.mColor[0].mID == kEnvLightShadowsTarget) {
            pass->AddCallback(&TraceShadowWrite, &trace);
            applies.push_back(pass->GetName());
        }
    }
    ASSERT_GE(applies.size(), 2u);
    EXPECT_EQ(applies.front().rfind("Apply Deferred Shadow Cascade sun", 0), 0u);
    EXPECT_EQ(applies.back(), "Apply Deferred Light lamp");
    trace.mWrites = -int32_t(applies.size());
    lit->AddCallback(&TraceLitRead, &trace);
    Execute(frame);
    EXPECT_EQ(trace.mWrites, 0);  // every shadow pass ran, before the lit pass
    EXPECT_EQ(trace.mOrder, 0);
    ASSERT_NE(trace.mpRead, nullptr);
    EXPECT_EQ(trace.mpRead, trace.mpWritten);
}
