// The text functions from Lua: the keys the setters write, the pages, lines and sizes the
// queries read from the agent's text object (the legacy one first), controllers, and the
// answers for an agent without text.
#include <gtest/gtest.h>

#include <string>

#include "core/text/SymbolTable.h"
#include "core/time/EngineFrameCounters.h"
#include "dialog/language/Subtitle.h"
#include "dialog/text/DlgNodeTextLookup.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/PlaybackController.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace scripttexttest {

// "harbour" with "sign" (legacy text in a font of line height 10), "plate" (dialog text),
// "both" (both modules) and "quay" (no text).
class ScriptTextFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, &RenderObject_Text::CreateForAgent);
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, &RenderObject_Text2::CreateForAgent);
        CachedSet("module_scene.prop");
        RenderObject_Text::CreateModuleProps(CachedSet(RenderObject_Text::kModuleFile));
        RenderObject_Text2::CreateModuleProps(CachedSet(RenderObject_Text2::kModuleFile));
        mhFont = texttest::Cached(texttest::MakeTestFont(10.0f, 8.0f), "sign.font");
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "harbour", {"module_scene.prop"});
        AddRecord(harbour, "sign", {RenderObject_Text::kModuleFile});
        AddRecord(harbour, "plate", {RenderObject_Text2::kModuleFile});
        AddRecord(harbour, "both", {RenderObject_Text::kModuleFile, RenderObject_Text2::kModuleFile});
        AddRecord(harbour, "quay", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpSign = RenderObject_Text::FindForAgent(Find("sign"));
        ASSERT_NE(mpSign, nullptr);
        for (const char* agent : {"sign", "plate", "both"})
            Find(agent)->GetAgentProperties()->SetKeyValue(Symbol("Text Font"), mhFont);
        PropertySet::FlushPendingCallbacks();
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(RenderObject_Text::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Text2::kModuleFile, 0, nullptr);
        PlaybackController::StopAll();
    }

    // Runs the chunk, then lets the keys' callbacks reach the text objects.
    static std::string Run(const char* chunk) {
        const std::string answer = RunChunk(chunk);
        PropertySet::FlushPendingCallbacks();
        return answer;
    }
    template <class T>
    static const T* Key(const char* agent, const char* key) {
        return Find(agent)->GetAgentProperties()->GetKeyValue<T>(Symbol(key), true);
    }

    Handle<Font> mhFont;
    RenderObject_Text* mpSign = nullptr;
};

}  // namespace scripttexttest

using scripttexttest::ScriptTextFunctions;

TEST_F(ScriptTextFunctions, WithoutATextEveryFunctionAnswersItsAbsence) {
    struct Case {
        const char* mpCall;
        const char* mpAnswer;
    };
    const Case cases[] = {
        {"return tostring(TextGet('nobody'))", "nil"},
        {"return tostring(TextGetBackgroundColor('nobody'))", "nil"},
        {"return tostring(TextGetMinWidth('nobody'))", "nil"},
        {"return tostring(TextGetNumPages('quay'))", "nil"},
        {"return tostring(TextGetCurPage('quay'))", "nil"},
        {"return tostring(TextGetPageStart('quay', 0))", "nil"},
        {"return tostring(TextGetPageEnd('plate', 0))", "nil"},  // legacy text only
        {"return tostring(TextCreatePlaybackController('quay'))", "nil"},
        {"return tostring(TextGetLines('quay'))", "nil"},
        {"return tostring(TextGetWidth('quay'))", "0"},
        {"return tostring(TextGetHeight(nil))", "0"},
        {"return tostring(TextGetLineHeight('plate'))", "0"},
        {"return tostring(TextGetNumLines('quay'))", "0"},
        {"return tostring(TextAdvancePage('quay'))", "false"},
        {"local a, b = TextGetExtents('nobody'); return a.x .. b.y", "00"},
        {"TextSet('nobody', 'x'); TextSetColor('nobody', {r = 1}); return 'done'", "done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.mpCall), c.mpAnswer) << c.mpCall;
}

// The setters write the agent's keys; the text object follows them.
TEST_F(ScriptTextFunctions, SettersWriteTheTextKeys) {
    EXPECT_EQ(Run("TextSet('sign', 42); return TextGet('sign')"), "42");
    EXPECT_EQ(mpSign->GetText(), String("42"));
    EXPECT_EQ(Run("TextSet('sign', {}); return TextGet('sign')"), "");
    Run("TextSetHorizAlign('sign', 7); TextSetVertAlign('sign', 1)");
    EXPECT_EQ(Key<EnumHTextAlignmentType>("sign", "Text Alignment Horizontal")->mVal, 0);
    EXPECT_EQ(Key<EnumVTextAlignmentType>("sign", "Text Alignment Vertical")->mVal, 1);
    EXPECT_EQ(mpSign->GetFlags() & RenderObject_Text::kVerticalBits, RenderObject_Text::kFlagTop);
    Run("TextSetColor('sign', 'red')");  // not a table: reported, opaque black
    EXPECT_EQ(*Key<Color>("sign", "Text Color"), Color(0.0f, 0.0f, 0.0f, 1.0f));
    Run("TextSetColor('sign', {r = 1, g = 0.5})");
    EXPECT_EQ(mpSign->mColor, Color(1.0f, 0.5f, 0.0f, 0.0f));
    EXPECT_EQ(Run("TextSetBackgroundColor('sign', {r = 0.25, g = 0.5, b = 1, a = 1});"
                  "local c = TextGetBackgroundColor('sign'); return c.r .. ' ' .. c.b"),
              "0.25 1");
    EXPECT_EQ(Run("TextSetMinWidth('sign', 2.5); return TextGetMinWidth('sign')"), "2.5");
    EXPECT_EQ(mpSign->mMinWidth, 250.0f);
    Run("TextEnableBackground('sign', 1); TextSetScale('sign', 'big'); TextSetKerning('sign', 1.5)");
    EXPECT_NE(mpSign->GetFlags() & RenderObject_Text::kFlagBackground, 0u);
    EXPECT_EQ(mpSign->mScale, 0.0f);
    EXPECT_EQ(mpSign->mKerning, 1.5f);
    Run("TextSetWidth('sign', 0.3)");
    EXPECT_NE(mpSign->GetFlags() & RenderObject_Text::kFlagWrap, 0u);
}

// A font that loads is set; one that does not leaves the key.
TEST_F(ScriptTextFunctions, FontsThatLoad) {
    texttest::Cached(texttest::MakeTestFont(12.0f, 9.0f), "title.font");
    Run("TextSetFont('sign', 'title')");
    EXPECT_EQ(mpSign->GetFont().GetObjectName(), Symbol("title.font"));
    {  // The console names the font the script asked for, not its symbol's number.
        ASSERT_TRUE(SymbolTable::Create());
        ConsoleCapture console;
        Run("TextSetFont('sign', 'missing')");
        EXPECT_TRUE(console.Contains("Failed to load missing.font"));
        SymbolTable::Destroy();
    }
    EXPECT_EQ(mpSign->GetFont().GetObjectName(), Symbol("title.font"));
    // A name with an extension of its own keeps it.
    texttest::Cached(texttest::MakeTestFont(12.0f, 9.0f), "title.fnt");
    Run("TextSetFont('sign', 'title.fnt')");
    EXPECT_EQ(mpSign->GetFont().GetObjectName(), Symbol("title.fnt"));
    // A number is read as its text.
    texttest::Cached(texttest::MakeTestFont(12.0f, 9.0f), "5.font");
    Run("TextSetFont('sign', 5)");
    EXPECT_EQ(mpSign->GetFont().GetObjectName(), Symbol("5.font"));
    Run("TextSetFont('sign', 'title.fnt')");
    // A name with a folder part could reach outside the game's locations: refused, reported.
    for (const char* name : {"../title", "fonts/title.font", "..\\title.font"}) {
        SCOPED_TRACE(name);
        ConsoleCapture console;
        Run(("TextSetFont('sign', '" + std::string(name) + "')").c_str());
        EXPECT_EQ(console.CountContaining("TextSetFont: the font name"), 1);
        EXPECT_EQ(mpSign->GetFont().GetObjectName(), Symbol("title.fnt"));
    }
}

// Pages of "one two three" one word a page: starts 0, 4, 8 of 13; current-page rules;
// advancing needs a controller, which the create function names after the agent.
TEST_F(ScriptTextFunctions, PagesAndControllers) {
    Run("TextSet('sign', 'one two three'); TextSetWidth('sign', 0.3)");
    Find("sign")->GetAgentProperties()->SetKeyValue(Symbol("Text Max Lines To Display"), int32_t(1));
    PropertySet::FlushPendingCallbacks();
    struct Case {
        const char* mpCall;
        const char* mpAnswer;
    };
    const Case cases[] = {
        {"return TextGetNumPages('sign')", "3"},
        {"return TextGetPageStart('sign', 0)", "0"},
        {"return TextGetPageStart('sign', 2)", "8"},
        {"return TextGetPageEnd('sign', 2)", "12"},
        {"return tostring(TextGetPageStart('sign', 9))", "nil"},
        {"return tostring(TextGetPageEnd('sign', -1))", "nil"},
        {"TextSetCurPage('sign', 1.9); return TextGetCurPage('sign')", "1"},
        {"TextSetCurPage('sign', -1); return TextGetCurPage('sign')", "1"},
        {"TextSetCurPage('sign', 3); return TextGetCurPage('sign')", "1"},
        {"return tostring(TextAdvancePage('sign')) .. ' ' .. TextGetCurPage('sign')", "false 0"},
        {"return tostring(TextCreatePlaybackController('sign') ~= nil)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.mpCall), c.mpAnswer) << c.mpCall;
    // The object keeps the controller; with a length advancing moves it to the next page.
    ASSERT_NE(mpSign->GetPlaybackController(), nullptr);
    EXPECT_EQ(mpSign->GetPlaybackController()->GetName(), Symbol("ScriptTextPBC_sign"));
    EXPECT_EQ(mpSign->GetPlaybackController()->GetLength(), 0.0f);
    mpSign->GetPlaybackController()->SetLength(13.0f);
    EXPECT_EQ(Run("return tostring(TextAdvancePage('sign'))"), "true");
    EXPECT_FLOAT_EQ(mpSign->GetPlaybackController()->GetTime(), 4.0f);
    Ptr<PlaybackController> other(new PlaybackController);
    ScriptManager::PushValue(ScriptManager::GetState(), other.Get(), GetTypeDescription<PlaybackController>());
    lua_setglobal(ScriptManager::GetState(), "other");
    Run("TextSetPlaybackController('sign', other)");
    EXPECT_EQ(mpSign->GetPlaybackController(), other.Get());
}

// Sizes and lines of the own text or a given one; an agent with both modules answers from the
// legacy object.
TEST_F(ScriptTextFunctions, SizesAndLines) {
    Run("TextSet('sign', 'ab cd'); TextSet('both', 'ab cd')");
    struct Case {
        const char* mpCall;
        const char* mpAnswer;
    };
    const Case cases[] = {
        {"return TextGetWidth('sign')", "27"},  // 6 + 6 + 3 + 6 + 6
        {"return TextGetWidth('sign', '')", "27"},
        {"return TextGetWidth('sign', 'W')", "8"},
        // Neither nil nor a table is laid out as its tostring text: both are absent.
        {"return TextGetWidth('sign', nil)", "27"},
        {"return TextGetWidth('sign', {})", "27"},
        {"return TextGetHeight('sign')", "10"},
        {"return TextGetLineHeight('both')", "10"},
        {"return TextGetWidth('both')", "27"},
        {"return TextGetNumLines('sign')", "1"},
        {"return TextGetNumLines('sign', 'a\\nb')", "2"},
        {"return table.concat(TextGetLines('sign', 'a\\nb'), '|')", "a\n|b"},
        {"return table.concat(TextGetLines('sign'), '|')", "ab cd"},
        {"return table.concat(TextGetLines('sign', nil), '|')", ""},
        {"return table.concat(TextGetLines('both', {}), '|')", ""},
        {"local a, b = TextGetExtents('both'); return a.x + a.y + b.x + b.y", "0"},
        {"return TextGetNumPages('plate')", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.mpCall), c.mpAnswer) << c.mpCall;
    // With an explicit nil the empty string is laid out.
    EXPECT_EQ(Run("return TextGetNumLines('sign', nil)"), std::to_string(mpSign->GetNumLines(String())));
}

// The refresh stamps take the engine frame; the empty-character switch is global.
TEST_F(ScriptTextFunctions, RefreshAndEmptyCharacters) {
    Frame();
    Run("TextRefreshRenderedText()");
    EXPECT_EQ(RenderObject_Text::GetTextRefreshFrame(), EngineFrameCounters::GetFrameNumber());
    EXPECT_EQ(RenderObject_Text2::GetTextRefreshFrame(), EngineFrameCounters::GetFrameNumber());
    Run("TextRenderEmptyChars(true)");
    EXPECT_TRUE(RenderObject_Text::GetRenderEmptyChars());
    Run("TextRenderEmptyChars(nil)");
    EXPECT_FALSE(RenderObject_Text::GetRenderEmptyChars());
    RenderObject_Text::SetTextRefreshFrame(-1);
    RenderObject_Text2::SetTextRefreshFrame(-1);
}

// A subtitle's display agent: its legacy text object takes the line's controller (whose root
// takes the agent's scene as its clock owner), once however often it is bound; unbinding takes the controller back but keeps the agent bound, so binding
// it again changes nothing; another agent takes the controller over.
TEST_F(ScriptTextFunctions, SubtitlesBindTheirDisplayAgent) {
    DlgNodeTextLookup::Install();
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(3.0f);
    {
        Subtitle subtitle;
        subtitle.SetLanguageResource(controller, Handle<LanguageResource>());
        const std::string id = std::to_string(subtitle.GetID());
        const auto call = [&](const char* function, const char* agent) {
            Run((std::string(function) + "(" + id + ", '" + agent + "')").c_str());
        };
        RenderObject_Text* both = RenderObject_Text::FindForAgent(Find("both"));
        call("SubtitleBindDisplayAgent", "sign");
        EXPECT_EQ(mpSign->GetPlaybackController(), controller.Get());
        // The line had no clock owner: it now runs on the display agent's scene.
        ASSERT_NE(Find("sign")->GetScene(), nullptr);
        EXPECT_EQ(controller->GetRootOwnerObject(), Find("sign")->GetScene());
        call("SubtitleBindDisplayAgent", "sign");
        EXPECT_EQ(mpSign->GetPlaybackController(), controller.Get());
        call("SubtitleUnbindDisplayAgent", "sign");
        EXPECT_EQ(mpSign->GetPlaybackController(), nullptr);
        EXPECT_EQ(subtitle.GetDisplayAgent(), Find("sign"));
        call("SubtitleBindDisplayAgent", "sign");
        EXPECT_EQ(mpSign->GetPlaybackController(), nullptr);
        call("SubtitleBindDisplayAgent", "both");
        EXPECT_EQ(both->GetPlaybackController(), controller.Get());  // the legacy object first
        Run(("SubtitleBindDisplayAgent(12345, 'sign'); SubtitleUnbindDisplayAgent(" + id + ", 'nobody')").c_str());
        EXPECT_EQ(both->GetPlaybackController(), controller.Get());
        EXPECT_EQ(subtitle.GetDisplayAgent(), Find("both"));
    }
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
}
