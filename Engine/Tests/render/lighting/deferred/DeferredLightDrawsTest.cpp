// The deferred light draws: shapes of the apply draws, the tile quads, the light-group
// stencil states (one layout with the deferred shadow application), and the plan of a frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/deferred/DeferredLightDraws.h"
#include "render/lighting/shadow/LightTileView.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"
#include "render/target/FrameRenderTargets.h"

namespace deferred_light_draws_test {

using namespace shadow_tile_test;

// Gives the tests a 20 by 10 tile view of the test camera and a grid built from it. Results and
// entries come from mHeap and are not freed one by one; they stay valid until the fixture goes.
class DeferredLightDrawsTest : public testing::Test {
protected:
    void SetUp() override {
        // The render state tables are set up before any test builds or reads a state block.
        K3RenderStateBlock::InitTables();
        SetUpTileCamera(mCamera);
        ASSERT_TRUE(mView.Build(mHeap, 20, 10, mCamera));
        ASSERT_TRUE(mGrid.Init(mView));
    }
    // A result covering `tiles` whole tiles of row 5 at depths [20, 30].
    ShadowGridResult* Covering(int32_t tiles, float depthMin = 20.0f) {
        ShadowGridResult* result = mHeap.New<ShadowGridResult>();
        // EXPECT rather than ASSERT, because a fatal assertion can't return from a function that
        // has a result.
        EXPECT_TRUE(result->Init(mGrid, {0, 0, -1}));
        // The box is far wider and higher than a tile, so the tile's own edges bound the covered
        // area. With `tiles` at 0 nothing is merged and the result exists but is empty, which the
        // plan treats differently from having no result.
        for (int32_t c = 0; c < tiles; ++c)
            result->MergeTileBounds(TileSpaceBox{{-1000, -1000, depthMin}, {1000, 1000, 30}}, c, 5);
        return result;
    }

    // Declared first, so it outlives the view and grid that are built with it.
    LinearHeap mHeap{1 << 18};
    Camera mCamera;
    LightTileView mView;
    LightTileGrid mGrid;
};

TEST_F(DeferredLightDrawsTest, ApplyDrawShapesAndTileQuads) {
    struct Case {
        int32_t tiles, type, primitives, limit;
    };
    // Tiles are drawn as a triangle list of type 4, with two triangles and four vertices each: 6
    // tiles give 12 triangles and a highest vertex index of 6 * 4 - 1 = 23. No tiles give the
    // full-screen strip of type 5, whose limit is 4, not 3.
    for (const Case& c : {Case{6, 4, 12, 23}, Case{0, 5, 2, 4}, Case{1, 4, 2, 3}}) {
        const DeferredLightDrawShape shape = GetDeferredLightDrawShape(c.tiles);
        EXPECT_EQ(shape.mPrimitiveType, c.type) << c.tiles;
        EXPECT_EQ(shape.mPrimitiveCount, c.primitives) << c.tiles;
        EXPECT_EQ(shape.mVertexLimit, c.limit) << c.tiles;
    }
    ShadowGridResult* six = Covering(6);
    EXPECT_EQ(six->CountTilesInDepthRange(1, 100), 6);
    // Room for six quads of four corners, each corner five floats: x, y, depth, u, v.
    std::vector<float> vertices(6 * 20);
    ASSERT_EQ(WriteShadowTileQuads(vertices.data(), 6, *six, mCamera, 1, 100), 6);
    // The first quad: tile (0, 5), the whole tile, at the projected depth of 20.
    const float z = mCamera.GetDepthForDistance(20.0f);
    // A tile is 2 / 20 = 0.1 wide and 2 / 10 = 0.2 high in clip space. Rows count from the bottom,
    // so row 5 starts at y = -1 + 5 * 0.2 = 0 and ends at 0.2, while v runs the other way, from
    // 0.5 to 0.4. Corners go bottom left, top left, top right, bottom right.
    const float expected[20] = {-1, 0, z, 0, 0.5f, -1, 0.2f, z, 0, 0.4f, -0.9f, 0.2f, z, 0.05f, 0.4f, -0.9f, 0, z, 0.05f, 0.5f};
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(vertices[size_t(k)], expected[k], 1e-5f) << k;
    // A tile starting exactly at the far depth is counted and drawn.
    ShadowGridResult* edge = Covering(1, 30.0f);
    EXPECT_EQ(edge->CountTilesInDepthRange(1, 30), 1);
    EXPECT_EQ(WriteShadowTileQuads(vertices.data(), 1, *edge, mCamera, 1, 30), 1);
    // The tile's depths end at 30, before this range starts, so no quad is written although the
    // buffer has room.
    EXPECT_EQ(WriteShadowTileQuads(vertices.data(), 6, *edge, mCamera, 31, 100), 0);
}

TEST(DeferredLightStencil, GroupDrawsShareOneLayout) {
    K3RenderStateBlock::InitTables();
    EXPECT_EQ(GetGroupIdentifierReadMask(2), 0x1Cu);  // bits 2 to 4; bit 5 is static shadow
    // The mask runs from bit b to bit 4: b = 0 gives 1 + 2 + 4 + 8 + 16 = 0x1F, and b = 4 leaves
    // just 0x10.
    EXPECT_EQ(GetGroupIdentifierReadMask(0), 0x1Fu);
    EXPECT_EQ(GetGroupIdentifierReadMask(4), 0x10u);
    // What one marking draw is expected to set; the values that are the same for every draw are
    // checked in the loop instead.
    struct Draw {
        uint32_t func, readMask, ref, failOp;
    };
    struct Case {
        const char* name;
        std::vector<bool> member;
        int32_t stencilGroups;
        std::vector<Draw> draws;
        std::vector<uint32_t> codes = {};  // the groups' layer codes; none: by group index
    };
    // Groups below b have a bit each and share one draw, which passes where any of their bits is
    // set (func 5, masked reference 0). Other groups are numbered from 1 in the bits above and
    // need an equal test (func 2): group 3 with b = 2 is number 2, and 2 << 2 = 8 gives reference
    // 0x88. Only the first draw clears the scratch bit on failure (fail op 1); a later one keeps
    // it, or it would erase the marks made before.
    const Case cases[] = {
        {"groups 0 and 3 with b = 2", {true, false, false, true}, 2, {{5, 0x1, 0x80, 1}, {2, 0x1C, 0x88, 0}}},
        {"only group 3: the identifier draw clears", {false, false, false, true}, 2, {{2, 0x1C, 0x88, 1}}},
        {"groups 0 and 1 with b = 2", {true, true, false}, 2, {{5, 0x3, 0x80, 1}}},
        {"no group", {false, false}, 2, {}},
        {"groups 2 and 4 with b = 1", {false, false, true, false, true}, 1, {{2, 0x1E, 0x84, 1}, {2, 0x1E, 0x88, 0}}},
        // With layer codes the codes say the bits, not the group's place in the list.
        {"codes: groups 1 and 2 one-hot", {false, true, true}, 6, {{5, 0x6, 0x80, 1}}, {1, 2, 4}},
        {"codes: two groups sharing a layer", {true, true, false}, 6, {{5, 0x1, 0x80, 1}}, {1, 1, 2}},
        {"codes: a group without a code has no pixels", {true, false}, 6, {}, {0, 1}},
        {"codes: one-hot and identifiers", {true, false, false, false, false, true, true, true}, 4,
         {{5, 0x1, 0x80, 1}, {2, 0x10, 0x90, 0}}, {1, 2, 4, 8, 16, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder takes a plain bool array, which a std::vector<bool> can't supply because it
        // packs its bits.
        bool member[8] = {};
        for (size_t i = 0; i < c.member.size(); ++i)
            member[i] = c.member[i];
        K3RenderStateBlock states[8];
        // The 0 is the split depth, meaning no cascade split here; a null code pointer makes the
        // group's index decide its bits.
        const int32_t count = BuildLightGroupStencilStates(states, 8, member, int32_t(c.member.size()), c.stencilGroups, 0,
                                                           c.codes.empty() ? nullptr : c.codes.data());
        ASSERT_EQ(count, int32_t(c.draws.size()));
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(states[i].GetValue(eRSF_StencilFunc), c.draws[size_t(i)].func) << i;
            EXPECT_EQ(states[i].GetValue(eRSF_StencilReadMask), c.draws[size_t(i)].readMask) << i;
            EXPECT_EQ(states[i].GetValue(eRSF_StencilRef), c.draws[size_t(i)].ref) << i;
            EXPECT_EQ(states[i].GetValue(eRSF_StencilFailOp), c.draws[size_t(i)].failOp) << i;
            // Writes reach only the scratch bit 0x80, so the group bits that the tests read
            // survive the marking. Pass op 2 stores the reference, which has 0x80 set in every
            // draw.
            EXPECT_EQ(states[i].GetValue(eRSF_StencilWriteMask), 0x80u);
            EXPECT_EQ(states[i].GetValue(eRSF_StencilPassOp), 2u);
            EXPECT_EQ(states[i].GetValue(eRSF_ColorWriteMask), 0u);
        }
    }
    // A cascade's marking keeps to the pixels in front of its split.
    bool member[1] = {true};
    K3RenderStateBlock state;
    // Unlike the calls above, a split depth other than 0 turns the depth test on.
    ASSERT_EQ(BuildLightGroupStencilStates(&state, 1, member, 1, 1, 0.9f), 1);
    EXPECT_EQ(state.GetValue(eRSF_DepthTest), 1u);
    EXPECT_EQ(state.GetValue(eRSF_DepthFunc), 6u);
    // The second draw of a cascade clears the scratch bit where it passes.
    K3RenderStateBlock apply;
    InitShadowApplyState(apply);
    // Made from the apply state, so that it can pass on the pixels the apply draw covered. It
    // writes no colour, and its pass op is 1, which zeroes the scratch bit, where the marks use 2
    // to set it.
    const K3RenderStateBlock clearing = MakeStencilClearingState(apply);
    EXPECT_EQ(clearing.GetValue(eRSF_ColorWriteMask), 0u);
    EXPECT_EQ(clearing.GetValue(eRSF_StencilWriteMask), 0x80u);
    EXPECT_EQ(clearing.GetValue(eRSF_StencilPassOp), 1u);
    EXPECT_EQ(clearing.GetValue(eRSF_StencilReadMask), 0x80u);
}

// Global because the plan takes a plain function pointer that receives just the view. It outlives
// a test, so whoever uses it has to clear it or add its own views.
std::set<RenderView*> gViewsWithDraws;
bool ViewHasDraws(RenderView* view) { return gViewsWithDraws.count(view) != 0; }

TEST_F(DeferredLightDrawsTest, PlanSharesStencilDrawsPerLightAndDropsEmptyEntries) {
    RenderFrameGraph graph(mHeap, 1, nullptr);
    RenderScene* scene = graph.CreateScene(RenderSceneParams());
    DeferredLightFrame frame;
    frame.mCounter.Init();
    LightInstance* sun = reinterpret_cast<LightInstance*>(0x1000);  // only compared
    LightInstance* lamp = reinterpret_cast<LightInstance*>(0x2000);
    // The first three fields are the input of an entry, the last two what its plan should say.
    struct Row {
        LightInstance* light;
        bool viewDraws;
        int32_t tiles;
        bool draws, stencil;
    };
    // Three cascades of the sun, a lamp whose view got no caster draws, a lamp without tiles.
    const Row rows[] = {{sun, true, 6, true, true},  {sun, true, 2, true, false}, {sun, true, 1, true, false},
                        {lamp, false, 3, false, false}, {lamp, true, 0, false, false}};
    // Views left from an earlier test could share an address with a new one and count as drawn.
    gViewsWithDraws.clear();
    for (const Row& row : rows) {
        DeferredLightEntry* e = mHeap.New<DeferredLightEntry>();
        e->mpLight = row.light;
        e->mpShadowView = scene->CreateView(RenderViewParams());
        if (row.viewDraws)
            gViewsWithDraws.insert(e->mpShadowView);
        e->mpGridResult = Covering(row.tiles);
        // The range 1 to 100 holds the depths 20 to 30 of Covering, so every covered tile counts
        // and only the row's own values decide.
        e->mNearDepth = 1;
        e->mFarDepth = 100;
        frame.mShadowEntries.Append(e);
    }
    DeferredLightDrawPlan plans[8];
    int32_t drawn[2];
    // The return value counts the entries, dropped ones included, so that plans[i] belongs to the
    // i-th entry appended.
    ASSERT_EQ(PlanDeferredLightDraws(frame, &ViewHasDraws, plans, 8, drawn), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plans[i].mbDraws, rows[i].draws);
        // The sun's first entry carries the marks for all three. The lamp has none, since neither
        // of its entries draws: one has 3 tiles but no caster draws, the other caster draws but no
        // tile.
        EXPECT_EQ(plans[i].mbStencilDraws, rows[i].stencil);
        // Dropping an entry also switches its shadow view off, as nothing would read its map.
        EXPECT_EQ(plans[i].mpEntry->mpShadowView->mParams.mEnabled, rows[i].draws ? 1 : 0);
        if (rows[i].draws) {
            EXPECT_EQ(plans[i].mShape.mPrimitiveCount, 2 * rows[i].tiles);
        }
    }
    // Just the sun's three entries; one drawn light in list 0 is enough to make the separate clear
    // unnecessary.
    EXPECT_EQ(drawn[0], 3);
    EXPECT_FALSE(IsClearOcclusionNeeded(drawn));
    // An entry without a result draws the full-screen strip.
    DeferredLightFrame whole;
    whole.mCounter.Init();
    DeferredLightEntry* e = mHeap.New<DeferredLightEntry>();
    e->mpLight = sun;
    e->mpShadowView = scene->CreateView(RenderViewParams());
    // Still needed without a grid result, because an entry whose view has no draws is dropped
    // first.
    gViewsWithDraws.insert(e->mpShadowView);
    whole.mShadowEntries.Append(e);
    ASSERT_EQ(PlanDeferredLightDraws(whole, &ViewHasDraws, plans, 8, drawn), 1);
    EXPECT_TRUE(plans[0].mbDraws);
    // A missing result means the covered area is unknown and the whole screen is drawn, whereas
    // the lamp's empty result above meant there was nothing to draw.
    EXPECT_EQ(plans[0].mShape.mPrimitiveType, kDeferredLightTriangleStrip);
    EXPECT_EQ(plans[0].mShape.mPrimitiveCount, 2);
    // No list-0 light drew: the occlusion target is cleared by its own pass.
    DeferredLightFrame none;
    none.mCounter.Init();
    // `drawn` still holds the counts of the plan before, so the check below also requires the
    // planning of an empty frame to reset them.
    ASSERT_EQ(PlanDeferredLightDraws(none, &ViewHasDraws, plans, 8, drawn), 0);
    EXPECT_TRUE(IsClearOcclusionNeeded(drawn));
}

}  // namespace deferred_light_draws_test

namespace deferred_light_draws_test {

// Reads the order of passes back from the game view's item list, once for each mode, with two
// shadow entries in list 0.
TEST_F(DeferredLightDrawsTest, PassesOfTheLightsInTheGameView) {
    for (bool occlusion : {true, false}) {
        SCOPED_TRACE(occlusion ? "occlusion mode" : "straight into the HDR buffer");
        RenderFrameGraph graph(mHeap, 1, nullptr);
        FrameRenderTargets targets(mHeap, 1280, 720, 1.0f);
        RenderScene* scene = graph.CreateScene(RenderSceneParams());
        DeferredLightFrame frame;
        EXPECT_FALSE(AddDeferredLightPasses(targets, frame, 0, occlusion));  // no view yet
        frame.mpView = graph.CreateView(scene, RenderViewParams());
        // Made directly in the scene and not yet linked to the game view; placing them is left to
        // AddDeferredLightPasses.
        RenderView* shadowViews[2] = {scene->CreateView(RenderViewParams()), scene->CreateView(RenderViewParams())};
        for (RenderView* shadowView : shadowViews) {
            DeferredLightEntry* e = mHeap.New<DeferredLightEntry>();
            e->mpShadowView = shadowView;
            frame.mShadowEntries.Append(e);
        }
        ASSERT_TRUE(AddDeferredLightPasses(targets, frame, 0, occlusion));
        // This list has no entries. The call still succeeds, and the item lists below show that it
        // adds no pass of its own.
        ASSERT_TRUE(AddDeferredLightPasses(targets, frame, 1, occlusion));
        std::vector<std::string> items;
        for (RenderViewItem* item = frame.mpView->mpFirstItem; item != nullptr; item = item->mpNext) {
            // The kind has to be checked before the cast: kind 1 is a link to a nested view, and
            // the other items in this list are passes.
            if (item->mItemKind == 1) {
                const RenderView* nested = static_cast<RenderViewLink*>(item)->mpView;
                items.push_back(nested == shadowViews[0]   ? "shadow 0"
                                : nested == shadowViews[1] ? "shadow 1"
                                                           : nested->GetName());
            }
            else
                items.push_back(static_cast<RenderPass*>(item)->GetName());
        }
        if (occlusion) {
            // Each shadow view sits right before the pass that applies it, so a map is finished
            // before it is read and before the next entry's view is drawn.
            EXPECT_EQ(items, (std::vector<std::string>{"Clear occlusion", "Deferred Light Depth", "shadow 0",
                                                       "Apply Deferred Light 0", "shadow 1", "Apply Deferred Light 0"}));
            EXPECT_EQ(frame.mpClearOcclusionPass->mParams.mClearColorFlag, 1);
            EXPECT_EQ(frame.mShadowEntries.mpFirst->mpApplyPass->mParams.mTargets.mColor[0].mID, 10);
        } else {
            // Here the shadow views are not nested in the game view. They are moved to the front
            // of the frame's views instead, each ahead of the one moved before it, so both maps
            // are drawn before the game view starts.
            EXPECT_EQ(items, (std::vector<std::string>{"Deferred Light Depth", "Apply Deferred Light 0",
                                                       "Apply Deferred Light 0"}));
            EXPECT_EQ(frame.mpClearOcclusionPass, nullptr);
            // The latest entry's shadow view ends up first in the frame.
            EXPECT_EQ(graph.GetFirstView(), shadowViews[1]);
            // The apply passes write target 1 in this mode, where occlusion mode gave them target
            // 10.
            EXPECT_EQ(frame.mShadowEntries.mpFirst->mpApplyPass->mParams.mTargets.mColor[0].mID, 1);
        }
    }
}

}  // namespace deferred_light_draws_test
