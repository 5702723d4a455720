// The stencil marks of a light's deferred shadow: one mask draw for its groups with bits of
// their own, one identifier draw per group without, each a copy of the template.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/draw/K3RenderInst.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/deferred/StencilMaskDraws.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"

TEST(StencilMaskDraws, BitsGiveOneMaskDrawIdentifiersOneDrawEach) {
    struct Mark {
        uint32_t mFunc, mReadMask, mRef, mFailOp;
    };
    const struct {
        int32_t mOneHot;      // groups 0 .. mOneHot - 1 have bits of their own
        uint32_t mGroupMask;  // the light's groups
        std::vector<Mark> mMarks;
    } cases[] = {
        {5, 0x1Fu, {{5, 0x1F, 0x80, 1}}},                           // all bits: one mask, no identifier
        {2, 0x3u, {{5, 0x3, 0x80, 1}}},                             // groups 0 and 1 by their bits
        {2, 0x4u, {{2, 0x1C, 0x84, 1}}},                            // group 2 is identifier 1: first clears
        {2, 0xDu, {{5, 0x1, 0x80, 1}, {2, 0x1C, 0x84, 0}, {2, 0x1C, 0x88, 0}}},  // bit, then two identifiers
        {0, 0x20u, {{2, 0x1F, 0x86, 1}}},                           // no bits: group 5 is identifier 6
        {2, 0x40u, {}},                                             // no group of the six
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "one-hot " << c.mOneHot << " groups " << c.mGroupMask);
        LinearHeap heap(64 * 1024);
        FrameRenderTargets uses(heap, 64, 64, 1.0f);
        RenderFrameGraph graph(heap, 1, nullptr);
        RenderView* view = graph.CreateView(graph.CreateScene(RenderSceneParams()), RenderViewParams());
        ASSERT_NE(view, nullptr);
        RenderPass* pass = view->AddPass(RenderPassParams(), uses);
        ASSERT_NE(pass, nullptr);
        FrameLightingData record(3);
        record.mShadowOneHotCount = c.mOneHot;
        for (int32_t g = 0; g < FrameLightingData::kLocalGroupCount; ++g) {
            FrameLightingData::Group& group = record.GetGroup(g);
            group.mShadowGroupIndex = g;
            group.mShadowStencilCode = g < c.mOneHot ? 1 << g : (g - c.mOneHot + 1) << c.mOneHot;
        }
        K3RenderInst templ;
        templ.mSortKey = 40;
        templ.mRenderState = K3RenderStateBlock::GetDefault();
        templ.mRenderState.SetValue(eRSF_DepthTest, 1);
        EXPECT_EQ(AddStencilMaskDraws(record, *pass, templ, c.mGroupMask), 40u + c.mMarks.size());
        std::vector<const K3RenderInst*> items;
        for (const K3RenderInst* item = pass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext)
            items.push_back(item);
        // Drawn in sort-key order.
        std::sort(items.begin(), items.end(),
                  [](const K3RenderInst* a, const K3RenderInst* b) { return a->mSortKey < b->mSortKey; });
        ASSERT_EQ(items.size(), c.mMarks.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const K3RenderStateBlock& s = items[i]->mRenderState;
            EXPECT_EQ(items[i]->mSortKey, 40u + i);
            EXPECT_EQ(s.GetValue(eRSF_DepthTest), 1u);  // the template's
            EXPECT_EQ(s.GetValue(eRSF_ColorWriteMask), 0u);
            EXPECT_EQ(s.GetValue(eRSF_DepthWrite), 0u);
            EXPECT_EQ(s.GetValue(eRSF_StencilFunc), c.mMarks[i].mFunc);
            EXPECT_EQ(s.GetValue(eRSF_StencilReadMask), c.mMarks[i].mReadMask);
            EXPECT_EQ(s.GetValue(eRSF_StencilRef), c.mMarks[i].mRef);
            EXPECT_EQ(s.GetValue(eRSF_StencilWriteMask), 0x80u);
            EXPECT_EQ(s.GetValue(eRSF_StencilPassOp), 2u);
            EXPECT_EQ(s.GetValue(eRSF_StencilFailOp), c.mMarks[i].mFailOp);
            EXPECT_EQ(s.GetValue(eRSF_StencilDepthFailOp), c.mMarks[i].mFailOp);
        }
    }
}
