// Screen drawing and debug shapes rendered on the Vulkan device (lavapipe) through the frame graph: text in the
// demo's default font, sprites (plain, turned, textured with a texture rectangle), a screen
// rectangle and 2-D lines, compared with reference images (256x144) in
// Engine/Tests/render/reference/. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "FontGenerator.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/screen/ScreenDraw.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"
#include "scene/world/Camera.h"
#include "support/images/CheckerTextureSupport.h"

namespace screendrawframes {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

}  // namespace screendrawframes

class ScreenDrawFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&screendrawframes::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, screendrawframes::kWidth, screendrawframes::kHeight));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
    }

    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        if (mpFont != nullptr)
            K3RenderResource::Destroy(mpFont);
        mpTexture.reset();
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // The demo's default font: DejaVu Sans at 16 pixels, RGBA8 pages.
    void MakeFont() {
        FontGenSettings settings;
        settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
        settings.mName = "default";
        settings.mPixelSize = 16;
        settings.mCodes = FontGenSettings::Latin1Codes();
        mpFont = new Font;
        std::string error;
        ASSERT_TRUE(FontGenerator::Build(settings, mpFont, &error)) << error;
        ASSERT_EQ(mpFont->UploadPages(), mpFont->mTexturePages.GetSize());
    }

    // The tests' 4 x 4 checker: light (x + y even) and blue.
    void MakeTexture() {
        mpTexture = std::make_unique<K3Texture>();
        ASSERT_TRUE(checkertexture::Make(mpTexture.get(), mScratch));
    }

    void ExecuteAndCompare(drawtest::DrawFrame& frame, const char* name) {
        // Preparing the graph writes the camera blocks into the frame.
        const RgbaImage image = drawtest::PresentAndCompare(frame, name);
        EXPECT_EQ(image.mWidth, screendrawframes::kWidth);
    }

    LinearHeap mScratch{64 * 1024};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Font* mpFont = nullptr;
    std::unique_ptr<K3Texture> mpTexture;
};

// Behind everything a dim screen rectangle keeping 16:9; a plain orange sprite, the same turned
// by 30 degrees, the checker's lower right quarter magnified (sampled clamped: its edges hold
// their texels, nothing of the opposite side blends in); a red-to-green and a white line.
TEST_F(ScreenDrawFrames, SpritesRectsAndLines) {
    MakeTexture();
    drawtest::DrawFrame frame(*mpServices, int32_t(screendrawframes::kWidth), int32_t(screendrawframes::kHeight), true);
    ScreenDrawParams params;
    params.mTargetWidth = int32_t(screendrawframes::kWidth);
    params.mTargetHeight = int32_t(screendrawframes::kHeight);

    ScreenDrawParams rect = params;
    rect.mColor = Color(0.45f, 0.5f, 0.6f, 1.0f);
    DrawScreenRect(frame.mpPass, rect, true, false);

    ScreenDrawParams sprite = params;
    sprite.mColor = Color(1.0f, 0.55f, 0.1f, 1.0f);
    sprite.mSortKey = 1;
    DrawSprite(frame.mpView, sprite, Vector2(0.05f, 0.3f), Vector2(40.0f, 40.0f), 0.0f);
    DrawSprite(frame.mpView, sprite, Vector2(0.3f, 0.3f), Vector2(40.0f, 40.0f), float(M_PI / 6.0));
    sprite.mColor = Color(0.2f, 0.9f, 0.3f, 0.5f);  // half transparent over the turned one
    sprite.mSortKey = 2;
    DrawSprite(frame.mpView, sprite, Vector2(0.33f, 0.45f), Vector2(40.0f, 20.0f), 0.0f);
    ScreenDrawParams textured = params;
    textured.mpTexture = mpTexture.get();
    const float quarter[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    std::memcpy(textured.mTextureRect, quarter, sizeof(quarter));
    DrawSprite(frame.mpView, textured, Vector2(0.6f, 0.25f), Vector2(56.0f, 56.0f), 0.0f);

    const ScreenLine2D lines[2] = {
        {{20.0f, 130.0f}, {236.0f, 130.0f}, Color(1, 0, 0, 1), Color(0, 1, 0, 1)},
        {{240.0f, 10.0f}, {240.0f, 120.0f}, Color(1, 1, 1, 1), Color(1, 1, 1, 1)},
    };
    DrawLines2D(frame.mpView, params, lines, 2);
    ASSERT_EQ(frame.Items().size(), 6u);
    ExecuteAndCompare(frame, "draw-sprites-rects");
}

// The demo's default font: a line of ASCII, a line break, a byte the font lacks (drawn as its
// missing-glyph shape), an accented byte; the second line in yellow through the view call.
TEST_F(ScreenDrawFrames, Text) {
    MakeFont();
    drawtest::DrawFrame frame(*mpServices, int32_t(screendrawframes::kWidth), int32_t(screendrawframes::kHeight), true);
    ScreenDrawParams text;
    text.mTargetWidth = int32_t(screendrawframes::kWidth);
    text.mTargetHeight = int32_t(screendrawframes::kHeight);
    text.mpFont = mpFont;
    DrawText(frame.mpView, text, Vector2(0.04f, 0.08f), String("Playhost draws text: Wg 42!\nmissing \x81 caf\xE9"));
    text.mColor = Color(1.0f, 0.85f, 0.2f, 1.0f);
    DrawTextFormat(frame.mpView, text, Vector2(0.04f, 0.6f), "%d glyphs, %s", 12, "one item");
    ASSERT_EQ(frame.Items().size(), 2u);
    ExecuteAndCompare(frame, "draw-text");
}

// Debug shapes seen by a perspective camera: an axis cross, wire and solid boxes, spheres, a
// cone, arcs (a wire circle, a filled sector and the wire arc 350 -> 10), an arrow, a curve,
// coloured lines and triangles.
TEST_F(ScreenDrawFrames, DebugShapes) {
    Camera camera;
    camera.SetHFOV(70.0f);  // degrees
    camera.SetAspectRatio(16.0f / 9.0f);
    camera.SetNearClip(0.1f);
    camera.SetFarClip(100.0f);
    camera.SetPositionAndTarget(Vector3(0.0f, 4.0f, 9.0f), Vector3(0.0f, 0.0f, 0.0f));
    drawtest::DrawFrame frame(*mpServices, int32_t(screendrawframes::kWidth), int32_t(screendrawframes::kHeight), true,
                              &camera);
    DebugDrawParams p;
    p.mRenderState.SetValue(eRSF_DepthTest, 0);  // the pass has no depth target
    p.mRenderState.SetValue(eRSF_DepthWrite, 0);
    const auto at = [](float x, float y, float z) {
        Matrix4 m;
        m.MakeTranslation(Vector3(x, y, z));
        return m;
    };
    DrawAxis(frame.mpView, p, 1.5f);
    p.mColor = Color(0.9f, 0.9f, 0.3f, 1.0f);
    DrawBox(frame.mpView, p, 1, Vector3(-5.5f, 0.0f, -1.0f), Vector3(-3.5f, 1.5f, 1.0f));
    p.mColor = Color(0.3f, 0.5f, 1.0f, 1.0f);
    DrawBox(frame.mpView, p, 0, Vector3(-3.0f, 0.0f, -0.5f), Vector3(-2.0f, 1.0f, 0.5f));
    p.mWorld = at(2.5f, 0.8f, 0.0f);
    p.mColor = Color(0.8f, 0.3f, 0.3f, 1.0f);
    DrawSphere(frame.mpView, p, 0, 0.8f);
    p.mWorld = at(4.5f, 0.8f, 0.0f);
    p.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    DrawSphere(frame.mpView, p, 1, Vector3(0.6f, 0.8f, 0.6f));
    p.mWorld = at(0.0f, 0.0f, 3.0f);
    p.mColor = Color(0.3f, 1.0f, 0.5f, 1.0f);
    DrawArc(frame.mpView, p, 1, 1.2f, 0.0f, 360.0f);
    DrawArc(frame.mpView, p, 0, 0.8f, 0.0f, 90.0f);
    p.mColor = Color(1.0f, 0.5f, 0.9f, 1.0f);
    DrawArc(frame.mpView, p, 1, 1.6f, 350.0f, 10.0f);
    p.mWorld = at(-2.0f, 0.0f, 3.0f);
    p.mColor = Color(1.0f, 0.6f, 0.1f, 1.0f);
    DrawArrow(frame.mpView, p, 1.5f);
    p.mWorld = at(3.0f, 0.0f, 3.0f);
    p.mColor = Color(0.9f, 0.8f, 0.2f, 0.8f);
    DrawCone(frame.mpView, p, 0, 1.5f, 0.8f);
    p.mWorld = Matrix4();
    p.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    DrawCurve(frame.mpView, p, DebugCurve{Vector3(0.0f, 0.0f, 0.0f), Vector3(-6.0f, 0.0f, 0.0f),
                                          Vector3(6.0f, 3.0f, 0.0f), Vector3(-3.0f, 2.0f, -2.0f)});
    const DebugLine3D lines[2] = {
        {Vector3(-6.0f, 0.0f, -3.0f), Vector3(6.0f, 0.0f, -3.0f), Color(1, 0, 0, 1), Color(0, 0, 1, 1)},
        {Vector3(-6.0f, 0.0f, -3.0f), Vector3(-6.0f, 3.0f, -3.0f), Color(0, 1, 0, 1), Color(1, 1, 0, 1)},
    };
    DrawLines(frame.mpView, p, lines, 2);
    const DebugTriangle3D triangles[2] = {
        {{Vector3(4.0f, 2.5f, -2.0f), Vector3(6.0f, 2.5f, -2.0f), Vector3(5.0f, 4.0f, -2.0f)}, Color(0.2f, 0.8f, 0.9f, 1)},
        {{Vector3(-1.0f, 2.5f, -2.0f), Vector3(1.0f, 2.5f, -2.0f), Vector3(0.0f, 4.0f, -2.0f)}, Color(0.9f, 0.2f, 0.6f, 1)},
    };
    DrawTriangles(frame.mpView, p, triangles, 2);
    ASSERT_EQ(frame.Items().size(), 17u);  // the wire box and the arrow take 4 and 2
    ExecuteAndCompare(frame, "draw-debug-shapes");
}
