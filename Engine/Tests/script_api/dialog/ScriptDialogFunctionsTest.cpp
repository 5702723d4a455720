#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "os/threads/ThreadYield.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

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
        mScripts = Handle<Dlg>();
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        SceneTestGame::TearDown();
    }

    // "scripts.dlog": a start node "go" followed by script nodes of the texts given, in order
    // (blocking where said, retire-time where said), then an exit node.
    struct ScriptNodeSpec {
        const char* mpText;
        bool mbBlocking;
        bool mbOnRetire;
    };
    void AddScriptDialog(std::initializer_list<ScriptNodeSpec> specs) {
        auto* dlg = new Dlg();
        dlg->mName = "scripts.dlog";
        DlgFolder* folder = dlg->AddFolder(Symbol("f"), ID("f"), false);
        std::vector<DlgNode*> chain{AddNode<DlgNodeStart>(*dlg, "go", "go")};
        int index = 0;
        for (const ScriptNodeSpec& spec : specs) {
            const std::string id = "script" + std::to_string(index++);
            auto* node = AddNode<DlgNodeScript>(*dlg, id.c_str(), id.c_str());
            node->mScriptText = spec.mpText;
            node->mbBlocking = spec.mbBlocking;
            node->mbExecuteOnInstanceRetire = spec.mbOnRetire;
            chain.push_back(node);
        }
        chain.push_back(AddNode<DlgNodeExit>(*dlg, "exit", "exit"));
        chain.push_back(AddNode<DlgNodeText>(*dlg, "after", "after"));
        AddChild<DlgFolderChild>(*folder, "scripts", chain.front(), "scripts");
        DlgNode* previous = nullptr;
        for (DlgNode* node : chain) {
            if (previous == nullptr) {
                node->mFlags.Set(DlgNode::kFirstInChain);
                node->mPrev.SetID(ID("scripts"));
            } else {
                node->mPrev.SetID(previous->mDlgObjID);
                previous->mNext.SetID(node->mDlgObjID);
            }
            previous = node;
        }
        dlg->RebuildParentIndex();
        mScripts = Handle<Dlg>(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                           Symbol("scripts.dlog"), false));
    }

    Handle<Dlg> mDialog;
    Handle<Dlg> mScripts;
};

TEST_F(ScriptDialogBindings, DialogsRunStopAndCallBack) {
    EXPECT_EQ(RunChunk("return DlgIs20SystemEnabled()"), "false");
    EXPECT_EQ(RunChunk("return DlgRun('talk', 'begin')"), "-1") << "no manager under the classic system";
    {
        // Switching the graph system on is told once, on its channel; a second call changes nothing.
        ConsoleCapture console;
        RunChunk("DlgEnable20System() DlgEnable20System()");
        const std::vector<ConsoleCapture::Line> lines = console.GetLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].mChannel, "Dlg System");
        EXPECT_EQ(lines[0].mLevel, 1);
    }
    EXPECT_EQ(RunChunk("return DlgIs20SystemEnabled()"), "true");
    // Added before the manager exists (as a project script does): heard by the manager made next.
    RunChunk("begun = nil function OnBegin(id) begun = id end DlgAddCallbackDialogBegin('OnBegin')");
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
    EXPECT_EQ(RunChunk("return tostring(begun)"), id);
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + id + ")").c_str()), "true");
    EXPECT_EQ(RunChunk("return DlgRun('talk', 'nowhere')"), "-1");
    manager->Update();
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + id + ")").c_str()), "false");
    EXPECT_EQ(RunChunk("return tostring(ended)"), id);
    // Start (all), Text (own, then all), Marker (all).
    EXPECT_EQ(RunChunk("return table.concat(seen, ',')"), "all,talk.dlog:0,all,all");

    // An object named by a number is found by the number's text.
    {
        auto* dlg = new Dlg();
        dlg->mName = "numbers.dlog";
        DlgFolder* folder = dlg->AddFolder(Symbol("f"), ID("f"), false);
        DlgNode* seven = AddNode<DlgNodeStart>(*dlg, "7", "7");
        AddChild<DlgFolderChild>(*folder, "numbers", seven, "numbers");
        Chain({seven}, ID("numbers"));
        dlg->RebuildParentIndex();
        Handle<Dlg> numbers(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                         Symbol("numbers.dlog"), false));
        EXPECT_EQ(RunChunk("local id = DlgRun('numbers', 7) DlgStop(id) return id ~= -1"), "true");
        EXPECT_EQ(RunChunk("return DlgRun('numbers', 8)"), "-1");
    }

    // A run named with its extension, stopped at once: its end is told at once.
    const std::string second = RunChunk("return DlgRun('talk.dlog', 'line')");
    EXPECT_NE(second, "-1");
    RunChunk(("DlgStop(" + second + ")").c_str());
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + second + ")").c_str()), "false");
    EXPECT_EQ(RunChunk("return tostring(ended)"), second);
    DlgNodeInstance::ClearNodeCallbacks();
}

TEST_F(ScriptDialogBindings, ScriptNodesShareSelfWaitWhenBlockingAndQueueRetireTexts) {
    AddScriptDialog({{"self.count = (self.count or 0) + 1", false, false},
                     {"coroutine.yield() self.count = self.count + 1 total = self.count", true, false},
                     {"retired = (total or 0) + 100", false, true},
                     {"", true, false},
                     {"this is not lua", true, false}});
    RunChunk("DlgEnable20System()");
    DlgManager::InitializeDialogSystem();
    DlgManager* manager = DlgManager::GetManager();
    ASSERT_NE(manager, nullptr);
    RunChunk("count = 'global' total = nil retired = nil");
    const std::string id = RunChunk("return DlgRun('scripts', 'go')");
    ASSERT_NE(id, "-1");
    manager->Update();
    const std::string running = "return DlgIsRunning(" + id + ")";
    EXPECT_EQ(RunChunk(running.c_str()), "true") << "the blocking node waits for its thread";
    EXPECT_EQ(RunChunk("return tostring(total)"), "nil");
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return tostring(total)"), "2") << "both nodes added to the run's self";
    EXPECT_EQ(RunChunk("return count"), "global") << "the global of the same name is untouched";
    EXPECT_EQ(RunChunk("return tostring(retired)"), "nil") << "queued for the end";
    manager->Update();
    EXPECT_EQ(RunChunk(running.c_str()), "false") << "the exit node ended the run";
    EXPECT_EQ(RunChunk("return tostring(retired)"), "102");

    RunChunk("DlgSetScriptNodeBlockingDefault(true)");
    EXPECT_TRUE(DlgNodeScript().mbBlocking) << "script nodes made from now on block";
    RunChunk("DlgSetScriptNodeBlockingDefault(false)");
    EXPECT_FALSE(DlgNodeScript().mbBlocking);
}

// A thread that waits on a run resumes at the thread pass after the run ends, never inside
// the manager's update; a run that goes away without its end callbacks (a reset) ends the wait
// too; a killed waiter leaves the run's end list, so the run's end touches nothing freed.
TEST_F(ScriptDialogBindings, ThreadsWaitOnRunsAndResumeAtTheNextThreadPass) {
    RunChunk("DlgEnable20System()");
    DlgManager::InitializeDialogSystem();
    DlgManager* manager = DlgManager::GetManager();
    ASSERT_NE(manager, nullptr);
    lua_State* L = ScriptManager::GetState();
    struct Case {
        const char* mpName;
        const char* mpStart;  // the chunk that starts the waiting thread (sets `id`)
        int mEnd;             // 0 the run ends in an update, 1 a reset, 2 the waiter is killed
    };
    const Case cases[] = {
        {"run and wait", "t = ThreadStart(function() stage = 1 DlgRunAndWait('talk', 'begin') stage = 2 end)", 0},
        {"wait on a run", "id = DlgRun('talk', 'begin') t = ThreadStart(function() stage = 1 DlgWait(id) stage = 2 end)", 0},
        {"reset", "id = DlgRun('talk', 'begin') t = ThreadStart(function() stage = 1 DlgWait(id) stage = 2 end)", 1},
        {"killed waiter", "id = DlgRun('talk', 'begin') t = ThreadStart(function() stage = 1 DlgWait(id) stage = 2 end)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        RunChunk("stage = 0");
        RunChunk(c.mpStart);
        ASSERT_EQ(RunChunk("return stage"), "1");
        ASSERT_EQ(manager->GetInstanceCount(), 1);
        ScriptManager::UpdateThreads(L);
        EXPECT_EQ(RunChunk("return stage"), "1") << "still waiting while the run goes on";
        if (c.mEnd == 1)
            manager->Reset();
        if (c.mEnd == 2)
            RunChunk("ThreadKill(t)");
        manager->Update();
        EXPECT_EQ(manager->GetInstanceCount(), 0);
        EXPECT_EQ(RunChunk("return stage"), "1") << "not resumed inside the manager's update";
        ScriptManager::UpdateThreads(L);
        EXPECT_EQ(RunChunk("return stage"), c.mEnd == 2 ? "1" : "2");
    }

    // Outside a thread nothing waits; a run that has ended already is not waited on.
    ConsoleCapture console;
    RunChunk("DlgRunAndWait('talk', 'begin') outside = true");
    EXPECT_EQ(RunChunk("return tostring(outside)"), "true");
    EXPECT_TRUE(console.Contains("DlgRunAndWait outside a script thread does not wait"));
    manager->Update();
    RunChunk("stage = 0 t = ThreadStart(function() DlgWait(12345) stage = 2 end)");
    EXPECT_EQ(RunChunk("return stage"), "2");
    // A found object whose run does not start (a folder's chain head) resumes at the next pass.
    ASSERT_EQ(RunChunk("return DlgRun('talk', DlgNodeGetPrevNode('talk', 'begin').NodeID)"), "-1");
    RunChunk("stage = 0 t = ThreadStart(function() DlgRunAndWait('talk', DlgNodeGetPrevNode('talk', 'begin').NodeID)"
             " stage = 2 end)");
    EXPECT_EQ(RunChunk("return stage"), "0");
    ScriptManager::UpdateThreads(L);
    EXPECT_EQ(RunChunk("return stage"), "2");
}

// "choose.dlog": go -> ask (choices) -> wait (a blocking script that waits until a choice ran).
// Choices: "yes" and "no" take input and lead to script nodes; "hidden" is invisible; "dead"
// leads to a text node only (no action node), so it is not offered. With `input` false no
// choice takes input.
Handle<Dlg> AddChoicesDialog(bool input = true) {
    auto* dlg = new Dlg();
    dlg->mName = "choose.dlog";
    DlgFolder* folder = dlg->AddFolder(Symbol("f"), ID("f"), false);
    DlgNode* go = AddNode<DlgNodeStart>(*dlg, "go", "go");
    auto* ask = AddNode<DlgNodeChoices>(*dlg, "ask", "ask");
    auto* wait = AddNode<DlgNodeScript>(*dlg, "wait", "wait");
    wait->mScriptText = "while not picked do coroutine.yield() end";
    wait->mbBlocking = true;
    AddChild<DlgFolderChild>(*folder, "choose", go, "choose");
    Chain({go, ask, wait}, ID("choose"));
    auto addChoice = [&](const char* id, DlgNode* first, bool takesInput) {
        Chain({first}, ID(id));
        DlgChoice* choice = AddChild<DlgChoice>(ask->mChoices, id, first, id);
        if (input && takesInput)
            choice->AddCondition(new DlgConditionInput());
        return choice;
    };
    auto* yes = AddNode<DlgNodeScript>(*dlg, "yes-node", "yes-node");
    yes->mScriptText = "picked = 'yes'";
    auto* no = AddNode<DlgNodeScript>(*dlg, "no-node", "no-node");
    no->mScriptText = "picked = 'no'";
    auto* hiddenNode = AddNode<DlgNodeScript>(*dlg, "hidden-node", "hidden-node");
    addChoice("yes", yes, true);
    addChoice("hidden", hiddenNode, true)->mVisCond.mScriptVisCond = "false";
    addChoice("dead", AddNode<DlgNodeText>(*dlg, "dead-node", "dead-node"), true);
    addChoice("no", no, true);
    dlg->RebuildParentIndex();
    return Handle<Dlg>(HandleObjectCache::Get()->AddGeneratedObject(dlg, GetTypeDescription<Dlg>(),
                                                                    Symbol("choose.dlog"), false));
}

TEST_F(ScriptDialogBindings, OfferedChoicesAreListedAndSelectedByChoiceID) {
    Handle<Dlg> choose = AddChoicesDialog();
    RunChunk("DlgEnable20System()");
    DlgManager::InitializeDialogSystem();
    DlgManager* manager = DlgManager::GetManager();
    ASSERT_NE(manager, nullptr);
    RunChunk("picked = nil available = {} changed = {} "
             "function OnAvailable(id) available[#available + 1] = id end "
             "function OnChanged(id) changed[#changed + 1] = id end "
             "DlgAddCallbackChoicesAvailable('OnAvailable') DlgAddCallbackChoicesChanged('OnChanged') "
             "function OnChild(dialog, child, id, count) taken = dialog .. ':' .. id .. ':' .. count end "
             "DlgSetCallbackNodeBegin('OnChild', 'choices child')");
    const std::string id = RunChunk("return DlgRun('choose', 'go')");
    ASSERT_NE(id, "-1");
    manager->Update();
    EXPECT_EQ(RunChunk("return table.concat(available, ',')"), id) << "once, for the run";
    RunChunk(("choices = DlgGetChoices(" + id + ")").c_str());
    EXPECT_EQ(RunChunk("return #choices"), "2") << "neither the hidden nor the dead-end choice";
    EXPECT_EQ(RunChunk("return choices[1]['First Line']"), "") << "no exchange ahead";
    EXPECT_EQ(RunChunk("return choices[2]['Choice ID'] > choices[1]['Choice ID']"), "true")
        << "input ids rise in offer order";
    EXPECT_EQ(RunChunk(("return #DlgGetChoices(" + id + ", true)").c_str()), "0") << "no timed choice";

    RunChunk(("DlgSelectChoice(" + id + ", 123456789)").c_str());
    manager->Update();
    EXPECT_EQ(RunChunk("return tostring(picked)"), "nil") << "an id no choice has changes nothing";
    RunChunk(("DlgSelectChoice(" + id + ", choices[2]['Choice ID'])").c_str());
    manager->Update();
    EXPECT_EQ(RunChunk("return tostring(picked)"), "no");
    EXPECT_EQ(RunChunk("return taken"), "choose.dlog:" + id + ":0") << "the taken choice tells its run";
    EXPECT_EQ(RunChunk("return table.concat(changed, ',')"), id);
    EXPECT_EQ(RunChunk(("return #DlgGetChoices(" + id + ")").c_str()), "0") << "withdrawn";
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    manager->Update();
    EXPECT_EQ(RunChunk(("return DlgIsRunning(" + id + ")").c_str()), "false");
    DlgNodeInstance::ClearNodeCallbacks();
}

// Offered choices that take no input do not ask the player: the choices-available callbacks
// stay silent.
TEST_F(ScriptDialogBindings, ChoicesWithoutInputDoNotAnnounceThemselves) {
    Handle<Dlg> choose = AddChoicesDialog(false);
    RunChunk("DlgEnable20System()");
    DlgManager::InitializeDialogSystem();
    DlgManager* manager = DlgManager::GetManager();
    ASSERT_NE(manager, nullptr);
    RunChunk("picked = nil available = 0 function OnAvailable(id) available = available + 1 end "
             "DlgAddCallbackChoicesAvailable('OnAvailable')");
    const std::string id = RunChunk("return DlgRun('choose', 'go')");
    ASSERT_NE(id, "-1");
    for (int frame = 0; frame < 3; ++frame) {
        manager->Update();
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    }
    EXPECT_EQ(RunChunk("return available"), "0");
    DlgNodeInstance::ClearNodeCallbacks();
}

// "talk.dlog.preloadpackagertd" beside the dialog lists for node "begin" the property sets
// "pre/a.prop" (first seen at 0 s) and "pre/b.prop" (at 20 s).
TEST_F(ScriptDialogBindings, DlgPreloadAsksForTheNodesResourcesNowOrOnceTheDataIsThere) {
    ASSERT_TRUE(AsyncLoadManager::Initialize());
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
    auto* data = new PreloadPackage::RuntimeDataDialog();
    PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector chain;
    chain.mID = ID("begin");
    const uint64_t setType = GetTypeDescription<PropertySet>()->GetTypeNameSymbol().GetCRC();
    for (const auto& [name, seen] : {std::pair<const char*, float>{"pre/a.prop", 0.0f}, {"pre/b.prop", 20.0f}}) {
        PreloadPackage::ResourceSeenTimes times(seen);
        chain.mVector.AddElement(
            PreloadPackage::RuntimeDataDialog::DialogResourceInfo{PreloadPackage::ResourceKey{Symbol(name), setType}, times});
    }
    data->mDialogResourceVectors.AddElement(chain);
    HandleBase dataHandle = HandleObjectCache::Get()->AddGeneratedObject(
        data, GetTypeDescription<PreloadPackage::RuntimeDataDialog>(), Symbol("talk.dlog.preloadpackagertd"), false);
    auto asked = [](const char* name) { return HandleObjectCache::Get()->Exists(ResourceAddress(Symbol(name))); };
    {
        // Immediate: asked in the call, for the default 10 s of the node, and waited for: the
        // missing "pre/a.prop" has failed by the time it returns (its name is the one line).
        ConsoleCapture console;
        RunChunk("DlgPreload('talk', 'begin', 0, 10, 0, false, true)");
        EXPECT_TRUE(asked("pre/a.prop"));
        EXPECT_FALSE(asked("pre/b.prop"));
        EXPECT_EQ(console.GetLineCount(), 1u);
        EXPECT_EQ(console.CountContaining("DlgPreload"), 0);
        const HandleObjectInfo* a =
            HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol("pre/a.prop"))).GetHandleObjectInfo();
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->HasFlags(eHandleLoadFailed));
    }
    {
        // Queued with the dialog and its data already loaded: runs in the call. A child is not
        // preloaded from, and the node (no longer among the latest preloads) is asked again,
        // now for 30 s.
        ConsoleCapture console;
        PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
        RunChunk("DlgPreload('talk', 'talk') DlgPreload('talk', 'begin', 0, 30)");
        EXPECT_TRUE(console.Contains("DlgPreload: nothing to preload in talk.dlog"));
        for (int i = 0; i < 100000 && !asked("pre/b.prop"); ++i)
            SleepMilliseconds(1);
        EXPECT_TRUE(asked("pre/b.prop"));
    }
    for (int i = 0; i < 100000 && AsyncLoadManager::Get()->GetQueuedCount() > 0; ++i)
        SleepMilliseconds(1);
    AsyncLoadManager::Get()->ProcessCompletedLoads();
    AsyncLoadManager::Shutdown();
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

}  // namespace script_dialog_functions_test
