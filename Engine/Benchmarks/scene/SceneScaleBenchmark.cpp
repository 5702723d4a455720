// A game's cost as it grows: a stress game of N agents made through the scene's agent creation
// (the path of the scripts' AgentCreate), a quarter each plain, selectable, trigger volume and
// walker, each playing its own looping chore (the walkers' chores move them through the
// others), each reached once from script. Rows at 400, 1,600 and 6,400 agents with the
// complexity fit: a steady frame with and without the trigger volumes, a reset of the game
// (every scene removed, the scene opened and its agents made anew) and the destruction of
// every agent through the scene's queue; and at 400 to 25,600 agents that saves keep, a save of
// the game and a load from that save (the whole-save check, the reset and load of the next
// update, and the game made again, each agent finding its saved set and placement), also with
// the scene read again from its file, as a new process loads. Each row should grow linearly;
// the peer is a plain loop over the same agents doing fixed work per agent (a pose of two
// keys, a move), so that its time grows linearly by construction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "StreamServices.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/SingleValue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/bundle/ResourceBundle.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "scene/SceneTestGame.h"  // the tests' scene game: a folder, the scene and script services
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"
#include "scene/world/Mover.h"
#include "scene/world/SaveLoadManager.h"
#include "support/host/TempFolder.h"

namespace {

constexpr float kScaleFrame = 1.0f / 30.0f;
constexpr float kScaleChoreLength = 2.0f;
constexpr float kScaleSpacing = 2.0f;
const Symbol kScaleUser("<User>/");
const Symbol kScaleMarkKey("Scale: Mark");
constexpr const char kScaleSaveFile[] = "stress.bundle";

enum class ScaleKind { ePlain, eSelectable, eTrigger, eWalker };

// Agent i's kind: the four kinds in turn; without triggers their quarter is plain.
ScaleKind ScaleKindOf(int index, bool withTriggers) {
    const auto kind = ScaleKind(index % 4);
    return kind == ScaleKind::eTrigger && !withTriggers ? ScaleKind::ePlain : kind;
}

// Agent i's name, "a<i>".
std::string ScaleName(int index) {
    std::string name = "a";
    name += std::to_string(index);
    return name;
}

// The agents stand on a square grid of two-metre cells.
Vector3 ScalePlace(int index, int count) {
    const int side = int(std::ceil(std::sqrt(double(count))));
    return Vector3(float(index % side) * kScaleSpacing, 0.0f, float(index / side) * kScaleSpacing);
}

// The scene "stress" and its N agents; with `saved`, agents that saves keep (not transient) and
// a user folder "<User>/" for the saves.
class SceneScaleGame : public SceneTestGame {
public:
    SceneScaleGame(int count, bool withTriggers, bool saved = false)
        : mCount(count), mbWithTriggers(withTriggers), mbSaved(saved) {}

    void Open() {
        SetUp();
        Meta_RegisterAllTypes();
        Meta_RegisterMixerCreation();
        Meta_RegisterComputedValueCreation();
        ThreadRegistry::Initialize();
        if (!ThreadScratch::HasBlock())
            ThreadScratch::Create(1 << 22);
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, &TriggerModule::AttachToAgent);
        CachedSet("module_scene.prop");
        CachedSet("plain.prop");
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));
        TriggerModule::CreateModuleProps(CachedSet(TriggerModule::kModuleFile));
        Scene stress;
        stress.mName = "stress";
        AddRecord(stress, "stress", {"module_scene.prop"});
        WriteScene(stress, "stress.scene");
        if (mbSaved) {
            EnsureStreamServices();  // a save's pages are compressed and written on jobs
            mpUser = ResourceConcreteLocation_Directory::Create(kScaleUser, String(mUserFolder.GetPath().c_str()), false);
            ScriptManager::SetCurrentScriptName(String("stress.lua"));
        }
        Populate();
    }

    // The scene opened and its agents made, each playing its chore and reached from script.
    void Populate() {
        Scene::RequestOpen(ResourceAddress(String("stress.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 3; ++i)
            Frame();
        mpScene = Scene::FindActiveScene(Symbol("stress"));
        if (!mpScene)
            return;
        lua_State* L = ScriptManager::GetState();
        for (int i = 0; i < mCount; ++i) {
            const ScaleKind kind = ScaleKindOf(i, mbWithTriggers);
            const char* set = kind == ScaleKind::ePlain       ? "plain.prop"
                              : kind == ScaleKind::eTrigger ? TriggerModule::kModuleFile
                                                            : Selectable::kModuleFile;
            Ptr<Agent> agent = mpScene->AgentCreate(String(ScaleName(i).c_str()), SetHandle(set),
                                                    ScalePlace(i, mCount), Quaternion(), !mbSaved, false,
                                                    Map<String, String>());
            if (!agent)
                continue;
            if (L != nullptr) {
                agent->PushScriptObject(L);
                lua_pop(L, 1);
            }
            Play(agent.Get(), kind == ScaleKind::eWalker);
        }
        if (mbSaved)
            MarkAgents(0);
        for (int i = 0; i < 3; ++i)
            GameFrame();
    }

    // Every agent's runtime set gets the key "Scale: Mark" = `mark`, as a game's scripts keep
    // state of its agents: a save holds each set.
    void MarkAgents(int mark) {
        for (int i = 0; i < mCount; ++i)
            if (Agent* agent = Find(ScaleName(i).c_str()); agent != nullptr && agent->GetRuntimeProperties() != nullptr)
                agent->GetRuntimeProperties()->SetKeyValue<int32_t>(kScaleMarkKey, mark);
    }

    // Every scene removed, and with them every agent; the game lets go of its chores.
    void RemoveAll() {
        Scene::RemoveAll();
        Scene::UpdateScenes();
        mpScene = nullptr;
        ReleaseChores();
    }

    // Every agent queued for destruction by its scene and destroyed at the next update.
    void DestroyAgents() {
        for (int i = 0; i < mCount; ++i)
            if (Ptr<Agent> agent = Agent::FindAgent(Symbol(ScaleName(i).c_str())))
                mpScene->DestroyAgent(agent);
        Scene::UpdateScenes();
        ReleaseChores();
    }

    // The game saved as "stress.bundle" in "<User>/".
    bool Save() { return mpUser && SaveLoadManager::Save(kScaleUser, String(kScaleSaveFile)); }
    // The members of the save.
    int SaveMembers() {
        Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kScaleUser, String(kScaleSaveFile), false);
        return bundle.GetObject() != nullptr ? bundle.GetObject()->GetResourceCount() : 0;
    }

    // A load from the save, as a script's LoadGame asks for it: the save checked whole, then
    // the next update resets the game and loads it, and the saved game script makes the game
    // again: the scripts start anew and the scene opens (the records its agents left make them
    // again, each finding its saved runtime set and placement; the script's creations find
    // them made). With `sceneReadAgain` the scene is read from its file again, as the first
    // load of a new process reads it: the script's creations make the agents one by one, each
    // taking its placement as it is set up. False when any step fails or a placement is left
    // over.
    bool Load(bool sceneReadAgain) {
        Handle<ResourceBundle> bundle = SaveLoadManager::OpenSaveBundle(kScaleUser, String(kScaleSaveFile), false);
        if (!SaveLoadManager::RequestCheckedLoad(bundle) || !SaveLoadManager::Update())
            return false;
        Scene::UpdateScenes();
        mpScene = nullptr;
        ReleaseChores();
        ScriptManager::QueueScriptFile(String(), false);
        ScriptManager::Initialize(false, false);
        ScriptManager::SetFrameTimer(&mTimer);
        if (sceneReadAgain)
            HandleObjectCache::Get()->UnloadAllOfType(GetTypeDescription<Scene>());
        Populate();
        return SaveLoadManager::GetPendingAgentInfo().GetSize() == 0;
    }

    void Close() {
        ReleaseChores();
        mpScene = nullptr;
        if (mbSaved)
            SaveLoadManager::Shutdown();
        TearDown();
        // Locations are not deleted by their count; this one goes after the cache, whose
        // records name it.
        ResourceConcreteLocation* user = mpUser.Get();
        mpUser = nullptr;
        delete user;
        PlaybackController::StopAll();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, nullptr);
    }

    // One steady frame in the frame loop's order.
    void GameFrame() {
        EngineFrameCounters::AdvanceFrame();
        Frame();
        PlaybackController::UpdateAll(kScaleFrame, kScaleFrame);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(eUpdateFrame);
        Mover::UpdateAll(kScaleFrame);
        TriggerModule::UpdateAll();
    }

    bool Ready() const {
        return mpScene && int(mControllers.size()) == mCount &&
               Trigger::GetCount() == (mbWithTriggers ? mCount / 4 : 0);
    }
    int AgentCount() const { return Agent::GetCount(); }
    void TestBody() override {}

private:
    // A looping chore of `agent` alone: a property curve, and for a walker a walk of half a
    // metre a second.
    void Play(Agent* agent, bool walks) {
        auto chore = std::make_unique<Chore>();
        chore->mName = "idle";
        chore->mLength = kScaleChoreLength;
        chore->AddAgent(agent->GetName());
        const int index = chore->AddResource(Symbol("idle"), nullptr, eAddResource_AgentResource);
        Animation& animation = chore->GetResource(index)->GetControlAnimation();
        auto* curve = new KeyframedValue<float>();
        curve->mName = Symbol("Glow");
        curve->SetType(eValueKind_Property);
        curve->AddSample(0.0f, 0.0f, 0);
        curve->AddSample(kScaleChoreLength, 1.0f, 0);
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(curve));
        if (walks) {
            auto* walk = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 0.5f)));
            walk->mName = Symbol("relativeNode");
            walk->SetType(eValueKind_PathMover);
            animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(walk));
        }
        chore->GetAgent(0)->AddResourceIndex(index);
        Ptr<PlaybackController> controller(new PlaybackController());
        if (ChoreInst::Create(chore.get(), nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll) == nullptr)
            return;
        controller->SetLooping(true);
        controller->Play();
        mControllers.push_back(controller);
        mChores.push_back(std::move(chore));
    }

    void ReleaseChores() {
        for (const Ptr<PlaybackController>& controller : mControllers)
            controller->Stop();
        mControllers.clear();
        PlaybackController::ProcessPendingAll();
        mChores.clear();
    }

    int mCount;
    bool mbWithTriggers;
    bool mbSaved;
    TempFolder mUserFolder{"stress-saves"};
    Ptr<ResourceConcreteLocation> mpUser;
    Ptr<Scene> mpScene;
    std::vector<std::unique_ptr<Chore>> mChores;
    std::vector<Ptr<PlaybackController>> mControllers;
};

// Runs `iteration` (false once it has failed) on the stress game of `state.range(0)` agents.
template <class Iteration>
void ScaleRows(benchmark::State& state, bool withTriggers, Iteration iteration, bool saved = false) {
    SceneScaleGame game(int(state.range(0)), withTriggers, saved);
    game.Open();
    if (!game.Ready()) {
        state.SkipWithError("the stress game was not made");
        game.Close();
        return;
    }
    for (auto _ : state)
        if (!iteration(game))
            break;
    state.SetComplexityN(state.range(0));
    game.Close();
}

// Times `step` as the iteration's time.
template <class Step>
void TimeStep(benchmark::State& state, Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The sizes of every row, in milliseconds, with the fit of a linear growth.
void ScaleSizes(benchmark::internal::Benchmark* rows) {
    rows->Arg(400)->Arg(1600)->Arg(6400)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

void ScaleFrame(benchmark::State& state, bool withTriggers) {
    ScaleRows(state, withTriggers, [](SceneScaleGame& game) {
        game.GameFrame();
        return true;
    });
    state.counters["ns_per_agent"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StressFrame(benchmark::State& state) {
    ScaleFrame(state, true);
}
BENCHMARK(BM_StressFrame)->Apply(ScaleSizes);

void BM_StressFrameWithoutTriggers(benchmark::State& state) {
    ScaleFrame(state, false);
}
BENCHMARK(BM_StressFrameWithoutTriggers)->Apply(ScaleSizes);

// The reset: every scene removed (each agent destroyed at once), then the scene opened and
// its agents made and started again.
void BM_StressReset(benchmark::State& state) {
    ScaleRows(state, true, [&state](SceneScaleGame& game) {
        TimeStep(state, [&game] {
            game.RemoveAll();
            game.Populate();
        });
        if (!game.Ready())
            state.SkipWithError("the reset did not make the game again");
        return game.Ready();
    });
}
BENCHMARK(BM_StressReset)->Apply(ScaleSizes)->UseManualTime();

// Every agent queued for destruction and destroyed at the scene's next update; the game is
// made again, untimed.
void BM_StressDestroy(benchmark::State& state) {
    ScaleRows(state, true, [&state](SceneScaleGame& game) {
        const int before = game.AgentCount();
        TimeStep(state, [&game] { game.DestroyAgents(); });
        const bool destroyed = game.AgentCount() == before - int(state.range(0));
        if (!destroyed)
            state.SkipWithError("the agents were not all destroyed");
        game.RemoveAll();
        game.Populate();
        return destroyed;
    });
}
BENCHMARK(BM_StressDestroy)->Apply(ScaleSizes)->UseManualTime();

// The save and load rows' sizes: they reach 25,600 agents, where lookups that walk a list
// per member show.
void ScaleSaveSizes(benchmark::internal::Benchmark* rows) {
    rows->Arg(400)->Arg(1600)->Arg(6400)->Arg(25600)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// A save of the game, each after a frame in which every agent's set changed.
void BM_StressSave(benchmark::State& state) {
    int members = 0;
    int mark = 0;
    ScaleRows(
        state, true,
        [&state, &members, &mark](SceneScaleGame& game) {
            game.GameFrame();
            game.MarkAgents(++mark);
            bool saved = false;
            TimeStep(state, [&game, &saved] { saved = game.Save(); });
            if (!saved)
                state.SkipWithError("the save failed");
            members = game.SaveMembers();
            return saved;
        },
        true);
    state.counters["members"] = double(members);
}
BENCHMARK(BM_StressSave)->Apply(ScaleSaveSizes)->UseManualTime();

// A load from the save of the game (saved once, untimed); with `sceneReadAgain` its scene is read
// again from the file.
void ScaleLoad(benchmark::State& state, bool sceneReadAgain) {
    bool saved = false;
    ScaleRows(
        state, true,
        [&state, &saved, sceneReadAgain](SceneScaleGame& game) {
            if (!saved && !(saved = game.Save())) {
                state.SkipWithError("the save failed");
                return false;
            }
            bool loaded = false;
            TimeStep(state, [&game, &loaded, sceneReadAgain] { loaded = game.Load(sceneReadAgain); });
            if (!loaded || !game.Ready()) {
                state.SkipWithError("the load did not make the game again");
                return false;
            }
            return true;
        },
        true);
}

void BM_StressLoad(benchmark::State& state) {
    ScaleLoad(state, false);
}
BENCHMARK(BM_StressLoad)->Apply(ScaleSaveSizes)->UseManualTime();

// The same load as the first of a new process: the scene read again, its agents made one by
// one by the script.
void BM_StressLoadSceneReadAgain(benchmark::State& state) {
    ScaleLoad(state, true);
}
BENCHMARK(BM_StressLoadSceneReadAgain)->Apply(ScaleSaveSizes)->UseManualTime();

// The peer: per agent a two-key property value and a walker's move, in a plain loop.
void BM_PlainAgentLoop(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Vector3> places(static_cast<size_t>(count));
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        places[size_t(i)] = ScalePlace(i, count);
    float time = 0.0f;
    for (auto _ : state) {
        time = std::fmod(time + kScaleFrame, kScaleChoreLength);
        for (int i = 0; i < count; ++i) {
            values[size_t(i)] = time / kScaleChoreLength;
            if (ScaleKindOf(i, true) == ScaleKind::eWalker)
                places[size_t(i)].z += 0.5f * kScaleFrame;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(places.data());
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlainAgentLoop)->Arg(400)->Arg(1600)->Arg(6400)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// The fair peer of the frame's memory: per agent the lines a frame of the stress game reads
// and writes (about forty, in ten objects of four lines that lead one to the next, as the
// agent's controller, chore, manager, mover, node and mixers do), made agent by agent on the
// heap among as many bytes that the frame does not touch, and walked in the order they were
// made. The same work per agent at every size: its time grows as the caches hold less of it.
constexpr int kChaseObjects = 10;
constexpr int kChaseLines = 4;
constexpr size_t kChaseUntouchedBytes = 1024;

struct ChaseObject {
    ChaseObject* mpNext = nullptr;
    float mLines[kChaseLines][16] = {};
};

void BM_PlainAgentChase(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<ChaseObject>> objects;
    std::vector<std::unique_ptr<char[]>> untouched;
    std::vector<ChaseObject*> agents;
    for (int i = 0; i < count; ++i) {
        ChaseObject* previous = nullptr;
        for (int j = 0; j < kChaseObjects; ++j) {
            objects.push_back(std::make_unique<ChaseObject>());
            untouched.push_back(std::make_unique<char[]>(kChaseUntouchedBytes));
            (previous != nullptr ? previous->mpNext : agents.emplace_back()) = objects.back().get();
            previous = objects.back().get();
        }
    }
    for (auto _ : state) {
        for (ChaseObject* agent : agents)
            for (ChaseObject* object = agent; object != nullptr; object = object->mpNext)
                for (auto& line : object->mLines)
                    line[1] += line[0] + kScaleFrame;
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
    state.counters["ns_per_agent"] = benchmark::Counter(double(state.iterations()) * double(count),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainAgentChase)->Apply(ScaleSizes);

}  // namespace
