// One frame of the trigger module: 10 triggers and 200 selectable agents in one scene, every
// trigger testing every other selectable's placed box against its own, in ns per box test;
// beside a plain loop of the same 10 x 209 separating-axis tests on boxes placed beforehand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Transform.h"
#include "scene/SceneTestGame.h"  // the tests' scene game: a folder, the scene and script services
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"

namespace {

constexpr int kTriggerBenchTriggers = 10;
constexpr int kTriggerBenchSelectables = 200;
// Each trigger tests every selectable but its own agent's.
constexpr int kTriggerBenchTests = kTriggerBenchTriggers * (kTriggerBenchTriggers + kTriggerBenchSelectables - 1);

// Agents on a grid of two-metre cells, a few of them inside the triggers.
Vector3 TriggerBenchPlace(int index) {
    return Vector3(float(index % 20) * 2.0f, 0.0f, float(index / 20) * 2.0f);
}

// The scene "bench": "gate0".."gate9" (triggers) and "box0".."box199" (selectables).
class TriggerBenchGame : public SceneTestGame {
public:
    void Open() {
        SetUp();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, &Selectable::CreateForAgent);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, &TriggerModule::AttachToAgent);
        CachedSet("module_scene.prop");
        Selectable::CreateModuleProps(CachedSet(Selectable::kModuleFile));
        TriggerModule::CreateModuleProps(CachedSet(TriggerModule::kModuleFile));
        Scene bench;
        bench.mName = "bench";
        AddRecord(bench, "bench", {"module_scene.prop"});
        for (int i = 0; i < kTriggerBenchTriggers; ++i)
            AddRecord(bench, ("gate" + std::to_string(i)).c_str(), {TriggerModule::kModuleFile});
        for (int i = 0; i < kTriggerBenchSelectables; ++i)
            AddRecord(bench, ("box" + std::to_string(i)).c_str(), {Selectable::kModuleFile});
        WriteScene(bench, "bench.scene");
        Scene::RequestOpen(ResourceAddress(String("bench.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 3; ++i)
            Frame();
        for (int i = 0; i < kTriggerBenchTriggers; ++i)
            Place(("gate" + std::to_string(i)).c_str(), TriggerBenchPlace(i * 17));
        for (int i = 0; i < kTriggerBenchSelectables; ++i)
            Place(("box" + std::to_string(i)).c_str(), TriggerBenchPlace(i) + Vector3(0.3f, 0.0f, 0.3f));
    }
    void Close() {
        TearDown();
        AgentModuleAttach::SetRoutine(Selectable::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(TriggerModule::kModuleFile, 0, nullptr);
    }
    static void Place(const char* agent, const Vector3& position) {
        Find(agent)->GetNode()->SetWorldPosition(position, true);
    }
    bool Ready() const { return Trigger::GetCount() == kTriggerBenchTriggers; }
    void TestBody() override {}
};

void BM_TriggerUpdateAll(benchmark::State& state) {
    TriggerBenchGame game;
    game.Open();
    if (!game.Ready()) {
        state.SkipWithError("the triggers were not made");
        game.Close();
        return;
    }
    for (auto _ : state)
        TriggerModule::UpdateAll();
    state.counters["ns_per_test"] = benchmark::Counter(double(state.iterations()) * kTriggerBenchTests,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    game.Close();
}
BENCHMARK(BM_TriggerUpdateAll)->Unit(benchmark::kMicrosecond);

// The peer: the same box tests on placements computed beforehand, counting overlaps.
void BM_PlainPlacedBoxTests(benchmark::State& state) {
    const BoundingBox triggerBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 0.25f, 0.5f}};
    const BoundingBox box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    std::vector<Transform> triggers;
    std::vector<Transform> boxes;
    for (int i = 0; i < kTriggerBenchTriggers; ++i)
        triggers.emplace_back(Quaternion(), TriggerBenchPlace(i * 17));
    for (int i = 0; i < kTriggerBenchSelectables + kTriggerBenchTriggers - 1; ++i)
        boxes.emplace_back(Quaternion(), TriggerBenchPlace(i) + Vector3(0.3f, 0.0f, 0.3f));
    int overlaps = 0;
    for (auto _ : state) {
        for (const Transform& trigger : triggers)
            for (const Transform& other : boxes)
                overlaps += BoundingBox::IntersectsTransformed(triggerBox, trigger, box, other) ? 1 : 0;
        benchmark::DoNotOptimize(overlaps);
    }
    state.counters["ns_per_test"] = benchmark::Counter(double(state.iterations()) * kTriggerBenchTests,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainPlacedBoxTests)->Unit(benchmark::kMicrosecond);

}  // namespace
