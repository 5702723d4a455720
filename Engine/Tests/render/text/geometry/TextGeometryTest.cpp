// Text geometry on a headless device: the draw items a chunk and a group become (effects,
// index ranges, the glyphs the typing has reached), the background plate, and the deletion
// callbacks a chunk keeps on its textures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawItemSupport.h"
#include "render/screen/DrawTestSupport.h"
#include "render/draw/K3SortKey.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/geometry/TextDrawParams.h"
#include "render/text/geometry/TextGeometry.h"
#include "render/text/geometry/TextGeometryGroup.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Camera.h"

namespace textgeometrytest {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 144;

struct CountingCallback final : TextGeometry::IDeletedCallback {
    void OnTextureDeleted() override { ++mCalls; }
    int32_t mCalls = 0;
};

class TextGeometryDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        mCamera.SetOrthographic(0.0f, float(kWidth), 0.0f, float(kHeight), 0.0f, 100.0f);
    }
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // A cached test font with `pages` created 64 x 64 pages.
    Handle<Font> MakeFont(const char* name, int32_t pages, bool distanceField) {
        Font* font = texttest::MakeTestFont(10.0f, 8.0f, pages, distanceField);
        for (int32_t i = 0; i < pages; ++i) {
            K3TextureCreateDesc desc;
            desc.mSurfaceFormat = eSurface_RGBA8;
            desc.mWidth = 64;
            desc.mHeight = 64;
            EXPECT_TRUE(font->mTexturePages[i].Create(desc));
        }
        return texttest::Cached(font, name);
    }

    // A chunk of `glyphs` glyphs of `font`, glyph i on page pageOf(i), with a shadow when asked.
    std::unique_ptr<TextGeometry> MakeChunk(RenderFrame* frame, const Handle<Font>& font, int32_t glyphs, bool shadow,
                                            int32_t (*pageOf)(int32_t), TextGeometry::IDeletedCallback* callback) {
        auto chunk = std::make_unique<TextGeometry>(glyphs, callback);
        GlyphQuadCollector* collector = chunk->GetCollector(glyphs);
        EXPECT_EQ(chunk->GetCollector(glyphs), collector);
        Font* object = font.GetObject();
        const Color white(1.0f, 1.0f, 1.0f, 1.0f);
        for (int32_t i = 0; i < glyphs; ++i) {
            const K3Texture* page = &object->mTexturePages[pageOf(i)];
            collector->AddGlyph(i, page, object->GetGlyph('a'), font, float(i) * 6.0f, 0.0f, 0.0f, white,
                                shadow ? 1.0f : 0.0f, Color(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
        }
        chunk->Finish(frame);
        return chunk;
    }

    TextDrawParams Params(int32_t visible) const {
        TextDrawParams params;
        params.mScale = Vector3(1.0f, 1.0f, 1.0f);
        params.mAlphaMultiply = 1.0f;
        params.mBackgroundAlphaMultiply = 1.0f;
        params.mBackgroundColor = Color(0.5f, 0.0f, 0.0f, 1.0f);
        params.mEndGlyph = visible;
        return params;
    }

    K3EffectCacheVariant* Program(drawtest::DrawFrame& frame, int32_t type, uint32_t features) const {
        const uint32_t words[2] = {features, 0};
        return drawsupport::FindProgram(drawsupport::ContextOf(*frame.mpView), type, words, 0, 1, 0);
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Camera mCamera;
};

int32_t AllOnPageZero(int32_t) { return 0; }
int32_t AlternatePages(int32_t i) { return i % 2; }

}  // namespace textgeometrytest

using textgeometrytest::TextGeometryDraw;

// A shadowed chunk draws its shadow ranges first with the alpha-only effect, then the glyphs
// with the textured effect (both with the vertex colour); a distance-field font draws both
// passes with "SceneText". Index ranges run on from pass to pass, one range per texture.
TEST_F(TextGeometryDraw, ShadowsFirstWithTheirEffects) {
    using namespace textgeometrytest;
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    for (bool distanceField : {false, true}) {
        frame.mpPass->mDraws = PassItemLists{};
        const Handle<Font> font = MakeFont(distanceField ? "sdf.font" : "bitmap.font", 2, distanceField);
        auto chunk = MakeChunk(frame.mpFrame, font, 4, true, AlternatePages, nullptr);
        EXPECT_EQ(chunk->GetVertexCount(), 32);
        EXPECT_EQ(chunk->GetWrittenVertexCount(), 32);
        ASSERT_EQ(chunk->GetShadowRanges().size(), 2u);
        ASSERT_EQ(chunk->GetMainRanges().size(), 2u);
        int32_t counter = 1;
        chunk->Draw(*frame.mpView, Params(4), K3EffectParameters(), counter);
        EXPECT_EQ(counter, 5);
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(items.size(), 4u);
        K3EffectCacheVariant* shadow = Program(frame, distanceField ? 71 : 72, 0x40);
        K3EffectCacheVariant* main = Program(frame, distanceField ? 71 : 4, 0x40);
        ASSERT_NE(shadow, nullptr);
        ASSERT_NE(main, nullptr);
        const uint32_t firsts[4] = {0, 12, 24, 36};
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i]->mpVariant, i < 2 ? shadow : main);
            EXPECT_EQ(items[i]->mFirst, firsts[i]);
            EXPECT_EQ(items[i]->mPrimitiveCount, 4u);
            EXPECT_EQ(items[i]->mVertexCount, 32u);
            EXPECT_EQ(items[i]->mpVertexState, chunk->GetVertexState());
            EXPECT_EQ(items[i]->mSortKey, MakeSortKeyNoDepth(2, 0, int32_t(i) + 1));
        }
    }
}

// The group shows the page's visible glyphs across its chunks: 10 over chunks of 6 and 8 are
// 6 and 4; a range only draws the visible slots of its own texture; nothing visible, nothing
// drawn.
TEST_F(TextGeometryDraw, TypingReachesAcrossChunks) {
    using namespace textgeometrytest;
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    const Handle<Font> font = MakeFont("typing.font", 2, false);
    struct Case {
        int32_t mVisible;
        std::vector<uint32_t> mPrimitives;  // per item, in order
    };
    const Case cases[] = {
        {10, {12, 8}},
        {14, {12, 16}},
        {3, {6}},
        {0, {}},
        {-5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mVisible);
        frame.mpPass->mDraws = PassItemLists{};
        TextGeometryGroup group(0.0f, 0.0f, 0.0f, 0.0f, 0x1);
        group.AddGeometry(MakeChunk(frame.mpFrame, font, 6, false, AllOnPageZero, nullptr).release());
        group.AddGeometry(MakeChunk(frame.mpFrame, font, 8, false, AllOnPageZero, nullptr).release());
        group.SetBounds(frame.mpFrame, 0.0f, 84.0f, -10.0f, 0.0f);
        group.Draw(*frame.mpView, &mCamera, Params(c.mVisible));
        std::vector<uint32_t> primitives;
        for (K3RenderInst* item : frame.Items())
            primitives.push_back(item->mPrimitiveCount);
        EXPECT_EQ(primitives, c.mPrimitives);
    }
    // Alternating pages: of 5 visible glyphs, 3 lie on page 0 and 2 on page 1. The pages'
    // ranges follow the order of their textures in memory, so either may come first: each
    // page holds four quads, and the second range starts behind the first one's.
    frame.mpPass->mDraws = PassItemLists{};
    auto chunk = MakeChunk(frame.mpFrame, font, 8, false, AlternatePages, nullptr);
    int32_t counter = 0;
    chunk->Draw(*frame.mpView, Params(5), K3EffectParameters(), counter);
    const std::vector<K3RenderInst*> items = frame.Items();
    ASSERT_EQ(items.size(), 2u);
    const bool pageZeroFirst = items[0]->mPrimitiveCount == 6u;
    const K3RenderInst* pageZero = items[pageZeroFirst ? 0 : 1];
    const K3RenderInst* pageOne = items[pageZeroFirst ? 1 : 0];
    EXPECT_EQ(pageZero->mPrimitiveCount, 6u);
    EXPECT_EQ(pageOne->mPrimitiveCount, 4u);
    EXPECT_EQ(items[0]->mFirst, 0u);
    EXPECT_EQ(items[1]->mFirst, 24u);
}

// The plate: minimum width and height by alignment, the 12 vertices around the box with the
// extrude margins, the bounds taking the margins in, and one "SceneSimple" item of 14
// triangles drawn before the glyphs.
TEST_F(TextGeometryDraw, BackgroundPlate) {
    using namespace textgeometrytest;
    struct Case {
        const char* mName;
        uint32_t mFlags;
        float mBox[4];       // minX, maxX, minY, maxY given
        float mExpected[4];  // bounds min x, max x, min y, max y
    };
    const float ex = 20.0f, ey = 10.0f;
    const Case cases[] = {
        {"left, minimum width", 0x80 | 0x1, {0, 100, -10, 0}, {-20, 320, -65, 55}},
        {"centred, minimum width", 0x80 | 0x2, {-50, 50, -10, 0}, {-170, 170, -65, 55}},
        {"right, minimum width", 0x80 | 0x4, {-100, 0, -10, 0}, {-320, 20, -65, 55}},
        {"top, minimum height", 0x80 | 0x1 | 0x8, {0, 400, -10, 0}, {-20, 420, -110, 10}},
        {"bottom, minimum height", 0x80 | 0x1 | 0x20, {0, 400, 0, 10}, {-20, 420, -10, 110}},
        {"no background", 0x1, {0, 100, -10, 0}, {0, 100, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
        TextGeometryGroup group(300.0f, 100.0f, ex, ey, c.mFlags);
        group.SetBounds(frame.mpFrame, c.mBox[0], c.mBox[1], c.mBox[2], c.mBox[3]);
        EXPECT_FLOAT_EQ(group.GetBoundsMin().x, c.mExpected[0]);
        EXPECT_FLOAT_EQ(group.GetBoundsMax().x, c.mExpected[1]);
        EXPECT_FLOAT_EQ(group.GetBoundsMin().y, c.mExpected[2]);
        EXPECT_FLOAT_EQ(group.GetBoundsMax().y, c.mExpected[3]);
        group.Draw(*frame.mpView, &mCamera, Params(0));
        const std::vector<K3RenderInst*> items = frame.Items();
        if ((c.mFlags & 0x80) == 0) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->mpVariant, Program(frame, 3, 0));
        EXPECT_EQ(items[0]->mPrimitiveCount, 14u);
        EXPECT_EQ(items[0]->mVertexCount, 12u);
        EXPECT_EQ(items[0]->mpVertexState, group.GetBackgroundState());
        EXPECT_EQ(items[0]->mSortKey, MakeSortKeyNoDepth(2, 0, 0));
        // The vertex table: a = min x, b = max x, e = min y, f = max y before the margins.
        const float a = c.mExpected[0] + ex, b = c.mExpected[1] - ex, e = c.mExpected[2] + ey, f = c.mExpected[3] - ey;
        const float expected[24] = {a - ex, f, a - ex, e, a, f + ey, a, f, a, e, a, e - ey,
                                    b, f + ey, b, f, b, e, b, e - ey, b + ex, f, b + ex, e};
        for (int32_t i = 0; i < 24; ++i)
            EXPECT_FLOAT_EQ(group.GetBackgroundVertices()[i], expected[i]) << i;
    }
}

// Deleting a page the chunk draws with tells the owner once and lets the texture go; a
// destroyed chunk leaves no callback on any texture.
TEST_F(TextGeometryDraw, TextureDeletionReachesTheOwner) {
    using namespace textgeometrytest;
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
    const Handle<Font> font = MakeFont("deleted.font", 2, false);
    K3Texture* page0 = &font.GetObject()->mTexturePages[0];
    K3Texture* page1 = &font.GetObject()->mTexturePages[1];
    CountingCallback owner;
    auto chunk = MakeChunk(frame.mpFrame, font, 4, true, AlternatePages, &owner);
    EXPECT_EQ(chunk->GetTextures().size(), 2u);
    EXPECT_EQ(page0->GetDeletionCallbackCount(), 1);
    page0->NotifyDeleted();
    EXPECT_EQ(owner.mCalls, 1);
    EXPECT_EQ(chunk->GetTextures().size(), 1u);
    EXPECT_EQ(page0->GetDeletionCallbackCount(), 0);
    EXPECT_EQ(page1->GetDeletionCallbackCount(), 1);
    chunk.reset();
    EXPECT_EQ(page1->GetDeletionCallbackCount(), 0);
    EXPECT_EQ(owner.mCalls, 1);
}
