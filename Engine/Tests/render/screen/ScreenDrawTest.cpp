// Screen drawing on a headless device: the draw items a request becomes (program, geometry,
// primitives, state, key) and the blocks and vertices written for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/screen/DrawTestSupport.h"
#include "app/window/GameWindow.h"
#include "gpu/HeadlessDevice.h"
#include "render/cursors/GameCursor.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "resource/handles/HandleObjectCache.h"
#include "render/screen/ScreenDraw.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "support/images/StreamedTextureSupport.h"

namespace screendrawtest {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;

// Member offsets in words of the blocks the draws fill.
constexpr int32_t kViewProjection = 0;  // BufferCamera: the view-projection matrix, row-major
constexpr int32_t kWorld = 0;           // BufferObject: the world matrix, transposed 3x4
constexpr int32_t kTextureMatrix = 8;   // BufferSimple

// (x, y, 0, 1) through a transposed 3x4 world matrix.
void Transform(const float* world, float x, float y, float* pOut) {
    for (int32_t row = 0; row < 2; ++row)
        pOut[row] = world[row * 4] * x + world[row * 4 + 1] * y + world[row * 4 + 3];
}

class ScreenDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        mParams.mTargetWidth = kWidth;
        mParams.mTargetHeight = kHeight;
    }
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // An RGBA8 texture of `size` x `size` texels.
    static bool MakeTexture(K3Texture* texture, uint16_t size) {
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = size;
        desc.mHeight = size;
        return texture->Create(desc);
    }

    // A font of two glyphs: 'A' (10 x 12 at offset (1, 2), advance 11) and a space (advance
    // 4, one texel wide), height 16, on one 64 x 64 page.
    Font* MakeFont(bool withGlyphZero) {
        Font* font = new Font;
        font->mHeight = 16.0f;
        Font::GlyphInfo a;
        a.mGlyph = {0.0f, 0.25f, 0.0f, 0.5f};
        a.mWidth = 10.0f;
        a.mHeight = 12.0f;
        a.mXOffset = 1.0f;
        a.mYOffset = 2.0f;
        a.mXAdvance = 11.0f;
        font->mGlyphInfo['A'] = a;
        Font::GlyphInfo space;
        space.mGlyph = {0.5f, 0.5f + 1.0f / 64.0f, 0.0f, 0.25f};
        space.mWidth = 1.0f;
        space.mHeight = 1.0f;
        space.mXAdvance = 4.0f;
        font->mGlyphInfo[' '] = space;
        Font::GlyphInfo accented = a;
        accented.mXOffset = 0.0f;
        font->mGlyphInfo[0xE9] = accented;  // e acute in Latin-1
        if (withGlyphZero) {
            Font::GlyphInfo zero = a;
            zero.mXAdvance = 7.0f;
            font->mGlyphInfo[0] = zero;
        }
        K3Texture* page = font->mTexturePages.AddPage();
        EXPECT_TRUE(page && MakeTexture(page, 64));
        mFonts.emplace_back(font);
        return font;
    }

    // The x, y of every vertex of an item's dynamic data (format 8), after the frame uploaded it.
    std::vector<float> TextVertices(drawtest::DrawFrame& frame, const K3RenderInst& item) {
        EXPECT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
        const K3GFXBuffer* buffer = item.mpVertexState->mpVertexBuffers[0].Get();
        const std::vector<uint8_t> bytes = mDevice.ReadSubresource(GpuObjectId(buffer->mpPlatformBuffer->mBuffer), 0);
        std::vector<float> out;
        for (uint32_t v = 0; v < item.mVertexCount; ++v) {
            float xy[4];
            std::memcpy(xy, bytes.data() + v * 16, 16);
            out.insert(out.end(), xy, xy + 4);
        }
        return out;
    }

    struct FontDeleter {
        void operator()(Font* font) const { K3RenderResource::Destroy(font); }
    };
    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    ScreenDrawParams mParams;
    std::vector<std::unique_ptr<Font, FontDeleter>> mFonts;
};

}  // namespace screendrawtest

using screendrawtest::ScreenDraw;

// Construction gives the documented defaults; SetBlendMode changes the blending only when the
// mode changes.
TEST_F(ScreenDraw, ParamsDefaultsAndBlendMode) {
    const ScreenDrawParams p;
    EXPECT_STREQ(p.mpName, "Object");
    EXPECT_EQ(p.mSortKey, ~uint64_t(0));
    EXPECT_EQ(p.mpFont, nullptr);
    EXPECT_EQ(p.mPassIndex, 6);
    EXPECT_EQ(p.mFeatures[0] | p.mFeatures[1], 0u);
    EXPECT_EQ(p.mColor, Color(1, 1, 1, 1));
    EXPECT_EQ(p.mTextureRect[2], 1.0f);
    EXPECT_EQ(p.mBlendMode, 1);
    EXPECT_EQ(p.mTargetWidth, 0);
    K3RenderStateBlock expected = K3RenderStateBlock::GetDefault();
    expected.InitForBlendMode(1, false);
    expected.SetValue(eRSF_CullMode, 0);
    EXPECT_EQ(p.mRenderState, expected);

    ScreenDrawParams q;
    q.mRenderState.SetValue(eRSF_DepthTest, 0);
    q.SetBlendMode(1);  // the same mode: nothing changes
    EXPECT_EQ(q.mRenderState.GetValue(eRSF_DepthTest), 0u);
    q.SetBlendMode(0);
    expected.SetValue(eRSF_DepthTest, 0);
    expected.InitForBlendMode(0, false);
    EXPECT_EQ(q.mRenderState, expected);
    EXPECT_EQ(q.mBlendMode, 0);
}

// The visibility test at the edges, and what a drawn sprite becomes.
TEST_F(ScreenDraw, SpriteEdgesAndItem) {
    const struct {
        float x, y, angle;
        bool drawn;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, false},                     // x = 1 is not drawn
        {0.99f, 0.5f, 0.0f, true},                     // even when it leaves on the right
        {-20.0f / screendrawtest::kWidth, 0.5f, 0.0f, true},           // left edge at exactly -width
        {-21.0f / screendrawtest::kWidth, 0.5f, 0.0f, false},          // one pixel further left
        {-40.0f / screendrawtest::kWidth, 0.5f, 0.5f, true},           // turned: the test size doubles
        {-41.0f / screendrawtest::kWidth, 0.5f, 0.5f, false},
        {0.5f, -10.0f / screendrawtest::kHeight, 0.0f, true},          // top edge at exactly -height
        {0.5f, -11.0f / screendrawtest::kHeight, 0.0f, false},
        {0.5f, 1.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " angle " << c.angle);
        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
        DrawSprite(frame.mpView, mParams, Vector2(c.x, c.y), Vector2(20.0f, 10.0f), c.angle);
        EXPECT_EQ(frame.Items().size(), c.drawn ? 1u : 0u);
    }

    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    mParams.mSortKey = 1234;
    DrawSprite(frame.mpView, mParams, Vector2(0.25f, 0.5f), Vector2(20.0f, 10.0f), 0.0f);
    ASSERT_EQ(frame.Items().size(), 1u);
    const K3RenderInst& item = *frame.Items()[0];
    EXPECT_EQ(item.mSortKey, 1234u);
    EXPECT_EQ(item.mpVertexState, DefaultRenderResources::GetDefaultVertexState(4, 1));
    EXPECT_EQ(item.mPrimitiveType, 5);  // a strip of two triangles
    EXPECT_EQ(item.mPrimitiveCount, 2);
    EXPECT_EQ(item.mRenderState, mParams.mRenderState);
    ASSERT_NE(item.mpVariant, nullptr);
    EXPECT_EQ(item.mpVariant, K3EffectCache::GetEffect(nullptr, 1, 3, 0, 1u << 15, -1));  // plain, alpha variant
    EXPECT_FALSE(item.mpParameters->Provides(40));
    // The unit square's corners land on the sprite's pixels.
    const float* world = drawtest::DrawFrame::Block(item, 3);
    ASSERT_NE(world, nullptr);
    float corner[2];
    screendrawtest::Transform(world + screendrawtest::kWorld, 1.0f, 1.0f, corner);
    EXPECT_FLOAT_EQ(corner[0], 100.0f);
    EXPECT_FLOAT_EQ(corner[1], 100.0f);
    // The view block maps pixels onto clip space with y downwards: (0, 0) to (-1, 1).
    const float* view = drawtest::DrawFrame::Block(item, 0);
    ASSERT_NE(view, nullptr);
    const float* m = view + screendrawtest::kViewProjection;
    EXPECT_FLOAT_EQ(m[0] * 0 + m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[5] * 0 + m[13], 1.0f);
    EXPECT_FLOAT_EQ(m[0] * screendrawtest::kWidth + m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[5] * screendrawtest::kHeight + m[13], -1.0f);
}

// A turned sprite turns about its centre; a textured one binds its texture and maps the
// texture rectangle through the texture's own scale and offset.
TEST_F(ScreenDraw, TurnedAndTexturedSprites) {
    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    DrawSprite(frame.mpPass, mParams, Vector2(0.5f, 0.5f), Vector2(20.0f, 10.0f), float(M_PI / 2));
    K3Texture texture;
    ASSERT_TRUE(MakeTexture(&texture, 4));
    texture.mUVScale = Vector2(0.5f, 0.5f);
    texture.mUVOffset = Vector2(0.5f, 0.0f);
    mParams.mpTexture = &texture;
    const float rect[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(mParams.mTextureRect, rect, sizeof(rect));
    DrawSprite(frame.mpPass, mParams, Vector2(0.0f, 0.0f), Vector2(8.0f, 8.0f), 0.0f);
    const std::vector<K3RenderInst*> items = frame.Items();
    ASSERT_EQ(items.size(), 2u);

    // Turned a quarter: the centre (170, 95) stays; the corner (0, 0) of the unit square goes
    // from (150, 90) to the other side of the centre.
    const float* world = drawtest::DrawFrame::Block(*items[0], 3);
    float p[2];
    screendrawtest::Transform(world, 0.5f, 0.5f, p);
    EXPECT_NEAR(p[0], 170.0f, 1e-4);
    EXPECT_NEAR(p[1], 95.0f, 1e-4);
    screendrawtest::Transform(world, 0.0f, 0.0f, p);
    EXPECT_NEAR(std::fabs(p[0] - 170.0f), 5.0f, 1e-4);
    EXPECT_NEAR(std::fabs(p[1] - 95.0f), 10.0f, 1e-4);

    const K3RenderInst& textured = *items[1];
    EXPECT_EQ(textured.mpVariant, K3EffectCache::GetEffect(nullptr, 1, 4, 0, 1u << 15, -1));
    const K3EffectParameterGroup* group = textured.mpParameters->FindGroup(40);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(drawtest::DrawFrame::Object(group, 40), &texture);
    const float* simple = drawtest::DrawFrame::Block(textured, 12);
    const float expected[6] = {0.25f, 0.0f, 0.0f, 0.25f, 0.25f * 0.5f + 0.5f, 0.5f * 0.5f};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(simple[screendrawtest::kTextureMatrix + i], expected[i]) << i;
}

// Text: one item of 4 vertices a glyph on the shared quad list; line breaks, spaces, missing
// glyphs and empty texts.
TEST_F(ScreenDraw, TextQuadsAndPen) {
    Font* font = MakeFont(false);
    mParams.mpFont = font;
    const struct {
        const char* text;
        int32_t quads;               // -1: no item at all
        std::vector<float> corners;  // x0, y0 of each quad
    } cases[] = {
        {"A\nB", 1, {1.0f, 2.0f}},  // 'B' is missing: no quad, and no pen move after the break
        {"A\nA", 2, {1.0f, 2.0f, 1.0f, 18.0f}},
        {"A A", 2, {1.0f, 2.0f, 16.0f, 2.0f}},  // the space advances 4 and adds no quad
        {"A\x80" "A", 2, {1.0f, 2.0f, 11.0f, 2.0f}},  // a missing code moves the pen back by one
        {"A\xE9", 2, {1.0f, 2.0f, 11.0f, 2.0f}},        // a byte above 0x7F is the Latin-1 code
        {"  \n ", 0, {}},                             // an item without primitives
        {"", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
        DrawText(frame.mpView, mParams, Vector2(0.0f, 0.0f), String(c.text));
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(int32_t(items.size()), c.quads < 0 ? 0 : 1);
        if (c.quads < 0)
            continue;
        const K3RenderInst& item = *items[0];
        if (c.quads == 0) {
            EXPECT_EQ(item.mPrimitiveType, 0);
            continue;
        }
        EXPECT_EQ(item.mPrimitiveType, 4);
        EXPECT_EQ(item.mPrimitiveCount, 2 * c.quads);
        EXPECT_EQ(item.mVertexCount, 4 * c.quads);
        EXPECT_EQ(item.mpVertexState->mpIndexBuffer.Get(), DefaultRenderResources::GetQuadIndexBuffer());
        EXPECT_EQ(item.mpVariant, K3EffectCache::GetEffect(nullptr, 1, 4, 0, 1u << 15, -1));
        const std::vector<float> v = TextVertices(frame, item);
        for (int32_t q = 0; q < c.quads; ++q) {
            const float x0 = c.corners[size_t(q) * 2], y0 = c.corners[size_t(q) * 2 + 1];
            // (x0, y0 | left, top), (x0, y1 | left, bottom), (x1, y1 | right, bottom), (x1, y0 | right, top)
            const float expected[16] = {x0, y0, 0.0f, 0.0f,        x0,         y0 + 12.0f, 0.0f,  0.5f,
                                        x0 + 10.0f, y0 + 12.0f, 0.25f, 0.5f, x0 + 10.0f, y0,   0.25f, 0.0f};
            for (int32_t i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(v[size_t(q) * 16 + size_t(i)], expected[i]) << "quad " << q << " value " << i;
        }
    }

    // A text longer than one item's 16-bit vertex count is drawn in several items.
    {
        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
        const std::string many(16383 + 3, 'A');
        DrawText(frame.mpPass, mParams, Vector2(0.0f, 0.0f), many.data(), int32_t(many.size()));
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->mVertexCount, 65532);
        EXPECT_EQ(items[0]->mPrimitiveCount, 32766);
        EXPECT_EQ(items[1]->mVertexCount, 12);
        const std::vector<float> v = TextVertices(frame, *items[1]);
        EXPECT_FLOAT_EQ(v[0], 1.0f + 11.0f * 16383.0f);  // the pen carries on into the next item
    }

    // With a glyph 0 a missing code draws it and advances by its advance.
    mParams.mpFont = MakeFont(true);
    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
    DrawText(frame.mpPass, mParams, Vector2(0.5f, 0.0f), "BA", 2);
    ASSERT_EQ(frame.Items().size(), 1u);
    const std::vector<float> v = TextVertices(frame, *frame.Items()[0]);
    ASSERT_EQ(v.size(), 32u);
    EXPECT_FLOAT_EQ(v[16], 8.0f);  // the second quad starts at 7 + 1
    const float* world = drawtest::DrawFrame::Block(*frame.Items()[0], 3);
    (void)world;  // with a frame the blocks are in the frame's parameter buffers
}

// The rectangle filling the view: its projection keeps a 16:9 image centred, flips, and the
// state turns culling and depth off.
TEST_F(ScreenDraw, ScreenRects) {
    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    DrawScreenRect(frame.mpPass, mParams, false, false);
    DrawScreenRect(frame.mpPass, mParams, false, true);
    K3Texture texture;
    ASSERT_TRUE(MakeTexture(&texture, 4));
    DrawScreenRectTexture(frame.mpPass, &texture, Color(1, 0, 0, 1), false, false);
    const std::vector<K3RenderInst*> items = frame.Items();
    ASSERT_EQ(items.size(), 3u);
    for (const K3RenderInst* item : items) {
        EXPECT_EQ(item->mSortKey, 0u);  // the item's own key
        EXPECT_EQ(item->mRenderState.GetValue(eRSF_CullMode), 0u);
        EXPECT_EQ(item->mRenderState.GetValue(eRSF_DepthTest), 0u);
        EXPECT_EQ(item->mRenderState.GetValue(eRSF_DepthWrite), 0u);
        EXPECT_EQ(item->mRenderState.GetValue(eRSF_DepthFunc), 3u);
        EXPECT_EQ(item->mPrimitiveType, 5);
    }
    // y: the unit square's top (y 0) at clip y 1, or at -1 flipped.
    for (int32_t i = 0; i < 2; ++i) {
        const float* m = drawtest::DrawFrame::Block(*items[size_t(i)], 0);
        EXPECT_FLOAT_EQ(m[12], -1.0f);
        EXPECT_FLOAT_EQ(m[0] + m[12], 1.0f);
        EXPECT_FLOAT_EQ(m[13], i == 0 ? 1.0f : -1.0f);
    }
    K3RenderStateBlock opaque = K3RenderStateBlock::GetDefault();
    opaque.InitForBlendMode(0, false);
    EXPECT_EQ(items[2]->mRenderState.GetValue(eRSF_BlendEnable), opaque.GetValue(eRSF_BlendEnable));
    EXPECT_EQ(items[2]->mpVariant, K3EffectCache::GetEffect(nullptr, 1, 4, 0, 0, -1));
}

// 2-D lines: vertex colours, a line list in pixel space; no item for a count of 0.
TEST_F(ScreenDraw, Lines2D) {
    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
    const ScreenLine2D lines[2] = {{{0, 0}, {10, 0}, Color(1, 0, 0, 1), Color(0, 1, 0, 1)},
                                   {{0, 5}, {10, 5}, Color(0, 0, 1, 1), Color(1, 1, 1, 1)}};
    DrawLines2D(frame.mpView, mParams, lines, 0);
    EXPECT_TRUE(frame.Items().empty());
    DrawLines2D(frame.mpView, mParams, lines, 2);
    ASSERT_EQ(frame.Items().size(), 1u);
    const K3RenderInst& item = *frame.Items()[0];
    EXPECT_EQ(item.mPrimitiveType, 2);
    EXPECT_EQ(item.mPrimitiveCount, 2);
    EXPECT_EQ(item.mpVariant, K3EffectCache::GetEffect(nullptr, 1, 3, 0x40, 1u << 15, -1));
    ASSERT_EQ(frame.mpFrame->Process(nullptr, true), eRenderUpdate_Done);
    const std::vector<uint8_t> bytes = mDevice.ReadSubresource(
        GpuObjectId(item.mpVertexState->mpVertexBuffers[0]->mpPlatformBuffer->mBuffer), 0);
    const uint8_t second[12] = {0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF};  // (10, 0), green
    EXPECT_EQ(std::memcmp(bytes.data() + 12, second, 12), 0);
}

namespace screendrawtest {

// A game window with two pointing devices standing at fixed pixels.
class TwoPointerWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 2; }
    NativePoint GetCursorPos(int32_t index) override { return index == 0 ? NativePoint{40, 30} : NativePoint{200, 90}; }
    int32_t GetCursorDeviceId(int32_t index) override { return index; }
};

struct Cursors : ScreenCursorSource {
    std::vector<ScreenCursor> mCursors;
    std::vector<int32_t> mHoverCalls;
    int32_t GetCursorCount() override { return int32_t(mCursors.size()); }
    bool GetCursor(int32_t index, ScreenCursor* pOut) override {
        if (index < 0 || index >= int32_t(mCursors.size()))
            return false;
        *pOut = mCursors[size_t(index)];
        return true;
    }
    void SetHoverAgent(int32_t index, WeakPointerID*) override { mHoverCalls.push_back(index); }
};

}  // namespace screendrawtest

// Cursors: shown ones only, cursor 0's texture for one without its own, none without any.
TEST_F(ScreenDraw, CursorsDrawShownOnesWithAFallbackTexture) {
    K3Texture texture;
    ASSERT_TRUE(MakeTexture(&texture, 4));
    screendrawtest::Cursors cursors;
    cursors.mCursors.resize(3);
    cursors.mCursors[0].mbShown = true;
    cursors.mCursors[0].mpTexture = &texture;
    cursors.mCursors[1].mbShown = false;
    cursors.mCursors[2].mbShown = true;  // no texture of its own
    SetScreenCursorSource(&cursors);
    cursors.mCursors[2].mX = 400.0f;  // clamped to the window's right edge
    cursors.mCursors[2].mY = 30.0f;
    cursors.mCursors[2].mHotspotY = 10.0f;
    cursors.mCursors[2].mSize = 16.0f;
    RenderDevice::UpdateGameView(screendrawtest::kWidth, screendrawtest::kHeight);
    drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    DrawCursors(frame.mpView);
    const std::vector<K3RenderInst*> items = frame.Items();
    ASSERT_EQ(items.size(), 1u);  // the clamped cursor starts at x = 1: off the screen
    EXPECT_EQ(drawtest::DrawFrame::Object(items[0]->mpParameters->FindGroup(40), 40), &texture);
    cursors.mCursors[2].mX = 300.0f;
    drawtest::DrawFrame moved(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    DrawCursors(moved.mpView);
    ASSERT_EQ(moved.Items().size(), 2u);
    EXPECT_EQ(drawtest::DrawFrame::Object(moved.Items()[1]->mpParameters->FindGroup(40), 40), &texture);
    const float* world = drawtest::DrawFrame::Block(*moved.Items()[1], 3);
    EXPECT_FLOAT_EQ(world[3], 300.0f);  // x + hotspot x
    EXPECT_FLOAT_EQ(world[7], 20.0f);   // y - hotspot y
    EXPECT_FLOAT_EQ(world[0], 16.0f);
    EXPECT_EQ(cursors.mHoverCalls, (std::vector<int32_t>{0, 2, 0, 2}));
    cursors.mCursors[0].mpTexture = nullptr;
    drawtest::DrawFrame second(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
    DrawCursors(second.mpView);
    EXPECT_TRUE(second.Items().empty());
    SetScreenCursorSource(nullptr);
}

// A sprite drawn by view, and a cursor, ask the frame for their texture before anything can
// skip the draw: one off the screen now still has its texture streamed in for when it shows.
TEST_F(ScreenDraw, SpritesByViewAndCursorsAskForTheirTextureEvenWhenSkipped) {
    K3Texture texture;
    streamedtexture::Make(texture, 4, 3);
    mParams.mpTexture = &texture;
    {
        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
        DrawSprite(frame.mpView, mParams, Vector2(1.0f, 0.5f), Vector2(8.0f, 8.0f), 0.0f);
        EXPECT_TRUE(frame.Items().empty());
        EXPECT_EQ(frame.mpFrame->GetTextureRequestCount(), 1);
        frame.mpFrame->CancelTextureRequests(&texture);
    }
    screendrawtest::Cursors cursors;
    cursors.mCursors.resize(1);
    cursors.mCursors[0].mbShown = true;
    cursors.mCursors[0].mpTexture = &texture;
    cursors.mCursors[0].mX = 400.0f;  // clamped to the right edge: the sprite starts at x = 1
    SetScreenCursorSource(&cursors);
    RenderDevice::UpdateGameView(screendrawtest::kWidth, screendrawtest::kHeight);
    {
        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, true);
        DrawCursors(frame.mpView);
        EXPECT_TRUE(frame.Items().empty());
        EXPECT_EQ(frame.mpFrame->GetTextureRequestCount(), 1);
        frame.mpFrame->CancelTextureRequests(&texture);
    }
    SetScreenCursorSource(nullptr);
    RenderFrame::ClearGlobalTextureRequests();
}

// The installed game-window source reads the game's cursor list: each cursor at its stored
// position (driven by the pointing device that reports its index), shown while the window hides
// the system cursor and the cursor is neither hidden nor disabled, with its own appearance; the
// agent under it kept weakly; none without a window; removed at uninstall.
TEST_F(ScreenDraw, GameWindowCursorsReadTheCursorList) {
    GameWindowCursorSource::Install();
    GameWindowCursorSource* source = GameWindowCursorSource::Get();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(GetScreenCursorSource(), source);
    GameCursor::CreateDefault();
    GameCursor::EnableMultipleCursors(true, 2);
    ScreenCursor cursor;
    EXPECT_EQ(source->GetCursorCount(), 0);  // no game window yet
    EXPECT_FALSE(source->GetCursor(0, &cursor));
    K3Texture texture;
    ASSERT_TRUE(MakeTexture(&texture, 4));
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(ownCache ? HandleObjectCache::Create() : true);
    HandleBase lent = HandleObjectCache::Get()->AddGeneratedObject(&texture, GetTypeDescription<K3Texture>(),
                                                                   Symbol("screendraw_cursor.d3dtx"), true);
    {
        screendrawtest::TwoPointerWindow window;
        RenderDevice::UpdateGameView(screendrawtest::kWidth, screendrawtest::kHeight);
        GameCursor::UpdateFromDevices();
        ASSERT_EQ(source->GetCursorCount(), 2);
        ASSERT_TRUE(source->GetCursor(1, &cursor));
        EXPECT_FALSE(cursor.mbShown);  // the system cursor shows
        EXPECT_EQ(cursor.mX, 200.0f);
        EXPECT_EQ(cursor.mY, 90.0f);
        EXPECT_EQ(cursor.mpTexture, nullptr);
        EXPECT_EQ(cursor.mSize, 24.0f);
        EXPECT_EQ(cursor.mHotspotX, 1.0f);
        EXPECT_EQ(cursor.mHotspotY, 1.0f);
        EXPECT_FALSE(source->GetCursor(2, &cursor));
        window.SetSystemCursorVisible(false);
        GameCursor* second = GameCursor::Get(1);
        second->SetTexture(Handle<K3Texture>(lent));
        second->SetSize(16.0f);
        second->SetColor(Color(1.0f, 0.5f, 0.0f, 1.0f));
        second->SetOffset(2.0f, 4.0f);
        ASSERT_TRUE(source->GetCursor(1, &cursor));
        EXPECT_TRUE(cursor.mbShown);
        EXPECT_EQ(cursor.mpTexture, &texture);
        EXPECT_EQ(cursor.mColor.g, 0.5f);
        GameCursor::Get(0)->SetHidden(true);
        ASSERT_TRUE(source->GetCursor(0, &cursor));
        EXPECT_FALSE(cursor.mbShown);

        drawtest::DrawFrame frame(*mpServices, screendrawtest::kWidth, screendrawtest::kHeight, false);
        DrawCursors(frame.mpView);
        ASSERT_EQ(frame.Items().size(), 1u);
        const float* world = drawtest::DrawFrame::Block(*frame.Items()[0], 3);
        EXPECT_FLOAT_EQ(world[3], 202.0f);  // x + hotspot x
        EXPECT_FLOAT_EQ(world[7], 86.0f);   // y - hotspot y
        EXPECT_FLOAT_EQ(world[0], 16.0f);
        second->SetEnabled(false);
        ASSERT_TRUE(source->GetCursor(1, &cursor));
        EXPECT_FALSE(cursor.mbShown);

        auto thing = std::make_unique<WeakPointerID>();
        source->SetHoverAgent(1, thing.get());
        EXPECT_EQ(second->GetRolledOverAgent(), nullptr);  // not an agent: nothing rolls on
    }
    EXPECT_EQ(source->GetCursorCount(), 0);
    GameCursor::DestroyAll();
    GameCursor::EnableMultipleCursors(false);
    HandleObjectCache::Get()->UnloadHandle(lent);
    lent.Clear();
    if (ownCache)
        HandleObjectCache::Destroy();
    GameWindowCursorSource::Uninstall();
    EXPECT_EQ(GetScreenCursorSource(), nullptr);
    EXPECT_EQ(GameWindowCursorSource::Get(), nullptr);
}
