// The mesh's per-frame draw on a headless device: the rules it applies (projected size, level
// choice, the camera that drives it, the motion-blur hold after a cut, sort keys), the batch
// feature bits, the culling masks of the views, and the draws of a triangle set into the
// lists of the views (pre-pass and "equal" re-draw, stencil mask writes and tests, the second
// batch list kept for shadow lists, bad batches left out once with a console line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/modules/CinematicLightRig.h"
#include "render/lighting/setup/MeshLightingQueries.h"
#include "render/material/MaterialSystemTables.h"
#include "render/overlay/BlendMode.h"
#include "render/mesh/MeshDrawRecords.h"
#include "render/mesh/MeshDrawTestSupport.h"
#include "render/mesh/data/K3MeshData.h"
#include "render/mesh/data/K3MeshRecords.h"
#include "render/pool/FrameResourcePool.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "resource/handles/ResourceOperations.h"

namespace meshdrawtest_headless {

using namespace meshdrawtest;

// ---- Rules -------------------------------------------------------------------------------

TEST(MeshDrawRules, LevelOfDetailFollowsTheProjectedSize) {
    const float sizes[] = {0.0f, 100.0f, 20.0f};
    struct Case {
        float size;
        int32_t bias;
        int32_t lod;
    } cases[] = {{150.0f, 0, 0}, {50.0f, 0, 1}, {10.0f, 0, 2}, {150.0f, 1, 1}, {10.0f, 5, 2}, {150.0f, -3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(meshdraw::ChooseLOD(sizes, 3, c.size, c.bias), c.lod) << c.size << " " << c.bias;
    EXPECT_EQ(meshdraw::ChooseLOD(sizes, 1, 10.0f, 0), 0);

    // 90 degrees: tan of the half angle is 1; a sphere of radius 1 at depth 10 covers
    // tan(asin(0.1)) of the half height.
    MeshLODProjection projection{0.1f, 1.0f, 720.0f};
    EXPECT_NEAR(meshdraw::ProjectedSize(1.0f, projection), std::tan(std::asin(0.1f)) * 720.0f, 1e-3f);
    EXPECT_FLOAT_EQ(meshdraw::ProjectedSize(20.0f, projection), 720.0f);  // the camera is inside it
    EXPECT_LT(meshdraw::ProjectedSize(0.001f, projection), 1.0f);
}

TEST(MeshDrawRules, TheLaterMainViewDrivesTheLevelEvenBehindANearerShadowView) {
    struct View {
        int32_t kind;
        float depth;
    };
    struct Case {
        std::vector<View> views;
        int32_t chosen;
    } cases[] = {
        {{{1, 2.0f}, {0, 9.0f}}, 1},            // the main view behind a nearer shadow view
        {{{0, 9.0f}, {1, 2.0f}}, 0},            // a shadow view after it changes nothing
        {{{0, 9.0f}, {0, 12.0f}}, 1},           // of two main views the later one
        {{{2, 5.0f}, {1, 3.0f}, {3, 4.0f}}, 1}, // no main view: the nearest
    };
    for (const Case& c : cases) {
        float depth = 3.4028235e38f;
        bool main = false;
        int32_t chosen = -1;
        for (size_t i = 0; i < c.views.size(); ++i)
            if (meshdraw::TakeCameraView(c.views[i].kind, c.views[i].depth, &depth, &main))
                chosen = int32_t(i);
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST(MeshDrawRules, ACameraCutHoldsMotionBlurOffForFortyDraws) {
    meshdraw::MotionBlurCamera first, second;
    first.mpIdentity = &first;
    first.mbEnabled = true;
    second = first;
    second.mpIdentity = &second;
    const void* last = &first;
    int32_t hold = 0;
    EXPECT_TRUE(meshdraw::AllowMotionBlur(true, true, first, last, &hold, 40));
    // The cut: the next 40 draws with the new camera have no blur, the 41st has.
    for (int32_t draw = 1; draw <= 40; ++draw) {
        EXPECT_FALSE(meshdraw::AllowMotionBlur(true, true, second, last, &hold, 40)) << draw;
        last = &second;
    }
    EXPECT_TRUE(meshdraw::AllowMotionBlur(true, true, second, last, &hold, 40));
    // A jump past the distance threshold is a cut too; the view or object refusing is no cut.
    second.mbCheckDistance = true;
    second.mDistanceThreshold = 1.0f;
    second.mMovedDistance = 1.5f;
    EXPECT_FALSE(meshdraw::AllowMotionBlur(true, true, second, last, &hold, 40));
    EXPECT_EQ(hold, 39);
    hold = 0;
    second.mMovedDistance = 0.5f;
    EXPECT_FALSE(meshdraw::AllowMotionBlur(false, true, second, last, &hold, 40));
    EXPECT_EQ(hold, 0);
}

TEST(MeshDrawRules, BatchFeatureBitsAndKeySuffix) {
    struct Case {
        int32_t textures[2];
        uint32_t usage;
        uint32_t meshFlags;
        uint32_t bits;
    } cases[] = {
        {{-1, -1}, 0x0, 0x0, 0x0},  {{0, -1}, 0x0, 0x0, 0x10}, {{0, 1}, 0x0, 0x0, 0x30},
        {{-1, 1}, 0x0, 0x0, 0x0},   {{-1, -1}, 0x1, 0x0, 0x2}, {{-1, -1}, 0x3, 0x0, 0x6},
        {{0, -1}, 0x1, 0x20, 0x1A}, {{-1, -1}, 0x2, 0x20, 0x0},
    };
    for (const Case& c : cases) {
        K3MeshData data;
        data.mFlags.mFlags = c.meshFlags;
        K3MeshBatch batch;
        batch.mTextureIndices.mIndex[0] = c.textures[0];
        batch.mTextureIndices.mIndex[1] = c.textures[1];
        batch.mBatchUsage.mFlags = c.usage;
        uint32_t bits = 0;
        K3MeshData::GetBatchFeatureBits(bits, data, batch);
        EXPECT_EQ(bits, c.bits) << c.textures[0] << " " << c.textures[1] << " " << c.usage << " " << c.meshFlags;
    }
    EXPECT_EQ(std::string(AppendKeySuffix(String("Render"), "Alpha").c_str()), "Render - Alpha");
}

TEST(MeshDrawRules, SortKeysOrderAsTheirFieldsSay) {
    // Blended: far first within a layer; the layer above the depth.
    EXPECT_GT(meshdraw::SortKeyBlended(2, 0, 0, 5.0f), meshdraw::SortKeyBlended(2, 0, 0, 50.0f));
    EXPECT_GT(meshdraw::SortKeyBlended(2, 1, 0, 150.0f), meshdraw::SortKeyBlended(2, 0, 0, 5.0f));
    EXPECT_EQ(meshdraw::SortKeyDepth(200.0f), uint64_t(1023) << 36);
    EXPECT_EQ(meshdraw::SortKeyDepth(-4.0f), 0u);
    EXPECT_LT(meshdraw::SortKeyOpaque(0, 0, 5.0f, 0), meshdraw::SortKeyOpaque(0, 0, 50.0f, 0));
    EXPECT_NE(meshdraw::SortKeyPreZ(false, 0, false, 1.0f, 0) & (uint64_t(1) << 62), 0u);
    EXPECT_EQ(meshdraw::SortKeyPreZ(false, 0, true, 1.0f, 0) & (uint64_t(1) << 62), 0u);
}

// ---- Frames ------------------------------------------------------------------------------

class MeshDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        mpMaterialData = PassMaterialData();
        mGraph.SetGameViewSize(256, 256);
        mpScene = mGraph.CreateEmptyScene();
    }
    void TearDown() override {
        mpMesh.reset();
        mGraph.Reset();
        mHeap.Reset();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // A mesh of the box with `main` and `shadow` batches at the origin.
    RenderObject_Mesh& MakeMesh(int32_t main, int32_t shadow) {
        mpMesh = std::make_unique<RenderObject_Mesh>();
        // A new name each time: the cache keeps one object per name.
        const std::string name = "box" + std::to_string(++mMeshCount) + ".d3dmesh";
        mpMaterial = GiveMaterial(*mpMesh, BoxMesh(name.c_str(), 1.0f, main, shadow), mpMaterialData.get());
        mpMesh->mTechniqueLevel = 2;
        return *mpMesh;
    }

    // A view of `kind` through `camera` (null: no culling) with a pass in each of `lists`.
    RenderView* MakeView(int32_t kind, Camera* camera, std::initializer_list<int32_t> lists) {
        RenderViewParams params;
        params.mpCamera = camera;
        params.mViewType = kind;
        params.mbCullObjects = camera != nullptr ? 1 : 0;
        RenderView* view = mGraph.CreateView(mpScene, params);
        for (int32_t list : lists) {
            RenderPassParams pass(-1);
            pass.mSlot = list;
            pass.mKind = GetRenderPassSlotKind(list);
            pass.mWidth = pass.mHeight = 256;
            view->AddPass(pass, mUses);
        }
        return view;
    }

    MeshDrawContext Context() {
        MeshDrawContext context;
        context.mpHeap = &mHeap;
        context.mFrameNumber = 1;
        context.mTechniqueLevel = 2;
        context.mGameViewHeight = 256;
        return context;
    }

    // The draws of one list of `view`, oldest first.
    static std::vector<K3RenderInst*> Draws(RenderView* view, int32_t list) {
        std::vector<K3RenderInst*> items;
        RenderPass* pass = view->GetPass(list);
        for (K3RenderInst* item = pass != nullptr ? pass->mDraws.mpDrawItems : nullptr; item; item = item->mpNext)
            items.insert(items.begin(), item);
        return items;
    }

    void Draw(const std::vector<RenderView*>& views, uint64_t mask = ~uint64_t(0)) {
        ViewList list(views);
        mpMesh->RenderWith(Context(), list.mList, mask);
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::unique_ptr<K3MaterialData> mpMaterialData;
    std::unique_ptr<RenderObject_Mesh> mpMesh;
    K3MaterialInstance* mpMaterial = nullptr;
    int32_t mMeshCount = 0;
    LinearHeap mHeap{1 << 20};
    FrameRenderTargets mUses{mHeap, 256, 256, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = nullptr;
    Camera mFront, mBehind;
};

TEST_F(MeshDraw, CullingViewsTakeMaskBitsInOrderAndViewsWithoutCullingTakeNone) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    Aim(mBehind, Vector3(0, 0, 10), Vector3(0, 0, 20));  // looks away from the box
    RenderView* seeing = MakeView(0, &mFront, {5});
    RenderView* unculled = MakeView(0, nullptr, {5});
    RenderView* away = MakeView(1, &mBehind, {12});
    ViewList list({seeing, unculled, away});
    uint64_t mask = ~uint64_t(0);
    mesh.CullViews(list.mList, &mask);
    // Bit 0: the first culling view sees it; bit 1: the second does not; the top bit tells
    // that a view without culling takes it anyway.
    EXPECT_EQ(mask, uint64_t(1) | uint64_t(1) << 63);

    mesh.mbCulling = false;
    mask = ~uint64_t(0);
    mesh.CullViews(list.mList, &mask);
    EXPECT_EQ(mask, uint64_t(1) << 63);

    // Drawing with the first mask: the view looking away gets nothing.
    mesh.mbCulling = true;
    Draw({seeing, unculled, away}, uint64_t(1) | uint64_t(1) << 63);
    EXPECT_EQ(mesh.mDrawnViewCount, 2);
    EXPECT_EQ(Draws(seeing, 5).size(), 1u);
    EXPECT_EQ(Draws(unculled, 5).size(), 1u);
    EXPECT_TRUE(mesh.mbSeenByMainView);
}

TEST_F(MeshDraw, AnOpaqueBatchWithAPrePassDrawsTwiceTheSecondTimeWithEqualDepth) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {0, 5});
    Draw({view});
    ASSERT_EQ(Draws(view, 0).size(), 1u);
    ASSERT_EQ(Draws(view, 5).size(), 1u);
    const K3RenderInst& pre = *Draws(view, 0)[0];
    const K3RenderInst& main = *Draws(view, 5)[0];
    EXPECT_EQ(pre.mRenderState.GetValue(eRSF_DepthWrite), 1u);
    EXPECT_EQ(pre.mRenderState.GetValue(eRSF_StencilTest), 1u);
    EXPECT_EQ(pre.mRenderState.GetValue(eRSF_StencilPassOp), 2u);
    EXPECT_EQ(pre.mRenderState.GetValue(eRSF_StencilWriteMask), 0x3Fu);
    EXPECT_EQ(main.mRenderState.GetValue(eRSF_DepthFunc), 2u);  // equal
    EXPECT_EQ(main.mRenderState.GetValue(eRSF_DepthWrite), 0u);
    EXPECT_EQ(main.mRenderState.GetValue(eRSF_AlphaTest), 0u);
    EXPECT_EQ(main.mPrimitiveType, 4);
    EXPECT_EQ(main.mPrimitiveCount, 12);
    EXPECT_NE(pre.mpVariant, nullptr);
    EXPECT_NE(main.mpVariant, pre.mpVariant);  // "Main" and "PreZ" programs
    // The instance found programs for the main, pre-pass and G-buffer types.
    EXPECT_EQ(mesh.mPassFlags, (1u << 0) | (1u << 1) | (1u << 3));

    // Without the pre-pass list the main draw writes depth and tests "less or equal".
    RenderView* plain = MakeView(0, &mFront, {5});
    Draw({plain});
    ASSERT_EQ(Draws(plain, 5).size(), 1u);
    EXPECT_EQ(Draws(plain, 5)[0]->mRenderState.GetValue(eRSF_DepthWrite), 1u);
    EXPECT_EQ(Draws(plain, 5)[0]->mRenderState.GetValue(eRSF_DepthFunc), 3u);
}

// A material that sets no blend mode (Default) draws where Normal does: in the opaque list,
// writing depth, unblended; only a forced alpha moves it to the alpha list.
TEST_F(MeshDraw, TheDefaultBlendModeDrawsOpaque) {
    struct Case {
        int32_t mBlendMode;
        bool mbForceAsAlpha;
        int32_t mList;
    };
    const Case cases[] = {{-1, false, 5}, {0, false, 5}, {-1, true, 6}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mpMaterial->mEffectiveBlendMode = c.mBlendMode;
        mesh.mbForceAsAlpha = c.mbForceAsAlpha;
        RenderView* view = MakeView(0, &mFront, {5, 6});
        Draw({view});
        const int32_t other = c.mList == 5 ? 6 : 5;
        ASSERT_EQ(Draws(view, c.mList).size(), 1u) << c.mBlendMode << c.mbForceAsAlpha;
        EXPECT_TRUE(Draws(view, other).empty()) << c.mBlendMode << c.mbForceAsAlpha;
        const K3RenderInst& main = *Draws(view, c.mList)[0];
        EXPECT_EQ(main.mRenderState.GetValue(eRSF_BlendEnable), 0u);
        if (c.mList == 5) {
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_DepthWrite), 1u) << c.mBlendMode;
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_StencilTest), 0u) << c.mBlendMode;
        }
    }
}

// In a scene tinted by its FX colour, a mesh that keeps out of the tint draws with a scene
// block of its own: the scene's values with the colour-plane row (scalars 0-3) cleared.
TEST_F(MeshDraw, AnObjectOutOfTheFXColourDrawsItsOwnSceneBlock) {
    RenderSceneValues values;
    const float filter[4] = {1.0f, 0.2f, 0.1f, 0.5f}, fog[4] = {0.3f, 0.4f, 0.5f, 1.0f};
    std::copy(filter, filter + 4, values.mColorFilter);
    std::copy(fog, fog + 4, values.mFogColor);
    const struct {
        bool mbTinted;    // the scene's FX colour is on
        bool mbFXActive;  // the object takes part in it
        bool mbOwnBlock;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const auto& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mbFXColorActive = c.mbFXActive;
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpSceneValues = &values;
        context.mbSceneFXColor = c.mbTinted;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_EQ(Draws(view, 5).size(), 1u);
        const K3EffectParameterGroup* group = Draws(view, 5)[0]->mpParameters->FindGroup(1);
        ASSERT_EQ(group != nullptr, c.mbOwnBlock) << c.mbTinted << c.mbFXActive;
        if (group == nullptr)
            continue;
        K3EffectParameterEntry entry;
        ASSERT_TRUE(group->FindEntry(1, &entry));
        const auto* block = static_cast<const float*>(entry.mpObject);
        ASSERT_NE(block, nullptr);  // on the heap: the frame-less test keeps its blocks there
        EXPECT_EQ(std::vector<float>(block, block + 4), std::vector<float>(4, 0.0f));
        EXPECT_EQ(std::vector<float>(block + 4, block + 8), std::vector<float>(fog, fog + 4));
    }
}

// A mesh lit by a cinematic light rig draws the rig's block (parameter 7): here a rig without
// resolved lights, so its three light groups are 0 and its scale of the environment lights is
// set. The shadow rows and map come from the frame's record of the rig's shadow, and only from
// a record of this rig that holds a shadow. Without a rig the draw has no such block.
TEST_F(MeshDraw, AMeshWithACinematicRigDrawsTheRigBlock) {
    CinematicLightRig rig, other;
    rig.mIntensityCinematic = 2.0f;
    rig.mIntensityEnvironment = 0.25f;
    rig.mShadowMaxDistance = 30.0f;
    enum Record { kNone, kThisRig, kThisRigNoShadow, kOtherRig };
    const struct Case {
        bool mbRig;
        Record mRecord;
        int32_t mTarget;  // the record's shadow map
        bool mbRows;
    } cases[] = {{true, kNone, -1, false},     {true, kThisRig, 9, true},  {true, kThisRig, -1, true},
                 {true, kThisRigNoShadow, 9, false}, {true, kOtherRig, 9, false}, {false, kNone, -1, false}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        FrameLightingData lighting(0);
        FrameLightingData::RigRecord record;
        record.mpRig = c.mRecord == kOtherRig ? &other : &rig;
        record.mbShadow = c.mRecord != kThisRigNoShadow;
        for (int32_t r = 0; r < 4; ++r)
            record.mWorldToShadow[r] = Vector4(float(r), 1.0f, 2.0f, 3.0f + float(r));
        record.mShadowTarget = c.mTarget;
        if (c.mRecord != kNone) {
            lighting.mpRigs = &record;
            lighting.mRigCount = lighting.mRigCapacity = 1;
        }
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mpCinLightRig = c.mbRig ? &rig : nullptr;
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpLighting = &lighting;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        ASSERT_EQ(Draws(view, 5).size(), 1u) << c.mRecord;
        const K3EffectParameters& parameters = *Draws(view, 5)[0]->mpParameters;
        const K3EffectParameterGroup* group = parameters.FindGroup(7);
        mesh.mpCinLightRig = nullptr;  // the rigs go before the mesh
        ASSERT_EQ(group != nullptr, c.mbRig);
        if (group == nullptr)
            continue;
        K3EffectParameterEntry entry;
        ASSERT_TRUE(group->FindEntry(7, &entry));
        const auto* block = static_cast<const float*>(entry.mpObject);
        ASSERT_NE(block, nullptr);
        std::vector<float> expected(68, 0.0f);
        expected[66] = 0.25f;
        if (c.mbRows) {
            for (int32_t r = 0; r < 4; ++r) {
                const float row[4] = {float(r), 1.0f, 2.0f, 3.0f + float(r)};
                std::copy(row, row + 4, expected.begin() + 48 + 4 * r);
            }
            expected[65] = 1.0f / 9.0f;  // the shadow fades out over the last 9 of its 30
            expected[64] = -21.0f / 9.0f;
        }
        const std::vector<float> got(block, block + 68);
        for (size_t i = 0; i < 68; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5f) << c.mRecord << " scalar " << i;
        K3EffectParameterEntry map;
        const bool bound = group->FindEntry(74, &map);
        EXPECT_EQ(bound, c.mbRows && c.mTarget != -1) << c.mRecord;
        if (bound) {
            EXPECT_EQ(map.mKind, eK3Parameter_RenderTarget);
            EXPECT_EQ(map.mValue, uint32_t(c.mTarget));
        }
    }
}

// A rig's lights reach the mesh program through the view's draw flags: the cinematic lighting
// while the rig's own intensity counts, the environment and key light left out while the rig
// scales the scene's lights to nothing.
TEST_F(MeshDraw, ARigChoosesTheCinematicLightingOfTheMainProgram) {
    constexpr uint32_t kEnvLit = 0x10, kCinLit = 0x20, kKeyLit = 0x40;
    const struct Case {
        bool mbRig;
        float mCinematic, mEnvironment;
        bool mbLit;  // the material's group has a key light
        uint32_t mKey;
    } cases[] = {{true, 2.0f, 1.0f, true, kEnvLit | kCinLit | kKeyLit}, {true, 0.0f, 1.0f, true, kEnvLit | kKeyLit},
                 {true, 2.0f, 0.0f, true, kCinLit},  {true, 2.0f, 1.0f, false, kCinLit},
                 {true, 0.0f, 0.0f, false, 0u},      {false, 0.0f, 0.0f, true, kEnvLit | kKeyLit}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        CinematicLightRig rig;
        rig.mIntensityCinematic = c.mCinematic;
        rig.mIntensityEnvironment = c.mEnvironment;
        FrameLightingData lighting(2);
        lighting.GetGroup(0).mFlagsB = FrameLightingData::kFlagBKeyLight;
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mpMaterial->mLightEnvGroup = c.mbLit ? 0 : -2;
        mesh.mpCinLightRig = c.mbRig ? &rig : nullptr;
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpLighting = &lighting;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        mesh.mpCinLightRig = nullptr;
        ASSERT_EQ(Draws(view, 5).size(), 1u) << c.mCinematic << " " << c.mEnvironment << " " << c.mbLit;
        const K3EffectCacheVariant* variant = Draws(view, 5)[0]->mpVariant;
        ASSERT_NE(variant, nullptr);
        EXPECT_EQ(variant->mVariantKey, c.mKey) << c.mCinematic << " " << c.mEnvironment << " " << c.mbLit;
    }
}

// A camera-facing mesh draws with an object block of its own: its axes turned to the view's
// camera (fully, upright, or about the axis its rotation gives +Y), scaled, at its position.
TEST_F(MeshDraw, ACameraFacingMeshTurnsToTheViewsCamera) {
    const Vector3 eye(6, 0, 8), at(0, 0.5f, 0);
    const Vector3 towardsEye = Vector3(6, -0.5f, 8).Normalized();
    const struct Case {
        bool mbFacing;
        int32_t mType;
        int32_t mRow;  // the object axis checked: its row of the world matrix
        Vector3 mAxis; // that axis in world space, before the scale of 2
    } cases[] = {{true, 0, 2, towardsEye},
                 {true, 1, 1, Vector3(0, 1, 0)},
                 {true, 2, 1, Vector3(-1, 0, 0)},  // a quarter turn about z lays +Y on -X
                 {false, 0, 2, Vector3(0, 0, 1)}};
    Aim(mFront, eye, at);
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mbCameraFacing = c.mbFacing;
        mesh.mCamFacingType.mCameraFacingType = c.mType;
        mesh.mWorldTransform = Transform(Quaternion(Vector3(0, 0, 1), 1.5707964f), at);
        if (!c.mbFacing)
            mesh.mWorldTransform = Transform(Quaternion(), at);
        mesh.mWorldMatrix.SetRotationTranslation(mesh.mWorldTransform.mRot, at);
        mesh.mScale = Vector3(2, 2, 2);
        RenderView* view = MakeView(0, &mFront, {5});
        Draw({view});
        ASSERT_EQ(Draws(view, 5).size(), 1u);
        K3EffectParameterEntry entry;
        const K3EffectParameterGroup* group = Draws(view, 5)[0]->mpParameters->FindGroup(3);
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(group->FindEntry(3, &entry));
        const auto* block = static_cast<const float*>(entry.mpObject);
        ASSERT_NE(block, nullptr);
        // The block holds the matrix's three columns: m[r][col] is block[4 * col + r].
        auto at2 = [&](int32_t r, int32_t col) { return block[4 * col + r]; };
        const Vector3 axis(at2(c.mRow, 0), at2(c.mRow, 1), at2(c.mRow, 2));
        EXPECT_NEAR((axis - c.mAxis * 2.0f).Length(), 0.0f, 1e-4f) << c.mType << " " << c.mbFacing;
        const Vector3 position(at2(3, 0), at2(3, 1), at2(3, 2));
        EXPECT_NEAR((position - at).Length(), 0.0f, 1e-5f) << c.mType;
    }
}

// A skinned mesh's batch without bones draws with its view's camera-facing palette
// (parameter 8): each transform of a facing type turned to the camera at its own position,
// with the object's scale, once the object block follows it; the others as they are.
TEST_F(MeshDraw, CameraFacingPalettesTurnTheirTransformsToTheViewsCamera) {
    const Vector3 eye(6, 0, 8), at(0, 0.5f, 0), offset(1, 0, 0);
    const Vector3 towardsEye = Vector3(6, -0.5f, 8).Normalized();
    const Quaternion turn(Vector3(0, 0, 1), 1.5707964f);
    const struct Case {
        int32_t mType;
        int32_t mRow;   // the axis checked: its row of the transform times the object block
        Vector3 mAxis;  // that axis in world space, before the scale of 2
    } cases[] = {{1, 2, towardsEye}, {2, 1, Vector3(0, 1, 0)}, {3, 1, Vector3(-1, 0, 0)}, {0, 0, Vector3(0, 1, 0)}};
    Aim(mFront, eye, at);
    RenderFrame* frame = mHeap.New<RenderFrame>(mHeap, mpServices->mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    K3MeshData& data = mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData;
    data.mFlags.mFlags |= 0x1;  // skinned; its batch has no bones
    data.mLocalTransformPalettes.SetSize(1);
    for (const Case& c : cases) {
        K3MeshLocalTransformEntry entry;
        entry.mTransform = Transform(turn, offset);
        entry.mCameraFacingType = c.mType;
        data.mLocalTransformPalettes[0].AddElement(entry);
    }
    data.mLODs[0].mBatches[0][0].mLocalTransformIndex = 0;
    mesh.mWorldTransform = Transform(turn, at);
    mesh.mWorldMatrix.SetRotationTranslation(turn, at);
    mesh.mScale = Vector3(2, 2, 2);
    RenderView* view = MakeView(0, &mFront, {5});
    MeshDrawContext context = Context();
    context.mpFrame = frame;
    ViewList list({view});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));
    ASSERT_EQ(Draws(view, 5).size(), 1u);
    const K3EffectParameterGroup* group = Draws(view, 5)[0]->mpParameters->FindGroup(8);
    ASSERT_NE(group, nullptr);
    K3EffectParameterEntry entry;
    ASSERT_TRUE(group->FindEntry(8, &entry));
    // On this device the block is a pooled buffer (written through the frame, not read back
    // here): room for the palette's four transforms. Their matrices are the ones below.
    ASSERT_EQ(entry.mKind, eK3Parameter_Buffer);
    const auto* buffer = static_cast<const K3EffectParameterBuffer*>(entry.mpObject);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(buffer->mSize, uint32_t(RenderObject_Mesh::BoneScalarCount(int32_t(std::size(cases)))));
    Matrix4 objectBlock;
    objectBlock.SetScaleRotationTranslation(Vector3(2, 2, 2), turn, at);
    for (size_t t = 0; t < std::size(cases); ++t) {
        const Case& c = cases[t];
        const Matrix4 transform = meshdraw::FacingPaletteTransform(
            mFront.GetWorldMatrix(), data.mLocalTransformPalettes[0][int32_t(t)], mesh.mWorldTransform, mesh.mScale);
        if (c.mType == 0) {  // its own rotation and translation, not turned
            EXPECT_NEAR((Vector3(transform.m[0][0], transform.m[0][1], transform.m[0][2]) - c.mAxis).Length(), 0.0f, 1e-5f);
            EXPECT_NEAR((Vector3(transform.m[3][0], transform.m[3][1], transform.m[3][2]) - offset).Length(), 0.0f, 1e-5f);
            continue;
        }
        const Matrix4 world = transform * objectBlock;
        const Vector3 axis(world.m[c.mRow][0], world.m[c.mRow][1], world.m[c.mRow][2]);
        EXPECT_NEAR((axis - c.mAxis * 2.0f).Length(), 0.0f, 1e-4f) << c.mType;
        const Vector3 position(world.m[3][0], world.m[3][1], world.m[3][2]);
        EXPECT_NEAR((position - objectBlock.TransformPoint(offset)).Length(), 0.0f, 1e-4f) << c.mType;
    }
    // A mesh that is not skinned turns no palettes.
    data.mFlags.mFlags &= ~0x1u;
    RenderView* second = MakeView(0, &mFront, {5});
    ViewList again({second});
    mesh.RenderWith(context, again.mList, ~uint64_t(0));
    ASSERT_EQ(Draws(second, 5).size(), 1u);
    EXPECT_EQ(Draws(second, 5)[0]->mpParameters->FindGroup(8), nullptr);
}

// The programs read the facing palette: a rigid batch of a skinned mesh with local transforms
// draws through the single-bone skinned program (0x6) at the levels that have it, reading its
// view's facing palette as its bones; a batch with bones keeps its bone palette, and a level
// without single-bone programs keeps the batch's own features.
TEST_F(MeshDraw, FacingPaletteBatchesDrawThroughTheSingleBonePrograms) {
    const struct Case {
        int32_t mLevel;
        uint32_t mUsage;  // the batch's usage: 0x1 deformed by bones
        bool mbFacing;
        uint64_t mSkinningKey;  // the set's key, skinning bits
    } cases[] = {{1, 0x0, true, 0x6}, {2, 0x0, true, 0x6}, {3, 0x0, true, 0x6},
                 {0, 0x0, false, 0x0}, {2, 0x1, false, 0x2}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderFrame* frame = mHeap.New<RenderFrame>(mHeap, mpServices->mLists, 1u, 0u);
    ASSERT_NE(frame, nullptr);
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mTechniqueLevel = c.mLevel;
        K3MeshData& data = mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData;
        data.mFlags.mFlags |= 0x1;
        data.mLocalTransformPalettes.SetSize(1);
        data.mLocalTransformPalettes[0].AddElement(K3MeshLocalTransformEntry());
        K3MeshBatch& batch = data.mLODs[0].mBatches[0][0];
        batch.mLocalTransformIndex = 0;
        batch.mBatchUsage.mFlags = c.mUsage;
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpFrame = frame;
        context.mTechniqueLevel = c.mLevel;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        const RenderObject_Mesh::TriangleSetInstance& set = mesh.mMeshInstanceList[0].mLODs[0].mTriangleSets[0][0];
        EXPECT_EQ(set.mbFacingPalette, c.mbFacing) << c.mLevel << " " << c.mUsage;
        EXPECT_EQ(set.mProgramKey & 0xEu, c.mSkinningKey) << c.mLevel << " " << c.mUsage;
        ASSERT_EQ(Draws(view, 5).size(), 1u) << c.mLevel;
        // The facing palette is the draw's parameter-8 group; a batch with bones has none here
        // (no bone palettes in this mesh) and a level without the programs still binds it.
        const bool bound = Draws(view, 5)[0]->mpParameters->FindGroup(8) != nullptr;
        EXPECT_EQ(bound, c.mUsage == 0) << c.mLevel << " " << c.mUsage;
    }
}

TEST_F(MeshDraw, StencilMaskWritesAndTests) {
    struct Case {
        int32_t write;
        int32_t test;
        uint32_t ref;       // of the stencil draw (write) or the base state (test)
        bool stencilDraw;   // a mask stencil draw in list 1
    } cases[] = {{2, 1, 0x40, true}, {3, 1, 0x0, true}, {1, 2, 0x40, false}, {1, 3, 0x0, false}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mRenderMaskWrite.mVal = c.write;
        mesh.mRenderMaskTest.mVal = c.test;
        RenderView* view = MakeView(0, &mFront, {1, 5});  // no pre-pass list
        Draw({view});
        ASSERT_EQ(Draws(view, 5).size(), 1u) << c.write << c.test;
        const K3RenderInst& main = *Draws(view, 5)[0];
        if (c.stencilDraw) {
            ASSERT_EQ(Draws(view, 1).size(), 1u) << c.write;
            const K3RenderInst& mask = *Draws(view, 1)[0];
            EXPECT_EQ(mask.mRenderState.GetValue(eRSF_StencilRef), c.ref);
            EXPECT_EQ(mask.mRenderState.GetValue(eRSF_StencilWriteMask), 0x40u);
            EXPECT_EQ(mask.mRenderState.GetValue(eRSF_StencilFunc), 7u);
            EXPECT_EQ(mask.mRenderState.GetValue(eRSF_DepthWrite), 0u);
        } else {
            EXPECT_TRUE(Draws(view, 1).empty());
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_StencilTest), 1u);
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_StencilFunc), 2u);  // equal
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_StencilReadMask), 0x40u);
            EXPECT_EQ(main.mRenderState.GetValue(eRSF_StencilRef), c.ref);
        }
    }
}

TEST_F(MeshDraw, TheSecondBatchListReachesShadowListsOnly) {
    RenderObject_Mesh& mesh = MakeMesh(1, 2);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {5, 12});
    Draw({view});
    // One main draw from the first list; the second list's batches have no shadow-map
    // program here, and never go to the main list.
    EXPECT_EQ(Draws(view, 5).size(), 1u);
    EXPECT_TRUE(Draws(view, 12).empty());
    // The view of a shadow (kind 1) sees only the shadow list: nothing of list 0 lands.
    RenderView* shadow = MakeView(1, &mFront, {12});
    Draw({shadow});
    EXPECT_TRUE(Draws(shadow, 12).empty());
    EXPECT_FALSE(mesh.mbSeenByMainView);
}

// The light set-up asks before the views cull, on the first frame too: the mesh sets up its
// passes then, and casts when its material has a shadow-map pass and casts shadows. A mesh no
// main view saw in its last draw does not cast.
TEST_F(MeshDraw, TheLightSetUpSetsUpThePassesBeforeTheFirstDraw) {
    K3MaterialPassData* shadow = mpMaterialData->mCompiledData[0].mPasses.AddElement();
    shadow->mPassType = 6;  // "ShadowMap"
    shadow->mBlendMode = 0;
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    mpMaterial->mFlags |= K3MaterialInstance::eCastsShadows;
    EXPECT_EQ(mesh.mPassFlags, 0u);
    EXPECT_TRUE(PrepareForLighting(mesh, nullptr, false));
    EXPECT_NE(mesh.mPassFlags & (1u << 6), 0u);
    mesh.mbSeenByMainView = false;
    EXPECT_FALSE(PrepareForLighting(mesh, nullptr, false));
    mesh.mbSeenByMainView = true;
    mpMaterial->mFlags &= ~uint32_t(K3MaterialInstance::eCastsShadows);
    mesh.SetDirty(32, 0);  // shadow casting changed: the passes are set up again
    EXPECT_FALSE(PrepareForLighting(mesh, nullptr, false));
}

// In the shadow views of kinds 3 and 4 a material whose blend mode tests alpha draws its
// shadow with alpha to coverage, "Alpha Inverse Alpha Test" among them; the others do not (the
// modes whose shadow-map program the test package holds).
TEST_F(MeshDraw, AlphaTestingBlendModesDrawTheirShadowsWithAlphaToCoverage) {
    for (int32_t blend : {0, 1, 5, 10}) {
        mpMaterialData = PassMaterialData();
        K3MaterialPassData* shadow = mpMaterialData->mCompiledData[0].mPasses.AddElement();
        shadow->mPassType = 6;  // "ShadowMap"
        shadow->mBlendMode = MaterialSystemTables::GetBlendModeClass(blend);
        MakeMesh(0, 1);  // the second batch list: the shadow lists only
        mpMaterial->mFlags |= K3MaterialInstance::eCastsShadows;
        mpMaterial->mEffectiveBlendMode = blend;
        Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
        RenderView* view = MakeView(3, &mFront, {12});
        Draw({view});
        ASSERT_EQ(Draws(view, 12).size(), 1u) << blend;
        EXPECT_EQ(Draws(view, 12)[0]->mRenderState.GetValue(eRSF_AlphaToCoverage), blend == 10 ? 1u : 0u) << blend;
    }
}

TEST_F(MeshDraw, ABatchLeadingOutsideTheMeshIsLeftOutOnceWithAConsoleLine) {
    struct Case {
        const char* what;
        void (*spoil)(K3MeshBatch&);
    } cases[] = {
        {"material", [](K3MeshBatch& b) { b.mMaterialIndex = 5; }},
        {"texture", [](K3MeshBatch& b) { b.mTextureIndices.mIndex[1] = 3; }},
        {"bone palette", [](K3MeshBatch& b) { b.mBonePaletteIndex = 2; }},
        {"local transform", [](K3MeshBatch& b) { b.mLocalTransformIndex = 0; }},
        {"start", [](K3MeshBatch& b) { b.mStartIndex = 30; }},
        {"primitives", [](K3MeshBatch& b) { b.mNumPrimitives = 13; }},
        {"vertex range", [](K3MeshBatch& b) { b.mMaxVertIndex = 24; }},
    };
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(2, 0);
        c.spoil(mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData.mLODs[0].mBatches[0][1]);
        ConsoleCapture console;
        RenderView* first = MakeView(0, &mFront, {5});
        Draw({first});
        RenderView* second = MakeView(0, &mFront, {5});
        Draw({second});
        // The good batch draws both times; the bad one never, told once.
        EXPECT_EQ(Draws(first, 5).size(), 1u) << c.what;
        EXPECT_EQ(Draws(second, 5).size(), 1u) << c.what;
        EXPECT_EQ(console.CountContaining("leads outside the mesh"), 1) << c.what;
    }
    // A negative material index is no fault: nothing drawn, nothing told.
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData.mLODs[0].mBatches[0][0].mMaterialIndex = -1;
    ConsoleCapture console;
    RenderView* view = MakeView(0, &mFront, {5});
    Draw({view});
    EXPECT_TRUE(Draws(view, 5).empty());
    EXPECT_EQ(console.CountContaining("leads outside"), 0);
}

TEST_F(MeshDraw, BelowOnePixelNothingIsDrawnAndNoBonesAreAsked) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    Aim(mFront, Vector3(0, 0, 99), Vector3(0, 0, 0));
    mesh.mObjectScale = 0.001f;
    mesh.mBoundingSphere.mRadius = 0.0001f;
    mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData.mBoundingSphere.mRadius = 0.0001f;
    RenderView* view = MakeView(0, &mFront, {5});
    Draw({view});
    EXPECT_TRUE(Draws(view, 5).empty());
    EXPECT_EQ(mesh.mMeshInstanceList[0].mBoneRequestLOD, -1);
    EXPECT_EQ(mesh.mMeshInstanceList[0].mDrawnLOD, -1);

    mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData.mBoundingSphere.mRadius = 1.0f;
    RenderView* near = MakeView(0, &mFront, {5});
    Draw({near});
    EXPECT_EQ(Draws(near, 5).size(), 1u);
    EXPECT_EQ(mesh.mMeshInstanceList[0].mBoneRequestLOD, 0);
}

// The shared level-of-detail scale ("MeshSetGlobalLODScale") scales the projected size that
// picks both the level drawn and the bones asked of the skeleton.
TEST_F(MeshDraw, TheGlobalLODScalePicksTheLevel) {
    const struct Case {
        float mScale;
        int32_t mLOD;
    } cases[] = {{1.0f, 0}, {0.01f, 1}, {1000.0f, 0}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const Case& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        K3MeshData& data = mesh.mMeshInstanceList[0].mhD3DMesh.GetObject()->mMeshData;
        data.mLODs.AddElement(data.mLODs[0]);
        data.mLODs[1].mPixelSize = 20.0f;  // drawn below 20 pixels
        mesh.mMeshInstanceList[0].mLODs.AddElement(mesh.mMeshInstanceList[0].mLODs[0]);
        RenderObject_Mesh::SetGlobalLODScale(c.mScale);
        RenderView* view = MakeView(0, &mFront, {5});
        Draw({view});
        RenderObject_Mesh::SetGlobalLODScale(1.0f);
        EXPECT_EQ(mesh.mMeshInstanceList[0].mDrawnLOD, c.mLOD) << c.mScale;
        EXPECT_EQ(mesh.mMeshInstanceList[0].mBoneRequestLOD, c.mLOD) << c.mScale;
    }
}

TEST_F(MeshDraw, TheNodeMoveIsCopiedOnTwoDrawsSoThePreviousMatrixCatchesUp) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    Transform moved;
    moved.mTrans = Vector3(3, 0, 0);
    mesh.mTransformUpdateCountdown = 2;
    mesh.UpdateTransform(moved);
    EXPECT_FLOAT_EQ(mesh.mWorldMatrix[3][0], 3.0f);
    EXPECT_FLOAT_EQ(mesh.mPrevWorldMatrix[3][0], 0.0f);
    EXPECT_FLOAT_EQ(mesh.mInverseWorldMatrix[3][0], -3.0f);
    mesh.UpdateTransform(moved);
    EXPECT_FLOAT_EQ(mesh.mPrevWorldMatrix[3][0], 3.0f);
    EXPECT_EQ(mesh.mTransformUpdateCountdown, 0);
    moved.mTrans = Vector3(5, 0, 0);
    mesh.UpdateTransform(moved);  // the countdown ran out: not copied
    EXPECT_FLOAT_EQ(mesh.mWorldMatrix[3][0], 3.0f);
}

TEST_F(MeshDraw, AMeshWrittenAndReadBackThroughItsStoredFormDraws) {
    Meta_RegisterIntrinsicSerialize();
    const Handle<D3DMesh> written = BoxMesh("written-box.d3dmesh", 1.0f, 1, 0);
    const layouttest::StreamImage image = layouttest::WriteImage(*written.GetObject());
    auto* read = new D3DMesh;
    ASSERT_EQ(layouttest::ReadBytes(*read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read->mMeshData.mVertexStates.GetSize(), 1);
    EXPECT_EQ(read->mMeshData.mVertexStates[0]->GetVertexCount(), 24u);
    const Handle<D3DMesh> handle(HandleObjectCache::Get()->AddGeneratedObject(read, GetTypeDescription<D3DMesh>(),
                                                                             Symbol("read-box.d3dmesh"), false));
    mpMesh = std::make_unique<RenderObject_Mesh>();
    GiveMaterial(*mpMesh, handle, mpMaterialData.get());
    mpMesh->mTechniqueLevel = 2;
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {0, 5});
    Draw({view});
    ASSERT_EQ(Draws(view, 0).size(), 1u);
    ASSERT_EQ(Draws(view, 5).size(), 1u);
    const K3RenderInst& main = *Draws(view, 5)[0];
    EXPECT_EQ(main.mpVertexState, read->mMeshData.mVertexStates[0].Get());
    EXPECT_EQ(main.mPrimitiveCount, 12);
    EXPECT_NE(main.mpVariant, nullptr);
}

}  // namespace meshdrawtest_headless

namespace meshdrawtest_materials {

using namespace meshdrawtest;
using meshdrawtest_headless::MeshDraw;

// The texture parameter 83 of the newest draw in `list` of `view`.
K3EffectParameterEntry FirstMaterialInput(RenderView* view, int32_t list) {
    K3EffectParameterEntry entry;
    RenderPass* pass = view->GetPass(list);
    const K3RenderInst* newest = pass != nullptr ? pass->mDraws.mpDrawItems : nullptr;
    const K3EffectParameterGroup* group = newest != nullptr && newest->mpParameters != nullptr
                                              ? newest->mpParameters->FindGroup(83)
                                              : nullptr;
    if (group != nullptr)
        group->FindEntry(83, &entry);
    return entry;
}

// A material's textures reach its draws through its own parameter group: white while its
// texture is still loading, the texture from the frame it is there; a material without a
// first texture samples white, so that its light shows (it drew black).
TEST_F(MeshDraw, AMaterialsTexturesReachItsDraws) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    mesh.BuildMaterialParameterStorage();
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {5});
    K3Texture* white = DefaultRenderResources::GetWhiteTexture(1);
    Draw({view});
    EXPECT_EQ(FirstMaterialInput(view, 5).mpObject, white);  // no texture at all

    auto* checker = new K3Texture;  // empty: still loading
    const Handle<K3Texture> handle(HandleObjectCache::Get()->AddGeneratedObject(
        checker, GetTypeDescription<K3Texture>(), Symbol("mesh-draw-checker.d3dtx"), false));
    mpMaterial->mTextures[0].mhMaterialTexture = handle;
    mpMaterial->mParameterMask[83 / 32] |= 1u << (83 % 32);
    mesh.BuildMaterialParameterStorage();
    ASSERT_NE(mpMaterial->mParameterGroup.mpBlock, nullptr);
    mpMaterial->mFlags |= K3MaterialInstance::eTexturesChanged;
    Draw({view});
    EXPECT_EQ(FirstMaterialInput(view, 5).mpObject, white);
    EXPECT_NE(mpMaterial->mFlags & K3MaterialInstance::eTexturesChanged, 0u) << "looked for again";

    ASSERT_TRUE(checker->CreateSolidColor(Color(0.2f, 0.6f, 0.9f, 1.0f)));
    Draw({view});
    EXPECT_EQ(FirstMaterialInput(view, 5).mKind, eK3Parameter_Texture);
    EXPECT_EQ(FirstMaterialInput(view, 5).mpObject, checker);
    EXPECT_EQ(mpMaterial->mFlags & K3MaterialInstance::eTexturesChanged, 0u);
}

// The batch block of a batch with a lightmap (slot 0) and a static shadow map (slot 1), each
// perhaps a part of an atlas: each slot's texture gives its transform, the lightmap its HDR
// scale; a slot without a texture keeps the identity, and the intensity is the instance's.
TEST_F(MeshDraw, TheBatchTexturesPlaceTheirAtlasPartsInTheBatchBlock) {
    auto* lightmap = new K3Texture;
    lightmap->mUVScale = Vector2(0.5f, 0.25f);
    lightmap->mUVOffset = Vector2(0.5f, 0.75f);
    lightmap->mHDRLightmapScale = 3.0f;
    auto* shadow = new K3Texture;
    shadow->mUVScale = Vector2(0.125f, 0.5f);
    shadow->mUVOffset = Vector2(0.25f, 0.0f);
    const Handle<K3Texture> handles[2] = {
        Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
            lightmap, GetTypeDescription<K3Texture>(), Symbol("mesh-draw-lightmap.d3dtx"), false)),
        Handle<K3Texture>(HandleObjectCache::Get()->AddGeneratedObject(
            shadow, GetTypeDescription<K3Texture>(), Symbol("mesh-draw-shadowmap.d3dtx"), false))};
    const struct {
        int32_t mSlots[2];  // texture instance of each slot, -1: none
        float mBlock[8];    // sLightmapTransform, sShadowmapTransform
        float mIntensity;
    } cases[] = {{{-1, -1}, {1, 1, 0, 0, 1, 1, 0, 0}, 4.0f},
                 {{0, -1}, {0.5f, 0.25f, 0.5f, 0.75f, 1, 1, 0, 0}, 3.0f},
                 {{0, 1}, {0.5f, 0.25f, 0.5f, 0.75f, 0.125f, 0.5f, 0.25f, 0.0f}, 3.0f},
                 {{-1, 1}, {1, 1, 0, 0, 0.125f, 0.5f, 0.25f, 0.0f}, 4.0f}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const auto& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        RenderObject_Mesh::MeshInstance& instance = mesh.mMeshInstanceList[0];
        instance.mLightmapScale = 4.0f;
        mesh.mTextureInstances.SetSize(2);
        instance.mTextureInstanceIndices.SetSize(2);
        for (int32_t t = 0; t < 2; ++t) {
            mesh.mTextureInstances[t].mhTexture = handles[t];
            instance.mTextureInstanceIndices[t] = t;
        }
        K3MeshBatch& batch = instance.mhD3DMesh.GetObject()->mMeshData.mLODs[0].mBatches[0][0];
        batch.mTextureIndices.mIndex[0] = c.mSlots[0];
        batch.mTextureIndices.mIndex[1] = c.mSlots[1];
        RenderView* view = MakeView(0, &mFront, {5});
        Draw({view});
        const std::vector<K3RenderInst*> draws = Draws(view, 5);
        ASSERT_EQ(draws.size(), 1u);
        const K3EffectParameterGroup* group = draws[0]->mpParameters->FindGroup(4);
        K3EffectParameterEntry entry;
        ASSERT_TRUE(group != nullptr && group->FindEntry(4, &entry) && entry.mpObject != nullptr);
        const auto* block = static_cast<const float*>(entry.mpObject);
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(block[i], c.mBlock[i]) << c.mSlots[0] << " " << c.mSlots[1] << " word " << i;
        EXPECT_EQ(block[24], c.mIntensity) << c.mSlots[0] << " " << c.mSlots[1];  // sBatchLightmapIntensity
        EXPECT_EQ(block[25], 0.0f);                                                // sBatchLightMapGamma
    }
}

// At the two lowest techniques the object's own light list lights its draws: each frame the
// entry of its group chooses again, its flag word (a directional key light) turns on the key
// light variant, and the material's group carries the entry's buffer as the level reads it
// (medium2: one block; low: the forward part and, 128 words on, its vertex terms).
TEST_F(MeshDraw, AtTheLowerTechniquesTheObjectsLightListLightsItsDraws) {
    constexpr uint32_t kKeyLightVariant = 1u << (43 - 37);
    constexpr uint32_t kEnvLightingVariant = 1u << (41 - 37);
    const struct {
        int32_t mLevel;
        int32_t mBlocks[2];  // the buffer ids bound, -1 for none
        uint32_t mOffsets[2];
        uint32_t mWords;     // the buffer's size, all filled this frame
    } cases[] = {{2, {17, -1}, {0, 0}, 216}, {3, {18, 19}, {0, 128}, 192}, {2, {17, -1}, {0, 0}, 216}};
    // One mesh through the cases: a change of level fills the entry's new buffer.
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    mesh.mTechniqueLevel = 2;
    mpMaterial->mLightEnvGroup = 0;
    mpMaterial->mParameterMask[0] |= (1u << 17) | (1u << 18) | (1u << 19);  // as a set-up gives
    mesh.BuildMaterialParameterStorage();
    mesh.BuildLightEnvGroups();
    ASSERT_EQ(mesh.mLightEnvGroups.size(), 1u);
    LinearHeap frameHeap(1 << 16);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(frameHeap, lists, 3, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const auto& c : cases) {
        FrameLightingData lighting(c.mLevel);
        LightEnvParams key;
        key.mType = LightEnvParams::eDirectionalKey;
        ASSERT_TRUE(lighting.SetKeyLight(0, &key, key));
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpFrame = &frame;
        context.mTechniqueLevel = c.mLevel;
        context.mpLighting = &lighting;
        ViewList list({view});
        const uint32_t queued = frame.GetQueuedUploadBytes();
        mesh.RenderWith(context, list.mList, ~uint64_t(0));

        const K3LightEnvGroupInstance& entry = *mesh.mLightEnvGroups[0];
        EXPECT_NE(entry.mFlags & K3LightEnvGroupInstance::kFlagKeyLight, 0u) << c.mLevel;
        ASSERT_NE(entry.mpBuffer, nullptr) << c.mLevel;
        EXPECT_EQ(entry.mpBuffer->mSize, c.mWords);
        EXPECT_GE(frame.GetQueuedUploadBytes() - queued, c.mWords * 4) << c.mLevel;  // filled
        const std::vector<K3RenderInst*> draws = Draws(view, 5);
        ASSERT_EQ(draws.size(), 1u) << c.mLevel;
        ASSERT_NE(draws[0]->mpVariant, nullptr) << c.mLevel;
        EXPECT_EQ(draws[0]->mpVariant->mVariantKey & (kKeyLightVariant | kEnvLightingVariant),
                  kKeyLightVariant | kEnvLightingVariant)
            << c.mLevel;
        for (int32_t b = 0; b < 2; ++b) {
            if (c.mBlocks[b] < 0)
                continue;
            const K3EffectParameterGroup* group = draws[0]->mpParameters->FindGroup(c.mBlocks[b]);
            K3EffectParameterEntry bound;
            ASSERT_TRUE(group != nullptr && group->FindEntry(c.mBlocks[b], &bound)) << c.mLevel << " " << b;
            EXPECT_EQ(bound.mKind, eK3Parameter_Buffer);
            EXPECT_EQ(bound.mpObject, entry.mpBuffer) << c.mLevel << " " << b;
            EXPECT_EQ(bound.mValue, c.mOffsets[b]) << c.mLevel << " " << b;
        }
    }
    FrameResourcePool::ReturnFrameResources(lists);  // the frame's blocks
}

// A static mesh tells its lights' choice only its tile, not that it is static: it is lit by
// the Stationary lights that reach it as a moving one is, not by the Moveable ones alone.
TEST_F(MeshDraw, StaticAndMovingMeshesChooseTheStationaryLightsThatReachThem) {
    LinearHeap frameHeap(1 << 16);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(frameHeap, lists, 3, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const bool isStatic : {false, true}) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mTechniqueLevel = 2;
        mesh.SetRenderStatic(isStatic);
        mpMaterial->mLightEnvGroup = 0;
        mpMaterial->mParameterMask[0] |= 1u << 17;
        mesh.BuildMaterialParameterStorage();
        mesh.BuildLightEnvGroups();
        ASSERT_EQ(mesh.mLightEnvGroups.size(), 1u);
        FrameLightingData lighting(2);
        LightEnvParams light;
        light.mType = LightEnvParams::ePoint;
        light.mMobility = LightEnvParams::eStationary;
        light.mPosition = Vector3(0.0f, 0.0f, 2.0f);
        light.mRadius = 10.0f;
        ASSERT_GE(lighting.AddLocalLight(&light, light, 1u, 1u), 0);
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpFrame = &frame;
        context.mTechniqueLevel = 2;
        context.mpLighting = &lighting;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        const K3LightEnvGroupInstance& entry = *mesh.mLightEnvGroups[0];
        ASSERT_EQ(entry.mEntryCount, 1u) << isStatic;
        EXPECT_EQ(entry.mEntries[0].mpLight, &light) << isStatic;
    }
    FrameResourcePool::ReturnFrameResources(lists);
}

// At Medium2 an object list led by a shadowed light picks the shadow variants: a spot light
// ENV_LIGHT_SPOT_SHADOW, a point light ENV_LIGHT_POINT_SHADOW with it; an unshadowed light, or
// the same shadowed light at Medium, neither.
TEST_F(MeshDraw, AShadowedLeadingLightPicksTheMedium2ShadowVariants) {
    constexpr uint32_t kPointShadow = 1u << (44 - 37), kSpotShadow = 1u << (45 - 37);
    const struct {
        int32_t mLevel;
        int32_t mType;
        bool mbShadowed;
        uint32_t mVariant;
        bool mbSceneBlock;  // the draw carries the scene's block (its face matrices) itself
    } cases[] = {{2, LightEnvParams::eSpot, true, kSpotShadow, false},
                 {2, LightEnvParams::ePoint, true, kPointShadow | kSpotShadow, true},
                 {2, LightEnvParams::eSpot, false, 0, false},
                 {1, LightEnvParams::eSpot, true, 0, false}};
    const RenderSceneValues values;
    LinearHeap frameHeap(1 << 16);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(frameHeap, lists, 3, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    for (const auto& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mTechniqueLevel = c.mLevel;
        mpMaterial->mLightEnvGroup = 0;
        mpMaterial->mParameterMask[0] |= 1u << 17;
        mesh.BuildMaterialParameterStorage();
        mesh.BuildLightEnvGroups();
        FrameLightingData lighting(c.mLevel);
        LightEnvParams light;
        light.mType = c.mType;
        light.mMobility = LightEnvParams::eMoveable;
        light.mPosition = Vector3(0.0f, 0.0f, -2.0f);  // a spot shines along +z onto the box
        light.mRadius = 10.0f;
        light.mSpotAngleInner = light.mSpotAngleOuter = 1.5f;
        LightShadowState shadow;
        shadow.mDynamicLayer = 3;
        const int32_t entry = lighting.AddLocalLight(&shadow, light, 1u, 1u, 0, -1);
        ASSERT_GE(entry, 0);
        lighting.GetLocalLight(entry).mbShadowed = c.mbShadowed;
        lighting.GetLocalLight(entry).mpShadow = &shadow;
        RenderView* view = MakeView(0, &mFront, {5});
        MeshDrawContext context = Context();
        context.mpFrame = &frame;
        context.mTechniqueLevel = c.mLevel;
        context.mpLighting = &lighting;
        context.mpSceneValues = &values;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        const std::vector<K3RenderInst*> draws = Draws(view, 5);
        ASSERT_EQ(draws.size(), 1u) << c.mLevel << " " << c.mType;
        ASSERT_NE(draws[0]->mpVariant, nullptr) << c.mLevel << " " << c.mType;
        EXPECT_EQ(draws[0]->mpVariant->mVariantKey & (kPointShadow | kSpotShadow), c.mVariant)
            << c.mLevel << " " << c.mType << " " << c.mbShadowed;
        // The view's chain would never reach the scene's block for this draw (the bind walk
        // ends at the view's light group): the point light's faces need the draw's own.
        EXPECT_EQ(draws[0]->mpParameters->FindGroup(1) != nullptr, c.mbSceneBlock)
            << c.mLevel << " " << c.mType << " " << c.mbShadowed;
    }
    FrameResourcePool::ReturnFrameResources(lists);
}

// The pre-pass writes the group's stencil value: at the two lowest levels the group's shadow
// code, plus bit 5 for a static object (its pixels take a light's static shadow texture
// instead of the dynamic map; a moving object's pixels must take the dynamic map); level 1
// writes 0 and level 0 writes 1, or 3 when the group's key light casts its shadow this frame.
TEST_F(MeshDraw, ThePrePassWritesTheGroupsStencilValue) {
    enum { kNoKey, kUnshadowedKey, kShadowedKey };
    const struct {
        int32_t mLevel;
        bool mbStatic;
        int32_t mKey;
        uint32_t mRef;
    } cases[] = {{3, true, kNoKey, 0x26},         {3, false, kNoKey, 0x06}, {2, true, kNoKey, 0x26},
                 {2, false, kNoKey, 0x06},        {1, false, kNoKey, 0x00}, {0, true, kNoKey, 0x01},
                 {0, false, kUnshadowedKey, 0x01}, {0, false, kShadowedKey, 0x03}};
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    EnvLightShadowData cascades;
    int32_t keyLight = 0;
    for (const auto& c : cases) {
        RenderObject_Mesh& mesh = MakeMesh(1, 0);
        mesh.mTechniqueLevel = c.mLevel;
        mpMaterial->mLightEnvGroup = 0;
        if (c.mbStatic)
            mesh.mRenderCategory |= RenderObjectInterface::kCategoryStatic;
        FrameLightingData lighting(c.mLevel);
        lighting.GetGroup(0).mShadowStencilCode = 0x06;  // the identifier 3 over one group bit
        if (c.mKey != kNoKey) {
            ASSERT_TRUE(lighting.SetKeyLight(0, &keyLight, LightEnvParams()));
            lighting.GetKeyLightEntry(lighting.GetGroup(0).mKeyLight).mpShadowData =
                c.mKey == kShadowedKey ? &cascades : nullptr;
        }
        RenderView* view = MakeView(0, &mFront, {0, 5});
        MeshDrawContext context = Context();
        context.mTechniqueLevel = c.mLevel;
        context.mpLighting = &lighting;
        ViewList list({view});
        mesh.RenderWith(context, list.mList, ~uint64_t(0));
        const std::vector<K3RenderInst*> prePass = Draws(view, 0);
        ASSERT_EQ(prePass.size(), 1u) << c.mLevel << " " << c.mbStatic;
        EXPECT_EQ(prePass[0]->mRenderState.GetValue(eRSF_StencilRef), c.mRef) << c.mLevel << " " << c.mbStatic << " " << c.mKey;
        EXPECT_EQ(prePass[0]->mRenderState.GetValue(eRSF_StencilWriteMask), 0x3Fu) << c.mLevel;
    }
}

// Every batch's draw stays in the pass's list: each appended item keeps its link (a copy of
// the draw cut the list after the newest item, so a frame showed only the last mesh drawn).
TEST_F(MeshDraw, EveryBatchStaysInThePassList) {
    MakeMesh(3, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {0, 5});
    Draw({view});
    EXPECT_EQ(Draws(view, 5).size(), 3u);
    EXPECT_EQ(Draws(view, 0).size(), 3u);
    Draw({view});  // a second object's draws join the same lists
    EXPECT_EQ(Draws(view, 5).size(), 6u);
    // A material whose texture is hidden draws none of its batches, in any list.
    mpMaterial->mbHiddenByTexture = true;
    Draw({view});
    EXPECT_EQ(Draws(view, 5).size(), 6u);
    EXPECT_EQ(Draws(view, 0).size(), 6u);
}

// A triangle set asks the effect cache once for each program its views draw with, yet the
// cache's ready list (the order its eviction reads) ends as when every view asked: the program
// each view used last is the newest.
TEST_F(MeshDraw, TheViewsProgramsEndTheEffectCacheInTheOrderOfTheirLastUse) {
    MakeMesh(1, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* first = MakeView(0, &mFront, {0, 5});
    Draw({first});
    ASSERT_EQ(Draws(first, 0).size(), 1u);
    ASSERT_EQ(Draws(first, 5).size(), 1u);
    K3EffectCacheVariant* pre = Draws(first, 0)[0]->mpVariant;
    K3EffectCacheVariant* main = Draws(first, 5)[0]->mpVariant;
    ASSERT_NE(pre, main);
    // Made: a variant still being made is asked for by every view.
    ASSERT_EQ(K3EffectCache::WaitForEffect(pre), 0);
    ASSERT_EQ(K3EffectCache::WaitForEffect(main), 0);
    const auto preIsNewer = [&] {
        const std::vector<K3EffectCacheVariant*> ready = K3EffectCache::GetStateList(eVariantReady);
        const auto at = [&](K3EffectCacheVariant* v) { return std::find(ready.begin(), ready.end(), v) - ready.begin(); };
        EXPECT_LT(size_t(at(pre)), ready.size());
        EXPECT_LT(size_t(at(main)), ready.size());
        return at(pre) > at(main);
    };
    struct Case {
        std::initializer_list<int32_t> mFirstLists, mSecondLists;
        bool mbPreNewer;
    };
    // Each view draws its pre-pass before its main draw.
    const Case cases[] = {{{5}, {0, 5}, false}, {{0, 5}, {0}, true}, {{0}, {5}, false}, {{5}, {0}, true}};
    for (const Case& c : cases) {
        RenderView* a = MakeView(0, &mFront, c.mFirstLists);
        RenderView* b = MakeView(0, &mFront, c.mSecondLists);
        Draw({a, b});
        EXPECT_EQ(preIsNewer(), c.mbPreNewer);
        for (RenderView* view : {a, b})
            for (int32_t list : {0, 5})
                for (K3RenderInst* item : Draws(view, list))
                    EXPECT_EQ(item->mpVariant, list == 0 ? pre : main);
    }
}

// Each material's four blocks take 64-word steps of one buffer, material by material, and
// their CPU copies do not overlap.
TEST_F(MeshDraw, MaterialBlocksTakeWholeBlocksOfOneBuffer) {
    RenderObject_Mesh& mesh = MakeMesh(1, 0);
    mesh.mMaterials.push_back(std::make_unique<K3MaterialInstance>(*mesh.mMaterials[0]));
    const uint32_t counts[2][4] = {{10, 0, 70, 0}, {1, 64, 0, 3}};
    const uint32_t offsets[2][4] = {{0, 64, 64, 192}, {192, 256, 320, 320}};
    for (int32_t m = 0; m < 2; ++m)
        for (int32_t j = 0; j < 4; ++j)
            mesh.mMaterials[size_t(m)]->mBuffers[j].mScalarCount = counts[m][j];
    mesh.BuildMaterialParameterStorage();
    ASSERT_NE(mesh.mpMaterialParameters, nullptr);
    EXPECT_EQ(mesh.mpMaterialParameters->mSize, 384u);
    std::vector<std::pair<const float*, const float*>> ranges;
    for (int32_t m = 0; m < 2; ++m)
        for (int32_t j = 0; j < 4; ++j) {
            const K3MaterialInstance::ParameterBuffer& buffer = mesh.mMaterials[size_t(m)]->mBuffers[j];
            EXPECT_EQ(buffer.mScalarOffset, offsets[m][j]) << m << " " << j;
            EXPECT_EQ(buffer.mpData != nullptr, counts[m][j] != 0) << m << " " << j;
            if (buffer.mpData != nullptr)
                ranges.emplace_back(buffer.mpData, buffer.mpData + buffer.mScalarCount);
        }
    for (size_t a = 0; a < ranges.size(); ++a)
        for (size_t b = a + 1; b < ranges.size(); ++b)
            EXPECT_TRUE(ranges[a].second <= ranges[b].first || ranges[b].second <= ranges[a].first) << a << " " << b;
    mesh.mMaterials.pop_back();
}

}  // namespace meshdrawtest_materials

namespace meshdrawtest_skinning {

using namespace meshdrawtest;
using meshdrawtest_headless::MeshDraw;

// Each skinned batch's draw carries its own palette's bone block (three rows a bone); a batch
// that does not skin carries none.
TEST_F(MeshDraw, ASkinnedBatchDrawsWithItsPalettesBones) {
    RenderObject_Mesh& mesh = MakeMesh(3, 0);
    RenderObject_Mesh::MeshInstance& instance = mesh.mMeshInstanceList[0];
    K3MeshData& data = instance.mhD3DMesh.GetObject()->mMeshData;
    data.mFlags = Flags(0x1);
    // Palette 0 holds 40 joints, palette 1 one: their blocks tell them apart.
    const uint32_t kSmall = uint32_t(RenderObject_Mesh::BoneScalarCount(1));
    const uint32_t kLarge = uint32_t(RenderObject_Mesh::BoneScalarCount(40));
    for (int32_t bones : {40, 1}) {
        data.mBonePalettes.AddElement()->SetSize(bones);
        RenderObject_Mesh::BonePaletteInstance* palette = instance.mBonePalettes.AddElement();
        for (int32_t b = 0; b < bones; ++b)
            palette->mBoneIndices.AddElement(b);
    }
    const struct {
        uint32_t mUsage;  // bit 0: the batch skins
        int32_t mPalette;
        uint32_t mWords;  // 0: no bone block
    } cases[] = {{0x1, 1, kSmall}, {0x1, 0, kLarge}, {0x0, 0, 0}};
    DCArray<K3MeshBatch>& batches = data.mLODs[0].mBatches[0];
    for (int32_t i = 0; i < 3; ++i) {
        batches[i].mBatchUsage.mFlags = cases[i].mUsage;
        batches[i].mBonePaletteIndex = cases[i].mPalette;
    }
    mesh.SetUpPasses(2, 0);
    Aim(mFront, Vector3(0, 0, 10), Vector3(0, 0, 0));
    RenderView* view = MakeView(0, &mFront, {5});
    LinearHeap frameHeap(1 << 16);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(frameHeap, lists, 3, 0);
    MeshDrawContext context = Context();
    context.mpFrame = &frame;
    ViewList list({view});
    mesh.RenderWith(context, list.mList, ~uint64_t(0));

    const std::vector<K3RenderInst*> draws = Draws(view, 5);
    ASSERT_EQ(draws.size(), 3u);
    for (size_t i = 0; i < draws.size(); ++i) {
        const K3EffectParameterGroup* group = draws[i]->mpParameters != nullptr
                                                  ? draws[i]->mpParameters->FindGroup(RenderObject_Mesh::kSkinningParameter)
                                                  : nullptr;
        if (cases[i].mWords == 0) {
            EXPECT_EQ(group, nullptr) << i;
            continue;
        }
        K3EffectParameterEntry entry;
        ASSERT_TRUE(group != nullptr && group->FindEntry(RenderObject_Mesh::kSkinningParameter, &entry)) << i;
        ASSERT_NE(entry.mpObject, nullptr) << i;
        // On this device the block is a pooled buffer, which may be larger than asked.
        ASSERT_EQ(entry.mKind, eK3Parameter_Buffer) << i;
        const uint32_t words = static_cast<const K3EffectParameterBuffer*>(entry.mpObject)->mSize;
        EXPECT_GE(words, cases[i].mWords) << i;
        EXPECT_LT(words, cases[i].mWords == kSmall ? kLarge : 2 * kLarge) << i;
    }
    FrameResourcePool::ReturnFrameResources(lists);  // the frame's blocks
}

}  // namespace meshdrawtest_skinning
