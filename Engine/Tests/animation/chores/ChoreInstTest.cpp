#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixerBase.h"
#include "animation/mixers/BlockingValue.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "core/callbacks/FunctionBase.h"
#include "engine/GameEngine.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/SingleValue.h"
#include "scene/world/LocationInfo.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "animation/chores/ClipResourceFilter.h"
#include "core/text/KeySymbols.h"
#include "core/eventlog/EventLog.h"
#include "core/eventlog/EventLoggerEvent.h"
#include "scene/world/contents/CameraLayer.h"
#include "scene/world/SceneInstData.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/ConsoleCapture.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/MetaLifecycles.h"
#include "animation/paths/CompressedPathBlockingValue.h"
#include "animation/walking/WalkAnimator.h"
#include "animation/navigation/NavCam.h"
#include "engine/GameEngine.h"
#include "animation/blending/BlendGraphInst.h"

namespace chore_inst_test {

// An object on an agent's node that records the preload requests (operation 54) it gets.
struct PreloadProbe {
    static inline std::vector<float> sDelays;
    static int Preload(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        sDelays.push_back(pUserData != nullptr ? *static_cast<const float*>(pUserData) : -1.0f);
        return eMetaOp_Succeed;
    }
};

}  // namespace chore_inst_test

KV_META_TYPE_NAME(chore_inst_test::PreloadProbe, "struct ChoreInstTestPreloadProbe")
template <>
struct MetaTypeDescriptor<chore_inst_test::PreloadProbe> {
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[1];
        desc->mpLifecycle = &MetaStandardLifecycle<chore_inst_test::PreloadProbe>::kTable;
        MetaAddOperation(desc, sOps[0], eMetaOperation_Preload, &chore_inst_test::PreloadProbe::Preload);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<chore_inst_test::PreloadProbe>(&Describe); }
};

namespace chore_inst_test {

// A scene "beach" with its scene agent, a crab whose "Glow" is 0 and the sound interface
// agent of the scene; chores built by hand are played on its agents.
class ChoreInstTest : public BeachSceneTest {
protected:
    void SetUp() override {
        BeachSceneTest::SetUp();
        CachedSet("module_scene.prop");
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "beach", {"module_scene.prop"});
            AddRecord(beach, "crab", {})->mAgentSceneProps.SetKeyValue(Symbol("Glow"), 0.0f);
            AddRecord(beach, "audio_sfx_interface_beach", {});
        });
        ASSERT_NE(Find("crab"), nullptr);
    }
    void TearDown() override {
        Chore::SetDefaultAgentRemap(Map<String, String>());
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
        for (Chore* chore : mChores)
            delete chore;  // chores and their agents point at each other: deleted by their owner
    }
    static void AddConstant(Animation& animation, const char* name, float value, int kind) {
        auto* constant = new SingleValue<float>(value);
        constant->mName = Symbol(name);
        constant->SetType(kind);
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(constant));
    }
    // A chore of `agents`; the first gets a resource animating "Glow" to 1 with the given
    // control curves (negative: none).
    Chore* MakeChore(std::initializer_list<const char*> agents, float contribution = -1.0f, float additive = -1.0f) {
        auto* chore = new Chore();
        mChores.push_back(chore);
        chore->mName = "dance";
        chore->mLength = 4.0f;
        for (const char* name : agents)
            chore->AddAgent(name);
        const int index = chore->AddResource(Symbol("glow"), nullptr, eAddResource_AgentResource);
        Ptr<ChoreResource> resource = chore->GetResource(index);
        resource->mResLength = 4.0f;
        Animation& control = resource->GetControlAnimation();
        AddConstant(control, "Glow", 1.0f, eValueKind_Property);
        if (contribution >= 0.0f)
            AddConstant(control, "contribution", contribution, eValueKind_Contribution);
        if (additive >= 0.0f)
            AddConstant(control, "additive", additive, eValueKind_None);
        chore->GetAgent(0)->AddResourceIndex(index);
        return chore;
    }
    // A chore of one agent `agent` with a resource animating "Glow" to 1, kept by the resource
    // cache under `name` so that other chores can name it as a resource.
    static Chore* MakeCachedChore(const char* name, const char* agent) {
        auto* chore = new Chore();
        chore->mName = name;
        chore->mLength = 4.0f;
        chore->AddAgent(agent);
        const int index = chore->AddResource(Symbol("glow"), nullptr, eAddResource_AgentResource);
        chore->GetResource(index)->mResLength = 4.0f;
        AddConstant(chore->GetResource(index)->GetControlAnimation(), "Glow", 1.0f, eValueKind_Property);
        chore->GetAgent(0)->AddResourceIndex(index);
        HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol(name), false);
        return chore;
    }
    // Gives the first agent of `outer` a resource that plays the cached chore `name`.
    static Ptr<ChoreResource> AddChoreResource(Chore& outer, const char* name) {
        const int index = outer.AddResource(Symbol(name), GetTypeDescription<Chore>(), 0);
        outer.GetAgent(0)->AddResourceIndex(index);
        Ptr<ChoreResource> resource = outer.GetResource(index);
        resource->mResLength = 4.0f;
        // The default curves have no keys (time and contribution 0): played at full weight
        // on the chore's clock instead.
        resource->GetControlAnimation().ClearValues();
        return resource;
    }
    // The resource controller of `agent` that plays a nested chore instance, if any (the
    // controller owns the instance).
    static Ptr<PlaybackController> NestedController(ChoreAgentInst& agent) {
        for (const Ptr<PlaybackController>& resource : agent.mFollowingControllers)
            if (resource->GetObjData<ChoreInst>(Symbol()) != nullptr)
                return resource;
        return Ptr<PlaybackController>();
    }
    // Plays the chore step and the crab's property update once.
    void Step() {
        ChoreInst::UpdateAll();
        if (AnimationManager* manager = AnimationManager::Find(Find("crab")->GetNode()))
            manager->Update(eUpdateProperties);
    }
    std::vector<Chore*> mChores;
    float Glow() { return *Find("crab")->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Glow")); }
};

TEST_F(ChoreInstTest, AgentsAreBoundThroughRemapsAndSpecialNames) {
    struct Case {
        const char* choreAgent;
        const char* remapTo;  // null: no remap
        const char* bound;    // null: no agent instance
        int traceLevel;       // the console line of a remap (3) or a substitute (2); -1: none
        const char* trace;
    };
    const Case cases[] = {
        {"crab", nullptr, "crab", -1, nullptr},
        {"lobster", "crab", "crab", 3, "agent lobster played by crab"},
        {"crab", "__skip", nullptr, 3, "agent crab played by __skip"},
        {"__skip", nullptr, nullptr, -1, nullptr},
        {"nobody", nullptr, nullptr, -1, nullptr},
        {"harbour.scene", nullptr, "beach", 2, "agent harbour.scene played by beach"},  // the bottom scene's scene agent
        {"audio_sfx_interface_", nullptr, "audio_sfx_interface_beach", 2,
         "agent audio_sfx_interface_ played by audio_sfx_interface_beach"},
        {"audio_sfx_interface_x", nullptr, "audio_sfx_interface_beach", 2,
         "agent audio_sfx_interface_x played by audio_sfx_interface_beach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choreAgent);
        Chore* chore(MakeChore({c.choreAgent}));
        Map<String, String> remap;
        if (c.remapTo != nullptr)
            remap[c.choreAgent] = c.remapTo;
        Ptr<PlaybackController> controller(new PlaybackController());
        ConsoleCapture console;
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, &remap, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        const std::vector<ConsoleCapture::Line> lines = console.GetLines();
        if (c.trace == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].mText.find(c.trace), std::string::npos) << lines[0].mText;
            EXPECT_EQ(lines[0].mLevel, c.traceLevel);
            EXPECT_FALSE(lines[0].mbHasChannel);
        }
        if (c.bound == nullptr) {
            EXPECT_TRUE(instance->GetAgentInsts().empty());
        } else {
            ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
            ASSERT_NE(instance->GetAgentInsts()[0]->GetAgent(), nullptr);
            EXPECT_EQ(instance->GetAgentInsts()[0]->GetAgent()->GetName(), String(c.bound));
            EXPECT_EQ(instance->RemapAgentName(c.choreAgent, false), String(c.bound));
            EXPECT_EQ(instance->FindAgentInstByName(Symbol(c.choreAgent)), instance->GetAgentInsts()[0]);
        }
        controller->Stop();
    }
}

// Binding an agent asks every object on its node to preload, at once; a chore agent played
// without an agent asks nothing.
TEST_F(ChoreInstTest, BoundAgentsPreloadTheObjectsOnTheirNodes) {
    GetTypeDescription<PreloadProbe>();
    ASSERT_NE(Find("crab")->GetNode()->AddObjData(new PreloadProbe(), Symbol("probe")), nullptr);
    PreloadProbe::sDelays.clear();
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(MakeChore({"crab"}), nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll),
              nullptr);
    EXPECT_EQ(PreloadProbe::sDelays, std::vector<float>{0.0f});
    controller->Stop();
    Ptr<PlaybackController> unbound(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(MakeChore({"nobody"}), nullptr, 5, nullptr, unbound.Get(), true, true, eApplyAll),
              nullptr);
    EXPECT_EQ(PreloadProbe::sDelays.size(), 1u);
    unbound->Stop();
    EXPECT_TRUE(Find("crab")->GetNode()->RemoveObjData<PreloadProbe>(Symbol("probe")));
}

// A playing instance locks its chore's record, so the cache cannot unload the chore under it;
// the lock goes with the instance.
TEST_F(ChoreInstTest, PlayingInstancesLockTheirChore) {
    Chore* chore = MakeCachedChore("locked_dance", "crab");
    HandleObjectInfo* record = chore->GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);
    const int before = record->GetLockCount();
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    EXPECT_EQ(record->GetLockCount(), before + 1);
    EXPECT_FALSE(HandleObjectCache::Get()->UnloadInfo(record));
    controller->Stop();
    EXPECT_TRUE(controller->RemoveObjData<ChoreInst>(Symbol()));  // as when the controller goes
    EXPECT_EQ(record->GetLockCount(), before);
}

TEST_F(ChoreInstTest, ControllersTakeTheChoresNameLengthPriorityAndEndPause) {
    Chore* chore(MakeChore({"crab"}));
    chore->mFlags.Set(eChoreEndPause);
    Ptr<PlaybackController> controller(new PlaybackController());
    const int32_t before = ChoreInst::GetInstanceCount();
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 7, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(controller->GetObjData<ChoreInst>(Symbol()), instance);
    EXPECT_EQ(controller->GetName(), Symbol("dance"));
    EXPECT_EQ(controller->GetPriority(), 7);
    EXPECT_FLOAT_EQ(controller->GetLength(), 4.0f);
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackEndPause));
    EXPECT_EQ(ChoreInst::GetInstanceCount(), before + 1);
    // Without end pause the flag is cleared, even when the caller had set it.
    chore->mFlags.Clear(eChoreEndPause);
    Ptr<PlaybackController> other(new PlaybackController());
    other->mFlags.Set(ePlaybackEndPause);
    ChoreInst::Create(chore, nullptr, 7, nullptr, other.Get(), false, true, eApplyAll);
    EXPECT_FALSE(other->mFlags.Test(ePlaybackEndPause));
    // Stopping takes the instance out of the list at once; it lives on with its controller.
    controller->Stop();
    other->Stop();
    EXPECT_EQ(ChoreInst::GetInstanceCount(), before);
    EXPECT_EQ(controller->GetObjData<ChoreInst>(Symbol()), instance);
    EXPECT_EQ(instance->GetController(), nullptr);
}

// A chore's controller runs on its agents' scene clock: "Scene Time Scale" scales its time,
// an inactive scene holds it, and an owner the caller gave stays.
TEST_F(ChoreInstTest, ControllersRunOnTheirScenesClock) {
    Chore* chore(MakeChore({"crab"}));
    Scene* beach = Find("crab")->GetScene();
    ASSERT_NE(beach, nullptr);
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    EXPECT_EQ(controller->GetRootOwnerObject(), beach);
    controller->Play();
    PlaybackController::UpdateAll(1.0f, 1.0f);  // the first step only starts it
    beach->OnTimeScaleChanged(0.5f);  // what a "Scene Time Scale" key change does
    ASSERT_TRUE(beach->mbActive);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 0.5f);
    beach->mbActive = false;
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 0.5f);
    beach->mbActive = true;
    beach->mTimeScale = 1.0f;
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 1.5f);

    struct Owner : PlaybackClockOwner {
        float GetPlaybackTimeFactor() const override { return 2.0f; }
    } own;
    Ptr<PlaybackController> owned(new PlaybackController());
    owned->SetRootOwnerObject(&own);
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, owned.Get(), false, true, eApplyAll), nullptr);
    EXPECT_EQ(owned->GetRootOwnerObject(), &own);
    controller->Stop();
    owned->Stop();
}

TEST_F(ChoreInstTest, ResourcesDriveTheAgentsPropertiesThroughTheirCurves) {
    Chore* chore(MakeChore({"crab"}, 0.5f, 0.25f));
    Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
    ChoreAgentInst& agent = *instance->GetAgentInsts()[0];
    // One mixer for "Glow"; the control curves steer the resource controller, not the agent.
    ASSERT_EQ(agent.GetAnimation().mValues.GetSize(), 1);
    EXPECT_EQ(agent.GetAnimation().mValues[0]->mName, Symbol("Glow"));
    ASSERT_EQ(agent.mContributionSyncValues.size(), 1u);
    ASSERT_EQ(agent.mAdditiveSyncValues.size(), 1u);
    PlaybackController& resource = *agent.mContributionSyncValues[0].mpController;
    EXPECT_FLOAT_EQ(resource.GetContribution(), 0.5f);
    EXPECT_FLOAT_EQ(resource.GetAdditiveMix(), 0.75f);
    EXPECT_TRUE(resource.mFlags.Test(ePlaybackFollowParentTime));  // no "time" curve

    controller->Play();
    AnimationManager* manager = AnimationManager::Find(Find("crab")->GetNode());
    ASSERT_NE(manager, nullptr);
    Frame();
    ChoreInst::UpdateAll();
    manager->Update(eUpdateProperties);
    EXPECT_GT(Glow(), 0.0f);
    EXPECT_LT(Glow(), 1.0f);
    controller->Stop();
    EXPECT_TRUE(manager->mRuntimeValues.empty());
}

// What an agent instance collects: a chore agent flagged 0x1 takes no mover or attachment
// data, a resource flagged 0x20000 brings its "absoluteNode" as "relativeNode", and two
// resources animating one key share its mixer, each under its own controller.
TEST_F(ChoreInstTest, AgentInstancesCollectByTheirChoreAgentsAndResourcesFlags) {
    struct Case {
        int choreAgentFlags;
        int resourceFlags;
        std::vector<const char*> names;  // of the values collected, in order
    };
    const Case cases[] = {
        {0, 0, {"Glow", "absoluteNode", "Latch"}},
        {0x1, 0, {"Glow"}},
        {0, 0x20000, {"Glow", "relativeNode", "Latch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choreAgentFlags << " " << c.resourceFlags);
        Chore* chore = MakeChore({"crab"});
        chore->GetAgent(0)->mFlags.Set(c.choreAgentFlags);
        ChoreResource& first = *chore->GetResource(0);
        first.mFlags.Set(c.resourceFlags);
        AddConstant(first.GetControlAnimation(), "absoluteNode", 1.0f, eValueKind_PathMover);
        AddConstant(first.GetControlAnimation(), "Latch", 1.0f, eValueKind_Property);
        first.GetControlAnimation().mValues[first.GetControlAnimation().mValues.GetSize() - 1]->mFlags |= 0x400000;
        const int index = chore->AddResource(Symbol("glow again"), nullptr, eAddResource_AgentResource);
        chore->GetResource(index)->mResLength = 4.0f;
        AddConstant(chore->GetResource(index)->GetControlAnimation(), "Glow", 0.5f, eValueKind_Property);
        chore->GetAgent(0)->AddResourceIndex(index);
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance =
            ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyProperties);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
        Animation& collected = instance->GetAgentInsts()[0]->GetAnimation();
        ASSERT_EQ(collected.mValues.GetSize(), static_cast<int32_t>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(collected.mValues[static_cast<int32_t>(i)]->mName, Symbol(c.names[i])) << c.names[i];
        AnimationMixerBase* glow = collected.mValues[0]->QueryMixer();
        ASSERT_NE(glow, nullptr);
        std::vector<PlaybackController*> controllers;
        for (const AnimationMixerValueList* list : {&glow->mActiveValues, &glow->mInactiveValues})
            for (AnimationMixerValueInfo* entry = list->mpHead; entry != nullptr; entry = entry->mpNext)
                controllers.push_back(entry->mpController.Get());
        ASSERT_EQ(controllers.size(), 2u);
        EXPECT_NE(controllers[0], controllers[1]);
        controller->Stop();
    }
}

// A stored control curve of another type than float steers nothing: it is reported and the
// resource plays as without it (a "time" of another type: on the chore's clock).
TEST_F(ChoreInstTest, ControlCurvesOfAnotherTypeAreIgnored) {
    for (const char* name : {"time", "contribution", "additive"}) {
        SCOPED_TRACE(name);
        Chore* chore(MakeChore({"crab"}));
        auto* odd = new SingleValue<Transform>(Transform(Quaternion::kIdentity, Vector3(1, 2, 3)));
        odd->mName = Symbol(name);
        chore->GetResource(0)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(odd));
        Ptr<PlaybackController> controller(new PlaybackController());
        ConsoleCapture console;
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(console.CountContaining("is not a float curve"), 1);
        EXPECT_TRUE(console.FindBareNumber().empty());
        ChoreAgentInst& agent = *instance->GetAgentInsts()[0];
        EXPECT_TRUE(agent.mTimeSyncValues.empty());
        EXPECT_TRUE(agent.mContributionSyncValues.empty());
        EXPECT_TRUE(agent.mAdditiveSyncValues.empty());
        EXPECT_EQ(agent.mFollowingControllers.size(), 1u);
        controller->Play();
        Frame();
        Step();
        EXPECT_FLOAT_EQ(Glow(), 1.0f);
        controller->Stop();
    }
}

// What the chore code writes into the event log, as "group=symbol" texts: the items of each
// ended event, and of the open event at each item of severity 20 or more.
class ChoreEventRecorder : public EventLog {
public:
    static std::vector<std::string> Items(const EventLoggerEvent& event) {
        std::vector<std::string> items;
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext)
            for (const EventDataItem* item = group->mpFirstItem; item != nullptr; item = item->mpNext) {
                std::string text = group->mName.AsCString();
                text += "=";
                text += item->AsSymbol().AsCString();
                items.push_back(text);
            }
        return items;
    }
    int32_t OnEventData(EventLoggerEvent& event, EventDataItem&) override {
        mOpen.push_back(Items(event));
        return 1;
    }
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        mEnded.push_back(Items(event));
        return 1;
    }
    std::vector<std::vector<std::string>> mOpen;
    std::vector<std::vector<std::string>> mEnded;
};

// During a traced write: an item that the log sees at once, with the event it lands in.
class TracedWriteProbe : public FunctionBase {
public:
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void*, MetaClassDescription*) override {
        ++*mpCalls;
        EventLog_AddSymbolData(Symbol("Probe"), Symbol("write"), 20, eDataAppend);
    }
    int* mpCalls = nullptr;
};

std::string Sym(const char* text) { return Symbol(text).AsCString(); }
std::string Item(const char* group, const char* value) { return Sym(group) + "=" + Sym(value); }

// A chore's creation adds "Create Chore" with the chore given to the current event (and opens
// none). With the manager's trace on, each value write is an event of its own naming the agent
// and the controllers that make the value; with it off, a write opens no event.
TEST_F(ChoreInstTest, CreationAndTracedWritesReachTheEventLog) {
    const bool ownRegistry = !EventLog_IsActive();
    EventLog_Initialize();
    auto log = std::make_unique<ChoreEventRecorder>();
    Chore* chore(MakeChore({"crab"}, 0.5f, 0.25f));
    chore->mName = String("crab_traced.chore");
    Ptr<PlaybackController> controller(new PlaybackController());
    EXPECT_FALSE(EventLog_HasCurrentEvent());
    EventLog_BeginEvent(__FILE__, __LINE__);
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    EventLog_EndEvent();
    ASSERT_EQ(log->mEnded.size(), 1u);
    const std::vector<std::string>& created = log->mEnded[0];
    EXPECT_EQ(std::count(created.begin(), created.end(), Item("Create Chore", "crab_traced.chore")), 1);

    PropertySet* runtime = Find("crab")->GetRuntimeProperties();
    runtime->mPropertyFlags.Set(eImmediateCallbacks);
    int writes = 0;
    auto* probe = new TracedWriteProbe();
    probe->mpCalls = &writes;
    ASSERT_TRUE(runtime->AddKeyCallback(Symbol("Glow"), probe));
    controller->Play();
    AnimationManager* manager = AnimationManager::Find(Find("crab")->GetNode());
    ASSERT_NE(manager, nullptr);
    Frame();
    ChoreInst::UpdateAll();
    manager->Update(eUpdateProperties);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(log->mOpen.empty()) << "untraced: the write opens no event";

    manager->mbTrace = true;
    Frame();
    ChoreInst::UpdateAll();
    manager->Update(eUpdateProperties);
    EXPECT_EQ(writes, 2);
    ASSERT_EQ(log->mOpen.size(), 1u);
    const std::vector<std::string>& traced = log->mOpen[0];
    // The agent, the controllers that make the value (until their contributions reach the
    // whole) and the probe's own item: nothing else.
    EXPECT_EQ(std::count(traced.begin(), traced.end(), Item("Agent", "crab")), 1);
    EXPECT_EQ(std::count(traced.begin(), traced.end(), Item("Probe", "write")), 1);
    const std::string controllerItem = Sym("Controller") + "=";
    const auto controllers = std::count_if(traced.begin(), traced.end(), [&](const std::string& item) {
        return item.rfind(controllerItem, 0) == 0;
    });
    EXPECT_GE(controllers, 1);
    EXPECT_EQ(static_cast<size_t>(controllers) + 2, traced.size());
    manager->mbTrace = false;
    controller->Stop();
    log.reset();
    if (ownRegistry)
        EventLog_Shutdown();
}

// A resource without a "time" curve is evaluated at the chore's time: a curve keyed from 0 to
// 4 over 4 seconds gives the time itself, also while the chore is paused and set by hand.
TEST_F(ChoreInstTest, CurvesOfResourcesWithoutATimeCurveFollowTheChoresTime) {
    auto* chore = new Chore();
    mChores.push_back(chore);
    chore->mName = "rise";
    chore->mLength = 4.0f;
    chore->AddAgent("crab");
    const int index = chore->AddResource(Symbol("rise"), nullptr, eAddResource_AgentResource);
    Ptr<ChoreResource> resource = chore->GetResource(index);
    resource->mResLength = 4.0f;
    auto* curve = new KeyframedValue<float>();
    curve->mName = Symbol("Glow");
    curve->SetType(eValueKind_Property);
    curve->AddSample(0.0f, 0.0f, 0);
    curve->AddSample(4.0f, 4.0f, 0);
    resource->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(curve));
    chore->GetAgent(0)->AddResourceIndex(index);
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    controller->PlayPaused();
    AnimationManager* manager = AnimationManager::Find(Find("crab")->GetNode());
    ASSERT_NE(manager, nullptr);
    for (float time : {1.0f, 2.5f, 0.5f}) {
        SCOPED_TRACE(time);
        controller->SetTime(time);
        ChoreInst::UpdateAll();
        manager->Update(eUpdateProperties);
        EXPECT_FLOAT_EQ(Glow(), time);
    }
    controller->Stop();
}

TEST_F(ChoreInstTest, ChoreAgentsAttachWhileTheChorePlays) {
    Agent* crab = Find("crab");
    Agent* rock = Find("audio_sfx_interface_beach");
    rock->GetNode()->SetLocalTransform(Transform(Quaternion(), Vector3(10, 0, 0)));
    PropertySet* sceneProps = crab->GetSceneProperties().GetObject();
    ASSERT_NE(sceneProps, nullptr);
    struct Case {
        bool leaveAttached;
        bool scenePlaced;  // the scene places the crab, unattached
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.leaveAttached << " " << c.scenePlaced);
        const bool leaveAttached = c.leaveAttached;
        if (c.scenePlaced)
            sceneProps->SetKeyValue(Symbol("Scene: Location Info"), LocationInfo());
        else
            sceneProps->RemoveKey(Symbol("Scene: Location Info"));
        crab->SetAttachment(nullptr, false);
        Chore* chore = MakeChore({"crab"});
        ChoreAgent::Attachment& attachment = chore->GetAgent(0)->mAttachment;
        attachment.mbDoAttach = true;
        attachment.mAttachTo = "audio_sfx_interface_beach";
        attachment.mbAttachPreserveWorldPos = false;
        attachment.mAttachPos = Vector3(0, 1, 0);
        attachment.mbLeaveAttachedWhenComplete = leaveAttached;
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        controller->Play();
        EXPECT_EQ(crab->GetNode()->GetParent(), rock->GetNode());
        EXPECT_EQ(crab->GetWorldPos(), Vector3(10, 1, 0));
        controller->Stop();
        EXPECT_EQ(crab->GetNode()->GetParent() == rock->GetNode(), leaveAttached);
        EXPECT_EQ(crab->GetWorldPos(), Vector3(10, 1, 0));  // it stays where it stands
        // Detached where the scene places it unattached, the chore's runtime location goes and
        // the scene's shows again; else an unattached location where it stands takes its place.
        EXPECT_EQ(crab->GetRuntimeProperties()->HasKey(Symbol("Scene: Location Info"), false),
                  leaveAttached || !c.scenePlaced);
    }
}

// A "contribution" curve that stops another controller (a script callback could) when it is
// evaluated during the chore step.
class StoppingCurve : public SingleValue<float> {
public:
    StoppingCurve() : SingleValue<float>(1.0f) {}
    void ComputeValue(void* pOut, PlaybackController* controller, float time, const float* contribution) override {
        if (mpVictim != nullptr && !mpVictim->IsStopped())
            mpVictim->Stop();
        SingleValue<float>::ComputeValue(pOut, controller, time, contribution);
    }
    PlaybackController* mpVictim = nullptr;
};

TEST_F(ChoreInstTest, TheChoreStepSurvivesChoresStoppedDuringIt) {
    Chore* first = MakeChore({"crab"});
    auto* curve = new StoppingCurve();
    curve->mName = Symbol("contribution");
    curve->SetType(eValueKind_Contribution);
    first->GetResource(0)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(curve));
    Chore* second = MakeChore({"crab"});
    Ptr<PlaybackController> a(new PlaybackController());
    Ptr<PlaybackController> b(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(first, nullptr, 5, nullptr, a.Get(), false, true, eApplyAll), nullptr);
    ASSERT_NE(ChoreInst::Create(second, nullptr, 5, nullptr, b.Get(), false, true, eApplyAll), nullptr);
    a->Play();
    b->Play();
    curve->mpVictim = b.Get();
    const int32_t before = ChoreInst::GetInstanceCount();
    ChoreInst::UpdateAll();  // a's step stops b, whose instance leaves the list mid-walk
    EXPECT_TRUE(b->IsStopped());
    EXPECT_EQ(ChoreInst::GetInstanceCount(), before - 1);
    ChoreInst::UpdateAll();
    a->Stop();
}

TEST_F(ChoreInstTest, LocationKeysFollowTheAgentRemap) {
    Chore* chore = MakeChore({"crab", "rockAgent"});
    auto* keys = new KeyframedValue<LocationInfo>();
    keys->mName = Symbol("Scene: Location Info");
    keys->mFlags |= 0x400000;
    keys->SetType(eValueKind_Property);
    LocationInfo onRock;
    onRock.mAttachmentAgent = "rockAgent";
    keys->AddSample(0.0f, onRock, 0);
    chore->GetResource(0)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(keys));
    Map<String, String> remap;
    remap["rockAgent"] = "audio_sfx_interface_beach";
    Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, &remap, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->RemapAgentName("rockAgent", true), String("audio_sfx_interface_beach"));
    AnimationValueInterfaceBase* mixer = instance->GetAgentInsts()[0]->GetAnimation().FindAnimatedValue(
        Symbol("Scene: Location Info"), nullptr, 0, 0);
    ASSERT_NE(mixer, nullptr);
    AnimationMixerValueInfo* entry = mixer->QueryMixer()->mInactiveValues.mpHead;
    ASSERT_NE(entry, nullptr);
    auto* handed = dynamic_cast<KeyframedValue<LocationInfo>*>(entry->mpValue);
    ASSERT_NE(handed, nullptr);
    EXPECT_NE(handed, keys);  // a copy: the chore's own keys stay as authored
    EXPECT_EQ(handed->mSamples[0].mValue.mAttachmentAgent, String("audio_sfx_interface_beach"));
    EXPECT_EQ(keys->mSamples[0].mValue.mAttachmentAgent, String("rockAgent"));
    controller->Stop();
}

// An "absoluteNode" with blocking data authored for it is wrapped in a blocking value, also on
// an attached chore agent, unless "Legacy- Enable Targeted Blocking on Attachments" is false.
TEST_F(ChoreInstTest, AbsoluteNodesOfAttachedAgentsAreBlockedUnlessTheLegacyPreferenceIsOff) {
    const Symbol prefsName("prefs.prop");
    auto* preferences = new PropertySet();
    *GameEngine::GetPreferences() = Handle<PropertySet>(
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(preferences, GetTypeDescription<PropertySet>(), true, &prefsName));
    struct Case {
        const char* preference;  // null: no key
        bool attach;
        bool blocked;
    };
    for (const Case& c : {Case{nullptr, true, true}, Case{"true", true, true}, Case{"false", true, false},
                          Case{"false", false, true}}) {
        SCOPED_TRACE(testing::Message() << (c.preference != nullptr ? c.preference : "none") << " attach " << c.attach);
        const Symbol key("Legacy- Enable Targeted Blocking on Attachments");
        preferences->RemoveKey(key);
        if (c.preference != nullptr)
            preferences->SetKeyValue(key, std::string(c.preference) == "true");
        Chore* chore = MakeChore({"crab"});
        ChoreAgent& crab = *chore->GetAgent(0);
        crab.mAttachment.mbDoAttach = c.attach;
        crab.mAttachment.mAttachTo = "audio_sfx_interface_beach";
        Animation& control = chore->GetResource(0)->GetControlAnimation();
        for (int kind : {eValueKind_PathMover, eValueKind_AbsoluteNode}) {
            auto* node = new SingleValue<Transform>(Transform(Quaternion(), Vector3(1, 0, 0)));
            node->mName = Symbol("absoluteNode");
            node->SetType(kind);
            control.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(node));
        }
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
        AnimationValueInterfaceBase* mixer = instance->GetAgentInsts()[0]->GetAnimation().FindAnimatedValue(
            Symbol("absoluteNode"), nullptr, eValueKind_PathMover, 0);
        ASSERT_NE(mixer, nullptr);
        AnimationMixerBase* base = mixer->QueryMixer();
        ASSERT_NE(base, nullptr);
        AnimationMixerValueInfo* entry =
            base->mInactiveValues.mpHead != nullptr ? base->mInactiveValues.mpHead : base->mActiveValues.mpHead;
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(dynamic_cast<BlockingValue*>(entry->mpValue) != nullptr, c.blocked);
        controller->Stop();
    }
    *GameEngine::GetPreferences() = Handle<PropertySet>();
}

// A chore that places its agent ("absoluteNode") makes the agent's walk animator skip its next
// motion sample when it starts; a "pathDistanceNode" path is bound to its resource's
// controller (and so runs on the chore's clock) unless the resource is path-blocking data.
TEST_F(ChoreInstTest, PlacingChoresSkipAWalkSampleAndPathsTakeTheirResourceClock) {
    Node* crabNode = Find("crab")->GetNode();
    WalkAnimator* walk = crabNode->AddObjData(new WalkAnimator(), Symbol());
    for (bool pathBlocking : {false, true}) {
        SCOPED_TRACE(pathBlocking);
        walk->mbSkipNextSample = false;
        Chore* chore = MakeChore({"crab"});
        Ptr<ChoreResource> resource = chore->GetResource(0);
        if (pathBlocking)
            resource->mFlags.Set(eChoreResPathBlocking);
        Animation& control = resource->GetControlAnimation();
        auto* node = new SingleValue<Transform>(Transform(Quaternion(), Vector3(1, 0, 0)));
        node->mName = Symbol("absoluteNode");
        node->SetType(eValueKind_PathMover);
        control.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(node));
        auto* path = new CompressedPathBlockingValue();
        path->mName = Symbol("pathDistanceNode");
        path->SetType(eValueKind_PathMover);
        control.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(path));
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        EXPECT_FALSE(walk->mbSkipNextSample);
        controller->Play();
        EXPECT_TRUE(walk->mbSkipNextSample);
        PlaybackController* clock = path->GetTimeController();
        if (pathBlocking) {
            EXPECT_EQ(clock, nullptr);
        } else {
            EXPECT_EQ(clock, controller.Get());  // bound through the resource's controller to its parent
        }
        controller->Stop();
    }
}

// A chore hands a path track named "pathDistanceNode" its resource's controller, so that the
// track plays at the time of that controller's parent until the controller stops; a chore
// agent's own path-blocking resource (flag 0x800) and tracks of other names are not bound.
TEST_F(ChoreInstTest, PathTracksAreBoundToTheirResourcesController) {
    struct Case {
        const char* mName;
        bool mbPathBlockingResource;
        bool mbBound;
    };
    for (const Case& c : {Case{"pathDistanceNode", false, true}, Case{"pathDistanceNode", true, false},
                          Case{"absoluteNode", false, false}}) {
        SCOPED_TRACE(testing::Message() << c.mName << " path-blocking resource " << c.mbPathBlockingResource);
        Chore* chore = MakeChore({"crab"});
        Ptr<ChoreResource> resource = chore->GetResource(0);
        if (c.mbPathBlockingResource)
            resource->mFlags.Set(eChoreResPathBlocking);
        auto* path = new CompressedPathBlockingValue();
        path->mName = Symbol(c.mName);
        path->SetType(eValueKind_PathMover);
        path->mAgentName = Symbol("crab");
        resource->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(path));
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(path->GetTimeController() != nullptr, c.mbBound);
        if (c.mbBound) {
            EXPECT_EQ(path->GetTimeController(), controller.Get());  // the resource controller follows the chore's
        }
        controller->Stop();
        EXPECT_EQ(path->GetTimeController(), nullptr);
    }
}

// A chore played as a resource of another is bound to the enclosing agent through the chore
// agent of its name (after "Chore- Agent Name Remap"), else "default" in three spellings; its
// mixers become values of the enclosing agent instance, so the crab glows through them.
TEST_F(ChoreInstTest, NestedChoresPlayOnTheEnclosingAgent) {
    struct Case {
        const char* innerAgent;
        const char* remapTo;  // "Chore- Agent Name Remap" crab -> this; null: none
        bool plays;
    };
    const Case cases[] = {
        {"crab", nullptr, true},     {"default", nullptr, true}, {"Default", nullptr, true},
        {"DEFAULT", nullptr, true},  {"lobster", "lobster", true}, {"lobster", nullptr, false},
        {"crab", "lobster", false},  // the remap names an agent the inner chore lacks
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.innerAgent << " remap " << (c.remapTo != nullptr ? c.remapTo : "none"));
        const std::string name = "inner" + std::to_string(n++) + ".chore";
        MakeCachedChore(name.c_str(), c.innerAgent);
        auto* outer = new Chore();
        mChores.push_back(outer);
        outer->mName = "outer";
        outer->mLength = 4.0f;
        outer->AddAgent("crab");
        Ptr<ChoreResource> resource = AddChoreResource(*outer, name.c_str());
        if (c.remapTo != nullptr) {
            Map<String, String> remap;
            remap["crab"] = c.remapTo;
            resource->mResourceProperties.SetKeyValue(kSymChoreAgentNameRemap, remap);
        }
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(outer, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->GetAgentInsts().size(), 1u);
        ChoreAgentInst& crab = *instance->GetAgentInsts()[0];
        Ptr<PlaybackController> resourceController = NestedController(crab);
        ASSERT_NE(resourceController, nullptr);  // the instance is made before its agent is looked up
        ChoreInst* nested = resourceController->GetObjData<ChoreInst>(Symbol());
        EXPECT_EQ(nested->mpParent, instance);
        EXPECT_EQ(nested->GetAgentInsts().size(), c.plays ? 1u : 0u);
        EXPECT_EQ(crab.GetAnimation().FindAnimatedValue(Symbol("Glow"), nullptr, 0, 0) != nullptr, c.plays);
        controller->Play();
        Step();
        EXPECT_EQ(Glow() > 0.0f, c.plays);
        controller->Stop();
        EXPECT_EQ(nested->GetController(), nullptr);  // the resource controller stopped with it
        Find("crab")->GetRuntimeProperties()->SetKeyValue(Symbol("Glow"), 0.0f);
    }
}

// A nested chore's values are weighed twice by its resource's contribution: the resource
// controller is the parent of the inner chore's resource controllers, and the inner chore's
// values join the enclosing agent's mixers under it again. Games' chores were tuned against
// this, so a chore resource at 0.5 moves its values a quarter of the way, an animation at 0.5
// half of it.
TEST_F(ChoreInstTest, NestedChoresWeighTheirValuesByTheResourceContributionTwice) {
    struct Case {
        bool nested;
        float contribution;
        float glow;
    };
    const Case cases[] = {{false, 0.5f, 0.5f}, {true, 0.5f, 0.25f}, {true, 1.0f, 1.0f}, {false, 1.0f, 1.0f}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.nested ? "nested chore" : "animation") << " at " << c.contribution);
        Chore* outer = nullptr;
        if (c.nested) {
            const std::string name = "weighed" + std::to_string(n++) + ".chore";
            MakeCachedChore(name.c_str(), "crab");
            outer = new Chore();
            mChores.push_back(outer);
            outer->mName = "outer";
            outer->mLength = 4.0f;
            outer->AddAgent("crab");
            Ptr<ChoreResource> resource = AddChoreResource(*outer, name.c_str());
            AddConstant(resource->GetControlAnimation(), "contribution", c.contribution, eValueKind_Contribution);
        } else {
            outer = MakeChore({"crab"}, c.contribution);
        }
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(outer, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        controller->Play();
        Step();
        EXPECT_NEAR(Glow(), c.glow, 1e-5f);
        controller->Stop();
        Find("crab")->GetRuntimeProperties()->SetKeyValue(Symbol("Glow"), 0.0f);
    }
}

// A chore that names itself as a resource, or two that name each other, would nest without end:
// the repeat is refused with a console line and the rest of the chore plays.
TEST_F(ChoreInstTest, ChoresNestedInThemselvesAreRefused) {
    Chore* self = MakeCachedChore("self.chore", "crab");
    AddChoreResource(*self, "self.chore");
    Chore* ping = MakeCachedChore("ping.chore", "crab");
    Chore* pong = MakeCachedChore("pong.chore", "crab");
    AddChoreResource(*ping, "pong.chore");
    AddChoreResource(*pong, "ping.chore");
    for (Chore* chore : {self, ping}) {
        SCOPED_TRACE(chore->mName.c_str());
        ConsoleCapture console;
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(console.CountContaining("plays inside itself"), 1);
        controller->Play();
        Step();
        EXPECT_FLOAT_EQ(Glow(), 1.0f);
        controller->Stop();
        Find("crab")->GetRuntimeProperties()->SetKeyValue(Symbol("Glow"), 0.0f);
    }
}

// A linked resource's clip filter limits the nested chore to the agents and resources it
// lists.
TEST_F(ChoreInstTest, ClipFiltersLimitNestedChores) {
    struct Case {
        bool exclusive;
        const char* agentListed;  // listed in the included agents, with a filter of no resources
        bool plays;
    };
    const Case cases[] = {{true, nullptr, true}, {false, nullptr, false}, {false, "crab", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "clip" + std::to_string(n++) + ".chore";
        MakeCachedChore(name.c_str(), "crab");
        auto* outer = new Chore();
        mChores.push_back(outer);
        outer->mName = "outer";
        outer->AddAgent("crab");
        Ptr<ChoreResource> resource = AddChoreResource(*outer, name.c_str());
        resource->mFlags.Set(eChoreResLinked);
        PerAgentClipResourceFilter filter;
        filter.mbExclusiveMode = c.exclusive;
        if (c.agentListed != nullptr)
            filter.mIncludedAgents[String(c.agentListed)].mbExclusiveMode = false;
        resource->mResourceProperties.SetKeyValue(Symbol(kChoreResClipFilterKey), filter);
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(outer, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        Ptr<PlaybackController> resourceController = NestedController(*instance->GetAgentInsts()[0]);
        ASSERT_NE(resourceController, nullptr);
        ChoreInst* nested = resourceController->GetObjData<ChoreInst>(Symbol());
        ASSERT_EQ(nested->GetAgentInsts().size(), 1u);
        EXPECT_EQ(nested->GetAgentInsts()[0]->GetAnimation().mValues.GetSize() > 0, c.plays);
        controller->Stop();
    }
}

// Resource controllers play and stop with their chore; the resource's "Transition Map- Map"
// reaches the mixer entries of its values.
TEST_F(ChoreInstTest, ResourcesFollowTheirChoreAndBringTheirTransitionMaps) {
    Chore* chore = MakeChore({"crab"}, 1.0f);
    PropertySet& map = CachedSet("faces.tmap");
    static_cast<void>(map);
    Handle<PropertySet> mapHandle = SetHandle("faces.tmap");
    chore->GetResource(0)->mResourceProperties.SetKeyValue(kSymTransitionMapMap, mapHandle);
    Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    ChoreAgentInst& crab = *instance->GetAgentInsts()[0];
    ASSERT_EQ(crab.mContributionSyncValues.size(), 1u);
    Ptr<PlaybackController> resource = crab.mContributionSyncValues[0].mpController;
    AnimationValueInterfaceBase* glow = crab.GetAnimation().FindAnimatedValue(Symbol("Glow"), nullptr, 0, 0);
    ASSERT_NE(glow, nullptr);
    AnimationMixerBase* mixer = glow->QueryMixer();
    AnimationMixerValueInfo* entry = mixer->mInactiveValues.mpHead != nullptr ? mixer->mInactiveValues.mpHead
                                                                              : mixer->mActiveValues.mpHead;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mhTransitionMap.GetHandleObjectInfo(), mapHandle.GetHandleObjectInfo());

    EXPECT_FALSE(resource->IsPlaying());
    controller->Play();
    EXPECT_TRUE(resource->IsPlaying());
    EXPECT_TRUE(resource->IsActive());
    controller->Stop();
    EXPECT_FALSE(resource->IsPlaying());
    EXPECT_TRUE(resource->IsStopped());
}

// A resource limited to skeleton groups passes values that pose no skeleton only when the
// preference "Chore Agent Group Filter Includes Nonskeleton" says so, or its chore agent does.
TEST_F(ChoreInstTest, GroupFiltersPassOtherValuesOnlyWhenAsked) {
    const Symbol prefsName("group_prefs.prop");
    auto* preferences = new PropertySet();
    *GameEngine::GetPreferences() = Handle<PropertySet>(
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(preferences, GetTypeDescription<PropertySet>(), true, &prefsName));
    struct Case {
        const char* preference;  // null: absent
        bool agentFlag;
        bool collected;
    };
    for (const Case& c : {Case{nullptr, false, false}, Case{"false", false, false}, Case{"true", false, true},
                          Case{nullptr, true, true}}) {
        SCOPED_TRACE(testing::Message() << (c.preference != nullptr ? c.preference : "none") << " " << c.agentFlag);
        preferences->RemoveKey(kSymChoreAgentGroupFilterIncludesNonskeleton);
        if (c.preference != nullptr)
            preferences->SetKeyValue(kSymChoreAgentGroupFilterIncludesNonskeleton, std::string(c.preference) == "true");
        Chore* chore = MakeChore({"crab"});
        chore->GetResource(0)->mResourceGroupInclude[String("AG_Body")] = 1.0f;
        if (c.agentFlag)
            chore->GetAgent(0)->mFlags.Set(0x2);
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetAgentInsts()[0]->GetAnimation().FindAnimatedValue(Symbol("Glow"), nullptr, 0, 0) != nullptr,
                  c.collected);
        controller->Stop();
    }
    *GameEngine::GetPreferences() = Handle<PropertySet>();
}

// A chore on the scene agent holds a camera layer while it plays: in legacy mode one of its
// own named after the chore, otherwise a count on the shared "Chore" layer.
TEST_F(ChoreInstTest, ChoresOnTheSceneAgentHoldACameraLayer) {
    Scene* beach = Find("beach")->GetScene();
    ASSERT_NE(beach, nullptr);
    ASSERT_NE(Find("beach")->GetNode()->GetObjData<SceneInstData>(Symbol()), nullptr);
    const bool legacy = Scene::IsLegacyChoreCameraLayers();
    for (bool mode : {true, false}) {
        SCOPED_TRACE(mode);
        Scene::SetLegacyChoreCameraLayers(mode);
        const size_t before = beach->GetCameraLayers().size();
        Chore* chore = MakeChore({"beach"});
        Ptr<PlaybackController> first(new PlaybackController());
        Ptr<PlaybackController> second(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, first.Get(), false, true, eApplyAll), nullptr);
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, second.Get(), false, true, eApplyAll), nullptr);
        ASSERT_EQ(beach->GetCameraLayers().size(), before + (mode ? 2u : 1u));
        EXPECT_EQ(beach->GetCameraLayers().front()->GetName(), String(mode ? "dance" : "Chore"));
        first->Stop();
        EXPECT_EQ(beach->GetCameraLayers().size(), before + 1u);
        second->Stop();
        EXPECT_EQ(beach->GetCameraLayers().size(), before);
    }
    Scene::SetLegacyChoreCameraLayers(legacy);
}

// Resource applications kept for later run once their start time is reached, each once.
TEST_F(ChoreInstTest, ResourceLoadEntriesApplyAtTheirStartTime) {
    Chore* chore = MakeChore({"crab"});
    Chore* later = MakeChore({"crab"});
    Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    ChoreAgentInst& crab = *instance->GetAgentInsts()[0];
    Ptr<PlaybackController> resource(new PlaybackController());
    ChoreAgentInst::ResourceLoadEntry entry;
    entry.mpResource = later->GetResource(0).Get();
    entry.mpController = resource;
    entry.mStartTime = 1.0f;
    crab.mResourceLoadEntries.push_back(entry);
    const auto entries = [&crab] {
        AnimationValueInterfaceBase* glow = crab.GetAnimation().FindAnimatedValue(Symbol("Glow"), nullptr, 0, 0);
        return glow->QueryMixer()->mInactiveValues.mCount + glow->QueryMixer()->mActiveValues.mCount;
    };
    ASSERT_EQ(entries(), 1);
    crab.ProcessResourceLoadEntries(0.5f);
    EXPECT_EQ(entries(), 1);
    crab.ProcessResourceLoadEntries(1.0f);
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(crab.mResourceLoadEntries[0].mpResource, nullptr);
    crab.ProcessResourceLoadEntries(2.0f);
    EXPECT_EQ(entries(), 2);
    controller->Stop();
    resource->Stop();
}

// A stopped chore raises the frames to pass without rendering to its render delay, never lowers
// them.
TEST_F(ChoreInstTest, StoppedChoresRaiseTheRenderDelay) {
    struct Case {
        int32_t pending, delay, after;
    };
    for (const Case& c : {Case{0, 6, 6}, Case{8, 6, 8}, Case{3, 0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.delay);
        GameEngine::SetFrameDelay(c.pending);
        Chore* chore = MakeChore({"crab"});
        chore->mRenderDelay = c.delay;
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        controller->Play();
        controller->Stop();
        EXPECT_EQ(GameEngine::GetFrameDelay(), c.after);
    }
    GameEngine::SetFrameDelay(0);
}

// The instance types are described for the meta system by their own names; a copy made
// through a description starts empty.
TEST_F(ChoreInstTest, InstanceTypesAreDescribed) {
    Chore_RegisterInstanceTypes();
    struct Case {
        MetaClassDescription* type;
        const char* name;
    };
    for (const Case& c : {Case{GetTypeDescription<ChoreInst>(), "class ChoreInst"},
                          Case{GetTypeDescription<ChoreAgentInst>(), "class ChoreAgentInst"},
                          Case{GetTypeDescription<ChoreAgentInst::ResourceLoadEntry>(),
                               "struct ChoreAgentInst::ResourceLoadEntry"},
                          Case{MetaClassDescription::FindBySymbol(
                                   Symbol("DCArray<ChoreAgentInst::ResourceLoadEntry>")),
                               "class DCArray<struct ChoreAgentInst::ResourceLoadEntry>"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.type, nullptr);
        EXPECT_STREQ(c.type->mpTypeInfoName, c.name);
        ASSERT_NE(c.type->mpLifecycle, nullptr);
        EXPECT_NE(c.type->mpLifecycle->mpCopyConstruct, nullptr);
    }
    Chore* chore = MakeChore({"crab"});
    Ptr<PlaybackController> controller(new PlaybackController());
    ChoreInst* instance = ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
    ASSERT_NE(instance, nullptr);
    const int32_t before = ChoreInst::GetInstanceCount();
    alignas(ChoreInst) unsigned char storage[sizeof(ChoreInst)];
    MetaClassDescription* type = GetTypeDescription<ChoreInst>();
    type->mpLifecycle->mpCopyConstruct(storage, instance);
    auto* copy = reinterpret_cast<ChoreInst*>(storage);
    EXPECT_TRUE(copy->GetAgentInsts().empty());
    EXPECT_EQ(copy->GetController(), nullptr);
    EXPECT_EQ(ChoreInst::GetInstanceCount(), before + 1);
    type->mpLifecycle->mpDestroy(storage);
    EXPECT_EQ(ChoreInst::GetInstanceCount(), before);
    controller->Stop();
}

// A blend graph entry that names a chore plays that chore's agent of the agent's own name, or
// else its "default" agent, under the entry's controller: the values reach the agent weighted
// by the entry's blend weight. A chore without such an agent plays nothing.
TEST_F(ChoreInstTest, BlendGraphEntriesPlayTheirChores) {
    MakeCachedChore("glow.chore", "default");
    MakeCachedChore("lobster.chore", "lobster");
    BlendGraph graph;
    graph.mNumDimensions = 1;
    graph.mNumGeometryDimensions = 1;
    graph.mParameters.AddElement(Symbol("Blend Glow"));
    auto* line = new KeyframedValue<int>();
    line->AddSample(0.0f, 0, 0);
    line->AddSample(1.0f, 1, 0);
    graph.SetGeometry(1, line);
    for (const char* name : {"glow.chore", "lobster.chore"}) {
        BlendEntry* entry = graph.mEntries.AddElement();
        entry->mAnimOrChore.SetFromAddress(ResourceAddress(name), GetTypeDescription<Chore>());
        entry->mfAnimOrChoreLength = 4.0f;
        for (float time : {0.0f, 4.0f})
            entry->mCorrespondencePoints.AddElement()->mfTime = time;
    }
    Agent* crab = Find("crab");
    crab->GetAgentProperties()->SetKeyValue(Symbol("Blend Glow"), 0.25f);
    Ptr<PlaybackController> controller(new PlaybackController());
    BlendGraphInst* instance = BlendGraphInst::Create(graph, crab, controller.Get());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->mEntries.GetSize(), 2);
    ChoreInst* glow = instance->mEntries[0]->mpController->GetObjData<ChoreInst>(Symbol());
    ChoreInst* lobster = instance->mEntries[1]->mpController->GetObjData<ChoreInst>(Symbol());
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(lobster, nullptr);
    ASSERT_EQ(glow->GetAgentInsts().size(), 1u);
    EXPECT_EQ(glow->GetAgentInsts()[0]->GetAgent(), crab);
    EXPECT_EQ(glow->RemapAgentName("Default", false), String("crab"));
    EXPECT_TRUE(lobster->GetAgentInsts().empty());
    EXPECT_NE(instance->mAnimation.FindAnimatedValue(Symbol("Glow"), nullptr, 0, 0), nullptr);

    controller->Play();
    for (int i = 0; i < instance->mEntries.GetSize(); ++i)
        instance->mEntries[i]->mpController->Play();
    instance->Update(0.0f);
    EXPECT_FLOAT_EQ(instance->mEntries[0]->mpController->GetContribution(), 0.75f);
    Step();
    EXPECT_GT(Glow(), 0.0f);  // part way, by the glow entry's weight
    EXPECT_LT(Glow(), 0.75f + 1e-5f);
    crab->GetAgentProperties()->SetKeyValue(Symbol("Blend Glow"), 0.0f);
    instance->Update(0.0f);
    Step();
    EXPECT_FLOAT_EQ(Glow(), 1.0f);  // the glow entry alone; the other entry adds nothing
    controller->Stop();
    EXPECT_EQ(glow->GetController(), nullptr);  // the entry's chore stopped with the graph
}

// A graph entry that plays a chore weighs the chore's values twice by the entry's weight (the
// entry controller is the parent of the chore's resource controllers, and the chore's values
// join the agent's mixers under it again); an animation entry weighs its values once. At 0.5
// each, the animation moves "Glow" half way and the chore moves "Shine" a quarter of the way.
TEST_F(ChoreInstTest, GraphEntriesThatPlayChoresWeighTheirValuesTwice) {
    auto* animation = new Animation();
    animation->mName = Symbol("weigh_glow.anm");
    animation->mLength = 4.0f;
    AddConstant(*animation, "Glow", 1.0f, eValueKind_Property);
    HandleObjectCache::Get()->AddGeneratedObject(animation, GetTypeDescription<Animation>(), Symbol("weigh_glow.anm"),
                                                 false);
    auto* shine = new Chore();  // the cache owns it
    shine->mName = "weigh_shine.chore";
    shine->mLength = 4.0f;
    shine->AddAgent("default");
    const int index = shine->AddResource(Symbol("shine"), nullptr, eAddResource_AgentResource);
    shine->GetResource(index)->mResLength = 4.0f;
    AddConstant(shine->GetResource(index)->GetControlAnimation(), "Shine", 1.0f, eValueKind_Property);
    shine->GetAgent(0)->AddResourceIndex(index);
    HandleObjectCache::Get()->AddGeneratedObject(shine, GetTypeDescription<Chore>(), Symbol("weigh_shine.chore"), false);

    BlendGraph graph;
    graph.mNumDimensions = 1;
    graph.mNumGeometryDimensions = 1;
    graph.mParameters.AddElement(Symbol("Blend Glow"));
    auto* line = new KeyframedValue<int>();
    line->AddSample(0.0f, 0, 0);
    line->AddSample(1.0f, 1, 0);
    graph.SetGeometry(1, line);
    const struct {
        const char* mpName;
        MetaClassDescription* mpType;
    } entries[] = {{"weigh_glow.anm", GetTypeDescription<Animation>()}, {"weigh_shine.chore", GetTypeDescription<Chore>()}};
    for (const auto& e : entries) {
        BlendEntry* entry = graph.mEntries.AddElement();
        entry->mAnimOrChore.SetFromAddress(ResourceAddress(e.mpName), e.mpType);
        entry->mfAnimOrChoreLength = 4.0f;
        for (float time : {0.0f, 4.0f})
            entry->mCorrespondencePoints.AddElement()->mfTime = time;
    }
    Agent* crab = Find("crab");
    crab->GetRuntimeProperties()->SetKeyValue(Symbol("Shine"), 0.0f);
    crab->GetAgentProperties()->SetKeyValue(Symbol("Blend Glow"), 0.5f);
    Ptr<PlaybackController> controller(new PlaybackController());
    BlendGraphInst* instance = BlendGraphInst::Create(graph, crab, controller.Get());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->mEntries.GetSize(), 2);
    controller->Play();
    for (int i = 0; i < instance->mEntries.GetSize(); ++i)
        instance->mEntries[i]->mpController->Play();
    instance->Update(0.0f);
    EXPECT_FLOAT_EQ(instance->mEntries[0]->mpController->GetContribution(), 0.5f);
    EXPECT_FLOAT_EQ(instance->mEntries[1]->mpController->GetContribution(), 0.5f);
    Step();
    EXPECT_NEAR(Glow(), 0.5f, 1e-5f);
    EXPECT_NEAR(*crab->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Shine")), 0.25f, 1e-5f);
    controller->Stop();
}

// A chore flagged to reset the navigation cameras on exit makes every live camera snap at its
// next update, and holds back at least one frame, when it stops; other chores leave them be.
// Cameras join the list in order of creation and leave it when they die.
TEST_F(ChoreInstTest, ChoresThatResetNavigationCamerasDoSoWhenTheyStop) {
    const int32_t before = NavCam::GetCount();
    auto first = std::make_unique<NavCam>();
    auto second = std::make_unique<NavCam>();
    {
        NavCam copy(*first);  // copies are not listed
        EXPECT_EQ(NavCam::GetCount(), before + 2);
    }
    EXPECT_EQ(first->GetNext(), second.get());
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "resetting chore" : "plain chore");
        first->mbResetPending = false;
        second->mbResetPending = false;
        GameEngine::SetFrameDelay(0);
        Chore* chore = MakeChore({"crab"});
        if (reset)
            chore->mFlags.Set(eChoreResetNavCamsOnExit);
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        controller->Play();
        EXPECT_FALSE(first->mbResetPending);
        controller->Stop();
        EXPECT_EQ(first->mbResetPending, reset);
        EXPECT_EQ(second->mbResetPending, reset);
        EXPECT_EQ(GameEngine::GetFrameDelay(), reset ? 1 : 0);
    }
    first.reset();
    EXPECT_EQ(NavCam::GetCount(), before + 1);
    second.reset();
    EXPECT_EQ(NavCam::GetCount(), before);
    GameEngine::SetFrameDelay(0);
}

}  // namespace chore_inst_test
