// Script JSON: a 1 MiB document of records (objects, arrays, strings, numbers) parsed into Lua
// tables and written back to text, beside RapidJSON reading the same text into its document
// and writing it (floors: no script tables), and beside plain peers that build the same Lua
// tables from RapidJSON's SAX reader and write them through RapidJSON's writer. Figures are
// bytes of JSON text per second.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "online/webapi/ScriptJsonParser.h"
#include "online/webapi/ScriptJsonWriter.h"
#include "script/runtime/ScriptManager.h"

namespace {

// Measures JSON going into and out of Lua tables, on one generated text and one script state
// shared by all benchmarks. The first use of the accessor starts the engine services and builds
// the text; the script manager is shut down at program exit. Parse benchmarks leave a table on the
// Lua stack and clear the stack after each pass. Write benchmarks parse once before timing, keep
// that table at the top of the stack and write it again in each pass. The two plain classes do the
// same conversions with RapidJSON and the Lua API alone.
struct JsonBenchServices {
    std::string mText;

    JsonBenchServices() {
        ThreadRegistry::Initialize();
        KVAllocator::Setup();
        AsyncHeap::Create();
        ScriptManager::Initialize(false, false);
        mText.push_back('[');
        // The size is tested before a record is added, so the text ends with the first record that
        // reaches or crosses 1048576 bytes, and it stays valid JSON.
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
        // Drops the parsed table, so the stack does not grow and the table becomes garbage. The
        // collector's work on earlier passes therefore falls into the timed loop.
        lua_settop(L, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HttpParseJson)->Unit(benchmark::kMillisecond);

void BM_HttpToJson(benchmark::State& state) {
    const String text(JsonBench().mText.c_str(), JsonBench().mText.size());
    lua_State* L = ScriptManager::GetState();
    // The parsed table stays at the top of the stack for the whole loop. Every pass addresses it
    // as -1, so the writer has to leave the stack as it found it.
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
    // Counts the bytes written and not those of the source text, since numbers may be printed
    // differently from how they were read.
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

// The fair plain peer of the parse: RapidJSON's SAX reader building the same Lua tables in the
// same script state with the plain API (arrays numbered from 1, a null element left out, keys of
// decimal digits made numbers, numbers as the runtime's floats), so that the tables' own cost
// (allocation and the collector) is on both sides.
class PlainLuaTableHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, PlainLuaTableHandler> {
public:
    explicit PlainLuaTableHandler(lua_State* L) : mpState(L) {}

    // An array has no index pushed yet and its count is left alone, so [1,null,2] becomes a table
    // with 1 at index 1 and 2 at index 2.
    bool Null() {
        if (!mArrays.empty() && !mArrays.back())
            lua_pop(mpState, 1);  // an object's key without its value
        return true;
    }
    bool Bool(bool value) { return Value([&] { lua_pushboolean(mpState, value); }); }
    bool Int(int value) { return Number(value); }
    bool Uint(unsigned value) { return Number(value); }
    bool Int64(int64_t value) { return Number(double(value)); }
    bool Uint64(uint64_t value) { return Number(double(value)); }
    bool Double(double value) { return Number(value); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return Value([&] { lua_pushlstring(mpState, text, length); });
    }
    bool StartObject() { return Start(false); }
    // The key is left on the stack until its value arrives. The key "12" is pushed as the number
    // 12, while "12a" stays a string. The sum wraps at 32 bits and is then read as signed, so
    // "4294967295" becomes -1. No stack check is needed here, because Start reserved room beyond
    // the table itself.
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        bool digits = true;
        uint32_t number = 0;
        for (rapidjson::SizeType i = 0; i < length && digits; ++i) {
            digits = text[i] >= '0' && text[i] <= '9';
            number = number * 10u + uint32_t(text[i] - '0');
        }
        if (digits)
            lua_pushnumber(mpState, lua_Number(int32_t(number)));
        else
            lua_pushlstring(mpState, text, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return End(); }
    bool StartArray() { return Start(true); }
    bool EndArray(rapidjson::SizeType) { return End(); }

private:
    // Passing through float keeps 24 bits of precision: 16777217 is stored as 16777216.
    bool Number(double value) { return Value([&] { lua_pushnumber(mpState, lua_Number(float(value))); }); }
    // Stores one scalar in the innermost open container. On entry the top of the stack is an
    // array's table, or an object's table with its key above it. For an array the next index is
    // pushed as the key, starting at 1. Then table, key and value lie in order, and lua_rawset at
    // -3 takes the upper two off. With no container open the value simply stays on the stack.
    // Returning false makes the reader stop with an error.
    template <typename Push>
    bool Value(Push push) {
        if (!lua_checkstack(mpState, 4))
            return false;
        if (!mArrays.empty() && mArrays.back())
            lua_pushnumber(mpState, lua_Number(++mCounts.back()));
        push();
        if (!mArrays.empty())
            lua_rawset(mpState, -3);
        return true;
    }
    // The new table's index in a parent array is pushed now, beneath the table, so that End finds
    // the key in place. In a parent object, Key has already pushed it.
    bool Start(bool array) {
        if (!lua_checkstack(mpState, 4))
            return false;
        if (!mArrays.empty() && mArrays.back())
            lua_pushnumber(mpState, lua_Number(++mCounts.back()));
        lua_newtable(mpState);
        mArrays.push_back(array);
        mCounts.push_back(0);
        return true;
    }
    // The container's own entries go first, so that the test below asks about its parent. For
    // {"a":[5]} the stack then holds the object, "a" and the array, and the rawset stores the
    // array under "a". The outermost table has no parent and stays on the stack as the result.
    bool End() {
        mArrays.pop_back();
        mCounts.pop_back();
        if (!mArrays.empty())
            lua_rawset(mpState, -3);
        return true;
    }

    lua_State* mpState;
    std::vector<bool> mArrays;  // per open container: an array, else an object
    // Elements stored so far in each open container, in step with mArrays; the entry of an object
    // stays 0.
    std::vector<int32_t> mCounts;
};

void BM_PlainRapidJsonIntoLuaTables(benchmark::State& state) {
    const std::string& text = JsonBench().mText;
    lua_State* L = ScriptManager::GetState();
    for (auto _ : state) {
        // A new handler for each pass starts with no open container, whatever state a failed parse
        // left behind.
        PlainLuaTableHandler handler(L);
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.c_str());
        if (!reader.Parse(stream, handler))
            state.SkipWithError("parse failed");
        lua_settop(L, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PlainRapidJsonIntoLuaTables)->Unit(benchmark::kMillisecond);

// The fair plain peer of the write: the same Lua tables walked with lua_next into RapidJSON's
// writer (a table whose k-th key is k an array, else an object; numbers printed "%g"; tables
// met twice written null).
class PlainLuaTableWriter {
public:
    explicit PlainLuaTableWriter(lua_State* L) : mpState(L), mWriter(mBuffer) {}

    size_t Write(int index) {
        // Made absolute first, because the walk pushes keys and values, and a relative index would
        // then point at something else.
        WriteValue(lua_absindex(mpState, index));
        return mBuffer.GetSize();
    }

private:
    void WriteValue(int index) {
        switch (lua_type(mpState, index)) {
            case LUA_TBOOLEAN: mWriter.Bool(lua_toboolean(mpState, index) != 0); break;
            case LUA_TNUMBER: {
                char digits[32];
                // Six significant digits are kept: 0.5 is written as 0.5, but 1234567 as
                // 1.23457e+06. RawValue puts the digits out without quotes.
                const int length = std::snprintf(digits, sizeof(digits), "%g", double(lua_tonumber(mpState, index)));
                mWriter.RawValue(digits, size_t(length), rapidjson::kNumberType);
                break;
            }
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(mpState, index, &length);
                mWriter.String(text, rapidjson::SizeType(length));
                break;
            }
            case LUA_TTABLE: WriteTable(index); break;
            default: mWriter.Null(); break;
        }
    }
    void WriteTable(int index) {
        // Recording the table before its content is walked ends a cycle at the second visit. A
        // table reachable by two paths is likewise written in full only once.
        if (!mSeen.insert(lua_topointer(mpState, index)).second || !lua_checkstack(mpState, 4)) {
            mWriter.Null();
            return;
        }
        bool array = true;
        lua_Number expected = 1;
        // The first pass only decides the form. Keys 1, 2 in that order make an array; keys 1, 3
        // fail at the second step, where 2 is expected, and make an object. An empty table never
        // fails the test and is written as []. Popping one slot removes the value and leaves the
        // key that lua_next needs.
        for (lua_pushnil(mpState); lua_next(mpState, index) != 0; lua_pop(mpState, 1), expected += 1)
            array = array && lua_type(mpState, -2) == LUA_TNUMBER && lua_tonumber(mpState, -2) == expected;
        array ? mWriter.StartArray() : mWriter.StartObject();
        for (lua_pushnil(mpState); lua_next(mpState, index) != 0; lua_pop(mpState, 1)) {
            if (!array) {
                // The type is tested first because lua_tolstring turns a number key into a string
                // in place, which would confuse the next lua_next. Number keys are therefore
                // printed separately.
                if (lua_type(mpState, -2) == LUA_TSTRING) {
                    size_t length = 0;
                    const char* key = lua_tolstring(mpState, -2, &length);
                    mWriter.Key(key, rapidjson::SizeType(length));
                } else if (lua_type(mpState, -2) == LUA_TNUMBER) {
                    char digits[32];
                    const int length = std::snprintf(digits, sizeof(digits), "%g", double(lua_tonumber(mpState, -2)));
                    mWriter.Key(digits, rapidjson::SizeType(length), true);
                } else {
                    // Skips an entry whose key is neither string nor number, such as a boolean.
                    // The loop's own step still pops the value, so the stack stays level.
                    continue;
                }
            }
            WriteValue(lua_gettop(mpState));
        }
        array ? mWriter.EndArray() : mWriter.EndObject();
    }

    lua_State* mpState;
    // Declared before the writer, which is constructed on a reference to it; members are
    // initialised in the order of declaration.
    rapidjson::StringBuffer mBuffer;
    rapidjson::Writer<rapidjson::StringBuffer> mWriter;
    std::unordered_set<const void*> mSeen;
};

void BM_PlainLuaTablesThroughRapidJsonWriter(benchmark::State& state) {
    const String text(JsonBench().mText.c_str(), JsonBench().mText.size());
    lua_State* L = ScriptManager::GetState();
    ScriptJsonParser parser(L);
    if (!parser.Parse(text)) {
        state.SkipWithError("parse failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // Has to be new for each pass: with the set of seen tables kept, the second pass would
        // find the root already met and write just null.
        PlainLuaTableWriter writer(L);
        bytes = writer.Write(-1);
        benchmark::DoNotOptimize(bytes);
    }
    lua_settop(L, 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainLuaTablesThroughRapidJsonWriter)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state) {
    const std::string& text = JsonBench().mText;
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    size_t bytes = 0;
    for (auto _ : state) {
        // Buffer and writer are made anew in each pass, so the growth of the buffer is part of the
        // time, while the document was parsed before the loop.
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
