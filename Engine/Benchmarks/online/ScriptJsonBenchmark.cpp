// Script JSON: a 1 MiB document of records (objects, arrays, strings, numbers) parsed into Lua
// tables and written back to text, beside RapidJSON reading the same text into its document
// and writing it. Figures are bytes of JSON text per second.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "online/webapi/ScriptJsonParser.h"
#include "online/webapi/ScriptJsonWriter.h"
#include "script/runtime/ScriptManager.h"

namespace {

struct JsonBenchServices {
    std::string mText;

    JsonBenchServices() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        ScriptManager::Initialize(false, false);
        mText.push_back('[');
        for (int i = 0; mText.size() < (1u << 20); ++i) {
            if (i > 0)
                mText += ",";
            mText += "{\"id\":" + std::to_string(i) + ",\"name\":\"agent_" + std::to_string(i) +
                     "\",\"pos\":[1.5,-2.25,300],\"alive\":true,\"tags\":{\"team\":\"blue\",\"rank\":" +
                     std::to_string(i % 7) + "}}";
        }
        mText += "]";
    }
    ~JsonBenchServices() { ScriptManager::Shutdown(); }
};

JsonBenchServices& JsonBench() {
    static JsonBenchServices sServices;
    return sServices;
}

void BM_HttpParseJson(benchmark::State& state) {
    const String text(JsonBench().mText.c_str(), JsonBench().mText.size());
    lua_State* L = ScriptManager::GetState();
    for (auto _ : state) {
        ScriptJsonParser parser(L);
        if (!parser.Parse(text))
            state.SkipWithError("parse failed");
        lua_settop(L, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HttpParseJson)->Unit(benchmark::kMillisecond);

void BM_HttpToJson(benchmark::State& state) {
    const String text(JsonBench().mText.c_str(), JsonBench().mText.size());
    lua_State* L = ScriptManager::GetState();
    ScriptJsonParser parser(L);
    if (!parser.Parse(text)) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        ScriptJsonWriter writer;
        bytes = writer.ToJson(L, -1).size();
        benchmark::DoNotOptimize(bytes);
    }
    lua_settop(L, 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_HttpToJson)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = JsonBench().mText;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.IsArray());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state) {
    const std::string& text = JsonBench().mText;
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

}  // namespace
