#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/prefs/GamePreferences.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow_PC.h"
#include "core/math/colour/Color.h"
#include "core/math/shapes/Rect.h"
#include "core/text/Symbol.h"
#include "gpu/HeadlessDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "render/device/TestDeviceFactory.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/K3RenderTargetSet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "PropertySetSource.h"

namespace {

class RenderDeviceDisplay : public testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&MakeTestDevice);
        RenderDevice::SetLetterboxEnabled(false);
        RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
        RenderDevice::SetGameViewViewportMode(true);
        RenderDevice::GetWindowSize(&mWindowWidth, &mWindowHeight);
    }
    // The background colour and the game view outlive the device: later tests' frames clear
    // with the colour, so it goes back to the renderer's black, and they size their targets
    // by the view, so the window size found at the start (a case here shrinks it to a pixel)
    // is given back without letterboxing.
    void TearDown() override {
        RenderDevice::SetBackgroundColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
        RenderDevice::SetLetterboxEnabled(false);
        RenderDevice::UpdateGameView(uint32_t(mWindowWidth), uint32_t(mWindowHeight));
        // The preference copies outlive the device as well: a case that sets them gives them back.
        EXPECT_FALSE(RenderDevice::IsAntiAliasingEnabled());
        EXPECT_EQ(RenderDevice::GetAntiAliasingType(), 0);
        EXPECT_EQ(RenderDevice::GetBrushQuality(), 0);
        EXPECT_EQ(RenderDevice::GetTextureQuality(), 0);
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        TestDevice() = nullptr;
    }

    int32_t mWindowWidth = 0;
    int32_t mWindowHeight = 0;
};

}  // namespace

TEST_F(RenderDeviceDisplay, LetterboxedGameView) {
    RenderDevice::SetLetterboxEnabled(true);
    struct Case {
        uint32_t mWidth, mHeight;
        int32_t mViewWidth, mViewHeight, mX, mY;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, 0, 0},   // within 0.01 of 16:9: the whole window
        {1920, 1200, 1920, 1080, 0, 60},  // bars top and bottom
        {2560, 1080, 1920, 1080, 320, 0}, // bars left and right
        {1921, 1080, 1921, 1080, 0, 0},   // a ratio difference below 0.01
        {1500, 800, 1422, 800, 39, 0},    // odd difference: the offset is halved down
        {0, 0, 1, 1, 0, 0},               // a minimised window: clamped, no division by zero
        {640, 0, 1, 1, 319, 0},           // 640 x 1 is wider than 16:9
    };
    for (const Case& c : cases) {
        RenderDevice::UpdateGameView(c.mWidth, c.mHeight);
        int32_t w, h, x, y;
        RenderDevice::GetGameViewSize(&w, &h);
        RenderDevice::GetGameViewOffset(&x, &y);
        EXPECT_EQ(w, c.mViewWidth) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(h, c.mViewHeight) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(x, c.mX) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(y, c.mY) << c.mWidth << "x" << c.mHeight;
        EXPECT_TRUE(std::isfinite(RenderDevice::GetAspectRatio()));
    }
    RenderDevice::UpdateGameView(2560, 1080);
    float rect[4];
    RenderDevice::GetGameViewRect(rect);
    EXPECT_FLOAT_EQ(rect[0], 0.75f);
    EXPECT_FLOAT_EQ(rect[1], 1.0f);
    EXPECT_FLOAT_EQ(rect[2], 0.125f);
    EXPECT_FLOAT_EQ(rect[3], 0.0f);
    { // The viewports over the game view and the window.
        RenderDevice::SetGameViewport();
        Viewport v;
        RenderDevice::GetViewport(&v);
        EXPECT_EQ(v.mOriginX, 320.0f);
        EXPECT_EQ(v.mWidth, 1920.0f);
        RenderDevice::SetFullViewport();
        RenderDevice::GetViewport(&v);
        EXPECT_EQ(v.mOriginX, 0.0f);
        EXPECT_EQ(v.mWidth, 2560.0f);
    }
    // Without letterboxing the game view is the whole window.
    RenderDevice::SetLetterboxEnabled(false);
    RenderDevice::UpdateGameView(2560, 1080);
    int32_t w, h;
    RenderDevice::GetGameViewSize(&w, &h);
    EXPECT_EQ(w, 2560);
}

// A camera without an aspect ratio of its own takes the game view's: a game view of another
// size (a resized window, a letterbox turned on) rebuilds its projection.
TEST_F(RenderDeviceDisplay, AGameViewOfAnotherSizeRebuildsCameraProjections) {
    DisplaySettings::SetGameViewSource([](Vector2* pOffset, Vector2* pSize) {
        int32_t w, h;
        RenderDevice::GetGameViewSize(&w, &h);
        *pOffset = Vector2(0.0f, 0.0f);
        *pSize = Vector2(float(w), float(h));
    });
    Ptr<Agent> eye = Agent::Create(String("Eye"), nullptr, false);
    ASSERT_TRUE(eye);
    {
        Camera camera;
        camera.AttachToAgent(eye.Get());
        camera.SetHFOV(60.0f);
        camera.SetNearClip(1.0f);
        camera.SetFarClip(100.0f);
        RenderDevice::UpdateGameView(1600, 900);
        const float wide = camera.GetProjectionMatrix()[0][0];
        RenderDevice::UpdateGameView(900, 900);
        EXPECT_NEAR(camera.GetProjectionMatrix()[0][0], wide * 16.0f / 9.0f, 1e-4f);
    }
    Agent::DestroyNow(eye);
    DisplaySettings::SetGameViewSource(nullptr);
}

TEST_F(RenderDeviceDisplay, SettersRaiseThePendingChangeOnlyForChanges) {
    RenderDevice::SetPendingChange(false);
    const Vector2 size = RenderDevice::GetWindowSizeSetting();
    RenderDevice::SetWindowSize(Vector2(size.x + 0.0001f, size.y));  // within 1e-6 squared
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    RenderDevice::SetWindowSize(Vector2(1024.0f, 576.0f));
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    RenderDevice::SetPendingChange(false);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    RenderDevice::SetForcedAspectRatio(1.6f);
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    RenderDevice::SetPendingChange(false);
    const bool windowed = RenderDevice::IsWindowed();
    RenderDevice::SetWindowed(false);
    EXPECT_NE(RenderDevice::IsWindowed(), windowed);
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    RenderDevice::SetWindowed(false);
    EXPECT_EQ(RenderDevice::IsWindowed(), windowed);
}

TEST_F(RenderDeviceDisplay, InitializeResizesAndAppliesPendingChanges) {
    RenderDevice::SetFullscreenSize(Vector2(1280.0f, 720.0f));
    ASSERT_TRUE(RenderDevice::Initialize(nullptr));
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1280u);
    int32_t w, h;
    RenderDevice::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(RenderDevice::ApplyPendingChanges(), 0);
    RenderDevice::SetFullscreenSize(Vector2(1920.0f, 1080.0f));
    EXPECT_EQ(RenderDevice::ApplyPendingChanges(), 1);  // the device stays; the back buffer is resized
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1920u);
    EXPECT_EQ(TestDevice()->GetLiveObjectCount(GpuObjectKind::eSwapChain), 1);
    { // Resolution requests: a repeat does nothing.
        RenderDevice::SetResolution(1600, 900);
        EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1600u);
        EXPECT_EQ(RenderDevice::GetFullscreenSize().x, 1600.0f);
        RenderDevice::ResizeBackBuffer(1280, 720);
        RenderDevice::SetResolution(1600, 900);
        EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1280u);
    }
    { // Clears reach the bound targets (here the back buffer) with the background colour, alpha 0.
        RenderDevice::BindBackBuffer(RenderTargetClear{});
        RenderDevice::SetBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        RenderDevice::ClearAll();
        const GpuFrameRecord frame = TestDevice()->GetCurrentFrame();
        ASSERT_EQ(frame.mClears.size(), 2u);
        EXPECT_EQ(frame.mClears[0].mColor[0], 1.0f);
        EXPECT_EQ(frame.mClears[0].mColor[3], 0.0f);
        EXPECT_EQ(frame.mClears[1].mDepth, 1.0f);
        const std::vector<uint8_t> pixel = TestDevice()->ReadSubresource(RenderDevice::GetBackBufferTexture(), 0);
        ASSERT_GE(pixel.size(), 4u);
        EXPECT_EQ(pixel[0], 0xFF);
        EXPECT_EQ(pixel[3], 0x00);
        // With nothing bound the shortcuts clear nothing.
        RenderDevice::ResetTargets();
        RenderDevice::ClearAll();
        RenderDevice::ClearColor();
        EXPECT_EQ(TestDevice()->GetCurrentFrame().mClears.size(), 2u);
    }
}

TEST_F(RenderDeviceDisplay, DisplayModes) {
    ASSERT_TRUE(RenderDevice::Initialize(nullptr));
    TestDevice()->SetDisplayModes({{1280, 720, 60, 1}, {1920, 1080, 60, 1}, {1920, 1080, 50, 1}, {1920, 1200, 60, 1}});
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayResolutions(&modes);
    ASSERT_EQ(modes.GetSize(), 3);  // refresh rates fold into one size
    EXPECT_EQ(modes[1].x, 1920.0f);
    EXPECT_EQ(modes[1].y, 1080.0f);
    struct Case {
        int32_t mInW, mInH, mOutW, mOutH;
    };
    const Case cases[] = {
        {1900, 1100, 1920, 1080},  // nearest height among equal widths
        {1920, 1140, 1920, 1200},  // 60 below and 60 above: the later mode wins the tie
        {1300, 700, 1280, 720},
    };
    for (const Case& c : cases) {
        int32_t w = c.mInW, h = c.mInH;
        RenderDevice::FindNearestDisplayMode(&w, &h);
        EXPECT_EQ(w, c.mOutW);
        EXPECT_EQ(h, c.mOutH);
    }
    { // The output cannot be asked: no modes, and the request comes back unchanged.
        TestDevice()->SetDisplayModes({}, true);
        DCArray<Vector2> none;
        RenderDevice::GetDisplayResolutions(&none);
        EXPECT_EQ(none.GetSize(), 0);
        int32_t w = 1234, h = 567;
        RenderDevice::FindNearestDisplayMode(&w, &h);
        EXPECT_EQ(w, 1234);
        EXPECT_EQ(h, 567);
    }
    EXPECT_FALSE(RenderDevice::TestResolution(1920, 1080));
}

namespace {
PropertySet* gpDisplayPrefs = nullptr;
PropertySet* DisplayPrefs() { return gpDisplayPrefs; }

// The renderer's copies of the preferences outlive the device (a lost device is remade with
// them), and later tests draw with them: a brush quality above 0 changes the level-0 brush
// strokes, anti-aliasing the final resolve. Before a case's preferences set goes (also when
// an assertion ends the case early) the copies take the renderer's defaults through its own
// callbacks, the callbacks leave the set, and the shell no longer reads it.
class DisplayPrefsGuard {
public:
    explicit DisplayPrefsGuard(PropertySet& prefs) : mPrefs(prefs) { gpDisplayPrefs = &prefs; }
    DisplayPrefsGuard(const DisplayPrefsGuard&) = delete;
    DisplayPrefsGuard& operator=(const DisplayPrefsGuard&) = delete;
    ~DisplayPrefsGuard() {
        mPrefs.SetKeyValue(Symbol("FX anti-aliasing"), false);
        mPrefs.SetKeyValue(Symbol("FX anti-aliasing Type"), int32_t(0));
        mPrefs.SetKeyValue(Symbol("FX Brush Quality"), int32_t(0));
        mPrefs.SetKeyValue(Symbol("Texture Quality"), int32_t(0));
        for (const char* key : {"FX anti-aliasing", "FX anti-aliasing Type", "FX Brush Quality", "Texture Quality"})
            mPrefs.CallKeyCallbacks(Symbol(key), nullptr);
        GameEngine::RemovePreferenceCallbacks(mPrefs);
        GameWindow_PC::SetPreferencesSource(nullptr);
        gpDisplayPrefs = nullptr;
        DisplaySettings::Reset();
    }

private:
    PropertySet& mPrefs;
};
}  // namespace

TEST_F(RenderDeviceDisplay, PreferencesSetTheDisplayAndTakeItsChanges) {
    PropertySet prefs;
    prefs.SetKeyValue(Symbol("Windowed"), false);
    prefs.SetKeyValue(Symbol("Fullscreen Size"), Vector2(1600.0f, 900.0f));
    prefs.SetKeyValue(Symbol("Background Color"), Color(0.5f, 0.25f, 1.0f, 1.0f));
    prefs.SetKeyValue(Symbol("FX Brush Quality"), int32_t(3));
    prefs.SetKeyValue(Symbol("FX anti-aliasing"), true);
    prefs.SetKeyValue(Symbol("Texture Quality"), 2.0f);  // another type: ignored
    const DisplayPrefsGuard guard(prefs);
    GameWindow_PC::SetPreferencesSource(&DisplayPrefs);
    DisplaySettings::Reset();
    ASSERT_TRUE(RenderDevice::Initialize(nullptr));
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1600u);
    EXPECT_EQ(RenderDevice::GetBrushQuality(), 3);
    EXPECT_TRUE(RenderDevice::IsAntiAliasingEnabled());
    EXPECT_EQ(RenderDevice::GetTextureQuality(), 0);
    Color background;
    RenderDevice::GetBackgroundColor(&background);
    EXPECT_NEAR(background.r, std::pow(0.5f, 2.2f), 1e-5f);
    EXPECT_EQ(background.a, 0.0f);  // the preference's alpha is not taken
    { // A texture quality leaves out that many of the largest mips when textures stream.
        prefs.SetKeyValue(Symbol("Texture Quality"), int32_t(1));
        prefs.CallKeyCallbacks(Symbol("Texture Quality"), nullptr);
        EXPECT_EQ(RenderDevice::GetTextureQuality(), 1);
        K3Texture texture;
        texture.mNumMipLevels = 4;
        texture.mTextureLayout = eTextureLayout_2D;
        texture.mArraySize = 1;
        EXPECT_EQ(texture.GetNumStreamableSurfaces(), 3u);
    }
    { // A new resolution is stored for the mode and in the preferences.
        RenderDevice::SetResolution(1280, 720);
        const Vector2* size = prefs.GetKeyValue<Vector2>(Symbol("Fullscreen Size"));
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(*size, Vector2(1280.0f, 720.0f));
        const Rect* position = prefs.GetKeyValue<Rect>(Symbol("Game Window Position"));
        ASSERT_NE(position, nullptr);
        EXPECT_EQ(*position, Rect(0, 0, 1280, 720));
    }
    { // The shell's game view is the renderer's letterboxed one.
        RenderDevice::SetLetterboxEnabled(true);
        RenderDevice::UpdateGameView(1920, 1200);
        EXPECT_EQ(DisplaySettings::GetGameViewOffset(), Vector2(0.0f, 60.0f));
        EXPECT_EQ(DisplaySettings::GetGameViewSize(), Vector2(1920.0f, 1080.0f));
    }
    { // A minimised window (0 x 0) keeps a one-pixel view instead of dividing by zero.
        RenderDevice::UpdateGameView(0, 0);
        int32_t w, h;
        RenderDevice::GetGameViewSize(&w, &h);
        EXPECT_GE(w, 1);
        EXPECT_GE(h, 1);
        EXPECT_TRUE(std::isfinite(RenderDevice::GetAspectRatio()));
    }
    RenderDevice::SetWindowed(true);
    RenderDevice::SavePreferences();
    const bool* windowed = prefs.GetKeyValue<bool>(Symbol("Windowed"));
    ASSERT_NE(windowed, nullptr);
    EXPECT_TRUE(*windowed);
    RenderDevice::Shutdown();
}

// The device is made before the user's preferences are read: a full-screen size that arrives
// with them (here from a game-data source statement, with the callbacks loading fires) resizes the back buffer before the next
// frame; statements that are not two numbers are refused and change nothing.
TEST_F(RenderDeviceDisplay, AFullscreenSizeReadLaterReachesTheBackBuffer) {
    // The renderer puts its callbacks on a preferences set once, known by its address: a set of
    // its own here, never at the address of an earlier case's set.
    static PropertySet prefs;
    gpDisplayPrefs = &prefs;
    GameWindow_PC::SetPreferencesSource(&DisplayPrefs);
    DisplaySettings::Reset();
    ASSERT_TRUE(RenderDevice::Initialize(nullptr));
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1920u);
    std::string error;
    for (const char* bad : {"vector2 Fullscreen Size = 640", "vector2 Fullscreen Size = 640, 360, 1",
                            "vector2 Fullscreen Size = 640, wide"}) {
        EXPECT_FALSE(ApplyPropertySetStatement(bad, prefs, &error)) << bad;
        EXPECT_EQ(prefs.GetKeyValue<Vector2>(Symbol("Fullscreen Size")), nullptr) << bad;
    }
    ASSERT_TRUE(ApplyPropertySetStatement("vector2 Fullscreen Size = 640, 360", prefs, &error)) << error;
    GameEngine::FireAllPreferenceCallbacks(prefs);  // as loading the user's preferences does
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    EXPECT_EQ(RenderDevice::ApplyPendingChanges(), 1);
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 640u);
    EXPECT_EQ(RenderDevice::GetBackBufferHeight(), 360u);
    RenderDevice::Shutdown();
    GameWindow_PC::SetPreferencesSource(nullptr);
    gpDisplayPrefs = nullptr;
    DisplaySettings::Reset();
}
