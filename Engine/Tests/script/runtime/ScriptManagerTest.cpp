#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "core/jobs/JobScheduler.h"
#include "core/math/numbers/RandomGenerator.h"
#include "script/base/LuaHeap.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestGame.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

TEST(ScriptManager, CreatesAndTearsDownTheState) {
    EXPECT_FALSE(ScriptManager::IsInitialized());
    ScriptManager::Shutdown();  // harmless without a state
    ScriptManager::Initialize(false, false);
    ASSERT_TRUE(ScriptManager::IsInitialized());
    ASSERT_NE(ScriptManager::GetState(), nullptr);
    EXPECT_EQ(ScriptManager::GetCurrentState(), ScriptManager::GetState());
    const LuaHeap& heap = ScriptManager::GetLuaHeap();
    EXPECT_TRUE(heap.HasPool());
    EXPECT_GT(heap.GetPoolUsedBytes(), 8u);  // the state lives in the pool

    // A second initialisation replaces the state; the first one's memory is all returned.
    ScriptManager::Initialize(false, false);
    ASSERT_TRUE(ScriptManager::IsInitialized());
    EXPECT_EQ(RunChunk("return 1 + 1"), "2");
    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptManager::IsInitialized());
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    EXPECT_EQ(heap.GetPoolUsedBytes(), 8u);
    EXPECT_EQ(ScriptManager::GetBytesOutsidePool(), 0);
}

TEST(ScriptManager, LargeScriptValuesLiveOutsideThePool) {
    ScopedScriptState state;
    const int32_t before = ScriptManager::GetBytesOutsidePool();
    EXPECT_EQ(RunChunk("big = string.rep('x', 100000) return #big"), "100000");
    EXPECT_GT(ScriptManager::GetBytesOutsidePool(), before + 100000);
    EXPECT_EQ(RunChunk("big = nil collectgarbage() return 0"), "0");
    EXPECT_EQ(ScriptManager::GetBytesOutsidePool(), before);
}

TEST(ScriptManager, NumbersAreSinglePrecisionFloats) {
    ScopedScriptState state;
    EXPECT_EQ(RunChunk("return 16777217 == 16777216"), "true");
    EXPECT_EQ(RunChunk("return 16777216 + 1"), "16777216");
}

// Every name of the globals and of the standard tables with the kind of its value, sorted.
constexpr const char* kListGlobals = R"(
local names = {}
for prefix, t in pairs({[""] = _G, ["string."] = string, ["math."] = math, ["table."] = table, ["os."] = os,
                        ["io."] = io, ["package."] = package, ["debug."] = debug, ["coroutine."] = coroutine}) do
  for k, v in pairs(t) do names[#names + 1] = prefix .. tostring(k) .. ":" .. type(v) end
end
table.sort(names)
return #names .. " " .. table.concat(names, " "))";

// States made ahead by the workers are the states Initialize makes itself, taken in turn; the
// text compiled ahead in the first runs once through RunString, and the states nobody took
// are closed with their heaps.
TEST(ScriptManager, PreparedStatesAreTheStatesInitializeMakes) {
    ASSERT_NE(JobScheduler::Get(), nullptr);
    ScriptManager::Initialize(false, false);
    const std::string fresh = RunChunk(kListGlobals);
    ScriptManager::Shutdown();
    EXPECT_GT(fresh.size(), 1000u);

    const char* kCounted = "counted = (counted or 0) + 1 return counted";
    ScriptManager::PrepareStates(3, kCounted);
    for (int taken = 0; taken < 2; ++taken) {
        ScriptManager::Initialize(false, false);
        EXPECT_EQ(RunChunk(kListGlobals), fresh);
        EXPECT_EQ(ScriptManager::RunString(String(kCounted))[0], String("1"));
        EXPECT_EQ(ScriptManager::RunString(String(kCounted))[0], String("2"));
        ScriptManager::Shutdown();
    }
    ScriptManager::DiscardPreparedStates();  // the third, never taken
    ScriptManager::Initialize(false, false);  // made here again, over the manager's own heap
    EXPECT_EQ(RunChunk(kListGlobals), fresh);
    EXPECT_TRUE(ScriptManager::GetLuaHeap().HasPool());
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptManager::GetBytesOutsidePool(), 0);
}

// A prepared state is closed where it always was, before Shutdown returns, whenever its close
// runs a finalizer the libraries' set-up did not make (a table's). A state without one may be
// closed by a worker; nothing is seen of it.
namespace {

struct FinalizerCalls {
    int mCount = 0;
    int mOffThread = 0;
    std::thread::id mThread = std::this_thread::get_id();
};
FinalizerCalls sFinalizerCalls;

int CountFinalizerCall(lua_State*) {
    ++sFinalizerCalls.mCount;
    sFinalizerCalls.mOffThread += std::this_thread::get_id() != sFinalizerCalls.mThread;
    return 0;
}

}  // namespace

TEST(ScriptManager, PreparedStatesRunTheGamesFinalizersAsTheyClose) {
    ASSERT_NE(JobScheduler::Get(), nullptr);
    struct Case { const char* chunk; int calls; } cases[] = {
        {"kept = setmetatable({}, {__gc = function() finalized() end})", 1},
        {"for i = 1, 3 do kept = setmetatable({kept}, {__gc = function() finalized() end}) end", 3},
        {"kept = {}", 0},
    };
    // With two states the first one's close has a job of its own; with three, the job that
    // makes the third over its heap closes it first.
    for (const int prepared : {2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << prepared << " prepared: " << c.chunk);
            sFinalizerCalls = FinalizerCalls();
            ScriptManager::PrepareStates(prepared);
            ScriptManager::Initialize(false, false);
            lua_register(ScriptManager::GetState(), "finalized", &CountFinalizerCall);
            ScriptManager::RunString(String(c.chunk));
            ScriptManager::Shutdown();
            EXPECT_EQ(sFinalizerCalls.mCount, c.calls);
            EXPECT_EQ(sFinalizerCalls.mOffThread, 0);
            ScriptManager::DiscardPreparedStates();
            ScriptManager::FinishStateCloses();
            EXPECT_EQ(sFinalizerCalls.mCount, c.calls);
        }
    }
}

TEST(ScriptManager, StateCarriesAliasesHelpersAndGlobals) {
    ScopedScriptState state;
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return string.gfind == string.gmatch", "true"},
        {"return math.mod == math.fmod", "true"},
        {"return unpack == table.unpack", "true"},
        {"return loadstring == load", "true"},
        {"return debug.traceback('message', 1)", ""},
        {"return debug.traceback()", ""},
        {"return math.log10(1000)", "3"},
        {"return #package.searchers", "1"},
        {"return _kvbCollectGlobals", "true"},
        {"kvSetErrorOnGlobalCreation() return _kvbCollectGlobals", "false"},
        {"return type(kvAgttemptToWriteReadOnlyTable)", "function"},
        {"return type(kvDoSystemFile)", "function"},
        {"return loaded", "false"},
        {"return sceneOpenedFromTool", "false"},
        {"return type(io) .. type(os) .. type(string) .. type(coroutine)", "tabletabletabletable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
}

// The state starts with a globals table sized for the libraries. Whatever its size, each
// global function must be the one that assigning the libraries' functions one by one, in
// their fixed order, leaves under its name; the standard libraries live in the same table,
// which _G names.
TEST(ScriptManager, GlobalsAreWhatAssigningEachLibraryInTurnLeaves) {
    std::map<std::string, lua_CFunction> assigned;
    for (const ScriptFunctionLibrary* library : ScriptLibraryOrder::Get()) {
        if (library == nullptr || library->mpName != nullptr)
            continue;
        for (const ScriptFunctionNode* node = library->mpFirst; node != nullptr; node = node->mpNext)
            assigned[node->mpName] = node->mFunction;
    }
    ASSERT_GT(assigned.size(), 10u);
    for (int pass = 0; pass < 2; ++pass) {  // a second state is made the same way
        ScopedScriptState state;
        lua_State* L = ScriptManager::GetState();
        for (const auto& [name, function] : assigned) {
            lua_getglobal(L, name.c_str());
            EXPECT_EQ(lua_tocfunction(L, -1), function) << name;
            lua_pop(L, 1);
        }
        int globals = 0;
        lua_pushglobaltable(L);
        for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
            ++globals;
        lua_pop(L, 1);
        EXPECT_GE(globals, static_cast<int>(assigned.size()));
        EXPECT_EQ(RunChunk("return _G == package.loaded._G and _G.string == string and _G._G == _G"), "true");
        EXPECT_EQ(RunChunk("newGlobal = 5 return _G.newGlobal + rawget(_G, 'newGlobal')"), "10");
    }
}

TEST(ScriptManager, ErrorReportsAndTheScriptGoesOn) {
    ScopedScriptState state;
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("error('door is locked', 2, {}) return 'after'"), "after");
    ASSERT_EQ(console.GetLineCount(), 1u);
    const ConsoleCapture::Line line = console.GetLines()[0];
    EXPECT_EQ(line.mText, "door is locked");
    EXPECT_EQ(line.mChannel, "ScriptError");
    EXPECT_EQ(line.mLevel, 0);
    // Values other than strings report nothing.
    EXPECT_EQ(RunChunk("error(42, nil) return 'after'"), "after");
    EXPECT_EQ(console.GetLineCount(), 1u);
}

TEST(ScriptManager, PrintIsSilentUnlessSentToTheConsole) {
    ScopedScriptState state;
    ConsoleCapture console;
    const bool wasOn = ScriptManager::SetPrintToConsole(false);
    EXPECT_EQ(RunChunk("print('hidden') return 'done'"), "done");
    EXPECT_EQ(console.GetLineCount(), 0u);

    EXPECT_FALSE(ScriptManager::SetPrintToConsole(true));
    EXPECT_EQ(RunChunk("print('Hello', 3, nil) return 'done'"), "done");
    EXPECT_TRUE(ScriptManager::SetPrintToConsole(false));
    ASSERT_EQ(console.GetLineCount(), 1u);
    EXPECT_EQ(console.GetLines()[0].mText, "Hello\t3\tnil");
    EXPECT_EQ(console.GetLines()[0].mChannel, "ScriptOutput");
    { // A failing __tostring is an ordinary script error.
        ScriptManager::SetPrintToConsole(true);
        const std::string result = RunChunk("print(setmetatable({}, {__tostring = function() return {} end}))");
        EXPECT_NE(result.find(":1: '__tostring' must return a string"), std::string::npos) << result;
        ScriptManager::SetPrintToConsole(false);
    }
    ScriptManager::SetPrintToConsole(wasOn);
}

TEST(ScriptManager, MathRandomFollowsTheScriptGenerator) {
    ScopedScriptState state;
    lua_State* L = ScriptManager::GetState();
    // Seed 0 restores the published seeds.
    EXPECT_EQ(RunChunk("math.randomseed(0) return 0"), "0");
    RandomGenerator fresh;
    for (int i = 0; i < 3; ++i) {
        luaL_loadstring(L, "return math.random()");
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
        EXPECT_EQ(static_cast<float>(lua_tonumber(L, -1)), fresh.NextFloat());
        lua_pop(L, 1);
    }
    // Seed s gives the generator seeded with (s, 0, 0, 0).
    RandomGenerator seeded(7, 0, 0, 0);
    const uint32_t first = seeded.NextUInt32();
    const uint32_t second = seeded.NextUInt32();
    EXPECT_EQ(RunChunk("math.randomseed(7) return math.random(100)"), std::to_string(first % 100 + 1));
    EXPECT_EQ(RunChunk("return math.random(-5, 5)"), std::to_string(-5 + static_cast<int>(second % 11)));
    EXPECT_EQ(RunChunk("return math.random(4, 4)"), "4");
}

TEST(ScriptManager, MathRandomRejectsBadArguments) {
    ScopedScriptState state;
    struct Case { const char* chunk; const char* message; } cases[] = {
        {"return math.random(0)", "bad argument #1 to 'random' (interval is empty)"},
        {"return math.random(5, 3)", "bad argument #2 to 'random' (interval is empty)"},
        {"return math.random(1, 2, 3)", "wrong number of arguments"},
        {"return math.random('x')", "bad argument #1 to 'random' (number expected, got string)"},
        {"return math.randomseed()", "bad argument #1 to 'randomseed' (number expected, got no value)"},
        // Non-finite and out-of-range numbers used to reach an undefined float-to-integer cast.
        {"return math.randomseed(0/0)", "bad argument #1 to 'randomseed' (number is not finite)"},
        {"return math.randomseed(1/0)", "bad argument #1 to 'randomseed' (number is not finite)"},
        {"return math.random(0/0)", "bad argument #1 to 'random' (number is not finite)"},
        {"return math.random(1, -1/0)", "bad argument #2 to 'random' (number is not finite)"},
        {"return math.random(1e30)", "bad argument #1 to 'random' (number is out of range)"},
        {"return math.random(-1e30, 1)", "bad argument #1 to 'random' (number is out of range)"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(c.chunk);
        EXPECT_NE(result.find(c.message), std::string::npos) << c.chunk << " -> " << result;
    }
}

TEST(ScriptManager, FileLoadingGoesThroughTheEngineLoader) {
    ScopedScriptState state;
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"local ok, e = pcall(require, 'intro') return e", "Couldn't read file: intro"},
        {"local ok, e = pcall(dofile, 'intro.lua') return e", "Couldn't read file: intro.lua"},
        {"local f, e = loadfile('intro.lua') return tostring(f) .. ' ' .. e", "nil Couldn't read file: intro.lua"},
        {"local ok, e = pcall(dofile) return e", "(string expected, got no value)"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(c.chunk);
        EXPECT_NE(result.find(c.result), std::string::npos) << c.chunk << " -> " << result;
    }
}

TEST(ScriptManager, WeakReferencesReuseReleasedSlots) {
    ScopedScriptState state;
    lua_State* L = ScriptManager::GetState();
    lua_pushnil(L);
    EXPECT_EQ(ScriptManager::AddWeakReference(L), -1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    const int slot = ScriptManager::AddWeakReference(L);
    EXPECT_EQ(slot, 1);
    ScriptManager::PushWeakReference(L, slot);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);

    ScriptManager::ReleaseWeakReference(L, slot);
    ScriptManager::ReleaseWeakReference(L, -1);  // ignored
    lua_pushliteral(L, "second");
    EXPECT_EQ(ScriptManager::AddWeakReference(L), slot);
    lua_pushliteral(L, "third");
    EXPECT_EQ(ScriptManager::AddWeakReference(L), 2);
    EXPECT_EQ(lua_gettop(L), 0);

    // A table held only weakly goes with the next collection.
    lua_newtable(L);
    const int weak = ScriptManager::AddWeakReference(L);
    lua_gc(L, LUA_GCCOLLECT, 0);
    ScriptManager::PushWeakReference(L, weak);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST(ScriptManager, RegistryKeysAndMetatables) {
    {  // Without a state nothing is pushed from stale references.
        lua_State* L = luaL_newstate();
        ScriptManager::PushScriptObjectKey(L);
        ScriptManager::PushFieldName(L, ScriptManager::eField_x);
        EXPECT_TRUE(lua_isnil(L, -1) && lua_isnil(L, -2));
        EXPECT_EQ(ScriptManager::GetEngineMetatableReference(ScriptManager::eMeta_Agent), LUA_NOREF);
        EXPECT_EQ(ScriptManager::GetKeyRefX(), LUA_NOREF);
        lua_close(L);
    }
    ScopedScriptState state;
    lua_State* L = ScriptManager::GetState();
    ScriptManager::PushScriptObjectKey(L);
    EXPECT_STREQ(lua_tostring(L, -1), "__ScriptObject");
    const char* fields[] = {"x", "y", "z", "w", "r", "g", "b", "a", "code", "type", "controller",
                            "agent", "agentName", "yaw", "pitch", "min", "max"};
    for (int i = 0; i < ScriptManager::kFieldNameCount; ++i) {
        ScriptManager::PushFieldName(L, static_cast<ScriptManager::FieldName>(i));
        EXPECT_STREQ(lua_tostring(L, -1), fields[i]);
    }
    lua_settop(L, 0);
    // The vector keys by their registry references.
    const int keyRefs[] = {ScriptManager::GetKeyRefX(), ScriptManager::GetKeyRefY(), ScriptManager::GetKeyRefZ()};
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, keyRefs[i]);
        EXPECT_STREQ(lua_tostring(L, -1), fields[i]);
    }
    lua_settop(L, 0);

    luaL_getmetatable(L, "Vector3");
    EXPECT_EQ(lua_topointer(L, -1), ScriptManager::GetVector3MetatableIdentity());
    lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetVector3MetatableReference());
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    const char* names[] = {"ScriptObjectMetaTable", "PropertySetMetaTable", "AgentMetaTable", "ContainerMetaTable",
                           "ContainerIteratorMetaTable", "SymbolMetaTable",
                           "GarbageCollectedScriptObjectMetaTable"};
    for (int i = 0; i < ScriptManager::kEngineMetatableCount; ++i) {
        const auto meta = static_cast<ScriptManager::EngineMetatable>(i);
        EXPECT_STREQ(ScriptManager::GetEngineMetatableName(meta), names[i]);
        luaL_getmetatable(L, names[i]);
        ASSERT_TRUE(lua_istable(L, -1)) << names[i];
        lua_rawgeti(L, LUA_REGISTRYINDEX, ScriptManager::GetEngineMetatableReference(meta));
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << names[i];
        lua_settop(L, 0);
    }
}

namespace {

// The scripts the loading tests run, written enciphered into a game folder.
void WriteLoaderScripts(ScriptTestGame& game) {
    game.WriteScript("intro.lua", "gIntroRuns = (gIntroRuns or 0) + 1 return 'intro', ...");
    game.WriteScript("env.lua", "return gName");
    game.WriteScript("pause.lua", "coroutine.yield('paused') return 'resumed'");
}

}  // namespace

TEST(ScriptManager, RequireDofileAndLoadfileRunWhatTheLoaderGives) {
    ScopedScriptState state;
    ScriptTestGame game;
    WriteLoaderScripts(game);
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return dofile('intro.lua')", "intro"},
        {"local a, b = dofile('intro.lua', 'ignored') return tostring(b)", "nil"},
        {"return require('intro.lua')", "intro"},
        {"require('intro.lua') return gIntroRuns", "3"},  // require keeps the module it loaded
        {"local f = loadfile('intro.lua') local _, b = f(5) return b", "5"},
        {"gName = 'global' return loadfile('env.lua')()", "global"},
        {"gName = 'global' return loadfile('env.lua', {gName = 'own'})()", "own"},
        {"gName = 'global' local ok, e = pcall(loadfile('env.lua', nil)) return e", "attempt to index upvalue '_ENV' (a nil value)"},
        {"local co = coroutine.wrap(function() return dofile('pause.lua') end) return co() .. co()", "pausedresumed"},
        {"local ok, e = pcall(require, 'missing') return e", "Couldn't read file: missing"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(c.chunk);
        EXPECT_NE(result.find(c.result), std::string::npos) << c.chunk << " -> " << result;
    }
}

TEST(ScriptManagerDeathTest, AnUnprotectedErrorIsReportedBeforeTheProcessEnds) {
    // The runner has worker threads: a plain fork could copy a lock one of them holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ScriptManager::Initialize(false, false);
            lua_State* L = ScriptManager::GetState();
            lua_pushliteral(L, "boom");
            lua_error(L);
        },
        "Unprotected script error: boom");
}
