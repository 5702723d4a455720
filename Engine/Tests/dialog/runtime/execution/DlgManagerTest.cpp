/*
 * Drives the dialog manager through its life cycle on a two-node dialog, a start node chained to a
 * text node, and reads the outcome from instance counts and a shared log. The begin and end
 * callbacks are plain functions without a fixture pointer, so they write to a static log that
 * SetUp replaces for each fixture test. Start() must enable the graph system before initializing,
 * and TearDown shuts the manager down before it clears the dialog handle. Visitors attached to a
 * run's root context let a test call back into the manager from within its own Update.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/chores/Chore.h"
#include "animation/idles/IdleManager.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/runtime/execution/DlgManager.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/rules/Rules.h"

namespace dlg_manager_test {

using namespace layouttest;
using namespace dlgtest;

// Ids are kept in the order they were announced, so a test can check order as well as number. The
// -1 means no visitor has asked for a stop yet, which keeps that case apart from a real count of
// zero.
struct ManagerLog {
    std::vector<int32_t> mBegun;
    std::vector<int32_t> mEnded;
    int32_t mInstancesDuringStop = -1;
};
// Returns a reference to one static object, so the callbacks, the visitor and SetUp's assignment
// all reach the same log.
ManagerLog& Log() {
    static ManagerLog sLog;
    return sLog;
}
void OnBegin(int32_t id) { Log().mBegun.push_back(id); }
void OnEnd(int32_t id) { Log().mEnded.push_back(id); }

const PropertySet* NoSettingsFile() { return nullptr; }

// Stops a run (its own when no target is given) from inside the manager's update, as a script
// node calling DlgStop would.
class StoppingVisitor : public DlgContextVisitor {
public:
    explicit StoppingVisitor(int32_t target) : mTarget(target) {}
    // The flag is set before the stop is requested, so a further visit, even one made from inside
    // StopInstance, asks for nothing more. The count is read straight after the request to show
    // whether the run was removed at once or merely queued.
    void VisitInstance(const Ptr<DlgInstance>& context) override {
        DlgManager* manager = DlgManager::GetManager();
        if (manager == nullptr || mbStopped)
            return;
        mbStopped = true;
        // A negative target selects the visited run itself: with target -1 and a context id of 7,
        // run 7 is stopped, while target 3 stops run 3. Zero counts as an explicit id.
        manager->StopInstance(mTarget >= 0 ? mTarget : context->miUniqueID, true, true);
        Log().mInstancesDuringStop = manager->GetInstanceCount();
    }
    int32_t mTarget;
    bool mbStopped = false;
};
class StoppingFactory : public DlgContextVisitorFactory {
public:
    explicit StoppingFactory(int32_t target = -1) : mTarget(target) {}
    // A new visitor per call gives each its own mbStopped, so one that has already stopped a run
    // does not silence another.
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new StoppingVisitor(mTarget)); }
    int32_t mTarget;
};

class DlgManagerTest : public DlgResourceTest {
protected:
    void SetUp() override {
        DlgResourceTest::SetUp();
        Log() = ManagerLog();
        SetDialogSystemInfoReader(&NoSettingsFile);
        // The version is reset after the reader is swapped, here and in TearDown, so a version
        // worked out later comes from the reader now installed.
        ResetDialogSystemVersion();
        mHandle.SetObject(Symbol("managed.dlog"));
        mpDlg = new Dlg();
        // The dialog is built in memory and placed directly in the handle's object info, so the
        // handle resolves to it without a resource being loaded under that name.
        mHandle.GetHandleObjectInfo()->SetHandleObjectPointer(mpDlg);
        DlgFolder* folder = mpDlg->AddFolder(Symbol("f"), ID("f"), false);
        DlgNode* start = AddNode<DlgNodeStart>(*mpDlg, "s", "s");
        DlgNode* text = AddNode<DlgNodeText>(*mpDlg, "t", "t");
        // The folder's child points at the start node alone; the text node is reached through the
        // chain. The parent index is rebuilt last, once the nodes, the child and the links are in
        // place.
        AddChild<DlgFolderChild>(*folder, "c", start);
        Chain({start, text}, ID("c"));
        mpDlg->RebuildParentIndex();
    }
    void TearDown() override {
        // Goes first because runs still held by the manager refer to mHandle and mState, which
        // must be valid while those runs are torn down.
        DlgManager::ShutdownDialogSystem();
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        mHandle.Clear();
        DlgResourceTest::TearDown();
    }
    // Returns null when initialization creates no manager, so callers assert on the result. The
    // callbacks are added again here because each test gets a new manager.
    DlgManager* Start() {
        SetDialogSystem20Enabled(true);
        DlgManager::InitializeDialogSystem();
        DlgManager* manager = DlgManager::GetManager();
        if (manager != nullptr) {
            manager->AddDialogBeginCallback(&OnBegin);
            manager->AddDialogEndCallback(&OnEnd);
        }
        return manager;
    }
    // Contexts made here share the fixture's one mState, which has to outlive them.
    Ptr<DlgContext> Root(int32_t mode) {
        return Ptr<DlgContext>(new DlgContext(mHandle, mode, nullptr, Ptr<PropertySet>(&mState)));
    }

    Handle<Dlg> mHandle;
    Dlg* mpDlg = nullptr;
    PropertySet mState;
};

TEST_F(DlgManagerTest, ExistsOnlyUnderTheGraphSystem) {
    DlgManager::ShutdownDialogSystem();  // nothing to shut down
    DlgManager::InitializeDialogSystem();
    EXPECT_EQ(DlgManager::GetManager(), nullptr) << "the classic system";
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mFlags, 3);
    EXPECT_EQ(manager->GetRequestMask(), 3);
    // The cast yields the address of the generator base inside the manager, so the check is for
    // the same object and not for an equal one.
    EXPECT_EQ(&DlgGetRunIDGenerator(), static_cast<UID::Generator*>(manager)) << "run ids come from the manager";
    DlgManager::ShutdownDialogSystem();
    EXPECT_EQ(DlgManager::GetManager(), nullptr);
    EXPECT_TRUE(DlgNodeClassInfo::GetRegistry().IsEmpty());
}

// The queued stops are described (without stored members), and so is their array.
TEST(DlgManagerStopCommands, AreDescribedWithTheirArray) {
    MetaClassDescription* command = GetTypeDescription<DlgManager::StopCommand>();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mpFirstMember, nullptr);
    MetaClassDescription* array = GetTypeDescription<DCArray<DlgManager::StopCommand>>();
    ASSERT_NE(array, nullptr);
    std::vector<std::string> names;
    // Walks the linked member records in order, so the comparison below also fixes the sequence of
    // the names.
    for (MetaMemberRecord* member = array->mpFirstMember; member != nullptr; member = member->mpNextMember)
        names.emplace_back(member->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"Baseclass_ContainerInterface", "mSize", "mCapacity"}));
    EXPECT_NE(std::string(array->GetCleanTypeName().c_str()).find("DlgManager::StopCommand"), std::string::npos);
}

TEST_F(DlgManagerTest, LiveRunsAreAnnouncedAndEvaluationsAreNot) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    const int32_t id = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    // Checked before the first Update, so the begin callback must have fired within RunByNode. A
    // single Update then carries the run to its end.
    EXPECT_EQ(Log().mBegun, std::vector<int32_t>{id});
    manager->Update();
    EXPECT_EQ(Log().mEnded, std::vector<int32_t>{id});
    manager->EvaluateRun(Root(DlgContext::eModeEvaluate), ID("s"));
    EXPECT_EQ(Log().mBegun.size(), 1u);
    EXPECT_EQ(Log().mEnded.size(), 1u);
}

TEST_F(DlgManagerTest, StopsDuringTheUpdateWaitUntilItEnds) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    Ptr<DlgContext> root = Root(DlgContext::eModeLive);
    StoppingFactory factory;
    root->AddVisitor(factory);
    const int32_t first = manager->RunByNode(root, ID("s"), false);
    const int32_t second = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    manager->Update();
    EXPECT_EQ(Log().mInstancesDuringStop, 2) << "nothing removed under the walk";
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    // The first run has a stop pending and also reaches its end in this update; a double
    // announcement would make the size 3.
    EXPECT_EQ(Log().mEnded.size(), 2u) << "each run ends once";
    EXPECT_NE(first, second);
}

// A run that finishes during the update is announced before the runs whose stop that update
// asked for: the stops wait for the end of the update, the finished run ends within it.
TEST_F(DlgManagerTest, RunsThatFinishEndBeforeTheStopsAskedDuringTheUpdate) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    const int32_t waiting = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    // Paused, this run cannot finish by itself, so its end can come only from the requested stop.
    // It was also started first, so announcing ends in start order would give waiting, finishing,
    // the reverse of what is expected below.
    manager->Pause(waiting);
    Ptr<DlgContext> root = Root(DlgContext::eModeLive);
    StoppingFactory factory(waiting);
    root->AddVisitor(factory);
    const int32_t finishing = manager->RunByNode(root, ID("s"), false);
    manager->Update();
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    EXPECT_EQ(Log().mEnded, (std::vector<int32_t>{finishing, waiting}));
}

// Emptying the dialog state removes its keys and its parents.
TEST_F(DlgManagerTest, ClearingTheRuntimeStateRemovesKeysAndParents) {
    ASSERT_NE(Start(), nullptr);
    auto* parent = new PropertySet();
    parent->SetKeyValue<int32_t>(Symbol("inherited"), 1);
    const Handle<PropertySet> parentHandle(HandleObjectCache::Get()->AddGeneratedObject(
        parent, GetTypeDescription<PropertySet>(), Symbol("state_parent.prop"), false));
    // The raw pointer is used again after the clear, so the test relies on the set being emptied
    // in place and not replaced.
    PropertySet* state = DlgManager::GetAllDlgStateProps().GetObject();
    ASSERT_NE(state, nullptr);
    state->AddParent(parentHandle, false, false, false, false);
    state->SetKeyValue<int32_t>(Symbol("own"), 2);
    DlgManager::ClearRuntimeState();
    EXPECT_EQ(state->GetNumKeys(true), 0);
    EXPECT_FALSE(state->HasParent(parentHandle, true));
}

// Removing every scene stops the running dialogs at once (the runs' own end callbacks are not
// called; the manager's dialog-end callbacks hear each run end once).
TEST_F(DlgManagerTest, RemovingEverySceneStopsTheRunningDialogs) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    ASSERT_EQ(manager->GetInstanceCount(), 2);
    DlgManager::StopForRemovedScenes();
    // No Update runs in between, so these stops cannot have been left in a queue for one.
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    EXPECT_EQ(Log().mEnded.size(), 2u);
}

// A live run that ends stops the idles of the group named after it (with their out transition),
// after the manager's walk; other groups play on.
TEST_F(DlgManagerTest, AnEndedRunStopsTheIdlesOfItsGroup) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    auto* chore = new Chore();
    chore->mLength = 4.0f;
    const Handle<Chore> idle(
        HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol("idle.chore"), false));
    const int32_t id = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    // The group name is built from the run id, so id 5 gives "DlgContext5". The idles must
    // therefore be started after RunByNode and before the Update that ends the run.
    const Symbol runGroup = Symbol(("DlgContext" + std::to_string(id)).c_str());
    const Ptr<IdleInstance> ours = IdleManager::Get()->GetGroup(runGroup, true)->GetOrCreateIdleInstance(1);
    // Uses the same slot number, 1, in another group, so the two idles differ by group alone.
    const Ptr<IdleInstance> theirs = IdleManager::Get()->GetGroup(Symbol("harbour"), true)->GetOrCreateIdleInstance(1);
    ours->Play(idle, IdleInstance::eStyleImmediate, 0.0f);
    theirs->Play(idle, IdleInstance::eStyleImmediate, 0.0f);
    manager->Update();
    EXPECT_EQ(Log().mEnded, std::vector<int32_t>{id});
    EXPECT_FALSE(ours->mpCurrent);
    EXPECT_EQ(ours->mFadingOut.GetSize(), 1) << "the default out transition fades";
    EXPECT_TRUE(theirs->mpCurrent);
    // One idle is still fading and the other still playing; stopping them keeps their controllers
    // from running on into later tests.
    PlaybackController::StopAll();
}

TEST_F(DlgManagerTest, ResetAndGamePause) {
    DlgManager* manager = Start();
    ASSERT_NE(manager, nullptr);
    const int32_t scriptPaused = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    const int32_t running = manager->RunByNode(Root(DlgContext::eModeLive), ID("s"), false);
    manager->Pause(scriptPaused);
    manager->SetGamePaused(true);
    manager->Update();
    EXPECT_EQ(manager->GetInstanceCount(), 2) << "nothing stepped while paused";
    manager->SetGamePaused(false);
    manager->Update();
    // The two pauses are independent: lifting the game's lets the running dialog finish in one
    // update, while the individually paused one remains until Reset drops it.
    EXPECT_NE(manager->FindInstance(scriptPaused), nullptr) << "the script's pause stays";
    EXPECT_EQ(manager->FindInstance(running), nullptr);
    Map<String, String> remap;
    remap[String("a")] = String("b");
    // The remap is set through a static call and not on the manager, so its being empty afterwards
    // shows that Reset reaches beyond the manager's own runs.
    DlgNodeExchange::SetChoreAgentRemap(remap);
    manager->Reset();
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    EXPECT_EQ(DlgNodeExchange::GetChoreAgentRemap().size(), 0u);
}

TEST_F(DlgManagerTest, CountsReadOutsideARunComeFromTheManagersState) {
    ASSERT_NE(Start(), nullptr);
    // With a null state pointer the increment lands in the manager's set. The lookup without a set
    // then finds 1, while mState, which was not touched, gives 0.
    Ptr<DlgContext> run(new DlgContext(mHandle, DlgContext::eModeLive, nullptr, Ptr<PropertySet>()));
    run->IncrementExecutionCount(ID("t"));
    EXPECT_EQ(GetExecutionCount(nullptr, ID("t")), 1) << "\"all_dlg_state.prop\" when no set is given";
    EXPECT_EQ(GetExecutionCount(&mState, ID("t")), 0);
    DlgManager::ClearRuntimeState();
}

// A rule's item named by a node id reads how often that node ran, from the dialog state the
// manager keeps. In a fresh process: the manager's engine steps stay registered.
TEST_F(DlgManagerTest, RuleItemsNamedByANodeReadHowOftenItRan) {
    // This style runs the test binary again for the child process, so the steps registered inside
    // the statement vanish with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two increments make the count 2, which meets the rule's value of 2. The child exits with 0
    // either way, so it is the match on the stderr text that tells a true rule from a false one.
    EXPECT_EXIT(
        {
            DlgManager::RegisterEngineSteps();
            Start();
            const String node("{0c3e5b1a-2f4d-4e6a-9b7c-1d2e3f4a5b6c}");
            Ptr<DlgContext> run(new DlgContext(mHandle, DlgContext::eModeLive, nullptr, Ptr<PropertySet>()));
            run->IncrementExecutionCount(DlgObjID(node));
            run->IncrementExecutionCount(DlgObjID(node));
            LogicGroup conditions;
            conditions.GetItem(node, true)->mKeys.SetKeyValue<int32_t>(Symbol("Execution Count"), 2);
            std::fprintf(stderr, "ran twice: %s\n",
                         conditions.Evaluate(DlgManager::GetAllDlgStateProps()) ? "yes" : "no");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ran twice: yes");
}

}  // namespace dlg_manager_test
