// Script threads and the scene graph: 1,000 script threads that each wait for the next frame,
// resumed over 100 frames, beside the same number of plain coroutine resumes; then the global
// transforms of a 1,000-node hierarchy brought up to date after its root moved, beside the
// same transform products computed straight down an array.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <vector>

#include "core/time/EngineFrameCounters.h"
#include "scene/base/Node.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr int kThreads = 1000;
constexpr int kFrames = 100;
constexpr int kNodes = 1000;

// The script state for the whole run, closed at exit.
struct ScriptState {
    ScriptState() { ScriptManager::Initialize(false, false); }
    ~ScriptState() { ScriptManager::Shutdown(); }
};

void EnsureState() {
    static ScriptState sState;
}

void BM_ThreadsWaitingAFrame(benchmark::State& state) {
    EnsureState();
    lua_State* L = ScriptManager::GetState();
    for (auto _ : state) {
        luaL_dostring(L, "for i = 1, 1000 do ThreadStart(function() for f = 1, 100 do WaitForNextFrame() end end) end");
        for (int frame = 0; frame < kFrames; ++frame) {
            EngineFrameCounters::AdvanceFrame();
            ScriptManager::UpdateThreads(L);
        }
        EngineFrameCounters::AdvanceFrame();
        ScriptManager::UpdateThreads(L);  // the last resume ends every thread
        if (ScriptManager::GetNumLiveThreads() != 0)
            state.SkipWithError("threads left running");
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kFrames);
}
BENCHMARK(BM_ThreadsWaitingAFrame)->Unit(benchmark::kMillisecond);

int luaYieldNow(lua_State* L) {
    return lua_yield(L, 0);
}

void BM_PlainCoroutineResumes(benchmark::State& state) {
    EnsureState();
    lua_State* L = ScriptManager::GetState();
    lua_register(L, "YieldNow", luaYieldNow);
    for (auto _ : state) {
        std::vector<lua_State*> threads;
        lua_checkstack(L, kThreads + 8);  // the coroutines stay anchored on the stack
        for (int i = 0; i < kThreads; ++i) {
            lua_State* thread = lua_newthread(L);
            luaL_loadstring(thread, "for f = 1, 100 do YieldNow() end");
            threads.push_back(thread);
        }
        for (int frame = 0; frame <= kFrames; ++frame) {
            for (lua_State* thread : threads)
                lua_resume(thread, L, 0);
        }
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kFrames);
}
BENCHMARK(BM_PlainCoroutineResumes)->Unit(benchmark::kMillisecond);

// A chain of nodes ten deep under the root, a hundred such chains.
std::vector<Ptr<Node>> MakeHierarchy() {
    std::vector<Ptr<Node>> nodes;
    nodes.push_back(Node::Create());
    for (int chain = 0; chain < kNodes / 10; ++chain) {
        Node* parent = nodes[0].Get();
        for (int depth = 0; depth < 10 && static_cast<int>(nodes.size()) < kNodes; ++depth) {
            Ptr<Node> node = Node::Create();
            node->SetLocalTransform(Transform(Quaternion{0, 0.0998334f, 0, 0.9950042f}, Vector3(1, 0, 0.5f)));
            node->AttachTo(parent, false, false);
            parent = node.Get();
            nodes.push_back(node);
        }
    }
    return nodes;
}

void BM_NodeHierarchyAfterRootMove(benchmark::State& state) {
    std::vector<Ptr<Node>> nodes = MakeHierarchy();
    float x = 0;
    for (auto _ : state) {
        nodes[0]->SetLocalPosition(Vector3(x += 0.01f, 0, 0));
        for (Ptr<Node>& node : nodes)
            benchmark::DoNotOptimize(node->GetWorldTransform());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_NodeHierarchyAfterRootMove);

void BM_TransformProductsInAnArray(benchmark::State& state) {
    std::vector<Ptr<Node>> nodes = MakeHierarchy();
    std::vector<int> parents(nodes.size(), -1);
    std::vector<Transform> locals(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        locals[i] = nodes[i]->GetLocalTransform();
        for (size_t j = 0; j < i; ++j) {
            if (nodes[j].Get() == nodes[i]->GetParent())
                parents[i] = static_cast<int>(j);
        }
    }
    std::vector<Transform> globals(nodes.size());
    float x = 0;
    for (auto _ : state) {
        locals[0].mTrans.x = (x += 0.01f);
        for (size_t i = 0; i < nodes.size(); ++i)
            globals[i] = parents[i] < 0 ? locals[i] : globals[parents[i]] * locals[i];
        benchmark::DoNotOptimize(globals.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes.size()));
}
BENCHMARK(BM_TransformProductsInAnArray);

}  // namespace
