// What the game window puts over a frame, rendered on the Vulkan device (lavapipe): an open
// password box with its typed texts, and the play mode's cursor at the window's pointer, which
// the system-message mode hides. Compared with reference images in
// Engine/Tests/render/reference/; PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FontGenerator.h"
#include "app/input/InputCodes.h"
#include "app/services/EntryBox.h"
#include "app/window/GameWindow.h"
#include "app/window/GameWindowMode.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/screen/EntryBoxOverlay.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/frame/sceneview/RenderSceneFrame.h"
#include "render/cursors/GameCursor.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "resource/handles/HandleObjectCache.h"
#include "render/screen/ScreenDraw.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"
#include "script/shell/GameWindow_PlayMode.h"
#include "window/WindowMessages.h"

namespace windowoverlayframes {

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A game window whose one pointer stands at a fixed pixel.
class PointerWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return NativePoint{100, 60}; }
};

// A 16 x 16 arrow: white inside a black outline, clear around it.
bool MakeArrow(K3Texture* texture, LinearHeap& scratch) {
    K3TextureCreateDesc desc;
    desc.mSurfaceFormat = eSurface_RGBA8;
    desc.mWidth = 16;
    desc.mHeight = 16;
    if (!texture->Create(desc))
        return false;
    K3TextureLockParams params;
    params.mSurfaceFormat = eSurface_RGBA8;
    params.mbUploadOnUnlock = 1;
    params.mpAllocator = &scratch;
    K3TextureLockResult result;
    if (!texture->Lock(&result, params))
        return false;
    const auto inside = [](int x, int y) { return x >= 0 && y >= 0 && x <= y && x + y <= 22 && y < 16; };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool in = inside(x, y);
            const bool edge = in && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1));
            const uint8_t value = edge ? 0 : 255;
            const uint8_t texel[4] = {value, value, value, uint8_t(in ? 255 : 0)};
            std::memcpy(static_cast<uint8_t*>(result.mpData) + size_t(y) * result.mRowPitch + size_t(x) * 4, texel, 4);
        }
    texture->Unlock(&result);
    return true;
}

void Type(const char* text) {
    for (; *text != 0; ++text)
        EntryBox::PreTranslateMessage(WindowMessageRecord{WindowMessage::eChar, uint64_t(uint8_t(*text)), 0});
}

void Press(int32_t key) {
    EntryBox::PreTranslateMessage(WindowMessageRecord{WindowMessage::eKeyDown, uint64_t(key), 0});
}

}  // namespace windowoverlayframes

class WindowOverlayFrames : public ::testing::Test {
protected:
    void TearDown() override {
        PasswordDlg::ResetResults();
        EntryBoxOverlay::Uninstall();
        GameWindowCursorSource::Uninstall();
        GameWindow_GameMode::SetSubModeFactory(nullptr);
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

    void Start(int32_t width, int32_t height) {
        mWidth = width;
        mHeight = height;
        RenderDevice::SetDeviceFactory(&windowoverlayframes::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, uint32_t(width), uint32_t(height)));
        RenderDevice::UpdateGameView(width, height);
        mpServices = std::make_unique<drawtest::DrawServices>();
        ASSERT_TRUE(mpServices->mbPackageLoaded);
    }

    // The demo's default font: DejaVu Sans at 16 pixels.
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

    void ExecuteAndCompare(drawtest::DrawFrame& frame, const char* name) {
        const RgbaImage image = drawtest::PresentAndCompare(frame, name);
        EXPECT_EQ(image.mWidth, uint32_t(mWidth));
    }

    // A dim backdrop standing for the game's picture.
    void DrawBackdrop(drawtest::DrawFrame& frame) {
        ScreenDrawParams rect;
        rect.mTargetWidth = mWidth;
        rect.mTargetHeight = mHeight;
        rect.mSortKey = 0;
        rect.mColor = Color(0.25f, 0.3f, 0.25f, 1.0f);
        DrawScreenRect(frame.mpPass, rect, false, false);
    }

    int32_t mWidth = 0, mHeight = 0;
    LinearHeap mScratch{64 * 1024};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Font* mpFont = nullptr;
    std::unique_ptr<K3Texture> mpTexture;
};

// Where no window can be seen a box closes unanswered. The password box with confirmation:
// the typed e-mail, both passwords only as stars, the focus on OK (a focus frame inside its
// heavy default border); a second draw of the same box gives the same items.
TEST_F(WindowOverlayFrames, PasswordBoxWithTypedTexts) {
    Start(512, 320);
    MakeFont();
    EntryBoxOverlay::Install();
    PasswordDlg::Create(true, "", "Sign in");
    EXPECT_EQ(PasswordDlg::GetState(), EntryBox::eState_Closed);  // no window shows it: unanswered
    EntryBoxOverlay::Install(true);  // drawn all the same
    PasswordDlg::Create(true, "", "Sign in to save your game in the cloud.");
    ASSERT_NE(PasswordDlg::GetOpen(), nullptr);  // the presenter keeps it open
    windowoverlayframes::Type("ana@example.org");
    windowoverlayframes::Press(InputCode::eTab);
    windowoverlayframes::Type("hunter2");
    windowoverlayframes::Press(InputCode::eTab);
    windowoverlayframes::Type("hunter2");
    windowoverlayframes::Press(InputCode::eTab);
    ASSERT_EQ(PasswordDlg::GetOpen()->GetFocus(), EntryBox::kButtonOK);

    drawtest::DrawFrame frame(*mpServices, mWidth, mHeight, true);
    DrawBackdrop(frame);
    EntryBoxOverlay::Draw(frame.mpView, mpFont);
    const size_t items = frame.Items().size();
    EXPECT_GT(items, 20u);
    ExecuteAndCompare(frame, "entry-box-password");

    drawtest::DrawFrame again(*mpServices, mWidth, mHeight, true);
    EntryBoxOverlay::Draw(again.mpView, mpFont);
    EXPECT_EQ(again.Items().size() + 1, items);  // all but the backdrop
    windowoverlayframes::Press(InputCode::eReturn);
    EXPECT_EQ(PasswordDlg::GetState(), EntryBox::eState_Confirmed);
    drawtest::DrawFrame closed(*mpServices, mWidth, mHeight, true);
    EntryBoxOverlay::Draw(closed.mpView, mpFont);
    EXPECT_TRUE(closed.Items().empty());
}

// The text box as it opens: its initial text selected (on the selection colour, without the
// caret), as a desktop dialog's field is when it takes the focus, so that typing replaces it.
TEST_F(WindowOverlayFrames, TheTextBoxOpensWithItsTextSelected) {
    Start(512, 320);
    MakeFont();
    EntryBoxOverlay::Install(true);
    GenericDlg::Create("The crab of the quay", "Name the crab");  // long enough to tell apart
    ASSERT_NE(GenericDlg::GetOpen(), nullptr);
    drawtest::DrawFrame frame(*mpServices, mWidth, mHeight, true);
    DrawBackdrop(frame);
    EntryBoxOverlay::Draw(frame.mpView, mpFont);
    ExecuteAndCompare(frame, "entry-box-text-selected");
    GenericDlg::ResetResults();
}

// The left button works a drawn box where it is drawn. With the demo font in a 512 x 320
// target the template is scaled by about 1.73 from (10, 6): OK spans x 400-486, y 225-249,
// Cancel y 254-278, the password edit about x 150-367, y 256-276.
TEST_F(WindowOverlayFrames, TheMouseWorksADrawnBox) {
    Start(512, 320);
    MakeFont();
    EntryBoxOverlay::Install(true);
    const auto send = [](uint32_t message, int32_t x, int32_t y) {
        return EntryBox::PreTranslateMessage(WindowMessageRecord{message, 0, WindowMessage::PackPoint(x, y)});
    };
    const auto click = [&](int32_t x, int32_t y) {
        const bool down = send(WindowMessage::eLButtonDown, x, y);
        const bool up = send(WindowMessage::eLButtonUp, x, y);
        return down && up;
    };
    const auto draw = [&] {
        drawtest::DrawFrame frame(*mpServices, mWidth, mHeight, true);
        EntryBoxOverlay::Draw(frame.mpView, mpFont);
    };
    PasswordDlg::Create(false, "ana@example.org", "Sign in");
    ASSERT_NE(PasswordDlg::GetOpen(), nullptr);
    EXPECT_FALSE(click(443, 237));  // not drawn yet: the game gets the click
    draw();
    EXPECT_FALSE(click(5, 5));  // outside the box
    EXPECT_TRUE(click(250, 266));  // the password edit takes the focus
    EXPECT_EQ(PasswordDlg::GetOpen()->GetFocus(), PasswordDlg::kPasswordField);
    windowoverlayframes::Type("hunter2");
    // Pressed on OK, released outside: nothing; pressed and released on OK: confirmed.
    EXPECT_TRUE(send(WindowMessage::eLButtonDown, 443, 237));
    EXPECT_FALSE(send(WindowMessage::eLButtonUp, 5, 5));
    ASSERT_NE(PasswordDlg::GetOpen(), nullptr);
    EXPECT_TRUE(click(443, 237));
    EXPECT_EQ(PasswordDlg::GetState(), EntryBox::eState_Confirmed);
    EXPECT_EQ(PasswordDlg::GetEmail(), String("ana@example.org"));
    EXPECT_EQ(PasswordDlg::TakePassword(), String("hunter2"));

    GenericDlg::Create("Bob", "Name the crab");
    draw();
    EXPECT_TRUE(click(443, 266));  // Cancel
    EXPECT_EQ(GenericDlg::GetState(), EntryBox::eState_Closed);
    EXPECT_EQ(GenericDlg::GetOpen(), nullptr);
}

// An entry box opened while no scene shows is drawn over the cleared frame that the scene
// frame set-up makes (its script waits for the answer); once answered, nothing is drawn.
TEST_F(WindowOverlayFrames, AnEntryBoxIsDrawnInAFrameWithoutScenes) {
    Start(512, 320);
    MakeFont();
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(ownCache ? HandleObjectCache::Create() : true);
    DefaultRenderResources::ReleaseTextures();
    HandleBase lent = HandleObjectCache::Get()->AddGeneratedObject(mpFont, GetTypeDescription<Font>(),
                                                                   Symbol("default.font"), true);
    EntryBoxOverlay::Install(true);
    GenericDlg::Create(String(""), String("Name your ship"));
    ASSERT_NE(GenericDlg::GetOpen(), nullptr);
    // The draw items of the passes of the views the set-up adds (the frame's own "Screen"
    // view has none).
    auto countItems = [&] {
        drawtest::DrawFrame frame(*mpServices, mWidth, mHeight, true);
        SceneFrameSettings settings = ReadSceneFrameSettings();
        EXPECT_EQ(BuildSceneFrame(frame.mGraph, frame.mUses, frame.mHeap, settings, frame.mpFrame, nullptr), 0);
        int32_t items = 0;
        for (const RenderView* view = frame.mGraph.GetFirstView(); view != nullptr; view = view->mpNext)
            for (const RenderViewItem* at = view->mpFirstItem; at != nullptr; at = at->mpNext)
                if (at->mItemKind == 0)
                    for (const K3RenderInst* item = static_cast<const RenderPass*>(at)->mDraws.mpDrawItems;
                         item != nullptr; item = item->mpNext)
                        ++items;
        return items;
    };
    EXPECT_GT(countItems(), 20);
    GenericDlg::GetOpen()->Cancel();
    EXPECT_EQ(countItems(), 0);
    DefaultRenderResources::ReleaseTextures();
    lent.Clear();
    GetRenderScratchHeap().Reset();
    if (ownCache)
        HandleObjectCache::Destroy();
}

// In play mode the window's mode draws cursor 0 at the pointer (hot spot (1, 1), size 24);
// in the system-message mode it draws nothing.
TEST_F(WindowOverlayFrames, PlayModeDrawsTheCursorAtThePointer) {
    Start(256, 144);
    mpTexture = std::make_unique<K3Texture>();
    ASSERT_TRUE(windowoverlayframes::MakeArrow(mpTexture.get(), mScratch));
    GameWindowModes_Register();
    GameWindowCursorSource::Install();
    GameCursor::CreateDefault();  // size 24, white, hot spot (1, 1)
    const bool ownCache = HandleObjectCache::Get() == nullptr;
    ASSERT_TRUE(ownCache ? HandleObjectCache::Create() : true);
    HandleBase lent = HandleObjectCache::Get()->AddGeneratedObject(mpTexture.get(), GetTypeDescription<K3Texture>(),
                                                                   Symbol("overlay_arrow.d3dtx"), true);
    GameCursor::GetFirst()->SetTexture(Handle<K3Texture>(lent));
    windowoverlayframes::PointerWindow window;
    EXPECT_FALSE(window.IsSystemCursorVisible());  // the play mode hides it on entering

    drawtest::DrawFrame frame(*mpServices, mWidth, mHeight, true);
    DrawBackdrop(frame);
    GameCursor::UpdateFromDevices();  // the frame's input step
    DrawGameWindowMode(frame.mpView);
    ASSERT_EQ(frame.Items().size(), 2u);
    ExecuteAndCompare(frame, "window-cursor-play");

    auto* modes = static_cast<GameWindow_GameMode*>(window.GetCurrentMode());
    modes->SetSubMode(GameWindow_GameMode::eSystemMessageMode);
    window.SetSystemCursorVisible(false);  // even with the system cursor hidden
    drawtest::DrawFrame held(*mpServices, mWidth, mHeight, true);
    DrawGameWindowMode(held.mpView);
    EXPECT_TRUE(held.Items().empty());
    modes->SetSubMode(GameWindow_GameMode::ePlayMode);
    GameCursor::DestroyAll();
    HandleObjectCache::Get()->UnloadHandle(lent);
    lent.Clear();
    if (ownCache)
        HandleObjectCache::Destroy();
}
