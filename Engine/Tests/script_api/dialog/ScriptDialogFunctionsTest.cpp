#include <gtest/gtest.h>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

namespace script_dialog_functions_test {

using namespace dlgtest;

const PropertySet* ScriptDlgNoFile() { return nullptr; }

// "talk.dlog" in the cache: Start "begin", Text "line", Marker "mark"; the graph system on.
class ScriptDialogBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        SetDialogSystemInfoReader(&ScriptDlgNoFile);
        ResetDialogSystemVersion();
        auto* dlg = new Dlg();
        dlg->mName = "talk.dlog";
        DlgRegisterNodeAndChildClasses();
        DlgFolder* folder = dlg->AddFolder(Symbol("f"), ID("f"), false);
        DlgNode* begin = AddNode<DlgNodeStart>(*dlg, "begin", "begin");
        DlgNode* line = AddNode<DlgNodeText>(*dlg, "line", "line");
        DlgNode* mark = AddNode<DlgNodeMarker>(*dlg, "mark", "mark");
        AddChild<DlgFolderChild>(*folder, "talk", begin, "talk");
        Chain({begin, line, mark}, ID("talk"));
        dlg->RebuildParentIndex();
        mDialog = Handle<Dlg>(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                          Symbol("talk.dlog"), false));
    }
    void TearDown() override {
        DlgManager::ShutdownDialogSystem();
        DlgUnregisterNodeAndChildClasses();
        mDialog = Handle<Dlg>();
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        SceneTestGame::TearDown();
    }

    Handle<Dlg> mDialog;
};

TEST_F(ScriptDialogBindings, DialogsRunStopAndCallBack) {
    EXPECT_EQ(RunChunk("return DlgIs20SystemEnabled()"), "false");
    EXPECT_EQ(RunChunk("return DlgRun('talk', 'begin')"), "-1") << "no manager under the classic system";
    RunChunk("DlgEnable20System()");
    EXPECT_EQ(RunChunk("return DlgIs20SystemEnabled()"), "true");
    DlgManager::InitializeDialogSystem();
    DlgManager* manager = DlgManager::GetManager();
    ASSERT_NE(manager, nullptr);

    RunChunk("seen = {} ended = nil "
             "function OnNode(dialog, node, instance, count) seen[#seen + 1] = dialog .. ':' .. count end "
             "function OnAll() seen[#seen + 1] = 'all' end "
             "function OnEnd(id) ended = id end "
             "DlgSetCallbackNodeBegin('OnNode', 'Text') DlgSetCallbackNodeBegin('OnAll', 'all') "
             "DlgSetCallbackNodeBegin('OnNode', 'Nothing') DlgAddCallbackDialogEnd('OnEnd')");
    const std::string id = RunChunk("return DlgRun('talk', 'begin')");
    EXPECT_NE(id, "-1");
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + id + ")").c_str()), "true");
    EXPECT_EQ(RunChunk("return DlgRun('talk', 'nowhere')"), "-1");
    manager->Update();
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + id + ")").c_str()), "false");
    EXPECT_EQ(RunChunk("return tostring(ended)"), id);
    // Start (all), Text (own, then all), Marker (all).
    EXPECT_EQ(RunChunk("return table.concat(seen, ',')"), "all,talk.dlog:0,all,all");

    // A run named with its extension, stopped at once: its end is told at once.
    const std::string second = RunChunk("return DlgRun('talk.dlog', 'line')");
    EXPECT_NE(second, "-1");
    RunChunk(("DlgStop(" + second + ")").c_str());
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + second + ")").c_str()), "false");
    EXPECT_EQ(RunChunk("return tostring(ended)"), second);
    DlgNodeInstance::ClearNodeCallbacks();
}

}  // namespace script_dialog_functions_test
