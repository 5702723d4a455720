// Lua value references through a real Lua state: slot numbers and the free list, copies,
// values kept alive, global-name lookup, releases that must not corrupt the free list, and
// the slot table's life with the script state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class LuaReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { LuaReference::ResetCounts(); mpState = std::make_unique<ScopedScriptState>(); }
    void TearDown() override {
        mpState.reset();
        LuaReference::ResetCounts();
    }
    lua_State* L() const { return ScriptManager::GetState(); }
    // A reference to the number `value`.
    LuaReference Number(double value) {
        lua_pushnumber(L(), static_cast<lua_Number>(value));
        LuaReference reference = LuaReference::FromValue(L(), -1);
        lua_pop(L(), 1);
        return reference;
    }
    std::string PushedText(const LuaReference& reference) {
        reference.Push(L());
        const std::string text = lua_isnil(L(), -1) ? "nil" : luaL_tolstring(L(), -1, nullptr);
        lua_settop(L(), 0);
        return text;
    }

    std::unique_ptr<ScopedScriptState> mpState;
};

}  // namespace

TEST_F(LuaReferenceTest, SlotsComeFromTheFreeListLastFreedFirst) {
    LuaReference first = Number(1);
    EXPECT_EQ(first.GetSlot(), 1);
    first.Release();
    EXPECT_EQ(Number(1).GetSlot(), 1);  // freed again at once: the temporary's slot 1

    LuaReference refs[5];
    for (int i = 0; i < 5; ++i)
        refs[i] = Number(i + 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(refs[i].GetSlot(), i + 1);
    refs[2].Release();  // slot 3
    refs[4].Release();  // slot 5
    LuaReference a = Number(10), b = Number(11), c = Number(12);
    EXPECT_EQ(a.GetSlot(), 5);
    EXPECT_EQ(b.GetSlot(), 3);
    EXPECT_EQ(c.GetSlot(), 6);
    EXPECT_EQ(PushedText(a), "10");
    EXPECT_EQ(PushedText(b), "11");
}

TEST_F(LuaReferenceTest, CopiesKeepTheValueUntilBothAreReleased) {
    lua_newtable(L());
    lua_pushstring(L(), "kept");
    lua_setfield(L(), -2, "x");
    LuaReference original = LuaReference::FromValue(L(), -1);
    lua_pop(L(), 1);
    LuaReference copy = original;
    EXPECT_EQ(LuaReference::GetCount(original.GetSlot()), 2);
    original.Release();
    lua_gc(L(), LUA_GCCOLLECT, 0);
    copy.Push(L());
    ASSERT_TRUE(lua_istable(L(), -1));
    lua_getfield(L(), -1, "x");
    EXPECT_STREQ(lua_tostring(L(), -1), "kept");
    lua_settop(L(), 0);
    const int32_t slot = copy.GetSlot();
    copy.Release();
    EXPECT_EQ(LuaReference::GetCount(slot), 0);

    { // Assignment releases the old slot and shares the new one.
        LuaReference x = Number(1), y = Number(2);
        const int32_t xSlot = x.GetSlot();
        x = y;
        EXPECT_EQ(x.GetSlot(), y.GetSlot());
        EXPECT_EQ(LuaReference::GetCount(y.GetSlot()), 2);
        EXPECT_EQ(LuaReference::GetCount(xSlot), 0);
    }
}

TEST_F(LuaReferenceTest, ValuesNamesAndNil) {
    ASSERT_EQ(luaL_dostring(L(), "function gFunction() return 7 end gTable = {}"), LUA_OK);
    { // nil gives the empty reference; false is a value.
        lua_pushnil(L());
        EXPECT_FALSE(LuaReference::FromValue(L(), -1).IsSet());
        lua_pushboolean(L(), 0);
        LuaReference no = LuaReference::FromValue(L(), -1);
        EXPECT_TRUE(no.IsSet());
        EXPECT_FALSE(no.IsNil());
        lua_settop(L(), 0);
    }
    { // A global function by name; a global table by name gives nothing.
        lua_pushstring(L(), "gFunction");
        LuaReference function = LuaReference::FromFunctionOrGlobalName(L(), -1);
        lua_pushstring(L(), "gTable");
        EXPECT_FALSE(LuaReference::FromFunctionOrGlobalName(L(), -1).IsSet());
        lua_settop(L(), 0);
        ASSERT_TRUE(function.IsSet());
        function.Push(L());
        ASSERT_EQ(lua_pcall(L(), 0, 1, 0), LUA_OK);
        EXPECT_EQ(lua_tonumber(L(), -1), 7);
        lua_settop(L(), 0);
    }
    { // Pushing the empty reference pushes nil.
        LuaReference empty;
        EXPECT_TRUE(empty.IsNil());
        EXPECT_EQ(PushedText(empty), "nil");
        EXPECT_TRUE(empty.ReleaseIfNil());
        LuaReference kept = Number(3);
        EXPECT_FALSE(kept.ReleaseIfNil());
        EXPECT_TRUE(kept.IsSet());
    }
}

// Releasing twice, or after the counts were reset, must not put a slot on the free list twice
// (which would hand one slot to two values).
TEST_F(LuaReferenceTest, ExtraReleasesChangeNothing) {
    LuaReference a = Number(1);
    LuaReference b = Number(2);
    a.Release();
    a.Release();
    a.ReleaseAndClear();
    LuaReference c = Number(3), d = Number(4);
    EXPECT_NE(c.GetSlot(), d.GetSlot());
    EXPECT_EQ(PushedText(b), "2");
    EXPECT_EQ(PushedText(c), "3");

    LuaReference stale = Number(5);
    LuaReference::ResetCounts();
    stale.Release();  // from before the reset: owns nothing any more
    LuaReference::InitTable(L());
    LuaReference e = Number(6), f = Number(7);
    EXPECT_EQ(e.GetSlot(), 1);
    EXPECT_EQ(f.GetSlot(), 2);
}

// The slot table lives with the state: a reset drops it, and releasing with no state only
// updates the counts.
TEST_F(LuaReferenceTest, ReleasingWithoutAStateOnlyCounts) {
    LuaReference survivor = Number(1);
    const int32_t slot = survivor.GetSlot();
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    survivor.Release();
    EXPECT_EQ(LuaReference::GetCount(slot), 0);
    ScriptManager::Initialize(false, false);
    LuaReference next = Number(2);
    EXPECT_EQ(next.GetSlot(), slot);  // the freed slot is reused in the new state
    EXPECT_EQ(PushedText(next), "2");
}

TEST(ScriptPrint, PrintWritesItsArgumentsToTheScriptOutputChannel) {
    ScopedScriptState state;
    ConsoleCapture console;
    ASSERT_EQ(luaL_dostring(ScriptManager::GetState(), "Print('Cannot apply set', 3, true)"), LUA_OK);
    EXPECT_TRUE(console.Contains("Cannot apply set\t3\ttrue"));
}
