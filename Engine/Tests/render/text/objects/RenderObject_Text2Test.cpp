// The dialog text object on an agent: its keys at attach and afterwards, the reveal fraction,
// the geometry of the shown page, paging and extents, and its placement for a view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderEngineSteps.h"
#include "render/features/RenderFeatures.h"
#include "render/features/RenderPreferences.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/geometry/TextChunkPlan.h"
#include "render/text/geometry/TextGeometry.h"
#include "render/text/geometry/TextGeometryGroup.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "scene/modules/Selectable.h"
#include "script/runtime/PlaybackController.h"

namespace rendertext2test {

template <class E>
E Enum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

// "harbour": its scene agent and "sign", which carries the dialog text module with its own
// font.
class Text2Test : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, &RenderObject_Text2::CreateForAgent);
        CachedSet("module_scene.prop");
        RenderObject_Text2::CreateModuleProps(CachedSet(RenderObject_Text2::kModuleFile));
        mhFont = texttest::Cached(texttest::MakeTestFont(10.0f, 8.0f), "sign.font");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "sign", {RenderObject_Text2::kModuleFile});
        AddRecord(harbour, "quay", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpText = RenderObject_Text2::FindForAgent(Find("sign"));
        ASSERT_NE(mpText, nullptr);
        SetKey("Text Font", mhFont);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, nullptr);
    }

public:
    template <class T>
    void SetKey(const char* key, const T& value) {
        Find("sign")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // A build with the dirty mark cleared first, so that a test sees what a key marks.
    void Build() { mpText->RebuildGeometry(nullptr); }

protected:
    Handle<Font> mhFont;
    RenderObject_Text2* mpText = nullptr;
};

}  // namespace rendertext2test

using rendertext2test::Enum;
using rendertext2test::Text2Test;

// One object for a module agent, none for another; a second attach keeps the first; the
// module file's values are taken at attach.
TEST_F(Text2Test, AttachTakesTheModuleValues) {
    EXPECT_EQ(RenderObject_Text2::FindForAgent(Find("quay")), nullptr);
    RenderObject_Text2::CreateForAgent(Find("sign"), SetHandle(RenderObject_Text2::kModuleFile));
    EXPECT_EQ(RenderObject_Text2::FindForAgent(Find("sign")), mpText);
    EXPECT_EQ(mpText->GetAgent(), Find("sign"));
    EXPECT_EQ(mpText->mName, Symbol("sign"));
    const uint32_t flags = mpText->GetFlags();
    EXPECT_EQ(flags & RenderObject_Text2::kHorizontalBits, RenderObject_Text2::kFlagLeft);
    EXPECT_EQ(flags & RenderObject_Text2::kVerticalBits, RenderObject_Text2::kFlagMiddle);
    EXPECT_EQ(flags & RenderObject_Text2::kOrientationBits, RenderObject_Text2::kFlagScreen);
    EXPECT_EQ(flags & RenderObject_Text2::kFlagShadow, 0u);
    EXPECT_EQ(mpText->mExtrudeX, 2.0f);
    EXPECT_EQ(mpText->mReferenceScreenSize, Vector2(800.0f, 600.0f));
    EXPECT_TRUE(mpText->mbDoubleSided);
    EXPECT_EQ(mpText->GetLayout().GetAlignment(), TextLayout::kAlignLeft);
    EXPECT_EQ(mpText->GetLayout().GetFont(), mhFont);
    EXPECT_TRUE(mpText->IsDirty());
}

// Keys after attach: what each stores and whether it marks the text for a build.
TEST_F(Text2Test, KeysChangeTheObjectAtOnce) {
    struct Case {
        const char* mName;
        void (*mpApply)(Text2Test&);
        bool (*mpCheck)(RenderObject_Text2&);
        bool mbDirty;
    };
    const Case cases[] = {
        {"shadow 0.05 is off and 0",
         [](Text2Test& t) { t.SetKey("Text Shadow Height", 0.05f); },
         [](RenderObject_Text2& o) {
             return (o.GetFlags() & RenderObject_Text2::kFlagShadow) == 0 &&
                    o.GetLayout().GetDefaultStyle().mShadowHeight == 0.0f;
         },
         false},
        {"shadow 0.1 is on",
         [](Text2Test& t) { t.SetKey("Text Shadow Height", 0.1f); },
         [](RenderObject_Text2& o) {
             return (o.GetFlags() & RenderObject_Text2::kFlagShadow) != 0 &&
                    o.GetLayout().GetDefaultStyle().mShadowHeight == 0.1f;
         },
         true},
        {"width 3 wraps at 300", [](Text2Test& t) { t.SetKey("Text Width", 3.0f); },
         [](RenderObject_Text2& o) { return o.GetLayout().GetWidth() == 300.0f; }, true},
        {"extrude -5 stores 0", [](Text2Test& t) { t.SetKey("Text Extrude X", -5.0f); },
         [](RenderObject_Text2& o) { return o.mExtrudeX == 0.0f; }, true},
        {"min width in layout units", [](Text2Test& t) { t.SetKey("Text Min Width", 3.0f); },
         [](RenderObject_Text2& o) { return o.mMinWidth == 300.0f; }, true},
        {"centred", [](Text2Test& t) { t.SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(2)); },
         [](RenderObject_Text2& o) {
             return o.GetLayout().GetAlignment() == TextLayout::kAlignCentre &&
                    (o.GetFlags() & RenderObject_Text2::kHorizontalBits) == RenderObject_Text2::kFlagCentred;
         },
         true},
        {"then none sets layout alignment 3",
         [](Text2Test& t) { t.SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(0)); },
         [](RenderObject_Text2& o) {
             return o.GetLayout().GetAlignment() == TextLayout::kAlignNone &&
                    (o.GetFlags() & RenderObject_Text2::kHorizontalBits) == 0;
         },
         true},
        {"none again changes nothing",
         [](Text2Test& t) { t.SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(0)); },
         [](RenderObject_Text2& o) { return o.GetLayout().GetAlignment() == TextLayout::kAlignNone; }, false},
        {"orientation never rebuilds",
         [](Text2Test& t) { t.SetKey("Text Orientation", Enum<EnumTextOrientationType>(2)); },
         [](RenderObject_Text2& o) {
             return (o.GetFlags() & RenderObject_Text2::kOrientationBits) == RenderObject_Text2::kFlagWorldXYZ;
         },
         false},
        {"background always does", [](Text2Test& t) { t.SetKey("Text Background", true); },
         [](RenderObject_Text2& o) { return (o.GetFlags() & RenderObject_Text2::kFlagBackground) != 0; }, true},
        {"vertical bottom", [](Text2Test& t) { t.SetKey("Text Alignment Vertical", Enum<EnumVTextAlignmentType>(3)); },
         [](RenderObject_Text2& o) {
             return (o.GetFlags() & RenderObject_Text2::kVerticalBits) == RenderObject_Text2::kFlagBottom;
         },
         true},
        {"invisible", [](Text2Test& t) { t.SetKey("Runtime: Visible", false); },
         [](RenderObject_Text2& o) { return (o.mRenderCategory & RenderObjectInterface::kCategoryVisible) == 0; },
         false},
        {"render layer", [](Text2Test& t) { t.SetKey("Text Render Layer", int32_t(7)); },
         [](RenderObject_Text2& o) { return o.mRenderLayer == 7; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Build();
        ASSERT_FALSE(mpText->IsDirty());
        c.mpApply(*this);
        EXPECT_TRUE(c.mpCheck(*mpText));
        EXPECT_EQ(mpText->IsDirty(), c.mbDirty);
    }
}

// The reveal: "Text Percent To Display" below 1 wins; otherwise a controller longer than
// 0.75 s types the text over its length less 0.75 s; a shorter one shows all at once.
TEST_F(Text2Test, RevealFraction) {
    struct Case {
        float mPercent;
        float mLength;  // 0: no controller
        float mTime;
        float mExpected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.0f, 0.500001f}, {1.0f, 0.0f, 0.0f, 1.0f},   {0.5f, 10.75f, 12.0f, 0.500001f},
        {1.0f, 10.75f, 5.0f, 0.5f},    {1.0f, 10.75f, 12.0f, 1.0f}, {1.0f, 2.75f, 2.0f, 1.0f},
        {1.0f, 2.75f, 1.0f, 0.5f},     {1.0f, 0.75f, 0.0f, 1.0f},   {1.0f, 0.5f, 0.0f, 1.0f},
        {-1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mPercent << " " << c.mLength << " " << c.mTime);
        Ptr<PlaybackController> controller;
        if (c.mLength > 0.0f) {
            controller = new PlaybackController;
            controller->SetLength(c.mLength);
            controller->SetTime(c.mTime);
        }
        mpText->SetPlaybackController(controller.Get());
        SetKey("Text Percent To Display", c.mPercent);
        EXPECT_FLOAT_EQ(mpText->GetRevealFraction(), c.mExpected);
        mpText->SetPlaybackController(nullptr);
    }
}

// The shown page's box: the pen starts at the top, middle or bottom of the page; lines start
// at 0, half their width or their width to the left.
TEST_F(Text2Test, GeometryPlacesLinesByAlignment) {
    struct Case {
        const char* mName;
        int32_t mHorizontal;
        int32_t mVertical;
        float mExpected[4];  // bounds min x, max x, min y, max y
    };
    // "abc" is 18 wide; a line of the test font is 10 high.
    const Case cases[] = {
        {"left, top", 1, 1, {0, 18, -10, 0}},  {"left, none", 1, 0, {0, 18, -10, 0}},
        {"centred, middle", 2, 2, {-9, 9, -5, 5}}, {"right, bottom", 3, 3, {-18, 0, 0, 10}},
    };
    SetKey("Text String", String("abc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(c.mHorizontal));
        SetKey("Text Alignment Vertical", Enum<EnumVTextAlignmentType>(c.mVertical));
        Build();
        ASSERT_NE(mpText->GetGeometry(), nullptr);
        EXPECT_EQ(mpText->GetGeometry()->GetChunks().size(), 1u);
        EXPECT_FLOAT_EQ(mpText->GetBoundsMin().x, c.mExpected[0]);
        EXPECT_FLOAT_EQ(mpText->GetBoundsMax().x, c.mExpected[1]);
        EXPECT_FLOAT_EQ(mpText->GetBoundsMin().y, c.mExpected[2]);
        EXPECT_FLOAT_EQ(mpText->GetBoundsMax().y, c.mExpected[3]);
    }
    // An empty text with a background and a minimum size still gets its plate.
    SetKey("Text String", String());
    SetKey("Text Background", true);
    SetKey("Text Min Width", 1.0f);
    SetKey("Text Extrude X", 0.0f);
    SetKey("Text Extrude Y", 0.0f);
    SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(1));
    Build();
    ASSERT_NE(mpText->GetGeometry(), nullptr);
    EXPECT_TRUE(mpText->GetGeometry()->GetChunks().empty());
    EXPECT_FLOAT_EQ(mpText->GetBoundsMax().x, 100.0f);
}

// Long pages through the layout: lines of 4000 make a chunk each; with a shadow a line of 9000
// blanks-separated words is shared out over two chunks between its boxes.
TEST_F(Text2Test, LongPagesBecomeSeveralChunks) {
    struct Case {
        const char* mName;
        int32_t mLines, mWordsPerLine;
        bool mbShadow;
        size_t mChunks;
    };
    // Words of 9 letters and a blank: 10 glyphs each.
    const Case cases[] = {
        {"twelve thousand in three lines", 3, 400, false, 3},
        {"one line of 9000 with a shadow", 1, 900, true, 2},
        {"one line of 9000 without", 1, 900, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        std::string text;
        for (int32_t line = 0; line < c.mLines; ++line) {
            for (int32_t word = 0; word < c.mWordsPerLine; ++word)
                text += "abcdefghi ";
            text += "\n";
        }
        SetKey("Text Shadow Height", c.mbShadow ? 1.0f : 0.0f);
        SetKey("Text String", String(text.c_str()));
        Build();
        ASSERT_NE(mpText->GetGeometry(), nullptr);
        EXPECT_EQ(mpText->GetGeometry()->GetChunks().size(), c.mChunks);
        int32_t glyphs = 0;
        for (const TextGeometry* chunk : mpText->GetGeometry()->GetChunks()) {
            EXPECT_LE(chunk->GetGlyphCapacity() * (c.mbShadow ? 2 : 1), kTextChunkMaxQuads);
            glyphs += chunk->GetGlyphCapacity();
        }
        EXPECT_EQ(glyphs, mpText->GetLayout().GetTotalGlyphs());
    }
}

// Pages without a controller: a page set by hand is built once and page 0 shown again;
// pages outside the range change nothing; AdvancePage needs a controller; the extents of
// another text leave the object's own.
TEST_F(Text2Test, PagesAndExtents) {
    SetKey("Text Max Lines To Display", int32_t(1));
    SetKey("Text String", String("ab\ncd\nef"));
    Build();
    ASSERT_EQ(mpText->GetNumPages(), 3);
    mpText->SetCurrentPage(2);
    EXPECT_EQ(mpText->GetCurrentPage(), 2);
    EXPECT_TRUE(mpText->IsDirty());
    mpText->Update(nullptr);
    EXPECT_EQ(mpText->GetCurrentPage(), 0);
    EXPECT_FALSE(mpText->IsDirty());
    for (int32_t page : {3, -1, 0}) {
        mpText->SetCurrentPage(page);
        EXPECT_FALSE(mpText->IsDirty()) << page;
    }
    EXPECT_FALSE(mpText->AdvancePage());
    EXPECT_EQ(mpText->GetNumLines(), 3);

    Vector2 min, max;
    mpText->GetExtents(min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 12.0f);
    Vector2 otherMin, otherMax;
    mpText->GetExtentsOfText(String("abcdef"), otherMin, otherMax);
    EXPECT_FLOAT_EQ(otherMax.x - otherMin.x, 36.0f);
    EXPECT_TRUE(mpText->IsDirty());
    EXPECT_EQ(mpText->GetLayout().GetPlainText(), String("ab\ncd\nef"));
    mpText->GetExtents(min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 12.0f);
    EXPECT_EQ(mpText->GetNumPages(), 3);
    // "WorldXYZ" extents are in world units.
    SetKey("Text Orientation", Enum<EnumTextOrientationType>(2));
    mpText->GetExtents(min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 0.12f);
}

// Placement for a hand-built view seen through an identity camera, so the anchor's x and y
// are its normalised device coordinates.
TEST_F(Text2Test, PlacementForEachOrientationAndViewSize) {
    LinearHeap heap(1 << 16);
    RenderFrameGraph graph(heap, 1, nullptr);
    RenderScene* scene = graph.CreateEmptyScene();
    Camera camera;
    camera.SetWorldMatrix(Matrix4());
    camera.SetViewMatrix(Matrix4());
    camera.SetProjectionMatrix(Matrix4());
    RenderViewParams params;
    params.mpCamera = &camera;
    RenderView* view = graph.CreateView(scene, params);
    ASSERT_NE(view, nullptr);
    SetKey("Text String", String("abc"));

    struct ScreenCase {
        int32_t mWidth, mHeight;
        float mReferenceWidth;  // not read: the reference height and the view's aspect count
        float mExpectedWidth;
    };
    for (const ScreenCase& c : {ScreenCase{1920, 1080, 800.0f, 800.0f}, ScreenCase{1440, 1080, 800.0f, 600.0f},
                                ScreenCase{1920, 1080, 0.0f, 800.0f}}) {
        graph.SetGameViewSize(c.mWidth, c.mHeight);
        SetKey("Text Reference Screen Size", Vector2(c.mReferenceWidth, 450.0f));
        SetKey("Text Offset", Vector3(0.0f, 0.0f, 0.25f));
        Build();
        Vector3 position, scale;
        Quaternion rotation;
        Camera* used = nullptr;
        ASSERT_TRUE(mpText->PlaceForView(*view, position, rotation, scale, used));
        ASSERT_NE(used, nullptr);
        EXPECT_NE(used, &camera);
        // The centre of the view, in a space as wide as the reference height times the aspect.
        EXPECT_FLOAT_EQ(position.x, c.mExpectedWidth * 0.5f) << c.mWidth << " " << c.mReferenceWidth;
        EXPECT_FLOAT_EQ(position.y, 225.0f);
        EXPECT_FLOAT_EQ(position.z, 0.0f);
        EXPECT_NEAR(used->GetProjectionMatrix().m[0][0], 2.0f / c.mExpectedWidth, 1e-6f);
    }
    graph.SetGameViewSize(1920, 1080);

    // "WorldZ" keeps the anchor's depth and a z scale of 1.
    SetKey("Text Orientation", Enum<EnumTextOrientationType>(1));
    SetKey("Text Scale Non-Proportional", Vector3(1.0f, 1.0f, 3.0f));
    Vector3 position, scale;
    Quaternion rotation;
    Camera* used = nullptr;
    ASSERT_TRUE(mpText->PlaceForView(*view, position, rotation, scale, used));
    EXPECT_FLOAT_EQ(position.z, 0.25f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);

    // "WorldXYZ": 100 layout units a world unit, at the anchor, through the view's camera.
    SetKey("Text Orientation", Enum<EnumTextOrientationType>(2));
    ASSERT_TRUE(mpText->PlaceForView(*view, position, rotation, scale, used));
    EXPECT_EQ(used, &camera);
    EXPECT_FLOAT_EQ(scale.x, 0.01f);
    EXPECT_FLOAT_EQ(position.z, 0.25f);

    // Confined screen text of width 0.3 (300 layout units of plate) stays within the margins.
    SetKey("Text Orientation", Enum<EnumTextOrientationType>(0));
    SetKey("Text Scale Non-Proportional", Vector3(1.0f, 1.0f, 1.0f));
    SetKey("Text String", String());
    SetKey("Text Background", true);
    SetKey("Text Min Width", 3.0f);
    SetKey("Text Min Height", 0.1f);
    SetKey("Text Extrude X", 0.0f);
    SetKey("Text Extrude Y", 0.0f);
    SetKey("Text Confine", true);
    SetKey("Text Alignment Vertical", Enum<EnumVTextAlignmentType>(0));
    struct ConfineCase {
        int32_t mHorizontal;
        float mNdcX;
        float mExpectedX;  // fraction of the view
    };
    const ConfineCase confines[] = {
        {1, -1.0f, 0.025f}, {1, 1.0f, 0.675f}, {1, 0.0f, 0.5f}, {3, 1.0f, 0.975f}, {0, -1.0f, 0.325f},
    };
    for (const ConfineCase& c : confines) {
        SCOPED_TRACE(testing::Message() << c.mHorizontal << " " << c.mNdcX);
        SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(c.mHorizontal));
        SetKey("Text Offset", Vector3(c.mNdcX, 0.0f, 0.0f));
        Build();
        ASSERT_TRUE(mpText->PlaceForView(*view, position, rotation, scale, used));
        EXPECT_NEAR(position.x / 800.0f, c.mExpectedX, 1e-5f);
    }
    // Wholly off the screen to the right: not drawn, the scale still written.
    SetKey("Text Confine", false);
    SetKey("Text Alignment Horizontal", Enum<EnumHTextAlignmentType>(1));
    SetKey("Text Offset", Vector3(1.5f, 0.0f, 0.0f));
    SetKey("Text Scale", 2.0f);
    Build();
    EXPECT_FALSE(mpText->PlaceForView(*view, position, rotation, scale, used));
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    graph.Reset();
}

// The agent's selection box moves the anchor by the vertical alignment: its top, middle or
// bottom; without a vertical alignment it is not looked at.
TEST_F(Text2Test, TheSelectionBoxMovesTheAnchor) {
    LinearHeap heap(1 << 16);
    RenderFrameGraph graph(heap, 1, nullptr);
    graph.SetGameViewSize(1920, 1080);
    Camera camera;
    camera.SetWorldMatrix(Matrix4());
    camera.SetViewMatrix(Matrix4());
    camera.SetProjectionMatrix(Matrix4());
    RenderViewParams params;
    params.mpCamera = &camera;
    RenderView* view = graph.CreateView(graph.CreateEmptyScene(), params);
    ASSERT_NE(view, nullptr);
    Agent* sign = Find("sign");
    auto* selectable = new Selectable(sign);
    ASSERT_NE(sign->GetNode()->AddObjData(selectable, Symbol()), nullptr);
    selectable->mBoundingBox.mMin = Vector3(-1.0f, 0.1f, 0.0f);
    selectable->mBoundingBox.mMax = Vector3(1.0f, 0.5f, 0.0f);
    SetKey("Text String", String("abc"));
    SetKey("Text Reference Screen Size", Vector2(800.0f, 450.0f));
    struct Case {
        int32_t mVertical;
        float mAnchorY;  // normalised device y of the anchor
    };
    for (const Case& c : {Case{1, 0.5f}, Case{2, 0.3f}, Case{3, 0.1f}, Case{0, 0.0f}}) {
        SCOPED_TRACE(c.mVertical);
        SetKey("Text Alignment Vertical", Enum<EnumVTextAlignmentType>(c.mVertical));
        Build();
        Vector3 position, scale;
        Quaternion rotation;
        Camera* used = nullptr;
        ASSERT_TRUE(mpText->PlaceForView(*view, position, rotation, scale, used));
        EXPECT_NEAR(position.y, 450.0f * (c.mAnchorY + 1.0f) * 0.5f, 1e-3f);
    }
    graph.Reset();
}

// "Text Leading Fix" reaches every agent's dialog text through the scene's hook; the refresh
// frame rebuilds texts built before it.
TEST_F(Text2Test, RefreshesRebuild) {
    const Scene::AgentTextRefreshHook previous = Scene::SetAgentTextRefreshHook(&RenderObject_Text2::RefreshAgentText);
    EXPECT_NE(mpText->mRenderCategory & RenderObjectInterface::kCategoryText, 0u);  // a text object's kind word
    Build();
    ASSERT_FALSE(mpText->IsDirty());
    Scene::RefreshAllAgentTexts();
    EXPECT_TRUE(mpText->IsDirty());
    EXPECT_FALSE(mpText->GetLayout().IsValid());
    Scene::SetAgentTextRefreshHook(previous);
}

// A dialog node's line in the game's language, as the dialog area's lookup would answer it.
std::string gText2TestNodeLine;
bool Text2TestFindNodeLine(const HandleBase&, const Symbol&, String* pOut) {
    *pOut = String(gText2TestNodeLine.c_str());
    return true;
}

// A refresh (a language change, "Text Leading Fix") looks the node's line up again: a plain
// key change keeps the line it has.
TEST_F(Text2Test, ARefreshLooksTheDialogLineUpAgain) {
    DialogTextLookup::Install(&Text2TestFindNodeLine, nullptr);
    gText2TestNodeLine = "Welcome to the harbour.";
    SetKey("Text Dialog 2.0 Node Name", String("greeting"));
    const auto lines = [this] {
        DCArray<String> out;
        mpText->GetLines(out);
        return out.GetSize() == 1 ? std::string(out[0].c_str()) : std::string("?");
    };
    EXPECT_EQ(lines(), "Welcome to the harbour.");
    gText2TestNodeLine = "Bienvenue au port.";
    SetKey("Text Width", 5.0f);
    EXPECT_EQ(lines(), "Welcome to the harbour.");
    mpText->ForceRebuild();
    EXPECT_EQ(lines(), "Bienvenue au port.");
    DialogTextLookup::Uninstall();
}

// The render features' refresh requests reach the open scene through the renderer's handler:
// a text refresh rebuilds the sign's dialog text, a mask marks the scene's render objects, and a
// light-instance refresh with no light hook changes nothing.
TEST_F(Text2Test, RenderFeatureRefreshesReachTheOpenScene) {
    const Scene::AgentTextRefreshHook previous = Scene::SetAgentTextRefreshHook(&RenderObject_Text2::RefreshAgentText);
    RenderFeatures::SetRefreshHandler(&RenderEngineSteps_RefreshScenes);
    ASSERT_EQ(Scene::GetSceneList().size(), 1u);
    Scene* harbour = Scene::GetSceneList().front();
    Build();
    ASSERT_FALSE(mpText->IsDirty());
    RenderFeatures::RequestRefresh(RenderPreferences::kRefreshLightInstances);
    EXPECT_FALSE(mpText->IsDirty());
    RenderFeatures::RequestRefresh(RenderPreferences::kRefreshText);
    EXPECT_TRUE(mpText->IsDirty());
    EXPECT_EQ(harbour->GetRenderDirtyMask() & uint32_t(RenderPreferences::kRefreshLights), 0u);
    RenderFeatures::RequestRefresh(RenderPreferences::kRefreshLights);
    EXPECT_EQ(harbour->GetRenderDirtyMask() & uint32_t(RenderPreferences::kRefreshLights),
              uint32_t(RenderPreferences::kRefreshLights));
    RenderFeatures::SetRefreshHandler(nullptr);
    Scene::SetAgentTextRefreshHook(previous);
}

// The module file holds its 43 keys with their defaults.
TEST_F(Text2Test, ModuleFile) {
    PropertySet defaults;
    RenderObject_Text2::CreateModuleProps(defaults);
    // The dialog file key needs the dialog area's handle type, which this runner has not.
    const bool dialogs = MetaClassDescription::FindBySymbol(Symbol("class Handle<class Dlg>")) != nullptr;
    EXPECT_EQ(defaults.GetNumKeys(false), RenderObject_Text2::kModuleKeyCount - (dialogs ? 0 : 1));
    EXPECT_EQ(*defaults.GetKeyValue<Vector2>(Symbol("Text Reference Screen Size")), Vector2(800.0f, 600.0f));
    EXPECT_EQ(defaults.GetKeyValue<EnumHTextAlignmentType>(Symbol("Text Alignment Horizontal"))->mVal, 1);
    EXPECT_EQ(defaults.GetKeyValue<EnumVTextAlignmentType>(Symbol("Text Alignment Vertical"))->mVal, 2);
    EXPECT_EQ(*defaults.GetKeyValue<float>(Symbol("Text Extrude X")), 2.0f);
    EXPECT_TRUE(*defaults.GetKeyValue<bool>(Symbol("Text Double Sided")));
    const Color* background = defaults.GetKeyValue<Color>(Symbol("Text Background Color"));
    ASSERT_NE(background, nullptr);
    EXPECT_NEAR(background->g, 114.0f / 255.0f, 1e-6f);
    MetaClassDescription* type = GetTypeDescription<RenderObject_Text2>();
    std::vector<std::string> names;
    for (const MetaMemberRecord* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mpScene", "mName", "mRenderLayer", "mRenderDirty", "mRenderCategory"}));
}
