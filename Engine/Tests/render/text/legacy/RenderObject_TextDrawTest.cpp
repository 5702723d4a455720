// The legacy text object's per-view draw on a headless device: the items per font texture page
// and pass, typing-out, culling and confine, pages larger than one vertex state, the refresh
// frame, and the cases in which nothing is drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window/GameWindow.h"
#include "core/time/EngineFrameCounters.h"
#include "gpu/HeadlessDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "scene/world/Camera.h"

namespace legacytextdrawtest {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 144;

class LegacyStillWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 0; }
    NativePoint GetCursorPos(int32_t) override { return NativePoint{0, 0}; }
};

template <class E>
E DrawEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

// One item as the tests compare it: the vertex state's batch, first index, triangles.
struct DrawnItem {
    int32_t mBatch;  // -1: the background
    uint32_t mFirst;
    uint32_t mTriangles;
    bool operator==(const DrawnItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnItem& item) {
    return out << "{" << item.mBatch << ", " << item.mFirst << ", " << item.mTriangles << "}";
}

// "harbour" with "sign", a legacy text in a font of three pages ('W' on page 1, 'Q' on page
// 2), drawn into a 256x144 view seen through an identity camera.
class LegacyTextDraw : public SceneTestGame {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        SceneTestGame::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, &RenderObject_Text::CreateForAgent);
        CachedSet("module_scene.prop");
        RenderObject_Text::CreateModuleProps(CachedSet(RenderObject_Text::kModuleFile));
        Font* font = texttest::MakeTestFont(10.0f, 8.0f, 3);
        font->mGlyphInfo['Q'] = texttest::TestGlyph(6.0f, 5.0f, 2);
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 16;
        desc.mHeight = 16;
        for (int32_t page = 0; page < 3; ++page)
            ASSERT_TRUE(font->mTexturePages[page].Create(desc));
        mhFont = texttest::Cached(font, "sign.font");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "sign", {RenderObject_Text::kModuleFile});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpText = RenderObject_Text::FindForAgent(Find("sign"));
        ASSERT_NE(mpText, nullptr);
        SetKey("Text Font", mhFont);
        SetKey("Text Shadow Height", 0.0f);
        SetKey("Text Reference Screen Size", Vector2(256.0f, 144.0f));
        mCamera.SetWorldMatrix(Matrix4());
        mCamera.SetViewMatrix(Matrix4());
        mCamera.SetProjectionMatrix(Matrix4());
    }
    void TearDown() override {
        mpServices.reset();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, nullptr);
        GFXPlatformContext_DX11::Destroy();
    }

public:
    template <class T>
    void SetKey(const char* key, const T& value) {
        Find("sign")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    // The items of one draw into a fresh frame, in sort order.
    std::vector<DrawnItem> Draw() {
        drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true, &mCamera);
        mpText->DrawView(*frame.mpView);
        std::vector<DrawnItem> items;
        uint64_t lastKey = 0;
        for (K3RenderInst* item : frame.Items()) {
            EXPECT_GE(item->mSortKey, lastKey);
            lastKey = item->mSortKey;
            int32_t batch = -1;
            for (int32_t b = 0; b < mpText->GetGlyphBatchCount(); ++b)
                if (item->mpVertexState == mpText->GetGlyphVertexState(b))
                    batch = b;
            items.push_back({batch, item->mFirst, item->mPrimitiveCount});
        }
        return items;
    }

protected:
    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Handle<Font> mhFont;
    RenderObject_Text* mpText = nullptr;
    Camera mCamera;
};

}  // namespace legacytextdrawtest

using legacytextdrawtest::DrawEnum;
using legacytextdrawtest::DrawnItem;
using legacytextdrawtest::LegacyTextDraw;

// One glyph item per font texture page used, the shadow's first; the background before them.
TEST_F(LegacyTextDraw, ItemsPerFontPageAndPass) {
    legacytextdrawtest::LegacyStillWindow window;
    struct Case {
        const char* mText;
        bool mbShadow;
        bool mbBackground;
        std::vector<DrawnItem> mItems;
    };
    const Case cases[] = {
        {"ab", false, false, {{0, 0, 4}}},
        {"ab", true, false, {{0, 0, 4}, {0, 0, 4}}},
        {"aWb", true, false, {{0, 0, 4}, {0, 12, 2}, {0, 0, 4}, {0, 12, 2}}},
        {"aQb", false, false, {{0, 0, 4}, {0, 12, 2}}},  // page 2 only: page 1's run is empty
        {"a b", false, false, {{0, 0, 4}}},              // the blank has no quad
        {"ab", false, true, {{-1, 0, 14}, {0, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mText);
        SetKey("Text String", String(c.mText));
        SetKey("Text Shadow Height", c.mbShadow ? 2.0f : 0.0f);
        SetKey("Text Background", c.mbBackground);
        EXPECT_EQ(Draw(), c.mItems);
        EXPECT_FALSE(mpText->IsGeometryDirty());
    }
}

// Half of a one-page text of ten characters at speed 1 draws five glyphs; speed 0 none.
TEST_F(LegacyTextDraw, TypingOutDrawsTheRevealedGlyphs) {
    legacytextdrawtest::LegacyStillWindow window;
    SetKey("Text String", String("abcdefghij"));
    SetKey("Text Percent To Display", 0.5f);
    SetKey("Text Playback Speed", 1.0f);
    EXPECT_EQ(Draw(), std::vector<DrawnItem>({{0, 0, 10}}));
    SetKey("Text Playback Speed", 0.0f);
    EXPECT_TRUE(Draw().empty());
}

// Wholly outside the reference space: nothing. "Text Confine" moves a text anchored at the
// bottom right corner left until its first line ends at 0.975 of the width, and up until its
// lower half lies 0.025 above the bottom.
TEST_F(LegacyTextDraw, CullingAndConfine) {
    legacytextdrawtest::LegacyStillWindow window;
    SetKey("Text String", String("abcdefghij"));  // 60 wide, 10 high
    SetKey("Text Offset", Vector3(-1.5f, 0.0f, 0.0f));
    EXPECT_TRUE(Draw().empty());
    {
        // Off screen its font is still used by the frame: the pages stay resident for it.
        drawtest::DrawFrame frame(*mpServices, legacytextdrawtest::kWidth, legacytextdrawtest::kHeight, true,
                                  &mCamera, 50);
        mpText->DrawView(*frame.mpView);
        EXPECT_TRUE(frame.Items().empty());
        EXPECT_EQ(mhFont.GetObject()->mTexturePages[0].GetLastUsed(), 50u);
    }
    SetKey("Text Offset", Vector3(0.0f, 1.5f, 0.0f));
    EXPECT_TRUE(Draw().empty());
    SetKey("Text Offset", Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Draw().empty());

    SetKey("Text Confine", true);
    SetKey("Text Offset", Vector3(1.0f, -1.0f, 0.0f));
    struct Case {
        int32_t mAlignment;
        float mLineStart;  // of the line, in shares of its width from the anchor
    };
    const Case cases[] = {{1, 0.0f}, {2, -0.5f}, {3, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mAlignment);
        SetKey("Text Alignment Horizontal", DrawEnum<EnumHTextAlignmentType>(c.mAlignment));
        EXPECT_FALSE(Draw().empty());
        drawtest::DrawFrame frame(*mpServices, legacytextdrawtest::kWidth, legacytextdrawtest::kHeight, true,
                                  &mCamera);
        LegacyTextPlacement placement;
        ASSERT_TRUE(mpText->PlaceForView(*frame.mpView, mpText->GetText(), &placement));
        const float width = 60.0f / placement.mSpaceWidth;
        const float sx = placement.mTranslation.x / placement.mSpaceWidth;
        EXPECT_NEAR(sx + (c.mLineStart + 1.0f) * width, 0.975f, 1e-5f);
        EXPECT_NEAR(placement.mTranslation.y / placement.mSpaceHeight, 0.025f + 5.0f / 144.0f, 1e-5f);
    }
}

// The reference space keeps the reference height and takes the view's aspect: a 16:9
// reference on a 16:9 view stays, an 800 x 600 one widens to 1066.7; world-space depth keeps
// the anchor's depth and z scale 1.
TEST_F(LegacyTextDraw, ReferenceSpace) {
    legacytextdrawtest::LegacyStillWindow window;
    SetKey("Text String", String("ab"));
    for (const Vector2& reference : {Vector2(256.0f, 144.0f), Vector2(800.0f, 600.0f)}) {
        SetKey("Text Reference Screen Size", reference);
        drawtest::DrawFrame frame(*mpServices, legacytextdrawtest::kWidth, legacytextdrawtest::kHeight, true,
                                  &mCamera);
        LegacyTextPlacement placement;
        ASSERT_TRUE(mpText->PlaceForView(*frame.mpView, mpText->GetText(), &placement));
        EXPECT_EQ(placement.mSpaceHeight, reference.y);
        EXPECT_NEAR(placement.mSpaceWidth, reference.y * 256.0f / 144.0f, 1e-3f);
        EXPECT_EQ(placement.mTranslation.z, 0.0f);
        EXPECT_FALSE(placement.mbDepthThrough);
    }
    SetKey("Text World Space Z", true);
    SetKey("Text Offset", Vector3(0.0f, 0.0f, 0.25f));
    SetKey("Text Scale", 2.0f);
    drawtest::DrawFrame frame(*mpServices, legacytextdrawtest::kWidth, legacytextdrawtest::kHeight, true, &mCamera);
    LegacyTextPlacement placement;
    ASSERT_TRUE(mpText->PlaceForView(*frame.mpView, mpText->GetText(), &placement));
    EXPECT_TRUE(placement.mbDepthThrough);
    EXPECT_FLOAT_EQ(placement.mTranslation.z, 0.25f);
    EXPECT_EQ(placement.mScale.z, 1.0f);
    EXPECT_EQ(placement.mScale.x, 2.0f);
}

// A page of 20,000 glyphs is drawn from two vertex states: 16,383 quads and the rest.
TEST_F(LegacyTextDraw, APageLargerThanTheQuadListDrawsInBatches) {
    legacytextdrawtest::LegacyStillWindow window;
    SetKey("Text String", String(std::string(20000, 'a').c_str()));
    const uint32_t first = uint32_t(RenderObject_Text::kQuadsPerBatch);
    EXPECT_EQ(Draw(), std::vector<DrawnItem>({{0, 0, first * 2}, {1, 0, (20000 - first) * 2}}));
    ASSERT_EQ(mpText->GetGlyphBatchCount(), 2);
    // Half revealed: the first state only, up to the tenth thousand glyph.
    SetKey("Text Percent To Display", 0.5f);
    SetKey("Text Playback Speed", 1.0f);
    const std::vector<DrawnItem> half = Draw();
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].mBatch, 0);
    EXPECT_NEAR(double(half[0].mTriangles), 20000.0, 4.0);
}

// After a refresh frame every text built before it builds once at its next draw.
TEST_F(LegacyTextDraw, RefreshFrameRebuildsOnce) {
    legacytextdrawtest::LegacyStillWindow window;
    SetKey("Text String", String("ab"));
    ASSERT_FALSE(Draw().empty());
    const int32_t built = mpText->GetLastBuildFrame();
    EngineFrameCounters::AdvanceFrame();
    ASSERT_FALSE(Draw().empty());
    EXPECT_EQ(mpText->GetLastBuildFrame(), built);  // nothing changed
    const int32_t now = EngineFrameCounters::GetFrameNumber();
    ASSERT_GT(now, built);
    RenderObject_Text::SetTextRefreshFrame(now);
    ASSERT_FALSE(Draw().empty());
    EXPECT_EQ(mpText->GetLastBuildFrame(), now);
    RenderObject_Text::SetTextRefreshFrame(-1);
}

// No game window, hidden, transparent without a background, an empty text without a sized
// background: nothing. An empty text with a minimum width shows its background alone.
TEST_F(LegacyTextDraw, DrawsNothingWhenItShouldNot) {
    SetKey("Text String", String("ab"));
    EXPECT_TRUE(Draw().empty());  // no game window
    legacytextdrawtest::LegacyStillWindow window;
    EXPECT_FALSE(Draw().empty());
    SetKey("Text Color", Color(1.0f, 1.0f, 1.0f, 0.0f));
    {
        drawtest::DrawFrame frame(*mpServices, legacytextdrawtest::kWidth, legacytextdrawtest::kHeight, true,
                                  &mCamera);
        RenderObjectViewChunk chunk;
        chunk.mpViews[0] = frame.mpView;
        RenderObjectViewList views;
        views.mpNewest = &chunk;
        views.mNewestCount = 1;
        mpText->Render(views, 1, nullptr);
        EXPECT_TRUE(frame.Items().empty());
        SetKey("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
        mpText->Render(views, 0, nullptr);  // a view the mask leaves out
        EXPECT_TRUE(frame.Items().empty());
        mpText->Render(views, 1, nullptr);
        EXPECT_EQ(frame.Items().size(), 1u);
    }
    SetKey("Text String", String(""));
    SetKey("Text Background", true);
    SetKey("Text Extrude X", 0.0f);
    EXPECT_TRUE(Draw().empty());
    SetKey("Text Min Width", 1.0f);
    EXPECT_EQ(Draw(), std::vector<DrawnItem>({{-1, 0, 14}}));
}
