// Input mapper dispatch into Lua: global functions by name, handler tables in reference
// order, the event table, calls that run as script threads, and errors that end only their
// own call, without a message.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "script/ScriptTestSupport.h"
#include "app/input/AgentQueries.h"
#include "app/input/InputMapper.h"
#include "script/shell/ScriptInputMapperCalls.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class ScriptInputMapperCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptInputMapperCalls::Install();
        InputMapper::SetInputEnabled(true);
    }
    void TearDown() override {
        InputMapper::ShutdownAll();  // releases the references while the state is open
        InputMapper::SetInputEnabled(false);
        InputMapper::UpdateAll();
        ScriptInputMapperCalls::Uninstall();
    }
    // A registry reference of the value of `chunk`'s first result.
    int32_t Reference(const char* chunk) {
        lua_State* L = ScriptManager::GetState();
        EXPECT_EQ(luaL_dostring(L, chunk), LUA_OK);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }

    ScopedScriptState mScript;
};

TEST_F(ScriptInputMapperCallsTest, GlobalFunctionsReceiveTheEventTable) {
    RunChunk("log = '' function OnKey(e) log = log .. e.code .. ',' .. e.type .. ',' .. e.x .. ',' .. e.y .. ','"
             " .. e.controller .. ',[' .. e.agentName .. ']' .. tostring(e.agent) end");
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 1, "OnKey", -1);
    InputMapper::SetActive(&mapper, true);
    InputMapper::UpdateAll();
    PostInputEvent(65, 1, 0.5f, 0.25f, nullptr, 2);
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return log"), "65,1,0.5,0.25,2,[]nil");
}

// The event's agent reaches the script as its script table ("agent") beside its name.
struct ClickedAgent : WeakPointerID {};

TEST_F(ScriptInputMapperCallsTest, TheEventTableCarriesTheAgent) {
    static ClickedAgent sDoor;
    AgentQueries::Services services;
    services.mGetAgentName = [](WeakPointerID* agent) { return String(agent == &sDoor ? "door" : "?"); };
    services.mPushScriptObject = [](lua_State* L, WeakPointerID* agent) {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, agent == &sDoor ? "the door" : "?");
        lua_setfield(L, -2, "what");
    };
    AgentQueries::Set(&services);
    RunChunk("log = '' function OnClick(e) log = log .. e.agentName .. ':' .. (e.agent and e.agent.what or 'nil') .. ';' end");
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 1, "OnClick", -1);
    InputMapper::SetActive(&mapper, true);
    InputMapper::UpdateAll();
    PostInputEvent(65, 1, 0.5f, 0.5f, &sDoor, -1);
    PostInputEvent(65, 1, 0.5f, 0.5f, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return log"), "door:the door;:nil;");
    AgentQueries::Set(nullptr);
}

TEST_F(ScriptInputMapperCallsTest, MissingFunctionsAndErrors) {
    RunChunk("count = 0 function Boom() assert(false, 'boom') end function Count() count = count + 1 end");
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 65, 0, "Missing", -1);
    InputMapper::AddMapping(&mapper, 65, 0, "Boom", -1);
    InputMapper::AddMapping(&mapper, 65, 0, "Count", -1);
    InputMapper::SetActive(&mapper, true);
    InputMapper::UpdateAll();
    ConsoleCapture console;
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return count"), "2");
    EXPECT_EQ(console.CountContaining("Missing"), 2);  // no reference to keep: looked up again
    EXPECT_EQ(console.CountContaining("boom"), 0);   // the error ends its thread, unreported
}

// A mapped function runs as a script thread, as the engine's callbacks do: it may wait and goes
// on at a later thread pass; so does a handler table's.
TEST_F(ScriptInputMapperCallsTest, MappedFunctionsRunAsScriptThreadsThatMayWait) {
    RunChunk("log = '' function OnKey(e) log = log .. 'a' .. e.code Yield() log = log .. 'b' end");
    const int32_t handler = Reference("return { OnKey = function(self, e) log = log .. 'h' Yield() log = log .. 'H' end }");
    InputMapper global;
    InputMapper::AddMapping(&global, 65, 0, "OnKey", -1);
    InputMapper::SetActive(&global, true);
    InputMapper tabled;
    InputMapper::AddMapping(&tabled, 66, 0, "OnKey", -1);
    InputMapper::AddHandler(&tabled, handler);
    InputMapper::UpdateAll();
    ConsoleCapture console;
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    PostInputEvent(66, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(RunChunk("return log"), "a65h") << "each call waits in its own thread";
    ScriptManager::UpdateThreads(ScriptManager::GetState());
    EXPECT_EQ(RunChunk("return log"), "a65hbH");
    EXPECT_EQ(console.CountContaining("outside a script thread"), 0);
}

TEST_F(ScriptInputMapperCallsTest, HandlerTablesInReferenceOrder) {
    RunChunk("order = ''");
    int32_t first = Reference("return { name = 'a', OnKey = function(self, e) order = order .. self.name .. e.code end }");
    int32_t lacking = Reference("return { name = 'b' }");
    int32_t last = Reference("return { name = 'c', OnKey = function(self, e) order = order .. self.name end }");
    ASSERT_LT(first, lacking);
    ASSERT_LT(lacking, last);
    InputMapper mapper;
    InputMapper::AddMapping(&mapper, 66, 0, "OnKey", -1);
    InputMapper::AddHandler(&mapper, last);
    InputMapper::AddHandler(&mapper, lacking);
    InputMapper::AddHandler(&mapper, first);
    InputMapper::UpdateAll();
    ConsoleCapture console;
    PostInputEvent(66, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    // The table without the function fails its call, without a message; the next table still runs.
    EXPECT_EQ(RunChunk("return order"), "a66c");
    EXPECT_EQ(console.CountContaining("attempt to call"), 0);
}

}  // namespace
