// A scene's point and spot light shadows from the shadow cache, drawn on the Vulkan device
// (lavapipe) at technique level 1 through the light set-up's own path: an opened scene with a
// shadowed point light, a shadowed spot light and an ambient light, two boxes over a slab,
// set up by SceneLightingData::SetupFrame and the views' light clusters as a scene frame does.
// The first frame clears the lights' cache slice and draws each light's map into its tile
// (the point light a quarter of the slice, the spot light one cell); the second, with nothing
// changed, draws no map and shows the same picture from the kept cache; in the third the spot
// light's box has moved, so the slice is cleared and both maps drawn again. References
// (256x144) in Engine/Tests/render/reference/:
//   "shadows-local-cached"        a cool pool from the point light round the green box (left)
//                                 and a warm one from the spot light round the orange box
//                                 (right), each box's shadow a dark square behind it;
//   "shadows-local-cached-moved"  the orange box moved up, its shadow with it to the pool's
//                                 upper edge; the green box's shadow as before.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cluster/LightClusteringJob.h"
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/lighting/shadow/ShadowFrameHelpers.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/RenderTargetPool.h"
#include "resource/handles/ResourceOperations.h"
#include "support/images/CheckerTextureSupport.h"

namespace localshadowcacheframes {

constexpr int32_t kWidth = 256, kHeight = 144;
constexpr int32_t kLevel = 1;
constexpr int32_t kMeshCount = 3;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The names of the views below `view`, depth first.
void CollectViewNames(const RenderView* view, std::vector<std::string>& out) {
    for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind == 0)
            continue;
        const RenderView* nested = static_cast<const RenderViewLink*>(item)->mpView;
        out.emplace_back(nested->GetName());
        CollectViewNames(nested, out);
    }
}

}  // namespace localshadowcacheframes

class LocalShadowCacheFrames : public LightModuleGame {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&localshadowcacheframes::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, localshadowcacheframes::kWidth, localshadowcacheframes::kHeight));
        RenderDevice::UpdateGameView(localshadowcacheframes::kWidth, localshadowcacheframes::kHeight);
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        LightModuleGame::SetUp();
        mbSceneGame = true;
        mpServices = std::make_unique<drawtest::DrawServices>(false);  // the scene game owns the handle cache
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        BuildRenderTargetTable(localshadowcacheframes::kLevel);
        for (int32_t type : {0, 6}) {  // the main pass and the shadow-map pass
            K3MaterialPassData* pass = mpMaterialData->mCompiledData[0].mPasses.AddElement();
            pass->mPassType = type;
        }
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
        EnvLightShadowCache::Get().Clear();
    }
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        // The scene (its lights' states and buffers), the cache and the meshes go while the
        // device and the draw services live.
        if (mbSceneGame) {
            Scene::RemoveAll();
            for (Scene* scene : std::vector<Scene*>(Scene::GetStepRemoveList()))
                scene->Remove();
            Scene::UpdateScenes();
        }
        EnvLightShadowCache::Get().Release();
        for (auto& mesh : mMeshes)
            mesh.reset();
        for (HandleBase& handle : mMeshHandles)
            if (HandleObjectCache::Get() != nullptr)
                HandleObjectCache::Get()->UnloadHandle(handle);
        mpTexture.reset();
        mpServices.reset();
        if (mbSceneGame)
            LightModuleGame::TearDown();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // A light agent of group 0 with its keys; smooth shading (no banding).
    static PropertySet& Light(Scene& scene, const char* name, int32_t type, const Color& color, float intensity) {
        PropertySet& keys = AddRecord(scene, name, {EnvironmentLight::kModuleFile})->mAgentSceneProps;
        keys.SetKeyValue(Symbol("EnvLight - Type"), Type(type));
        keys.SetKeyValue(Symbol("EnvLight - Mobility"), Mobility(LightEnvParams::eMoveable));
        keys.SetKeyValue(Symbol("EnvLight - Groups"), Groups(1u));
        keys.SetKeyValue(Symbol("EnvLight - Color"), color);
        keys.SetKeyValue(Symbol("EnvLight - Intensity"), intensity);
        keys.SetKeyValue(Symbol("EnvLight - NPR Banding"), 0.0f);
        return keys;
    }

    // The harbour: the lights placed by their agents' nodes.
    void OpenHarbour() {
        const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
        Scene harbour;
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        PropertySet& lamp =
            Light(harbour, "lamp", LightEnvParams::ePoint, Color(0.55f, 0.85f, 1.0f, 1.0f), 4.0f);
        lamp.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
        lamp.SetKeyValue(Symbol("EnvLight - Priority"), int32_t(5));
        lamp.SetKeyValue(Symbol("EnvLight - Radius"), 4.2f);
        PropertySet& spot =
            Light(harbour, "spot", LightEnvParams::eSpot, Color(1.0f, 0.8f, 0.5f, 1.0f), 4.0f);
        spot.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
        spot.SetKeyValue(Symbol("EnvLight - Priority"), int32_t(3));
        spot.SetKeyValue(Symbol("EnvLight - Radius"), 6.0f);
        spot.SetKeyValue(Symbol("EnvLight - Spot Angle Inner"), 40.0f);
        spot.SetKeyValue(Symbol("EnvLight - Spot Angle Outer"), 60.0f);
        Light(harbour, "fill", LightEnvParams::eAmbient, Color(0.25f, 0.27f, 0.32f, 1.0f), 1.0f);
        Open(harbour, "harbour");
        mpScene = Opened("harbour");
        ASSERT_NE(mpScene, nullptr);
        mpData = mpScene->GetLightingData();
        ASSERT_NE(mpData, nullptr);
        // The spot light looks down +z (its node is not turned).
        Find("lamp")->GetNode()->SetWorldPosition(Vector3(1.5f, 0.0f, 0.0f), true);
        Find("spot")->GetNode()->SetWorldPosition(Vector3(-1.5f, 0.0f, -1.0f), true);
    }

    // A box mesh of half size 1 scaled by `scale` at `place`, sampling the checker in `color`;
    // `casts`: its material draws the shadow-map pass and the light set-up lists it.
    void MakeMesh(int32_t index, const Vector3& scale, const Vector3& place, const Color& color, bool casts) {
        auto& mesh = mMeshes[size_t(index)];
        mesh = std::make_unique<RenderObject_Mesh>();
        const std::string name = "local-shadow-cache-box" + std::to_string(index) + ".d3dmesh";
        const Handle<D3DMesh> box = meshdrawtest::BoxMesh(name.c_str(), 1.0f, 1, 1);
        mMeshHandles[size_t(index)] = box;
        K3MaterialInstance* material = meshdrawtest::GiveMaterial(*mesh, box, mpMaterialData.get());
        material->mLightEnvGroup = 0;
        if (casts)
            material->mFlags |= K3MaterialInstance::eCastsShadows;
        ASSERT_TRUE(shadowframehelpers::GiveCheckerTexture(*material, mMaterialHeap, mpTexture.get()));
        mesh->mDiffuseColor = color;
        mesh->mTechniqueLevel = localshadowcacheframes::kLevel;
        mesh->SetAxisScale(scale);
        mesh->mRenderCategory |= RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
        mesh->mbCastShadows = casts;
        mesh->mEnvLightShadowMask = casts ? 1u : 0u;
        PlaceMesh(index, place);
    }

    // Mesh `index` moves to `place`, as its node would tell it.
    void PlaceMesh(int32_t index, const Vector3& place) {
        RenderObject_Mesh& mesh = *mMeshes[size_t(index)];
        mesh.NodeInvalidated(nullptr);
        Transform transform;
        transform.mTrans = place;
        mesh.UpdateTransform(transform);
        // Without an agent the light set-up places the mesh's box by its scale alone: the box
        // is given so that it lands where the mesh is drawn.
        const Vector3& scale = mesh.mScale;
        const Vector3 centre(place.x / scale.x, place.y / scale.y, place.z / scale.z);
        mesh.mAnimatedBoundingBox = BoundingBox{centre - Vector3(1.0f, 1.0f, 1.0f), centre + Vector3(1.0f, 1.0f, 1.0f)};
    }

    // The camera's view of the scene's own layer (its scene block holds the point lights'
    // face matrices): the frame's image and depth, cleared, in a slot-5 pass.
    RenderView* MakeMainView(drawtest::DrawFrame& frame) {
        RenderSceneParams layer;
        layer.mpGameScene = mpScene;
        RenderScene* scene = frame.mGraph.CreateScene(layer);
        EXPECT_NE(scene, nullptr);
        return shadowframehelpers::MakeSceneView(frame, scene, &mCamera);
    }

    // What one frame of the light set-up made.
    struct Drawn {
        std::vector<std::string> mShadowViews;  // under "EnvLight Shadows", depth first
        bool mbShadowViewShown = false;
        int32_t mShadowedLights = 0;
    };

    // Frame `number`: the light set-up of the scene for the camera's view, the views' clusters,
    // the meshes' draws, then the picture compared with the reference.
    Drawn DrawSceneFrame(uint32_t number, const char* reference) {
        Drawn drawn;
        drawtest::DrawFrame frame(*mpServices, localshadowcacheframes::kWidth, localshadowcacheframes::kHeight, true,
                                  nullptr, number);
        RenderView* view = MakeMainView(frame);
        SceneRenderObjectEntry entries[localshadowcacheframes::kMeshCount];
        SceneRenderContext context;
        context.mpScene = mpScene;
        context.mpCamera = &mCamera;
        context.mpLightingData = mpData;
        context.mSceneName = Symbol("harbour");
        context.mpMainView = view;
        context.mpEntries = entries;
        context.mEntryCount = localshadowcacheframes::kMeshCount;
        for (int32_t i = 0; i < localshadowcacheframes::kMeshCount; ++i)
            entries[i].mpObject = mMeshes[size_t(i)].get();
        EXPECT_TRUE(context.AddViewToObjects(view, frame.mHeap));
        FrameLightingData record(localshadowcacheframes::kLevel);
        record.mbShadowsOn = true;
        record.mShadowCacheTarget = EnvLightShadowCache::Get().CreateOrKeep(
            frame.mUses, frame.mpFrame, GetShadowCacheFormat(localshadowcacheframes::kLevel), 1024, 16, false);
        EXPECT_GE(record.mShadowCacheTarget, 0);
        record.mpTargets = &frame.mUses;
        EXPECT_TRUE(mpData->SetupFrame(record, context, frame.mHeap));
        EXPECT_EQ(BuildLightClustersCPU(record, *frame.mpFrame, frame.mHeap).mViews, 1);
        if (record.mpShadowView != nullptr)
            localshadowcacheframes::CollectViewNames(record.mpShadowView, drawn.mShadowViews);
        drawn.mbShadowViewShown = record.mbShadowViewShown;
        drawn.mShadowedLights = record.mShadowedLightCount;

        const MeshDrawContext draw = shadowframehelpers::MeshContext(frame, &record, localshadowcacheframes::kLevel,
                                                                     number, localshadowcacheframes::kHeight);
        for (int32_t i = 0; i < localshadowcacheframes::kMeshCount; ++i)
            mMeshes[size_t(i)]->RenderWith(draw, entries[i].mViews, ~uint64_t(0));
        shadowframehelpers::AddCopyToBackBuffer(frame, localshadowcacheframes::kWidth, localshadowcacheframes::kHeight,
                                                localshadowcacheframes::kLevel);
        drawtest::PresentAndCompare(frame, reference, number, "frame " + std::to_string(number) + ": ");
        return drawn;
    }

    Scene* mpScene = nullptr;
    SceneLightingData* mpData = nullptr;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData = std::make_unique<K3MaterialData>();
    std::array<std::unique_ptr<RenderObject_Mesh>, localshadowcacheframes::kMeshCount> mMeshes;
    std::array<HandleBase, localshadowcacheframes::kMeshCount> mMeshHandles;
    std::unique_ptr<K3Texture> mpTexture;
    LinearHeap mScratch{64 * 1024};
    LinearHeap mMaterialHeap{16 * 1024};  // the materials' groups, kept across frames
    Camera mCamera;
    bool mbSceneGame = false;
};

// The point light takes a quarter of slice 0 (504 texels) and the spot light one cell beside it
// (244 texels): one clear of the slice, then the spot light's view (the lower key first) and
// the point light's four faces. The second frame draws no map; a moved caster draws both.
TEST_F(LocalShadowCacheFrames, PointAndSpotShadowsFromTheCacheAndASecondFrameThatDrawsNoMap) {
    OpenHarbour();
    if (HasFatalFailure())
        return;
    MakeMesh(0, Vector3(3.4f, 2.4f, 0.05f), Vector3(0.0f, 0.0f, 2.2f), Color(0.85f, 0.85f, 0.8f, 1.0f), false);
    MakeMesh(1, Vector3(0.3f, 0.3f, 0.3f), Vector3(-1.5f, 0.0f, 0.8f), Color(1.0f, 0.55f, 0.25f, 1.0f), true);
    MakeMesh(2, Vector3(0.3f, 0.3f, 0.3f), Vector3(1.5f, 0.0f, 1.1f), Color(0.35f, 0.8f, 0.4f, 1.0f), true);
    if (HasFatalFailure())
        return;
    meshdrawtest::Aim(mCamera, Vector3(0.3f, -1.8f, -4.0f), Vector3(0.0f, 0.0f, 2.0f));
    mCamera.SetAspectRatio(float(localshadowcacheframes::kWidth) / float(localshadowcacheframes::kHeight));

    const Drawn first = DrawSceneFrame(1, "shadows-local-cached");
    const std::vector<std::string> views = {
        "EnvLight Shadow Slice Clear 0",          "EnvLight Dynamic Shadow View spot 0",
        "Master EnvLight Dynamic Shadow View lamp", "EnvLight Dynamic Shadow View lamp 0",
        "EnvLight Dynamic Shadow View lamp 1",    "EnvLight Dynamic Shadow View lamp 2",
        "EnvLight Dynamic Shadow View lamp 3"};
    EXPECT_EQ(first.mShadowViews, views);
    EXPECT_TRUE(first.mbShadowViewShown);
    EXPECT_EQ(first.mShadowedLights, 2);
    const LightShadowState* lamp = ModuleOf<EnvironmentLight>("lamp")->FindLightShadowState();
    const LightShadowState* spot = ModuleOf<EnvironmentLight>("spot")->FindLightShadowState();
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(lamp->mRegion.mLayer, 0);
    EXPECT_EQ(lamp->mResolution, 504);
    EXPECT_EQ(spot->mRegion.mLayer, 0);
    EXPECT_EQ(spot->mResolution, 244);
    EXPECT_EQ(lamp->mDynamicKeys.GetSize(), 2);  // its faces see both boxes
    EXPECT_EQ(spot->mDynamicKeys.GetSize(), 1);

    const Drawn second = DrawSceneFrame(2, "shadows-local-cached");
    EXPECT_TRUE(second.mShadowViews.empty()) << testing::PrintToString(second.mShadowViews);
    EXPECT_FALSE(second.mbShadowViewShown);
    EXPECT_EQ(second.mShadowedLights, 2);

    // The spot light's box moves aside: the slice is cleared again and both maps drawn, the
    // point light's too, so its shadow stays.
    PlaceMesh(1, Vector3(-1.1f, 0.45f, 0.8f));
    const Drawn third = DrawSceneFrame(3, "shadows-local-cached-moved");
    EXPECT_EQ(third.mShadowViews, views);
    EXPECT_TRUE(third.mbShadowViewShown);
}
