// The engine library's value functions through their registrations: a Lua loop of 10^6
// RandomInt and RandomFloat calls (two numbers in, one out, through the bindings' argument
// reading, the script generator and the stack convention) beside the same loop over bare
// lua_CFunctions registered by hand that draw from a generator of their own.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "core/jobs/JobScheduler.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/ScriptApiRegistration.h"

namespace {

// Split evenly between the two functions: 500,000 passes, each making one integer and one float
// call.
constexpr int kCallsPerLoop = 1000000;

// Shared by both bare functions; its sequence runs on from one iteration to the next.
RandomGenerator gBareRandom;

int luaBareRandomInt(lua_State* L) {
    const int32_t lo = static_cast<int32_t>(lua_tonumber(L, 1));
    const int32_t hi = static_cast<int32_t>(lua_tonumber(L, 2));
    // Both ends are included, and hi must not be below lo. With 1 and 6 the span is 6, so a draw
    // of 13 leaves 1 and gives 2.
    lua_pushinteger(L, lo + static_cast<int32_t>(gBareRandom.NextUInt32() % static_cast<uint32_t>(hi - lo + 1)));
    return 1;
}

int luaBareRandomFloat(lua_State* L) {
    const float a = static_cast<float>(lua_tonumber(L, 1));
    const float b = static_cast<float>(lua_tonumber(L, 2));
    // The factor scales the 32-bit draw to a fraction of the range: with 0 and 1, a draw of
    // 2147483648 gives about 0.5.
    lua_pushnumber(L, a + (b - a) * static_cast<float>(gBareRandom.NextUInt32()) * 2.3283064e-10f);
    return 1;
}

// The bare functions are registered last because they need the state that Initialize makes.
struct ScriptApiBenchServices {
    ScriptApiBenchServices() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        JobScheduler::Initialize();
        ScriptApi_Register();
        ScriptManager::Initialize(false, false);
        lua_register(ScriptManager::GetState(), "BareRandomInt", luaBareRandomInt);
        lua_register(ScriptManager::GetState(), "BareRandomFloat", luaBareRandomFloat);
    }
    ~ScriptApiBenchServices() { ScriptManager::Shutdown(); }
};

// Takes the names of two Lua globals. The static services are built by whichever benchmark runs
// first and reused by the other, before any timing.
void RunValueLoop(benchmark::State& state, const char* randomInt, const char* randomFloat) {
    static ScriptApiBenchServices sServices;
    lua_State* L = ScriptManager::GetState();
    // Locals ri and rf spare the loop a global lookup per call, leaving the calls and the
    // additions as the work timed.
    const std::string text = "local ri, rf = " + std::string(randomInt) + ", " + randomFloat +
                             " local s = 0 for i = 1, " + std::to_string(kCallsPerLoop / 2) +
                             " do s = s + ri(1, 6) + rf(0, 1) end return s";
    luaL_loadstring(L, text.c_str());
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    // Each pass counts as two items, so the time per item is the mean of an integer and a float
    // call.
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_RegisteredRandomValueCalls(benchmark::State& state) {
    RunValueLoop(state, "RandomInt", "RandomFloat");
}
BENCHMARK(BM_RegisteredRandomValueCalls)->Unit(benchmark::kMillisecond);

void BM_BareRandomValueCalls(benchmark::State& state) {
    RunValueLoop(state, "BareRandomInt", "BareRandomFloat");
}
BENCHMARK(BM_BareRandomValueCalls)->Unit(benchmark::kMillisecond);

}  // namespace
