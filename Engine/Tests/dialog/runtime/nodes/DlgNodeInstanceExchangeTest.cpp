/*
 * Runs exchange node instances on their own, without a dialog run around them, and looks at the
 * controller, the generated chore and the execution count they leave behind. The fixture holds one
 * dialog and one state set; Exchange adds nodes to the dialog and Instance wraps a node in a fresh
 * context over that shared state, so counts add up within a test. The finder test links nodes into
 * a chain, and a second fixture opens a scene to check whose clock the chore follows.
 */
#include <gtest/gtest.h>

#include "animation/chores/Chore.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "dialog/runtime/nodes/DlgNodeInstanceExchange.h"
#include "scene/SceneTestGame.h"

namespace dlg_exchange_test {

using namespace dlgtest;

class DlgExchangeTest : public DlgResourceTest {
protected:
    void SetUp() override {
        DlgResourceTest::SetUp();
        // The handle is named first and then pointed at a dialog built in memory, so no dialog
        // resource is read from disk.
        mHandle.SetObject(Symbol("exchange.dlog"));
        mpDlg = new Dlg();
        mHandle.GetHandleObjectInfo()->SetHandleObjectPointer(mpDlg);
        mpFolder = mpDlg->AddFolder(Symbol("f"), ID("f"), false);
    }
    void TearDown() override {
        // Controllers are reached through static calls, so one left playing would run on into the
        // next test.
        PlaybackController::StopAll();
        mHandle.Clear();
        DlgResourceTest::TearDown();
    }
    // Entries get the IDs 1, 2, 3 in the order of `types`.
    DlgNodeExchange* Exchange(const char* name, std::initializer_list<int32_t> types) {
        auto* exchange = AddNode<DlgNodeExchange>(*mpDlg, name, name);
        int32_t id = 1;
        for (int32_t type : types)
            exchange->mEntries.AddElement({id++, type});
        return exchange;
    }
    // A new context is made on each call, but all of them write to the same mState. The instance
    // gets an empty dialog handle; the dialog comes in through the context.
    Ptr<DlgNodeInstanceExchange> Instance(DlgNode* node, int32_t mode) {
        Ptr<DlgContext> run(new DlgContext(mHandle, mode, nullptr, Ptr<PropertySet>(&mState)));
        return Ptr<DlgNodeInstanceExchange>(new DlgNodeInstanceExchange(run, Handle<Dlg>(), node));
    }
    Handle<Dlg> mHandle;
    Dlg* mpDlg = nullptr;
    DlgFolder* mpFolder = nullptr;
    PropertySet mState;
};

TEST_F(DlgExchangeTest, AnAuthoredChorePlaysAtTheTruncatedPriorityWithoutLooping) {
    auto* chore = new Chore();
    chore->SetLength(5.0f);
    const Handle<Chore> handle(HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(),
                                                                           Symbol("talk.chore"), false));
    // Truncation goes towards zero: 7.9 gives 7 where rounding would give 8, and -0.5 gives 0
    // where rounding down would give -1.
    for (const auto& [priority, expected] : {std::pair{7.9f, 7}, std::pair{-0.5f, 0}}) {
        // The two passes need different names, because the name also serves as the node's ID in
        // the one dialog.
        DlgNodeExchange* exchange = Exchange(priority > 0 ? "a" : "b", {DlgNodeExchange::eLine});
        exchange->mhChore = handle;
        exchange->mPriority = priority;
        Ptr<DlgNodeInstanceExchange> instance = Instance(exchange, DlgContext::eModeLive);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning);
        ASSERT_TRUE(instance->mpController);
        EXPECT_EQ(instance->mpController->GetPriority(), expected);
        EXPECT_FALSE(instance->mpController->mFlags.Test(0x40));
        EXPECT_FALSE(instance->mpController->mFlags.Test(DlgNodeInstanceExchange::kGeneratedChoreFlag));
        // A second reference, so the controller can still be read after the halt has made the
        // instance let go of it.
        const Ptr<PlaybackController> controller = instance->mpController;
        instance->mbHaltRequested = true;
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eEndDialog) << "a halt ends the node";
        EXPECT_FALSE(instance->mpController);
        EXPECT_TRUE(controller->IsStopped());
        EXPECT_TRUE(controller->mFlags.Test(0x100000));
    }
}

TEST_F(DlgExchangeTest, LinesWithoutAChorePlayAGeneratedOneAndNotesCompleteAtOnce) {
    // The note ahead of the two lines does not keep the node from playing; it is the lines that
    // call for a chore.
    Ptr<DlgNodeInstanceExchange> lines =
        Instance(Exchange("lines", {DlgNodeExchange::eNote, DlgNodeExchange::eLine, DlgNodeExchange::eLine}),
                 DlgContext::eModeLive);
    EXPECT_EQ(lines->Update(), DlgNodeInstance::eRunning);
    ASSERT_TRUE(lines->mpController);
    // No priority is set in this test, so 9900 is the default for a generated chore.
    EXPECT_EQ(lines->mpController->GetPriority(), 9900);
    EXPECT_TRUE(lines->mpController->mFlags.Test(DlgNodeInstanceExchange::kGeneratedChoreFlag));
    Chore* generated = lines->mpController->GetObjData<Chore>(DlgNodeInstanceExchange::GeneratedChoreKey());
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->mLength, 0.0f);
    // The generated chore is named in the handle cache while it plays.
    HandleObjectInfo* record = lines->mhGeneratedChore.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    // The link is checked both ways: from the chore to its record, and from the cache back to the
    // same record.
    EXPECT_EQ(generated->GetHandleObjectInfo(), record);
    EXPECT_EQ(HandleObjectCache::Get()->FindHandleByObject(generated).GetHandleObjectInfo(), record);
    // The controllers are advanced by hand. A chore of length 0 has nothing left to play, so it is
    // stopped after these passes and the next Update of the instance finds it so.
    PlaybackController::UpdateAll(0.1f, 0.1f);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(lines->Update(), DlgNodeInstance::eComplete) << "the length-0 chore stopped";
    EXPECT_FALSE(lines->mpController);
    EXPECT_EQ(lines->mhGeneratedChore.GetHandleObjectInfo(), nullptr) << "released with the playback";

    // A halt, and an instance that ends while its chore plays, release the record once.
    for (bool halt : {true, false}) {
        Ptr<DlgNodeInstanceExchange> playing =
            Instance(Exchange(halt ? "halted" : "dropped", {DlgNodeExchange::eLine}), DlgContext::eModeLive);
        EXPECT_EQ(playing->Update(), DlgNodeInstance::eRunning);
        // Holding the controller keeps the chore alive too, so `chore` may still be read once the
        // instance is gone.
        const Ptr<PlaybackController> controller = playing->mpController;
        Chore* chore = controller->GetObjData<Chore>(DlgNodeInstanceExchange::GeneratedChoreKey());
        ASSERT_NE(chore, nullptr);
        if (halt) {
            playing->mbHaltRequested = true;
            EXPECT_EQ(playing->Update(), DlgNodeInstance::eEndDialog);
            EXPECT_EQ(playing->mhGeneratedChore.GetHandleObjectInfo(), nullptr);
            EXPECT_TRUE(controller->IsStopped());
        }
        // Drops the last reference to the instance. After a halt the record is already released
        // and this must not release it again; without a halt it is this step that releases it.
        playing = nullptr;
        EXPECT_EQ(chore->GetHandleObjectInfo(), nullptr) << "the chore no longer names a record";
    }
    // The controllers (and with them the chores and whatever still names them) go at the next
    // pass; nothing is left behind or released twice.
    PlaybackController::StopAll();
    PlaybackController::UpdateAll(0.1f, 0.1f);

    Ptr<DlgNodeInstanceExchange> notes = Instance(Exchange("notes", {DlgNodeExchange::eNote}), DlgContext::eModeLive);
    EXPECT_EQ(notes->Update(), DlgNodeInstance::eComplete);
    EXPECT_FALSE(notes->mpController);

    // One node serves both evaluation modes: neither plays the line, plain evaluation leaves the
    // count at 0 and the counting mode takes it to 1.
    DlgNodeExchange* counted = Exchange("counted", {DlgNodeExchange::eLine});
    EXPECT_EQ(Instance(counted, DlgContext::eModeEvaluate)->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(GetExecutionCount(&mState, ID("counted")), 0);
    Ptr<DlgNodeInstanceExchange> counting = Instance(counted, DlgContext::eModeEvaluateCounting);
    EXPECT_EQ(counting->Update(), DlgNodeInstance::eComplete);
    EXPECT_FALSE(counting->mpController);
    EXPECT_EQ(GetExecutionCount(&mState, ID("counted")), 1);
}

TEST_F(DlgExchangeTest, TheFinderReturnsTheFirstExchangeOfAChainWithoutCounting) {
    DlgNode* start = AddNode<DlgNodeStart>(*mpDlg, "s", "s");
    DlgNode* first = Exchange("x1", {DlgNodeExchange::eLine});
    DlgNode* second = Exchange("x2", {DlgNodeExchange::eLine});
    AddChild<DlgFolderChild>(*mpFolder, "c", start);
    Chain({start, AddNode<DlgNodeText>(*mpDlg, "t", "t"), first, second}, ID("c"));
    // Comes after the last link is made, so the index covers the finished chain.
    mpDlg->RebuildParentIndex();
    DlgExecutor executor;
    Ptr<DlgContext> run(new DlgContext(mHandle, DlgContext::eModeLive, nullptr, Ptr<PropertySet>(&mState)));
    // The search starts at "s" and passes the start and text nodes to reach x1; x2 also qualifies
    // but lies further on.
    const DlgFoundNode found = executor.FindExchangeNode(run, Handle<Dlg>(), ID("s"), DlgObjID(), false);
    EXPECT_EQ(found.mpNode, first);
    EXPECT_EQ(found.mhDlg.GetObject(), mpDlg);
    EXPECT_EQ(GetExecutionCount(&mState, ID("x1")), 0);
    // The search leaves no instance behind in the executor.
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    // The starting node is itself a candidate, so a search from x2 returns x2.
    EXPECT_EQ(executor.FindExchangeNode(run, Handle<Dlg>(), ID("x2"), DlgObjID(), false).mpNode, second);
}

// An open scene "harbour" at the bottom of the scene list.
class DlgExchangeSceneTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        // This fixture does not derive from the dialog one, so it registers the node classes
        // itself and must unregister them in TearDown.
        DlgRegisterNodeAndChildClasses();
        Scene harbour;
        harbour.mName = "harbour";
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // Opening is only requested above; a frame has to run before the scene can be looked up as
        // active.
        Frame();
    }
    void TearDown() override {
        PlaybackController::StopAll();
        DlgUnregisterNodeAndChildClasses();
        SceneTestGame::TearDown();
    }
};

// The exchange keeps the bottom scene's time (its scale, its pauses), also when no agent of
// the chore ties it to a scene.
TEST_F(DlgExchangeSceneTest, TheChoreRunsOnTheBottomScenesClock) {
    Scene* harbour = Scene::FindActiveScene(Symbol("harbour")).Get();
    ASSERT_NE(harbour, nullptr);
    // The chore has a length but no agents, so nothing in it points to a scene.
    auto* chore = new Chore();
    chore->SetLength(5.0f);
    // The node and the state below live on the stack and are declared before the instance, so they
    // outlive it.
    DlgNodeExchange exchange;
    exchange.mhChore = Handle<Chore>(
        HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol("talk.chore"), false));
    exchange.mEntries.AddElement({1, DlgNodeExchange::eLine});
    PropertySet state;
    Ptr<DlgContext> run(new DlgContext(Handle<Dlg>(), DlgContext::eModeLive, nullptr, Ptr<PropertySet>(&state)));
    Ptr<DlgNodeInstanceExchange> instance(new DlgNodeInstanceExchange(run, Handle<Dlg>(), &exchange));
    ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning);
    ASSERT_TRUE(instance->mpController);
    // The cast compares the two as the same base type, since a base part need not share the
    // address of the whole object.
    EXPECT_EQ(instance->mpController->GetRootOwnerObject(), static_cast<PlaybackClockOwner*>(harbour));
    instance->StopPlayback();
}

}  // namespace dlg_exchange_test
