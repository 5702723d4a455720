// Lua functions as engine callbacks: in callback lists, bound to property-set keys (called at
// once or in the deferred delivery), released before the state closes; the post-update switch.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/GameEngine.h"
#include "core/callbacks/Callbacks.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class LUAFunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        HandleObjectCache::Destroy();
    }

    ScopedScriptState mState;
    lua_State* L = ScriptManager::GetState();
};

}  // namespace

TEST_F(LUAFunctionTest, CallsCompareAndRelease) {
    RunChunk("calls = '' function Record(v) calls = calls .. tostring(v) .. ';' end");
    Callbacks list;
    list.AddCallback(new LUAFunction(String("Record")));
    list.AddCallback(new LUAFunction(String("Record")));
    int32_t value = 7;
    list.Call(&value, GetTypeDescription<int>());
    EXPECT_EQ(RunChunk("return calls"), "7;7;");

    // Two callbacks of the same global are equal: removing by equality takes the first.
    const LUAFunction probe{String("Record")};
    EXPECT_TRUE(list.RemoveCallback(&probe));
    EXPECT_EQ(list.GetCount(), 1);

    LUAFunction::ReleaseAll();
    list.Call(&value, GetTypeDescription<int>());
    EXPECT_EQ(RunChunk("return calls"), "7;7;");  // released: nothing runs
}

// A list takes script callbacks by a global's name, by a stack index of the main state and by
// a state and index; each runs its function when the list calls.
TEST_F(LUAFunctionTest, ListsAddScriptCallbacksByNameAndByStackIndex) {
    RunChunk("calls = '' function Named(v) calls = calls .. 'named' .. tostring(v) .. ';' end "
             "function MakeCallback(tag) return function(v) calls = calls .. tag .. tostring(v) .. ';' end end");
    lua_State* L = ScriptManager::GetState();
    Callbacks list;
    EXPECT_TRUE(list.AddLuaCallback(String("Named")));
    const int top = lua_gettop(L);
    lua_getglobal(L, "MakeCallback");
    lua_pushstring(L, "main");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK);
    EXPECT_TRUE(list.AddLuaCallback(lua_gettop(L)));
    lua_getglobal(L, "MakeCallback");
    lua_pushstring(L, "state");
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK);
    EXPECT_TRUE(list.AddLuaCallback(L, -1));
    lua_settop(L, top);
    EXPECT_EQ(list.GetCount(), 3);
    int32_t value = 4;
    EXPECT_EQ(list.Call(&value, GetTypeDescription<int>()), 3);
    EXPECT_EQ(RunChunk("return calls"), "named4;main4;state4;");
}

TEST_F(LUAFunctionTest, SettingAnotherFunctionReleasesTheOldReference) {
    LUAFunction function;
    RunChunk("function First() end function Second() end");
    lua_getglobal(L, "First");
    function.SetFromStack(L, -1);
    lua_pop(L, 1);
    const int first = function.GetReference();
    lua_getglobal(L, "Second");
    function.SetFromStack(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(function.GetReference(), first);  // the first reference was freed, and reused
    lua_rawgeti(L, LUA_REGISTRYINDEX, first);
    lua_getglobal(L, "Second");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    function.SetFromName(String("NoSuchGlobal"));
    EXPECT_FALSE(function.HasFunction());
}

TEST_F(LUAFunctionTest, KeyCallbacksGetTheKeyAndItsCurrentValue) {
    PropertySet set;
    set.SetKeyValue<float>(Symbol("Speed"), 1.0f);
    RunChunk("seen = '' function OnSpeed(key, value) seen = seen .. tostring(value) .. ';' end");
    lua_pushliteral(L, "OnSpeed");
    EXPECT_TRUE((new LUAPropertyKeyCallback(&set, Symbol("Speed"), L, -1))->Add());
    EXPECT_FALSE((new LUAPropertyKeyCallback(&set, Symbol("Speed"), L, -1))->Add());  // equal: not twice
    lua_pop(L, 1);
    EXPECT_TRUE(set.mPropertyFlags.Test(eHasScriptKeyCallbacks));

    // Deferred: two writes, one delivery with the value the key has then.
    set.SetKeyValue<float>(Symbol("Speed"), 2.0f);
    set.SetKeyValue<float>(Symbol("Speed"), 3.0f);
    set.FlushCallbacks(false);
    EXPECT_EQ(RunChunk("return seen"), "3;");
    // At once.
    set.CallKeyCallbacks(Symbol("Speed"), nullptr);
    EXPECT_EQ(RunChunk("return seen"), "3;3;");

    // A callback of the same function for another set is a different callback.
    PropertySet other;
    lua_getglobal(L, "OnSpeed");
    LUAPropertyKeyCallback forOther(&other, Symbol("Speed"), L, -1);
    LUAPropertyKeyCallback forSet(&set, Symbol("Speed"), L, -1);
    lua_pop(L, 1);
    EXPECT_FALSE(forOther.Equals(forSet));
    // A key callback is described by the key's value type, a plain one by LUAFunction's own
    // description, which makes no Lua callback.
    EXPECT_EQ(forSet.GetArgumentMetaClassDescription(), GetTypeDescription<float>());
    const LUAFunction plain;
    MetaClassDescription* type = plain.GetArgumentMetaClassDescription();
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetCleanTypeName().c_str(), "LUAFunction");
    EXPECT_EQ(type->mpFirstMember, nullptr);
    EXPECT_EQ(type->CreateObject(), nullptr);

    // Releasing takes the callback out of its key.
    LUAFunction::ReleaseAll();
    EXPECT_FALSE(set.HasKeyCallback(Symbol("Speed"), nullptr));
}

// Clearing a set drops its script key callbacks and the flag that says it has some, which is
// otherwise written with the set's flags.
TEST_F(LUAFunctionTest, ClearingASetDropsItsScriptKeyCallbacks) {
    PropertySet set;
    set.SetKeyValue<float>(Symbol("Speed"), 1.0f);
    RunChunk("function OnSpeed(key, value) end");
    const int32_t before = LUAFunction::GetCount();
    lua_pushliteral(L, "OnSpeed");
    EXPECT_TRUE((new LUAPropertyKeyCallback(&set, Symbol("Speed"), L, -1))->Add());
    lua_pop(L, 1);
    ASSERT_TRUE(set.mPropertyFlags.Test(eHasScriptKeyCallbacks));
    set.Clear(0);
    EXPECT_FALSE(set.mPropertyFlags.Test(eHasScriptKeyCallbacks));
    EXPECT_FALSE(set.HasKeyCallback(Symbol("Speed"), nullptr));
    EXPECT_EQ(LUAFunction::GetCount(), before);
}

TEST_F(LUAFunctionTest, ScriptsSwitchThePostUpdateCall) {
    RunChunk("SetDoPostUpdateScriptCall(true)");
    EXPECT_TRUE(GameEngine::GetDoPostUpdateScriptCall());
    RunChunk("SetDoPostUpdateScriptCall(false)");
    EXPECT_FALSE(GameEngine::GetDoPostUpdateScriptCall());
}

TEST_F(LUAFunctionTest, EngineQuitEndsTheLoopWithTheScriptsExitCode) {
    const struct {
        const char* mChunk;
        int mExitCode;
        bool mbReported;
    } cases[] = {
        {"EngineQuit()", 0, false},
        {"EngineQuit(3)", 3, false},
        {"EngineQuit(-2)", -2, false},
        {"EngineQuit(1.5)", 1, true},
        {"EngineQuit('0')", 1, true},
        {"EngineQuit(1e12)", 1, true},
    };
    for (const auto& c : cases) {
        GameEngine::SetQuitRequested(false);
        ConsoleCapture console;
        RunChunk(c.mChunk);
        EXPECT_TRUE(GameEngine::IsQuitRequested()) << c.mChunk;
        EXPECT_EQ(GameEngine::GetRequestedExitCode(), c.mExitCode) << c.mChunk;
        EXPECT_EQ(console.Contains("EngineQuit: whole-number exit code expected"), c.mbReported) << c.mChunk;
    }
    // The arguments come back.
    GameEngine::SetQuitRequested(false);
    EXPECT_EQ(RunChunk("return EngineQuit(0)"), "0");
    EXPECT_EQ(RunChunk("local a, b = EngineQuit(2, 'why') return tostring(a) .. b"), "2why");
    GameEngine::RequestQuit(0);
    GameEngine::SetQuitRequested(false);
}
