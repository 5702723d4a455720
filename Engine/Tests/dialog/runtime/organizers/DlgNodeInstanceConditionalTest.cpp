/*
 * Tests the nodes that start sub-runs or redirect a run: conditionals, which run the first case
 * that holds, and jumps, which either queue a request or run their target and come back. Build and
 * RunFrom set up a conditional between two plain nodes and return the names of the nodes in the
 * order they ran, sub-runs included. Scripts count their own calls in Lua globals, while execution
 * counts collect in the fixture's state over all runs of a test. The last tests let sub-runs call
 * themselves and check the limits that end them.
 */
#include <gtest/gtest.h>

#include "dialog/runtime/nodes/DlgNodeInstanceChore.h"
#include "dialog/runtime/organizers/DlgNodeInstanceConditional.h"
#include "dialog/runtime/organizers/DlgNodeInstanceJump.h"
#include "dialog/runtime/organizers/DlgOrganizerTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace dlg_conditional_test {

using namespace dlg_organizer_support;

class DlgConditionalTest : public DlgOrganizerTest {
protected:
    // Conditional "cond" after start "s", then "after"; case i (script text, or none) heads a
    // chain of one text node "t<i>".
    DlgNodeConditional* Build(std::initializer_list<const char*> scripts) {
        auto* cond = Node<DlgNodeConditional>("cond");
        int index = 1;
        for (const char* script : scripts) {
            const std::string name = std::to_string(index++);
            auto* text = Node<DlgNodeText>(("t" + name).c_str());
            auto* branch = AddChild<DlgConditionalCase>(cond->mCases, ("case" + name).c_str(), text);
            // A null script leaves the case without a condition, and such a case holds.
            if (script != nullptr)
                branch->mVisCond.mScriptVisCond = script;
            // The case's own ID is the parent of its chain, which keeps "t<i>" out of the main
            // chain.
            SubChain(branch->GetID(), {text});
        }
        MakeChain("c", {Node<DlgNodeStart>("s"), cond, Node<DlgNodeText>("after")});
        mpDlg->RebuildParentIndex();
        return cond;
    }
    // Expects the whole run to finish in one Update, so it suits chains in which no node waits.
    std::vector<std::string> RunFrom(int32_t mode, const char* start) {
        Ptr<DlgContext> root = Root(mode);
        OrganizerNameRecorderFactory factory;
        root->AddVisitor(factory);
        Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID(start)));
        instance->Start();
        EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
        // `root` is still in scope and keeps the recorder alive while its names are copied out.
        return factory.mpRecorder->mNames;
    }
};

TEST_F(DlgConditionalTest, TheFirstHoldingCaseRunsAndLaterOnesAreNeverAsked) {
    // Each script notes that it was asked before it answers. Case 1 is asked once and fails, case
    // 2 holds, and case 3 must leave its global unset, which reads as 0.
    Build({"asked1 = (asked1 or 0) + 1 return false", "asked2 = (asked2 or 0) + 1 return true", "asked3 = 1 return true"});
    Lua("cases = '' function OnCase(dlg, node, id, count) cases = cases .. node .. ';' end");
    DlgNodeInstance::SetNodeBeginCallback(24, "OnCase");
    EXPECT_EQ(RunFrom(DlgContext::eModeLive, "s"), (std::vector<std::string>{"s", "cond", "t2", "after"}));
    EXPECT_EQ(LuaNumber("asked1"), 1.0);
    EXPECT_EQ(LuaNumber("asked2"), 2.0) << "a case's conditions are asked twice before it is taken";
    EXPECT_EQ(LuaNumber("asked3"), 0.0);
    EXPECT_EQ(Count("cond"), 1);
    EXPECT_EQ(Count("t2"), 1);
    const DCArray<String> cases = ScriptManager::RunString(String("return cases"));
    // The callback appends to the string on each call, so an exact match also shows that it ran
    // once, for the taken case alone.
    EXPECT_EQ(cases[0], String("dlg_id: ") + std::to_string(ID("case2").mID.GetCRC()).c_str() + ";");

    // An evaluation run takes the same case without recording it.
    Lua("cases = ''");
    // The same nodes run in the same order, but neither the callback string nor the count of
    // "cond" changes.
    EXPECT_EQ(RunFrom(DlgContext::eModeEvaluate, "s"), (std::vector<std::string>{"s", "cond", "t2", "after"}));
    EXPECT_EQ(ScriptManager::RunString(String("return cases"))[0], String(""));
    EXPECT_EQ(Count("cond"), 1);
    // Callbacks are static and would otherwise call into the scripts of later tests.
    DlgNodeInstance::ClearNodeCallbacks();
}

// A callback's name may reach through tables, as a call written with it would.
TEST_F(DlgConditionalTest, ACallbackNamedThroughATableIsCalled) {
    Build({nullptr});
    Lua("cases = '' Hooks = {} function Hooks.OnCase(dlg, node, id, count) cases = cases .. node .. ';' end");
    DlgNodeInstance::SetNodeBeginCallback(24, "Hooks.OnCase");
    RunFrom(DlgContext::eModeLive, "s");
    EXPECT_EQ(ScriptManager::RunString(String("return cases"))[0],
              String("dlg_id: ") + std::to_string(ID("case1").mID.GetCRC()).c_str() + ";");
    DlgNodeInstance::ClearNodeCallbacks();
}

TEST_F(DlgConditionalTest, NoHoldingCaseCompletesAtOnceAndStillCountsInModesOneAndThree) {
    // A nil result fails a case just as false does.
    DlgNodeConditional* cond = Build({"return false", "return nil"});
    // The counts are running totals for one node: the live run makes it 1, plain evaluation leaves
    // it at 1, counting evaluation makes it 2.
    for (const auto& [mode, counted] : {std::pair{DlgContext::eModeLive, 1}, std::pair{DlgContext::eModeEvaluate, 1},
                                        std::pair{DlgContext::eModeEvaluateCounting, 2}}) {
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(cond, Root(mode), Handle<Dlg>());
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eComplete) << mode;
        EXPECT_FALSE(instance->GetSubInstance());
        EXPECT_FALSE(instance->GetActiveNodeInstance()) << "no sub-run, no active node";
        EXPECT_EQ(Count("cond"), counted) << mode;
    }
    DlgObjID chosen;
    EXPECT_FALSE(DlgCreateNodeInstance(cond, Root(DlgContext::eModeLive), Handle<Dlg>())->GetActiveChildID(chosen));
}

TEST_F(DlgConditionalTest, ACaseLeadingToANodeThatIsNotThereCompletesTheNode) {
    auto* cond = Node<DlgNodeConditional>("cond");
    // The case has no condition and so is taken, but its link names an ID that no node has.
    AddChild<DlgConditionalCase>(cond->mCases, "case", nullptr)->SetLink(ID("missing"));
    MakeChain("c", {cond});
    mpDlg->RebuildParentIndex();
    Ptr<DlgNodeInstance> owner = DlgCreateNodeInstance(cond, Root(DlgContext::eModeLive), Handle<Dlg>());
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eComplete) << "no sub-run could start: nothing to wait for";
    EXPECT_FALSE(owner->GetSubInstance());
}

TEST_F(DlgConditionalTest, AChoreHeldSubRunKeepsTheOwnerRunningUntilItsLastNodeEnds) {
    auto* cond = Node<DlgNodeConditional>("cond");
    auto* chore = Node<DlgNodeChore>("play");
    // The chore holds the sub-run until the test calls Finish, which gives a point at which to
    // look inside it.
    chore->mChore = LongChore("held.chore");
    auto* branch = AddChild<DlgConditionalCase>(cond->mCases, "case", chore);
    auto* tail = Node<DlgNodeText>("tail");
    SubChain(branch->GetID(), {chore, tail});
    MakeChain("c", {cond});
    mpDlg->RebuildParentIndex();

    Ptr<DlgNodeInstance> owner = DlgCreateNodeInstance(cond, Root(DlgContext::eModeLive), Handle<Dlg>());
    DlgObjID chosen;
    // The chosen case can be asked for before the first Update, when no sub-run exists yet.
    EXPECT_TRUE(owner->GetActiveChildID(chosen));
    EXPECT_EQ(chosen, ID("case"));
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eRunning);
    // This Ptr also keeps `playing` valid below, after the sub-run has moved past the chore.
    Ptr<DlgNodeInstance> active = owner->GetActiveNodeInstance();
    auto* playing = dynamic_cast<DlgNodeInstanceChore*>(active.Get());
    ASSERT_NE(playing, nullptr) << "the innermost running node";
    ASSERT_TRUE(playing->mpController);
    // Another update while the chore plays must neither restart it nor run on to "tail".
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eRunning);
    EXPECT_EQ(Count("tail"), 0);
    playing->mpController->Finish();
    // A single update ends the chore node, runs "tail", finishes the sub-run and completes the
    // owner.
    EXPECT_EQ(owner->Update(), DlgNodeInstance::eComplete) << "the update in which the sub-run ends";
    EXPECT_EQ(Count("tail"), 1);
    EXPECT_FALSE(owner->GetActiveNodeInstance());
}

// ---- Jumps ---------------------------------------------------------------------------------

class DlgJumpTest : public DlgConditionalTest {
protected:
    // The target is looked up by node name, not by ID, in the dialog the jump points to or else in
    // the run's own.
    DlgNodeJump* Jump(const char* name, int32_t behavior, const char* target) {
        auto* jump = Node<DlgNodeJump>(name);
        jump->mJumpBehavior = behavior;
        jump->mJumpTargetClass = DlgNodeJump::eToName;
        jump->mJumpToName = Symbol(target);
        return jump;
    }
    // Null when the instance has no queue, so callers can test for a waiting request in one step.
    static DlgRequest* Front(const Ptr<DlgNodeInstance>& instance) {
        DlgRequestQueue* queue = instance->GetRequestQueue();
        return queue != nullptr ? queue->Front() : nullptr;
    }
};

TEST_F(DlgJumpTest, JumpAndExecuteQueuesAJumpIntoItsOwnDialogOrTheRunsOne) {
    auto* hidden = Node<DlgNodeText>("hidden");
    hidden->mVisCond.mScriptVisCond = "false";
    MakeChain("c", {Node<DlgNodeText>("target"), hidden});
    Dlg* other = NewDialog("other.dlog", mOther);
    // ID and name differ on purpose: the jump finds the node by the name "target", and the request
    // must then carry the ID "elsewhere".
    AddNode<DlgNodeText>(*other, "elsewhere", "target");
    struct Case {
        const char* mTarget;
        bool mOtherDialog;
        int32_t mVisibility;
        bool mQueued;
    };
    // The first two rows differ in dialog, the last two in visibility. A hidden target stops the
    // jump only when visibility is obeyed.
    const Case kCases[] = {{"target", false, DlgNodeJump::eIgnoreVisibility, true},
                           {"target", true, DlgNodeJump::eIgnoreVisibility, true},
                           {"hidden", false, DlgNodeJump::eObeyVisibility, false},
                           {"hidden", false, DlgNodeJump::eIgnoreVisibility, true}};
    int index = 0;
    for (const Case& test : kCases) {
        // A node of its own for each row, so that every count below is 1.
        DlgNodeJump* jump = Jump(("j" + std::to_string(index++)).c_str(), DlgNodeJump::eJumpAndExecute, test.mTarget);
        jump->mVisibilityBehavior = test.mVisibility;
        if (test.mOtherDialog)
            jump->mhJumpToDlg = mOther;
        Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(jump, Root(DlgContext::eModeLive), Handle<Dlg>());
        // With a jump queued the node stays running until the request is dealt with; without one
        // it has nothing to wait for.
        EXPECT_EQ(instance->Update(), test.mQueued ? DlgNodeInstance::eRunning : DlgNodeInstance::eComplete);
        EXPECT_EQ(GetExecutionCount(&mState, jump->mDlgObjID), 1);
        DlgRequest* front = Front(instance);
        ASSERT_EQ(front != nullptr, test.mQueued) << test.mTarget;
        if (front == nullptr)
            continue;
        EXPECT_EQ(front->mType, DlgRequest::eJump);
        EXPECT_EQ(front->mPriority, 500);
        const DlgObjID* node = front->mParams.GetKeyValue<DlgObjID>(Symbol("jump to node id"));
        const Handle<Dlg>* dlg = front->mParams.GetKeyValue<Handle<Dlg>>(Symbol("jump to node dlg"));
        ASSERT_TRUE(node != nullptr && dlg != nullptr);
        EXPECT_EQ(*node, ID(test.mOtherDialog ? "elsewhere" : test.mTarget));
        // The instance was created with an empty dialog handle, so "org.dlog" can only have come
        // from the run.
        EXPECT_EQ(dlg->GetObjectName(), Symbol(test.mOtherDialog ? "other.dlog" : "org.dlog"));
    }
}

TEST_F(DlgJumpTest, AJumpWithoutTargetEndsLiveRunsAndHoldsEvaluations) {
    DlgNodeJump* jump = Jump("nowhere", DlgNodeJump::eJumpAndExecute, "missing");
    MakeChain("c", {jump});
    mpDlg->RebuildParentIndex();
    EXPECT_EQ(DlgCreateNodeInstance(jump, Root(DlgContext::eModeLive), Handle<Dlg>())->Update(),
              DlgNodeInstance::eComplete);
    Ptr<DlgNodeInstance> look = DlgCreateNodeInstance(jump, Root(DlgContext::eModeEvaluate), Handle<Dlg>());
    EXPECT_EQ(look->Update(), DlgNodeInstance::eRunning);
    // Updated twice to show that the evaluation stays held. The second update adds no count: one
    // for the live run and one for this instance make the 2 below.
    EXPECT_EQ(look->Update(), DlgNodeInstance::eRunning);
    EXPECT_EQ(Count("nowhere"), 2) << "jump-and-execute counts in every mode";
}

TEST_F(DlgJumpTest, AReturnCompletesOnceItFindsItsOwnCancelAtTheFront) {
    DlgNodeJump* back = Jump("back", DlgNodeJump::eReturn, "");
    MakeChain("c", {back});
    mpDlg->RebuildParentIndex();
    Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(back, Root(DlgContext::eModeEvaluate), Handle<Dlg>());
    // The first update queues the cancel and stops there. The second finds that request at the
    // front, takes it off the queue and completes, which leaves the queue empty.
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning);
    ASSERT_NE(Front(instance), nullptr);
    EXPECT_EQ(Front(instance)->mType, DlgRequest::eCancelNode);
    EXPECT_EQ(Front(instance)->mPriority, 500);
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(instance->GetRequestQueue()->GetCount(), 0);
    EXPECT_EQ(Count("back"), 1) << "counted in mode 2 too";
}

TEST_F(DlgJumpTest, ExecuteAndReturnRunsTheTargetElsewhereAndComesBack) {
    Dlg* other = NewDialog("other.dlog", mOther);
    DlgFolder* folder = other->AddFolder(Symbol("g"), ID("g"), false);
    auto* there = AddNode<DlgNodeText>(*other, "there", "there");
    auto* inner = AddNode<DlgNodeJump>(*other, "inner", "inner");
    inner->mJumpBehavior = DlgNodeJump::eReturn;
    AddChild<DlgFolderChild>(*folder, "gc", there);
    // "skipped" comes after the return, so running it would mean that the return did not end the
    // sub-run.
    Chain({there, inner, AddNode<DlgNodeText>(*other, "skipped", "skipped")}, ID("gc"));
    other->RebuildParentIndex();
    DlgNodeJump* call = Jump("call", DlgNodeJump::eJumpExecuteAndReturn, "there");
    call->mhJumpToDlg = mOther;
    MakeChain("c", {Node<DlgNodeStart>("s"), call, Node<DlgNodeText>("back")});
    mpDlg->RebuildParentIndex();
    // The sub-run's return cancels it: the jump completes, and the run goes on after it.
    Ptr<DlgNodeInstance> instance = DlgCreateNodeInstance(call, Root(DlgContext::eModeLive), Handle<Dlg>());
    // This update has already run "there" and reached the return, whose cancel is now queued
    // inside the sub-run.
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning) << "the return waits for its cancel to be taken";
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(instance->mhDlg.GetObjectName(), Symbol("org.dlog")) << "the owner keeps its dialog";
    EXPECT_EQ(GetExecutionCount(&mState, ID("there")), 1);
    EXPECT_EQ(GetExecutionCount(&mState, ID("skipped")), 0);
    EXPECT_EQ(Count("call"), 1);
    Ptr<DlgNodeInstance> look = DlgCreateNodeInstance(call, Root(DlgContext::eModeEvaluate), Handle<Dlg>());
    look->Update();
    EXPECT_EQ(Count("call"), 1) << "a returning jump counts in modes 1 and 3 only";
}

TEST_F(DlgJumpTest, ASubRunThatReachesItsOwnNodeStopsAtTheDepthWithAMessage) {
    // Jumps back to the start of its own chain, so each sub-run reaches the jump again and starts
    // another.
    DlgNodeJump* loop = Jump("loop", DlgNodeJump::eJumpExecuteAndReturn, "s");
    MakeChain("c", {Node<DlgNodeStart>("s"), loop, Node<DlgNodeText>("end")});
    mpDlg->RebuildParentIndex();
    ConsoleCapture console;
    EXPECT_EQ(RunFrom(DlgContext::eModeLive, "s").back(), "end");
    EXPECT_TRUE(console.Contains("Dialog org.dlog: node loop runs sub-runs more than 24 deep; the node completes"));
    EXPECT_EQ(console.GetLineCount(), 1u);
    // At a depth of 24 this makes 25: the run itself and 24 nested sub-runs each reach "end" once
    // the jump below them has completed.
    EXPECT_EQ(Count("end"), DlgNodeInstanceOrganizer::kMaxSubRunDepth + 1) << "every level goes on after the jump";
}

TEST_F(DlgJumpTest, SubRunsThatMultiplyAtEveryLevelStopAtTheStepBudget) {
    // Both jumps lead back to "s", so the number of sub-runs doubles with each level and the depth
    // limit alone would come far too late.
    MakeChain("c", {Node<DlgNodeStart>("s"), Jump("left", DlgNodeJump::eJumpExecuteAndReturn, "s"),
                    Jump("right", DlgNodeJump::eJumpExecuteAndReturn, "s"), Node<DlgNodeText>("end")});
    mpDlg->RebuildParentIndex();
    ConsoleCapture console;
    EXPECT_EQ(RunFrom(DlgContext::eModeEvaluateCounting, "s").back(), "end") << "two calls a level: 2^24 runs";
    // Each of the run's own two calls has the budget once.
    EXPECT_LE(Count("end"), 2 * DlgNodeInstanceOrganizer::kMaxSubRunSteps + 1);
    // A message from every sub-run that was cut short would flood the console, so each outer call
    // reports once.
    EXPECT_EQ(console.GetLineCount(), 2u) << "one line for each of them";
    EXPECT_TRUE(console.Contains("the node completes"));
}

}  // namespace dlg_conditional_test
