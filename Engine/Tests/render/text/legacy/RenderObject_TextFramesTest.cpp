// Legacy texts rendered on the Vulkan device (lavapipe) through the frame graph and compared
// with reference images (256x144) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "FontGenerator.h"
#include "app/window/GameWindow.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "scene/world/Camera.h"
#include "script/runtime/PlaybackController.h"

namespace legacytextframes {

// Each test sets keys on the one text agent of a small scene, draws a single frame on a real
// device and compares the picture with a stored image. SetUp builds the device, the draw services
// and the scene in that order and finds the agent's text object; SetKey feeds it through the
// agent's properties, and DrawAndCompare draws and presents it. Device, factory, module routine
// and target pool are shared by the whole process, so TearDown has to release them before the next
// test starts.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;

// A device factory takes no arguments, so the reason for a failure stays in this local string; the
// failure itself shows up in SetUp, at the assert on CreateDevice.
std::unique_ptr<GpuDevice> MakeLegacyVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// Legacy texts draw nothing while there is no game window. This one only has to exist during the
// draw, and it answers with no cursors.
class LegacyFramesWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 0; }
    NativePoint GetCursorPos(int32_t) override { return NativePoint{0, 0}; }
};

// Alignment keys hold enum structs rather than plain integers, so the raw value is wrapped in the
// type that the key expects.
template <class E>
E FramesEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

}  // namespace legacytextframes

// "quay" with the legacy text agent "notice"; fonts from the demo's font source.
class LegacyTextFrames : public SceneTestGame {
protected:
    void SetUp() override {
        // The factory must be in place before CreateDevice, which uses it to make the device.
        RenderDevice::SetDeviceFactory(&legacytextframes::MakeLegacyVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, legacytextframes::kWidth, legacytextframes::kHeight));
        SceneTestGame::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        // The routine and the module's property set have to exist before the scene opens, since
        // opening it is what gives "notice" its text object.
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, &RenderObject_Text::CreateForAgent);
        CachedSet("module_scene.prop");
        RenderObject_Text::CreateModuleProps(CachedSet(RenderObject_Text::kModuleFile));
        Scene quay;
        quay.mName = "quay";
        AddRecord(quay, "quay", {"module_scene.prop"});
        AddRecord(quay, "notice", {RenderObject_Text::kModuleFile});
        WriteScene(quay, "quay.scene");
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // RequestOpen only asks for the scene; it is opened as frames run, so the text object can
        // be looked up only after them.
        Frame();
        Frame();
        mpText = RenderObject_Text::FindForAgent(Find("notice"));
        ASSERT_NE(mpText, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assert in SetUp has failed, possibly before there was a
        // device. With one, the context drops its bindings first, so that it no longer refers to
        // resources released below.
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpServices.reset();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, nullptr);
        // Services and scene go first because they use GPU resources; pooled targets follow, and
        // the device is shut down last.
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // A font of the demo's typeface at 16 pixels on pages of `pageSize` texels.
    Handle<Font> MakeFont(const char* name, int32_t pageSize) {
        FontGenSettings settings;
        settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
        settings.mName = name;
        settings.mPixelSize = 16;
        // The page size decides how many texture pages the glyphs spread over: the smaller the
        // page, the more pages.
        settings.mPageSize = pageSize;
        settings.mCodes = FontGenSettings::Latin1Codes();
        auto* font = new Font;
        std::string error;
        EXPECT_TRUE(FontGenerator::Build(settings, font, &error)) << error;
        // Every page must reach the device, or glyphs on a missing one would have no texture to
        // draw from.
        EXPECT_EQ(font->UploadPages(), font->mTexturePages.GetSize());
        // The font is handed to the cache under its name plus ".font", and callers keep only the
        // handle.
        return Handle<Font>(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                         Symbol((std::string(name) + ".font").c_str()),
                                                                         false));
    }

    template <class T>
    void SetKey(const char* key, const T& value) {
        Find("notice")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        // Property changes reach the text through queued callbacks; without the flush the next
        // draw could still use the old values.
        PropertySet::FlushPendingCallbacks();
    }

    void DrawAndCompare(const char* name) {
        Camera camera;
        // With identity matrices the camera adds no movement or perspective, so only the text's
        // own keys decide where it lands in the picture.
        camera.SetWorldMatrix(Matrix4());
        camera.SetViewMatrix(Matrix4());
        camera.SetProjectionMatrix(Matrix4());
        legacytextframes::LegacyFramesWindow window;
        drawtest::DrawFrame frame(*mpServices, int32_t(legacytextframes::kWidth), int32_t(legacytextframes::kHeight),
                                  true, &camera);
        mpText->DrawView(*frame.mpView);
        // Both tests switch the background on, so even the simplest draw has two items: the
        // background and one run of glyphs.
        EXPECT_GE(frame.Items().size(), 2u);
        drawtest::PresentAndCompare(frame, name);
    }

    std::unique_ptr<drawtest::DrawServices> mpServices;
    RenderObject_Text* mpText = nullptr;
};

// A wrapped text of two lines a page with a shadow and a background, its controller on the
// second of four pages.
TEST_F(LegacyTextFrames, WrappedShadowedPages) {
    using legacytextframes::FramesEnum;
    SetKey("Text Font", MakeFont("notice", 256));
    SetKey("Text String", String("The tide turns at noon. The ferry waits by the quay for the last "
                                 "of the fishing boats, then sails for the island."));
    SetKey("Text Reference Screen Size", Vector2(256.0f, 144.0f));
    SetKey("Text Width", 1.9f);
    SetKey("Text Max Lines To Display", 2);
    SetKey("Text Alignment Vertical", FramesEnum<EnumVTextAlignmentType>(2));
    SetKey("Text Shadow Height", 2.0f);
    SetKey("Text Shadow Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    SetKey("Text Color", Color(1.0f, 0.95f, 0.6f, 1.0f));
    SetKey("Text Background", true);
    SetKey("Text Extrude X", 6.0f);
    SetKey("Text Extrude Y", 3.0f);
    // The controller time below is chosen for four pages; another count would put it on a
    // different page.
    ASSERT_EQ(mpText->GetNumPages(), 4);
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(10.75f);
    // 5 / 10.75 is about 0.47, past the second page's start.
    controller->SetTime(5.0f);  // half way: the second page (starts at 0.41 of the text)
    mpText->SetPlaybackController(controller.Get());
    DrawAndCompare("legacy-text-pages");
    // Pages count from 0, so 1 is the second.
    EXPECT_EQ(mpText->GetCurrentPage(), 1);
    // The text lets go of the controller before the Ptr that holds it goes out of scope.
    mpText->SetPlaybackController(nullptr);
}

// A left-justified text anchored past the right edge, kept on screen by "Text Confine", in a
// font whose glyphs lie on five texture pages.
TEST_F(LegacyTextFrames, ConfinedAtTheRightEdge) {
    using legacytextframes::FramesEnum;
    const Handle<Font> font = MakeFont("pages", 88);
    // Guards the choice of 88 texels: with fewer pages the check for the fifth at the end could
    // not hold.
    ASSERT_EQ(font.GetObject()->mTexturePages.GetSize(), 5);
    SetKey("Text Font", font);
    // The escapes are two-byte UTF-8 for letters in the Latin-1 range, which MakeFont includes. A
    // hex escape runs on as long as hex digits follow; "l" and "o" are none, so the literal needs
    // no split.
    SetKey("Text String", String("Quay ~ \xC3\x85land \xC3\xBEorn"));
    SetKey("Text Reference Screen Size", Vector2(256.0f, 144.0f));
    SetKey("Text Alignment Horizontal", FramesEnum<EnumHTextAlignmentType>(1));
    // A height of 0 turns the shadow off, leaving the background and one item for each font page
    // used.
    SetKey("Text Shadow Height", 0.0f);
    SetKey("Text Confine", true);
    SetKey("Text Background", true);
    SetKey("Text Background Color", Color(0.2f, 0.5f, 0.45f, 1.0f));
    SetKey("Text Offset", Vector3(1.2f, 0.4f, 0.0f));
    DrawAndCompare("legacy-text-confine");
    // The glyphs come from several pages, the fifth among them: fonts of more than four pages
    // draw whole.
    std::set<int32_t> pages(mpText->GetGlyphPages().begin(), mpText->GetGlyphPages().end());
    // -1 is not a texture page and must not count towards the three expected below.
    pages.erase(-1);
    EXPECT_GE(pages.size(), 3u);
    // The set is sorted, so its last element is the highest page used; index 4 is the fifth page.
    EXPECT_EQ(*pages.rbegin(), 4);
}
