// The cursor and rollover script functions over the game's cursor list, called from Lua: the
// window's cursor positions, flags and looks by index (bounded: an index outside the list
// reports and changes nothing), and the rollover callbacks and look switching of an agent.
#include <gtest/gtest.h>

#include <string>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindow.h"
#include "render/cursors/GameCursor.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/handles/HandleObjectCache.h"
#include "support/engine/ConsoleCapture.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/CoreValueTypes.h"

namespace {

// A 256 x 144 game window with one pointer, which records where it was moved and confined.
class CursorTestWindow final : public GameWindow {
public:
    // The size turns the quarter fractions used below into whole pixels: 0.25 of 256 is 64 and
    // 0.75 of 144 is 108, so positions compare exactly. It matches the size SetUp stores, and it
    // stands in for that size once DisplaySettings is reset.
    CursorTestWindow() { mClientRect = NativeRect{0, 0, 256, 144}; }
    int32_t GetCursorDeviceCount() override { return 1; }
    NativePoint GetCursorPos(int32_t) override { return mAt; }
    // The move is kept in mAt, which GetCursorPos hands back, so a position written through the
    // window is the one read from it afterwards.
    void SetCursorPos(int32_t, int32_t x, int32_t y) override { mAt = NativePoint{x, y}; }
    NativePoint mAt{0, 0};
};

// The scene "deck": "crab" with rollover looks (its scene set holds the normal text colour),
// "rock" without any.
class ScriptCursorFunctions : public SceneTestGame {
protected:
    // The property sets are cached and filled before the scene is written and opened, because the
    // agent records refer to them by name.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        RenderDevice::SetLetterboxEnabled(false);
        // The game view has the same size as the window and no letterbox, so there are no bars
        // between a window fraction and its pixel.
        RenderDevice::UpdateGameView(256, 144);
        DisplaySettings::SetWindowSize(Vector2(256.0f, 144.0f));
        // The cursor list is reached through static functions and outlives a fixture. Emptying it
        // first leaves exactly one cursor, at index 0, and the tests rely on index 1 being out of
        // range at the start.
        GameCursor::DestroyAll();
        GameCursor::CreateDefault();
        PropertySet& looks = CachedSet("crab_looks.prop");
        looks.SetKeyValue(Symbol("Rollover Text"), String("A crab"));
        looks.SetKeyValue(Symbol("Rollover Text Color"), Color(1.0f, 0.0f, 0.0f, 1.0f));
        CachedSet("module_scene.prop");
        Scene deck;
        deck.mName = "deck";
        AddRecord(deck, "deck", {"module_scene.prop"});
        Scene::AgentInfo* crab = AddRecord(deck, "crab", {"crab_looks.prop"});
        // Blue is the scene's own text colour and red the rollover one. The rollover test adds
        // green at run time, so the colour it reads tells which source it came from.
        crab->mAgentSceneProps.SetKeyValue(Symbol("Text Color"), Color(0.0f, 0.0f, 1.0f, 1.0f));
        AddRecord(deck, "rock", {});
        WriteScene(deck, "deck.scene");
        // Opening is a request, so frames have to run before the agents can be looked up. If the
        // crab is still absent, the fatal assertion keeps the test body from running with a null
        // agent.
        Scene::RequestOpen(ResourceAddress(String("deck.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("crab"), nullptr);
    }
    // The cursors, the multiple-cursor flag and the stored window size are static state, so they
    // are put back here rather than left for the next test.
    void TearDown() override {
        GameCursor::DestroyAll();
        GameCursor::EnableMultipleCursors(false);
        DisplaySettings::Reset();
        SceneTestGame::TearDown();
    }

    CursorTestWindow mWindow;
};

struct CursorChunkCase {
    const char* mpChunk;
    const char* mpResult;  // the chunk's first result through tostring
    const char* mpReport;  // a "ScriptError" line holding this, or null for none at all
};

// Runs the rows in order and never resets the cursors between them, so a row may build on what an
// earlier one set. A failure prints the chunk that caused it.
void RunCursorCases(const CursorChunkCase* begin, const CursorChunkCase* end) {
    for (const CursorChunkCase* test = begin; test != end; ++test) {
        // A fresh capture for each row keeps a report made by one chunk from satisfying or failing
        // the check of the next.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test->mpChunk), test->mpResult) << test->mpChunk;
        if (test->mpReport != nullptr)
            EXPECT_TRUE(console.Contains(test->mpReport)) << test->mpChunk;
        else
            EXPECT_FALSE(console.Contains("Cursor") || console.Contains("Rollover")) << test->mpChunk;
    }
}

// The text passes through snprintf before Lua sees it: %s takes the index argument and each
// doubled percent sign becomes a single one, leaving '%g %g' for string.format.
constexpr const char* kCursorPosChunk = "local p = CursorGetPos(%s) return string.format('%%g %%g', p.x, p.y)";

// Joins a statement and the position query into one chunk, so the query sees the statement's
// effect. An empty index calls CursorGetPos() without arguments, which reads cursor 0. Only the
// query goes through the fixed buffer, so the length of the leading statement does not matter.
std::string CursorPosChunk(const char* before, const char* index = "") {
    char text[256];
    std::snprintf(text, sizeof text, kCursorPosChunk, index);
    return std::string(before) + " " + text;
}

// The rows share one cursor and depend on their order. After the NaN row leaves it at pixel 0, 72,
// the row aimed at cursor 4 must read the same place back, which shows that the call did not fall
// through to cursor 0.
TEST_F(ScriptCursorFunctions, PositionsAreClampedToTheWindowAndReadBackInWindowFractions) {
    struct Case {
        // An owning string, since CursorPosChunk returns a temporary that a plain pointer would
        // outlive.
        std::string mChunk;
        const char* mpResult;
        int32_t mX, mY;  // the stored position of cursor 0
    };
    const Case cases[] = {
        {CursorPosChunk("CursorSetPos({x = 1.5, y = -0.2})"), "1 0", 256, 0},  // right edge, top row
        {CursorPosChunk("CursorSetPos({x = 0.5, y = 0.5})"), "0.5 0.5", 128, 72},
        {CursorPosChunk("CursorSetPos({x = 0.25, y = 0.75})"), "0.25 0.75", 64, 108},
        {CursorPosChunk("CursorSetPos(CursorGetPos())"), "0.25 0.75", 64, 108},  // a Vector3
        {CursorPosChunk("CursorSetPos({x = 0/0, y = 0.5})"), "0 0.5", 0, 72},  // NaN becomes 0
        {CursorPosChunk("CursorSetPos({x = 0.3, y = 0.3}, 4)"), "0 0.5", 0, 72},  // no cursor 4
        {CursorPosChunk("CursorSetAtScreenCenter()"), "0.5 0.5", 128, 72},
        {"local p = CursorGetDevicePos() return string.format('%g %g %g', p.x, p.y, p.z)", "128 72 0", 128, 72},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mChunk.c_str()), test.mpResult) << test.mChunk;
        // The stored pixels are checked apart from the fractions Lua reads. Clamping stops at the
        // full width: 1.5 becomes 1 and is stored as 256, not 255.
        EXPECT_EQ(GameCursor::GetFirst()->GetX(), test.mX) << test.mChunk;
        EXPECT_EQ(GameCursor::GetFirst()->GetY(), test.mY) << test.mChunk;
    }
    EXPECT_EQ(mWindow.mAt.x, 128);  // the window's pointer moved with it
    // Without a stored window size the client rectangle measures the pixels.
    DisplaySettings::Reset();
    EXPECT_EQ(RunChunk(CursorPosChunk("CursorSetPos({x = 0.75, y = 0.25})").c_str()), "0.75 0.25");
    // 0.75 of the client width of 256 is 192.
    EXPECT_EQ(GameCursor::GetFirst()->GetX(), 192);
    DisplaySettings::SetWindowSize(Vector2(256.0f, 144.0f));
    ConsoleCapture console;
    // A string is no position. The call is reported by name, yet the cursor still moves: x was 192
    // just before and reads 0 afterwards.
    RunChunk("CursorSetPos('left')");
    EXPECT_TRUE(console.Contains("CursorSetPos"));
    EXPECT_EQ(GameCursor::GetFirst()->GetX(), 0);
}

TEST_F(ScriptCursorFunctions, IndicesOutsideTheListReportAndChangeNothing) {
    // With a single cursor, 0 is the only valid index. The rows try one past the end, further out,
    // a negative index and 1e300, which no 32-bit integer can hold; for that one the number in the
    // report is left unchecked.
    const CursorChunkCase cases[] = {
        {"return CursorHidden(3)", "nil", nullptr},  // no report for this one
        {"return CursorIsEnabled(3)", "nil", "CursorIsEnabled: no cursor 3"},
        {"return CursorGetPos(-1)", "nil", "CursorGetPos: no cursor -1"},
        {"return CursorGetPos(1e300)", "nil", "no cursor"},
        {"CursorHide(true, 1) return CursorHidden()", "false", "CursorHide: no cursor 1"},
        {"CursorEnable(false, 2) return CursorIsEnabled()", "true", "CursorEnable: no cursor 2"},
        {"CursorSetSize(50, 1) CursorSetOffset(7, 7, 1) CursorSetColor(0, 0, 0, 0, 1) return 1", "1",
         "CursorSetColor: no cursor 1"},
        {"CursorReset(9) return CursorGetTexture(9)", "nil", "CursorGetTexture: no cursor 9"},
        {"RolloverSetRolledOnCallback('OnCrab', 1) return 1", "1", "RolloverSetRolledOnCallback: no cursor 1"},
        {"RolloverSetRolledOffCallback('OffCrab', 1) return 1", "1", "RolloverSetRolledOffCallback: no cursor 1"},
    };
    RunCursorCases(std::begin(cases), std::end(cases));
    const GameCursor* first = GameCursor::GetFirst();
    // These are the values the default cursor starts with. Had the setters aimed at cursor 1
    // reached this one instead, the size would be 50, the offset 7 and the colour all zeros.
    EXPECT_EQ(first->GetSize(), 24.0f);
    EXPECT_EQ(first->GetOffsetX(), 1.0f);
    EXPECT_EQ(first->GetColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(first->GetRolledOnCallback().empty());
    // Naming an absent index must not create a cursor for it either.
    EXPECT_EQ(GameCursor::GetCount(), 1);
}

TEST_F(ScriptCursorFunctions, FlagsLooksAndMoreCursors) {
    // The first row grows the list from one cursor to three, which makes indices 1 and 2 valid for
    // the rows after it. Switching multiple cursors off clears the flag but keeps the list, hence
    // a count of 3 below.
    const CursorChunkCase cases[] = {
        {"CursorEnableMultiple(true, 3) return CursorHidden(2)", "false", nullptr},  // adds two
        {"CursorEnableMultiple(false) return CursorIsEnabled(2)", "true", nullptr},  // removes none
        {"CursorHide(true, 2) return CursorHidden(2)", "true", nullptr},
        {"CursorHide(false, 2) CursorEnable(false, 1) return CursorIsEnabled(1)", "false", nullptr},
        {"CursorSetSize(40) CursorSetOffset(3, 4) CursorSetColor(2, 0.5, -1, 0.25) return 1", "1", nullptr},
        {"CursorSetTexture('missing.d3dtx') return 1", "1", nullptr},
        {"return type(CursorGetTexture())", "nil", nullptr},  // its texture does not load
        {"CursorEnableRelativeMode(true) CursorConfine() CursorConfine(false) "
         "CursorConfine({x = 0, y = 0}, {x = 1, y = 1}) return 1", "1", nullptr},
    };
    RunCursorCases(std::begin(cases), std::end(cases));
    EXPECT_EQ(GameCursor::GetCount(), 3);
    EXPECT_FALSE(GameCursor::AreMultipleCursorsEnabled());
    const GameCursor* first = GameCursor::GetFirst();
    EXPECT_EQ(first->GetSize(), 40.0f);
    EXPECT_EQ(first->GetOffsetX(), 3.0f);
    EXPECT_EQ(first->GetOffsetY(), 4.0f);
    EXPECT_EQ(first->GetColor(), Color(2.0f, 0.5f, -1.0f, 0.25f));  // unchanged, unclamped
    // The cursor keeps the name of a texture that does not load, although the script getter
    // answers nil for it.
    EXPECT_EQ(first->GetTexture().GetObjectName(), Symbol("missing.d3dtx"));
    {
        ConsoleCapture console;
        // Three numbers match none of the accepted forms used above: no argument, false, or two
        // corner tables.
        RunChunk("CursorConfine(1, 2, 3)");
        EXPECT_TRUE(console.Contains("CursorConfine"));
    }
    // A set that loads becomes the cursor's set; one that does not changes nothing.
    PropertySet& looks = CachedSet("big_cursor.prop");
    // 64 differs from the 40 set by script, so the size shows which of the two CursorSet calls
    // took effect.
    looks.SetKeyValue(Symbol("Cursor Size"), 64.0f);
    RunChunk("CursorSet('nothing_here.prop')");
    EXPECT_EQ(first->GetSize(), 40.0f);
    RunChunk("CursorSet('big_cursor.prop')");
    EXPECT_EQ(first->GetSize(), 64.0f);
    EXPECT_TRUE(first->GetTexture().GetHandleObjectInfo() == nullptr);  // the set has no texture
    EXPECT_EQ(RunChunk("return type(CursorGetTexture())"), "nil");
    // A texture that loads comes back as a value that sets it again.
    HandleObjectCache::Get()->AddGeneratedObject(new K3Texture, GetTypeDescription<K3Texture>(), Symbol("arrow.d3dtx"),
                                                 false);
    // gArrow is a global so that it survives into the later chunk; a local would end with this
    // one.
    EXPECT_EQ(RunChunk("CursorSetTexture('arrow.d3dtx') gArrow = CursorGetTexture() return type(gArrow)"), "table");
    // Clearing the texture first means that the name found after the next call can only have come
    // from gArrow.
    RunChunk("CursorSetTexture(nil)");
    EXPECT_TRUE(first->GetTexture().GetObjectName().IsEmpty());
    RunChunk("CursorSetTexture(gArrow)");
    EXPECT_EQ(first->GetTexture().GetObjectName(), Symbol("arrow.d3dtx"));
    // Reset goes back to the cursor's current set: 10 becomes 64 again, not the default 24 or the
    // earlier 40.
    RunChunk("CursorSetSize(10) CursorReset()");
    EXPECT_EQ(first->GetSize(), 64.0f);
}

TEST_F(ScriptCursorFunctions, RolloverCallbacksTextAndLooks) {
    Agent* crab = Find("crab");
    PropertySet* props = crab->GetAgentProperties();
    props->SetKeyValue(Symbol("Text Color"), Color(0.0f, 1.0f, 0.0f, 1.0f));  // set before the switch
    // The second row adds cursor 1 before giving it a callback, since that index would be refused
    // otherwise.
    const CursorChunkCase cases[] = {
        {"RolloverSetRolledOnCallback('OnCrab') return 1", "1", nullptr},
        {"CursorEnableMultiple(true, 2) RolloverSetRolledOffCallback('OffCrab', 1) return 1", "1", nullptr},
        {"return RolloverGetText('crab')", "A crab", nullptr},  // inherited from a parent set
        {"return RolloverGetText('rock')", "nil", nullptr},
        {"return RolloverGetText('nobody')", "nil", nullptr},
        {"RolloverEnableTextColor('rock', true) RolloverEnableTextBackgroundColor('crab', true) "
         "RolloverEnableRolloverMesh('crab', true) RolloverResetStatus() return 1", "1", nullptr},
    };
    RunCursorCases(std::begin(cases), std::end(cases));
    EXPECT_EQ(GameCursor::Get(0)->GetRolledOnCallback(), String("OnCrab"));
    EXPECT_EQ(GameCursor::Get(1)->GetRolledOffCallback(), String("OffCrab"));
    // Callbacks belong to a single cursor: the name given to cursor 0 does not show up on cursor
    // 1.
    EXPECT_TRUE(GameCursor::Get(1)->GetRolledOnCallback().empty());
    // Switching on a look the agent has no rollover value for adds no key. The crab's set has only
    // a rollover text and text colour, and the rock has neither.
    EXPECT_FALSE(props->HasKey(Symbol("Text Background Color"), true));
    EXPECT_FALSE(props->HasKey(Symbol("D3D Mesh"), true));
    EXPECT_FALSE(Find("rock")->GetAgentProperties()->HasKey(Symbol("Text Color"), true));

    EXPECT_EQ(RunChunk("RolloverEnableTextColor('crab', true) return 1"), "1");
    // The rollover red replaces the green set at the top of the test.
    EXPECT_EQ(*props->GetKeyValue<Color>(Symbol("Text Color")), Color(1.0f, 0.0f, 0.0f, 1.0f));
    RunChunk("RolloverEnableTextColor('crab', false)");  // the scene's colour comes back
    // Switching off restores the blue from the scene's properties, so a colour set at run time
    // before the switch, here green, is not brought back.
    EXPECT_EQ(*props->GetKeyValue<Color>(Symbol("Text Color")), Color(0.0f, 0.0f, 1.0f, 1.0f));
    RunChunk("RolloverSetRolledOnCallback(7)");  // not a name: the callback goes
    EXPECT_TRUE(GameCursor::Get(0)->GetRolledOnCallback().empty());
}

}  // namespace
