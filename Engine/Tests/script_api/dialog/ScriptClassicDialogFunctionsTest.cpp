// The classic dialog script functions: a dialog run and waited on from a script thread, its
// begin, choices and end through the dialog UI's script callbacks, a choice picked from the
// script, the thread resumed at the thread pass after the dialog ended (never inside the
// manager's update), and the answers for ids that name nothing.
#include <gtest/gtest.h>

#include <string>

#include "dialog/classic/DialogResource.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/play/DialogUI.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/ScriptApiRegistration.h"

namespace script_classic_dialog_functions_test {

const PropertySet* ClassicDialogNoFile() { return nullptr; }

// "harbour.dlg" in the cache: dialog "Quay" whose "START" branch offers "stay" (ends nothing)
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
        Ptr<DialogBranch> start;
        dialog->mBranches.AddElement(resource->CreateResBranch(&start));
        start->mName = "START";
        start->mUID = 2;
        uint32_t uid = 3;
        for (const char* name : {"stay", "leave"}) {
            Ptr<DialogItem> item;
            start->GetItemList(DialogBranch::eRoleNormal)->AddElement(resource->CreateResItem(&item, String(name)));
            item->mUID = uid++;
            item->mExitTrigger = std::string(name) == "leave" ? 1 : 0;
        }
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

}  // namespace script_classic_dialog_functions_test
