// The classic dialog script functions: a dialog run and waited on from a script thread, its
// begin, choices and end through the dialog UI's script callbacks, a choice picked from the
// script, the thread resumed at the thread pass after the dialog ended (never inside the
// manager's update), the answers for ids that name nothing, are pending or run, waits resumed
// at the end or dropped with their thread, and the hook setters' replace-or-add rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogUI.h"
#include "dialog/play/TimedText.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptManager.h"
#include "render/mesh/texture/K3Texture.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "core/text/SymbolTable.h"
#include "support/engine/ConsoleCapture.h"

namespace script_classic_dialog_functions_test {

const PropertySet* ClassicDialogNoFile() { return nullptr; }

// "harbour.dlg" in the cache: dialog "Quay" whose "START" branch offers "stay" (user value
// "reward", ends nothing)
// and "leave" (leaves the branch, which ends the dialog).
class ScriptClassicDialogBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        SetDialogSystemInfoReader(&ClassicDialogNoFile);
        ResetDialogSystemVersion();
        DialogItem::CreateDefaultProps();
        DialogManager::Get().ClearAll();
        auto* resource = new DialogResource();
        resource->mName = "harbour.dlg";
        Ptr<DialogDialog> dialog;
        resource->mDialogs.AddElement(resource->CreateResDialog(&dialog));
        dialog->mName = "Quay";
        dialog->mUID = 1;
        Ptr<DialogBranch> start = dialog->GetStartBranch();  // a new dialog has it
        start->mUID = 2;
        uint32_t uid = 3;
        for (const char* name : {"stay", "leave"}) {
            Ptr<DialogItem> item;
            start->GetItemList(DialogBranch::eRoleNormal)->AddElement(resource->CreateResItem(&item, String(name)));
            item->mUID = uid++;
            item->mExitTrigger = std::string(name) == "leave" ? 1 : 0;
            if (std::string(name) == "stay")
                item->mUserData = Symbol("reward");
        }
        // A solo item "wave", a cutscene: three exchanges, the first two with the chore
        // "wave.chore", the third without; the first speaks record 1. A text "sign".
        Ptr<DialogItem> wave;
        resource->mSoloItems.AddElement(resource->CreateResItem(&wave, String("wave")));
        wave->mUID = uid++;
        wave->mbCutscene = true;
        HandleObjectCache::Get()->AddGeneratedObject(new Chore(), GetTypeDescription<Chore>(), Symbol("wave.chore"), false);
        for (int i = 0; i < 3; ++i) {
            Ptr<DialogExchange> exchange;
            wave->mExchanges.AddElement(resource->CreateResExchange(&exchange));
            exchange->mUID = 100 + i;
            if (i < 2)
                exchange->mhChore.SetObject(Symbol("wave.chore"));
            if (i == 0)
                exchange->AddNewLine()->mLangResProxy.mLangID = 1;
        }
        Ptr<DialogText> sign;
        resource->mTexts.AddElement(resource->CreateResText(&sign, String("sign")));
        mhResource = Handle<DialogResource>(HandleObjectCache::Get()->AddGeneratedObject(
            resource, GetTypeDescription<DialogResource>(), Symbol("harbour.dlg"), false));
    }
    void TearDown() override {
        DialogManager::Get().ClearAll();
        DialogUI::Get().ClearForReset();
        mhResource = Handle<DialogResource>();
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        SceneTestGame::TearDown();
    }

    Handle<DialogResource> mhResource;
};

TEST_F(ScriptClassicDialogBindings, ADialogRunAndWaitedOnTalksThroughTheCallbacksAndResumesAfterItsEnd) {
    lua_State* L = ScriptManager::GetState();
    RunChunk("log = '' "
             "function Begin(id) log = log .. 'begin ' .. id .. '; ' end "
             "function Finish(id) log = log .. 'end ' .. id .. '; ' end "
             "function Choices(id) shown = id log = log .. DialogGetNumChoices(id) .. ' choices; ' end "
             "DialogUISetDlgBeginCallback('Begin') DialogUISetDlgEndCallback('Finish') "
             "DialogUISetNewChoiceCallback('Choices')");
    RunChunk("stage = 0 t = ThreadStart(function() stage = 1 DialogRunAndWait('harbour.dlg', 'Quay') stage = 2 end)");
    ASSERT_EQ(RunChunk("return stage"), "1");
    EXPECT_EQ(RunChunk("return DialogIsRunning()"), "true");
    EXPECT_EQ(RunChunk("return DialogGetNumChoices(1)"), "0") << "not started before the next frame";
    DialogManager::Get().Update();
    EXPECT_EQ(RunChunk("return log"), "begin 1; 2 choices; ");
    EXPECT_EQ(RunChunk("return DialogSelectChoice(shown, 3)"), "false");
    EXPECT_EQ(RunChunk("return DialogSelectChoice(shown, 2)"), "true");
    for (int frame = 0; frame < 4 && DialogManager::Get().IsAnyRunning(); ++frame) {
        DialogManager::Get().Update();
        EXPECT_EQ(RunChunk("return stage"), "1") << "not resumed inside the manager's update";
    }
    EXPECT_EQ(RunChunk("return DialogIsRunning(1)"), "false");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
    EXPECT_EQ(RunChunk("return log"), "begin 1; 2 choices; end 1; ");
}

TEST_F(ScriptClassicDialogBindings, IdsNamingNothingAndRefusedRunsAnswerTheirEmptyValues) {
    struct Case {
        const char* chunk;
        const char* result;
    };
    const Case cases[] = {
        {"return DialogRun('harbour.dlg', 'Nowhere')", "-1"},
        {"return DialogRun('missing.dlg', 'Quay')", "-1"},
        {"return DialogGetNumChoices(7)", "-1"},
        {"return DialogGetChoiceDispText(7, 1)", ""},
        {"return DialogSelectChoice(7, 1)", "false"},
        {"return DialogStop(7)", "false"},
        {"return DialogIsRunning(7)", "false"},
        {"return DialogIsRunning()", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
    // A request stopped before it started: true, and it is gone.
    const std::string id = RunChunk("return DialogRun('harbour.dlg', 'Quay')");
    EXPECT_EQ(RunChunk(("return DialogIsRunning(" + id + ")").c_str()), "true");
    EXPECT_EQ(RunChunk(("return DialogStop(" + id + ")").c_str()), "true");
    EXPECT_EQ(RunChunk(("return DialogIsRunning(" + id + ")").c_str()), "false");
}

struct ClassicChunkCase {
    const char* chunk;
    const char* result;
};

void ExpectClassicChunks(const std::vector<ClassicChunkCase>& cases) {
    for (const ClassicChunkCase& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
}

TEST_F(ScriptClassicDialogBindings, RunAndControlAnswerForUnknownPendingAndRunningIds) {
    // Nothing runs; id 7 names nothing; missing and wrong-typed arguments give empty results.
    ExpectClassicChunks({
        {"return DialogContinue(7, 'Quay')", "false"},
        {"return DialogExists('harbour.dlg', 'quay')", "true"},
        {"return DialogExists('harbour.dlg', 'wave', true)", "true"},
        {"return DialogExists('harbour.dlg', 'nothing')", "false"},
        {"return DialogExists('missing.dlg', 'Quay')", "false"},
        {"return DialogExists()", "false"},
        {"return DialogJumpToBranch(nil, 'START')", "false"},
        {"return DialogJumpToBranch(7, 'START')", "false"},
        {"return DialogGetCurrentID()", "nil"},
        {"return DialogLineIsRunning()", "false"},
        {"return DialogIsSoloItemRunning(7)", "false"},
        {"return DialogIsSoloItemCutscene({})", "false"},
        {"return DialogGetInstanceActiveDlgName(7)", ""},
        {"return DialogGetCurPlaybackController()", "nil"},
        {"return DialogGetPlaybackController(7)", "nil"},
        {"return DialogItemExitsDialog(7)", "nil"},
        {"return DialogExchangeExitsDialog('x')", "nil"},
        {"return DialogIsRunning(nil)", "false"},
        {"return select('#', DialogWait(7))", "0"},
        {"local a, b = DialogClearRuntimeState('a', 1) return a .. b", "a1"},
        {"DialogSetBranch() DialogStopAll() DialogAdvanceCurrentLine() return 'ok'", "ok"},
    });
    // A dialog run is pending until the next update; a solo item runs beside it.
    RunChunk("begins = 0 function Begin(id) begins = begins + 1 end DialogUISetDlgBeginCallback('Begin') "
             "quay = DialogRun('harbour.dlg', 'Quay') wave = DialogRun('harbour.dlg', 'wave')");
    ExpectClassicChunks({
        {"return DialogContinue(quay, 'Quay')", "false"},
        {"return DialogIsRunning(quay)", "true"},
        {"return DialogGetInstanceActiveDlgName(quay)", ""},
        {"return DialogGetCurrentID()", "nil"},
        {"return DialogIsSoloItemRunning(wave)", "true"},
        {"return DialogIsSoloItemCutscene(wave)", "true"},
        {"return DialogIsSoloItemRunning(quay)", "false"},
    });
    DialogManager::Get().Update();
    ExpectClassicChunks({
        {"return DialogGetCurrentID() == quay", "true"},
        {"return begins", "2"},
        {"return DialogGetInstanceActiveDlgName(quay)", "Quay"},
        {"return DialogContinue(quay, 'QUAY')", "true"},
        {"return DialogJumpToBranch(nil, '')", "false"},
        {"return DialogJumpToBranch(nil, 'START')", "true"},
        {"return DialogIsRunning(wave)", "true"},
        {"return DialogItemExitsDialog(quay)", "nil"},  // choices wait: no current item
    });
    DialogManager::Get().Update();
    EXPECT_EQ(RunChunk("return begins"), "2") << "the same active dialog: no new begin";
    // Another dialog run stops the current one at once.
    RunChunk("again = DialogRun('harbour.dlg', 'Quay')");
    EXPECT_EQ(RunChunk("return DialogGetInstanceActiveDlgName(quay)"), "");
}

TEST_F(ScriptClassicDialogBindings, WaitsResumeAtTheEndAndAreAbandonedWithTheirThread) {
    lua_State* L = ScriptManager::GetState();
    RunChunk("id = DialogRun('harbour.dlg', 'Quay') "
             "waited = ThreadStart(function() DialogWait(id) waited_done = true end)");  // pending: it waits
    DialogManager::Get().Update();
    RunChunk("killed = ThreadStart(function() DialogContinueAndWait(id, 'Quay') killed_done = true end)");
    EXPECT_EQ(RunChunk("return killed_done"), "nil");
    RunChunk("ThreadKill(killed)");
    EXPECT_EQ(RunChunk("return waited_done"), "nil");
    RunChunk("DialogStop(id)");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return waited_done"), "true");
    EXPECT_EQ(RunChunk("return killed_done"), "nil");
    // Outside a script thread a wait is a script error and returns.
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return select('#', DialogRunAndWait('harbour.dlg', 'wave'))"), "0");
    EXPECT_TRUE(console.Contains("outside a script thread"));
}

TEST_F(ScriptClassicDialogBindings, HookSettersReplaceOrAddAndNamesWithoutAFunctionAddEntriesThatDoNothing) {
    RunChunk("log = '' "
             "function Begin(id) log = log .. 'begin; ' end "
             "function Item(id) log = log .. 'item; ' end "
             "function Finish(id) log = log .. 'end; ' end "
             "function Choose(id) DialogSelectChoice(id, 1) end "
             "DialogUISetDlgBeginCallback('Begin') DialogUISetDlgBeginCallback('Begin') "
             "DialogUISetItemBeginCallback('Item') DialogUISetItemBeginCallback('Item') "
             "DialogUISetDlgEndCallback('Finish') DialogUISetDlgEndCallback('') "
             "DialogUISetNewChoiceCallback('Choose')");
    {
        ConsoleCapture console;
        RunChunk("not_a_function = 3 DialogUISetNewChoiceCallback('not_a_function') DialogUISetItemEndCallback('nothing')");
        EXPECT_EQ(console.GetLineCount(), 0u);  // the setters report nothing
    }
    // The name that holds no function replaced the single new-choice hook: nothing picks.
    RunChunk("DialogRun('harbour.dlg', 'Quay')");
    DialogManager::Get().Update();
    EXPECT_EQ(RunChunk("return log"), "begin; ");
    // A number names its global by its text; an entry made for a name not yet defined never
    // calls anything, one whose global holds no function fails alone (the entries after it
    // still run), and a callable table is called as a function would be.
    RunChunk("DialogStopAll() log = '' _G['7'] = Choose DialogUISetNewChoiceCallback(7) "
             "DialogUISetItemBeginCallback('Later') function Later(id) log = log .. 'later; ' end "
             "DialogUISetItemBeginCallback('not_a_function') "
             "Callable = setmetatable({}, {__call = function(self, id) log = log .. 'table ' .. id .. '; ' end}) "
             "DialogUISetItemBeginCallback('Callable') quay = DialogRun('harbour.dlg', 'Quay')");
    DialogManager::Get().Update();  // begins, offers its choices, the first ("stay") is picked
    EXPECT_EQ(RunChunk("return log == 'begin; item; item; table ' .. quay .. '; '"), "true") << RunChunk("return log");
}

// The branch and exchange hooks add entries (one function set twice runs twice), and run for
// the branch the dialog enters and leaves and the exchanges its items play; the dialog test
// function is kept and never called, also when its name holds no function.
TEST_F(ScriptClassicDialogBindings, BranchAndExchangeHooksRunAndTheDialogTestFunctionIsOnlyKept) {
    RunChunk("log = '' function Note(what) return function(id) log = log .. what .. ';' end end "
             "BranchIn = Note('branch+') BranchOut = Note('branch-') ExchangeIn = Note('exchange+') "
             "ExchangeOut = Note('exchange-') function Pick(id) DialogSelectChoice(id, 2) end "
             "function Test() log = log .. 'test;' return true end "
             "DialogUISetNewChoiceCallback('Pick') "
             "DialogUISetBranchBeginCallback('BranchIn') DialogUISetBranchBeginCallback('BranchIn') "
             "DialogUISetBranchEndCallback('BranchOut') "
             "DialogUISetExchangeBeginCallback('ExchangeIn') DialogUISetExchangeEndCallback('ExchangeOut') "
             "DialogUISetDlgTestCallback('Test')");
    auto run = [](int updates) {
        RunChunk("log = '' quay = DialogRun('harbour.dlg', 'Quay')");
        for (int i = 0; i < updates; ++i) {
            DialogManager::Get().Update();
            PlaybackController::ProcessPendingAll();
        }
        return RunChunk("return log");
    };
    // "leave" is picked: its item plays no exchange and leaves the branch, which ends the dialog.
    EXPECT_EQ(run(4), "branch+;branch+;branch-;");
    EXPECT_EQ(RunChunk("return tostring(DialogIsRunning(quay))"), "false");

    // With an exchange the item starts it; once the exchange's chore is done, so is the
    // exchange, and the item leaves the branch.
    DialogResource* resource = mhResource.GetObject();
    Ptr<DialogItem> leave = resource->GetResItemByUID(4);
    ASSERT_TRUE(leave);
    Ptr<DialogExchange> exchange;
    leave->mExchanges.AddElement(resource->CreateResExchange(&exchange));
    exchange->mUID = 204;
    exchange->mhChore.SetObject(Symbol("wave.chore"));  // empty: done as soon as it plays
    EXPECT_EQ(run(1), "branch+;branch+;exchange+;");
    for (int i = 0; i < 4; ++i) {
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        DialogManager::Get().Update();
    }
    EXPECT_EQ(RunChunk("return log"), "branch+;branch+;exchange+;exchange-;branch-;");
    RunChunk("DialogStop(quay)");
    {
        ConsoleCapture console;
        RunChunk("not_a_function = 3 DialogUISetDlgTestCallback('not_a_function')");
        EXPECT_EQ(console.CountContaining("not_a_function"), 1);  // reported once
        EXPECT_TRUE(console.Contains("Callback 'not_a_function' is no function"));
    }
    EXPECT_EQ(RunChunk("return log").find("test;"), std::string::npos);
}

// In a child process: the four behaviour switches in turn; exits with 0 when each handed back
// its arguments and added its bit.
[[noreturn]] void RunTheBehaviourSwitchesAndExit() {
    const struct {
        const char* mpName;
        int32_t mBit;
    } switches[] = {{"DialogSetBCEnterItemBehavior", 1},
                    {"DialogSetBCItemExecuteBehavior", 2},
                    {"DialogSetBGChoreBehaviorVersion2", 4},
                    {"DialogSetAllowDispTextForEmptyExchangesBehavior", 8}};
    int32_t expected = DialogManager::Get().GetBehaviorFlags();
    bool ok = expected == 0;
    for (const auto& entry : switches) {
        const std::string chunk = std::string("local a, b = ") + entry.mpName + "('x', 2) return a .. b";
        ok = ok && RunChunk(chunk.c_str()) == "x2";
        expected |= entry.mBit;
        ok = ok && DialogManager::Get().GetBehaviorFlags() == expected;
    }
    std::_Exit(ok && expected == 15 ? 0 : 1);
}

// The four behaviour switches turn their bits (1, 2, 4, 8) on for good and hand back what they
// were given; run in a child process, since nothing turns a switch off again.
TEST_F(ScriptClassicDialogBindings, BehaviourSwitchesSetTheirBitsAndReturnTheirArguments) {
    EXPECT_EXIT(RunTheBehaviourSwitchesAndExit(), ::testing::ExitedWithCode(0), "");
}

// The exchange-repeated hook runs the named function with the exchange's id until the empty
// name turns it off; background chores go to the named dialog or branch of the loaded
// resource, and a name that finds nothing changes nothing.
TEST_F(ScriptClassicDialogBindings, TheExchangeRepeatedHookAndBackgroundChores) {
    RunChunk("repeats = '' function Repeated(id) repeats = repeats .. id .. ';' end "
             "DialogSetExchangeRepeatedCallback('Repeated')");
    DialogManager::Get().CallExchangeRepeatedCallback(101);
    RunChunk("DialogSetExchangeRepeatedCallback('')");
    DialogManager::Get().CallExchangeRepeatedCallback(102);
    EXPECT_EQ(RunChunk("return repeats"), "101;");

    DialogResource* resource = mhResource.GetObject();
    Ptr<DialogDialog> quay = resource->FindDialog(String("Quay"));
    ASSERT_TRUE(quay);
    Ptr<DialogBranch> start = quay->FindBranch(String("START"));
    ASSERT_TRUE(start);
    RunChunk("DialogSetDialogBackgroundChore('harbour.dlg', 'Quay', 'wave.chore')");
    EXPECT_EQ(quay->mhBackgroundChore.GetObjectName(), Symbol("wave.chore"));
    EXPECT_EQ(start->mhBackgroundChore.GetHandleObjectInfo(), nullptr);
    RunChunk("DialogSetBranchBackgroundChore('harbour.dlg', 'Quay', 'START', 'wave.chore') "
             "DialogSetBranchBackgroundChore('harbour.dlg', 'Quay', 'NOWHERE', 'wave.chore') "
             "DialogSetDialogBackgroundChore('harbour.dlg', 'Elsewhere', 'wave.chore')");
    EXPECT_EQ(start->mhBackgroundChore.GetObjectName(), Symbol("wave.chore"));
    EXPECT_EQ(resource->FindDialog(String("Elsewhere")), nullptr);
}

// A choice's picture: its current exchange's when that one loads, else the item's own.
TEST_F(ScriptClassicDialogBindings, AChoicesTextureIsItsExchangesWhenThatLoadsElseTheItems) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    for (const char* name : {"item.d3dtx", "exchange.d3dtx"})
        cache->AddGeneratedObject(new K3Texture, GetTypeDescription<K3Texture>(), Symbol(name), false);
    DialogResource* resource = mhResource.GetObject();
    const char* exchangeTextures[] = {"exchange.d3dtx", "gone.d3dtx"};
    for (uint32_t uid : {3u, 4u}) {
        Ptr<DialogItem> item = resource->GetResItemByUID(uid);
        ASSERT_TRUE(item);
        item->mhTexture.SetObject(Symbol("item.d3dtx"));
        Ptr<DialogExchange> exchange;
        item->mExchanges.AddElement(resource->CreateResExchange(&exchange));
        exchange->AddNewLine();
        exchange->mhTexture.SetObject(Symbol(exchangeTextures[uid - 3]));
    }
    RunChunk("quay = DialogRun('harbour.dlg', 'Quay')");
    DialogManager::Get().Update();
    lua_State* L = ScriptManager::GetState();
    const char* expected[] = {"exchange.d3dtx", "item.d3dtx"};
    for (int choice = 1; choice <= 2; ++choice) {
        RunChunk(("picture = DialogGetChoiceTexture(quay, " + std::to_string(choice) + ")").c_str());
        lua_getglobal(L, "picture");
        const Handle<K3Texture> picture = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(picture.GetObjectName(), Symbol(expected[choice - 1])) << "choice " << choice;
    }
}

// A solo item's notes are its exchanges' notes, exchange by exchange in the item's order, each
// collection's notes by ascending id and each note's entries in order.
TEST_F(ScriptClassicDialogBindings, SoloItemNotesListTheExchangesNotesInTheirOrder) {
    Ptr<DialogItem> wave = mhResource.GetObject()->FindSoloItem(String("wave"), false);
    ASSERT_TRUE(wave);
    auto note = [&](int exchange, std::vector<std::pair<const char*, const char*>> entries) {
        Note* added = nullptr;
        wave->GetExchange(exchange)->mNotes.AddNote(&added);
        for (const auto& [category, text] : entries) {
            Note::Entry* entry = added->AddEntry();
            entry->mCategory = category;
            entry->mText = text;
        }
    };
    note(2, {{"Voice", "low"}, {"Staging", "left"}});
    note(0, {{"Staging", "enter"}});
    note(0, {{"Music", "gulls"}});
    // The third exchange first in the item's list: its notes come first.
    std::swap(wave->mExchanges[0], wave->mExchanges[2]);
    ExpectClassicChunks({
        {"local out = {} for _, n in ipairs(DialogGetSoloItemNotes('harbour.dlg', 'wave')) do "
         "out[#out + 1] = n.category .. ':' .. n.text end return table.concat(out, ';')",
         "Voice:low;Staging:left;Staging:enter;Music:gulls"},
        {"return DialogGetSoloItemNotes('missing.dlg', 'wave')", "nil"},
    });
}

TEST_F(ScriptClassicDialogBindings, ChoicesSoloItemsExchangesNamesAndSwitchesFromLua) {
    RunChunk("quay = DialogRun('harbour.dlg', 'Quay')");
    DialogManager::Get().Update();
    auto names = [](const char* call) {
        return std::string("local t = ") + call + " if t == nil then return 'nil' end return table.concat(t, ',')";
    };
    ExpectClassicChunks({
        {"return DialogGetNumChoices(quay)", "2"},
        {"return DialogGetChoiceName(quay, 0)", ""},
        {"return DialogGetChoiceName(quay, 3)", ""},
        {"return DialogGetChoiceName(quay, 1)", "stay"},
        {"return DialogGetChoiceUserdata(quay, 0)", "nil"},
        // The item's own Symbol, not the Symbol of its number's text.
        {"return SymbolToCRC(DialogGetChoiceUserdata(quay, 1)) == SymbolToCRC('reward')", "true"},
        {"return DialogGetChoiceTexture(quay, 1)", "nil"},
        {"return DialogGetChoiceTexture(quay, 3)", "nil"},
        {"return DialogGetChoiceTexture(7, 1)", "nil"},
        {"return DialogGetChoiceFirstLine(7, 1)", ""},
        {"return DialogSelectChoice(quay, 0)", "false"},
        {"return #DialogGetSoloItemNotes('harbour.dlg', 'wave')", "0"},
        {"return DialogGetSoloItemNotes('harbour.dlg', 'nothing')", "nil"},
        {"return DialogGetSoloItemNumExchanges('harbour.dlg', 'WAVE')", "3"},
        {"return DialogGetSoloItemNumExchanges('missing.dlg', 'wave')", "nil"},
        {"return DialogGetSoloItemUserdata('harbour.dlg', 'nothing')", "nil"},
        {"return DialogGetSoloItemChore(quay)", "nil"},
        {"return DialogGetText('harbour.dlg', 'nothing')", ""},
        {"return DialogExchangeGetNumLines('harbour.dlg', 100)", "1"},
        {"return DialogExchangeGetNumLines('harbour.dlg', 1)", "nil"},  // the dialog's uid
        // Numbers no id or uid can hold name nothing.
        {"return DialogExchangeGetNumLines('harbour.dlg', 3e9)", "nil"},
        {"return DialogExchangeGetNumLines('harbour.dlg', 5e9)", "nil"},
        {"return DialogIsRunning(-3e9)", "false"},
        {"return DialogExchangeGetChore('harbour.dlg', 100) ~= nil", "true"},
        {"return DialogExchangeGetChore('harbour.dlg', 102)", "nil"},
        {names("DialogGetAllNames('harbour.dlg')").c_str(), "Quay,wave,sign"},
        {names("DialogGetAllNames('harbour.dlg', 'SOLO')").c_str(), "wave"},
        {names("DialogGetAllNames('harbour.dlg', 'boats')").c_str(), ""},
        {names("DialogGetAllNames('harbour.dlg', 'solo', 3)").c_str(), "Quay,wave,sign"},
        {names("DialogGetAllNames('missing.dlg')").c_str(), "nil"},
        {names("DialogGetMissingChores('harbour.dlg')").c_str(), "FILE: harbour.dlg\t SOLO ITEM: wave\t EXCHANGE NUMBER: 3"},
        {"return select('#', DialogGetMissingChores('missing.dlg'))", "0"},
        {"return select('#', DialogSanityCheck(1, 2))", "0"},
        {"return DialogSetBGChoreBehaviorVersion2('kept')", "kept"},
        {"return select('#', TimedTextUseCreateChores())", "0"},
    });
    EXPECT_NE(DialogManager::Get().GetBehaviorFlags() & DialogPlayHost::eBackgroundChoreVersion2, 0);
    // A resource without a name of its own is named as the script named it.
    const bool made = !SymbolTable::Exists() && SymbolTable::Create();
    mhResource.GetObject()->mName.clear();
    EXPECT_EQ(RunChunk(names("DialogGetMissingChores('harbour.dlg')").c_str()),
              "FILE: harbour.dlg\t SOLO ITEM: wave\t EXCHANGE NUMBER: 3");
    mhResource.GetObject()->mName = "harbour.dlg";
    if (made)
        SymbolTable::Destroy();
    EXPECT_TRUE(TimedText::UsesChores());
    TimedText::UseCreateChores(false);
    struct Remap {
        const char* chunk;
        std::map<std::string, std::string> remap;
    };
    const Remap remaps[] = {{"DialogSetChoreAgentRemap('first', 'second', 'first', 'third')", {{"first", "third"}}},
                            {"DialogSetChoreAgentRemap('a', 'b', 'c')", {}},
                            {"DialogSetChoreAgentRemap('a', 'b')", {{"a", "b"}}},
                            {"DialogSetChoreAgentRemap()", {}}};
    for (const Remap& r : remaps) {
        RunChunk(r.chunk);
        std::map<std::string, std::string> got;
        for (const auto& [from, to] : *DialogManager::Get().GetChoreAgentRemap())
            got[from.c_str()] = to.c_str();
        EXPECT_EQ(got, r.remap) << r.chunk;
    }
    // A solo item run gives its current exchange's chore.
    RunChunk("wave = DialogRun('harbour.dlg', 'wave')");
    DialogManager::Get().Update();
    EXPECT_EQ(RunChunk("return DialogGetSoloItemChore(wave) ~= nil"), "true");
}

}  // namespace script_classic_dialog_functions_test
