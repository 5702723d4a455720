#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobScheduler.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "script/base/ScriptFileFormat.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptThread.h"
#include "support/engine/ConsoleCapture.h"

namespace script_loading_test {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A compiled chunk of `source` (string.dump in a scratch state of our own allocator).
std::string CompiledChunk(const char* source) {
    lua_State* L = ScriptManager::GetState();
    luaL_loadstring(L, source);
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    lua_pushvalue(L, -3);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    std::string chunk(bytes, length);
    lua_pop(L, 3);
    return chunk;
}

class ScriptLoadingTest : public ::testing::Test {
protected:
    ScopedScriptState mState;
    ScriptTestGame mGame;
};

}  // namespace

TEST_F(ScriptLoadingTest, FileEncipheredByHandFromThePublishedVectorLoads) {
    // The cipher's pinned block: "BLOWFISH" under the test key enciphers to these bytes. The
    // file is 4 + 8 + 3 bytes: signature, one enciphered block, a plain tail of three bytes.
    const std::vector<uint8_t> file = {0x1B, 0x4C, 0x45, 0x6F, 0x05, 0x1D, 0xC8, 0x2F,
                                       0xE1, 0x72, 0x85, 0xAC, ' ', '=', '7'};
    mGame.WriteBytes("vector.lua", file);
    EXPECT_TRUE(ScriptManager::DoFile(String("vector.lua")));
    EXPECT_EQ(RunChunk("return BLOWFISH"), "7");
    EXPECT_EQ(ScriptFileFormat::GetEncipheredSize(file.size()), 8u);

    // The encipher tool's format gives the same bytes.
    const std::string source = "BLOWFISH =7";
    EXPECT_EQ(ScriptFileFormat::Encipher(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                                         *BlowfishCipher::GetDefault()),
              file);
}

TEST_F(ScriptLoadingTest, SourceLoadsOnlyEnciphered) {
    mGame.WriteScript("source.lua", "gSource = 'source' .. string.rep('x', 3)");
    mGame.WriteBytes("plain.lua", Bytes("gPlain = true"));
    mGame.WriteBytes("plaincompiled.lua", Bytes(CompiledChunk("gPlainCompiled = true")));
    mGame.WriteBytes("short.lua", {0x1B, 0x4C, 0x45});
    EXPECT_TRUE(ScriptManager::DoFile(String("source.lua")));
    EXPECT_EQ(RunChunk("return gSource"), "sourcexxx");

    lua_State* L = ScriptManager::GetState();
    struct Case { const char* name; int status; const char* message; } cases[] = {
        {"plain.lua", LUA_ERRFILE, "Unencrypted: plain.lua"},
        {"plaincompiled.lua", LUA_ERRFILE, "Unencrypted: plaincompiled.lua"},
        {"short.lua", LUA_ERRFILE, "Unencrypted: short.lua"},
        {"missing.lua", LUA_ERRFILE, "Couldn't read file: missing.lua"},
        // Names are resource names: paths outside the game's locations reach nothing.
        {"/etc/hostname", LUA_ERRFILE, "Couldn't read file: /etc/hostname"},
        {"../scripts/source.lua", LUA_ERRFILE, "Couldn't read file: ../scripts/source.lua"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptManager::LoadScript(L, c.name), c.status) << c.name;
        EXPECT_STREQ(lua_tostring(L, -1), c.message);
        lua_pop(L, 1);
    }
    EXPECT_EQ(RunChunk("return tostring(gPlain) .. tostring(gPlainCompiled)"), "nilnil");
}

// Lua runs compiled chunks unverified: they load only from the game's archives, and only when
// the game allows them; a loose file (the user's folders among them) loads as source only.
TEST_F(ScriptLoadingTest, CompiledChunksLoadOnlyFromTheGamesArchivesWhenAllowed) {
    mGame.WriteScript("loose.lua", CompiledChunk("gLoose = true"));
    mGame.AddArchive("Game.kvarch", {{"packed.lua", CompiledChunk("gPacked = 40 + 2")},
                                     {"packedsource.lua", "gPackedSource = 'text'"}});
    PropertySet preferences;
    ScriptManager::SetPreferences(&preferences);
    lua_State* L = ScriptManager::GetState();
    auto expectRefused = [&](const char* name) {
        ConsoleCapture console;
        EXPECT_EQ(ScriptManager::LoadScript(L, name), LUA_ERRFILE) << name;
        EXPECT_EQ(std::string(lua_tostring(L, -1)), std::string("Compiled script refused: ") + name);
        lua_pop(L, 1);
        EXPECT_TRUE(console.Contains("is a compiled chunk"));
    };
    { // Not allowed: refused everywhere; source text in the archive still loads.
        expectRefused("loose.lua");
        expectRefused("packed.lua");
        EXPECT_TRUE(ScriptManager::DoFile(String("packedsource.lua")));
    }
    bool allowed = true;
    preferences.SetKeyValue(Symbol("Allow Compiled Scripts"), &allowed, GetTypeDescription<bool>(), true);
    { // Allowed: from the archive only.
        expectRefused("loose.lua");
        EXPECT_TRUE(ScriptManager::DoFile(String("packed.lua")));
    }
    EXPECT_EQ(RunChunk("return tostring(gLoose) .. gPacked .. gPackedSource"), "nil42text");
    ScriptManager::SetPreferences(nullptr);
}

TEST_F(ScriptLoadingTest, SyntaxErrorBecomesARichError) {
    mGame.WriteScript("broken.lua", "x = 1\ny = 2\nz = = 3\n");
    lua_State* L = ScriptManager::GetState();
    ASSERT_EQ(ScriptManager::LoadScript(L, "broken.lua"), LUA_ERRSYNTAX);
    String message, file;
    int line = 0;
    ASSERT_TRUE(ScriptManager::ToRichError(L, -1, &message, &file, &line));
    EXPECT_EQ(file, String("@broken.lua"));
    EXPECT_EQ(line, 3);
    EXPECT_EQ(message, String("unexpected symbol near '='"));
    EXPECT_EQ(ScriptManager::ToString(L, -1), String("@broken.lua:3: unexpected symbol near '='"));
    lua_pop(L, 1);

    // A long name is shortened the way Lua prints it ("..." and its tail), and still stripped.
    const std::string longName = std::string(LUA_IDSIZE + 10, 'n') + ".lua";
    mGame.WriteScript(longName, "return return");
    ASSERT_EQ(ScriptManager::LoadScript(L, longName.c_str()), LUA_ERRSYNTAX);
    ASSERT_TRUE(ScriptManager::ToRichError(L, -1, &message, &file, &line));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(std::string(message.c_str()), "unexpected symbol near 'return'");
    lua_pop(L, 1);
    // A file error stays a plain string.
    ASSERT_EQ(ScriptManager::LoadScript(L, "nothing.lua"), LUA_ERRFILE);
    EXPECT_FALSE(ScriptManager::ToRichError(L, -1, &message, &file, &line));
    lua_pop(L, 1);
}

TEST_F(ScriptLoadingTest, DofileLoadfileAndRequireStatus) {
    mGame.WriteScript("mod.lua", "gLoads = (gLoads or 0) + 1 return {value = 5}");
    mGame.WriteScript("bad.lua", "local x = ");
    mGame.WriteScript("fails.lua", "error2()");
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return dofile('mod.lua').value", "5"},
        {"return require('mod.lua').value + require('mod.lua').value .. gLoads", "102"},
        {"local ok, e = pcall(dofile, 'bad.lua') return tostring(e)", "@bad.lua:1: unexpected symbol near <eof>"},
        {"local f, e = loadfile('bad.lua') return tostring(f) .. ' ' .. tostring(e)", "nil @bad.lua:1:"},
        {"local ok, e = pcall(require, 'bad.lua') return tostring(ok) .. ' ' .. tostring(e)", "false @bad.lua:1:"},
        {"local ok, e = pcall(dofile, 'fails.lua') return tostring(ok) .. e", "falsefails.lua:1: attempt to call global 'error2'"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(c.chunk);
        EXPECT_NE(result.find(c.result), std::string::npos) << c.chunk << " -> " << result;
    }
}

TEST_F(ScriptLoadingTest, DoFileAddsAgentSetupCallbacksAndNamesTheScript) {
    mGame.WriteScript("one.lua", "function OnSetupAgent() end");
    mGame.WriteScript("none.lua", "gNone = true");
    mGame.WriteScript("fails.lua", "function OnSetupAgent() end error2()");
    const int before = ScriptManager::GetAgentSetupCallbacks().GetSize();
    EXPECT_TRUE(ScriptManager::DoFile(String("one.lua")));
    EXPECT_TRUE(ScriptManager::DoFile(String("one.lua")));
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), before + 2);
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), String("one.lua"));
    EXPECT_EQ(RunChunk("return _kvbCollectGlobals"), "false");  // kvSetErrorOnGlobalCreation ran

    EXPECT_FALSE(ScriptManager::DoFile(String("fails.lua")));
    EXPECT_FALSE(ScriptManager::DoFile(String("missing.lua")));
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), String("one.lua"));
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), before + 2);
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
    // A new state starts with no callbacks; a file without the function adds -1.
    ScriptManager::Initialize(false, false);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 0);
    EXPECT_TRUE(ScriptManager::DoFile(String("none.lua")));
    ASSERT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 1);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks()[0], -1);
}

TEST_F(ScriptLoadingTest, RunStringAnswersResultsAsText) {
    ConsoleCapture console;
    struct Case { const char* text; std::vector<std::string> results; } cases[] = {
        {"return 1, 'a'", {"1", "a"}},
        {"return 16777217", {"16777216"}},
        {"return nil, true", {"nil", "true"}},
        {"gSet = 4", {}},
        {"return = 1", {"FAILED"}},
    };
    for (const Case& c : cases) {
        const DCArray<String> results = ScriptManager::RunString(String(c.text));
        std::vector<std::string> got;
        for (const String& result : results)
            got.emplace_back(result.c_str());
        EXPECT_EQ(got, c.results) << c.text;
    }
    EXPECT_TRUE(console.Contains("return = 1"));
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptOutput");
    EXPECT_EQ(RunChunk("return gSet"), "4");
    // A line that waits goes on as a script thread; one with results is ended at once.
    EXPECT_EQ(ScriptManager::RunString(String("coroutine.yield()")).GetSize(), 0);
    EXPECT_EQ(ScriptManager::GetNumLiveThreads(), 1);
    ScriptManager::RunString(String("coroutine.yield(5)"));
    EXPECT_EQ(ScriptManager::GetNumLiveThreads(), 1);
    // No compiled chunk through a line.
    const std::string chunk = CompiledChunk("return 1");
    EXPECT_EQ(ScriptManager::RunString(String(chunk.data(), chunk.size()))[0], String("FAILED"));
}

TEST_F(ScriptLoadingTest, FunctionsThatReachOutsideTheGameAreRemoved) {
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return tostring(os.execute) .. tostring(os.exit) .. tostring(os.remove) .. tostring(os.getenv)", "nilnilnilnil"},
        {"return tostring(io.open) .. tostring(io.popen) .. tostring(io.lines) .. tostring(io.stdout)", "nilnilnilnil"},
        {"return tostring(package.loadlib) .. tostring(package.searchpath) .. #package.searchers", "nilnil1"},
        {"local n = 0 for k in pairs(debug) do n = n + 1 end return n .. type(debug.traceback)", "1function"},
        {"return type(os.time) .. type(os.clock) .. type(os.date)", "functionfunctionfunction"},
        // load and loadstring take source only.
        {"return load('return 3')()", "3"},
        {"return select(2, load(string.dump(function() return 1 end)))", "attempt to load a binary chunk (mode is 't')"},
        {"return select(2, loadstring(string.dump(function() return 1 end), 'x', 'b'))", "attempt to load a binary chunk"},
        {"local parts = {string.dump(function() end)} return select(2, load(function() return table.remove(parts) end))",
         "attempt to load a binary chunk"},
        {"return load('return ...', 'n', 't', {})(9)", "9"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(c.chunk);
        EXPECT_NE(result.find(c.result), std::string::npos) << c.chunk << " -> " << result;
    }
}

namespace {

int luaQueueFromInside(lua_State* L) {
    // Appends while RunQueuedCalls walks the list: enough calls to move the array's storage.
    for (int i = 0; i < 40; ++i) {
        QueuedScriptCall* call = new QueuedScriptCall(String("Count"));
        const int32_t value = i;
        call->AddArgument(&value, GetTypeDescription<int>());
        ScriptManager::QueueCall(call);
    }
    lua_pushinteger(L, 0);
    return 1;
}

}  // namespace

TEST_F(ScriptLoadingTest, QueuedCallsRunWithTheirArgumentsAndMayQueueMore) {
    lua_State* L = ScriptManager::GetState();
    lua_register(L, "QueueFromInside", luaQueueFromInside);
    RunChunk("gSum = 0 gCalls = 0 function Count(n) gSum = gSum + n gCalls = gCalls + 1 end "
             "function Start(text, flag) gText = text gFlag = flag QueueFromInside() end");
    QueuedScriptCall* start = new QueuedScriptCall(String("Start"));
    const String text("hello");
    const bool flag = true;
    start->AddArgument(&text, GetTypeDescription<String>());
    start->AddArgument(&flag, GetTypeDescription<bool>());
    ScriptManager::QueueCall(start);
    ScriptManager::QueueCall(new QueuedScriptCall(String("NoSuchFunction")));
    ScriptManager::QueueCall(new QueuedScriptCall(String()));
    ScriptManager::RunQueuedCalls(L);
    EXPECT_EQ(RunChunk("return gText .. tostring(gFlag) .. gCalls .. ' ' .. gSum"), "hellotrue40 780");
    // Discarded calls never run.
    ScriptManager::QueueCall(new QueuedScriptCall(String("Count")));
    ScriptManager::DiscardQueuedCalls();
    ScriptManager::RunQueuedCalls(L);
    EXPECT_EQ(RunChunk("return gCalls"), "40");
}

namespace {

struct ReentrantLoad {
    bool mbRan = false;
    bool mbLoaded = false;
};

void LoadFromDeferredCall(void* user) {
    auto* load = static_cast<ReentrantLoad*>(user);
    load->mbRan = true;
    load->mbLoaded = ScriptManager::DoFile(String("inner.lua"));
}

}  // namespace

TEST_F(ScriptLoadingTest, ALoadThatDrainsDeferredCallsMayReenterTheLoader) {
    ASSERT_TRUE(DeferredCallQueue::Create());
    mGame.WriteScript("inner.lua", "gInner = (gInner or '') .. 'inner '");
    mGame.WriteScript("outer.lua", "gInner = (gInner or '') .. 'outer'");
    ReentrantLoad load;
    Ptr<DeferredCall> holder;
    DeferredCallQueue::Get()->QueueAfterJobs(holder, JobHandleBase(), &LoadFromDeferredCall, &load, 0);
    EXPECT_TRUE(ScriptManager::DoFile(String("outer.lua")));
    EXPECT_TRUE(load.mbRan);
    EXPECT_TRUE(load.mbLoaded);
    EXPECT_EQ(RunChunk("return gInner"), "inner outer");
    holder = nullptr;
    DeferredCallQueue::Destroy();
}

TEST_F(ScriptLoadingTest, UpdateRunsAQueuedFileInAFreshState) {
    mGame.WriteScript("_boot.lua", "gBooted = loaded");
    RunChunk("gOld = true");
    ScriptManager::QueueScriptFile(String("other.lua"), false);
    ScriptManager::QueueScriptFile(String("_boot.lua"), true);  // the later one wins
    ScriptManager::Update();
    EXPECT_TRUE(ScriptManager::GetQueuedScriptFile().empty());
    EXPECT_EQ(RunChunk("return tostring(gOld) .. tostring(gBooted) .. tostring(loaded)"), "niltruetrue");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), String("_boot.lua"));
}

// The start scripts a game cannot run without: the project script and the queued boot script
// that is missing, cannot be read, does not compile or raises gives one "ScriptError" line
// naming the file and why, and the run ends with exit code 1 (the boot script through a quit).
TEST_F(ScriptLoadingTest, AStartScriptThatFailsEndsTheRunWithOneLine) {
    struct Case {
        const char* mWhat;
        const char* mSource;  // null: no file
        bool mbEnciphered;
        const char* mReason;
    };
    // In this order: the file is missing at first, then each case writes it anew.
    const Case cases[] = {
        {"missing", nullptr, true, "(Couldn't read file: %s)"},
        {"plain", "x = 1", false, "(Unencrypted: %s)"},
        {"a syntax error", "x = = 1", true, "(@%s:1: "},
        {"a runtime error", "local t = nil\nt.field = 1", true, "(%s:2: "},
    };
    for (const char* name : {"_project.lua", "_boot.lua"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.mWhat);
            if (c.mSource != nullptr && c.mbEnciphered)
                mGame.WriteScript(name, c.mSource);
            else if (c.mSource != nullptr)
                mGame.WriteBytes(name, Bytes(c.mSource));
            ConsoleCapture console;
            GameEngine::SetQuitRequested(false);
            GameEngine::RequestQuit(0);
            if (std::string(name) == "_project.lua") {
                EXPECT_FALSE(ScriptManager::RunProjectScript());
            } else {
                ScriptManager::QueueScriptFile(String(name), false);
                ScriptManager::Update();
                EXPECT_EQ(GameEngine::GetRequestedExitCode(), 1);
            }
            char reason[64];
            std::snprintf(reason, sizeof(reason), c.mReason, name);
            const std::string start = std::string("ScriptError: the start script ") + name + " failed " + reason;
            int lines = 0;
            for (const auto& line : console.GetLines()) {
                if (line.mChannel != "ScriptError")
                    continue;
                ++lines;
                EXPECT_EQ(line.mText.rfind(start, 0), 0u) << line.mText;
                EXPECT_NE(line.mText.find("; the game quits"), std::string::npos) << line.mText;
            }
            EXPECT_EQ(lines, 1);
        }
    }
    mGame.WriteScript("_project.lua", "gProject = true");
    EXPECT_TRUE(ScriptManager::RunProjectScript());
    GameEngine::SetQuitRequested(false);
}

TEST_F(ScriptLoadingTest, GlobalFunctionsAndReferences) {
    ConsoleCapture console;
    RunChunk("function Greet(a, b) gGreeting = a .. (b or '') end gValue = 3");
    EXPECT_TRUE(ScriptManager::IsGlobalFunction(String("Greet")));
    EXPECT_FALSE(ScriptManager::IsGlobalFunction(String("gValue")));
    const int reference = ScriptManager::GetFunctionReference(String("Greet"));
    EXPECT_GT(reference, 0);
    ScriptManager::CallReferenceWithStrings(reference, String("a"), String("b"));
    EXPECT_EQ(RunChunk("return gGreeting"), "ab");
    ScriptManager::CallReferenceWithStringProtected(reference, String("c"));
    EXPECT_EQ(RunChunk("return gGreeting"), "c");
    ScriptManager::ReleaseReference(reference);
    EXPECT_EQ(ScriptManager::GetFunctionReference(String("Missing")), 0);
    EXPECT_TRUE(console.Contains("Missing"));
    lua_State* L = ScriptManager::GetState();
    EXPECT_FALSE(ScriptManager::PushGlobalFunction(L, String("gValue")));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
    ScriptManager::CallGlobalFunctionProtected(String("Greet"));  // error popped
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace script_loading_test
