// The legacy text object on an agent: the module file's values at attach, its keys, the
// measures, pages and line strings, and the playback fraction, paging and typing-out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"

namespace legacytexttest {

template <class E>
E LegacyEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

std::vector<int32_t> LegacyStarts(const RenderObject_Text& text) {
    return std::vector<int32_t>(text.GetPageStarts().begin(), text.GetPageStarts().end());
}

// "harbour" with "sign" (the legacy module, a font of line height 10 with two pages: 'W' on
// page 1), "board" (through an intermediate set), "both" (both text modules) and "quay".
class LegacyTextTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, &RenderObject_Text::CreateForAgent);
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, &RenderObject_Text2::CreateForAgent);
        CachedSet("module_scene.prop");
        RenderObject_Text::CreateModuleProps(CachedSet(RenderObject_Text::kModuleFile));
        RenderObject_Text2::CreateModuleProps(CachedSet(RenderObject_Text2::kModuleFile));
        CachedSet("board.prop").AddParent(SetHandle(RenderObject_Text::kModuleFile), false, true, false, false);
        mhFont = texttest::Cached(texttest::MakeTestFont(10.0f, 8.0f, 2), "sign.font");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "sign", {RenderObject_Text::kModuleFile});
        AddRecord(harbour, "board", {"board.prop"});
        AddRecord(harbour, "both", {RenderObject_Text::kModuleFile, RenderObject_Text2::kModuleFile});
        AddRecord(harbour, "quay", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpText = RenderObject_Text::FindForAgent(Find("sign"));
        ASSERT_NE(mpText, nullptr);
        SetKey("Text Font", mhFont);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, nullptr);
    }

public:
    template <class T>
    void SetKey(const char* key, const T& value) {
        Find("sign")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    // Wrap width in key units (hundreds of layout units with the test font), lines per page
    // and horizontal alignment.
    void Shape(float width, int32_t maxLines, int32_t horizontal) {
        SetKey("Text Width", width);
        SetKey("Text Max Lines To Display", maxLines);
        SetKey("Text Alignment Horizontal", LegacyEnum<EnumHTextAlignmentType>(horizontal));
    }

protected:
    Handle<Font> mhFont;
    RenderObject_Text* mpText = nullptr;
};

}  // namespace legacytexttest

using legacytexttest::LegacyEnum;
using legacytexttest::LegacyTextTest;
using legacytexttest::LegacyStarts;

// One object per module agent, also through an intermediate parent; an agent with both
// modules gets both; a second set-up keeps the first; the file's defaults are taken.
TEST_F(LegacyTextTest, AttachTakesTheModuleValues) {
    EXPECT_EQ(RenderObject_Text::FindForAgent(Find("quay")), nullptr);
    EXPECT_NE(RenderObject_Text::FindForAgent(Find("board")), nullptr);
    EXPECT_NE(RenderObject_Text::FindForAgent(Find("both")), nullptr);
    EXPECT_NE(RenderObject_Text2::FindForAgent(Find("both")), nullptr);
    EXPECT_EQ(RenderObject_Text2::FindForAgent(Find("sign")), nullptr);
    RenderObject_Text::CreateForAgent(Find("sign"), SetHandle(RenderObject_Text::kModuleFile));
    EXPECT_EQ(RenderObject_Text::FindForAgent(Find("sign")), mpText);
    EXPECT_EQ(mpText->GetAgent(), Find("sign"));
    EXPECT_EQ(mpText->mName, Symbol("sign"));
    EXPECT_EQ(mpText->GetFlags(), RenderObject_Text::kFlagCentred | RenderObject_Text::kFlagShadow);
    EXPECT_EQ(mpText->mMaxLines, 0);
    EXPECT_EQ(mpText->mShadowHeight, 1.0f);
    EXPECT_EQ(mpText->mPlaybackSpeed, 5.0f);
    EXPECT_EQ(mpText->mExtrudeX, 2.0f);
    EXPECT_EQ(mpText->mReferenceScreenSize, Vector2(800.0f, 600.0f));
    EXPECT_EQ(mpText->mBackgroundColor, Color(70.0f / 255.0f, 114.0f / 255.0f, 215.0f / 255.0f, 1.0f));
    EXPECT_EQ(mpText->GetFont(), mhFont);
    EXPECT_NE(mpText->mRenderCategory & RenderObjectInterface::kCategoryText, 0u);  // a text object's kind word
}

// The description holds the object's own settings, the agent not stored; it makes no object
// and resolves the object to its class.
TEST_F(LegacyTextTest, DescribedByItsSettings) {
    MetaClassDescription* type = GetTypeDescription<RenderObject_Text>();
    std::vector<std::string> names;
    for (const MetaMemberRecord* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.push_back(m->mpName);
        EXPECT_EQ((m->mFlags & kMetaMember_NotSerialized) != 0, names.back() == "mpAgent") << m->mpName;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mFlags", "mpAgent", "mhFont", "mbDraw", "mTextValue", "mScale",
                                               "mScaleNonProportional", "mColor", "mShadowColor", "mbWorldSpaceZ",
                                               "mTextAlphaScale", "mBackgroundAlphaScale"}));
    EXPECT_EQ(type->mpFirstMember->mpMemberDesc, GetTypeDescription<Flags>());
    ASSERT_NE(type->mpLifecycle, nullptr);
    EXPECT_TRUE(type->mpLifecycle->mpCreate == nullptr || type->mpLifecycle->mpCreate() == nullptr);
    // Reached through its base or its own description, the object resolves to this class.
    for (MetaClassDescription* start : {GetTypeDescription<RenderObjectInterface>(), type}) {
        void* object = static_cast<RenderObjectInterface*>(mpText);
        MetaClassDescription* resolved = start;
        start->ResolveConcrete(&object, &resolved);
        EXPECT_EQ(resolved, type);
        EXPECT_EQ(object, static_cast<void*>(mpText));
    }
    // The members read the object: its string through the description's offset.
    SetKey("Text String", String("ahoy"));
    const MetaMemberRecord* string = type->mpFirstMember;
    while (string != nullptr && std::string(string->mpName) != "mTextValue")
        string = string->mpNextMember;
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(*reinterpret_cast<const String*>(reinterpret_cast<const char*>(mpText) + string->mOffset), String("ahoy"));
}

// The module file holds its 36 keys in the written order.
TEST_F(LegacyTextTest, ModuleFileKeys) {
    PropertySet set;
    RenderObject_Text::CreateModuleProps(set);
    const char* const expected[] = {
        "Text Color", "Text Font", "Text Scale", "Non-Proportional Text Scale", "Text Kerning", "Text Leading",
        "Text Skew", "Text String", "Text Background", "Text Confine", "Text Alignment Horizontal",
        "Text Alignment Vertical", "Text Shadow Color", "Text Shadow Height", "Text Background Color",
        "Text Width", "Text Min Width", "Text Min Height", "Text Extrude X", "Text Extrude Y", "Text Offset",
        "Text Playback Speed", "Text Percent To Display", "Text Max Lines To Display", "Text Render Layer",
        "Text Dialog File", "Text Dialog Text Resource", "Text Dialog 2.0 File", "Text Dialog 2.0 Node Name",
        "Text Key Agent Name", "Text Key Name", "Text Key Format String", "Text Reference Screen Size",
        "Text World Space Z", "Text Alpha Multiply", "Text Background Alpha Multiply",
    };
    static_assert(std::size(expected) == RenderObject_Text::kModuleKeyCount);
    // The dialog handle keys are written where the dialog types are registered.
    for (const char* key : expected) {
        if (std::string(key) != "Text Dialog File" && std::string(key) != "Text Dialog 2.0 File") {
            EXPECT_TRUE(set.HasKey(Symbol(key), false)) << key;
        }
    }
}

// Keys after attach: what each stores and whether it marks the geometry.
TEST_F(LegacyTextTest, KeysFollowTheirCompareRules) {
    struct Case {
        const char* mName;
        void (*mpApply)(LegacyTextTest&);
        bool (*mpCheck)(RenderObject_Text&);
        bool mbDirty;
    };
    const Case cases[] = {
        {"width 0.1 is no wrap", [](LegacyTextTest& t) { t.SetKey("Text Width", 0.1f); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagWrap) == 0; }, true},
        {"width 0.11 wraps", [](LegacyTextTest& t) { t.SetKey("Text Width", 0.11f); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagWrap) != 0 && o.mTextWidth > 10.0f; },
         true},
        {"shadow 0.09 is off", [](LegacyTextTest& t) { t.SetKey("Text Shadow Height", 0.09f); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagShadow) == 0; }, false},
        {"shadow 0.1 is on", [](LegacyTextTest& t) { t.SetKey("Text Shadow Height", 0.1f); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagShadow) != 0; }, false},
        {"extrude -5 stores 0", [](LegacyTextTest& t) { t.SetKey("Text Extrude X", -5.0f); },
         [](RenderObject_Text& o) { return o.mExtrudeX == 0.0f; }, true},
        {"extrude unchanged", [](LegacyTextTest& t) { t.SetKey("Text Extrude Y", 2.0f); },
         [](RenderObject_Text& o) { return o.mExtrudeY == 2.0f; }, false},
        {"same alignment", [](LegacyTextTest& t) { t.SetKey("Text Alignment Horizontal", LegacyEnum<EnumHTextAlignmentType>(2)); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kHorizontalBits) == RenderObject_Text::kFlagCentred; },
         false},
        {"left alignment", [](LegacyTextTest& t) { t.SetKey("Text Alignment Horizontal", LegacyEnum<EnumHTextAlignmentType>(1)); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kHorizontalBits) == RenderObject_Text::kFlagLeft; },
         true},
        {"vertical none stays none", [](LegacyTextTest& t) { t.SetKey("Text Alignment Vertical", LegacyEnum<EnumVTextAlignmentType>(7)); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kVerticalBits) == 0; }, false},
        {"bottom", [](LegacyTextTest& t) { t.SetKey("Text Alignment Vertical", LegacyEnum<EnumVTextAlignmentType>(3)); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kVerticalBits) == RenderObject_Text::kFlagBottom; },
         true},
        {"same background", [](LegacyTextTest& t) { t.SetKey("Text Background", false); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagBackground) == 0; }, false},
        {"background", [](LegacyTextTest& t) { t.SetKey("Text Background", true); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagBackground) != 0; }, true},
        {"colour stores, no geometry", [](LegacyTextTest& t) { t.SetKey("Text Color", Color(1.0f, 0.0f, 0.0f, 1.0f)); },
         [](RenderObject_Text& o) { return o.mColor == Color(1.0f, 0.0f, 0.0f, 1.0f); }, false},
        {"min width in hundreds", [](LegacyTextTest& t) { t.SetKey("Text Min Width", 3.0f); },
         [](RenderObject_Text& o) { return o.mMinWidth == 300.0f; }, true},
        {"confine", [](LegacyTextTest& t) { t.SetKey("Text Confine", true); },
         [](RenderObject_Text& o) { return (o.GetFlags() & RenderObject_Text::kFlagConfine) != 0; }, false},
        {"same kerning", [](LegacyTextTest& t) { t.SetKey("Text Kerning", 1.0f); },
         [](RenderObject_Text& o) { return o.mKerning == 1.0f; }, false},
    };
    for (const Case& c : cases) {
        mpText->ClearGeometryDirty();
        c.mpApply(*this);
        EXPECT_TRUE(c.mpCheck(*mpText)) << c.mName;
        EXPECT_EQ(mpText->IsGeometryDirty(), c.mbDirty) << c.mName;
    }
}

// A new string on page 3 shows page 0.
TEST_F(LegacyTextTest, NewStringReturnsToTheFirstPage) {
    Shape(0.3f, 1, 1);
    SetKey("Text String", String("one two three four five"));
    EXPECT_EQ(mpText->GetNumPages(), 5);
    mpText->SetCurrentPage(3);
    EXPECT_EQ(mpText->GetCurrentPage(), 3);
    SetKey("Text String", String("six"));
    EXPECT_EQ(mpText->GetCurrentPage(), 0);
}

// Pages of Latin, East Asian and line-fed text for wrap width, lines per page and alignment.
TEST_F(LegacyTextTest, PagesBreakAtOpportunities) {
    struct Case {
        const char* mText;
        float mWidth;
        int32_t mMaxLines;
        int32_t mHorizontal;
        std::vector<int32_t> mStarts;
    };
    const Case cases[] = {
        {"a\n\n\nb", 1.0f, 1, 1, {0, 4, 5}},
        {"a\n\n\nb", 0.0f, 1, 1, {0, 5}},  // without wrapping one page
        {"one two three", 0.3f, 1, 1, {0, 4, 8, 13}},
        {"one two three", 0.3f, 2, 1, {0, 8, 13}},
        {"one two three", 0.3f, 0, 1, {0, 13}},  // unlimited lines
        {"one two", 0.5f, 1, 1, {0, 7}},
        {"one two", 0.5f, 1, 2, {0, 4, 7}},  // centred words count double
        {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", 0.3f, 1, 1, {0, 3, 4}},
        {"\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE3\x80\x82", 0.3f, 1, 1, {0, 2, 4}},  // the full stop stays
        {"", 0.3f, 1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        Shape(c.mWidth, c.mMaxLines, c.mHorizontal);
        mpText->ComputePages(String(c.mText));
        EXPECT_EQ(LegacyStarts(*mpText), c.mStarts) << c.mText << " " << c.mWidth << " " << c.mMaxLines;
    }
}

TEST_F(LegacyTextTest, LineStringsAndHeights) {
    struct Case {
        const char* mText;
        float mWidth;
        int32_t mMaxLines;
        std::vector<std::string> mLines;
        float mHeight;
    };
    const Case cases[] = {
        {"one two", 0.3f, 0, {"one", "two"}, 0.0f},
        {"a\nb", 0.0f, 0, {"a\n", "b"}, 0.0f},
        {"a\nb\nc", 0.0f, 0, {"a\n", "b\n", "c"}, 10.0f},
        {"a\nb\nc", 0.0f, 2, {"a\n", "b\n", "c"}, 0.0f},  // the height counts at most the page's lines
        {"one two three", 0.3f, 2, {"one", "two"}, 0.0f},  // the rest lies past the last line
        {"abc", 0.0f, 0, {"abc"}, -10.0f},
    };
    for (const Case& c : cases) {
        Shape(c.mWidth, c.mMaxLines, 1);
        DCArray<String> out;
        EXPECT_EQ(mpText->SplitLines(String(c.mText), &out), int32_t(c.mLines.size())) << c.mText;
        std::vector<std::string> lines;
        for (const String& line : out)
            lines.emplace_back(line.c_str());
        EXPECT_EQ(lines, c.mLines) << c.mText;
        EXPECT_EQ(mpText->GetNumLines(String(c.mText)), int32_t(c.mLines.size())) << c.mText;
        EXPECT_EQ(mpText->MeasureHeight(String(c.mText)), c.mHeight) << c.mText;
    }
}

// A centred line after a line feed starts at half its own width, its first character
// included: "cd" fits beside that start, "cd ef" does not.
TEST_F(LegacyTextTest, ALineStartCountsTheLinesFirstCharacter) {
    Shape(0.15f, 0, 2);
    DCArray<String> out;
    EXPECT_EQ(mpText->SplitLines(String("ab\ncd ef"), &out), 4);
    std::vector<std::string> lines;
    for (const String& line : out)
        lines.emplace_back(line.c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "\n", "cd", "ef"}));
}

TEST_F(LegacyTextTest, WidthsCountsAndLineStarts) {
    Shape(0.0f, 0, 1);
    EXPECT_EQ(mpText->GetCharCount(String("a\x80" "b")), 3);
    EXPECT_EQ(mpText->GetCharCount(String("\xE4\xB8\x80" "a")), 2);
    EXPECT_EQ(mpText->MeasureLineWidth(String("ab cd"), 0), 27.0f);
    EXPECT_EQ(mpText->MeasureLineWidth(String("ab\ncd"), 0), 12.0f);
    EXPECT_EQ(mpText->MeasureWordWidth(String("ab cd"), 2), 15.0f);  // the blank and the word
    EXPECT_EQ(mpText->GetLineStartX(String("ab"), 0), 0.0f);
    Shape(0.0f, 0, 2);
    EXPECT_EQ(mpText->GetLineStartX(String("ab"), 0), -6.0f);
    Shape(0.0f, 0, 3);
    EXPECT_EQ(mpText->GetLineStartX(String("ab"), 0), -12.0f);
    SetKey("Text Alignment Vertical", LegacyEnum<EnumVTextAlignmentType>(1));
    EXPECT_EQ(mpText->GetStartY(String("ab")), -10.0f);
    SetKey("Text Leading", 1.5f);
    EXPECT_EQ(mpText->GetLineHeight(), 15.0f);
    SetKey("Text Font", Handle<Font>());
    EXPECT_EQ(mpText->GetLineHeight(), 0.0f);
    EXPECT_EQ(mpText->GetNumLines(String("a\nb")), 0);
}

// Typing-out of a one-page text of ten characters, by the display fraction and the speed.
TEST_F(LegacyTextTest, RevealedGlyphsFollowTheFraction) {
    struct Case {
        float mPercent;
        float mSpeed;
        int32_t mPage0;
    };
    const Case cases[] = {{0.5f, 1.0f, 5}, {0.5f, 0.0f, 0}, {1.0f, 0.0f, 10}, {0.2f, 5.0f, 10}, {0.1f, 5.0f, 5}};
    const String text("abcdefghij");
    SetKey("Text String", text);
    for (const Case& c : cases) {
        SetKey("Text Percent To Display", c.mPercent);
        SetKey("Text Playback Speed", c.mSpeed);
        mpText->BuildGeometry(text);
        EXPECT_EQ(mpText->GetVisibleGlyphCount(0), c.mPage0) << c.mPercent << " " << c.mSpeed;
    }
    // Only glyphs of the asked texture page count; a blank draws none.
    SetKey("Text Percent To Display", 1.0f);
    SetKey("Text String", String("aW b"));
    mpText->BuildGeometry(mpText->GetText());
    EXPECT_EQ(std::vector<int32_t>(mpText->GetGlyphPages().begin(), mpText->GetGlyphPages().end()),
              (std::vector<int32_t>{0, 1, -1, 0}));
    EXPECT_EQ(mpText->GetVisibleGlyphCount(0), 2);
    EXPECT_EQ(mpText->GetVisibleGlyphCount(1), 1);
}

// A controller's time pages the text; advancing moves the controller to the next page.
TEST_F(LegacyTextTest, ControllerPagesTheText) {
    Shape(0.3f, 1, 1);
    SetKey("Text String", String("one two three"));
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(10.75f);
    controller->SetTime(5.0f);
    mpText->SetPlaybackController(controller.Get());
    EXPECT_FLOAT_EQ(mpText->GetDisplayFraction(), 0.5f);
    EXPECT_EQ(mpText->GetNumPages(), 3);  // starts 0, 4, 8 of 13
    EXPECT_EQ(mpText->GetPlaybackPage(), 1);
    mpText->SetCurrentPage(1);
    ASSERT_TRUE(mpText->AdvancePage());
    EXPECT_FLOAT_EQ(controller->GetTime(), 10.75f * 8.0f / 13.0f);
    mpText->SetCurrentPage(2);
    ASSERT_TRUE(mpText->AdvancePage());  // the last page: the controller's full length
    EXPECT_FLOAT_EQ(controller->GetTime(), 10.75f);
    mpText->SetCurrentPage(7);  // outside the table: ignored
    EXPECT_EQ(mpText->GetCurrentPage(), 2);
    EXPECT_EQ(mpText->GetPageStart(2), 8);
    EXPECT_EQ(mpText->GetPageEnd(2), 12);
    EXPECT_EQ(mpText->GetPageStart(3), 13);
    EXPECT_EQ(mpText->GetPageEnd(3), -1);
    EXPECT_EQ(mpText->GetPageStart(-1), -1);
    mpText->SetPlaybackController(nullptr);
    EXPECT_FALSE(mpText->AdvancePage());
    EXPECT_EQ(mpText->GetPlaybackPage(), 0);
}

// An empty text with a controller divides by nothing: page 0, nothing revealed, and
// advancing moves the controller to its end.
TEST_F(LegacyTextTest, EmptyTextWithAController) {
    SetKey("Text String", String());
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(4.0f);
    controller->SetTime(1.0f);
    mpText->SetPlaybackController(controller.Get());
    EXPECT_EQ(mpText->GetPlaybackPage(), 0);
    mpText->BuildGeometry(mpText->GetText());
    EXPECT_EQ(mpText->GetVisibleGlyphCount(0), 0);
    ASSERT_TRUE(mpText->AdvancePage());
    EXPECT_FLOAT_EQ(controller->GetTime(), 4.0f);
    mpText->SetPlaybackController(nullptr);
}

// The glyph runs of the shown page: one per font texture page, quads in page order, blanks
// advancing without a quad, and the quad corners of one glyph.
TEST_F(LegacyTextTest, GlyphRunsPerTexturePage) {
    struct Case {
        const char* mText;
        bool mbShadow;
        std::vector<int32_t> mCounts;
        float mMaxX;
    };
    const Case cases[] = {
        {"ab", false, {12, 12}, 12.0f},
        {"aWb", true, {12, 18}, 20.0f},  // 'W' lies on page 1
        {"a b", false, {12, 12}, 15.0f},  // the blank widens the extent only
    };
    Shape(0.0f, 0, 1);
    SetKey("Text Alignment Vertical", LegacyEnum<EnumVTextAlignmentType>(1));
    for (const Case& c : cases) {
        SetKey("Text Shadow Height", c.mbShadow ? 2.0f : 0.0f);
        mpText->BuildGeometry(String(c.mText));
        EXPECT_EQ(mpText->GetPageIndexCounts(), c.mCounts) << c.mText;
        EXPECT_EQ(mpText->GetBox()[2], c.mMaxX + 0.0f) << c.mText;  // no background, no margin
        EXPECT_EQ(mpText->GetGlyphVertices().size(), std::strlen(c.mText) * 4) << c.mText;
    }
    // 'a' of "ab", top-aligned at x 0: line top 0, glyph offsets (1, 2), 5 by 7, skewed by 0.5.
    SetKey("Text Skew", 0.5f);
    mpText->BuildGeometry(String("ab"));
    const LegacyTextVertex& tl = mpText->GetGlyphVertices()[0];
    const LegacyTextVertex& bl = mpText->GetGlyphVertices()[1];
    const LegacyTextVertex& br = mpText->GetGlyphVertices()[2];
    const LegacyTextVertex& tr = mpText->GetGlyphVertices()[3];
    EXPECT_EQ(std::vector<float>({tl.x, tl.y, tl.u, tl.v}), std::vector<float>({1.5f, -2.0f, 0.125f, 0.5f}));
    EXPECT_EQ(std::vector<float>({bl.x, bl.y, bl.u, bl.v}), std::vector<float>({0.5f, -9.0f, 0.125f, 0.75f}));
    EXPECT_EQ(std::vector<float>({br.x, br.y, br.u, br.v}), std::vector<float>({5.5f, -9.0f, 0.25f, 0.75f}));
    EXPECT_EQ(std::vector<float>({tr.x, tr.y, tr.u, tr.v}), std::vector<float>({6.5f, -2.0f, 0.25f, 0.5f}));
    EXPECT_EQ(mpText->GetVisibleGlyphCount(0), 2);
}

// A background with a minimum width of 3 around one left-justified letter spans 0 to 300 plus
// the margins; its octagon cuts the corners.
TEST_F(LegacyTextTest, BackgroundMinimumWidth) {
    Shape(0.0f, 0, 1);
    SetKey("Text Background", true);
    SetKey("Text Min Width", 3.0f);
    SetKey("Text Extrude X", 4.0f);
    mpText->BuildGeometry(String("a"));
    EXPECT_EQ(mpText->GetBox()[0], -4.0f);
    EXPECT_EQ(mpText->GetBox()[2], 304.0f);
    const Vector2* corners = mpText->GetBackgroundVertices();
    EXPECT_EQ(corners[0].x, -4.0f);
    EXPECT_EQ(corners[4].x, 0.0f);
    EXPECT_EQ(corners[10].x, 304.0f);
    EXPECT_EQ(corners[2].y - corners[3].y, 2.0f);  // raised by the vertical margin
}

// With unlimited lines a forced break (no opportunity, line too wide) goes on to the next line:
// every glyph of the page draws, on lines going down.
TEST_F(LegacyTextTest, ForcedBreakWithUnlimitedLinesDrawsEverything) {
    Shape(0.3f, 0, 1);
    mpText->BuildGeometry(String("abcdefghij"));
    EXPECT_EQ(mpText->GetPageIndexCounts().front(), 60);
    EXPECT_LT(mpText->GetGlyphVertices()[9 * 4].y, mpText->GetGlyphVertices()[0].y);
    Shape(0.3f, 1, 1);  // one line per page: the page ends at the forced break
    mpText->BuildGeometry(String("abcdefghij"));
    EXPECT_LT(mpText->GetPageIndexCounts().front(), 60);
}

namespace legacytexttest {

bool LegacyFindNode(const HandleBase& dialog, const Symbol& name, String* pOut) {
    if (dialog.GetHandleObjectInfo() == nullptr || name != Symbol("greeting"))
        return false;
    *pOut = String("[happy] Hi there");
    return true;
}

// "harbour.dlg" loads and holds "ahoy"; any other classic dialog does not load.
bool LegacyFindClassic(const HandleBase& dialog, const String& name, String* pOut) {
    if (dialog.GetHandleObjectInfo() == nullptr || dialog.GetHandleObjectInfo()->mObjectName != Symbol("harbour.dlg"))
        return false;
    if (name == String("ahoy"))
        *pOut = String("Ahoy");
    return true;
}

}  // namespace legacytexttest

// The dialog node's text, markup removed; a classic dialog that loads is the only source asked,
// found text or not; "Text String" when no source answers.
TEST_F(LegacyTextTest, TextSources) {
    DialogTextLookup::Install(&legacytexttest::LegacyFindNode, nullptr);
    RenderObject_Text::SetClassicTextFinder(&legacytexttest::LegacyFindClassic);
    const HandleBase graph = texttest::Cached(texttest::MakeTestTexture(1, 1), "harbour.dlog");
    const HandleBase classic = texttest::Cached(texttest::MakeTestTexture(1, 1), "harbour.dlg");
    const HandleBase missing = texttest::Cached(texttest::MakeTestTexture(1, 1), "quay.dlg");
    SetKey("Text String", String("own"));
    EXPECT_EQ(mpText->GetText(), String("own"));
    mpText->OnDlgFile(graph);
    mpText->OnDlgNodeName(String("greeting"));
    EXPECT_EQ(mpText->GetText(), String("Hi there"));
    mpText->OnDialogFile(classic);
    mpText->OnDialogTextName(String("ahoy"));
    EXPECT_EQ(mpText->GetText(), String("Ahoy"));
    mpText->OnDialogTextName(String("nothing"));
    EXPECT_EQ(mpText->GetText(), String("own"));  // the graph is not asked
    mpText->OnDialogFile(missing);
    EXPECT_EQ(mpText->GetText(), String("Hi there"));
    mpText->OnDlgNodeName(String());
    EXPECT_EQ(mpText->GetText(), String("own"));
    RenderObject_Text::SetClassicTextFinder(nullptr);
    DialogTextLookup::Uninstall();
}

// A text agent with text but no font (a text agent takes none by default) shows nothing: the
// console names it once for each of its text objects, however often they are drawn; one with a
// font, or without text, says nothing.
TEST_F(LegacyTextTest, AnAgentWithTextButNoFontIsNamedOnce) {
    RenderObject_Text* legacy = RenderObject_Text::FindForAgent(Find("both"));
    RenderObject_Text2* dialogText = RenderObject_Text2::FindForAgent(Find("both"));
    ASSERT_NE(legacy, nullptr);
    ASSERT_NE(dialogText, nullptr);
    const RenderObjectViewList noViews;
    const auto drawAll = [&] {
        for (int i = 0; i < 3; ++i) {
            legacy->Render(noViews, 0, nullptr);
            dialogText->PrepareToDraw(nullptr);  // the dialog text says it as the frame prepares it
            dialogText->Render(noViews, 0, nullptr);
            mpText->Render(noViews, 0, nullptr);
        }
    };
    ConsoleCapture console;
    drawAll();
    EXPECT_EQ(console.CountContaining("no font"), 0);  // nothing to show yet
    Find("both")->GetAgentProperties()->SetKeyValue(Symbol("Text String"), String("Ahoy"));
    SetKey("Text String", String("Ahoy"));
    drawAll();
    EXPECT_EQ(console.CountContaining("the text agent 'both' has text but no font that loads"), 2);
    EXPECT_EQ(console.CountContaining("no font"), 2);
}
