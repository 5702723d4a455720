#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/GameEngine.h"
#include "app/input/InputMapper.h"
#include "core/callbacks/FunctionBase.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "script/base/LuaHeap.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptThread.h"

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

namespace {

// What the reset has left at the moment each hook runs, so the table below can tell which
// step cleared what, and in which order.
InputMapper* gResetMapper = nullptr;
LUAFunction* gResetFunction = nullptr;
std::string gResetSeen;

void ResetSee(const char* step) {
    gResetSeen += std::string(step) + "(mappings " + std::to_string(gResetMapper->mMappedEvents.GetSize()) +
                  ", handlers " + std::to_string(gResetMapper->GetHandlers().size()) + ", lua function " +
                  (gResetFunction->HasFunction() ? "held" : "released") + ", shutdown callback " +
                  (GameEngine::GetShutdownCallback() != nullptr ? "held" : "released") + ", threads " +
                  std::to_string(ScriptThread::GetCount()) + ", objects " + std::to_string(ScriptObject::GetCount()) +
                  ") ";
}

class ResetNoArgumentCallback final : public FunctionBase {
public:
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void*, MetaClassDescription*) override {}
};

}  // namespace

// One row per step of the reset: what it clears, seen from the next step's hook and at the end.
TEST(GameStateReset, EachStepClearsItsShareInOrder) {
    const ScriptManager::ResetHooks hooks{
        [] { ResetSee("subtitles"); }, [] { ResetSee("dialog-ui"); }, [] { ResetSee("engine-lua-functions"); },
        [] { ResetSee("subtitle-callbacks"); }, [] { ResetSee("cursors"); }};
    ScriptManager::Initialize(false, false);
    ScriptManager::SetResetHooks(&hooks);
    lua_State* L = ScriptManager::GetState();
    lua_register(L, "InputMapperDeactivateAll", [](lua_State*) -> int {
        ResetSee("deactivate-all");
        return 0;
    });
    // A mapper the scripts left on (still pending), with a mapping and a handler table.
    InputMapper mapper;
    gResetMapper = &mapper;
    InputMapper::AddMapping(&mapper, 65, 0, String("OnKey"), -1);
    ASSERT_EQ(RunChunk("gHandler = {} return 1"), "1");
    lua_getglobal(L, "gHandler");
    InputMapper::AddHandler(&mapper, luaL_ref(L, LUA_REGISTRYINDEX));
    // A Lua callback of the engine, the scripts' shutdown callback, a thread, a script object.
    ASSERT_EQ(RunChunk("function OnKey() end ThreadStart(function() while true do WaitForNextFrame() end end) "
                       "return 1"),
              "1");
    LUAFunction function(String("OnKey"));
    gResetFunction = &function;
    GameEngine::SetShutdownCallback(new ResetNoArgumentCallback());
    PropertySet set;
    ASSERT_TRUE(ScriptManager::GetOrCreateScriptObject(&set, GetTypeDescription<PropertySet>()));
    ConsoleBase::Get().SetLevel(3);
    gResetSeen.clear();

    ScriptManager::Shutdown();

    struct Row {
        const char* mStep;
        const char* mSeen;
    };
    const Row kRows[] = {
        {"subtitles end first: nothing else is cleared yet",
         "subtitles(mappings 1, handlers 1, lua function held, shutdown callback held, threads 1, objects 1) "},
        {"then the dialog UI",
         "dialog-ui(mappings 1, handlers 1, lua function held, shutdown callback held, threads 1, objects 1) "},
        // The script line runs as a thread of its own, which the thread step deletes later.
        {"the scripts switch their mappers off while the state exists",
         "deactivate-all(mappings 1, handlers 1, lua function held, shutdown callback held, threads 2, objects 1) "},
        {"mappings and handlers of mappers left on go, then the Lua callbacks the engine holds",
         "engine-lua-functions(mappings 0, handlers 0, lua function released, shutdown callback released, "
         "threads 2, objects 1) "},
        {"then the subtitle callbacks",
         "subtitle-callbacks(mappings 0, handlers 0, lua function released, shutdown callback released, "
         "threads 2, objects 1) "},
        {"the cursors' functions go before the script objects and threads",
         "cursors(mappings 0, handlers 0, lua function released, shutdown callback released, threads 2, objects 1) "},
    };
    std::string expected;
    for (const Row& row : kRows)
        expected += row.mSeen;
    EXPECT_EQ(gResetSeen, expected);
    // What the later steps clear, seen at the end.
    EXPECT_EQ(ScriptObject::GetCount(), 0);           // script objects
    EXPECT_EQ(ScriptThread::GetCount(), 0);           // threads killed and deleted
    EXPECT_FALSE(ScriptManager::IsInitialized());     // the state closed
    EXPECT_TRUE(mapper.IsActive());                   // a mapper left on stays on, empty
    EXPECT_EQ(ConsoleBase::Get().GetLevel(), 0);      // the console's level and channel
    EXPECT_EQ(ConsoleBase::Get().GetChannel(), nullptr);
    ScriptManager::SetResetHooks(nullptr);
    InputMapper::SetActive(&mapper, false);
    InputMapper::UpdateAll();
}
