// The shadow-map atlas: page sizes with the gutter, first fit and guillotine splits, formats
// kept apart, the page budget, and shadow maps of their own.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/lighting/shadow/ShadowAtlas.h"
#include "render/target/FrameRenderTargets.h"

namespace shadow_atlas_test {

constexpr int32_t kDepth24 = eRenderTargetUsage_ShadowMap24, kDepth16 = eRenderTargetUsage_ShadowMap16;

class ShadowAtlasTest : public testing::Test {
protected:
    LinearHeap mHeap{1 << 16};
    FrameRenderTargets mTargets{mHeap, 1280, 720, 1.0f};
};

void ExpectSlot(const ShadowMapSlot& slot, int32_t id, float u, float v, float su, float sv) {
    EXPECT_EQ(slot.mRenderTarget, id);
    EXPECT_FLOAT_EQ(slot.mUOffset, u);
    EXPECT_FLOAT_EQ(slot.mVOffset, v);
    EXPECT_FLOAT_EQ(slot.mUScale, su);
    EXPECT_FLOAT_EQ(slot.mVScale, sv);
}

TEST_F(ShadowAtlasTest, PagesAndPlacesInThem) {
    ShadowAtlas atlas(mHeap, 2048, 0, 2);
    const ShadowMapSlot first = atlas.Allocate(mTargets, 1024, 1024, kDepth24);
    ASSERT_TRUE(first.IsValid());
    ExpectSlot(first, first.mRenderTarget, 2.0f / 2048, 2.0f / 2048, 0.5f, 0.5f);
    RenderTargetDescription desc;
    ASSERT_TRUE(mTargets.Describe(first.mRenderTarget, &desc));
    EXPECT_EQ(desc.mWidth, 2048u);
    EXPECT_EQ(desc.mHeight, 2048u);
    EXPECT_EQ(desc.mUsage, kDepth24);
    EXPECT_EQ(desc.mClear.mDepth, 1.0f);

    // The first split leaves the right part whole (the leftovers are equal): the next map
    // goes to its right.
    const ShadowMapSlot second = atlas.Allocate(mTargets, 512, 512, kDepth24);
    ExpectSlot(second, first.mRenderTarget, (1028.0f + 2) / 2048, 2.0f / 2048, 0.25f, 0.25f);
    // Another format never shares the page.
    const ShadowMapSlot other = atlas.Allocate(mTargets, 256, 256, kDepth16);
    EXPECT_NE(other.mRenderTarget, first.mRenderTarget);
    EXPECT_EQ(atlas.GetPageCount(), 2);
    // Larger than the minimum page: a page of its size plus the gutter on both sides.
    const ShadowMapSlot big = atlas.Allocate(mTargets, 3000, 2500, kDepth24);
    ASSERT_TRUE(mTargets.Describe(big.mRenderTarget, &desc));
    EXPECT_EQ(desc.mWidth, 3004u);
    EXPECT_EQ(desc.mHeight, 2504u);
    ExpectSlot(big, big.mRenderTarget, 2.0f / 3004, 2.0f / 2504, 3000.0f / 3004, 2500.0f / 2504);
    EXPECT_EQ(atlas.GetPageCount(), 3);
}

TEST_F(ShadowAtlasTest, BudgetAndExactFits) {
    struct Case {
        const char* name;
        int32_t pageSize, gutter, request;
        int32_t fitting;  // maps of `request` that fit one page
    };
    for (const Case& c : {Case{"quarters", 1024, 0, 512, 4}, Case{"quarters with a gutter", 1024, 2, 508, 4},
                          Case{"one exact fit", 64, 0, 64, 1}}) {
        SCOPED_TRACE(c.name);
        ShadowAtlas atlas(mHeap, c.pageSize, 1, c.gutter);
        for (int32_t i = 0; i < c.fitting; ++i)
            EXPECT_TRUE(atlas.Allocate(mTargets, c.request, c.request, kDepth24).IsValid()) << i;
        // The page is full and no second one is allowed: the slot for no map.
        ExpectSlot(atlas.Allocate(mTargets, c.request, c.request, kDepth24), -1, 0, 0, 1, 1);
        EXPECT_EQ(atlas.GetPageCount(), 1);
        // A used rectangle goes to the spare list, and the next split takes it back.
        EXPECT_EQ(atlas.GetSpareRectCount(), 1);
    }
    // An exact fit leaves two empty free rectangles, which nothing can use.
    ShadowAtlas exact(mHeap, 64, 0, 0);
    ASSERT_TRUE(exact.Allocate(mTargets, 64, 64, kDepth24).IsValid());
    const ShadowAtlas::Page* page = exact.GetFirstPage();
    ASSERT_EQ(page->mFree.mCount, 2);
    for (const ShadowAtlas::Rect* r = page->mFree.mpHead; r != nullptr; r = r->mpNext)
        EXPECT_EQ(r->mWidth * r->mHeight, 0);
    EXPECT_TRUE(exact.Allocate(mTargets, 1, 1, kDepth24).IsValid());
    EXPECT_EQ(exact.GetPageCount(), 2);
}

TEST_F(ShadowAtlasTest, ShadowMapOfItsOwn) {
    const ShadowMapSlot slot = DeclareShadowMap(mTargets, 512, 256, kDepth16, 1, "4242");
    ASSERT_TRUE(slot.IsValid());
    ExpectSlot(slot, slot.mRenderTarget, 0, 0, 1, 1);
    EXPECT_STREQ(mTargets.GetDebugName(slot.mRenderTarget), "ShadowMap 4242");
    RenderTargetDescription desc;
    ASSERT_TRUE(mTargets.Describe(slot.mRenderTarget, &desc));
    EXPECT_EQ(desc.mWidth, 512u);
    EXPECT_EQ(desc.mHeight, 256u);
    EXPECT_EQ(desc.mUsage, kDepth16);
    ExpectSlot(DeclareShadowMap(mTargets, 0, 256, kDepth16, 1, "bad"), -1, 0, 0, 1, 1);
}

}  // namespace shadow_atlas_test
