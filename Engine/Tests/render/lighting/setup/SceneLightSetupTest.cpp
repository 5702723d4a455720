// The frame's light set-up of a scene: a harbour with directional key lights, local lights of
// every mobility, ambient and directional ambient lights, environments and a tile, set up for
// a view of two camera passes; the frame record is compared field by field with values worked
// out by hand. Then the directional key light table's limit and the shadow casters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/text/SymbolTable.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/SphericalHarmonicLight.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EnvLightCascadesGPU.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "gpu/HeadlessDevice.h"
#include <memory>
#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/packing/LightPacking.h"
#include "render/lighting/modules/CinematicLight.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/params/ParameterBindCache.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/FrameRenderTargets.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Records the unordered views the bind cache binds, by id.
struct CascadeViewBinder final : ParameterBindDevice {
    const void* mUnordered[ParameterBindCache::kIdCount] = {};
    void BindConstantRange(int32_t, const K3EffectParameterBuffer*, uint32_t, uint32_t) override {}
    void UploadConstants(int32_t, const void*, uint32_t) override {}
    void BindTexture(int32_t, K3Texture*, uint32_t) override {}
    void BindUnordered(int32_t id, const void* resource) override { mUnordered[id] = resource; }
};

constexpr uint32_t kBit(int32_t g) { return 1u << g; }

class SceneLightSetup : public LightModuleGame {
protected:
    // A light agent with its type, mobility and groups; no banding or opacity unless asked.
    static PropertySet& Light(Scene& scene, const char* name, int32_t type, int32_t mobility, uint32_t groups,
                              float contribution = 0.0f) {
        PropertySet& keys = AddRecord(scene, name, {EnvironmentLight::kModuleFile})->mAgentSceneProps;
        keys.SetKeyValue(Symbol("EnvLight - Type"), Type(type));
        keys.SetKeyValue(Symbol("EnvLight - Mobility"), Mobility(mobility));
        keys.SetKeyValue(Symbol("EnvLight - Groups"), Groups(groups));
        keys.SetKeyValue(Symbol("EnvLight - NPR Banding"), contribution);
        keys.SetKeyValue(Symbol("EnvLight - Opacity"), contribution);
        return keys;
    }
    static PropertySet& Fog(Scene& scene, const char* name, int32_t priority, uint32_t groups) {
        PropertySet& keys = AddRecord(scene, name, {Environment::kModuleFile})->mAgentSceneProps;
        keys.SetKeyValue(Symbol("Env - Priority"), priority);
        keys.SetKeyValue(Symbol("Env - Groups"), Groups(groups));
        return keys;
    }
    void OpenScene(Scene& scene, const char* name) {
        Open(scene, name);
        mpScene = Opened(name);
        ASSERT_NE(mpScene, nullptr);
        mpData = mpScene->GetLightingData();
        ASSERT_NE(mpData, nullptr);
    }
    static void Place(const char* agent, const Vector3& position) {
        Find(agent)->GetNode()->SetWorldPosition(position, true);
    }
    // "pier" with a moveable spot light "crane" of dynamic shadows at (0, 0, -4), its float
    // key `key` set to `value`.
    void OpenPier(const char* key, float value) {
        Scene pier;
        AddRecord(pier, "pier", {"module_scene.prop"});
        PropertySet& keys = Light(pier, "crane", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0));
        keys.SetKeyValue(Symbol("EnvLight - Shadow Type"), ShadowType(EnumK3LightEnvShadowType::eDynamic));
        keys.SetKeyValue(Symbol(key), value);
        OpenScene(pier, "pier");
        if (!HasFatalFailure())
            Place("crane", Vector3(0.0f, 0.0f, -4.0f));
    }
    // A level-0 frame with shadows and the shadow cache: its one local light, shadowed; null
    // (with a failure) otherwise.
    const FrameLightingData::LocalLight* ShadowedLevelZeroFrame(FrameLightingData& record, SceneRenderContext& context) {
        record.mbShadowsOn = true;
        record.mShadowCacheTarget = EnvLightShadowCache::Get().CreateOrKeep(mUses, &mFrame, 20, 1024, 16, true);
        record.mpTargets = &mUses;
        const bool ok = mpData->SetupFrame(record, context, mHeap) && record.GetLocalLightCount() == 1 &&
                        record.GetLocalLight(0).mbShadowed;
        EXPECT_TRUE(ok);
        return ok ? &record.GetLocalLight(0) : nullptr;
    }

    // A render graph whose scene view holds two camera passes and, nested, a shadow-map pass.
    void BuildView() {
        K3EffectParameterTables::Initialize();
        mCamera.SetAspectRatio(1.0f);
        mCamera.SetNearClip(0.5f);
        mCamera.SetFarClip(100.0f);
        mCamera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 0.0f));
        mGraph.SetGameViewSize(1280, 720);
        RenderScene* scene = mGraph.CreateEmptyScene();
        RenderViewParams params;
        params.mpCamera = &mCamera;
        mpView = mGraph.CreateView(scene, params);
        RenderPassParams pass;
        pass.mWidth = 640;
        pass.mHeight = 360;
        mpPasses[0] = mpView->AddPass(pass, mUses);
        mpPasses[1] = mpView->AddPass(pass, mUses);
        RenderViewParams shadow;
        shadow.mpCamera = &mCamera;
        shadow.mViewType = 1;
        const uint8_t flags[3] = {1, 1, 0};
        mpView->CreateSubView(flags, shadow)->AddPass(pass, mUses);
    }
    SceneRenderContext Context() {
        SceneRenderContext context;
        context.mpScene = mpScene;
        context.mpCamera = &mCamera;
        context.mpLightingData = mpData;
        context.mSceneName = Symbol("harbour");
        context.mpMainView = mpView;
        return context;
    }
    const EnvironmentLight* LightOf(const char* agent) { return ModuleOf<EnvironmentLight>(agent); }
    const uint32_t* Block(const FrameLightingData& record, uint32_t index) const {
        return reinterpret_cast<const uint32_t*>(record.mpLightEnvBlocks + index * record.mLightEnvBlockScalars);
    }
    static float FloatAt(const uint32_t* block, size_t byteOffset) {
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(block) + byteOffset, 4);
        return value;
    }
    // The block offset (in scalars) the set binds to the light-environment parameter.
    static uint64_t BoundOffset(const K3EffectParameters& set, const K3EffectParameterBuffer* buffer) {
        K3EffectParameterEntry entry;
        const K3EffectParameterGroup* group = set.FindGroup(6);
        EXPECT_NE(group, nullptr);
        if (group == nullptr || !group->FindEntry(6, &entry))
            return ~0ull;
        EXPECT_EQ(entry.mpObject, buffer);
        return entry.mValue;
    }

    // The names of the views below `view`, depth first.
    static void CollectViewNames(const RenderView* view, std::vector<std::string>& out) {
        for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext) {
            if (item->mItemKind == 0)
                continue;
            const RenderView* nested = static_cast<const RenderViewLink*>(item)->mpView;
            if (nested == nullptr)
                continue;
            out.emplace_back(nested->GetName());
            CollectViewNames(nested, out);
        }
    }

    Scene* mpScene = nullptr;
    SceneLightingData* mpData = nullptr;
    Camera mCamera;
    LinearHeap mHeap{256 * 1024};
    RenderFrame mFrame{mHeap, nullptr, 1u, 0u};
    FrameRenderTargets mUses{mHeap, 1280, 720, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, &mFrame};
    RenderView* mpView = nullptr;
    RenderPass* mpPasses[2] = {};
};

}  // namespace

TEST_F(SceneLightSetup, AHarboursRecordHoldsEachLightWhereItsGroupsPriorityAndMobilityPutIt) {
    Scene harbour;
    AddRecord(harbour, "harbour", {"module_scene.prop"});
    // Key lights: "sun" takes groups 0 and 2, "moon" only 3 (2 is taken); "dim" is off.
    Light(harbour, "sun", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(0) | kBit(2));
    Light(harbour, "moon", LightEnvParams::eDirectionalKey, LightEnvParams::eStationary, kBit(2) | kBit(3), 1.0f);
    Light(harbour, "dim", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(4))
        .SetKeyValue(Symbol("EnvLight - Intensity"), 0.0f);
    // Local lights: "lamp" in the tile "pier", "far" behind the camera.
    AddRecord(harbour, "pier", {EnvironmentTile::kModuleFile});
    Light(harbour, "lamp", LightEnvParams::ePoint, LightEnvParams::eStationary, kBit(0));
    Light(harbour, "torch", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0) | kBit(1))
        .SetKeyValue(Symbol("EnvLight - Priority"), int32_t(2));
    Light(harbour, "glow", LightEnvParams::ePoint, LightEnvParams::eStatic, kBit(1), 0.5f);
    Light(harbour, "far", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    // Ambient terms.
    PropertySet& fillKeys = Light(harbour, "fill", LightEnvParams::eAmbient, LightEnvParams::eMoveable, kBit(0));
    fillKeys.SetKeyValue(Symbol("EnvLight - Color"), Color(0.5f, 0.5f, 0.5f, 1.0f));
    fillKeys.SetKeyValue(Symbol("EnvLight - Intensity"), 2.0f);
    Light(harbour, "sky", LightEnvParams::eDirectionalAmbient, LightEnvParams::eMoveable, kBit(1));
    // Environments: a tie in group 0 keeps "fogA"; "fogC" outranks "fogB" in group 1; the
    // disabled "fogD" counts nowhere.
    Fog(harbour, "fogA", 3, kBit(0));
    Fog(harbour, "fogB", 3, kBit(0) | kBit(1));
    Fog(harbour, "fogC", 5, kBit(1));
    Fog(harbour, "fogD", 9, kBit(0)).SetKeyValue(Symbol("Env - Enabled"), false);
    OpenScene(harbour, "harbour");
    if (HasFatalFailure())
        return;
    Find("lamp")->GetNode()->AttachTo(Find("pier")->GetNode(), true, true);
    Place("pier", {0.0f, 0.0f, 0.0f});
    Place("lamp", {0.0f, 0.0f, 0.0f});
    Place("torch", {1.0f, 0.0f, 0.0f});
    Place("glow", {-1.0f, 0.0f, 0.0f});
    Place("far", {0.0f, 0.0f, 30.0f});
    const float half = std::sqrt(0.5f);
    Find("sun")->GetNode()->SetWorldRotation(Quaternion(half, 0.0f, 0.0f, half), true);  // +z turns to -y
    ASSERT_EQ(LightOf("lamp")->GetTile(), ModuleOf<EnvironmentTile>("pier"));
    BuildView();

    FrameLightingData record(0);
    SceneRenderContext context = Context();
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));

    // A. Views: the two camera passes; the nested shadow-map pass has no main camera.
    ASSERT_EQ(record.mViewCount, 2);
    EXPECT_EQ(record.mpSceneView, mpView);
    for (int32_t v = 0; v < 2; ++v) {
        const FrameLightingData::View& view = record.mpViews[v];
        EXPECT_EQ(view.mpPass, mpPasses[v]);
        EXPECT_EQ(view.mWidth, 640);
        EXPECT_EQ(view.mHeight, 360);
        EXPECT_FLOAT_EQ(view.mNearClip, 0.5f);
        EXPECT_FLOAT_EQ(view.mFarClip, 100.0f);
        EXPECT_NEAR(view.mCameraPosition.z, 10.0f, 1e-5f);
        // The near plane faces the scene: the origin lies 9.5 inside it.
        const Vector4& nearPlane = view.mPlanes[Camera::eNear];
        EXPECT_NEAR(nearPlane.z, -1.0f, 1e-5f);
        EXPECT_GT(nearPlane.w, 9.0f);
        const Vector4 origin = Vector4(0.0f, 0.0f, 0.0f, 1.0f) * view.mViewProjection;
        EXPECT_NEAR(origin.x / origin.w, 0.0f, 1e-4f);
    }

    // D. Directional key lights.
    ASSERT_EQ(record.GetKeyLightCount(), 2);
    EXPECT_EQ(record.GetKeyLightEntry(0).mpLight, LightOf("sun"));
    EXPECT_EQ(record.GetKeyLightEntry(1).mpLight, LightOf("moon"));
    EXPECT_NEAR(record.GetKeyLightEntry(0).mDirection.y, -1.0f, 1e-6f);
    EXPECT_NEAR(record.GetKeyLightEntry(0).mDirection.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(record.GetKeyLightEntry(1).mDirection.z, 1.0f);
    const int32_t keyOf[FrameLightingData::kGroupCount] = {0, -1, 0, 1, -1, -1, -1, -1, -1,
                                                           -1, -1, -1, -1, -1, -1, -1, -1};
    for (int32_t g = 0; g < FrameLightingData::kGroupCount; ++g)
        EXPECT_EQ(record.GetGroup(g).mKeyLight, keyOf[g]) << g;

    // E. Local lights, highest key first: torch (priority 2), lamp, then glow (Static).
    const uint32_t lampKey = 0x80000000u | (2047u << 16) | 255u;
    ASSERT_EQ(record.GetLocalLightCount(), 3);
    EXPECT_EQ(record.mHiddenLightCount, 1);  // "far"
    struct Expected {
        const char* mpAgent;
        uint32_t mSortKey;
        int32_t mTile;
    } const lights[] = {
        {"torch", 0x80000000u | (2049u << 16) | 255u, 0},
        {"lamp", lampKey, 1},
        {"glow", (2047u << 16) | 255u, 0},
    };
    for (int32_t k = 0; k < 3; ++k) {
        const FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
        EXPECT_EQ(entry.mpLight, LightOf(lights[k].mpAgent)) << k;
        EXPECT_EQ(entry.mSortKey, lights[k].mSortKey) << k;
        EXPECT_EQ(entry.mTileIndex, lights[k].mTile) << k;
        EXPECT_EQ(entry.mViewMask, 3u) << k;
        EXPECT_GT(entry.mCoverage, 0.0f) << k;
        EXPECT_LE(entry.mCoverage, 1.0f) << k;
    }
    ASSERT_EQ(record.GetTileCount(), 2);
    EXPECT_EQ(record.GetTile(1), ModuleOf<EnvironmentTile>("pier"));
    // Lists per group and mobility (Static, Stationary, Moveable), and the masks of lights
    // that are not Static.
    struct GroupLists {
        int32_t mHeads[3];
        uint32_t mCount;
        uint32_t mMask;
        uint32_t mTile0Mask, mTile1Mask;
    } const groups[] = {
        {{-1, 1, 0}, 2, 0x3, 0x1, 0x2},
        {{2, -1, 0}, 2, 0x1, 0x5, 0x0},
    };
    for (int32_t g = 0; g < 2; ++g) {
        const FrameLightingData::Group& group = record.GetGroup(g);
        for (int32_t m = 0; m < 3; ++m)
            EXPECT_EQ(group.mListHeads[m], groups[g].mHeads[m]) << g << " " << m;
        EXPECT_EQ(group.mLocalLightCount, groups[g].mCount) << g;
        EXPECT_EQ(group.mLightMask[0], groups[g].mMask) << g;
        EXPECT_EQ(record.GetTileSlot(0, g)->mLightMask[0], groups[g].mTile0Mask) << g;
        EXPECT_EQ(record.GetTileSlot(1, g)->mLightMask[0], groups[g].mTile1Mask) << g;
    }
    EXPECT_EQ(record.GetGroup(2).mLocalLightCount, 0u);
    // Light bounds: x from -1 to 1, y and z flat, kept apart by 1e-6.
    EXPECT_FLOAT_EQ(record.mLightBoundsMin.x, -1.0f);
    EXPECT_FLOAT_EQ(record.mLightBoundsMax.x, 1.0f);
    EXPECT_FLOAT_EQ(record.mLightBoundsMax.y, 1e-6f);
    EXPECT_FLOAT_EQ(record.mLightInverseExtent.x, 0.5f);
    EXPECT_NEAR(record.mLightInverseExtent.z, 1e6f, 1.0f);
    EXPECT_FLOAT_EQ(record.mLightOffset.x, 0.5f);

    // G. Ambient: 0.5 to the power 2.2 is 0.217638, times intensity 2; alpha 1 x 2.
    const Vector4& fill = record.GetGroup(0).mAmbientSH[0];
    EXPECT_NEAR(fill.x, 0.435275f, 1e-5f);
    EXPECT_NEAR(fill.z, 0.435275f, 1e-5f);
    EXPECT_FLOAT_EQ(fill.w, 2.0f);
    EXPECT_FLOAT_EQ(record.GetGroup(0).mAmbientSH[1].x, 0.0f);
    // "sky" shines down its -z: the set of a white light from (0, 0, -1).
    Vector4 sky[kSHCoefficientCount];
    AddSHDirectionalLight(sky, Vector3(0.0f, 0.0f, -1.0f), Color(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    for (int32_t c = 0; c < kSHCoefficientCount; ++c) {
        EXPECT_FLOAT_EQ(record.GetGroup(1).mAmbientSH[c].x, sky[c].x) << c;
        EXPECT_FLOAT_EQ(record.GetGroup(1).mAmbientSH[c].w, sky[c].w) << c;
    }
    EXPECT_NE(sky[2].x, 0.0f);  // the z coefficient carries the direction

    // H. Environments.
    EXPECT_EQ(record.GetGroup(0).mpEnvironment, ModuleOf<Environment>("fogA"));
    EXPECT_EQ(record.GetGroup(0).mEnvironment.mPriority, 3);
    EXPECT_EQ(record.GetGroup(0).mEnvironment.mGroups, kBit(0));
    EXPECT_EQ(record.GetGroup(1).mpEnvironment, ModuleOf<Environment>("fogC"));
    EXPECT_EQ(record.GetGroup(1).mEnvironment.mPriority, 5);
    EXPECT_EQ(record.GetGroup(2).mpEnvironment, nullptr);

    // Flag words: A for a light with banding or opacity ("moon" in 3, "glow" in 1); B at High.
    const uint32_t flagsA[] = {0, 1, 0, 1, 0};
    const uint32_t flagsB[] = {0x51, 0x10, 0x41, 0x40, 0x1};
    for (int32_t g = 0; g < 5; ++g) {
        EXPECT_EQ(record.GetGroup(g).mFlagsA, flagsA[g]) << g;
        EXPECT_EQ(record.GetGroup(g).mFlagsB, flagsB[g]) << g;
    }
    EXPECT_EQ(record.GetGroup(16).mFlagsB, 0x1u);

    // I and J. Blocks of 148 scalars rounded to 192; 17 x (2 tiles + 2) of them; per group
    // the main block, the non-tile block, then one per tile.
    const K3EffectParameterBuffer* blocks = mpData->GetLightEnvBlocksBuffer();
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(record.mLightEnvBlockScalars, 192u);
    EXPECT_EQ(blocks->mSize, 192u * 68u);
    EXPECT_EQ(record.mLightEnvBlockCount, 68u);
    EXPECT_EQ(BoundOffset(record.GetGroup(0).mMainParameters, blocks), 0u);
    EXPECT_EQ(BoundOffset(record.GetGroup(0).mNonTileParameters, blocks), 192u);
    EXPECT_EQ(BoundOffset(record.GetTileSlot(0, 0)->mParameters, blocks), 384u);
    EXPECT_EQ(BoundOffset(record.GetTileSlot(1, 0)->mParameters, blocks), 576u);
    EXPECT_EQ(BoundOffset(record.GetGroup(1).mMainParameters, blocks), 768u);
    EXPECT_EQ(BoundOffset(record.GetTileSlot(1, 16)->mParameters, blocks), 67u * 192u);
    // Draws find their set by tile and group and take flag word B.
    uint32_t flags = 0;
    EXPECT_EQ(record.GetGroupParameters(&flags, ModuleOf<EnvironmentTile>("pier"), 0, true),
              &record.GetTileSlot(1, 0)->mParameters);
    EXPECT_EQ(flags, 0x51u);
    EXPECT_EQ(record.GetGroupParameters(&flags, nullptr, 1, false), &record.GetGroup(1).mNonTileParameters);
    const int32_t notATile = 0;
    EXPECT_EQ(record.GetGroupParameters(&flags, &notATile, 1, true), &record.GetGroup(1).mMainParameters);

    // The mapped blocks: the main block's light mask is empty, the non-tile block has the
    // group's mask, each tile block the tile's; every block counts the three lights.
    ASSERT_NE(record.mpLightEnvBlocks, nullptr);
    const uint32_t masks[4] = {0x0, 0x3, 0x1, 0x2};
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(Block(record, b)[LightEnvBlock::kValidLightMask / 4], masks[b]) << b;
        EXPECT_EQ(Block(record, b)[LightEnvBlock::kCount / 4], 3u) << b;
    }
    // Group 0's key light ("sun") packs its direction negated: (0, 1, 0).
    EXPECT_NEAR(FloatAt(Block(record, 0), LightEnvBlock::kKeyDirection + 4), 1.0f, 1e-6f);
    EXPECT_EQ(Block(record, 1 * 4 + 1)[LightEnvBlock::kValidLightMask / 4], 0x1u);  // group 1 non-tile

    // A second frame reuses the buffer that is large enough.
    LinearHeap again(256 * 1024);
    FrameLightingData next(3);
    EXPECT_TRUE(mpData->SetupFrame(next, context, again));
    EXPECT_EQ(mpData->GetLightEnvBlocksBuffer(), blocks);
    EXPECT_EQ(next.GetGroup(0).mFlagsB, 0u);  // B is set at High and Medium only
    EXPECT_EQ(next.GetLightQuality(), 2);
}

TEST_F(SceneLightSetup, ASeventhDirectionalKeyLightIsLeftOutWithAConsoleLine) {
    Scene bay;
    AddRecord(bay, "bay", {"module_scene.prop"});
    const char* names[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6"};
    const uint32_t groups[] = {kBit(0), kBit(1), kBit(2), kBit(3), kBit(4), kBit(5), kBit(16)};
    for (int i = 0; i < 7; ++i)
        Light(bay, names[i], LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, groups[i]);
    OpenScene(bay, "bay");
    if (HasFatalFailure())
        return;
    BuildView();
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    FrameLightingData record(1);
    FrameLightingData next(1);
    SceneRenderContext context = Context();
    ConsoleCapture console;
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    ASSERT_TRUE(mpData->SetupFrame(next, context, mHeap));  // the next frame says nothing new
    EXPECT_EQ(record.GetKeyLightCount(), FrameLightingData::kMaxKeyLights);
    EXPECT_EQ(record.GetGroup(5).mKeyLight, 5);
    EXPECT_EQ(record.GetGroup(16).mKeyLight, -1);
    EXPECT_EQ(next.GetKeyLightCount(), FrameLightingData::kMaxKeyLights);
    EXPECT_EQ(console.CountContaining("Scene 'bay': directional key light 'k6' left out"), 1);
    if (made)
        SymbolTable::Destroy();
    // The seventh group has no key light in its flags either.
    EXPECT_EQ(record.GetGroup(16).mFlagsB, FrameLightingData::kFlagBPlain);
}

TEST_F(SceneLightSetup, WithShadowsOnVisibleMeshesThatCastAreRecordedWithTheirCorners) {
    Scene dock;
    AddRecord(dock, "dock", {"module_scene.prop"});
    OpenScene(dock, "dock");
    if (HasFatalFailure())
        return;
    BuildView();
    RenderObject_Mesh crate, buoy, hidden;
    for (RenderObject_Mesh* mesh : {&crate, &buoy, &hidden})
        mesh->mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
    crate.mbCastShadows = true;
    crate.mbPreparedToDraw = true;
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-1.0f, 0.0f, -1.0f), Vector3(1.0f, 2.0f, 1.0f)};
    crate.mObjectScale = 2.0f;
    crate.UpdateScale();
    buoy.mbCastShadows = false;  // neither casts nor has a rig: no record
    hidden.mbCastShadows = true;
    hidden.mRenderCategoryMask &= ~RenderObjectInterface::kCategoryVisible;
    SceneRenderObjectEntry entries[3];
    entries[0].mpObject = &buoy;
    entries[1].mpObject = &crate;
    entries[2].mpObject = &hidden;
    SceneRenderContext context = Context();
    context.mpEntries = entries;
    context.mEntryCount = 3;

    FrameLightingData off(0);
    ASSERT_TRUE(mpData->SetupFrame(off, context, mHeap));
    EXPECT_EQ(off.mObjectCount, 0);  // shadows off: no casters

    FrameLightingData on(0);
    on.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(on, context, mHeap));
    ASSERT_EQ(on.mObjectCount, 1);
    const FrameLightingData::ObjectRecord& record = on.mpObjects[0];
    EXPECT_EQ(record.mObjectIndex, 1);
    // The keys: each change counter above bit 28, the object's number below.
    const uint64_t id = crate.mRenderObjectID;
    EXPECT_EQ(record.mKeys[0], uint64_t(uint32_t(crate.mRenderChangeCount)) << 28 | id);
    EXPECT_EQ(record.mKeys[1], uint64_t(uint32_t(crate.mRenderParamChangeCount)) << 28 | id);
    EXPECT_EQ(record.mFlags, crate.mRenderCategory);
    EXPECT_EQ(record.mTileIndex, 0);
    EXPECT_EQ(record.mNextCaster, -1);
    EXPECT_FLOAT_EQ(record.mCorners[7].y, 4.0f);
    EXPECT_FLOAT_EQ(record.mBounds.mMin.x, -2.0f);
    EXPECT_FLOAT_EQ(on.mCasterBounds.mMax.y, 4.0f);
    EXPECT_FLOAT_EQ(on.mCasterBounds.mMin.z, -2.0f);
    // Moved with a parent, the crate's dynamic key changes (its maps must be drawn again);
    // moved itself, both keys do.
    const uint64_t before[2] = {record.mKeys[0], record.mKeys[1]};
    Node parent;
    crate.NodeInvalidated(&parent);
    FrameLightingData carried(0);
    carried.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(carried, context, mHeap));
    ASSERT_EQ(carried.mObjectCount, 1);
    EXPECT_EQ(carried.mpObjects[0].mKeys[0], before[0]);
    EXPECT_NE(carried.mpObjects[0].mKeys[1], before[1]);
    crate.NodeInvalidated(nullptr);
    FrameLightingData moved(0);
    moved.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(moved, context, mHeap));
    ASSERT_EQ(moved.mObjectCount, 1);
    EXPECT_NE(moved.mpObjects[0].mKeys[0], before[0]);
    EXPECT_NE(moved.mpObjects[0].mKeys[1], carried.mpObjects[0].mKeys[1]);
    EXPECT_EQ(moved.mpObjects[0].mKeys[0] & 0xFFFFFFFu, id);
    // No caster: the empty box is repaired to 0..0 on every axis.
    entries[1].mpObject = &buoy;
    FrameLightingData none(0);
    none.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(none, context, mHeap));
    EXPECT_EQ(none.mCasterBounds.mMin.x, 0.0f);
    EXPECT_EQ(none.mCasterBounds.mMax.x, 0.0f);
    // A mesh whose pass set-up gave it a shadow-map pass (a material that casts) casts too.
    buoy.mPassFlags = 1u << 6;
    FrameLightingData passes(0);
    passes.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(passes, context, mHeap));
    EXPECT_EQ(passes.mObjectCount, 2);
}

TEST_F(SceneLightSetup, AtLevelZeroMeshesOfARigWithAShadowLightAreListedByTheirRig) {
    Scene stage;
    AddRecord(stage, "stage", {"module_scene.prop"});
    AddRecord(stage, "sun", {CinematicLight::kModuleFile});
    PropertySet& lit = AddRecord(stage, "lit", {CinematicLightRig::kModuleFile})->mAgentSceneProps;
    lit.SetKeyValue(Symbol("CinRig - Light Agent Fill"), Symbol("sun"));
    lit.SetKeyValue(Symbol("CinRig - Shadow Enable"), true);
    AddRecord(stage, "flat", {CinematicLightRig::kModuleFile})
        ->mAgentSceneProps.SetKeyValue(Symbol("CinRig - Light Agent Key"), Symbol("sun"));  // no shadow
    OpenScene(stage, "stage");
    if (HasFatalFailure())
        return;
    BuildView();
    RenderObject_Mesh hero, crate, sign;
    const float left[3] = {-3.0f, 0.0f, 5.0f};
    int32_t at = 0;
    for (RenderObject_Mesh* mesh : {&hero, &crate, &sign}) {
        mesh->mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
        mesh->mbPreparedToDraw = true;
        const Vector3 low(left[at], 0.0f, 0.0f);
        mesh->mAnimatedBoundingBox = BoundingBox{low, low + Vector3(1.0f, 1.0f, 1.0f)};
        mesh->UpdateScale();
        ++at;
    }
    hero.mCinLightRigName = Symbol("lit");  // a rig only: recorded, but casts nothing
    crate.mCinLightRigName = Symbol("lit");
    crate.mbCastShadows = true;
    sign.mCinLightRigName = Symbol("flat");
    SceneRenderObjectEntry entries[3];
    entries[0].mpObject = &hero;
    entries[1].mpObject = &crate;
    entries[2].mpObject = &sign;
    SceneRenderContext context = Context();
    context.mpEntries = entries;
    context.mEntryCount = 3;

    FrameLightingData top(0);
    top.mbShadowsOn = true;
    top.mpTargets = &mUses;
    ASSERT_TRUE(mpData->SetupFrame(top, context, mHeap));
    ASSERT_EQ(top.mObjectCount, 2);
    EXPECT_EQ(top.mpObjects[0].mShadowCastGroups, 0u);
    ASSERT_EQ(top.mRigCount, 1);
    const FrameLightingData::RigRecord& rig = top.mpRigs[0];
    EXPECT_EQ(rig.mpRig, mpData->FindCinematicLightRig(Symbol("lit")));
    EXPECT_EQ(rig.mpLight, ModuleOf<CinematicLight>("sun"));
    EXPECT_EQ(rig.mCount, 2);
    EXPECT_EQ(rig.mFirstCaster, 1);  // newest first
    EXPECT_EQ(top.mpObjects[1].mNextCaster, 0);
    EXPECT_EQ(top.mpObjects[0].mNextCaster, -1);
    EXPECT_FLOAT_EQ(rig.mBounds[0].mMin.x, -3.0f);
    EXPECT_FLOAT_EQ(rig.mBounds[0].mMax.x, 1.0f);
    EXPECT_GT(rig.mBounds[1].mMin.x, rig.mBounds[1].mMax.x);  // still empty
    // The rig's shadow set-up ran once: its objects' sphere (centre (-1, 0.5, 0.5), radius
    // sqrt(18) / 2) seen 9.5 away, and its shadow view under the frame's shadow view. This
    // frame has no effect package, so the conversion has no program and the rig no map.
    EXPECT_NEAR(rig.mNearestDistance, 9.5f - std::sqrt(18.0f) * 0.5f, 1e-4f);
    ASSERT_NE(top.mpShadowView, nullptr);
    std::vector<std::string> names;
    CollectViewNames(top.mpShadowView, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("EnvLight Dynamic Shadow View", 0), 0u);
    EXPECT_EQ(names[1].rfind("Convert EVSM", 0), 0u);
    EXPECT_FALSE(rig.mbShadow);
    EXPECT_EQ(top.mRigShadowCount, 0);

    FrameLightingData lower(1);  // rigs take part at level 0 only
    lower.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(lower, context, mHeap));
    EXPECT_EQ(lower.mObjectCount, 1);
    EXPECT_EQ(lower.mRigCount, 0);
}

TEST_F(SceneLightSetup, CameraPassesBeyondThirtyTwoSeeNoLightsAndAreReportedOnce) {
    Scene cove;
    AddRecord(cove, "cove", {"module_scene.prop"});
    Light(cove, "lamp", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    OpenScene(cove, "cove");
    if (HasFatalFailure())
        return;
    BuildView();
    RenderPassParams pass;
    pass.mWidth = 64;
    pass.mHeight = 64;
    RenderPass* last = nullptr;
    for (int i = 0; i < 32; ++i)  // 34 camera passes in all
        last = mpView->AddPass(pass, mUses);
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    FrameLightingData record(2);
    FrameLightingData next(2);
    SceneRenderContext context = Context();
    ConsoleCapture console;
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    ASSERT_TRUE(mpData->SetupFrame(next, context, mHeap));  // once a run, not once a frame
    EXPECT_EQ(record.mViewCount, FrameLightingData::kMaxViews);
    EXPECT_EQ(record.mViewsLeftOut, 2);
    EXPECT_EQ(next.mViewsLeftOut, 2);
    EXPECT_NE(record.mpViews[31].mpPass, last);
    EXPECT_EQ(console.CountContaining("Scene 'cove' has more than 32 camera passes"), 1);
    if (made)
        SymbolTable::Destroy();
    ASSERT_EQ(record.GetLocalLightCount(), 1);
    EXPECT_EQ(record.GetLocalLight(0).mViewMask, 0xFFFFFFFFu);  // every kept view sees it
}

TEST_F(SceneLightSetup, MoreThan128VisibleLightsKeepTheHighestKeysAndSaySo) {
    Scene fair;
    AddRecord(fair, "fair", {"module_scene.prop"});
    // 130 lanterns; lantern i has priority i, so 0 and 1 have the lowest keys.
    std::vector<std::string> names;
    for (int i = 0; i < 130; ++i)
        names.push_back("lantern" + std::to_string(i));
    for (int i = 0; i < 130; ++i)
        Light(fair, names[size_t(i)].c_str(), LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0))
            .SetKeyValue(Symbol("EnvLight - Priority"), int32_t(i));
    OpenScene(fair, "fair");
    if (HasFatalFailure())
        return;
    BuildView();
    FrameLightingData record(1);
    SceneRenderContext context = Context();
    ConsoleCapture console;
    const bool ownTable = !SymbolTable::Exists() && SymbolTable::Create();
    const uint64_t key = Symbol("EnvLightOverflow").GetCRC();
    ASSERT_FALSE(SymbolTable::Find(key, nullptr, nullptr));
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    // A notice keyed by its channel, recorded once; no console line frame after frame.
    int32_t level = 0;
    String text;
    EXPECT_TRUE(SymbolTable::Find(key, &level, &text));
    EXPECT_EQ(level, 1);
    EXPECT_EQ(text, "Scene 'fair' has 130 lights visible; only 128 may be displayed per frame");
    const size_t notices = SymbolTable::GetCount();
    FrameLightingData next(1);
    ASSERT_TRUE(mpData->SetupFrame(next, context, mHeap));
    EXPECT_EQ(SymbolTable::GetCount(), notices);
    EXPECT_EQ(console.CountContaining("lights visible"), 0);
    if (ownTable)
        SymbolTable::Destroy();
    ASSERT_EQ(record.GetLocalLightCount(), 128);
    EXPECT_EQ(record.mHiddenLightCount, 2);
    EXPECT_EQ(record.GetLocalLight(0).mpLight, LightOf("lantern129"));
    EXPECT_EQ(record.GetLocalLight(127).mpLight, LightOf("lantern2"));
    // The group's Moveable list runs from the lowest key up; the masks hold all 128.
    const FrameLightingData::Group& group = record.GetGroup(0);
    EXPECT_EQ(group.mListHeads[LightEnvParams::eMoveable], 127);
    EXPECT_EQ(group.mListCounts[LightEnvParams::eMoveable], 128u);
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(group.mLightMask[w], 0xFFFFFFFFu) << w;
}

TEST_F(SceneLightSetup, DirectionalShadowGroupsComeFromShadowedKeyLightsWithAnEntryOrAStationaryMobility) {
    Scene reef;
    AddRecord(reef, "reef", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    struct Case {
        const char* mpName;
        int32_t mMobility;
        uint32_t mGroups;
        bool mbActive, mbShadowed;
    } const cases[] = {
        {"entered", LightEnvParams::eMoveable, kBit(0), true, true},       // has an entry: counts
        {"stationary", LightEnvParams::eStationary, kBit(2), false, true}, // no entry, Stationary: counts
        {"moveable", LightEnvParams::eMoveable, kBit(3), false, true},     // no entry, Moveable: not
        {"unshadowed", LightEnvParams::eMoveable, kBit(4), true, false},   // no shadow type: not
    };
    for (const Case& c : cases) {
        PropertySet& keys = Light(reef, c.mpName, LightEnvParams::eDirectionalKey, c.mMobility, c.mGroups);
        if (!c.mbActive)
            keys.SetKeyValue(Symbol("EnvLight - Intensity"), 0.0f);
        if (c.mbShadowed)
            keys.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    }
    OpenScene(reef, "reef");
    if (HasFatalFailure())
        return;
    BuildView();
    SceneRenderContext context = Context();
    FrameLightingData off(3);
    ASSERT_TRUE(mpData->SetupFrame(off, context, mHeap));
    EXPECT_EQ(off.mDirectionalShadowGroups, 0u);
    EXPECT_EQ(off.GetKeyLightCount(), 2);
    FrameLightingData on(3);
    on.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(on, context, mHeap));
    EXPECT_EQ(on.mDirectionalShadowGroups, kBit(0) | kBit(2));
}

TEST_F(SceneLightSetup, LocalLightsSortByMobilityPriorityAndBrightnessAndUnseenOnesWaitAtTheBack) {
    Scene quay;
    AddRecord(quay, "quay", {"module_scene.prop"});
    Light(quay, "moveable0", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    Light(quay, "static100", LightEnvParams::ePoint, LightEnvParams::eStatic, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Priority"), int32_t(100));
    PropertySet& bright = Light(quay, "bright100", LightEnvParams::eSpot, LightEnvParams::eStatic, kBit(0));
    bright.SetKeyValue(Symbol("EnvLight - Priority"), int32_t(100));
    bright.SetKeyValue(Symbol("EnvLight - Intensity"), 2.0f);
    Light(quay, "behind", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    OpenScene(quay, "quay");
    if (HasFatalFailure())
        return;
    Place("behind", {0.0f, 0.0f, 30.0f});
    BuildView();
    struct Case {
        bool mbBaked;
        int32_t mCapacity;
        std::vector<const char*> mOrder;
        uint32_t mGroupMask;  // Stationary and Moveable entries only
    } const cases[] = {
        {false, 4, {"moveable0", "bright100", "static100"}, 0x1u},
        {true, 2, {"moveable0"}, 0x1u},  // baked: Static lights never enter
    };
    for (const Case& c : cases) {
        SceneRenderContext context = Context();
        context.mbBakedLighting = c.mbBaked;
        FrameLightingData record(0);
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        ASSERT_EQ(record.mCandidateCapacity, c.mCapacity) << c.mbBaked;
        ASSERT_EQ(record.GetLocalLightCount(), int32_t(c.mOrder.size())) << c.mbBaked;
        for (size_t k = 0; k < c.mOrder.size(); ++k)
            EXPECT_EQ(record.GetLocalLight(int32_t(k)).mpLight, LightOf(c.mOrder[k])) << c.mbBaked << " " << k;
        // The light no view sees is the last of the collection and in no mask or list.
        const FrameLightingData::Candidate& last = record.mpCandidates[c.mCapacity - 1];
        EXPECT_EQ(last.mpLight, LightOf("behind")) << c.mbBaked;
        EXPECT_EQ(last.mViewMask, 0u);
        EXPECT_EQ(record.mHiddenLightCount, 1) << c.mbBaked;
        const FrameLightingData::Group& group = record.GetGroup(0);
        EXPECT_EQ(group.mLightMask[0], c.mGroupMask) << c.mbBaked;
        EXPECT_EQ(group.mLocalLightCount, uint32_t(c.mOrder.size())) << c.mbBaked;
        EXPECT_EQ(record.GetTileSlot(0, 0)->mLightMask[0], (1u << c.mOrder.size()) - 1u) << c.mbBaked;
    }
}

TEST_F(SceneLightSetup, OneVisibleLightBoundsTheLightsFromItsPositionToAMillionthBeyond) {
    Scene jetty;
    AddRecord(jetty, "jetty", {"module_scene.prop"});
    Light(jetty, "buoy", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    OpenScene(jetty, "jetty");
    if (HasFatalFailure())
        return;
    Place("buoy", {1.0f, 2.0f, 3.0f});
    BuildView();
    SceneRenderContext context = Context();
    FrameLightingData record(0);
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    ASSERT_EQ(record.GetLocalLightCount(), 1);
    const Vector3 min{1.0f, 2.0f, 3.0f};
    const Vector3 max{1.0f + 1e-6f, 2.0f + 1e-6f, 3.0f + 1e-6f};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ((&record.mLightBoundsMin.x)[axis], (&min.x)[axis]) << axis;
        EXPECT_FLOAT_EQ((&record.mLightBoundsMax.x)[axis], (&max.x)[axis]) << axis;
        const float extent = (&max.x)[axis] - (&min.x)[axis];
        EXPECT_NEAR((&record.mLightInverseExtent.x)[axis] * extent, 1.0f, 1e-3f) << axis;
        EXPECT_NEAR((&record.mLightOffset.x)[axis], -(&min.x)[axis] / extent, 1e-3f * std::abs((&min.x)[axis] / extent));
    }
}

TEST_F(SceneLightSetup, ShadowedGroupsGetOneHotStencilCodesUntilASixthNeedsSharedBits) {
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    struct Case {
        const char* mpScene;
        int32_t mShadowedGroups;  // groups 0 to n - 1 have a shadowed key light
        int32_t mOneHot;
        int32_t mCodes[6];
    } const cases[] = {
        {"cove6", 6, 3, {1, 2, 4, 8, 16, 24}},
        {"cove5", 5, 5, {1, 2, 4, 8, 16, 0}},
        {"cove0", 0, 5, {0, 0, 0, 0, 0, 0}},
    };
    const char* names[] = {"key0", "key1", "key2", "key3", "key4", "key5"};
    for (const Case& c : cases) {
        Scene cove;
        AddRecord(cove, c.mpScene, {"module_scene.prop"});
        for (int g = 0; g < 6; ++g) {
            PropertySet& keys = Light(cove, names[g], LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(g));
            if (g < c.mShadowedGroups)
                keys.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
        }
        OpenScene(cove, c.mpScene);
        if (HasFatalFailure())
            return;
        BuildView();
        SceneRenderContext context = Context();
        FrameLightingData record(0);
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        EXPECT_EQ(record.mShadowOneHotCount, c.mOneHot) << c.mpScene;
        EXPECT_EQ(record.mShadowedGroupMask, (1u << c.mShadowedGroups) - 1u) << c.mpScene;
        for (int g = 0; g < 6; ++g) {
            EXPECT_EQ(record.GetGroup(g).mShadowStencilCode, c.mCodes[g]) << c.mpScene << " " << g;
            EXPECT_EQ(record.GetGroup(g).mShadowGroupIndex, g < c.mShadowedGroups ? g : -1) << c.mpScene << " " << g;
        }
    }
}

TEST_F(SceneLightSetup, ShadowSlotsAreCacheTilesSizedByTheLightAndLitObjectsHearOnlyWhenOneComesOrGoes) {
    Scene dock;
    AddRecord(dock, "dock", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    PropertySet& point = Light(dock, "beacon", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0));
    point.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    point.SetKeyValue(Symbol("EnvLight - Priority"), int32_t(5));
    Light(dock, "crane", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    OpenScene(dock, "dock");
    if (HasFatalFailure())
        return;
    BuildView();
    K3LightEnvGroupInstance lit;
    lit.Attach(mpData, 0);
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    ShadowCacheEntry others[EnvLightShadowCache::kMaxLayers];
    // Radius 5 at Medium: the point light wants 32 x sqrt(4 pi 25) = 567 texels (a whole
    // layer), the spot light of 45 degrees 32 x sqrt(pi (5 tan 22.5)^2) = 117 (one cell).
    struct Frame {
        bool mbCacheTaken;  // other owners take every layer first
        bool mbBeaconShadowed, mbCraneShadowed;
        bool mbTold;  // the object holding the beacon is told
    } const frames[] = {
        {false, true, true, true},
        {false, true, true, false},  // the same tiles again: nothing to tell
        {true, false, false, true},  // the cache is full this frame
        {false, true, true, true},   // tiles again, new ones: the maps start afresh
    };
    int32_t n = 0;
    for (const Frame& f : frames) {
        lit.mEntries[0] = K3LightEnvGroupInstance::LightEntry{LightOf("beacon"), -1};
        lit.mEntryCount = 1;
        lit.mDirtyFlags = 0;
        SceneRenderContext context = Context();
        FrameLightingData record(1);
        record.mbShadowsOn = true;
        record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 20, 1024, 16, false);
        ASSERT_GE(record.mShadowCacheTarget, 0);
        for (int32_t l = 0; l < EnvLightShadowCache::kMaxLayers; ++l)
            if (f.mbCacheTaken)
                EXPECT_TRUE(cache.AllocateLayer(others[l], l));
            else
                cache.FreeTile(others[l]);
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        ASSERT_EQ(record.GetLocalLightCount(), 2);
        const FrameLightingData::LocalLight& beacon = record.GetLocalLight(0);
        const FrameLightingData::LocalLight& crane = record.GetLocalLight(1);
        EXPECT_EQ(beacon.mpLight, LightOf("beacon"));
        EXPECT_EQ(beacon.mbShadowed, f.mbBeaconShadowed) << n;
        EXPECT_EQ(crane.mbShadowed, f.mbCraneShadowed) << n;
        EXPECT_EQ(record.mShadowedLightCount, int32_t(f.mbBeaconShadowed) + int32_t(f.mbCraneShadowed)) << n;
        EXPECT_EQ((lit.mDirtyFlags & K3LightEnvGroupInstance::kDirtyLights) != 0, f.mbTold) << n;
        if (f.mbBeaconShadowed) {
            // The beacon's whole layer 0, the crane's first cell of layer 1; a slice list each.
            const ShadowCacheEntry& a = beacon.mpShadow->mRegion;
            const ShadowCacheEntry& b = crane.mpShadow->mRegion;
            EXPECT_EQ(a.mLayer, 0) << n;
            EXPECT_EQ(a.mLevel, 0) << n;
            EXPECT_EQ(beacon.mpShadow->mResolution, 1024) << n;
            EXPECT_EQ(b.mLayer, 1) << n;
            EXPECT_EQ(b.mLevel, 2) << n;
            EXPECT_EQ(crane.mpShadow->mResolution, 244) << n;
            EXPECT_EQ(record.mSliceHeads[0], 0) << n;
            EXPECT_EQ(record.mSliceHeads[1], 1) << n;
            EXPECT_EQ(record.mSliceCounts[0] + record.mSliceCounts[1], 2u) << n;
            EXPECT_EQ(beacon.mShadowCameraCount, 4u) << n;
            EXPECT_EQ(crane.mShadowCameraCount, 1u) << n;
        } else {
            EXPECT_EQ(beacon.mShadowCameraCount, 0u) << n;
        }
        ++n;
    }
    lit.Detach(mpData);
    cache.Clear();
}

TEST_F(SceneLightSetup, LocalLightsRedrawTheirCacheSlicesOnlyWhenTheirCastersChange) {
    Scene yard;
    AddRecord(yard, "yard", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    const struct {
        const char* mpName;
        int32_t mType, mPriority;
        Vector3 mPosition;
    } lights[] = {
        {"beacon", LightEnvParams::ePoint, 5, {-2.0f, 3.0f, -1.0f}},  // layer 0, whole
        {"crane", LightEnvParams::eSpot, 3, {0.0f, 0.0f, -4.0f}},     // layer 1, first cell
        {"gantry", LightEnvParams::eSpot, 1, {3.5f, 0.0f, -4.0f}},    // layer 1, second cell
    };
    for (const auto& l : lights) {
        PropertySet& keys = Light(yard, l.mpName, l.mType, LightEnvParams::eMoveable, kBit(0));
        keys.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
        keys.SetKeyValue(Symbol("EnvLight - Priority"), l.mPriority);
    }
    OpenScene(yard, "yard");
    if (HasFatalFailure())
        return;
    for (const auto& l : lights)
        Place(l.mpName, l.mPosition);
    // The crate sits in the beacon's reach and the crane's cone (both look down +z), the buoy
    // only in the gantry's.
    RenderObject_Mesh crate, buoy;
    for (RenderObject_Mesh* mesh : {&crate, &buoy}) {
        mesh->mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
        mesh->mbCastShadows = true;
        mesh->mbPreparedToDraw = true;
        mesh->mEnvLightShadowMask = kBit(0);
    }
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
    buoy.mAnimatedBoundingBox = BoundingBox{Vector3(3.0f, -0.5f, -0.5f), Vector3(4.0f, 0.5f, 0.5f)};
    crate.UpdateScale();
    buoy.UpdateScale();
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    using Names = std::vector<std::string>;
    const Names beacon = {"Master EnvLight Dynamic Shadow View beacon", "EnvLight Dynamic Shadow View beacon 0",
                          "EnvLight Dynamic Shadow View beacon 1", "EnvLight Dynamic Shadow View beacon 2",
                          "EnvLight Dynamic Shadow View beacon 3"};
    const auto join = [](Names a, const Names& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Names clear0 = {"EnvLight Shadow Slice Clear 0"}, clear1 = {"EnvLight Shadow Slice Clear 1"};
    const Names crane = {"EnvLight Dynamic Shadow View crane 0"}, gantry = {"EnvLight Dynamic Shadow View gantry 0"};
    struct Frame {
        bool mbCrate, mbBuoy;
        Names mViews;  // under "EnvLight Shadows", in order (a slice's lights lowest key first)
        bool mbCrateMoves = false;
    } const frames[] = {
        {true, false, join(join(join(clear0, beacon), clear1), crane)},  // first frame: the gantry sees nothing
        {true, false, {}},                                               // nothing changed
        {true, false, join(join(join(clear0, beacon), clear1), crane), true},  // the crate moves: its maps again
        {true, true, join(join(clear1, gantry), crane)},                 // the buoy comes: its slice again
        {false, true, join(join(clear0, clear1), gantry)},               // the crate goes: two empty maps
        {false, true, {}},
    };
    int32_t n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(n++);
        mGraph.Reset();
        BuildView();
        if (f.mbCrateMoves)
            crate.NodeInvalidated(nullptr);
        SceneRenderObjectEntry entries[2];
        int32_t count = 0;
        if (f.mbCrate)
            entries[count++].mpObject = &crate;
        if (f.mbBuoy)
            entries[count++].mpObject = &buoy;
        SceneRenderContext context = Context();
        context.mpEntries = entries;
        context.mEntryCount = count;
        FrameLightingData record(1);
        record.mbShadowsOn = true;
        record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 20, 1024, 16, false);
        record.mpTargets = &mUses;
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        ASSERT_EQ(record.GetLocalLightCount(), 3);
        for (int32_t k = 0; k < 3; ++k)
            ASSERT_TRUE(record.GetLocalLight(k).mbShadowed) << k;
        Names made;
        if (record.mpShadowView != nullptr)
            CollectViewNames(record.mpShadowView, made);
        EXPECT_EQ(made, f.mViews);
        // The shadow view goes first in the frame only when it draws.
        const RenderView* first = mGraph.GetFirstView();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(first->GetName()) == "EnvLight Shadows", !f.mViews.empty());
    }
    cache.Clear();
}

// A tile another light drew into still holds that light's map: a light given it clears the
// slice first, though it has no caster of its own. Here the crane's shadow is switched off
// and the hoist's on; the hoist takes the crane's cell, where the crate's shadow was drawn.
TEST_F(SceneLightSetup, ALightGivenATileAnotherLightDrewIntoClearsItsSliceFirst) {
    Scene quay;
    AddRecord(quay, "quay", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    Light(quay, "crane", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    Light(quay, "hoist", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0));
    OpenScene(quay, "quay");
    if (HasFatalFailure())
        return;
    Place("crane", {0.0f, 0.0f, -4.0f});
    Place("hoist", {3.5f, 0.0f, -4.0f});  // its cone holds no caster
    RenderObject_Mesh crate;
    crate.mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
    crate.mbCastShadows = true;
    crate.mbPreparedToDraw = true;
    crate.mEnvLightShadowMask = kBit(0);
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
    crate.UpdateScale();
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    cache.Clear();
    using Names = std::vector<std::string>;
    ShadowCacheEntry craneTile;
    const struct {
        bool mbSwitch;  // before the frame: the crane's shadow off, the hoist's on
        Names mViews;
    } frames[] = {
        {false, {"EnvLight Shadow Slice Clear 0", "EnvLight Dynamic Shadow View crane 0"}},
        {true, {"EnvLight Shadow Slice Clear 0"}},  // the crane's old map goes
        {false, {}},
    };
    int32_t n = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(n++);
        if (f.mbSwitch) {
            craneTile = LightOf("crane")->FindLightShadowState()->mRegion;
            Set("crane", "EnvLight - Shadow Type", ShadowType(EnumK3LightEnvShadowType::eNone));
            Set("hoist", "EnvLight - Shadow Type", dynamic);
        }
        mGraph.Reset();
        BuildView();
        SceneRenderObjectEntry entries[1];
        entries[0].mpObject = &crate;
        SceneRenderContext context = Context();
        context.mpEntries = entries;
        context.mEntryCount = 1;
        FrameLightingData record(1);
        record.mbShadowsOn = true;
        record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 20, 1024, 16, false);
        record.mpTargets = &mUses;
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        Names made;
        if (record.mpShadowView != nullptr)
            CollectViewNames(record.mpShadowView, made);
        EXPECT_EQ(made, f.mViews);
    }
    const LightShadowState* hoist = LightOf("hoist")->FindLightShadowState();
    ASSERT_NE(hoist, nullptr);
    EXPECT_EQ(hoist->mRegion.mLayer, craneTile.mLayer);
    EXPECT_EQ(hoist->mRegion.mU, craneTile.mU);
    EXPECT_EQ(hoist->mRegion.mV, craneTile.mV);
    cache.Clear();
}

// At level 0 a shadowed spot light takes the cell its shadow's size asks for (16 texels a unit
// of sqrt(area) at High: 244), a blur width of softness x 0.5 x 244 / sqrt(area), and draws its
// map into a target of its own, converted under "Convert EVSM <name>"; the next frame, with
// nothing changed, draws nothing.
TEST_F(SceneLightSetup, AtLevelZeroALocalLightTakesATileWithABlurAndConvertsItsMapIntoIt) {
    OpenPier("EnvLight - Shadow Softness", 0.6f);
    if (HasFatalFailure())
        return;
    RenderObject_Mesh crate;
    crate.mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
    crate.mbCastShadows = true;
    crate.mbPreparedToDraw = true;
    crate.mEnvLightShadowMask = kBit(0);
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
    crate.UpdateScale();
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    for (int32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        mGraph.Reset();
        BuildView();
        SceneRenderObjectEntry entry;
        entry.mpObject = &crate;
        SceneRenderContext context = Context();
        context.mpEntries = &entry;
        context.mEntryCount = 1;
        FrameLightingData record(0);
        const FrameLightingData::LocalLight* crane = ShadowedLevelZeroFrame(record, context);
        ASSERT_NE(crane, nullptr);
        EXPECT_EQ(crane->mpShadow->mRegion.mLevel, 2);
        EXPECT_EQ(crane->mpShadow->mResolution, 244);
        const float base = crane->mParameters.mRadius * std::tan(crane->mParameters.mSpotAngleOuter * 0.5f);
        const float area = 3.14159265f * base * base;
        EXPECT_NEAR(crane->mpShadow->mFilter, 0.6f * 0.5f * 244.0f / std::sqrt(area), 1e-3f);
        EXPECT_EQ(crane->mShadowCameraCount, 1u);
        std::vector<std::string> made;
        if (record.mpShadowView != nullptr)
            CollectViewNames(record.mpShadowView, made);
        // No effects are loaded here, so the conversion view holds no passes and no mips follow.
        EXPECT_EQ(made, frame == 0 ? (std::vector<std::string>{"EnvLight Dynamic Shadow View crane 0", "Convert EVSM crane"})
                                   : std::vector<std::string>{});
    }
    cache.Clear();
}

TEST_F(SceneLightSetup, AtLevelZeroALocalLightsShadowQualitySizesItsTile) {
    OpenPier("EnvLight - Radius", 20.0f);
    if (HasFatalFailure())
        return;
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    // A cone of 45 degrees and radius 20 covers sqrt(pi (20 tan 22.5)^2) = 14.7 units: 16, 32
    // or 64 texels a unit by the light's own shadow quality.
    struct Case {
        int32_t mQuality;
        int32_t mLevel, mEdge;
    } const cases[] = {
        {EnumK3LightEnvShadowQuality::eLow, 2, 244},      // 235 texels
        {EnumK3LightEnvShadowQuality::eMedium, 1, 504},   // 470
        {EnumK3LightEnvShadowQuality::eHigh, 0, 1024},    // 939
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mQuality);
        EnumK3LightEnvShadowQuality quality;
        quality.mVal = c.mQuality;
        Set("crane", "EnvLight - Shadow Quality", quality);
        mGraph.Reset();
        BuildView();
        SceneRenderContext context = Context();
        FrameLightingData record(0);
        const FrameLightingData::LocalLight* crane = ShadowedLevelZeroFrame(record, context);
        ASSERT_NE(crane, nullptr);
        EXPECT_EQ(crane->mpShadow->mRegion.mLevel, c.mLevel);
        EXPECT_EQ(crane->mpShadow->mResolution, c.mEdge);
    }
    cache.Clear();
}

// Layer 0 is skipped in a group whose key light casts a shadow: its cascades write that channel.
TEST_F(SceneLightSetup, AtTechniqueLowShadowedLightsTakeTheFirstStationaryLayerNoOverlappingLightHolds) {
    Scene bay;
    AddRecord(bay, "bay", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    struct Case {
        const char* mpName;
        uint32_t mGroups;
        int32_t mPriority;
        int32_t mLayer;
    } const cases[] = {
        {"first", kBit(0), 9, 0},
        {"second", kBit(0), 8, 1},  // two point lights of one group always overlap
        {"other", kBit(1), 7, 0},   // another group shares layer 0
        {"under", kBit(2), 6, 1},   // layer 0 is the shadowed key light's in its group
    };
    for (const Case& c : cases) {
        PropertySet& keys = Light(bay, c.mpName, LightEnvParams::ePoint, LightEnvParams::eMoveable, c.mGroups);
        keys.SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
        keys.SetKeyValue(Symbol("EnvLight - Priority"), c.mPriority);
    }
    Light(bay, "sun", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(2))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    OpenScene(bay, "bay");
    if (HasFatalFailure())
        return;
    BuildView();
    SceneRenderContext context = Context();
    FrameLightingData record(3);
    record.mbShadowsOn = true;
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    ASSERT_EQ(record.GetLocalLightCount(), 4);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(record.GetLocalLight(k).mpLight, LightOf(cases[k].mpName));
        EXPECT_EQ(record.GetLocalLight(k).mStationaryLayer, cases[k].mLayer) << k;
    }
    EXPECT_EQ(record.mShadowRequestCount, 4);
    EXPECT_EQ(record.mShadowRequestHead, 3);
    EXPECT_EQ(record.mStationaryLayers[0].mHead, 2);
    EXPECT_EQ(record.mStationaryLayers[0].mGroupMask, kBit(2));
    EXPECT_EQ(record.GetLocalLight(2).mNextInLayer, 0);
    EXPECT_EQ(record.mStationaryLayers[1].mHead, 3);
    EXPECT_EQ(record.GetLocalLight(3).mNextInLayer, 1);
    // Layers and the key light make their groups shadowed: one-hot codes for groups 0 to 2.
    EXPECT_EQ(record.mShadowedGroupMask, kBit(0) | kBit(1) | kBit(2));
    EXPECT_EQ(record.GetGroup(1).mShadowStencilCode, 2);
    EXPECT_EQ(record.mShadowedLightCount, 0);  // no resolution classes at Low
}

TEST_F(SceneLightSetup, TheLightArrayIsWrittenAtHighAndMediumKeptUnwrittenAtMedium2AndAbsentAtLow) {
    Scene pier;
    AddRecord(pier, "pier2", {"module_scene.prop"});
    Light(pier, "a", LightEnvParams::ePoint, LightEnvParams::eMoveable, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Priority"), int32_t(3));
    Light(pier, "b", LightEnvParams::eSpot, LightEnvParams::eMoveable, kBit(0));
    OpenScene(pier, "pier2");
    if (HasFatalFailure())
        return;
    Place("a", {1.0f, 0.0f, 0.0f});
    Place("b", {-1.0f, 2.0f, 0.0f});
    BuildView();
    struct Case {
        int32_t mLevel;
        bool mbBuffer, mbWritten;
    } const cases[] = {{0, true, true}, {1, true, true}, {2, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        SceneRenderContext context = Context();
        FrameLightingData record(c.mLevel);
        ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
        K3EffectParameterBuffer* buffer = mpData->GetLightDataBuffer();
        ASSERT_EQ(buffer != nullptr, c.mbBuffer) << c.mLevel;
        ASSERT_EQ(record.mpLightData != nullptr, c.mbWritten) << c.mLevel;
        if (buffer != nullptr) {
            EXPECT_EQ(buffer->mSize, 3072u);
            // The groups' main sets carry the array with the declaration of the quality.
            const int32_t declaration = c.mLevel == 0 ? 15 : 16;
            K3EffectParameterEntry entry;
            const K3EffectParameterGroup* group = record.GetGroup(0).mMainParameters.FindGroup(declaration);
            ASSERT_NE(group, nullptr) << c.mLevel;
            ASSERT_TRUE(group->FindEntry(declaration, &entry));
            EXPECT_EQ(entry.mpObject, buffer);
            EXPECT_EQ(entry.mValue, 0u);
        } else {
            EXPECT_EQ(record.GetGroup(0).mMainParameters.FindGroup(15), nullptr);
        }
        if (!c.mbWritten)
            continue;
        // Slot k of each array holds entry k in sorted order ("a" first), packed as one light.
        std::vector<uint32_t> expected(3072, 0u);
        ForwardLightArrays arrays;
        arrays.mpPositions = expected.data();
        arrays.mpDirections = expected.data() + 512;
        arrays.mpColours = expected.data() + 1024;
        arrays.mpShadowViewports = expected.data() + 1536;
        arrays.mpShadowMatrices = expected.data() + 2048;
        const Vector3 scale = (record.mLightBoundsMax - record.mLightBoundsMin) * (1.0f / 65535.0f);
        ASSERT_EQ(record.GetLocalLight(0).mpLight, LightOf("a"));
        for (int32_t k = 0; k < 2; ++k)
            PackLocalLight(arrays, uint32_t(k), c.mLevel, record.GetLocalLight(k).mParameters, LocalLightShadowInput(), scale,
                           record.mLightBoundsMin);
        for (uint32_t array = 0; array < 5; ++array)
            for (uint32_t word = 0; word < 8; ++word)
                EXPECT_EQ(record.mpLightData[array * 512 + word], expected[array * 512 + word])
                    << c.mLevel << " " << array << " " << word;
        // At High positions are quantised within the bounds: "a" sits at the maximum x.
        if (c.mLevel == 0) {
            EXPECT_GE(record.mpLightData[0] & 0xFFFFu, 65534u);
        }
    }
}

// At technique levels 1 and 2 the first shadowed directional key light draws its two Low
// cascades into whole slices 0 and 1 of the shadow cache, under a view shown before the
// scene's; its blocks carry the cascades. The second finds those slices used this frame and
// casts no shadow. Level 0 places the first light's on the GPU; level 3 draws none here. The
// scene's shadow distance limits the last cascade.
TEST_F(SceneLightSetup, ShadowedKeyLightsCastCascadesIntoWholeCacheSlicesFirstComeFirstServed) {
    Scene quay;
    AddRecord(quay, "quay", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    Light(quay, "sun", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    Light(quay, "moon", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(1))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    OpenScene(quay, "quay");
    if (HasFatalFailure())
        return;
    BuildView();
    RenderObject_Mesh crate;
    crate.mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
    crate.mbCastShadows = true;
    crate.mbPreparedToDraw = true;
    crate.mEnvLightShadowMask = kBit(0) | kBit(1);
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-2.0f, -2.0f, -2.0f), Vector3(2.0f, 2.0f, 2.0f)};
    crate.UpdateScale();
    SceneRenderObjectEntry entries[1];
    entries[0].mpObject = &crate;
    SceneRenderContext context = Context();
    context.mpEntries = entries;
    context.mEntryCount = 1;
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    for (const int32_t level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        // Two frames: the sun keeps its slices, the moon never gets one.
        for (int32_t frame = 0; frame < 2; ++frame) {
            mGraph.Reset();
            BuildView();
            entries[0].mViews = RenderObjectViewList();
            FrameLightingData record(level);
            record.mbShadowsOn = true;
            record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 20, 1024, 16, false);
            record.mpTargets = &mUses;
            ASSERT_GE(record.mShadowCacheTarget, 0);
            ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
            ASSERT_EQ(record.GetKeyLightCount(), 2);
            const FrameLightingData::KeyLight* sun = record.GetKeyLight(0);
            const FrameLightingData::KeyLight* moon = record.GetKeyLight(1);
            ASSERT_NE(sun, nullptr);
            ASSERT_NE(moon, nullptr);
            EXPECT_EQ(moon->mpShadowData, nullptr);
            std::vector<std::string> handed;
            entries[0].mViews.ForEach([&](RenderView* view) { handed.push_back(view->GetName()); });
            if (level == 3) {
                EXPECT_EQ(sun->mpShadowData, nullptr);
                EXPECT_TRUE(handed.empty());
                continue;
            }
            ASSERT_NE(sun->mpShadowData, nullptr);
            const EnvLightShadowData& shadows = *sun->mpShadowData;
            ASSERT_EQ(shadows.mCount, 2u);
            const float s1 = 0.3f * 0.5f * std::pow(80.0f, 0.25f) + 0.7f * (0.5f + 39.5f * 0.25f);
            EXPECT_NEAR(shadows.mCascadeFar[0], s1 * 1.005f, 1e-3f);
            EXPECT_FLOAT_EQ(shadows.mCascadeFar[1], 40.0f);
            EXPECT_FLOAT_EQ(shadows.mCascadeFar[2], -100.0f);
            for (int32_t i = 0; i < 2; ++i) {
                EXPECT_EQ(shadows.mRegions[i].mSlice, i);
                EXPECT_FLOAT_EQ(shadows.mRegions[i].mScale, 1.0f);
            }
            // One view a cascade, each of one camera.
            EXPECT_EQ(handed, (std::vector<std::string>{"EnvLight Shadow View sun 0", "EnvLight Shadow View sun 0"}));
            const RenderView* first = mGraph.GetFirstView();
            ASSERT_NE(first, nullptr);
            EXPECT_STREQ(first->GetName(), "EnvLight Shadows");
            // The group's block says its key light is shadowed, cascades in slices 0 and 1.
            ASSERT_NE(record.mpLightEnvBlocks, nullptr);
            EXPECT_EQ(Block(record, 0)[LightEnvBlock::kKeyShadowArrayIndices / 4], 0x80000010u);
        }
    }
    // The scene's shadow distance of 10 ends the last cascade there.
    mpScene->mRenderSettings.mLightEnvShadowMaxDistance = 10.0f;
    mGraph.Reset();
    BuildView();
    FrameLightingData record(1);
    record.mbShadowsOn = true;
    record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 20, 1024, 16, false);
    record.mpTargets = &mUses;
    ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
    ASSERT_NE(record.GetKeyLight(0), nullptr);
    ASSERT_NE(record.GetKeyLight(0)->mpShadowData, nullptr);
    EXPECT_FLOAT_EQ(record.GetKeyLight(0)->mpShadowData->mCascadeFar[1], 10.0f);
    cache.Clear();
}

// At level 0 the first shadowed directional key light's cascades are placed on the GPU (on the
// headless device) under the camera view's light-assignment view: its atlas view and its EVSM
// conversions, in quarters of a slice; the camera view reads them through its cascade buffer
// and the block marks the key light shadowed. The second light casts none.
TEST_F(SceneLightSetup, AtLevelZeroTheFirstShadowedKeyLightsCascadesArePlacedOnTheGPU) {
    HeadlessDevice device;
    ASSERT_NE(GFXPlatformContext_DX11::Create(&device), nullptr);
    auto services = std::make_unique<drawtest::DrawServices>(false);
    ASSERT_TRUE(services->mbPackageLoaded);
    Scene quay;
    AddRecord(quay, "quay", {"module_scene.prop"});
    const EnumK3LightEnvShadowType dynamic = ShadowType(EnumK3LightEnvShadowType::eDynamic);
    Light(quay, "sun", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(0))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    Light(quay, "moon", LightEnvParams::eDirectionalKey, LightEnvParams::eMoveable, kBit(1))
        .SetKeyValue(Symbol("EnvLight - Shadow Type"), dynamic);
    OpenScene(quay, "quay");
    RenderObject_Mesh crate;
    crate.mRenderCategory = RenderObjectInterface::kCategoryMesh | RenderObjectInterface::kCategoryVisible;
    crate.mbCastShadows = true;
    crate.mbPreparedToDraw = true;
    crate.mEnvLightShadowMask = kBit(0) | kBit(1);
    crate.mAnimatedBoundingBox = BoundingBox{Vector3(-2.0f, -2.0f, -2.0f), Vector3(2.0f, 2.0f, 2.0f)};
    crate.UpdateScale();
    SceneRenderObjectEntry entries[1];
    entries[0].mpObject = &crate;
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    if (!HasFatalFailure()) {
        BuildView();
        SceneRenderContext context = Context();
        context.mpEntries = entries;
        context.mEntryCount = 1;
        // Two frames: the sun keeps its regions and its buffers.
        for (int32_t frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            mGraph.Reset();
            BuildView();
            context.mpMainView = mpView;
            entries[0].mViews = RenderObjectViewList();
            FrameLightingData record(0);
            record.mbShadowsOn = true;
            record.mShadowCacheTarget = cache.CreateOrKeep(mUses, &mFrame, 14, 1024, 16, true);
            record.mpTargets = &mUses;
            ASSERT_GE(record.mShadowCacheTarget, 0);
            ASSERT_TRUE(mpData->SetupFrame(record, context, mHeap));
            ASSERT_NE(record.GetKeyLight(0), nullptr);
            ASSERT_NE(record.GetKeyLight(1), nullptr);
            EXPECT_EQ(record.GetKeyLight(1)->mpShadowData, nullptr);
            ASSERT_NE(record.GetKeyLight(0)->mpShadowData, nullptr);
            const EnvLightShadowData& shadows = *record.GetKeyLight(0)->mpShadowData;
            ASSERT_EQ(shadows.mCount, 2u);
            EXPECT_FLOAT_EQ(shadows.mRegions[0].mScale, 504.0f / 1024.0f);
            EXPECT_FLOAT_EQ(shadows.mRegions[1].mOffsetX, 520.0f / 1024.0f);
            std::vector<std::string> handed;
            entries[0].mViews.ForEach([&](RenderView* view) { handed.push_back(view->GetName()); });
            EXPECT_EQ(handed, (std::vector<std::string>{"EnvLight Cascade Shadow View sun"}));
            ASSERT_GT(record.mViewCount, 0);
            RenderView* camera = record.mpViews[0].mpPass->mpView;
            ASSERT_NE(camera->mpLightAssignment, nullptr);
            std::vector<std::string> nested;
            for (RenderViewItem* item = camera->mpLightAssignment->mpFirstItem; item != nullptr; item = item->mpNext)
                if (item->mItemKind == 1)
                    nested.push_back(static_cast<RenderViewLink*>(item)->mpView->GetName());
            EXPECT_EQ(nested, (std::vector<std::string>{"EnvLight Cascade Shadow View sun", "Convert EVSM sun"}));
            // A caster's program reads the cascades and its object block, not the camera: the
            // bind cache walking the atlas pass's chain reaches the cascades.
            RenderViewItem* link = camera->mpLightAssignment->mpFirstItem;
            while (link != nullptr && link->mItemKind != 1)
                link = link->mpNext;
            ASSERT_NE(link, nullptr);
            RenderPass* atlas = static_cast<RenderViewLink*>(link)->mpView->GetPass(12);
            ASSERT_NE(atlas, nullptr);
            static float kObjectRows[12] = {};
            K3EffectParameters object;
            object.AddSingleParameter(mHeap, 3)->SetData(3, kObjectRows, 12);
            uint32_t reads[4] = {1u << 3, 1u << 7, 0, 0};  // BufferObject, sBufferShadowCascades
            CascadeViewBinder binder;
            ParameterBindCache bindCache(binder, 1);
            bindCache.Apply(&object, &atlas->mPassParams, reads, nullptr, nullptr);
            K3EffectParameterEntry cascades;
            ASSERT_NE(camera->mpLightGroup, nullptr);
            ASSERT_TRUE(camera->mpLightGroup->FindEntry(39, &cascades));
            EXPECT_NE(cascades.mpObject, nullptr);
            EXPECT_EQ(binder.mUnordered[39], cascades.mpObject);
            EXPECT_EQ(Block(record, 0)[LightEnvBlock::kKeyShadowArrayIndices / 4] & 0x80000000u, 0x80000000u);
        }
    }
    mGraph.Reset();  // gives back the dynamic draw data of the mip passes
    ReleaseEnvLightCascadeBuffers();
    cache.Release();
    services.reset();
    GFXPlatformContext_DX11::Destroy();
}
