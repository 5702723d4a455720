#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/types/PreloadPackage.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/SceneTestGame.h"

#include "core/eventlog/EventLog.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/time/TimeSourceRegistry.h"
#include "support/engine/ConsoleCapture.h"

namespace {

const Symbol kLocation("Scene: Location Info");

LocationInfo At(float x, float y, float z, const char* attachTo = "") {
    LocationInfo location;
    location.mAttachmentAgent = attachTo;
    location.mAttachmentNode = Symbol(attachTo);
    location.mInitialLocalTransform.mTrans = Vector3(x, y, z);
    return location;
}

class SceneTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        CachedSet("module_scene.prop").SetKeyValue(Symbol("Scene Render Priority"), int32_t(0));
        CachedSet("guy_class.prop").SetKeyValue(Symbol("Speed"), 2.0f);
    }

    // "town": its own agent (render priority `priority`), guy at (1, 2, 3), hat attached to
    // guy one unit up, and a transient ghost that reading drops.
    void WriteTown(const char* name = "town", int32_t priority = 5) {
        Scene town;
        town.mName = name;
        AddRecord(town, name, {"module_scene.prop"})
            ->mAgentSceneProps.SetKeyValue(Symbol("Scene Render Priority"), priority);
        AddRecord(town, "guy", {"guy_class.prop"})->mAgentSceneProps.SetKeyValue(kLocation, At(1, 2, 3));
        AddRecord(town, "hat", {"guy_class.prop"})->mAgentSceneProps.SetKeyValue(kLocation, At(0, 1, 0, "guy"));
        Scene::AgentInfo* ghost = AddRecord(town, "ghost", {"guy_class.prop"});
        ghost->mAgentSceneProps.SetKeyValue(Symbol("Scene: Transient"), true);
        WriteScene(town, std::string(name) + ".scene");
    }

    static void Open(const char* file) {
        Scene::RequestOpen(ResourceAddress(String(file)), SceneScript(), Scene::kDefaultAgentPriority);
    }
    static void Add(const char* file, bool stepByStep = false, int32_t priority = Scene::kDefaultAgentPriority) {
        Scene::RequestAdd(ResourceAddress(String(file)), SceneScript(), priority, true, stepByStep);
    }

    static std::vector<std::string> ActiveNames() {
        std::vector<std::string> names;
        for (Scene* scene : Scene::GetSceneList())
            names.emplace_back(scene->GetName().c_str());
        return names;
    }
};

}  // namespace

TEST_F(SceneTest, OpenedSceneBuildsItsAgentsFromTheirRecords) {
    WriteTown();
    // The open moves the frame, rendered-frame and preload batch counters on by one each.
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    const int32_t renderFrame = EngineFrameCounters::GetRenderFrameNumber();
    const int32_t batch = EngineFrameCounters::GetPreloadBatchNumber();
    Open("town.scene");
    EXPECT_TRUE(Scene::HasPendingOpen());
    Frame();
    EXPECT_FALSE(Scene::HasPendingOpen());
    EXPECT_EQ(EngineFrameCounters::GetFrameNumber(), frame + 1);
    EXPECT_EQ(EngineFrameCounters::GetRenderFrameNumber(), renderFrame + 1);
    EXPECT_EQ(EngineFrameCounters::GetPreloadBatchNumber(), batch + 1);
    ASSERT_EQ(ActiveNames(), std::vector<std::string>{"town"});
    Scene* town = Scene::GetSceneList().front();
    EXPECT_TRUE(town->mbActive);
    EXPECT_GE(town->mpHandleInfo->GetLockCount(), 1);  // an active scene keeps its resource
    EXPECT_EQ(town->mAgentPriority, Scene::kDefaultAgentPriority);
    EXPECT_NE(town->GetLightGroupInstance(Symbol("default"), false), nullptr);  // with no light in it

    // The records became agents; the transient one was dropped when the file was read.
    Agent* guy = Find("guy");
    Agent* hat = Find("hat");
    ASSERT_NE(guy, nullptr);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(Find("ghost"), nullptr);
    EXPECT_EQ(town->FindAgentInfo(Symbol("ghost")), nullptr);
    EXPECT_EQ(town->GetSceneAgent().Get(), Find("town"));
    EXPECT_EQ(guy->GetScene(), town);
    EXPECT_EQ(Agent::GetPendingCount(), 0);

    // The chain: agent set -> transient set -> runtime set -> record's scene set -> class set.
    PropertySet* props = guy->GetAgentProperties();
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(guy->GetAgentPropertiesHandle().GetObjectName(), Symbol("\"guy:town\" Agent Properties"));
    EXPECT_EQ(guy->GetRuntimePropertiesHandle().GetObjectName(), Symbol("\"guy:town\" Runtime Properties"));
    EXPECT_EQ(props->GetParentList().front().mhParent.GetObject(), &guy->GetTransientProperties());
    EXPECT_EQ(guy->GetSceneProperties().GetObject(), &town->FindAgentInfo(Symbol("guy"))->mAgentSceneProps);
    EXPECT_EQ(*props->GetKeyValue<float>(Symbol("Speed")), 2.0f);
    EXPECT_TRUE(*props->GetKeyValue<bool>(Symbol("Runtime: Visible")));
    props->SetKeyValue(Symbol("Speed"), 7.0f);  // lands in the runtime set
    EXPECT_EQ(*guy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Speed"), false), 7.0f);

    // Placement and attachment from "Scene: Location Info".
    EXPECT_EQ(guy->GetWorldPos(), Vector3(1, 2, 3));
    EXPECT_EQ(hat->GetNode()->GetParent(), guy->GetNode());
    EXPECT_EQ(hat->GetWorldPos(), Vector3(1, 3, 3));

    // The scene agent's module took the scene keys.
    ASSERT_NE(Find("town")->GetNode()->GetObjData<SceneInstData>(Symbol()), nullptr);
    EXPECT_EQ(town->GetRenderPriority(), 5);
    Find("town")->GetAgentProperties()->SetKeyValue(Symbol("Scene Render Priority"), int32_t(8));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(town->GetRenderPriority(), 8);
}

// An open runs inside the effect cache's batch, restarts the frame-time history and, once its
// scripts ran, forgets the subtitle texts shown before it and the subtitle sequences left open;
// an open that fails still ends the batch it began.
std::string gOpenLog;
TEST_F(SceneTest, OpeningRunsInsideTheEffectBatchAndForgetsShownSubtitles) {
    Scene::OpenHooks& hooks = Scene::GetOpenHooks();
    const Scene::OpenHooks saved = hooks;
    hooks.mpBeginEffectBatch = [] { gOpenLog += "begin,"; };
    hooks.mpEndEffectBatch = [] { gOpenLog += "end"; };
    hooks.mpClearShownSubtitles = [] { gOpenLog += "subtitles,"; };
    hooks.mpClearSubtitleSequences = [] { gOpenLog += "sequences,"; };
    WriteTown();
    gOpenLog.clear();
    const float fixedStep = FrameTimer::Get().GetFixedStep();
    FrameTimer::Get().SetFixedStep(0.033f);
    FrameTimer::Get().Update();  // a positive step consumes any reset left from before
    FrameTimer::Get().SetFixedStep(fixedStep);
    ASSERT_FALSE(FrameTimer::Get().IsHistoryResetPending());
    Open("town.scene");
    Frame();
    EXPECT_EQ(gOpenLog, "begin,subtitles,sequences,end");
    EXPECT_TRUE(FrameTimer::Get().IsHistoryResetPending());
    gOpenLog.clear();
    {
        ConsoleCapture console;
        Open("missing.scene");
        Frame();
    }
    EXPECT_EQ(gOpenLog, "begin,end");
    hooks = saved;
}

namespace {

// Counts the events handed over that carry "Time" and "Scene Open".
struct SceneOpenEvents : EventLog {
    int32_t OnEventEnd(EventLoggerEvent& event) override {
        bool time = false, open = false;
        for (const EventDataGroup* group = event.mpFirstGroup; group != nullptr; group = group->mpNext) {
            time = time || group->mName == Symbol("Time");
            open = open || group->mName == Symbol("Scene Open");
        }
        mCount += time && open;
        return 1;
    }
    int mCount = 0;
};
bool gEventOpenInsideOpen = false;

}  // namespace

// A scene's opening logs one event of its own, closed before its agents and scripts run (the
// subtitle hook runs after the open's scripts); a scene that cannot be loaded logs none.
TEST_F(SceneTest, OpeningLogsItsEventBeforeTheScenesWork) {
    EventLog_Initialize();
    auto log = std::make_unique<SceneOpenEvents>();
    Scene::OpenHooks& hooks = Scene::GetOpenHooks();
    const Scene::OpenHooks saved = hooks;
    hooks.mpClearShownSubtitles = [] { gEventOpenInsideOpen = EventLog_HasCurrentEvent(); };
    WriteTown();
    gEventOpenInsideOpen = true;
    Open("town.scene");
    Frame();
    EXPECT_FALSE(gEventOpenInsideOpen);
    EXPECT_EQ(log->mCount, 1);
    {
        ConsoleCapture console;
        Open("missing.scene");
        Frame();
    }
    EXPECT_EQ(log->mCount, 1);
    hooks = saved;
    log.reset();
    EventLog_Shutdown();
}

namespace {
std::vector<std::string> gRefreshed;
}  // namespace

// Every live agent builds its text again, also one of a scene that is not in the game yet.
TEST_F(SceneTest, AgentTextsAreRefreshedForEveryLiveAgent) {
    const Scene::AgentTextRefreshHook previous =
        Scene::SetAgentTextRefreshHook([](Agent& agent) { gRefreshed.emplace_back(agent.GetName().c_str()); });
    Scene pending("pending", 0);
    Ptr<Agent> waiting = Agent::Create(String("waiting"), &pending, false);
    gRefreshed.clear();
    Scene::RefreshAllAgentTexts();
    EXPECT_EQ(gRefreshed, std::vector<std::string>{"waiting"});
    Agent::DestroyNow(waiting);
    Scene::SetAgentTextRefreshHook(previous);
}

// Opening a scene preloads what its preload package lists: the asynchronous loader reads the
// resources and its finishing step installs them. The next open with a package of its own
// unloads what only the first one preloaded: that batch is over.
TEST_F(SceneTest, OpeningPreloadsThePackagesResourcesAndTheNextOpenLetsThemGo) {
    ASSERT_TRUE(AsyncLoadManager::Initialize());
    WriteTown();
    WriteTown("village");
    const uint64_t setType = GetTypeDescription<PropertySet>()->GetTypeNameSymbol().GetCRC();
    MetaClassDescription* packageType = GetTypeDescription<PreloadPackage::RuntimeDataScene>();
    std::vector<HandleBase> packages;
    auto writePackage = [&](const char* scene, std::vector<const char*> listed) {
        auto* package = new PreloadPackage::RuntimeDataScene();
        for (const char* name : listed) {
            PropertySet set;
            set.SetKeyValue(Symbol("Size"), int32_t(3));
            const layouttest::StreamImage image = layouttest::WriteImage(set);
            WriteBytes(name, image.With(image.mMain));
            package->mResources.AddElement(PreloadPackage::ResourceKey{Symbol(name), setType});
        }
        packages.push_back(HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol((std::string(scene) + "." + packageType->mpExt).c_str())), package, packageType));
    };
    AsyncLoadManager& loader = *AsyncLoadManager::Get();
    auto openAndLoad = [&](const char* file) {
        Open(file);
        Frame();
        for (int i = 0; i < 10000 && (loader.GetQueuedCount() > 0 || loader.GetCompletedCount() > 0); ++i)
            loader.ProcessCompletedLoads();
    };
    auto isLoaded = [](const char* name) {
        HandleBase listed = HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol(name)));
        return listed.GetHandleObjectInfo() != nullptr && listed.IsLoaded();
    };
    writePackage("town", {"shell.prop", "wave.prop"});
    openAndLoad("town.scene");
    EXPECT_TRUE(isLoaded("shell.prop"));
    EXPECT_TRUE(isLoaded("wave.prop"));
    writePackage("village", {"wave.prop", "cart.prop"});  // an in-memory package unused by the open goes
    openAndLoad("village.scene");
    EXPECT_FALSE(isLoaded("shell.prop"));
    EXPECT_TRUE(isLoaded("wave.prop"));
    EXPECT_TRUE(isLoaded("cart.prop"));
    AsyncLoadManager::Shutdown();
}

TEST_F(SceneTest, ClosingAndReopeningKeepsOnlyRuntimeStateThatDiffers) {
    WriteTown();
    Open("town.scene");
    Frame();
    Find("guy")->GetAgentProperties()->SetKeyValue(Symbol("Mood"), String("grumpy"));
    Find("hat")->GetAgentProperties()->SetKeyValue(Symbol("Runtime: Visible"), true);  // as it starts
    const Handle<PropertySet> guyRuntime = Find("guy")->GetRuntimePropertiesHandle();
    const Handle<PropertySet> hatRuntime = Find("hat")->GetRuntimePropertiesHandle();
    HandleObjectInfo* sceneRecord = Scene::GetSceneList().front()->mpHandleInfo;
    const int32_t locks = sceneRecord->GetLockCount();

    Scene::RequestRemove(Symbol("town"), false);
    Frame();
    EXPECT_TRUE(Scene::GetSceneList().empty());
    EXPECT_EQ(Find("guy"), nullptr);
    EXPECT_EQ(Agent::GetCount(), 0);
    EXPECT_EQ(sceneRecord->GetLockCount(), locks - 1);
    // The changed runtime set stays with its record; the one holding only the start
    // visibility was given back.
    EXPECT_TRUE(guyRuntime.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));
    EXPECT_FALSE(hatRuntime.GetHandleObjectInfo()->HasFlags(eHandleNonPurgable));

    Open("town.scene");
    Frame();
    ASSERT_NE(Find("guy"), nullptr);
    EXPECT_EQ(*Find("guy")->GetAgentProperties()->GetKeyValue<String>(Symbol("Mood")), String("grumpy"));
    EXPECT_EQ(Find("guy")->GetRuntimeProperties(), guyRuntime.GetObject());
    EXPECT_EQ(Find("hat")->GetNode()->GetParent(), Find("guy")->GetNode());
}

TEST_F(SceneTest, ScenesAreOrderedByRenderPriorityAndTimedByTheirScale) {
    WriteTown("upper", 2);
    WriteTown("lower", 1);
    Add("upper.scene");
    Add("lower.scene");
    Add("upper.scene");  // queued twice in a frame: added once
    Frame();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"lower", "upper"}));
    EXPECT_EQ(Scene::GetBottomScene()->GetName(), String("lower"));
    Scene* lower = Scene::GetSceneList()[0];
    Scene* upper = Scene::GetSceneList()[1];
    lower->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene().Get(), upper);
    upper->SetHidden(true);
    EXPECT_FALSE(Scene::GetBottomScene());

    // Two agents named alike: the later scene does not outrank the earlier one.
    EXPECT_EQ(Find("guy")->GetScene(), upper);

    // The engine time scale counts twice: scale 2 under an engine scale of 0.5 runs at half
    // the unscaled frame time.
    upper->mTimeScale = 2.0f;
    lower->mTimeScale = 0.0f;
    mTimer.SetTimeScale(0.5f);
    const float before = upper->GetElapsedTime();
    Frame(40);
    mTimer.SetTimeScale(1.0f);
    EXPECT_NEAR(upper->GetElapsedTime() - before, 0.5f * 0.040f, 1e-5f);
    EXPECT_EQ(lower->GetElapsedTime(), 0.0f);

    // A scene in the game is a time source on its elapsed time; the bottom one times preloads.
    const int32_t upperSource = upper->GetTimeSourceId();
    ASSERT_NE(upperSource, 0);
    ASSERT_NE(lower->GetTimeSourceId(), 0);
    float published = -1.0f;
    ASSERT_TRUE(TimeSourceRegistry::GetTime(upperSource, &published));
    EXPECT_EQ(published, upper->GetElapsedTime());
    int32_t bottomSource = 0;
    EXPECT_FALSE(Scene::GetBottomSceneTimeSource(&bottomSource, &published));  // both hidden
    upper->SetHidden(false);
    EXPECT_TRUE(Scene::GetBottomSceneTimeSource(&bottomSource, &published));
    EXPECT_EQ(bottomSource, upperSource);

    // A scene opening removes every other, which takes its time source away.
    Open("lower.scene");
    Frame();
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"lower"});
    EXPECT_FALSE(TimeSourceRegistry::GetTime(upperSource, &published));
}

TEST_F(SceneTest, StepByStepAddAndRemoveSpreadOverFrames) {
    WriteTown();
    Scene::SetAsyncAddSpeed(0.0f);  // one step per frame
    Scene::SetAsyncRemoveSpeed(-1.0f);
    EXPECT_EQ(Scene::GetAsyncRemoveSpeed(), 0.0f);
    Add("town.scene", true);
    Frame();
    ASSERT_EQ(Scene::GetStepAddList().size(), 1u);
    Scene* town = Scene::GetStepAddList().front();
    EXPECT_FALSE(town->mbActive);
    // The scene agent is made at once and waits for its set-up until the scene is active;
    // the agents made by the steps take no names until then.
    ASSERT_NE(town->GetSceneAgent(), nullptr);
    EXPECT_GE(Agent::GetPendingCount(), 1);
    EXPECT_EQ(Find("guy"), nullptr);
    int frames = 1;
    while (!town->mbActive && frames < 50) {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(town->mbActive);
    EXPECT_GT(frames, 4);
    EXPECT_TRUE(Scene::GetStepAddList().empty());
    EXPECT_EQ(Find("town"), town->GetSceneAgent().Get());
    ASSERT_NE(Find("hat"), nullptr);
    EXPECT_EQ(Find("hat")->GetNode()->GetParent(), Find("guy")->GetNode());

    HandleObjectInfo* record = town->mpHandleInfo;
    const int32_t locks = record->GetLockCount();
    Scene::RequestRemove(Symbol("town"), true);
    Frame();
    EXPECT_TRUE(Scene::GetSceneList().empty());  // leaves the list at once
    EXPECT_FALSE(town->mbActive);
    EXPECT_EQ(Find("guy"), nullptr);              // names pass only to other scenes' agents
    EXPECT_EQ(record->GetLockCount(), locks);     // still locked until its last step
    while (!Scene::GetStepRemoveList().empty() && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(Scene::GetStepRemoveList().empty());
    EXPECT_EQ(record->GetLockCount(), locks - 1);
    EXPECT_EQ(Agent::GetCount(), 0);
}

// A loaded game's placements reach the agents of a scene added step by step when its add
// completes, before the add's own callbacks run.
TEST_F(SceneTest, AStepByStepAddTakesTheLoadedPlacements) {
    WriteTown();
    SaveLoadManager::Initialize();
    ScriptManager::SetCurrentScriptName(String("game.lua"));
    Add("town.scene");
    Frame();
    Find("guy")->GetNode()->SetLocalPosition(Vector3(5, 5, 5));
    ASSERT_TRUE(SaveLoadManager::Save(Symbol("<Game>/"), String("slot.bundle")));
    SaveLoadManager::Load(SaveLoadManager::OpenSaveBundle(Symbol("<Game>/"), String("slot.bundle"), false));
    ASSERT_TRUE(SaveLoadManager::Update());  // every scene gone, the script state closed
    EXPECT_EQ(Find("guy"), nullptr);
    ScriptManager::QueueScriptFile(String(), false);
    ScriptManager::Initialize(false, false);

    Add("town.scene", true);
    Frame();
    ASSERT_EQ(Scene::GetStepAddList().size(), 1u);
    Scene::GetStepAddList().front()->CompleteStepAdd();
    ASSERT_NE(Find("guy"), nullptr);
    EXPECT_EQ(Find("guy")->GetNode()->GetLocalTransform().mTrans, Vector3(5, 5, 5));
    EXPECT_EQ(SaveLoadManager::GetPendingAgentInfo().GetSize(), 0);
    SaveLoadManager::Shutdown();
}

TEST_F(SceneTest, ReferencedScenesContributeTheirAgentsWithInheritedSettings) {
    Scene q;
    q.mName = "q";
    AddRecord(q, "hat", {"guy_class.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Color"), String("red"));
    q.FindAgentInfo(Symbol("hat"))->mAgentSceneProps.SetKeyValue(Symbol("Size"), 1.0f);
    WriteScene(q, "q.scene");
    Scene r;
    r.mName = "r";
    r.mReferencedScenes.AddElement(HandleLock<Scene>(HandleBase(
        HandleObjectCache::Get()->GetHandle(ResourceAddress(String("q.scene")), GetTypeDescription<Scene>()))));
    AddRecord(r, "hat", {})->mAgentSceneProps.SetKeyValue(Symbol("Size"), 2.0f);
    AddRecord(r, "lamp", {"guy_class.prop"});
    WriteScene(r, "r.scene");
    Scene s;
    s.mName = "s";
    s.mReferencedScenes.AddElement(HandleLock<Scene>(HandleBase(
        HandleObjectCache::Get()->GetHandle(ResourceAddress(String("r.scene")), GetTypeDescription<Scene>()))));
    AddRecord(s, "hat", {})->mAgentSceneProps.SetKeyValue(Symbol("Owner"), String("s"));
    WriteScene(s, "s.scene");
    r.mReferencedScenes.Truncate(0);
    s.mReferencedScenes.Truncate(0);

    Open("s.scene");
    Frame();
    ASSERT_EQ(ActiveNames(), std::vector<std::string>{"s"});
    Agent* hat = Find("hat");
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->GetScene(), Scene::GetSceneList().front());
    PropertySet* props = hat->GetAgentProperties();
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("Owner")), String("s"));
    EXPECT_EQ(*props->GetKeyValue<float>(Symbol("Size")), 2.0f);   // r's record
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("Color")), String("red"));  // q's, through r's
    EXPECT_EQ(*props->GetKeyValue<float>(Symbol("Speed")), 2.0f);
    // Agents that only the referenced scenes have are made too, marked as referenced.
    ASSERT_NE(Find("lamp"), nullptr);
    EXPECT_TRUE(Find("lamp")->IsReferenced());
    EXPECT_EQ(Agent::GetCount(), 2);

    // Adding the same referenced scene again creates nothing.
    Scene* open = Scene::GetSceneList().front();
    Handle<Scene> rHandle(HandleObjectCache::Get()->GetHandle(ResourceAddress(String("r.scene")),
                                                              GetTypeDescription<Scene>()));
    open->AddReferencedScene(rHandle);
    EXPECT_EQ(Agent::GetCount(), 2);

    // A record written back never holds the parents taken from referenced scenes.
    const layouttest::StreamImage image = layouttest::WriteImage(*open);
    Scene copy;
    ASSERT_EQ(layouttest::ReadBytes(copy, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(copy.FindAgentInfo(Symbol("hat")), nullptr);
    EXPECT_EQ(copy.FindAgentInfo(Symbol("hat"))->mAgentSceneProps.GetNumParents(), 0);
    EXPECT_EQ(*props->GetKeyValue<String>(Symbol("Color")), String("red"));  // attached again
}

TEST_F(SceneTest, DamagedSceneFileFailsWithAMessageAndLeavesTheOthersRunning) {
    WriteTown();
    Add("town.scene");
    Frame();
    Scene town;
    town.mName = "broken";
    AddRecord(town, "rock", {"guy_class.prop"});
    const layouttest::StreamImage image = layouttest::WriteImage(town);
    WriteBytes("broken.scene", image.Truncated(image.mMain.size() / 2));
    WriteBytes("empty.scene", {});

    ConsoleCapture console;
    Add("broken.scene");
    Add("empty.scene");
    Frame();
    EXPECT_TRUE(console.Contains("Scene add: 'broken.scene' could not be loaded"));
    EXPECT_TRUE(console.Contains("Scene add: 'empty.scene' could not be loaded"));
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"town"});
    EXPECT_NE(Find("guy"), nullptr);
    EXPECT_EQ(Find("rock"), nullptr);

    // An open of a missing scene removes every scene first and says so; it begins no batch.
    const int32_t batch = EngineFrameCounters::GetPreloadBatchNumber();
    Open("missing.scene");
    Frame();
    EXPECT_TRUE(console.Contains("Scene open:"));
    EXPECT_EQ(EngineFrameCounters::GetPreloadBatchNumber(), batch);
    EXPECT_TRUE(Scene::GetSceneList().empty());
    EXPECT_EQ(Agent::GetCount(), 0);
}

TEST_F(SceneTest, AgentRecordsCreateDuplicateAndDestroyAgents) {
    WriteTown();
    Open("town.scene");
    Frame();
    Scene* town = Scene::GetSceneList().front();
    const Handle<PropertySet> guyClass = SetHandle("guy_class.prop");

    // A new record always carries its four keys; an existing one is returned unchanged.
    Ptr<Agent> cart = town->AgentCreate(String("cart"), guyClass, Vector3(4, 0, 0), Quaternion(), false, true,
                                        Map<String, String>());
    ASSERT_TRUE(cart);
    PropertySet& cartScene = town->FindAgentInfo(Symbol("cart"))->mAgentSceneProps;
    for (const char* key : {"Scene: Start Visibility", "Scene: Transient", "Scene: Location Info",
                            "Scene: Quality Settings"})
        EXPECT_TRUE(cartScene.HasKey(Symbol(key), false)) << key;
    EXPECT_FALSE(cartScene.HasKey(Symbol("Idle Agent Remap"), false));
    EXPECT_TRUE(cart->IsHidden());
    EXPECT_EQ(cart->GetWorldPos(), Vector3(4, 0, 0));
    EXPECT_EQ(town->AgentCreate(String("cart"), guyClass, Vector3(9, 9, 9), Quaternion(), false, false,
                                Map<String, String>()),
              cart);
    EXPECT_EQ(cart->GetWorldPos(), Vector3(4, 0, 0));

    // Copies: "_guy", "_guy1", and the attached hat copied with the prefix "Copy".
    Ptr<Agent> guy = Find("guy");
    Ptr<Agent> first = town->DuplicateAgent(guy, String(), String(), false, true, false, false, nullptr, nullptr, 0);
    Ptr<Agent> second = town->DuplicateAgent(guy, String(), String(), false, false, false, false, nullptr, nullptr, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetName(), String("_guy"));
    EXPECT_EQ(second->GetName(), String("_guy1"));
    EXPECT_TRUE(*first->GetSceneProperties()->GetKeyValue<bool>(Symbol("Scene: Transient"), false));
    EXPECT_EQ(*first->GetAgentProperties()->GetKeyValue<float>(Symbol("Speed")), 2.0f);
    Ptr<Agent> copy = town->DuplicateAgent(guy, String(), String("Copy"), true, false, false, false, nullptr,
                                           nullptr, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), String("Copy_guy"));
    ASSERT_NE(Find("Copy_hat"), nullptr);
    EXPECT_EQ(Find("Copy_hat")->GetNode()->GetParent(), copy->GetNode());
    EXPECT_FALSE(town->DuplicateAgent(guy, String("hat"), String(), false, false, false, false, nullptr, nullptr, 0));

    // Destruction is queued, happens once, and takes the record with it.
    town->DestroyAgent(first);
    town->DestroyAgent(first);
    EXPECT_EQ(town->GetPendingDeletionCount(), 1);
    EXPECT_NE(Find("_guy"), nullptr);
    Frame();
    EXPECT_EQ(Find("_guy"), nullptr);
    EXPECT_EQ(town->FindAgentInfo(Symbol("_guy")), nullptr);

    // The cart hangs from a joint of guy's ("hand"), as its location says.
    LocationInfo onHand;
    onHand.mAttachmentAgent = "guy";
    onHand.mAttachmentNode = Symbol("hand");
    cart->GetSceneProperties()->SetKeyValue(kLocation, onHand);
    PropertySet::FlushPendingCallbacks();
    Ptr<Node> hand = Node::Create();
    hand->SetAgent(guy.Get());
    hand->SetName(Symbol("hand"));
    hand->AttachTo(guy->GetNode(), false, true);
    cart->GetNode()->AttachTo(hand.Get(), false, true);

    // Renaming moves the record, the runtime set's name and the attached agents' locations
    // (of agents on its joints too, which keep the joint's name).
    town->RenameAgent(Symbol("guy"), String("fred"));
    const LocationInfo* cartLocation = cart->GetSceneProperties()->GetKeyValue<LocationInfo>(kLocation, false);
    ASSERT_NE(cartLocation, nullptr);
    EXPECT_EQ(cartLocation->mAttachmentAgent, String("fred"));
    EXPECT_EQ(cartLocation->mAttachmentNode, Symbol("hand"));
    PropertySet::FlushPendingCallbacks();
    cart->GetNode()->Detach(false, true);
    hand->Detach(false, true);
    EXPECT_EQ(Find("guy"), nullptr);
    ASSERT_EQ(Find("fred"), guy.Get());
    EXPECT_NE(town->FindAgentInfo(Symbol("fred")), nullptr);
    EXPECT_EQ(guy->GetRuntimePropertiesHandle().GetObjectName(), Symbol("\"fred:town\" Runtime Properties"));
    const LocationInfo* hatLocation =
        Find("hat")->GetSceneProperties()->GetKeyValue<LocationInfo>(kLocation, false);
    ASSERT_NE(hatLocation, nullptr);
    EXPECT_EQ(hatLocation->mAttachmentAgent, String("fred"));
    EXPECT_EQ(hatLocation->mAttachmentNode, Symbol("fred"));

    // An agent destroyed at once, not through the queue, leaves its renamed record empty.
    Agent::DestroyNow(guy);
    ASSERT_NE(town->FindAgentInfo(Symbol("fred")), nullptr);
    EXPECT_FALSE(town->FindAgentInfo(Symbol("fred"))->mpAgent);

    // The file order of records can be changed.
    town->MoveAgentInfoBefore(String("cart"), String("town"));
    EXPECT_EQ(town->mAgentList.GetFirst()->mAgentName, String("cart"));
}

TEST_F(SceneTest, OlderLocationKeysAndAttachmentByScript) {
    Scene old;
    old.mName = "old";
    Scene::AgentInfo* post = AddRecord(old, "post", {"guy_class.prop"});
    post->mAgentSceneProps.SetKeyValue(Symbol("Scene: Start Position"), Vector3(5, 0, 1));
    post->mAgentSceneProps.SetKeyValue(Symbol("Scene: Attached"), false);
    WriteScene(old, "old.scene");
    Open("old.scene");
    Frame();
    Agent* agent = Find("post");
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->GetWorldPos(), Vector3(5, 0, 1));
    EXPECT_EQ(agent->GetNode()->GetParent(), nullptr);
    PropertySet* sceneSet = agent->GetSceneProperties().GetObject();
    EXPECT_FALSE(sceneSet->HasKey(Symbol("Scene: Start Position"), false));
    EXPECT_FALSE(sceneSet->HasKey(Symbol("Scene: Attached"), false));
    EXPECT_TRUE(sceneSet->HasKey(kLocation, false));

    // Attaching keeps the world place and goes through the location key.
    Scene* scene = Scene::GetSceneList().front();
    Ptr<Agent> pole = scene->AgentCreate(String("pole"), SetHandle("guy_class.prop"), Vector3(0, 1, 0),
                                         Quaternion(), true, false, Map<String, String>());
    agent->SetAttachment(pole->GetNode(), true);
    EXPECT_EQ(agent->GetNode()->GetParent(), pole->GetNode());
    EXPECT_EQ(agent->GetWorldPos(), Vector3(5, 0, 1));
    EXPECT_EQ(agent->GetRuntimeProperties()->GetKeyValue<LocationInfo>(kLocation)->mAttachmentAgent, String("pole"));
    // A location written with the same parent and a rotation 0.0005 away does not move it.
    LocationInfo nudged = *agent->GetRuntimeProperties()->GetKeyValue<LocationInfo>(kLocation);
    const Transform local = agent->GetNode()->GetLocalTransform();
    nudged.mInitialLocalTransform.mRot = Quaternion(0.0005f, 0.0005f, 0.0005f, 1.0005f);
    agent->GetRuntimeProperties()->SetKeyValue(kLocation, nudged);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(agent->GetNode()->GetLocalTransform().mRot, local.mRot);
    agent->Detach(true);
    EXPECT_EQ(agent->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(agent->GetWorldPos(), Vector3(5, 0, 1));
}

TEST_F(SceneTest, ScenesReferencingEachOtherOpenWithoutLooping) {
    const char* names[2][2] = {{"a", "b.scene"}, {"b", "a.scene"}};
    for (auto& entry : names) {
        Scene scene;
        scene.mName = entry[0];
        scene.mReferencedScenes.AddElement(HandleLock<Scene>(HandleBase(
            HandleObjectCache::Get()->GetHandle(ResourceAddress(String(entry[1])), GetTypeDescription<Scene>()))));
        AddRecord(scene, "post", {"guy_class.prop"});
        WriteScene(scene, std::string(entry[0]) + ".scene");
        scene.mReferencedScenes.Truncate(0);
    }
    Open("a.scene");
    Frame();
    ASSERT_EQ(ActiveNames(), std::vector<std::string>{"a"});
    ASSERT_NE(Find("post"), nullptr);
    EXPECT_EQ(*Find("post")->GetAgentProperties()->GetKeyValue<float>(Symbol("Speed")), 2.0f);
    Scene::RequestRemove(Symbol("a"), false);
    Frame();
    EXPECT_EQ(Agent::GetCount(), 0);
}
