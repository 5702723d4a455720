// Dialog texts rendered on the Vulkan device (lavapipe) through the frame graph and compared
// with reference images (256x144) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FontGenerator.h"
#include "app/window/GameWindow.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/debug/DebugDraw.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/FramePresentSupport.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"

namespace rendertext2frames {

// Renders dialog texts offscreen and checks the pixels against stored images. The fixture brings
// up the device, swap chain, draw services and a font, then opens a scene whose agents each carry
// a text object. A test drives those objects through agent properties alone: it sets keys, which
// are flushed at once, builds a draw frame around its own camera and calls RenderView on the texts
// it wants shown. That queues items in the frame's view, and the comparison then draws and
// presents them. Device and scene state is shared by the whole process, so the set-up order and
// its undoing in TearDown both matter.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;

// Matches the factory signature that RenderDevice takes, so the reason text stays local and is not
// passed on; SetUp asserts on CreateDevice instead.
std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// Reports no cursor devices and a fixed position, so nothing read from it varies between runs.
class StillWindow final : public GameWindow {
public:
    int32_t GetCursorDeviceCount() override { return 0; }
    NativePoint GetCursorPos(int32_t) override { return NativePoint{0, 0}; }
};

// Wraps a raw number in a reflected enum type, since a key's value must have the enum's own type
// and not int32_t. The number is stored unchecked: Enum<EnumHTextAlignmentType>(2) holds mVal 2,
// centred.
template <class E>
E Enum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

}  // namespace rendertext2frames

// "quay": three dialog text agents "left", "centre" and "right" in the demo's default font.
class Text2Frames : public SceneTestGame {
protected:
    // The factory has to be in place before CreateDevice, and the attach routine and module
    // properties before the scene opens, because agents get their text object while attaching. A
    // failed ASSERT leaves SetUp early; gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&rendertext2frames::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, rendertext2frames::kWidth, rendertext2frames::kHeight));
        // The scene game makes the handle object cache; the draw services use it.
        SceneTestGame::SetUp();
        mpServices = std::make_unique<drawtest::DrawServices>(false);
        ASSERT_TRUE(mpServices->mbPackageLoaded);
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, &RenderObject_Text2::CreateForAgent);
        CachedSet("module_scene.prop");
        // Fills the cached module set with the default keys; the three agents name this set as
        // their module, so a key that a test leaves alone reads its default from here.
        RenderObject_Text2::CreateModuleProps(CachedSet(RenderObject_Text2::kModuleFile));
        FontGenSettings settings;
        settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
        settings.mName = "caption";
        settings.mPixelSize = 16;
        settings.mCodes = FontGenSettings::Latin1Codes();
        auto* font = new Font;
        std::string error;
        ASSERT_TRUE(FontGenerator::Build(settings, font, &error)) << error;
        // The upload count must equal the page count, or some glyphs would be drawn from a page
        // without a texture.
        ASSERT_EQ(font->UploadPages(), font->mTexturePages.GetSize());
        // From here the tests reach the font through its handle, which is what the "Text Font" key
        // takes.
        mhFont = Handle<Font>(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                           Symbol("caption.font"), false));
        Scene quay;
        quay.mName = "quay";
        AddRecord(quay, "quay", {"module_scene.prop"});
        for (const char* name : {"left", "centre", "right"})
            AddRecord(quay, name, {RenderObject_Text2::kModuleFile});
        WriteScene(quay, "quay.scene");
        // This is a request, carried out by the frames that follow; after them Find returns the
        // agents and their text objects exist.
        Scene::RequestOpen(ResourceAddress(String("quay.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
    }
    // Runs after a failed SetUp too, hence the null check on the device. The context lets go of
    // its bindings first, then resources are released from the users down to the device, which
    // goes last. The routine and the factory are static settings, so they are reset to keep them
    // out of later tests.
    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        mpServices.reset();  // the default resources go while the cache still stands
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, nullptr);
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // The agent must already be in the open scene. The flush delivers the change to the text
    // object now; without it a RenderView straight afterwards could still see the old value. T is
    // the stored type, so callers pass String(...) and 6.0f rather than a literal of another type.
    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    void ExecuteAndCompare(drawtest::DrawFrame& frame, const char* name) {
        drawtest::PresentAndCompare(frame, name);
    }

    // Held by pointer so that TearDown can destroy it ahead of the handle cache, not with the
    // fixture.
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Handle<Font> mhFont;
};

// Left, centred and right justified texts on their anchors (x = 0.5 of the view), each with a
// background plate; the centred one narrower than its minimum width of 1.6.
TEST_F(Text2Frames, BackgroundsAndAlignment) {
    using rendertext2frames::Enum;
    struct Row {
        const char* mAgent;
        int32_t mAlignment;
        const char* mText;
        float mY;  // normalised device y of the anchor
        Color mBackground;
    };
    // With an identity camera y maps to (y + 1) / 2 * 144, so the anchors sit at 115.2, 72 and
    // 28.8. The 43.2 between them leaves room for a 16 pixel line and its plate. The alpha of 0.8
    // makes the middle plate blend with what lies under it.
    const Row rows[] = {
        {"left", 1, "Left of the quay", 0.6f, Color(0.1f, 0.3f, 0.6f, 1.0f)},
        {"centre", 2, "Centre", 0.0f, Color(0.6f, 0.2f, 0.1f, 0.8f)},
        {"right", 3, "Right, and longer", -0.6f, Color(0.1f, 0.5f, 0.2f, 1.0f)},
    };
    for (const Row& row : rows) {
        SetKey(row.mAgent, "Text Font", mhFont);
        SetKey(row.mAgent, "Text String", String(row.mText));
        SetKey(row.mAgent, "Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(row.mAlignment));
        SetKey(row.mAgent, "Text Alignment Vertical", Enum<EnumVTextAlignmentType>(2));
        // The layout space is the reference height times the view's aspect: 144 * 256 / 144 = 256
        // wide. One layout unit is therefore one pixel here, and the extrusion of 6 and 3 below
        // can be read as pixels.
        SetKey(row.mAgent, "Text Reference Screen Size", Vector2(256.0f, 144.0f));
        SetKey(row.mAgent, "Text Background", true);
        SetKey(row.mAgent, "Text Background Color", row.mBackground);
        SetKey(row.mAgent, "Text Extrude X", 6.0f);
        SetKey(row.mAgent, "Text Extrude Y", 3.0f);
        SetKey(row.mAgent, "Text Offset", Vector3(0.0f, row.mY, 0.0f));
    }
    // The key counts in hundreds of layout units, so 1.6 asks for a plate at least 160 wide, well
    // beyond the six letters of "Centre".
    SetKey("centre", "Text Min Width", 1.6f);
    // Identity matrices pass a world position through unchanged, so "Text Offset" is directly the
    // anchor in normalised device coordinates. The frame is given the camera's address, so the
    // camera is declared first and outlives it.
    Camera camera;
    camera.SetWorldMatrix(Matrix4());
    camera.SetViewMatrix(Matrix4());
    camera.SetProjectionMatrix(Matrix4());
    rendertext2frames::StillWindow window;
    drawtest::DrawFrame frame(*mpServices, int32_t(rendertext2frames::kWidth), int32_t(rendertext2frames::kHeight),
                              true, &camera);
    // Assigned, not or-ed in: the text flag replaces whatever flags the view had.
    frame.mpView->mFlags = RenderView::kFlagText;
    for (const Row& row : rows) {
        RenderObject_Text2* text = RenderObject_Text2::FindForAgent(Find(row.mAgent));
        ASSERT_NE(text, nullptr);
        text->RenderView(*frame.mpView);
    }
    // Three texts with a plate and glyphs each make 6 items. It is a lower bound because a long
    // page may be split into several chunks.
    EXPECT_GE(frame.Items().size(), 6u);
    ExecuteAndCompare(frame, "text-background-align");
}

// Markup styles: colours by name and value, wider kerning, a skewed line, and a drop shadow
// under every glyph (the shadows drawn first, alpha only).
TEST_F(Text2Frames, MarkupStylesAndShadow) {
    using rendertext2frames::Enum;
    const char* agent = "centre";
    SetKey(agent, "Text Font", mhFont);
    // Each line of the text shows a different kind of style, so a wrong one can be told apart in
    // the image.
    SetKey(agent, "Text String",
           String("^color:red^Red ^color:#40FF40^green ^^plain\n^kerning:1.4^wide apart^^\n^skew:0.4^leaning over"));
    SetKey(agent, "Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(2));
    SetKey(agent, "Text Alignment Vertical", Enum<EnumVTextAlignmentType>(2));
    SetKey(agent, "Text Reference Screen Size", Vector2(256.0f, 144.0f));
    // The height also switches the shadow: 0.1 turns it on, while 0.05 counts as off and is stored
    // as 0.
    SetKey(agent, "Text Shadow Height", 2.0f);
    SetKey(agent, "Text Shadow Color", Color(0.0f, 0.0f, 0.6f, 1.0f));
    SetKey(agent, "Text Background", true);
    SetKey(agent, "Text Background Color", Color(0.8f, 0.8f, 0.75f, 1.0f));
    Camera camera;
    camera.SetWorldMatrix(Matrix4());
    camera.SetViewMatrix(Matrix4());
    camera.SetProjectionMatrix(Matrix4());
    rendertext2frames::StillWindow window;
    drawtest::DrawFrame frame(*mpServices, int32_t(rendertext2frames::kWidth), int32_t(rendertext2frames::kHeight),
                              true, &camera);
    frame.mpView->mFlags = RenderView::kFlagText;
    // The texts of "left" and "right" exist as well, but without a RenderView call they add
    // nothing to this image.
    RenderObject_Text2* text = RenderObject_Text2::FindForAgent(Find(agent));
    ASSERT_NE(text, nullptr);
    text->RenderView(*frame.mpView);
    EXPECT_GE(frame.Items().size(), 3u);  // plate, shadows, glyphs
    ExecuteAndCompare(frame, "text-markup-styles");
}

// A distance-field font through "SceneText", drawn three times its size: the edges stay
// smooth where a coverage font would show its texels.
TEST_F(Text2Frames, DistanceFieldFont) {
    using rendertext2frames::Enum;
    FontGenSettings settings;
    settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
    settings.mName = "field";
    settings.mPixelSize = 16;
    settings.mCodes = FontGenSettings::Latin1Codes();
    // Apart from the name, this is the one setting that differs from the fixture's font, so the
    // two share source, size and character set.
    settings.mbDistanceField = true;
    auto* font = new Font;
    std::string error;
    ASSERT_TRUE(FontGenerator::Build(settings, font, &error)) << error;
    ASSERT_EQ(font->UploadPages(), font->mTexturePages.GetSize());
    // The separate name keeps this font beside "caption.font" in the cache instead of under the
    // same entry.
    const Handle<Font> field(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                          Symbol("field.font"), false));
    const char* agent = "centre";
    SetKey(agent, "Text Font", field);
    SetKey(agent, "Text String", String("Quay 7"));
    // As the reference size equals the image size, the 16 pixel glyphs are drawn about 48 pixels
    // high.
    SetKey(agent, "Text Scale", 3.0f);
    SetKey(agent, "Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(2));
    SetKey(agent, "Text Alignment Vertical", Enum<EnumVTextAlignmentType>(2));
    SetKey(agent, "Text Reference Screen Size", Vector2(256.0f, 144.0f));
    SetKey(agent, "Text Color", Color(1.0f, 0.8f, 0.3f, 1.0f));
    Camera camera;
    camera.SetWorldMatrix(Matrix4());
    camera.SetViewMatrix(Matrix4());
    camera.SetProjectionMatrix(Matrix4());
    rendertext2frames::StillWindow window;
    drawtest::DrawFrame frame(*mpServices, int32_t(rendertext2frames::kWidth), int32_t(rendertext2frames::kHeight),
                              true, &camera);
    frame.mpView->mFlags = RenderView::kFlagText;
    RenderObject_Text2* text = RenderObject_Text2::FindForAgent(Find(agent));
    ASSERT_NE(text, nullptr);
    text->RenderView(*frame.mpView);
    ASSERT_FALSE(frame.Items().empty());
    ExecuteAndCompare(frame, "text-distance-field");
}

// The three orientations seen by a perspective camera: a "Screen" text flat on the view at its
// anchor's projection, a "WorldZ" text at its anchor's projection and depth, and a "WorldXYZ"
// text standing in the world with "Text Depth Test", its right half behind a solid box drawn
// first into the back buffer's depth.
TEST_F(Text2Frames, OrientationsAndDepthTest) {
    using rendertext2frames::Enum;
    struct Row {
        const char* mAgent;
        int32_t mOrientation;
        const char* mText;
        Vector3 mOffset;
        Color mColor;
    };
    // The orientation numbers are 0 for "Screen", 1 for "WorldZ" and 2 for "WorldXYZ". The offsets
    // are world positions this time, because the camera below is a real perspective one.
    const Row rows[] = {
        {"left", 0, "Screen", Vector3(-2.4f, 1.3f, 0.0f), Color(1.0f, 1.0f, 1.0f, 1.0f)},
        {"centre", 1, "WorldZ", Vector3(2.4f, 1.3f, 0.0f), Color(1.0f, 0.85f, 0.3f, 1.0f)},
        {"right", 2, "WorldXYZ in depth", Vector3(0.0f, -0.6f, 0.0f), Color(0.4f, 1.0f, 0.5f, 1.0f)},
    };
    for (const Row& row : rows) {
        SetKey(row.mAgent, "Text Font", mhFont);
        SetKey(row.mAgent, "Text String", String(row.mText));
        SetKey(row.mAgent, "Text Orientation", Enum<EnumTextOrientationType>(row.mOrientation));
        SetKey(row.mAgent, "Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(2));
        SetKey(row.mAgent, "Text Alignment Vertical", Enum<EnumVTextAlignmentType>(2));
        SetKey(row.mAgent, "Text Reference Screen Size", Vector2(256.0f, 144.0f));
        SetKey(row.mAgent, "Text Color", row.mColor);
        SetKey(row.mAgent, "Text Offset", row.mOffset);
    }
    // Overrides the usual 100 layout units to a world unit: 16 units of text height become 16 / 30
    // = 0.53 world units instead of 0.16, large enough to read from 6 units away.
    SetKey("right", "Text Pixels Per World Unit", 30.0f);
    SetKey("right", "Text Depth Test", true);
    SetKey("right", "Text Double Sided", true);
    Camera camera;
    // At the anchors' distance of 6 the view reaches 6 * tan(30) = 3.46 to each side and 3.46 * 9
    // / 16 = 1.95 up and down, so anchors at x 2.4 and y 1.3 are inside it.
    camera.SetHFOV(60.0f);
    camera.SetAspectRatio(float(rendertext2frames::kWidth) / float(rendertext2frames::kHeight));
    camera.SetNearClip(0.1f);
    camera.SetFarClip(100.0f);
    camera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 6.0f), Vector3(0.0f, 0.0f, 0.0f));
    rendertext2frames::StillWindow window;
    drawtest::DrawFrame frame(*mpServices, int32_t(rendertext2frames::kWidth), int32_t(rendertext2frames::kHeight),
                              true, &camera);
    frame.mpView->mFlags = RenderView::kFlagText;
    // The depth test needs a known starting depth; without the clear, box and text would be
    // compared with whatever the buffer held.
    frame.mpPass->mParams.mClearDepthFlag = 1;
    DebugDrawParams box;
    box.mSortKey = 0;  // before the texts: its depth hides what stands behind it
    box.mColor = Color(0.35f, 0.4f, 0.55f, 1.0f);
    box.mRenderState.SetValue(eRSF_DepthTest, 1);
    // Without the depth write the box would still be painted, but the "right" text would find
    // nothing in front of it and show in full.
    box.mRenderState.SetValue(eRSF_DepthWrite, 1);
    // The front face at z = 1.2 is 4.8 from the camera, the text at z = 0 is 6 away. Seen from x =
    // 0, the box's left edge at 0.2 lands on the text's plane at about 0.2 * 6 / 5.2 = 0.23, so
    // letters right of that are hidden. The other two texts have no depth test set and stand
    // higher up.
    DrawBox(frame.mpView, box, eDebugDraw_Solid, Vector3(0.2f, -1.6f, 0.8f), Vector3(3.2f, 0.2f, 1.2f));
    for (const Row& row : rows) {
        RenderObject_Text2* text = RenderObject_Text2::FindForAgent(Find(row.mAgent));
        ASSERT_NE(text, nullptr);
        text->RenderView(*frame.mpView);
    }
    // One item for the box and at least one for each of the three texts.
    EXPECT_GE(frame.Items().size(), 4u);
    ExecuteAndCompare(frame, "text-orientations");
}
