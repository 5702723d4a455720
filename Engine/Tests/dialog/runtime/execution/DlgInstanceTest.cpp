/*
 * Runs small dialogs built in memory and checks which nodes play, in what order, and what a run
 * leaves behind. The fixture puts a Dlg behind a handle, tests link nodes into chains, and a
 * DlgContext root carries mode, state and visitors into a DlgInstance or DlgExecutor. Tests that
 * drive an instance themselves see the answer of a single Update or ProcessRequest, while those
 * using the executor also see instances being listed and removed. Execution counts in mState
 * connect one run with the next. Visitors record the order of play and must be added to the root
 * before the run starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/callbacks/FunctionImpl.h"
#include "core/eventlog/EventLog.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/runtime/execution/DlgChildInstance.h"
#include "dialog/runtime/execution/DlgChoiceInstance.h"
#include "dialog/runtime/execution/DlgExecutor.h"
#include "dialog/runtime/execution/DlgNodeFinders.h"
#include "dialog/runtime/nodes/DlgNodeInstanceActions.h"
#include "dialog/runtime/nodes/DlgNodeInstancePassThrough.h"
#include "dialog/runtime/execution/DlgNodeInstance.h"
#include "dialog/runtime/callbacks/DlgVisitorNodeCallback.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "support/engine/ConsoleCapture.h"

namespace dlg_runtime_opaque_use {
// Declared by hand because the definitions sit in DlgRuntimeOpaqueUse.cpp, where the classes are
// only declared. Names and parameter types must match those definitions, or the test does not
// link.
Ptr<DlgContext> KeepContext(DlgContext* context);
Ptr<DlgInstance> KeepInstance(DlgInstance* instance);
Ptr<DlgNodeInstance> KeepNodeInstance(DlgNodeInstance* instance);
}  // namespace dlg_runtime_opaque_use

namespace dlg_instance_test {

using namespace layouttest;
using namespace dlgtest;

// The end callbacks are plain functions without state of their own, so they write to this
// process-wide list. SetUp empties it, or ids from an earlier test would show up in the next one.
std::vector<int32_t>& EndedIDs() {
    static std::vector<int32_t> sIDs;
    return sIDs;
}
void RecordEnd(int id) { EndedIDs().push_back(id); }

std::vector<Symbol> Names(std::initializer_list<const char*> names) {
    std::vector<Symbol> symbols;
    for (const char* name : names)
        symbols.emplace_back(name);
    return symbols;
}

// Records the names of the node instances it is shown, in order.
class NameRecorder : public DlgContextVisitor {
public:
    // A node instance may have no node behind it; such an instance is passed over, as there is no
    // name to record.
    void VisitNodeInstance(const Ptr<DlgNodeInstance>& node) override {
        if (node->GetNode() != nullptr)
            mNames.push_back(node->GetNode()->mName);
    }
    std::vector<Symbol> mNames;
};
class NameRecorderFactory : public DlgContextVisitorFactory {
public:
    // The returned Ptr is what keeps the recorder alive; mpRecorder is a plain pointer to look
    // through. Read it while the context that holds the visitor still exists.
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(mpRecorder = new NameRecorder()); }
    NameRecorder* mpRecorder = nullptr;
};

// Gives each test an empty dialog "run.dlog" with one folder, and an empty dialog state. Tests
// build their nodes with Node and MakeChain, then start a run on a context from Root.
class DlgRunTest : public DlgResourceTest {
protected:
    void SetUp() override {
        DlgResourceTest::SetUp();
        EndedIDs().clear();
        mHandle.SetObject(Symbol("run.dlog"));
        mpDlg = new Dlg();
        // Sets the object behind the handle directly, so whatever resolves mHandle gets this Dlg,
        // and nodes a test adds through mpDlg are the ones that run.
        mHandle.GetHandleObjectInfo()->SetHandleObjectPointer(mpDlg);
        mpFolder = mpDlg->AddFolder(Symbol("f"), ID("f"), false);
    }
    void TearDown() override {
        // mHandle is a member and would otherwise keep its hold until after the base fixture has
        // been taken down.
        mHandle.Clear();
        DlgResourceTest::TearDown();
    }
    template <class T>
    T* Node(const char* name) {
        // The name also serves as the id, which is why tests can refer to a node as ID("s").
        return AddNode<T>(*mpDlg, name, name);
    }
    // A chain of `nodes` headed by a folder child named `chain`.
    void MakeChain(const char* chain, std::initializer_list<DlgNode*> nodes) {
        // `nodes` must not be empty, since its first element becomes the folder child's target.
        // The parent index is rebuilt last, once the child and the links it covers exist.
        AddChild<DlgFolderChild>(*mpFolder, chain, *nodes.begin());
        Chain(nodes, ID(chain));
        mpDlg->RebuildParentIndex();
    }
    // The context refers to the caller's set and copies nothing, so several roots made from mState
    // add to the same counts. A fresh root is a new run with the old memory.
    Ptr<DlgContext> Root(int32_t mode, PropertySet* state) {
        return Ptr<DlgContext>(new DlgContext(mHandle, mode, nullptr, Ptr<PropertySet>(state)));
    }
    // Looks in mState alone; a test that runs on another set has to call GetExecutionCount itself.
    int32_t Count(const char* node) { return GetExecutionCount(&mState, ID(node)); }
    // An instance of `root`'s run from node `start`, updated once.
    static Ptr<DlgInstance> RunOnce(const Ptr<DlgContext>& root, const char* start) {
        // The empty handle makes the instance take the root's dialog. The instance is returned so
        // that what hangs on it, such as offered choices, can still be looked at after the update.
        Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID(start)));
        instance->Start();
        instance->Update();
        return instance;
    }

    Handle<Dlg> mHandle;
    Dlg* mpDlg = nullptr;
    DlgFolder* mpFolder = nullptr;
    PropertySet mState;
};

TEST_F(DlgRunTest, PassThroughNodesRunToTheEndInOneFrame) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t1"), Node<DlgNodeMarker>("m"),
                    Node<DlgNodeStoryBoard>("b"), Node<DlgNodeStats>("st"), Node<DlgNodeText>("t2")});
    DlgExecutor executor;
    executor.mFlags = 3;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    NameRecorderFactory factory;
    root->AddVisitor(factory);
    // The counter is static and keeps growing over the whole process, so the test compares it with
    // its value before the run.
    const int32_t preloads = DlgNodeInstance::GetPreloadRequestCount();
    const int32_t id = executor.RunByNode(root, ID("s"), false);
    ASSERT_EQ(id, root->miUniqueID);
    // Added between starting and updating: this Update both finishes and removes the instance,
    // after which FindInstance has nothing to return.
    executor.FindInstance(id)->mOnEnd.AddCallback(new FunctionImpl<void (*)(int)>(&RecordEnd));
    EXPECT_EQ(executor.GetInstanceCount(), 1);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0) << "finished and removed in the same frame";
    EXPECT_EQ(EndedIDs(), std::vector<int32_t>{id});
    EXPECT_EQ(factory.mpRecorder->mNames, Names({"s", "t1", "m", "b", "st", "t2"}));
    for (const char* node : {"s", "t1", "m", "b", "st", "t2"})
        EXPECT_EQ(Count(node), 1) << node;
    EXPECT_EQ(DlgNodeInstance::GetPreloadRequestCount(), preloads + 1) << "the start node of a live run";
}

// Both evaluation modes run over the same state, one after the other. The total of 1 for "s" thus
// comes from the counting mode alone; if both counted it would be 2.
TEST_F(DlgRunTest, ModesDecideWhatIsCounted) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t")});
    const int32_t preloads = DlgNodeInstance::GetPreloadRequestCount();
    for (int32_t mode : {DlgContext::eModeEvaluate, DlgContext::eModeEvaluateCounting}) {
        DlgExecutor executor;
        Ptr<DlgInstance> instance(new DlgInstance(Root(mode, &mState), Handle<Dlg>(), ID("s")));
        instance->Start();
        EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    }
    EXPECT_EQ(Count("s"), 1) << "mode 3 only";
    EXPECT_EQ(DlgNodeInstance::GetPreloadRequestCount(), preloads) << "no preload outside live runs";
}

TEST_F(DlgRunTest, DiedOffNodesAreSkippedInLaterRunsAlsoAfterALoad) {
    DlgNodeText* once = Node<DlgNodeText>("once");
    // Marks the node to be played once and then skipped. The skip must not break the chain:
    // "after" still plays in each run.
    once->mVisCond.mbDiesOff = true;
    MakeChain("c", {Node<DlgNodeStart>("s"), once, Node<DlgNodeText>("after")});
    // Executor and context are new for each run, so the PropertySet is the one thing that can
    // remember that "once" has played.
    auto run = [&](PropertySet& state) {
        DlgExecutor executor;
        executor.mFlags = 3;
        executor.RunByNode(Root(DlgContext::eModeLive, &state), ID("s"), false);
        executor.Update();
        EXPECT_EQ(executor.GetInstanceCount(), 0);
    };
    run(mState);
    // In the second run "once" is skipped and "after" goes from 1 to 2. The run on the loaded copy
    // then takes "after" to 3, with "once" still at 1.
    run(mState);
    EXPECT_EQ(Count("once"), 1);
    EXPECT_EQ(Count("after"), 2);

    // Writes the state and reads it into a new set, so the memory of the played node has to come
    // from the saved data.
    const StreamImage image = WriteImage(mState);
    PropertySet loaded;
    ASSERT_EQ(ReadBytes(loaded, image.With(image.mMain)), eMetaOp_Succeed);
    run(loaded);
    EXPECT_EQ(GetExecutionCount(&loaded, ID("once")), 1) << "still died off after a load";
    EXPECT_EQ(GetExecutionCount(&loaded, ID("after")), 3);
}

TEST_F(DlgRunTest, AJumpRunsItsTargetThenThePendingChainsInOrder) {
    MakeChain("a", {Node<DlgNodeStart>("a1"), Node<DlgNodeText>("a2")});
    MakeChain("b", {Node<DlgNodeText>("b1"), Node<DlgNodeText>("b2")});
    MakeChain("c", {Node<DlgNodeText>("c1")});
    MakeChain("d", {Node<DlgNodeText>("d1")});
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    NameRecorderFactory factory;
    root->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("a1")));
    // A jump's own list takes the place of what was pending. If the two were merged, "a2" would
    // turn up in the recorded names.
    instance->mPendingNodes.push_back({ID("a2"), mHandle});  // replaced by the jump
    DlgRequest* jump = instance->PushRequest(DlgRequest::eJump, DlgRequest::ePriorityJump);
    // The target travels as request parameters under fixed key names: the node's id and its
    // dialog, plus an optional list of what to play afterwards.
    jump->mParams.SetKeyValue<DlgObjID>(Symbol("jump to node id"), ID("b1"));
    jump->mParams.SetKeyValue<Handle<Dlg>>(Symbol("jump to node dlg"), mHandle);
    DCArray<DlgStructs::DlgObjIDAndDlg> pending;
    // d1 goes in before c1, the reverse of the order in which the chains were built, so the result
    // shows that the request's order counts.
    pending.AddElement({ID("d1"), mHandle});
    pending.AddElement({ID("c1"), mHandle});
    jump->mParams.SetKeyValue<DCArray<DlgStructs::DlgObjIDAndDlg>>(Symbol("pending nodes post jump"), pending);
    EXPECT_FALSE(instance->ProcessRequest(DlgInstance::eAllowStop)) << "jumps not allowed: left queued";
    // The mask says which kinds of request may be acted on now. With jumps allowed the same call
    // succeeds and takes the request off the queue.
    EXPECT_TRUE(instance->ProcessRequest(DlgInstance::eAllowJump));
    EXPECT_EQ(instance->GetRequestQueue()->GetCount(), 0);
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    // The target's chain plays to its end (b1, b2) before the first pending chain begins. Neither
    // a1, the instance's own start node, nor a2 appears.
    EXPECT_EQ(factory.mpRecorder->mNames, Names({"b1", "b2", "d1", "c1"}));
}

// The instance is driven by hand here to see the two steps apart. The first Update plays "s" and
// answers that it stopped after a node; the stop request must then be processed before the next
// Update answers finished.
TEST_F(DlgRunTest, StopAfterTheCurrentNodeAnswersFour) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t")});
    DlgExecutor executor;
    executor.mFlags = 3;
    const int32_t id = executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), false);
    Ptr<DlgInstance> instance = executor.FindInstance(id);
    executor.StopAfterNodeCompletes(id, false);
    EXPECT_EQ(instance->Update(), DlgInstance::eStoppedAfterNode);
    EXPECT_EQ(Count("t"), 0) << "no further node";
    EXPECT_TRUE(instance->ProcessRequest(executor.GetRequestMask()));
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
}

TEST_F(DlgRunTest, ACycleOfInstantNodesEndsWithTheWarning) {
    DlgNodeText* a = Node<DlgNodeText>("a");
    DlgNodeText* b = Node<DlgNodeText>("b");
    MakeChain("c", {Node<DlgNodeStart>("s"), a, b});
    // Closes the loop a, b, a. It comes after MakeChain, which sets up the links between the nodes
    // itself.
    b->mNext.SetID(a->mDlgObjID);
    DlgExecutor executor;
    executor.mFlags = 3;
    const int32_t id = executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), false);
    executor.FindInstance(id)->mOnEnd.AddCallback(new FunctionImpl<void (*)(int)>(&RecordEnd));
    ConsoleCapture console;
    // Without a limit this call would not return, since text nodes complete at once and there is
    // always a next one. The instance is removed within the same Update and its end callback still
    // runs.
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_TRUE(console.Contains("appears to be in an infinite loop"));
    EXPECT_EQ(EndedIDs(), std::vector<int32_t>{id}) << "waiting scripts resume";
}

TEST_F(DlgRunTest, PausedInstancesWaitAndStopsCanBeDeferred) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t")});
    DlgExecutor executor;
    executor.mFlags = 3;
    EXPECT_EQ(executor.GetRequestMask(), 3);
    const int32_t id = executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), false);
    executor.Pause(id);
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 1);
    // A paused instance stays listed but is not stepped, so not even its start node has played.
    EXPECT_EQ(Count("s"), 0);
    executor.Resume(id);
    executor.FindInstance(id)->mOnEnd.AddCallback(new FunctionImpl<void (*)(int)>(&RecordEnd));
    // The last argument defers the removal. Callbacks run inside this call, while the instance
    // stays in the list until an Update has gone by, so code after a deferred stop may still find
    // it.
    executor.StopInstance(id, false, true);
    EXPECT_EQ(EndedIDs(), std::vector<int32_t>{id}) << "end callbacks at once";
    EXPECT_EQ(executor.GetInstanceCount(), 1) << "removed at the end of the next update";
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    // -1 is the answer when the start node does not exist, and no instance is added.
    EXPECT_EQ(executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("missing"), false), -1);
}

TEST_F(DlgRunTest, RunNowStepsOnceAndEvaluationRunsLeaveNoTrace) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t")});
    DlgExecutor executor;
    executor.mFlags = 3;
    // The last argument asks for one update inside the call. The two pass-through nodes are done
    // by then, but the finished instance stays listed until the next executor Update removes it.
    const int32_t id = executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), true);
    EXPECT_EQ(executor.FindInstance(id)->GetState(), DlgInstance::eFinished) << "one update ran";
    EXPECT_EQ(executor.GetInstanceCount(), 1);
    executor.Update();

    Ptr<DlgContext> context = Root(DlgContext::eModeEvaluate, &mState);
    // Queued before the evaluation and expected back after it. The evaluation must neither obey
    // this request nor lose it, and must leave behind none of its own.
    context->PushStopRequest(DlgRequest::ePriorityStop);
    executor.EvaluateRun(context, ID("s"));
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    ASSERT_EQ(context->GetRequestQueue()->GetCount(), 1);
    EXPECT_EQ(context->GetRequestQueue()->Front()->mType, DlgRequest::eStop);
    EXPECT_EQ(executor.mFlags, 3);
    // The 1 comes from the live run above; the evaluation passed the same node without adding to
    // it.
    EXPECT_EQ(Count("t"), 1) << "the evaluation counted nothing";
}

// Counts the events handed over that name a dialog node.
class NodeEventLog : public EventLog {
public:
    // An event is a linked list of groups, and a dialog node shows as a group with this name.
    // Other events pass through without being counted.
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            if (group->mName == Symbol("Executing Dialog Node"))
                ++mNodeEvents;
        return 1;
    }
    int mNodeEvents = 0;
};

TEST_F(DlgRunTest, LiveNodesAreLoggedAsTheyBegin) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t"), Node<DlgNodeMarker>("m")});
    EventLog_Initialize();
    {
        // The log lives in a scope of its own, so it is gone before EventLog_Shutdown, just as it
        // is made after EventLog_Initialize.
        NodeEventLog log;
        for (int32_t mode : {DlgContext::eModeLive, DlgContext::eModeEvaluateCounting}) {
            Ptr<DlgInstance> instance(new DlgInstance(Root(mode, &mState), Handle<Dlg>(), ID("s")));
            instance->Start();
            EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
        }
        // The live run plays s, t and m, which makes 3. The counting evaluation plays the same
        // nodes; if it were logged too, the total would be 6.
        EXPECT_EQ(log.mNodeEvents, 3) << "one per node of the live run only";
        EXPECT_FALSE(EventLog_HasCurrentEvent());
    }
    EventLog_Shutdown();
}

// "ask" offers choices "c" (to marker c1) and "d" (to marker d1), neither with conditions, so
// both hold at once; a pre-choice leads to text p1, a post-choice to text q1.
DlgNodeChoices* AddChoices(DlgRunTest& test, Dlg& dlg, bool sides) {
    // Adds to `dlg` without rebuilding its parent index, so callers follow up with MakeChain,
    // which does that. The choices node itself is not in a chain until then either.
    auto* ask = AddNode<DlgNodeChoices>(dlg, "ask", "ask");
    DlgNodeMarker* c1 = AddNode<DlgNodeMarker>(dlg, "c1", "c1");
    DlgNodeMarker* d1 = AddNode<DlgNodeMarker>(dlg, "d1", "d1");
    // Each target heads a chain of its own whose parent is the choice's id, so that after c1 the
    // run does not go on to d1.
    Chain({c1}, ID("c"));
    Chain({d1}, ID("d"));
    AddChild<DlgChoice>(ask->mChoices, "c", c1);
    AddChild<DlgChoice>(ask->mChoices, "d", d1);
    if (sides) {
        DlgNodeText* p1 = AddNode<DlgNodeText>(dlg, "p1", "p1");
        DlgNodeText* q1 = AddNode<DlgNodeText>(dlg, "q1", "q1");
        Chain({p1}, ID("pre"));
        Chain({q1}, ID("post"));
        AddChild<DlgChoicesChildPre>(ask->mPreChoice, "pre", p1);
        AddChild<DlgChoicesChildPost>(ask->mPostChoice, "post", q1);
    }
    (void)test;
    return ask;
}

TEST_F(DlgRunTest, SatisfiedChoicesJumpInOrderAndAreWithdrawnOnce) {
    DlgNodeChoices* ask = AddChoices(*this, *mpDlg, true);
    MakeChain("chain", {Node<DlgNodeStart>("s"), ask});
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    NameRecorderFactory factory;
    root->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("s")));
    instance->Start();
    // The node does not wait for an answer. It leaves its choices on offer with the instance, and
    // they outlast the run of the chain.
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished) << "the choices node completes at once";
    DlgChoiceArray offered;
    DlgGetActiveChoices(Ptr<DlgContext>(instance.Get()), offered);
    ASSERT_EQ(offered.GetSize(), 2);
    EXPECT_EQ(offered[0]->mChoiceID, ID("c"));
    EXPECT_EQ(offered[0]->GetFirstLine(), String()) << "no exchange ahead";

    // Looks at the offered choices, queues a jump for each one whose conditions hold, and takes
    // those offers back. Nothing plays until a jump request is processed.
    DlgUpdateChoices(instance);
    DlgGetActiveChoices(Ptr<DlgContext>(instance.Get()), offered);
    EXPECT_EQ(offered.GetSize(), 0) << "withdrawn";
    EXPECT_EQ(instance->GetRequestQueue()->GetCount(), 2) << "one jump per satisfied choice";
    // The first Update recorded the nodes on the way to the offer; those names are dropped so that
    // the comparison covers the jump alone.
    factory.mpRecorder->mNames.clear();
    // Takes one request, the jump for "c", since the two jumps were queued in the order of the
    // choices. The jump for "d" is left, which is why d1 is not among the names.
    ASSERT_TRUE(instance->ProcessRequest(DlgInstance::eAllowJump));
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    EXPECT_EQ(factory.mpRecorder->mNames, Names({"p1", "c1", "q1"})) << "pre-choice, choice, post-choice";
}

TEST_F(DlgRunTest, OfferedChoicesCarryThePropertiesFoundDownTheirChain) {
    DlgNodeChoices* ask = AddChoices(*this, *mpDlg, false);
    MakeChain("chain", {Node<DlgNodeStart>("s"), ask});
    // The text sits on the node the choice leads to, not on the choice. The offer has to look down
    // the chain to find it, and it does so without playing c1.
    mpDlg->FindNode(ID("c1"))->mDlgObjectProps.GetPropertySet(1)->SetKeyValue<String>(Symbol("Choice Display Text"),
                                                                                     String("Sail"));
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    Ptr<DlgInstance> instance = RunOnce(root, "s");
    DlgChoiceArray offered;
    DlgGetActiveChoices(root, offered);
    ASSERT_EQ(offered.GetSize(), 2);
    const String* text = offered[0]->mProps.GetKeyValue<String>(Symbol("Choice Display Text"), true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, String("Sail"));
    // "d" leads to d1, which has no such property, so nothing may spill over from the first
    // choice.
    EXPECT_EQ(offered[1]->mProps.GetKeyValue<String>(Symbol("Choice Display Text"), true), nullptr);
    EXPECT_EQ(Count("c1"), 0) << "the look-aheads count nothing";
}

// The module's presentation defaults stand under what the chain says, also for keys the
// defaults do not name.
TEST_F(DlgRunTest, OfferedChoicesStartFromThePresentationDefaults) {
    auto* defaults = new PropertySet();
    defaults->SetKeyValue<String>(Symbol("Choice Display Text"), String("..."));
    defaults->SetKeyValue<String>(Symbol("Choice Icon"), String("ask.png"));
    // Put into the cache under the name the module's defaults go by, before the run starts, so
    // that they are there when the choices are offered.
    HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("module_dlg_choice_presentation.prop")),
                                              defaults, GetTypeDescription<PropertySet>());
    DlgNodeChoices* ask = AddChoices(*this, *mpDlg, false);
    MakeChain("chain", {Node<DlgNodeStart>("s"), ask});
    Ptr<PropertySet> found = mpDlg->FindNode(ID("c1"))->mDlgObjectProps.GetPropertySet(1);
    found->SetKeyValue<String>(Symbol("Choice Display Text"), String("Sail"));
    found->SetKeyValue<String>(Symbol("Mood"), String("bold"));
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    Ptr<DlgInstance> instance = RunOnce(root, "s");
    DlgChoiceArray offered;
    DlgGetActiveChoices(root, offered);
    ASSERT_EQ(offered.GetSize(), 2);
    // A missing key reads as "(none)", so a failed comparison prints what was wrong where a null
    // pointer would crash the test.
    auto text = [&](int index, const char* key) {
        const String* value = offered[index]->mProps.GetKeyValue<String>(Symbol(key), true);
        return value != nullptr ? *value : String("(none)");
    };
    // "c" has a text of its own that wins over the default "...", takes its icon from the
    // defaults, and keeps "Mood", which the defaults lack.
    EXPECT_EQ(text(0, "Choice Display Text"), String("Sail"));
    EXPECT_EQ(text(0, "Choice Icon"), String("ask.png"));
    EXPECT_EQ(text(0, "Mood"), String("bold"));
    // d1 says nothing, so "d" shows the defaults unchanged. It also shows that the values laid
    // over them for "c" did not alter the shared set.
    EXPECT_EQ(text(1, "Choice Display Text"), String("..."));
    EXPECT_EQ(text(1, "Choice Icon"), String("ask.png"));
}

TEST_F(DlgRunTest, EvaluationRunsOfferNothingAndCancelChoicesWithdrawsAll) {
    DlgNodeChoices* ask = AddChoices(*this, *mpDlg, false);
    DlgNodeCancelChoices* cancel = Node<DlgNodeCancelChoices>("cancel");
    // The choices get no group in this test, yet the cancel node with group 7 withdraws them: its
    // group does not narrow what it takes back.
    cancel->mCancelGroup = 7;
    MakeChain("chain", {Node<DlgNodeStart>("s"), ask});
    MakeChain("other", {Node<DlgNodeStart>("s2"), cancel});
    for (int32_t mode : {DlgContext::eModeEvaluate, DlgContext::eModeEvaluateCounting}) {
        Ptr<DlgInstance> look = RunOnce(Root(mode, &mState), "s");
        DlgChoiceArray offered;
        DlgGetActiveChoices(Ptr<DlgContext>(look.Get()), offered);
        EXPECT_EQ(offered.GetSize(), 0) << mode;
    }
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    Ptr<DlgInstance> instance = RunOnce(root, "s");
    DlgChoiceArray offered;
    DlgGetActiveChoices(root, offered);
    EXPECT_EQ(offered.GetSize(), 2);
    // Emptied before the next query, so that the two choices found there cannot be left over from
    // this one.
    offered.Truncate(0);
    // Sends the live instance through "s" and "ask" a second time. If offers piled up, the query
    // would find 4 instead of 2.
    instance->JumpToNode(mHandle, ID("s"), nullptr);
    instance->Update();
    DlgGetActiveChoices(root, offered);
    EXPECT_EQ(offered.GetSize(), 2) << "reached again: the offer is replaced, not added to";
    offered.Truncate(0);
    // The jump leaves the choices node behind and runs the chain with the cancel node on the same
    // instance, which is where the offers are held.
    instance->JumpToNode(mHandle, ID("s2"), nullptr);
    instance->Update();
    DlgGetActiveChoices(root, offered);
    EXPECT_EQ(offered.GetSize(), 0) << "every offered choice, whatever its group";
}

// Sees text nodes through their own overload and counts every other node instance apart.
class TextOnlyVisitor : public DlgContextVisitor {
public:
    // Overriding this overload keeps text instances away from VisitNodeInstance, where the other
    // classes end up. The override also has to raise mNumVisited itself.
    void Visit(const Ptr<DlgNodeInstanceText>& text) override {
        ++mNumVisited;
        mTexts.push_back(text->GetNode()->mName);
    }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>&) override { ++mOthers; }
    void VisitInstance(const Ptr<DlgInstance>&) override { ++mInstances; }
    std::vector<Symbol> mTexts;
    int mOthers = 0;
    int mInstances = 0;
};
class TextOnlyFactory : public DlgContextVisitorFactory {
public:
    // As with NameRecorderFactory, the pointer kept here owns nothing and is good for as long as
    // the context holds the visitor.
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(mpVisitor = new TextOnlyVisitor()); }
    TextOnlyVisitor* mpVisitor = nullptr;
};

TEST_F(DlgRunTest, VisitorsReachTheOverloadOfEachInstanceClass) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t1"), Node<DlgNodeMarker>("m"),
                    Node<DlgNodeNotes>("n"), Node<DlgNodeText>("t2")});
    Ptr<DlgContext> root = Root(DlgContext::eModeEvaluate, &mState);
    TextOnlyFactory factory;
    root->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("s")));
    instance->Start();
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    EXPECT_EQ(factory.mpVisitor->mTexts, Names({"t1", "t2"}));
    EXPECT_EQ(factory.mpVisitor->mNumVisited, 2);
    // If text instances fell through to the general method as well, this would be 5, and
    // mNumVisited alone would not show it.
    EXPECT_EQ(factory.mpVisitor->mOthers, 3) << "start, marker and notes";
    EXPECT_EQ(factory.mpVisitor->mInstances, 1);
}

// Like EndedIDs, a process-wide list for a plain callback function. SetUp does not empty this one,
// so a test that uses it has to clear it first.
std::vector<std::pair<Symbol, int32_t>>& CalledNodes() {
    static std::vector<std::pair<Symbol, int32_t>> sCalls;
    return sCalls;
}
// A record without a node is kept under an empty name rather than dropped, so that an unexpected
// call still makes the comparison fail.
void RecordNode(const DlgNodeAndInstanceID& record) {
    CalledNodes().emplace_back(record.mpNode.Get() != nullptr ? record.mpNode.Get()->mName : Symbol(),
                               record.mInstanceID);
}

// Keeps the visitor it makes, with RecordNode among its callbacks.
class NodeCallbackFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override {
        // The real factory makes the visitor, and this one adds a callback before the context sees
        // it. The cast below relies on that factory making a DlgVisitorNodeCallback.
        Ptr<DlgContextVisitor> visitor = DlgVisitorNodeCallbackFactory::Get().CreateVisitor();
        mpVisitor = static_cast<DlgVisitorNodeCallback*>(visitor.Get());
        mpVisitor->mCallbacks.AddCallback(new FunctionImpl<void (*)(const DlgNodeAndInstanceID&)>(&RecordNode));
        return visitor;
    }
    DlgVisitorNodeCallback* mpVisitor = nullptr;
};

TEST_F(DlgRunTest, NodeCallbacksGetEachNodeWithTheRunsID) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t"), Node<DlgNodeMarker>("m")});
    CalledNodes().clear();
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    NodeCallbackFactory factory;
    root->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("s")));
    instance->Start();
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    const int32_t id = root->miUniqueID;
    const std::vector<std::pair<Symbol, int32_t>> expected{{Symbol("s"), id}, {Symbol("t"), id}, {Symbol("m"), id}};
    // The id is the root's: an instance made from a root belongs to the same run and reports the
    // same number.
    EXPECT_EQ(CalledNodes(), expected);
    // The visitor is shown four objects but calls back three times, since the instance itself is
    // not a node.
    EXPECT_EQ(factory.mpVisitor->mNumVisited, 4) << "the instance and three nodes";
}

TEST_F(DlgRunTest, FindersStopAtTheFirstMatchAndCollectorsTakeEveryOne) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t1"), Node<DlgNodeMarker>("m"),
                    Node<DlgNodeText>("t2"), Node<DlgNodeMarker>("m2")});
    DlgExecutor executor;
    executor.mFlags = 3;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    DlgNodeCriteria markers;
    // 17 is the class id that marker nodes answer to, as the match on "m" below shows.
    markers.AddClassID(17);
    // The search is an evaluation run that halts at its first match, so "m" is found and "m2" is
    // never reached. The last argument selects whether visits are counted.
    const DlgFoundNode found = executor.EvaluateToNode(root, Handle<Dlg>(), markers, ID("s"), false);
    ASSERT_NE(found.mpNode, nullptr);
    EXPECT_EQ(found.mpNode->mName, Symbol("m"));
    EXPECT_EQ(found.mhDlg.GetObject(), mpDlg);
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(root->GetRequestQueue()->GetCount(), 0) << "the halt request does not outlive the run";
    EXPECT_EQ(Count("s"), 0) << "visits uncounted in mode 2";

    DCArray<DlgStructs::DlgObjIDAndDlg> all;
    DlgNodeCriteria everything;
    everything.AddClassID(DlgNodeCriteria::kAllNodes);
    // Same kind of run without a halt: matches are gathered in the order of play until the chain
    // ends. With the last argument true the visits are counted, so a search can change the dialog
    // state.
    executor.CollectNodes(all, root, Handle<Dlg>(), everything, ID("s"), true);
    ASSERT_EQ(all.GetSize(), 5);
    EXPECT_EQ(all[0].mID, ID("s"));
    EXPECT_EQ(all[4].mID, ID("m2"));
    EXPECT_EQ(all[4].mDlg.GetObject(), mpDlg);
    EXPECT_EQ(Count("t2"), 1) << "counted in mode 3";
    // What reflection and scripts see of a found record.
    MetaMemberRecord* member = GetTypeDescription<DlgStructs::DlgObjIDAndDlg>()->mpFirstMember;
    // The names and their order are what the type's description exposes, so renaming or swapping a
    // member would be noticed here.
    std::vector<std::string> names;
    for (; member != nullptr; member = member->mpNextMember)
        names.emplace_back(member->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mID", "mDlg"}));

    // The start node is tested too: a search that begins on a marker finds that marker.
    EXPECT_EQ(executor.EvaluateToNode(root, Handle<Dlg>(), markers, ID("m2"), false).mpNode, mpDlg->FindNode(ID("m2")));
    // A start node that does not exist gives a record with a null node, so callers must check
    // mpNode before using it.
    EXPECT_EQ(executor.EvaluateToNode(root, Handle<Dlg>(), markers, ID("missing"), false).mpNode, nullptr);
}

TEST_F(DlgRunTest, UnplayedNodesAheadUntilAliveRunPlaysThem) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t"), Node<DlgNodeMarker>("m")});
    DlgExecutor executor;
    executor.mFlags = 3;
    DlgNodeCriteria markers;
    markers.AddClassID(17);
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    // "m" lies ahead of "s" and has not been played according to mState, so the answer is true.
    // The look itself must not count a visit, or it would turn its own answer around.
    EXPECT_TRUE(executor.LeadsToUnplayedNode(root, Handle<Dlg>(), markers, ID("s"), DlgObjID(), 0, true));
    executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), false);
    executor.Update();
    // `root` has played nothing; another context made the live run. The new answer therefore comes
    // from the counts both share in mState.
    EXPECT_FALSE(executor.LeadsToUnplayedNode(root, Handle<Dlg>(), markers, ID("s"), DlgObjID(), 0, true));
    EXPECT_FALSE(executor.LeadsToUnplayedNode(root, Handle<Dlg>(), markers, ID("s"), DlgObjID(), -1, true));
}

TEST_F(DlgRunTest, AChainOfAChildRunsAndADyingChildDiesOff) {
    MakeChain("c", {Node<DlgNodeStart>("s")});
    auto* choices = Node<DlgNodeChoices>("ch");
    DlgNodeText* answer = Node<DlgNodeText>("a");
    // A chain may also hang on a child of a node, here on the choice "yes". MakeChain covers
    // folder children only, so the parent index is rebuilt by hand once the choice has been added.
    Chain({answer}, ID("yes"));
    DlgChoice* yes = AddChild<DlgChoice>(*choices->GetPrimaryChildSet(), "yes", answer);
    yes->mVisCond.mbDiesOff = true;
    mpDlg->RebuildParentIndex();
    DlgExecutor executor;
    executor.mFlags = 3;
    NameRecorderFactory factory;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    root->AddVisitor(factory);
    // The arguments name the owning node and then its child. If either is missing nothing starts
    // and the answer is -1.
    EXPECT_EQ(executor.RunByChain(root, ID("ch"), ID("missing"), false), -1);
    EXPECT_EQ(executor.RunByChain(root, ID("missing"), ID("yes"), false), -1);
    EXPECT_EQ(executor.RunByChain(root, ID("ch"), ID("yes"), false), root->miUniqueID);
    executor.Update();
    // The choices node that owns the child is not played; the run begins directly at the head of
    // the child's chain.
    EXPECT_EQ(factory.mpRecorder->mNames, Names({"a"}));
    // Made with a new context over the same state, so the choice's having died off must be read
    // from mState and not from the run that played it.
    Ptr<DlgChildInstance> child = DlgCreateChildInstance(choices, ID("yes"), Root(DlgContext::eModeLive, &mState),
                                                         Handle<Dlg>());
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->IsVisible(yes, Ptr<DlgContext>(child.Get()))) << "died off in the live run";
    // A child id that the node does not have gives a null Ptr, not an instance without a child.
    EXPECT_FALSE(DlgCreateChildInstance(choices, ID("missing"), root, Handle<Dlg>()));
}

// A stats node's cohort makes no runtime instance, so its chain is not run as a child's.
TEST_F(DlgRunTest, ACohortMakesNoInstanceAndItsChainDoesNotRun) {
    MakeChain("c", {Node<DlgNodeStart>("s")});
    auto* stats = Node<DlgNodeStats>("st");
    DlgNodeText* answer = Node<DlgNodeText>("a");
    Chain({answer}, ID("co"));
    // Built just like the choice in the test before, with a chain and an entry in the parent
    // index, so the different outcome comes from the child's class.
    AddChild<DlgNodeStats::Cohort>(*stats->GetPrimaryChildSet(), "co", answer);
    mpDlg->RebuildParentIndex();
    DlgExecutor executor;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    EXPECT_FALSE(DlgCreateChildInstance(stats, ID("co"), root, Handle<Dlg>()));
    // RunByChain depends on a child instance being made, so it answers -1 here although the chain
    // and its text node exist.
    EXPECT_EQ(executor.RunByChain(root, ID("st"), ID("co"), false), -1);
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

TEST_F(DlgRunTest, AChildLooksAheadForTheClassesItRequires) {
    MakeChain("c", {Node<DlgNodeStart>("s")});
    auto* choices = Node<DlgNodeChoices>("ch");
    DlgNodeText* first = Node<DlgNodeText>("t");
    DlgNodeMarker* marker = Node<DlgNodeMarker>("m");
    Chain({first, marker}, ID("k"));
    DlgChoice* choice = AddChild<DlgChoice>(*choices->GetPrimaryChildSet(), "k", first);
    mpDlg->RebuildParentIndex();
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    // Makes a new child instance for each question, so each answer reflects the conditions as they
    // are set at that moment.
    auto visible = [&] {
        Ptr<DlgChildInstance> child = DlgCreateChildInstance(choices, ID("k"), root, Handle<Dlg>());
        return child->IsVisible(choice, Ptr<DlgContext>(child.Get()));
    };
    EXPECT_TRUE(visible()) << "no requirement";
    choice->mVisCond.mDownstreamVisCond.SetClass(17, true);
    EXPECT_TRUE(visible()) << "a marker lies ahead";
    // The chain is t, then m. A limit of one node is used up on t, so the marker in second place
    // is not reached.
    choice->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = 1;
    EXPECT_FALSE(visible()) << "but not within one node";
    // Back to no limit before the next case. Otherwise that case could fail to find its class
    // because of the limit and would prove nothing.
    choice->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = -999;
    choice->mVisCond.mDownstreamVisCond.SetClass(17, false);
    choice->mVisCond.mDownstreamVisCond.SetClass(4, true);
    EXPECT_FALSE(visible()) << "no exchange ahead";
    EXPECT_EQ(Count("t"), 0) << "look-aheads count nothing";
}

TEST_F(DlgRunTest, ANodeLooksAheadForTheClassesItRequires) {
    DlgNodeText* gate = Node<DlgNodeText>("gate");
    MakeChain("c", {Node<DlgNodeStart>("s"), gate, Node<DlgNodeMarker>("m")});
    // Returns a copy of the names, because the recorder belongs to the context and goes with it at
    // the end of the lambda.
    auto ran = [&] {
        Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
        NameRecorderFactory factory;
        root->AddVisitor(factory);
        RunOnce(root, "s");
        return factory.mpRecorder->mNames;
    };
    // Requires class 4, an exchange, which this chain does not contain. The gate is skipped, and
    // the run goes on to the marker behind it.
    gate->mVisCond.mDownstreamVisCond.SetClass(4, true);
    EXPECT_EQ(ran(), Names({"s", "m"})) << "no exchange ahead: the gate is skipped";
    // Class 4 is still required at this point and still missing. The gate opens all the same, so
    // one of the listed classes ahead is enough.
    gate->mVisCond.mDownstreamVisCond.SetClass(17, true);
    EXPECT_EQ(ran(), Names({"s", "gate", "m"})) << "a marker ahead";
    // A limit of 0 leaves no node to look at, so even the marker right behind the gate is not
    // found. Zero is a real limit here, unlike the -999 used for none.
    gate->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals = 0;
    EXPECT_EQ(ran(), Names({"s", "m"})) << "but not within no node at all";
    // Three runs were made and the gate played in the middle one; being skipped adds nothing to
    // its count.
    EXPECT_EQ(Count("gate"), 1);
}

// Other parts attach objects to a running dialog; the dialog deletes them when it goes.
TEST_F(DlgRunTest, ObjectsAttachedToARunGoWithIt) {
    // The destructor writes through the reference, so the flag has to outlive the object.
    // `deleted` is therefore declared before the instance that owns it.
    struct Attached {
        explicit Attached(bool& deleted) : mrDeleted(deleted) {}
        ~Attached() { mrDeleted = true; }
        bool& mrDeleted;
    };
    MakeChain("c", {Node<DlgNodeStart>("s")});
    bool deleted = false;
    Ptr<DlgInstance> instance(new DlgInstance(Root(DlgContext::eModeLive, &mState), Handle<Dlg>(), ID("s")));
    ASSERT_NE(instance->AddObjData(new Attached(deleted), Symbol("note")), nullptr);
    EXPECT_NE(instance->GetObjData<Attached>(Symbol("note")), nullptr);
    // Drops the one reference to the instance; the attached object goes with it, without a call to
    // remove it.
    instance = nullptr;
    EXPECT_TRUE(deleted);
}

TEST_F(DlgRunTest, ExitLogicAndNotesNodes) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeNotes>("n"), Node<DlgNodeExit>("x"), Node<DlgNodeText>("t")});
    DlgExecutor executor;
    executor.mFlags = 3;
    const int32_t id = executor.RunByNode(Root(DlgContext::eModeLive, &mState), ID("s"), false);
    Ptr<DlgInstance> instance = executor.FindInstance(id);
    // The exit node does not end the run by itself. It queues a stop and keeps waiting, so the run
    // ends only when that request is processed, and "t" behind it is never reached.
    EXPECT_EQ(instance->Update(), DlgInstance::eWaiting) << "the exit node holds the run";
    ASSERT_EQ(instance->GetRequestQueue()->GetCount(), 1);
    EXPECT_EQ(instance->GetRequestQueue()->Front()->mType, DlgRequest::eStop);
    EXPECT_EQ(instance->GetRequestQueue()->Front()->mPriority, 1000);
    EXPECT_EQ(instance->Update(), DlgInstance::eWaiting);
    EXPECT_EQ(instance->GetRequestQueue()->GetCount(), 1) << "pushed once";
    // The executor processes the queued stop and removes the instance, which the two direct
    // updates above could not do.
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(Count("n"), 1);
    EXPECT_EQ(Count("x"), 1);
    EXPECT_EQ(Count("t"), 0) << "the run ended at the exit";

    Ptr<DlgContext> look = Root(DlgContext::eModeEvaluate, &mState);
    // Makes the node instance without a dialog instance around it, to see the exit node alone. In
    // evaluation it keeps running as well but queues no stop, so whoever evaluates must end such a
    // run.
    Ptr<DlgNodeInstance> exit = DlgCreateNodeInstance(mpDlg->FindNode(ID("x")), look, Handle<Dlg>());
    EXPECT_EQ(exit->Update(), DlgNodeInstance::eRunning);
    EXPECT_EQ(look->GetRequestQueue()->GetCount(), 0) << "evaluation runs push nothing";
}

// Jumps back to the start each time it is shown the waiting exit node of an evaluation run: a
// run that never gives control back.
class JumpBackVisitor : public DlgContextVisitor {
public:
    // An exit node in an evaluation run queues nothing itself, so the jump pushed here is what
    // keeps the run going: s, x, jump, s, x and so on.
    void Visit(const Ptr<DlgNodeInstanceExit>& exit) override {
        DlgRequest* jump = exit->PushRequest(DlgRequest::eJump, DlgRequest::ePriorityJump);
        jump->mParams.SetKeyValue<DlgObjID>(Symbol("jump to node id"), ID("s"));
        jump->mParams.SetKeyValue<Handle<Dlg>>(Symbol("jump to node dlg"), mhDlg);
        ++mJumps;
    }
    Handle<Dlg> mhDlg;
    int mJumps = 0;
};
class JumpBackFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override {
        mpVisitor = new JumpBackVisitor();
        // The visitor needs the dialog for its jump parameters and can be reached only once it
        // exists, so the factory carries the handle. It has to be set before AddVisitor is called.
        mpVisitor->mhDlg = mhDlg;
        return Ptr<DlgContextVisitor>(mpVisitor);
    }
    Handle<Dlg> mhDlg;
    JumpBackVisitor* mpVisitor = nullptr;
};

// Covers the limit on passes, not the one on nodes: each pass is short and ends properly at the
// exit node, but the jump asks for another pass in the same frame.
TEST_F(DlgRunTest, TwentyFivePassesInOneFrameEndTheInstance) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeExit>("x")});
    DlgExecutor executor;
    executor.mFlags = 3;
    Ptr<DlgContext> root = Root(DlgContext::eModeEvaluate, &mState);
    JumpBackFactory factory;
    factory.mhDlg = mHandle;
    root->AddVisitor(factory);
    const int32_t id = executor.RunByNode(root, ID("s"), false);
    executor.FindInstance(id)->mOnEnd.AddCallback(new FunctionImpl<void (*)(int)>(&RecordEnd));
    ConsoleCapture console;
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    // Each pass shows the exit node to the visitor once, so the number of jumps equals the number
    // of passes made before the executor gave up.
    EXPECT_EQ(factory.mpVisitor->mJumps, DlgExecutor::kMaxPassesPerFrame) << "one jump per update";
    EXPECT_TRUE(console.Contains("appears to be in an infinite loop"));
    EXPECT_EQ(EndedIDs(), std::vector<int32_t>{id});
}

// A short dialog that jumps into a longer one: the target's chain of nodes that complete at
// once runs to its end in the same frame, however few nodes the jumping dialog has.
TEST_F(DlgRunTest, AJumpIntoALongerDialogRunsItsChainToTheEnd) {
    Handle<Dlg> other;
    other.SetObject(Symbol("other.dlog"));
    Dlg* longer = new Dlg();
    // A second dialog set behind its own handle, as the fixture does for the first. The jump node
    // reaches it through that handle.
    other.GetHandleObjectInfo()->SetHandleObjectPointer(longer);
    DlgFolder* folder = longer->AddFolder(Symbol("g"), ID("g"), false);
    std::vector<DlgNode*> chain;
    for (const char* name : {"o1", "o2", "o3", "o4", "o5", "o6"})
        chain.push_back(AddNode<DlgNodeText>(*longer, name, name));
    AddChild<DlgFolderChild>(*folder, "oc", chain.front());
    DlgNode* previous = nullptr;
    // Each node's mNext gets the id of the node after it. Nothing is set on the last, which ends
    // the chain after o6.
    for (DlgNode* node : chain) {
        if (previous != nullptr)
            previous->mNext.SetID(node->mDlgObjID);
        previous = node;
    }
    longer->RebuildParentIndex();
    auto* jump = Node<DlgNodeJump>("j");
    // The jump names its target node and carries the other dialog's handle, so "o1" is looked up
    // there and not in the dialog that is running.
    jump->mJumpToName = Symbol("o1");
    jump->mhJumpToDlg = other;
    MakeChain("c", {Node<DlgNodeStart>("s"), jump});

    DlgExecutor executor;
    executor.mFlags = 3;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    NameRecorderFactory factory;
    root->AddVisitor(factory);
    const int32_t id = executor.RunByNode(root, ID("s"), false);
    ConsoleCapture console;
    // The jumping dialog has two nodes and the target chain six. The eight steps must not be taken
    // for a loop by a limit that fits the smaller dialog.
    executor.Update();
    EXPECT_FALSE(console.Contains("appears to be in an infinite loop"));
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    EXPECT_EQ(factory.mpRecorder->mNames, Names({"s", "j", "o1", "o2", "o3", "o4", "o5", "o6"}));
    EXPECT_NE(id, -1);
    other.Clear();
}

// Nodes that die off round a cycle: once both have played, the walk past them ends like a
// chain's end, in the same frame.
TEST_F(DlgRunTest, ACycleOfDiedOffNodesEndsTheChain) {
    DlgNodeText* a = Node<DlgNodeText>("a");
    DlgNodeText* b = Node<DlgNodeText>("b");
    a->mVisCond.mbDiesOff = true;
    b->mVisCond.mbDiesOff = true;
    MakeChain("c", {Node<DlgNodeStart>("s"), a, b});
    // The same loop as in the test with the warning, but here both nodes die off. The first lap
    // plays them, and on the second there is nothing left to play.
    b->mNext.SetID(a->mDlgObjID);
    DlgExecutor executor;
    executor.mFlags = 3;
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    root->SetNodeBudget(1000);  // without a cap the walk would end only with the budget
    executor.RunByNode(root, ID("s"), false);
    ConsoleCapture console;
    executor.Update();
    EXPECT_EQ(executor.GetInstanceCount(), 0);
    // Ending here is a normal end of the chain, so no warning is expected, unlike with nodes that
    // keep playing.
    EXPECT_FALSE(console.Contains("appears to be in an infinite loop"));
    EXPECT_EQ(Count("a"), 1);
    EXPECT_EQ(Count("b"), 1);
    // Fewer than 10 of the 1000 may be gone. The three nodes that play and a lap or so past the
    // skipped ones fit into that, while a walk that kept circling would not.
    EXPECT_GT(root->GetNodeBudget(), 990) << "the walk stops after passing the dialog's nodes";
}

}  // namespace dlg_instance_test

namespace dlg_instance_test {

// Tests the two text steps around a visibility script without running one: turning what was typed
// into a script, and judging the text of its result.
TEST(DlgVisibilityScript, TextBecomesAReturnAndNilOrFalseHide) {
    // The blanks around the expression go, "return" is put in front and the line ends in a
    // newline. Text that already contains a return is taken as a full script and stays as it is.
    EXPECT_EQ(DlgVisibilityConditionsOwnerInstance::MakeVisibilityScript(String(" x > 3 \n")), String("return x > 3\n"));
    EXPECT_EQ(DlgVisibilityConditionsOwnerInstance::MakeVisibilityScript(String("local y = 1 return y")),
              String("local y = 1 return y"));
    EXPECT_EQ(DlgVisibilityConditionsOwnerInstance::MakeVisibilityScript(String(" \t")), String());
    // Case does not matter but the whole text must match: "nil " with a blank behind it and
    // "falsey" both count as visible. So does "0", which is a true value in Lua.
    for (const char* hidden : {"nil", "NIL", "false", "FALSE", "False"})
        EXPECT_TRUE(DlgVisibilityConditionsOwnerInstance::ResultMeansInvisible(String(hidden))) << hidden;
    for (const char* shown : {"true", "0", "", "nil ", "falsey"})
        EXPECT_FALSE(DlgVisibilityConditionsOwnerInstance::ResultMeansInvisible(String(shown))) << shown;
}

// A Ptr made where a runtime class is only declared counts like one made where it is defined:
// each kept reference holds the object after the test lets go of its own.
TEST_F(DlgRunTest, ReferencesCountWhereTheClassIsOnlyDeclared) {
    MakeChain("c", {Node<DlgNodeStart>("s"), Node<DlgNodeText>("t")});
    Ptr<DlgContext> root = Root(DlgContext::eModeLive, &mState);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("s")));
    instance->Start();
    // Start already makes the instance of the first node, so there is a node instance to hold
    // although no Update has run.
    Ptr<DlgNodeInstance> node = instance->GetCurrentNodeInstance();
    ASSERT_TRUE(node);
    // Others hold the root too, such as the instance, so the test compares with the count read
    // here and not with a fixed number.
    const int32_t before = root->mRefCount.Get();
    Ptr<DlgContext> keptContext = dlg_runtime_opaque_use::KeepContext(root.Get());
    EXPECT_EQ(root->mRefCount.Get(), before + 1);
    Ptr<DlgInstance> keptInstance = dlg_runtime_opaque_use::KeepInstance(instance.Get());
    Ptr<DlgNodeInstance> keptNode = dlg_runtime_opaque_use::KeepNodeInstance(node.Get());
    // The instance holds its current node as well. It has to let go here, or the node could stay
    // alive through keptInstance and the check would not show that keptNode counts.
    instance->ReleaseCurrentNode();
    node = nullptr;
    instance = nullptr;
    root = nullptr;
    // Still alive (ASan reports a use after free otherwise).
    EXPECT_EQ(keptNode->GetNode(), mpDlg->FindNode(ID("s")));
    EXPECT_EQ(keptInstance->GetState(), DlgInstance::eCreated);
}

}  // namespace dlg_instance_test
