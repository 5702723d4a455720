#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/callbacks/FunctionBase.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LUAFunction.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

class ScriptObjectAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(HandleObjectCache::Create()); }
    void TearDown() override {
        ScriptManager::Shutdown();  // bindings release their records before the cache goes
        HandleObjectCache::Destroy();
    }

    template <class T>
    void SetGlobal(const char* name, T& value) {
        ScriptManager::PushValue(L, &value, GetTypeDescription<T>());
        lua_setglobal(L, name);
    }

    ScopedScriptState mState;
    lua_State* L = ScriptManager::GetState();
};

// Counts a container's change notifications.
struct ChangeCounter {
    class Callback : public FunctionBase {
    public:
        explicit Callback(ChangeCounter* counter) : mpCounter(counter) {}
        bool Equals(const FunctionBase& other) const override { return &other == this; }
        void Call(void*, MetaClassDescription*) override { ++mpCounter->mCount; }

    private:
        ChangeCounter* mpCounter;
    };
    int mCount = 0;
};

}  // namespace

TEST_F(ScriptObjectAccessTest, PropertySetKeysReadAndWrittenThroughTheTable) {
    PropertySet parent;
    PropertySet set;
    const float speed = 2.5f;
    const int32_t lives = 3;
    parent.SetKeyValue(Symbol("Lives"), &lives, GetTypeDescription<int>(), true);
    set.SetKeyValue(Symbol("Speed"), &speed, GetTypeDescription<float>(), true);
    ASSERT_TRUE(set.AddParent(parent.GetHandle(), false, true, false, false));
    SetGlobal("props", set);
    ConsoleCapture console;
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return props.Speed", "2.5"},
        {"return props.speed", "2.5"},  // keys are Symbols: case folds
        {"return props.Lives", "3"},     // from the parent
        {"return tostring(props.Missing)", "nil"},
        {"props.Speed = 7 return props.Speed", "7"},
        {"props.Lives = 9 return props.Lives", "9"},   // lands in the set itself
        {"props.Unknown = 1 return tostring(props.Unknown) .. tostring(rawget(props, 'Unknown'))", "nilnil"},
        // A boolean does not convert to a number (text would: numbers read it as strtod does).
        {"props.Speed = true return props.Speed", "7"},  // reported, unchanged
        {"props.Speed = nil return props.Speed", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("Speed")), 7.0f);
    EXPECT_EQ(*set.GetKeyValue<int32_t>(Symbol("Lives"), false), 9);
    EXPECT_EQ(*parent.GetKeyValue<int32_t>(Symbol("Lives")), 3);
    EXPECT_FALSE(set.HasKey(Symbol("Unknown"), true));
    EXPECT_TRUE(console.Contains("Cannot set property Speed to true"));
    // A field read of a key the set lacks is told on "ScriptOutput", by the name the script gave.
    int missing = 0;
    for (const ConsoleCapture::Line& line : console.GetLines())
        missing += line.mText.find("No property Missing") != std::string::npos && line.mChannel == "ScriptOutput";
    EXPECT_EQ(missing, 1);
    // The table reads back as the set's handle.
    lua_getglobal(L, "props");
    const HandleBase handle = ScriptManager::GetHandle(L, -1);
    EXPECT_EQ(handle.GetHandleObjectInfo(), set.GetHandle().GetHandleObjectInfo());
    lua_pop(L, 1);
    ScriptManager::Shutdown();  // before the sets go
}

// An assignment through a set's table marks the set as changed by a script (stored flag 0x100),
// even one that changes nothing, unless the set is left out of save games, a runtime set or an
// agent's property set; a key the set lacks marks nothing.
TEST_F(ScriptObjectAccessTest, AScriptAssignmentMarksTheSetChangedByScript) {
    struct Case {
        int32_t mFlags;
        const char* mpChunk;
        bool mbMarked;
    } cases[] = {
        {0, "props.Speed = 3", true},          {0, "props.Speed = nil", true},
        {0, "props.Missing = 3", false},       {0x200, "props.Speed = 3", false},
        {0x10, "props.Speed = 3", false},      {0x80, "props.Speed = 3", false},
    };
    for (const Case& c : cases) {
        PropertySet set;
        const float speed = 2.5f;
        set.SetKeyValue(Symbol("Speed"), &speed, GetTypeDescription<float>(), true);
        set.mPropertyFlags.mFlags = c.mFlags;
        SetGlobal("props", set);
        RunChunk(c.mpChunk);
        EXPECT_EQ((set.mPropertyFlags.mFlags & 0x100) != 0, c.mbMarked) << c.mFlags << " " << c.mpChunk;
        RunChunk("props = nil collectgarbage()");
        ScriptManager::Shutdown();  // before the set goes
        ScriptManager::Initialize(false, false);
        L = ScriptManager::GetState();
    }
}

TEST_F(ScriptObjectAccessTest, ArraysAreIndexedGrownAndIterated) {
    DCArray<int> numbers;
    for (int value : {10, 20, 30})
        numbers.AddElement(value);
    SetGlobal("numbers", numbers);
    struct Case { const char* chunk; const char* result; } cases[] = {
        {"return numbers.size(numbers)", "3"},
        {"return numbers[0] + numbers[2]", "40"},
        {"return tostring(numbers[-1]) .. tostring(numbers[3])", "nilnil"},
        {"return numbers.insert(numbers, 40)", "40"},
        {"local s = '' for v in numbers.iterator(numbers) do s = s .. v .. ',' end return s", "10,20,30,40,"},
        {"numbers[0] = 99 return numbers[0]", "10"},  // assignment is ignored
        {"return tostring(numbers.insert(numbers, true))", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.chunk), c.result) << c.chunk;
    EXPECT_EQ(numbers.GetSize(), 4);
    EXPECT_EQ(numbers[3], 40);
    DCArray<int> copy;
    lua_getglobal(L, "numbers");
    EXPECT_TRUE(ScriptManager::ToValue(L, -1, &copy, GetTypeDescription<DCArray<int>>()));
    EXPECT_EQ(copy.GetSize(), 4);
    lua_pop(L, 1);
}

TEST_F(ScriptObjectAccessTest, MapsIterateKeysAndElementsInTheirOrder) {
    Map<String, int> scores;
    scores[String("bob")] = 2;
    scores[String("amy")] = 1;
    SetGlobal("scores", scores);
    EXPECT_EQ(RunChunk("local s = '' for k, v in scores.iterator(scores) do s = s .. k .. v end return s"), "amy1bob2");
    EXPECT_EQ(RunChunk("return scores.amy + scores.bob"), "3");
    EXPECT_EQ(RunChunk("return tostring(scores.nobody)"), "nil");
    EXPECT_EQ(RunChunk("return scores.insert(scores, 'cat', 3)"), "3");
    EXPECT_EQ(scores[String("cat")], 3);
}

TEST_F(ScriptObjectAccessTest, ADestroyedContainerReleasesItsTable) {
    auto* numbers = new DCArray<int>();
    numbers->AddElement(5);
    ScriptManager::PushValue(L, numbers, GetTypeDescription<DCArray<int>>());
    lua_setglobal(L, "numbers");
    EXPECT_EQ(ScriptObject::GetCount(), 1);
    delete numbers;
    EXPECT_EQ(ScriptObject::GetCount(), 0);
    EXPECT_EQ(RunChunk("return tostring(numbers.size(numbers))"), "nil");
}

TEST_F(ScriptObjectAccessTest, ScriptPositionsOutsideAnArrayAreRefused) {
    DCArray<int> numbers;
    for (int value : {10, 20, 30})
        numbers.AddElement(value);
    ChangeCounter changes;
    numbers.GetModifiedCallbacks().AddCallback(new ChangeCounter::Callback(&changes));
    SetGlobal("numbers", numbers);
    lua_getglobal(L, "numbers");
    const int table = lua_gettop(L);
    // Each step: the position pushed (a number, or text when `text` is set), insert or
    // remove, and the array after it.
    struct Case {
        double position;
        const char* text;
        bool insert;
        bool refused;
        std::vector<int> after;
    } cases[] = {
        {3, nullptr, false, true, {10, 20, 30}},    // past the end: not the last element
        {-1, nullptr, false, true, {10, 20, 30}},   // before the start
        {0, "first", false, true, {10, 20, 30}},    // not a number
        {1, nullptr, false, false, {10, 30}},
        {-1, nullptr, true, true, {10, 30}},        // negative insert positions do not append
        {3, nullptr, true, true, {10, 30}},
        {2, nullptr, true, false, {10, 30, 5}},     // at the count: appends
        {0, nullptr, true, false, {5, 30, 5}},      // below it: replaces
    };
    int expectedChanges = 0;
    for (const Case& c : cases) {
        ConsoleCapture console;
        if (c.text != nullptr)
            lua_pushstring(L, c.text);
        else
            lua_pushnumber(L, static_cast<lua_Number>(c.position));
        lua_pushinteger(L, 5);
        if (c.insert)
            ScriptManager::ContainerInsert(L, table, lua_gettop(L) - 1, lua_gettop(L), -1);
        else
            ScriptManager::ContainerRemove(L, table, lua_gettop(L) - 1);
        lua_pop(L, 2);
        EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), c.after) << c.position;
        ASSERT_EQ(console.Contains("out of range"), c.refused) << c.position;
        if (c.refused) {
            EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
        }
        expectedChanges += c.refused ? 0 : 1;
    }
    EXPECT_EQ(changes.mCount, expectedChanges);
    lua_pop(L, 1);
}

// The resource cache's forced sweep runs a full script collection first (the script runtime
// installs it when it takes its state): a table only a weak table still names is gone.
TEST_F(ScriptObjectAccessTest, TheCachesForcedSweepCollectsTheScriptsGarbage) {
    RunChunk("collectgarbage('stop') weak = setmetatable({}, {__mode = 'k'}) weak[{}] = true");
    ASSERT_EQ(RunChunk("return tostring(next(weak) ~= nil)"), "true");
    HandleObjectCache::Get()->SweepHeapNow(0.5f, 0);
    EXPECT_EQ(RunChunk("return tostring(next(weak) ~= nil)"), "false");
    RunChunk("collectgarbage('restart')");
}

// A container key read by a script may be changed in place: the key stays local (a prune of
// the keys matching the parents keeps it) and a runtime set hears of the change (its modified
// mark). A read queues no key callback, not even the read of a script's own key callback: only
// an explicit report of the change runs them, once.
TEST_F(ScriptObjectAccessTest, AContainerKeyReadByAScriptIsWatched) {
    PropertySet parent;
    PropertySet set;
    DCArray<int> numbers;
    numbers.AddElement(1);
    parent.SetKeyValue(Symbol("List"), &numbers, GetTypeDescription<DCArray<int>>(), true);
    set.SetKeyValue(Symbol("List"), &numbers, GetTypeDescription<DCArray<int>>(), true);
    ASSERT_TRUE(set.AddParent(parent.GetHandle(), false, true, false, false));
    set.mPropertyFlags.Set(eRuntime);  // flagged after its keys were written
    SetGlobal("props", set);
    RunChunk("calls = 0 function OnList(key, value) local l = props.List calls = calls + 1 end");
    lua_pushliteral(L, "OnList");
    ASSERT_TRUE((new LUAPropertyKeyCallback(&set, Symbol("List"), L, -1))->Add());
    lua_pop(L, 1);
    PropertySet::FlushPendingCallbacks();
    set.ClearModified();
    RunChunk("local l = props.List");
    EXPECT_EQ(set.RemoveKeysMatchingParents(), 0);
    EXPECT_FALSE(set.IsModified());
    RunChunk("local l = props.List l.insert(l, 5) l = props.List");
    EXPECT_TRUE(set.IsModified());
    EXPECT_EQ(set.GetKeyValue<DCArray<int>>(Symbol("List"))->GetSize(), 2);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(RunChunk("return calls"), "0");
    set.KeyValueModified(Symbol("List"));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(RunChunk("return calls"), "1");
    ScriptManager::Shutdown();  // before the sets go
}
