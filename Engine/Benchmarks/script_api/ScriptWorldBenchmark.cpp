// The agent and property-set functions through their registrations: a Lua loop of 10^6
// AgentGetWorldPos calls and one of PropertyGet calls, each beside the same loop over a bare
// lua_CFunction registered by hand that does the same engine work (the agent or set looked up
// from its argument, the value pushed); and a new Lua state given every registered library.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

namespace {

constexpr int kCallsPerLoop = 1000000;

// The agent's world position, as AgentGetWorldPos pushes it.
int luaBareAgentGetWorldPos(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushVector3(L, agent->GetWorldPos());
    return 1;
}

// The key's value, found as PropertyGet finds it.
int luaBarePropertyGet(lua_State* L) {
    PropertySet* set = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 1).GetObject();
    const Symbol key = ScriptManager::ToSymbol(L, 2);
    PropertySet::KeyInfo* info = nullptr;
    if (set != nullptr)
        set->FindKeyInfo(key, &info, nullptr, PropertySet::eFindSearchParents);
    lua_settop(L, 0);
    if (info == nullptr || !info->mValue.HasValue())
        lua_pushnil(L);
    else
        ScriptManager::PushValue(L, info->mValue.GetData(), info->mValue.GetType());
    return 1;
}

// The script state, an agent "bench" bound to gAgent and a cached set "bench.prop" (Speed = 2)
// bound to gSet.
struct ScriptWorldBenchServices {
    ScriptWorldBenchServices() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        JobScheduler::Initialize();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        HandleObjectCache::Create();
        ScriptApi_Register();
        ScriptManager::Initialize(false, false);
        lua_State* L = ScriptManager::GetState();
        lua_register(L, "BareAgentGetWorldPos", luaBareAgentGetWorldPos);
        lua_register(L, "BarePropertyGet", luaBarePropertyGet);
        mpAgent = Agent::Create(String("bench"), nullptr, false);
        mpAgent->PushScriptObject(L);
        lua_setglobal(L, "gAgent");
        auto* set = new PropertySet();
        set->SetKeyValue(Symbol("Speed"), 2.0f);
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("bench.prop")), set,
                                                                      GetTypeDescription<PropertySet>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        ScriptManager::PushHandle(L, handle);
        lua_setglobal(L, "gSet");
    }
    // The handle cache stays to the end of the process: thread-local engine state it reports
    // to on unloading is gone by the time static objects are destroyed.
    ~ScriptWorldBenchServices() {
        Agent::DestroyNow(mpAgent);
        ScriptManager::Shutdown();
    }
    Ptr<Agent> mpAgent;
};

void EnsureServices() {
    static ScriptWorldBenchServices sServices;
}

void RunLoop(benchmark::State& state, const std::string& call) {
    EnsureServices();
    lua_State* L = ScriptManager::GetState();
    const std::string text = "local n = 0 for i = 1, " + std::to_string(kCallsPerLoop) + " do if " + call +
                             " ~= nil then n = n + 1 end end return n";
    luaL_loadstring(L, text.c_str());
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        if (lua_tointeger(L, -1) != kCallsPerLoop)
            state.SkipWithError("a call answered nil");
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_RegisteredAgentGetWorldPos(benchmark::State& state) {
    RunLoop(state, "AgentGetWorldPos(gAgent)");
}
BENCHMARK(BM_RegisteredAgentGetWorldPos)->Unit(benchmark::kMillisecond);

void BM_BareAgentGetWorldPos(benchmark::State& state) {
    RunLoop(state, "BareAgentGetWorldPos(gAgent)");
}
BENCHMARK(BM_BareAgentGetWorldPos)->Unit(benchmark::kMillisecond);

void BM_RegisteredPropertyGet(benchmark::State& state) {
    RunLoop(state, "PropertyGet(gSet, 'Speed')");
}
BENCHMARK(BM_RegisteredPropertyGet)->Unit(benchmark::kMillisecond);

void BM_BarePropertyGet(benchmark::State& state) {
    RunLoop(state, "BarePropertyGet(gSet, 'Speed')");
}
BENCHMARK(BM_BarePropertyGet)->Unit(benchmark::kMillisecond);

// A fresh Lua state with the standard libraries given every library in registration order.
void BM_RegisterEveryLibrary(benchmark::State& state) {
    EnsureServices();
    int functions = 0;
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);  // the standard tables some libraries add to
        for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get())
            library->Register(L);
        lua_close(L);
    }
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get())
        for (const ScriptFunctionNode* node = library->mpFirst; node != nullptr; node = node->mpNext)
            ++functions;
    state.counters["functions"] = functions;
}
BENCHMARK(BM_RegisterEveryLibrary)->Unit(benchmark::kMicrosecond);

}  // namespace
