#include <gtest/gtest.h>

#include <array>

#include <lua.hpp>

#include "script/base/ScriptFunctionLibrary.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

template <int kValue>
int luaReturn(lua_State* L) {
    lua_pushinteger(L, kValue);
    return 1;
}

// Additions to the standard table library, declared as the real one declares them.
KV_SCRIPT_LIBRARY(gTestTableLibrary, "table");
KV_SCRIPT_FUNCTION(gTestTableLibrary, "find", luaReturn<1>);
KV_SCRIPT_FUNCTION(gTestTableLibrary, "contains", luaReturn<2>);
KV_SCRIPT_FUNCTION(gTestTableLibrary, "getn", luaReturn<3>);

// Globals; "Twice" is declared twice, so the first declaration is registered last and wins.
KV_SCRIPT_LIBRARY(gTestGlobalLibrary, nullptr);
KV_SCRIPT_FUNCTION(gTestGlobalLibrary, "Twice", luaReturn<10>);
KV_SCRIPT_FUNCTION(gTestGlobalLibrary, "TestAlpha", luaReturn<11>);
KV_SCRIPT_FUNCTION(gTestGlobalLibrary, "Twice", luaReturn<12>);
KV_SCRIPT_FUNCTION(gTestGlobalLibrary, "Shared", luaReturn<13>);

// A later library in the order replaces an earlier one's name.
KV_SCRIPT_LIBRARY(gTestLaterLibrary, nullptr);
KV_SCRIPT_FUNCTION(gTestLaterLibrary, "Shared", luaReturn<20>);

KV_SCRIPT_LIBRARY(gTestEmptyLibrary, nullptr);

KV_SCRIPT_LIBRARY(gTestMissingTableLibrary, "NoSuchTable");
KV_SCRIPT_FUNCTION(gTestMissingTableLibrary, "Lost", luaReturn<30>);

// Installs a registration order for the length of a test.
class ScopedLibraryOrder {
public:
    explicit ScopedLibraryOrder(std::span<const ScriptFunctionLibrary* const> order) {
        ScriptLibraryOrder::Override(order);
    }
    ~ScopedLibraryOrder() { ScriptLibraryOrder::Override({}); }
};

}  // namespace

TEST(ScriptFunctionLibrary, ChainsRunFromTheLastDeclaredNode) {
    const ScriptFunctionNode* node = gTestTableLibrary.mpFirst;
    const char* expected[] = {"getn", "contains", "find"};
    for (const char* name : expected) {
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->mpName, name);
        node = node->mpNext;
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(gTestEmptyLibrary.mpFirst, nullptr);
    EXPECT_STREQ(gTestTableLibrary.mpName, "table");
    EXPECT_EQ(gTestGlobalLibrary.mpName, nullptr);
    // Every library joins the global chain as it is built.
    int found = 0;
    for (const ScriptFunctionLibrary* library = ScriptFunctionLibrary::GetLibraryChain(); library != nullptr;
         library = library->mpNextLibrary)
        found += library == &gTestTableLibrary || library == &gTestEmptyLibrary;
    EXPECT_EQ(found, 2);
}

TEST(ScriptFunctionLibrary, StateRegistersTheLibrariesInTheFixedOrder) {
    const std::array<const ScriptFunctionLibrary*, 4> order = {&gTestTableLibrary, &gTestGlobalLibrary,
                                                               &gTestEmptyLibrary, &gTestLaterLibrary};
    ScopedLibraryOrder scopedOrder(order);
    // Twice over: a rebuilt state gets the same functions.
    for (int pass = 0; pass < 2; ++pass) {
        ScopedScriptState state;
        struct Case { const char* chunk; const char* result; } cases[] = {
            {"return table.find()", "1"},
            {"return table.contains()", "2"},
            {"return table.getn()", "3"},
            {"return tostring(find) .. tostring(contains) .. tostring(getn)", "nilnilnil"},
            {"return type(table.insert)", "function"},  // the standard entries stay
            {"return TestAlpha()", "11"},
            {"return Twice()", "10"},
            {"return Shared()", "20"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk << " (pass " << pass << ")";
    }
}

TEST(ScriptFunctionLibrary, ALibraryWithoutItsTableIsReportedAndSkipped) {
    const std::array<const ScriptFunctionLibrary*, 2> order = {&gTestMissingTableLibrary, &gTestGlobalLibrary};
    ScopedLibraryOrder scopedOrder(order);
    ConsoleCapture console;
    ScopedScriptState state;
    EXPECT_TRUE(console.Contains("Script library 'NoSuchTable' is not a table"));
    EXPECT_EQ(RunChunk("return tostring(NoSuchTable) .. tostring(Lost)"), "nilnil");
    EXPECT_EQ(RunChunk("return TestAlpha()"), "11");  // the libraries after it still register
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

TEST(ScriptFunctionLibrary, BuiltInOrderRegistersTheLibrariesBuiltSoFar) {
    // Resource set-up's functions (engine, resources, resource sets and locations), playback
    // controllers and threads.
    EXPECT_EQ(ScriptLibraryOrder::Get().size(), 6u);
    ScriptManager::Initialize(false, false);
    lua_State* L = ScriptManager::GetState();
    for (const char* name : {"IsToolBuild", "Print", "ResourceSetCreate", "RegisterResourceDescriptionWithEngine",
                             "ResourceCreateConcreteDirectoryLocation", "ResourceAddressGetResourceName", "ControllerPlay"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    ScriptManager::Shutdown();
}
