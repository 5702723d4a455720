// Overlays drawn on a headless device: the draw items an instance's objects become.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/overlay/K3OverlayInstance.h"
#include "render/text/Font.h"
#include "resource/handles/ResourceOperations.h"

namespace overlay_draw_test {

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;
constexpr int32_t kTextureMatrix = 8;  // BufferSimple, in words

class OverlayDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GFXPlatformContext_DX11::Create(&mDevice), nullptr);
        Meta_RegisterResourceOperations();  // the cache deletes the objects it owns through them
        mpServices = std::make_unique<drawtest::DrawServices>();
    }
    void TearDown() override {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }

    template <class T>
    Handle<T> Cached(T* object, const char* name) {
        return Handle<T>(
            HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
    }

    static K3Texture* MakeTexture() {
        auto* texture = new K3Texture;
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 4;
        desc.mHeight = 4;
        EXPECT_TRUE(texture->Create(desc));
        return texture;
    }

    // A font with the one glyph 'A' on a 64 x 64 page.
    static Font* MakeFont() {
        auto* font = new Font;
        font->mHeight = 16.0f;
        Font::GlyphInfo a;
        a.mGlyph = {0.0f, 0.25f, 0.0f, 0.5f};
        a.mWidth = 10.0f;
        a.mHeight = 12.0f;
        a.mXAdvance = 11.0f;
        font->mGlyphInfo['A'] = a;
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 64;
        desc.mHeight = 64;
        K3Texture* page = font->mTexturePages.AddPage();
        EXPECT_TRUE(page && page->Create(desc));
        return font;
    }

    HeadlessDevice mDevice;
    std::unique_ptr<drawtest::DrawServices> mpServices;
};

}  // namespace

// A background, a sprite of a 4 x 2 sheet playing cells 2 to 5 at 2 frames a second, and the
// text "A": three items in draw order; at 1.5 s the sprite shows cell 5, (0.25, 0.5)-(0.5, 1).
TEST_F(OverlayDraw, ObjectsBecomeItemsInDrawOrder) {
    auto* sheet = new ParticleSprite;
    sheet->mTextureX = 4;
    sheet->mTextureY = 2;
    sheet->mhTexture[0] = Cached(MakeTexture(), "cells.d3dtx");
    *sheet->mAnimations.AddElement() = {Symbol("spin"), 2, 4};
    auto* data = new K3OverlayData;
    data->mParams.mhBackgroundTexture = Cached(MakeTexture(), "bg.d3dtx");
    K3OverlayObjectData_Sprite& sprite = *data->mSpriteObjects.AddElement();
    sprite.mParams.mhSprite = Cached(sheet, "cells.sprite");
    sprite.mParams.mAnimation = Symbol("spin");
    sprite.mParams.mAnimationSpeed = 2.0f;
    sprite.mParams.mSize = Vector2(0.25f, 0.5f);
    K3OverlayObjectData_Text& text = *data->mTextObjects.AddElement();
    text.mParams.mhFont = Cached(MakeFont(), "a.font");
    text.mParams.mText = "A";
    std::unique_ptr<K3OverlayInstance> instance(K3OverlayInstance::Create(Cached(data, "drawn.overlay")));
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetObjectCount(), 3);
    instance->Acquire();
    instance->SetTargetSize(kWidth, kHeight);
    instance->SetHold(true);

    const struct {
        float mObjectAlpha, mBackgroundAlpha;
        size_t mItems;
    } fades[] = {{1.0f, 1.0f, 3}, {0.0f, 1.0f, 1}, {1.0f, 0.0f, 2}};
    for (const auto& f : fades) {
        drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, true);
        instance->UpdateAndDraw(frame.mpPass, f.mObjectAlpha == 1.0f && f.mBackgroundAlpha == 1.0f ? 1.5f : 0.0f,
                                f.mObjectAlpha, f.mBackgroundAlpha);
        const std::vector<K3RenderInst*> items = frame.Items();
        ASSERT_EQ(items.size(), f.mItems) << f.mObjectAlpha << " " << f.mBackgroundAlpha;
    }
    // The sprite's blocks, read on the heap of a frame without dynamic draw data (the text,
    // which needs it, draws nothing there).
    drawtest::DrawFrame frame(*mpServices, kWidth, kHeight, false);
    instance->UpdateAndDraw(frame.mpPass, 0.0f, 1.0f, 0.0f);
    const std::vector<K3RenderInst*> items = frame.Items();
    ASSERT_EQ(items.size(), 1u);
    const float* simple = drawtest::DrawFrame::Block(*items[0], 12);
    ASSERT_NE(simple, nullptr);
    // Cell 5 of the 4 x 2 sheet, (0.25, 0.5) to (0.5, 1), half a texel of the 4 x 4 texture in
    // from each side: one texel wide, it narrows to that texel's centre column.
    const float expected[6] = {0.0f, 0.0f, 0.0f, 0.25f, 0.375f, 0.625f};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(simple[kTextureMatrix + i], expected[i]) << i;
    instance->Release();
}

}  // namespace overlay_draw_test
