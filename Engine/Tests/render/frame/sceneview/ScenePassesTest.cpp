// Scene passes: one pass per view with clear passes before the further views, the named
// passes' targets and clears, sub-view passes, and the full view's pass order per technique
// level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "render/target/FrameRenderTargets.h"

namespace scene_passes_test {

// Checks how scene passes are laid out in a frame graph: which views get them, in what order, with
// which targets and clears. Tests that need a graph build a Frame, let AddNamedScenePass or
// AddFullViewPasses fill its views, then walk the linked item lists and compare them with expected
// values. The target and order tables ask GetScenePassDesc and ListFullViewPasses directly, with
// no graph. No pass is executed, so what is checked is the declared state. Passes pile up in a
// view from call to call, so the counts expected within a test depend on the calls before them.
struct Frame {
    // Must stay the first member: mUses and mGraph take it in their initialisers, and members are
    // constructed in the order they are declared.
    LinearHeap mHeap{64 * 1024};
    FrameRenderTargets mUses{mHeap, 1280, 720, 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = nullptr;
    ScenePassContext mContext;

    Frame() {
        K3EffectParameterTables::Initialize();
        mGraph.SetGameViewSize(1280, 720);
        mpScene = mGraph.CreateEmptyScene();
        // Points into this same Frame, so a copy of a Frame would still refer to the mUses of the
        // one it was copied from.
        mContext.mpUses = &mUses;
    }
    RenderView* View() { return mGraph.CreateView(mpScene, RenderViewParams()); }
};

// Collects the passes that sit directly in the view, in list order. Links to sub-views are
// skipped, so an empty result does not mean an empty view.
std::vector<RenderPass*> PassesOf(const RenderView* view) {
    std::vector<RenderPass*> passes;
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0) passes.push_back(static_cast<RenderPass*>(item));
    return passes;
}

// True when at least one of colour, depth and stencil is cleared. A false result therefore rules
// out all three, but a true one does not prove a full clear; a test that needs that checks each
// flag.
bool Clears(const RenderPass* pass) {
    return pass->mParams.mClearColorFlag || pass->mParams.mClearDepthFlag || pass->mParams.mClearStencilFlag;
}

TEST(ScenePasses, FurtherViewsGetAClearPassFirst) {
    Frame f;
    RenderView* views[3] = {f.View(), f.View(), f.View()};
    RenderPass* last = AddNamedScenePass(eScenePass_GBufferSimple, views, 3, f.mContext, false);
    ASSERT_NE(last, nullptr);
    const std::vector<RenderPass*> first = PassesOf(views[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_STREQ(first[0]->GetName(), "Scene \"GBuffer_Simple\"");
    EXPECT_TRUE(Clears(first[0]));  // clears in its first pass
    EXPECT_EQ(first[0]->mParams.mKind, 0);
    for (int v = 1; v < 3; ++v) {
        const std::vector<RenderPass*> passes = PassesOf(views[v]);
        ASSERT_EQ(passes.size(), 2u) << v;
        EXPECT_STREQ(passes[0]->GetName(), "Scene Clear \"GBuffer_Simple\"");
        EXPECT_EQ(passes[0]->mParams.mKind, 2);
        EXPECT_TRUE(passes[0]->mParams.mClearColorFlag && passes[0]->mParams.mClearDepthFlag &&
                    passes[0]->mParams.mClearStencilFlag);
        EXPECT_FALSE(Clears(passes[1]));
        // The view must hand out the named pass and not the clear pass in front of it, since draws
        // are added to whatever GetPass returns.
        EXPECT_EQ(views[v]->GetPass(eScenePass_GBufferSimple), passes[1]);
    }
    EXPECT_EQ(last, PassesOf(views[2])[1]);

    // A pass that clears but not in its first pass leaves the first view uncleared.
    AddNamedScenePass(eScenePass_SSS, views, 2, f.mContext, true);
    EXPECT_FALSE(Clears(PassesOf(views[0]).back()));
    // Four is the clear pass and GBuffer_Simple from the first call plus a clear pass and SSS from
    // this one.
    EXPECT_EQ(PassesOf(views[1]).size(), 4u);
    EXPECT_EQ(views[0]->GetPass(eScenePass_SSS)->mParams.mKind, 1);

    EXPECT_EQ(AddNamedScenePass(eScenePass_MainAlpha, views, 0, f.mContext, false), nullptr);
}

TEST(ScenePasses, LinesGoIntoASubView) {
    Frame f;
    RenderView* views[1] = {f.View()};
    // Quality 4 selects colour target 43 below; the Main_Lines row of NamedPassTargets, which
    // leaves the quality at its default, expects 41.
    f.mContext.mNPRMSAAQuality = 4;
    RenderPass* pass = AddNamedScenePass(eScenePass_MainLines, views, 1, f.mContext, false);
    ASSERT_NE(pass, nullptr);
    EXPECT_TRUE(PassesOf(views[0]).empty());
    ASSERT_NE(views[0]->mpFirstItem, nullptr);
    EXPECT_EQ(views[0]->mpFirstItem->mItemKind, 1);
    EXPECT_NE(pass->mpView, views[0]);
    EXPECT_EQ(pass->mParams.mTargets.mColor[0].mID, 43);
    EXPECT_EQ(pass->mParams.mKind, 0);

    // For three views, three sub-views of the first view (each after the one before), so the
    // lines of every view are drawn before the first view resolves them; the other views get
    // none.
    Frame g;
    RenderView* three[3] = {g.View(), g.View(), g.View()};
    RenderPass* lastPass = AddNamedScenePass(eScenePass_MainLines, three, 3, g.mContext, false);
    ASSERT_NE(lastPass, nullptr);
    std::vector<RenderView*> subViews;
    for (RenderViewItem* item = three[0]->mpFirstItem; item != nullptr; item = item->mpNext) {
        // Guards the cast below: only items of kind 1 are links, and a pass read as a link would
        // give a bad pointer.
        ASSERT_EQ(item->mItemKind, 1);
        subViews.push_back(static_cast<RenderViewLink*>(item)->mpView);
    }
    ASSERT_EQ(subViews.size(), 3u);
    // The returned pass belongs to the last sub-view, just as the plain case above returns the
    // pass of the last view.
    EXPECT_EQ(lastPass->mpView, subViews[2]);
    EXPECT_EQ(PassesOf(subViews[0]).size(), 1u);
    EXPECT_EQ(PassesOf(subViews[1]).size(), 2u);  // "Scene Clear", then the pass
    EXPECT_EQ(three[1]->mpFirstItem, nullptr);
    EXPECT_EQ(three[2]->mpFirstItem, nullptr);
}

// The targets the full view's passes read are kept in use until the reading pass has run.
TEST(ScenePasses, FullViewPassesDeclareTheTargetsTheyRead) {
    // The ids a pass named `name` of the view or of its sub-views keeps in use.
    const auto reads = [](const RenderView* view, const char* name) {
        std::vector<int32_t> ids;
        // Searches the view and the sub-views linked directly from it, because Main_Lines sits in
        // a sub-view. Links inside those sub-views are not followed.
        std::vector<const RenderView*> owners{view};
        for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
            if (item->mItemKind == 1) owners.push_back(static_cast<RenderViewLink*>(item)->mpView);
        // Ids are gathered in release-list order, so the expected vectors are sensitive to order.
        // A pass that is absent and a pass that keeps nothing both give an empty list.
        for (const RenderView* owner : owners)
            for (const RenderPass* pass : PassesOf(owner))
                if (std::string(pass->GetName()) == name)
                    for (const auto* n = pass->mReleaseList.mpHead; n != nullptr; n = n->mpNext) ids.push_back(n->mID);
        return ids;
    };
    struct Case {
        bool mbFlagZero, mbParticles, mbLines;
        std::vector<int32_t> mLines, mAlpha;
    };
    // Main_Alpha keeps 7 when either reader flag is set, and 8 as well once lines are on.
    // Main_Lines keeps targets only in the row with flag-zero objects: particles with lines leave
    // its list empty.
    const Case cases[] = {
        {false, false, false, {}, {}},
        {true, false, false, {}, {7}},
        {true, false, true, {7, 8, 3}, {7, 8}},
        {false, true, true, {}, {7, 8}},
        {false, true, false, {}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mbFlagZero << c.mbParticles << c.mbLines);
        // A new Frame for each row, so that passes and use counts from the row before cannot add
        // to this one.
        Frame f;
        RenderView* views[1] = {f.View()};
        FullViewSettings settings;
        settings.mTechniqueLevel = 1;
        // Needed in every row: without it there is no Downsampled pass, and the check for target
        // 14 would find an empty list.
        settings.mbLowResAlpha = true;
        settings.mbNPRLines = c.mbLines;
        settings.mbFlagZeroObjects = c.mbFlagZero;
        settings.mbParticleLinearDepth = c.mbParticles;
        AddFullViewPasses(settings, views, 1, f.mContext);
        EXPECT_EQ(reads(views[0], "Scene \"Main_Shadows\""), (std::vector<int32_t>{10, 11}));
        EXPECT_EQ(reads(views[0], "Scene \"Main_PostShadows\""), (std::vector<int32_t>{11}));
        EXPECT_EQ(reads(views[0], "Scene \"Downsampled\""), (std::vector<int32_t>{14}));
        EXPECT_EQ(reads(views[0], "Scene \"Main_Lines\""), c.mLines);
        EXPECT_EQ(reads(views[0], "Scene \"Main_Alpha\""), c.mAlpha);
        EXPECT_EQ(f.mUses.GetUseCount(14), 1);
    }
}

TEST(ScenePasses, NamedPassTargets) {
    struct Case {
        int32_t kind;
        int32_t level;
        bool brush;
        bool linearDepth;
        int32_t colour[3];
        int32_t depth;
    };
    // The G-buffer rows show that slots are filled without gaps: brush adds 5, linear depth off
    // adds 7, so both give {4, 5, 7}, while 7 alone moves up to the second slot as {4, 7, -1}.
    const Case cases[] = {
        {eScenePass_GBuffer, 0, false, true, {4, -1, -1}, 3},
        {eScenePass_GBuffer, 0, true, false, {4, 5, 7}, 3},
        {eScenePass_GBuffer, 3, false, false, {4, 7, -1}, 3},
        {eScenePass_GBufferSimple, 1, true, true, {1, 5, -1}, 3},
        {eScenePass_MainShadows, 0, true, true, {1, -1, -1}, 3},  // no brush target at level 0
        {eScenePass_MainAlpha, 2, false, true, {1, -1, -1}, 3},
        {eScenePass_Downsampled, 1, false, true, {12, -1, -1}, -1},
        {eScenePass_Glow, 1, false, true, {4, -1, -1}, 3},
        {eScenePass_Velocity, 0, false, true, {6, -1, -1}, 3},
        {eScenePass_ForceLinearDepth, 1, false, true, {8, -1, -1}, 3},
        {eScenePass_MainLines, 1, false, true, {41, -1, -1}, -1},
        {eScenePass_LinesCSGBuffer, 0, false, true, {-1, -1, -1}, 3},
        {eScenePass_AfterPostEffects, 1, false, true, {0, -1, -1}, 3},
    };
    for (const Case& c : cases) {
        ScenePassContext context;
        context.mTechniqueLevel = c.level;
        context.mbBrushActive = c.brush;
        context.mbLinearDepth = c.linearDepth;
        // The third argument is the full path, which levels 0 and 3 take;
        // SceneFrameTestGame::Level uses the same rule.
        const ScenePassDesc desc = GetScenePassDesc(c.kind, context, c.level == 0 || c.level == 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(desc.mTargets.mColor[i].mID, c.colour[i]) << c.kind << " " << i;
        EXPECT_EQ(desc.mTargets.mColor[3].mID, -1);
        EXPECT_EQ(desc.mTargets.mDepth.mID, c.depth) << c.kind;
    }
    ScenePassContext context;
    // With the fourth argument set, the late pass names neither a colour nor a depth target and
    // uses the game view's port instead.
    const ScenePassDesc direct = GetScenePassDesc(eScenePass_AfterPostEffectsLate, context, false, true);
    EXPECT_EQ(direct.mTargets.mColor[0].mID, -1);
    EXPECT_EQ(direct.mTargets.mDepth.mID, -1);
    EXPECT_TRUE(direct.mbGameViewPort);
    // Main_Shadows clears colour only on the full path, where GBuffer draws into target 4. Off
    // that path GBuffer_Simple has already drawn into target 1.
    EXPECT_TRUE(GetScenePassDesc(eScenePass_MainShadows, context, true).mbClearColor);
    EXPECT_FALSE(GetScenePassDesc(eScenePass_MainShadows, context, false).mbClearColor);
    EXPECT_TRUE(GetScenePassDesc(eScenePass_Glow, context, false).mbClearColor);
    // Set only now, because the checks above rely on the context's default level.
    context.mTechniqueLevel = 0;
    EXPECT_FALSE(GetScenePassDesc(eScenePass_Glow, context, true).mbClearColor);
}

std::string PassList(const FullViewSettings& settings) {
    // Only the first `count` entries are written, and the rest stay uninitialised, so the loop
    // must not run to the array's size.
    int32_t kinds[kMaxFullViewPasses];
    const int32_t count = ListFullViewPasses(settings, kinds);
    std::string names;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) names += " ";
        names += GetScenePassName(kinds[i]);
        // Both after-post-effects passes have the same name; the suffix lets the expected strings
        // tell which one comes last.
        if (kinds[i] == eScenePass_AfterPostEffectsLate) names += "8";
    }
    return names;
}

TEST(ScenePasses, FullViewOrderPerLevel) {
    FullViewSettings all;
    all.mbGlow = all.mbMotionBlur = all.mbLowResAlpha = all.mbNPRLines = all.mbLinearDepthPasses = true;
    FullViewSettings none;
    struct Case {
        int32_t level;
        const FullViewSettings* settings;
        const char* passes;
    };
    // Some passes follow the level and others the settings: SSS appears at level 0 even with
    // everything off, while Velocity needs level 0 and its setting. Glow also moves, from after
    // Main_Alpha at level 2 to straight after GBuffer at levels 0 and 3.
    const Case cases[] = {
        {1, &none, "GBuffer_Simple Main_Shadows Main_PostShadows Main_Alpha Main_AfterPostEffects Main_AfterPostEffects8"},
        {2, &none, "GBuffer_Simple Main_Shadows Main_PostShadows Main_Alpha Main_AfterPostEffects Main_AfterPostEffects8"},
        {2, &all,
         "ForceLinearDepth GBuffer_Simple Main_Shadows Main_PostShadows Main_Lines Main_Alpha Glow Downsampled "
         "Main_AfterPostEffects Main_AfterPostEffects8"},
        {0, &none, "GBuffer SSS Main_Shadows Main_PostShadows Main_Alpha Main_AfterPostEffects Main_AfterPostEffects8"},
        {0, &all,
         "LinesCS_GBuffer ForceLinearDepth GBuffer Glow Velocity SSS Main_Shadows Main_PostShadows Main_Lines "
         "Main_Alpha Downsampled Main_AfterPostEffects Main_AfterPostEffects8"},
        {3, &all,
         "LinesCS_GBuffer ForceLinearDepth GBuffer Glow Main_Shadows Main_PostShadows Main_Lines Main_Alpha "
         "Downsampled Main_AfterPostEffects Main_AfterPostEffects8"},
    };
    for (const Case& c : cases) {
        // A copy, since several rows share `all` or `none` and each needs its own level.
        FullViewSettings settings = *c.settings;
        settings.mTechniqueLevel = c.level;
        EXPECT_EQ(PassList(settings), c.passes) << "level " << c.level;
    }
}

TEST(ScenePasses, FullViewIntoSeveralViews) {
    Frame f;
    RenderView* views[2] = {f.View(), f.View()};
    FullViewSettings settings;
    settings.mTechniqueLevel = 1;
    // The result counts the passes of the list, not the passes created: it is 6, although the two
    // views hold 6 + 7 = 13 with the extra clear pass.
    EXPECT_EQ(AddFullViewPasses(settings, views, 2, f.mContext), 6);
    EXPECT_EQ(PassesOf(views[0]).size(), 6u);
    // The second view clears before the passes that clear: GBuffer_Simple and nothing else at
    // level 1 (Main_Shadows clears only on the full path).
    EXPECT_EQ(PassesOf(views[1]).size(), 7u);
}

}  // namespace scene_passes_test
