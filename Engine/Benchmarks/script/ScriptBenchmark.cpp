// The script runtime: a Lua loop calling a registered engine function of two numbers (its
// arguments and result through the engine's value conversion) beside the same loop calling a
// bare lua_CFunction; then loading a 1 MB enciphered script through the resource system
// (read, decipher, compile) beside compiling the same text from memory.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "script/base/ScriptFileFormat.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManager.h"

namespace {

// One benchmark iteration is this many calls plus a single chunk fetch and lua_call, so that fixed
// cost is spread over 1,000 calls. The item count uses the same number.
constexpr int kCallsPerLoop = 1000;

// Both arguments and the sum pass through the engine's conversion by type description, which is
// the cost this row measures against luaBareAdd. The loop's running sum only reaches 1000, which a
// float holds exactly.
int luaEngineAdd(lua_State* L) {
    float a = 0.0f;
    float b = 0.0f;
    ScriptManager::ToValue(L, 1, &a, GetTypeDescription<float>());
    ScriptManager::ToValue(L, 2, &b, GetTypeDescription<float>());
    const float sum = a + b;
    ScriptManager::PushValue(L, &sum, GetTypeDescription<float>());
    return 1;
}

int luaBareAdd(lua_State* L) {
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

KV_SCRIPT_LIBRARY(gBenchLibrary, nullptr);
KV_SCRIPT_FUNCTION(gBenchLibrary, "EngineAdd", luaEngineAdd);
constexpr std::array<const ScriptFunctionLibrary*, 1> kBenchOrder = {&gBenchLibrary};

// A game folder with a 1 MB script, mounted under the root "<>".
struct Services {
    std::string mFolder;
    std::string mSource;

    Services() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        JobScheduler::Initialize();
        BlowfishCipher::InitDefault();
        // EngineAdd comes to Lua through this one-library order, while BareAdd is registered by
        // hand below and needs the state to exist first.
        ScriptLibraryOrder::Override(kBenchOrder);
        ScriptManager::Initialize(false, false);
        lua_register(ScriptManager::GetState(), "BareAdd", luaBareAdd);

        // mkdtemp writes the unique name over the Xs, so the pattern must be a writable array.
        char pattern[] = "/tmp/playhost-bench-XXXXXX";
        mFolder = mkdtemp(pattern);
        // Naming each global after the text's length so far keeps the names distinct: the first
        // line is t1 and 51 bytes long, so the next is t52. Whole lines are added, so the text
        // ends at or just past 1,048,576 bytes.
        while (mSource.size() < (1u << 20)) {
            mSource.append("t").append(std::to_string(mSource.size()));
            mSource += " = { x = 1.5, name = \"agent\", list = {1, 2, 3} }\n";
        }
        // Only the file is enciphered; mSource stays plain for the compile-from-memory row and for
        // both byte counts. The default cipher must have been set up by InitDefault first.
        const std::vector<uint8_t> file = ScriptFileFormat::Encipher(
            reinterpret_cast<const uint8_t*>(mSource.data()), mSource.size(), *BlowfishCipher::GetDefault());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark can load it.
        std::ofstream(mFolder + "/big.lua", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        auto* root = new ResourceLogicalLocation(Symbol("<>"));
        root->AddChild(Symbol("<Bench>/"), 0,
                       new ResourceConcreteLocation_Directory(Symbol("<Bench>/"), String(mFolder.c_str())));
        ResourceConcreteLocation::InstallAddressLookup();
    }
    // The address lookup is removed before the locations are destroyed, and the folder is deleted
    // last, once nothing is mounted on it.
    ~Services() {
        ScriptManager::Shutdown();
        ResourceConcreteLocation::RemoveAddressLookup();
        ResourceLogicalLocation::DestroyAll();
        std::filesystem::remove_all(mFolder);
    }
};

// Built on the first call and shared by the benchmarks here, which call it before their timed
// loops so the set-up is not measured.
Services& GetServices() {
    static Services sServices;
    return sServices;
}

// Takes the name of a Lua global and copies it to a local, so the loop pays for calls and not for
// a global lookup each time.
void RunCallLoop(benchmark::State& state, const char* function) {
    GetServices();
    lua_State* L = ScriptManager::GetState();
    const std::string text = "local f = " + std::string(function) +
                             " local s = 0 for i = 1, " + std::to_string(kCallsPerLoop) +
                             " do s = f(s, 1) end return s";
    luaL_loadstring(L, text.c_str());
    // luaL_ref pops the compiled chunk and anchors it in the registry, so it survives collection
    // and is compiled once, outside the timing.
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        // lua_call consumes the function, so it is pushed afresh each iteration; popping the
        // result keeps the stack level.
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, chunk);
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_CallRegisteredEngineFunction(benchmark::State& state) {
    RunCallLoop(state, "EngineAdd");
}
BENCHMARK(BM_CallRegisteredEngineFunction);

void BM_CallBareCFunction(benchmark::State& state) {
    RunCallLoop(state, "BareAdd");
}
BENCHMARK(BM_CallBareCFunction);

void BM_LoadEncipheredScript1MB(benchmark::State& state) {
    Services& services = GetServices();
    lua_State* L = ScriptManager::GetState();
    for (auto _ : state) {
        if (ScriptManager::LoadScript(L, "big.lua") != LUA_OK)
            state.SkipWithError("the script did not load");
        lua_pop(L, 1);
        // The full collection is timed too. It frees the dropped chunk so memory does not build
        // up, and the plain row does the same, keeping the two comparable.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    // Counts the plain text's size, so both rows' rates are per byte of source.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(services.mSource.size()));
}
BENCHMARK(BM_LoadEncipheredScript1MB)->Unit(benchmark::kMillisecond);

void BM_CompilePlainScript1MBFromMemory(benchmark::State& state) {
    Services& services = GetServices();
    lua_State* L = ScriptManager::GetState();
    for (auto _ : state) {
        // Here "big.lua" is only the chunk name used in messages; no file is read.
        if (luaL_loadbuffer(L, services.mSource.data(), services.mSource.size(), "big.lua") != LUA_OK)
            state.SkipWithError("the script did not compile");
        // luaL_loadbuffer leaves one value either way, the chunk or an error message, and
        // SkipWithError does not leave the loop body, so this pop balances both cases.
        lua_pop(L, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(services.mSource.size()));
}
BENCHMARK(BM_CompilePlainScript1MBFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
