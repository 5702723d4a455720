/*
 * Covers the wait, idle and chore nodes, the visitor overloads for node classes, the cache of
 * visibility scripts and the preloading done by live nodes. Most tests build nodes through the
 * organizer fixture and update an instance directly; others link a chain and run it as a
 * DlgInstance. Waits read a hand-moved clock, so time passes only where a test calls FlowAdvance.
 * The clock sources, idle manager, script cache and recent preloads are static state, which is why
 * tests and TearDown put them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "animation/idles/IdleManager.h"
#include "core/time/Timer.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/runtime/nodes/DlgNodeInstanceChore.h"
#include "dialog/runtime/nodes/DlgNodeInstanceIdle.h"
#include "dialog/runtime/nodes/DlgNodeInstanceWait.h"
#include "dialog/runtime/organizers/DlgNodeInstanceConditional.h"
#include "dialog/runtime/organizers/DlgNodeInstanceJump.h"
#include "dialog/runtime/organizers/DlgNodeInstanceParallel.h"
#include "dialog/runtime/organizers/DlgNodeInstanceSequence.h"
#include "dialog/runtime/organizers/DlgOrganizerTestSupport.h"
#include "resource/handles/AsyncLoadManager.h"
#include "os/threads/ThreadYield.h"
#include "resource/types/PreloadPackageDialog.h"
#include "support/engine/ConsoleCapture.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace dlg_flow_nodes_test {

using namespace dlg_organizer_support;

// Counted in Timer cycles, not seconds; FlowAdvance does the conversion.
uint64_t gFlowNow = 0;
uint64_t FlowClock() { return gFlowNow; }
// A factor of 1 makes scaled seconds equal to clock seconds.
float FlowSceneFactor() { return 1.0f; }
void FlowAdvance(double seconds) { gFlowNow += static_cast<uint64_t>(seconds * Timer::GetCyclesPerSecond()); }

class DlgFlowNodesTest : public DlgOrganizerTest {
protected:
    void SetUp() override {
        DlgOrganizerTest::SetUp();
        gFlowNow = 1000;
        // The sources belong to the class, not to an instance, so they must be in place before a
        // timed wait is created and are reset in TearDown.
        DlgConditionInstanceTime::SetClockSource(&FlowClock);
        DlgConditionInstanceTime::SetSceneFactorSource(&FlowSceneFactor);
    }
    void TearDown() override {
        DlgConditionInstanceTime::SetClockSource(nullptr);
        DlgConditionInstanceTime::SetSceneFactorSource(nullptr);
        IdleManager::Shutdown();
        DlgOrganizerTest::TearDown();
    }
    // Makes a new root context on each call. Tests that need several nodes in the same run create
    // the context themselves and call DlgCreateNodeInstance.
    Ptr<DlgNodeInstance> Instance(DlgNode* node, int32_t mode) {
        return DlgCreateNodeInstance(node, Root(mode), Handle<Dlg>());
    }
};

TEST_F(DlgFlowNodesTest, AWaitHoldsALiveRunForItsScaledSecondsAndEvaluationsPass) {
    auto* none = Node<DlgNodeWait>("none");
    // With no conditions there is nothing to wait for, even in a live run.
    EXPECT_EQ(Instance(none, DlgContext::eModeLive)->Update(), DlgNodeInstance::eComplete);
    auto* timed = Node<DlgNodeWait>("timed");
    auto* time = new DlgConditionTime();
    time->mSeconds = 3.0f;
    timed->AddCondition(time);
    Ptr<DlgNodeInstance> wait = Instance(timed, DlgContext::eModeLive);
    int frames = 0;
    // The bound on frames ends the loop should the wait never finish. Updates at 0, 0.5, 1, 1.5, 2
    // and 2.5 s answer running, which makes six frames; the one at 3 s completes.
    while (wait->Update() == DlgNodeInstance::eRunning && frames < 1000) {
        FlowAdvance(0.5);
        ++frames;
    }
    EXPECT_EQ(frames, 6) << "3 s from the instance's creation";
    // Seven updates of one instance add a single execution.
    EXPECT_EQ(Count("timed"), 1);
    // The clock is not moved from here on, so completing at once shows that evaluations ignore the
    // time condition.
    EXPECT_EQ(Instance(timed, DlgContext::eModeEvaluate)->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(Count("timed"), 1);
    EXPECT_EQ(Instance(timed, DlgContext::eModeEvaluateCounting)->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(Count("timed"), 2);
    Ptr<DlgNodeInstance> halted = Instance(timed, DlgContext::eModeLive);
    halted->mbHaltRequested = true;
    EXPECT_EQ(halted->Update(), DlgNodeInstance::eEndDialog);
    EXPECT_EQ(Count("timed"), 2) << "a halt comes before the conditions";
}

TEST_F(DlgFlowNodesTest, IdleNodesSetTheSlotsOfTheRunsGroup) {
    const Handle<Chore> idle = LongChore("idle.chore", 4.0f);
    const auto idleNode = [&](const char* name, int32_t slot) {
        auto* node = Node<DlgNodeIdle>(name);
        node->mhIdle = idle;
        node->mIdleSlot = slot;
        return node;
    };
    // The two nodes override different things: the first just the time, the second just the style.
    // Each value must take effect without the other.
    DlgNodeIdle* first = idleNode("first", 0);
    first->mOverrideOptionTime = DlgNodeIdle::eOverride;
    first->mTransitionTimeOverride = 1.5f;
    first->mTransitionStyleOverride = IdleInstance::eStyleLinear;  // not applied: the style is not overridden
    DlgNodeIdle* second = idleNode("second", 1);
    second->mOverrideOptionStyle = DlgNodeIdle::eOverride;
    second->mTransitionStyleOverride = IdleInstance::eStyleImmediate;
    // Both nodes share this context because the idle group belongs to the run; separate contexts
    // would give separate groups.
    Ptr<DlgContext> run = Root(DlgContext::eModeLive);
    EXPECT_EQ(DlgCreateNodeInstance(first, run, Handle<Dlg>())->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(DlgCreateNodeInstance(second, run, Handle<Dlg>())->Update(), DlgNodeInstance::eComplete);
    // The group's name is spelled out by hand here, which pins its form: "DlgContext" followed by
    // the run's ID.
    IdleGroup* group = IdleManager::Get()->FindGroup(Symbol(("DlgContext" + std::to_string(run->miUniqueID)).c_str()));
    ASSERT_NE(group, nullptr);
    const Ptr<IdleInstance> slot0 = group->GetIdleInstance(0);
    const Ptr<IdleInstance> slot1 = group->GetIdleInstance(1);
    ASSERT_TRUE(slot0 && slot1);
    ASSERT_EQ(slot0->mStarting.GetSize(), 1) << "a default-style transition fades in";
    // The style set on the first node is ignored, but its time is taken.
    EXPECT_FLOAT_EQ(slot0->mStarting[0]->mFadeDuration, 1.5f);
    EXPECT_TRUE(slot1->mpCurrent) << "an immediate transition plays at once";
    EXPECT_EQ(DlgCreateNodeInstance(first, run, Handle<Dlg>())->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(group->GetIdleInstance(0), slot0) << "the same slot is the same idle instance";
    // Evaluation runs change no idle; mode 3 only counts.
    Ptr<DlgContext> look = Root(DlgContext::eModeEvaluateCounting);
    EXPECT_EQ(DlgCreateNodeInstance(first, look, Handle<Dlg>())->Update(), DlgNodeInstance::eComplete);
    EXPECT_EQ(IdleManager::Get()->FindGroup(look->GetContextSymbol()), nullptr);
    // Two live updates and the counting one; the second node has its own count.
    EXPECT_EQ(Count("first"), 3);
}

TEST_F(DlgFlowNodesTest, ChoreNodesTakeTheirFlagsPriorityAndFadeIn) {
    const Handle<Chore> plain = LongChore("plain.chore", 5.0f);
    const Handle<Chore> faded = LongChore("faded.chore", 5.0f);
    // This flag is on the chore, not the node, and is what gives the second case its fade-in of
    // 0.25.
    faded.GetObject()->mFlags.Set(eChoreBackgroundFade);
    struct Case {
        Handle<Chore> mChore;
        bool mLooping;
        float mFadeIn;
    };
    const Case kCases[] = {{plain, true, 0.0f}, {faded, false, 0.25f}};
    int index = 0;
    for (const Case& test : kCases) {
        auto* node = Node<DlgNodeChore>(("chore" + std::to_string(index++)).c_str());
        node->mChore = test.mChore;
        node->mLooping = test.mLooping;
        // A negative priority reaches the controller unchanged.
        node->mPriority = -3;
        Ptr<DlgNodeInstance> instance = Instance(node, DlgContext::eModeLive);
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning);
        auto* chore = static_cast<DlgNodeInstanceChore*>(instance.Get());
        ASSERT_TRUE(chore->mpController);
        EXPECT_EQ(chore->mpController->GetPriority(), -3);
        EXPECT_EQ(chore->mpController->mFlags.Test(ePlaybackLooping), test.mLooping);
        EXPECT_FLOAT_EQ(chore->mpController->mFadeDuration, test.mFadeIn);
        // Read after the first Update, which has already made its own request, so the completing
        // Update accounts for exactly one more.
        const int32_t preloads = DlgNodeInstance::GetPreloadRequestCount();
        // Ends playback early, so the test need not advance the controllers through 5 s.
        chore->mpController->Finish();
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eComplete);
        EXPECT_EQ(DlgNodeInstance::GetPreloadRequestCount(), preloads + 1) << "every live update preloads";
    }
    // A chore node without a chore completes at once and never gets a controller.
    auto* empty = Node<DlgNodeChore>("empty");
    Ptr<DlgNodeInstance> nothing = Instance(empty, DlgContext::eModeLive);
    EXPECT_EQ(nothing->Update(), DlgNodeInstance::eComplete);
    EXPECT_FALSE(static_cast<DlgNodeInstanceChore*>(nothing.Get())->mpController);
}

// Counts the per-class overloads reached; every other instance goes to VisitNodeInstance.
class FlowOverloadVisitor : public DlgContextVisitor {
public:
    void Visit(const Ptr<DlgNodeInstanceConditional>&) override { mSeen += "conditional "; }
    void Visit(const Ptr<DlgNodeInstanceChore>&) override { mSeen += "chore "; }
    void Visit(const Ptr<DlgNodeInstanceIdle>&) override { mSeen += "idle "; }
    void Visit(const Ptr<DlgNodeInstanceJump>&) override { mSeen += "jump "; }
    void Visit(const Ptr<DlgNodeInstanceSequence>&) override { mSeen += "sequence "; }
    void Visit(const Ptr<DlgNodeInstanceParallel>&) override { mSeen += "parallel "; }
    void Visit(const Ptr<DlgNodeInstanceWait>&) override { mSeen += "wait "; }
    void VisitNodeInstance(const Ptr<DlgNodeInstance>&) override { mSeen += "node "; }
    void VisitChildInstance(const Ptr<DlgChildInstance>&) override { mSeen += "child "; }
    // One word per visit, in order, so a single string comparison checks the overloads, their
    // order and that none is called twice.
    std::string mSeen;
};
class FlowOverloadFactory : public DlgContextVisitorFactory {
public:
    // The returned Ptr holds the visitor. mpVisitor is a plain pointer to the one made last and is
    // valid only while something else keeps that visitor alive.
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(mpVisitor = new FlowOverloadVisitor()); }
    FlowOverloadVisitor* mpVisitor = nullptr;
};

TEST_F(DlgFlowNodesTest, TheSevenNewClassesReachTheirOwnOverloads) {
    auto* cond = Node<DlgNodeConditional>("cond");
    auto* text = Node<DlgNodeText>("text");
    AddChild<DlgConditionalCase>(cond->mCases, "case", text);
    SubChain(ID("case"), {text});
    auto* jump = Node<DlgNodeJump>("jump");
    jump->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
    // No node has this name, so the jump finds no target and the chain goes on after it.
    jump->mJumpToName = Symbol("none");
    auto* sequence = Node<DlgNodeSequence>("seq");
    auto* parallel = Node<DlgNodeParallel>("par");
    // The remaining nodes are left empty, so apart from the parallel node nothing holds the run.
    MakeChain("c", {Node<DlgNodeStart>("s"), cond, Node<DlgNodeChore>("chore"), Node<DlgNodeIdle>("idle"), jump,
                    sequence, parallel, Node<DlgNodeWait>("wait")});
    mpDlg->RebuildParentIndex();
    Ptr<DlgContext> root = Root(DlgContext::eModeLive);
    FlowOverloadFactory factory;
    root->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(root, Handle<Dlg>(), ID("s")));
    instance->Start();
    EXPECT_EQ(instance->Update(), DlgInstance::eWaiting) << "the parallel node answers 2 first";
    EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    // The start node and the case's text node have no overload in this visitor and appear as
    // "node". The word "child" stands for the taken case, visited between the conditional and the
    // node it leads to.
    EXPECT_EQ(factory.mpVisitor->mSeen,
              "node conditional child node chore idle jump sequence parallel wait ");
    // A node instance shows the instance of one of its children on request.
    Ptr<DlgNodeInstance> owner = DlgCreateNodeInstance(cond, root, Handle<Dlg>());
    factory.mpVisitor->mSeen.clear();
    owner->RunChildVisitors(ID("case"));
    // An ID that matches no case visits nothing and adds no word.
    owner->RunChildVisitors(ID("no such case"));
    EXPECT_EQ(factory.mpVisitor->mSeen, "child ");
}

TEST_F(DlgFlowNodesTest, EachScriptTextCompilesOnceUntilAResetDropsIt) {
    auto* first = Node<DlgNodeText>("first");
    auto* second = Node<DlgNodeText>("second");
    auto* broken = Node<DlgNodeText>("broken");
    // The first two texts differ just in the white space around them and share one compilation.
    // The broken text is the second of the two counted below.
    first->mVisCond.mScriptVisCond = "1 < 2";
    second->mVisCond.mScriptVisCond = "  1 < 2\n";
    broken->mVisCond.mScriptVisCond = "1 <";
    MakeChain("c", {Node<DlgNodeStart>("s"), first, second, broken, Node<DlgNodeText>("end")});
    mpDlg->RebuildParentIndex();
    const auto run = [&] {
        Ptr<DlgInstance> instance(new DlgInstance(Root(DlgContext::eModeLive), Handle<Dlg>(), ID("s")));
        instance->Start();
        EXPECT_EQ(instance->Update(), DlgInstance::eFinished);
    };
    const int32_t compiled = DlgVisibilityScripts::GetCompileCount();
    {
        ConsoleCapture console;
        run();
        run();
        EXPECT_EQ(console.GetLineCount(), 1u) << "a text that does not compile is reported once";
    }
    EXPECT_EQ(DlgVisibilityScripts::GetCompileCount(), compiled + 2) << "one per distinct text, over two runs";
    EXPECT_EQ(Count("second"), 2);
    EXPECT_EQ(Count("broken"), 2) << "a failed text counts as visible";
    // Restarting the script system discards its functions, so a compiled one kept from before can
    // no longer be used.
    ScriptManager::Shutdown();
    ScriptManager::Initialize(false, false);
    {
        ConsoleCapture console;
        run();
    }
    // The shared text is compiled again, but the broken one is not: its failure is still
    // remembered, or the count would rise by two.
    EXPECT_EQ(DlgVisibilityScripts::GetCompileCount(), compiled + 3) << "the reset dropped the compiled function";
    // At most kMaxScripts texts are kept; the least recently used goes first.
    for (int i = 0; i < DlgVisibilityScripts::kMaxScripts + 10; ++i)
        EXPECT_TRUE(DlgVisibilityScripts::Run(String("return ") + std::to_string(i).c_str() + " >= 0\n"));
    EXPECT_EQ(DlgVisibilityScripts::GetCachedCount(), DlgVisibilityScripts::kMaxScripts);
    const int32_t before = DlgVisibilityScripts::GetCompileCount();
    // The loop ends at kMaxScripts + 9, which is 521 for a limit of 512. A different limit needs a
    // different number here.
    EXPECT_TRUE(DlgVisibilityScripts::Run(String("return 521 >= 0\n")));
    EXPECT_EQ(DlgVisibilityScripts::GetCompileCount(), before) << "a recent text is still kept";
    // Text 0 was the first of the loop and has not been used since, so it is among those dropped
    // and has to compile again.
    EXPECT_TRUE(DlgVisibilityScripts::Run(String("return 0 >= 0\n")));
    EXPECT_EQ(DlgVisibilityScripts::GetCompileCount(), before + 1) << "the oldest was dropped";
    EXPECT_FALSE(DlgVisibilityScripts::Run(String("return nil, 'FALSE'\n")));
}

TEST_F(DlgFlowNodesTest, LiveRunsPreloadTheListedResourcesAndEvaluationsNone) {
    ConsoleCapture console;  // the resources listed do not exist
    ASSERT_TRUE(AsyncLoadManager::Initialize());
    // Recent preloads are remembered across tests. Clearing them here and at the end keeps an
    // earlier request from hiding this one, and this one from hiding a later one.
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
    auto* data = new PreloadPackage::RuntimeDataDialog();
    PreloadPackage::RuntimeDataDialog::DlgObjIdAndResourceVector chain;
    // Must equal the ID of the chore node below, since a node's resources are listed under its ID.
    chain.mID = ID("talk");
    const uint64_t setType = GetTypeDescription<PropertySet>()->GetTypeNameSymbol().GetCRC();
    // The two times lie on either side of the 5 s set on the node: 0 is within it, 20 is past it.
    for (const auto& [name, seen] : {std::pair<const char*, float>{"pre/a.prop", 0.0f}, {"pre/b.prop", 20.0f}}) {
        chain.mVector.AddElement(PreloadPackage::RuntimeDataDialog::DialogResourceInfo{
            PreloadPackage::ResourceKey{Symbol(name), setType}, PreloadPackage::ResourceSeenTimes(seen)});
    }
    data->mDialogResourceVectors.AddElement(chain);
    // The object is put in the cache under the name that GetPreloadDataName gives for "org.dlog",
    // so the handle set below resolves to it without a file.
    HandleBase dataHandle = HandleObjectCache::Get()->AddGeneratedObject(
        data, GetTypeDescription<PreloadPackage::RuntimeDataDialog>(), Symbol("org.dlog.preloadpackagertd"), false);
    mpDlg->mhPreloadData.SetObject(ResourceAddress(mpDlg->GetPreloadDataName()),
                                   GetTypeDescription<PreloadPackage::RuntimeDataDialog>());
    auto* talk = Node<DlgNodeChore>("talk");
    talk->mDlgObjectProps.GetPropertySet(1)->SetKeyValue<float>(Symbol("Preload - Seconds of Content"), 5.0f);
    // The resources cannot load, so the sign of a request is that the name now exists in the
    // handle cache.
    const auto asked = [](const char* name) { return HandleObjectCache::Get()->Exists(ResourceAddress(Symbol(name))); };
    // Has to come before the live run: once a name is in the cache, this check could no longer
    // tell who asked for it.
    Instance(talk, DlgContext::eModeEvaluate)->Update();
    EXPECT_FALSE(asked("pre/a.prop")) << "an evaluation run preloads nothing";
    Instance(talk, DlgContext::eModeLive)->Update();
    // The request is not made within Update, so the test polls, sleeping 1 ms at a time for up to
    // 20000 tries.
    for (int i = 0; i < 20000 && !asked("pre/a.prop"); ++i)
        SleepMilliseconds(1);
    EXPECT_TRUE(asked("pre/a.prop"));
    EXPECT_FALSE(asked("pre/b.prop")) << "past the node's 5 s of content";
    // Lets the queue empty and then handles the finished loads before the manager is shut down.
    for (int i = 0; i < 20000 && AsyncLoadManager::Get()->GetQueuedCount() > 0; ++i)
        SleepMilliseconds(1);
    AsyncLoadManager::Get()->ProcessCompletedLoads();
    AsyncLoadManager::Shutdown();
    PreloadPackage::RuntimeDataDialog::ClearRecentPreloads();
}

}  // namespace dlg_flow_nodes_test
