#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "meta/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/LuaHeap.h"
#include "script/LuaReference.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script/ScriptThread.h"

namespace {

int gFinalized = 0;
int gQueuedRuns = 0;
std::string gSteps;

int luaNoteFinalized(lua_State*) {
    ++gFinalized;
    return 0;
}
int luaQueuedTarget(lua_State*) {
    ++gQueuedRuns;
    return 0;
}

void Step(const char* name) {
    gSteps += name;
    gSteps += ' ';
}

// The reset hooks record their order and what they find.
void EndSubtitles() { Step("subtitles"); }
void ClearDialogUI() { Step("dialog"); }
void ReleaseLuaFunctions() {
    Step(ScriptThread::GetCount() > 0 ? "functions(threads)" : "functions(no-threads)");
}
void ClearSubtitleCallbacks() { Step("subtitle-callbacks"); }
void ClearCursors() { Step("cursors"); }

const ScriptManager::ResetHooks kHooks{&EndSubtitles, &ClearDialogUI, &ReleaseLuaFunctions, &ClearSubtitleCallbacks,
                                       &ClearCursors};

}  // namespace

TEST(GameStateReset, LeavesNoLuaValueAliveAndRunsItsStepsInOrder) {
    gFinalized = 0;
    gQueuedRuns = 0;
    // What the pool holds with no state at all (its own bookkeeping).
    ScriptManager::Initialize(false, false);
    ScriptManager::Shutdown();
    const uint64_t emptyPool = ScriptManager::GetLuaHeap().GetPoolUsedBytes();
    ScriptManager::SetResetHooks(&kHooks);
    ScriptManager::Initialize(false, false);
    gSteps.clear();
    lua_State* L = ScriptManager::GetState();
    lua_register(L, "NoteFinalized", &luaNoteFinalized);
    lua_register(L, "QueuedTarget", &luaQueuedTarget);
    lua_register(L, "InputMapperDeactivateAll", [](lua_State*) -> int {
        Step("input-mappers");
        return 0;
    });

    // Lua values held every way the engine holds them: a value the collector must finalise,
    // a waiting thread that holds it, an agent set-up callback, a script object.
    ASSERT_EQ(RunChunk("gHeld = setmetatable({}, {__gc = function() NoteFinalized() end})"
                       " function OnSetupAgent() end"
                       " ThreadStart(function() local keep = gHeld while true do WaitForNextFrame() end end)"
                       " return 1"),
              "1");
    ScriptManager::AddAgentSetupCallback(ScriptManager::GetFunctionReference(String("OnSetupAgent")));
    PropertySet set;
    Ptr<ScriptObject> binding = ScriptManager::GetOrCreateScriptObject(&set, GetTypeDescription<PropertySet>());
    ASSERT_TRUE(binding);
    binding->PushTable(L);
    lua_setglobal(L, "gSetTable");
    binding = nullptr;
    ScriptManager::QueueCall(new QueuedScriptCall(String("QueuedTarget")));
    // An engine object keeps the value through a Lua reference: the reset drops the slot
    // table with the state, so the value is collected all the same.
    lua_getglobal(L, "gHeld");
    LuaReference held = LuaReference::FromValue(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(ScriptThread::GetCount(), 1);
    EXPECT_EQ(ScriptObject::GetCount(), 1);
    EXPECT_GT(ScriptManager::GetLuaHeap().GetPoolUsedBytes(), 0u);

    ScriptManager::Shutdown();
    EXPECT_EQ(gSteps,
              "subtitles dialog input-mappers functions(threads) subtitle-callbacks cursors ");
    EXPECT_FALSE(ScriptManager::IsInitialized());
    EXPECT_EQ(gFinalized, 1);  // the collector ran the finaliser: nothing of the state survives
    EXPECT_EQ(ScriptManager::GetLuaHeap().GetPoolUsedBytes(), emptyPool);
    EXPECT_EQ(ScriptManager::GetBytesOutsidePool(), 0);
    EXPECT_EQ(ScriptThread::GetCount(), 0);
    EXPECT_EQ(ScriptObject::GetCount(), 0);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 0);
    held.Release();  // with no state: only the counts change

    // A second reset finds nothing to do; the queued call never runs in the next state.
    gSteps.clear();
    ScriptManager::Shutdown();
    EXPECT_EQ(gSteps, "subtitles dialog functions(no-threads) subtitle-callbacks cursors ");
    ScriptManager::Initialize(false, false);
    lua_register(ScriptManager::GetState(), "QueuedTarget", &luaQueuedTarget);
    ScriptManager::RunQueuedCalls(ScriptManager::GetState());
    EXPECT_EQ(gQueuedRuns, 0);
    ScriptManager::SetResetHooks(nullptr);
    ScriptManager::Shutdown();
}
