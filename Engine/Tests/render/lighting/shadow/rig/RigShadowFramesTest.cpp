// A cinematic light rig's own shadow drawn on the Vulkan device (lavapipe) at technique level
// 0 and compared with the reference image "shadows-rig" (256x144) in
// Engine/Tests/render/reference/: a checkered slab and a box floating over it, both lit by
// the rig alone (a warm key light from above, a little to the left and back; a dim blue fill
// from the front), the box's shadow on the slab drawn from the rig's EVSM map, the fill still
// reaching the shadowed part. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/lighting/shadow/ShadowFrameHelpers.h"
#include "render/lighting/shadow/rig/RigShadowMaps.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"

namespace rigshadowframes {

constexpr int32_t kWidth = 256, kHeight = 144;
constexpr int32_t kMainPassType = 0, kShadowPassType = 6;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A box of half size `half` at `centre`.
struct Placed {
    Vector3 mCentre, mHalf;
};

}  // namespace rigshadowframes

class RigShadowFrames : public LightModuleGame {
protected:
    void SetUp() override {
        using namespace rigshadowframes;
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        RenderDevice::UpdateGameView(kWidth, kHeight);
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        LightModuleGame::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        BuildRenderTargetTable(0);
        for (int32_t type : {kMainPassType, kShadowPassType})
            mpMaterialData->mCompiledData[0].mPasses.AddElement()->mPassType = type;
        // The rig and its lights stand on agents of an open scene, where the rig finds them.
        Scene stage;
        AddRecord(stage, "key", {CinematicLight::kModuleFile});
        AddRecord(stage, "fill", {CinematicLight::kModuleFile});
        AddRecord(stage, "rig", {CinematicLightRig::kModuleFile});
        Open(stage, "stage");
        mpRig = ModuleOf<CinematicLightRig>("rig");
        ASSERT_NE(mpRig, nullptr);
        Set("rig", "CinRig - Light Agent Key", Symbol("key"));
        Set("rig", "CinRig - Light Agent Fill", Symbol("fill"));
        Set("rig", "CinRig - Shadow Enable", true);
        Set("key", "CinLight - Color", Color(1.0f, 0.88f, 0.7f, 1.0f));
        Set("key", "CinLight - Intensity Specular", 0.3f);
        Set("fill", "CinLight - Color", Color(0.45f, 0.55f, 0.9f, 1.0f));
        Set("fill", "CinLight - Intensity", 0.3f);
        Set("fill", "CinLight - Intensity Specular", 0.0f);
        // The lights' directions follow their agents' nodes; set here as the draw reads them.
        ModuleOf<CinematicLight>("key")->mDirection = Vector3(0.35f, -1.0f, 0.3f).Normalized();
        ModuleOf<CinematicLight>("fill")->mDirection = Vector3(-0.3f, -0.4f, -0.85f).Normalized();
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        for (auto& mesh : mMeshes)
            mesh.reset();
        mpTexture.reset();
        if (HandleObjectCache::Get() != nullptr)
            HandleObjectCache::Get()->UnloadAllOfType(GetTypeDescription<D3DMesh>());
        mpServices.reset();
        LightModuleGame::TearDown();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // A rig-lit box mesh of half size `half` at `centre`, sampling the checker, casting.
    RenderObject_Mesh& MakeMesh(int32_t index, const rigshadowframes::Placed& placed, const Color& color,
                                drawtest::DrawFrame& frame) {
        auto& mesh = mMeshes[size_t(index)];
        mesh = std::make_unique<RenderObject_Mesh>();
        const std::string name = "rig-shadow-box" + std::to_string(index) + ".d3dmesh";
        K3MaterialInstance* material =
            meshdrawtest::GiveMaterial(*mesh, meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 1), mpMaterialData.get());
        material->mFlags |= K3MaterialInstance::eCastsShadows;
        EXPECT_TRUE(shadowframehelpers::GiveCheckerTexture(*material, frame.mHeap, mpTexture.get()));
        mesh->mDiffuseColor = color;
        mesh->mTechniqueLevel = 0;
        mesh->mpCinLightRig = mpRig;  // outside a scene: kept as given
        mesh->SetAxisScale(placed.mHalf);
        mesh->mTransformUpdateCountdown = 1;
        Transform transform;
        transform.mTrans = placed.mCentre;
        mesh->UpdateTransform(transform);
        return *mesh;
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = std::make_unique<K3MaterialData>();
    std::array<std::unique_ptr<RenderObject_Mesh>, 2> mMeshes;
    std::unique_ptr<K3Texture> mpTexture;
    CinematicLightRig* mpRig = nullptr;
    LinearHeap mScratch{64 * 1024};
    Camera mCamera;
};

TEST_F(RigShadowFrames, ARigObjectShadowsAnotherThroughTheRigsMap) {
    using namespace rigshadowframes;
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    meshdrawtest::Aim(mCamera, Vector3(0.6f, 3.0f, 4.6f), Vector3(0.0f, 0.1f, 0.0f));
    mCamera.SetAspectRatio(float(kWidth) / float(kHeight));
    // The rig's shadow views and conversion run before the scene's view.
    RenderViewParams shadowParams;
    shadowParams.mpCamera = &mCamera;
    shadowParams.mViewType = 1;
    RenderView* shadows = frame.mGraph.CreateViewFirst(frame.mpScene, shadowParams);
    ASSERT_NE(shadows, nullptr);
    shadows->SetName("EnvLight Shadows");
    RenderView* view = shadowframehelpers::MakeSceneView(frame, frame.mpScene, &mCamera);

    const Placed placed[2] = {{Vector3(0.0f, -0.1f, 0.0f), Vector3(2.2f, 0.1f, 1.4f)},
                              {Vector3(-0.2f, 0.9f, 0.1f), Vector3(0.4f, 0.4f, 0.4f)}};
    MakeMesh(0, placed[0], Color(0.85f, 0.85f, 0.8f, 1.0f), frame);
    MakeMesh(1, placed[1], Color(1.0f, 0.55f, 0.25f, 1.0f), frame);

    // The frame's record as the light set-up leaves it: one view, the rig's two objects.
    FrameLightingData record(0);
    FrameLightingData::View entry;
    entry.mView = mCamera.GetViewMatrix();
    const Vector4* planes = mCamera.GetFrustumPlanes();
    std::copy(planes, planes + 6, entry.mPlanes);
    record.mpViews = &entry;
    record.mViewCount = 1;
    record.mpSceneView = view;  // its meshes read the rig's map
    FrameLightingData::ObjectRecord objects[2];
    FrameLightingData::RigRecord rig;
    rig.mpRig = mpRig;
    rig.mpLight = mpRig->GetShadowLight();
    ASSERT_EQ(rig.mpLight, ModuleOf<CinematicLight>("key"));
    for (BoundingBox& box : rig.mBounds)
        box.SetEmpty();
    meshdrawtest::ViewList lists[2] = {meshdrawtest::ViewList({view}), meshdrawtest::ViewList({view})};
    SceneRenderObjectEntry entries[2];
    for (int32_t i = 0; i < 2; ++i) {
        objects[i].mKeys[1] = uint64_t(i + 1);
        objects[i].mObjectIndex = i;
        objects[i].mBounds = BoundingBox{placed[i].mCentre - placed[i].mHalf, placed[i].mCentre + placed[i].mHalf};
        objects[i].mBounds.GetCorners(objects[i].mCorners);
        objects[i].mNextCaster = rig.mFirstCaster;
        rig.mFirstCaster = i;
        ++rig.mCount;
        rig.mBounds[0].AddPoint(objects[i].mBounds.mMin);
        rig.mBounds[0].AddPoint(objects[i].mBounds.mMax);
        entries[i].mViews = lists[i].mList;
    }
    record.mpObjects = objects;
    record.mObjectCount = 2;
    record.mpRigs = &rig;
    record.mRigCount = record.mRigCapacity = 1;

    RigShadowFrame input;
    input.mpRecord = &record;
    input.mpHeap = &frame.mHeap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = &frame.mUses;
    input.mpParent = shadows;
    input.mpObjects = entries;
    input.mObjectCount = 2;
    input.mpViewer = &mCamera;
    const RigShadowResult result = RenderRigShadowMaps(input, 0);
    // The default softness: a blur of 15.5 texels, two passes through an intermediate.
    EXPECT_EQ(result.mEVSMPasses, 2);
    ASSERT_EQ(int32_t(result.mOutcome), int32_t(RigShadowOutcome::eDrawn));
    ASSERT_TRUE(rig.mbShadow);

    const MeshDrawContext context = shadowframehelpers::MeshContext(frame, &record, 0, 1, kHeight);
    for (int32_t i = 0; i < 2; ++i)
        mMeshes[size_t(i)]->RenderWith(context, entries[i].mViews, ~uint64_t(0));
    shadowframehelpers::AddCopyToBackBuffer(frame, kWidth, kHeight, 0);
    drawtest::PresentAndCompare(frame, "shadows-rig");
    for (auto& mesh : mMeshes)
        if (mesh != nullptr)
            mesh->mpCinLightRig = nullptr;
}
