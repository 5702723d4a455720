// The dialog text object's per-view draw on a headless device: which views and passes it draws
// into, the render state of its items and the cases in which it draws nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/window/GameWindow.h"
#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/handles/ResourceOperations.h"

namespace rendertext2drawtest {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 144;

class StillWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 0; }
    NativePoint GetCursorPos(int32_t) override { return NativePoint{0, 0}; }
};

class Text2Draw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        Meta_RegisterResourceOperations();
        Font* font = texttest::MakeTestFont(10.0f, 8.0f);
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 64;
        desc.mHeight = 64;
        ASSERT_TRUE(font->mTexturePages[0].Create(desc));
        mhFont = texttest::Cached(font, "draw.font");
        mpText = std::make_unique<RenderObject_Text2>(nullptr);
        mpText->GetLayout().SetFont(mhFont);
        mpText->GetLayout().SetText(String("abc de"));
        mpText->ForceRebuild();
    }
    void TearDown() override {
        mpText.reset();
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    // The items one draw into a fresh frame makes, the view flagged for texts when asked.
    std::vector<K3RenderInst> Draw(bool textView = true) {
        drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
        frame.mpView->mFlags = textView ? RenderView::kFlagText : 0u;
        mpText->RenderView(*frame.mpView);
        std::vector<K3RenderInst> items;
        for (K3RenderInst* item : frame.Items())
            items.push_back(*item);
        return items;
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Handle<Font> mhFont;
    std::unique_ptr<RenderObject_Text2> mpText;
};

}  // namespace rendertext2drawtest

using rendertext2drawtest::Text2Draw;

// A text view with a game window gets the glyphs in pass 6 with the text's render state: less-
// equal depth, no depth writes, colour without alpha, culling unless double-sided, depth test
// and bias off outside "WorldXYZ".
TEST_F(Text2Draw, DrawsIntoTheMainAlphaPassWithItsRenderState) {
    rendertext2drawtest::StillWindow window;
    for (bool doubleSided : {false, true}) {
        SCOPED_TRACE(doubleSided);
        mpText->mbDoubleSided = doubleSided;
        const std::vector<K3RenderInst> items = Draw();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].mPrimitiveCount, 10u);  // five glyphs (the blank has a quad too)
        const K3RenderStateBlock& state = items[0].mRenderState;
        EXPECT_EQ(state.GetValue(eRSF_DepthFunc), 3u);
        EXPECT_EQ(state.GetValue(eRSF_DepthWrite), 0u);
        EXPECT_EQ(state.GetValue(eRSF_ColorWriteMask), 7u);
        EXPECT_EQ(state.GetValue(eRSF_CullMode), doubleSided ? 0u : 1u);
        EXPECT_EQ(state.GetValue(eRSF_DepthTest), 0u);
        EXPECT_EQ(state.GetValue(eRSF_ConstantDepthBias), 0u);
        EXPECT_EQ(state.GetValue(eRSF_BlendEnable), 1u);
    }
    // Half revealed: half the glyphs of the page.
    mpText->mPercentToDisplay = 0.5f;
    const std::vector<K3RenderInst> half = Draw();
    ASSERT_EQ(half.size(), 1u);
    EXPECT_LT(half[0].mPrimitiveCount, 10u);
    EXPECT_GT(half[0].mPrimitiveCount, 0u);
}

// Nothing is drawn into a view not flagged for texts, without a game window, below the alpha
// threshold, or into a pass the view lacks (slot 8 after the post effects here).
TEST_F(Text2Draw, DrawsNothingWhenItShouldNot) {
    EXPECT_TRUE(Draw().empty());  // no game window
    rendertext2drawtest::StillWindow window;
    EXPECT_FALSE(Draw().empty());
    EXPECT_TRUE(Draw(false).empty());
    mpText->mAlphaMultiply = 0.0f;
    EXPECT_TRUE(Draw().empty());
    mpText->mAlphaMultiply = 1.0f;
    mpText->mbRenderAfterPostEffects = true;
    EXPECT_TRUE(Draw().empty());
}

// A font page deleted while the text shows marks it dirty; the next draw builds new geometry,
// which watches the pages it draws with again.
TEST_F(Text2Draw, ADeletedPageMakesTheNextDrawBuildAgain) {
    rendertext2drawtest::StillWindow window;
    K3Texture* page = &mhFont.GetObject()->mTexturePages[0];
    ASSERT_FALSE(Draw().empty());
    EXPECT_FALSE(mpText->IsDirty());
    EXPECT_EQ(page->GetDeletionCallbackCount(), 1);
    const int32_t built = mpText->GetLastBuildFrame();
    page->NotifyDeleted();
    EXPECT_TRUE(mpText->IsDirty());
    EXPECT_EQ(page->GetDeletionCallbackCount(), 0);
    ASSERT_FALSE(Draw().empty());
    EXPECT_FALSE(mpText->IsDirty());
    EXPECT_GE(mpText->GetLastBuildFrame(), built);
    EXPECT_EQ(page->GetDeletionCallbackCount(), 1);
}

// The frame's draw reaches every view its mask holds, and only those, and consumes the dirty
// bits whether it drew or not.
TEST_F(Text2Draw, TheFrameDrawReachesTheViewsOfItsMask) {
    rendertext2drawtest::StillWindow window;
    drawtest::DrawFrame frame(*mpServices, rendertext2drawtest::kWidth, rendertext2drawtest::kHeight, true);
    frame.mpView->mFlags = RenderView::kFlagText;
    RenderObjectViewChunk chunk;
    chunk.mpViews[0] = frame.mpView;
    RenderObjectViewList views;
    views.mpNewest = &chunk;
    views.mNewestCount = 1;
    ASSERT_EQ(mpText->mRenderDirty, RenderObjectInterface::kAllDirtyBits);
    mpText->Render(views, 0, nullptr);
    EXPECT_TRUE(frame.Items().empty());
    EXPECT_EQ(mpText->mRenderDirty, 0u);
    mpText->SetDirty(0x21, 0);
    mpText->Render(views, 1, nullptr);
    EXPECT_EQ(frame.Items().size(), 1u);
    EXPECT_EQ(mpText->mRenderDirty, 0u);
}

// The frame's preparation builds a text that needs it before any view draws it.
TEST_F(Text2Draw, TheFramePreparationBuildsADirtyText) {
    drawtest::DrawFrame frame(*mpServices, rendertext2drawtest::kWidth, rendertext2drawtest::kHeight, true);
    ASSERT_TRUE(mpText->IsDirty());
    ASSERT_EQ(mpText->GetGeometry(), nullptr);
    RenderObjectInterface* object = mpText.get();
    object->PrepareToDraw(frame.mpFrame);
    EXPECT_FALSE(mpText->IsDirty());
    EXPECT_NE(mpText->GetGeometry(), nullptr);
}
