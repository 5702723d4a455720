#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <thread>

#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/values/LuaAnimatedValueBase.h"
#include "containers/ComputedValue.h"
#include "core/text/String.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"
#include "scene/SceneTestGame.h"
#include "animation/BeachSceneTest.h"  // test helper
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

namespace {

// The cached animation "wave.anm", empty, that scripts add values to.
class ScriptAnimationFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mpAnimation = new Animation();
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("wave.anm")), mpAnimation,
                                                                      GetTypeDescription<Animation>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    LuaAnimatedValueBase& Value(int index) {
        return *static_cast<LuaAnimatedValueBase*>(mpAnimation->mValues[index].Get());
    }

    Animation* mpAnimation = nullptr;
};

TEST_F(ScriptAnimationFunctions, EntriesTakeTheirFieldsFromTheTable) {
    EXPECT_EQ(RunChunk("return tostring(AnimationAddLuaEntry('wave', {name = 'swell', data_type = 'float', "
                       "type = 5, behaviour = 1}))"),
              "true");
    RunChunk("local t = {name = 'tide', data_type = 'String', behaviour = 2} "
             "AnimationAddLuaEntry('wave.anm', t) AnimationAddLuaEntry('wave', t) "
             "AnimationAddLuaEntry('wave', {behaviour = 3}) AnimationAddLuaEntry('wave', {}) "
             "AnimationAddLuaEntry('wave', {name = 7, type = '4'})");
    ASSERT_EQ(mpAnimation->mValues.GetSize(), 6);
    struct Case {
        const char* mpName;
        MetaClassDescription* mpType;
        int mKind;
        int32_t mBehaviourBits;
    };
    const Case cases[] = {
        {"swell", GetTypeDescription<float>(), 5, eBehaviour1},
        {"tide", GetTypeDescription<String>(), 0, eBehaviour2},
        {"tide", GetTypeDescription<String>(), 0, eBehaviour2},  // the same table twice: two values
        {"", nullptr, 0, 0},                                      // behaviour 3 sets no bit
        {"", nullptr, 0, 0},                                      // missing fields read as empty or 0
        {"7", nullptr, 4, 0},                                     // a number as text, a text as a number
    };
    for (int i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Value(i).mName, Symbol(c.mpName)) << i;
        EXPECT_EQ(Value(i).GetValueDescription(), c.mpType) << i;
        EXPECT_EQ(Value(i).GetType(), c.mKind) << i;
        EXPECT_EQ(Value(i).mFlags & (eBehaviour1 | eBehaviour2), c.mBehaviourBits) << i;
    }
    // An animation that does not load adds nothing and still answers true.
    EXPECT_EQ(RunChunk("return tostring(AnimationAddLuaEntry('nowhere', {name = 'x'}))"), "true");
    EXPECT_EQ(mpAnimation->mValues.GetSize(), 6);
    // An entry that is not a table fails as indexing it does in Lua, even for a missing animation.
    struct Refused {
        const char* mpChunk;
        const char* mpError;
    };
    const Refused refused[] = {
        {"AnimationAddLuaEntry('wave', 5)", "attempt to index a number value"},
        {"AnimationAddLuaEntry('nowhere')", "attempt to index a nil value"},
        {"AnimationAddLuaEntry('wave', true)", "attempt to index a boolean value"},
    };
    for (const Refused& r : refused) {
        const std::string result = RunChunk(r.mpChunk);
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << r.mpChunk;
        EXPECT_NE(result.find(r.mpError), std::string::npos) << r.mpChunk << ": " << result;
    }
    EXPECT_EQ(RunChunk("return tostring(AnimationAddLuaEntry('wave', 'tide'))"), "true");
    EXPECT_EQ(mpAnimation->mValues.GetSize(), 6);
}

TEST_F(ScriptAnimationFunctions, ScriptEvaluationConvertsTheFunctionsResultOnly) {
    RunChunk("seen = '' "
             "AnimationAddLuaEntry('wave', {name = 'f', data_type = 'float', "
             "  ComputeValue = function(self, controller, t) seen = self.name .. ' ' .. tostring(controller) .. ' ' .. t "
             "  return t * 2, 'extra' end}) "
             "AnimationAddLuaEntry('wave', {name = 's', data_type = 'String', "
             "  ComputeValue = function() error('no tide') end}) "
             "AnimationAddLuaEntry('wave', {name = 'n', data_type = 'float', ComputeValue = function() end})");
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);

    ComputedValue<float> number;
    number.mValue = 7.0f;
    // The mixers' evaluation runs the function too, at the contribution it is given.
    const float half = 0.5f;
    Value(0).ComputeValue(&number, nullptr, 1.0f, &half);
    EXPECT_EQ(number.mValue, 2.0f);
    EXPECT_EQ(number.mContribution, 0.5f);
    EXPECT_EQ(RunChunk("return seen"), "f nil 1");
    EXPECT_TRUE(Value(0).ComputeScriptValue(&number, nullptr, 1.5f));
    EXPECT_EQ(number.mValue, 3.0f);
    EXPECT_EQ(RunChunk("return seen"), "f nil 1.5");
    EXPECT_EQ(lua_gettop(L), top);  // the table, the function and the extra result are gone

    // A failing call converts nothing; a String output is never written as a float.
    ComputedValue<String> text;
    text.mValue = "calm";
    EXPECT_FALSE(Value(1).ComputeScriptValue(&text, nullptr, 0.0f));
    EXPECT_EQ(text.mValue, "calm");
    EXPECT_EQ(lua_gettop(L), top);
    // No result: a float output keeps 0.5; evaluated, it contributes nothing.
    EXPECT_FALSE(Value(2).ComputeScriptValue(&number, nullptr, 0.0f));
    EXPECT_EQ(number.mValue, 0.5f);
    EXPECT_EQ(lua_gettop(L), top);
    Value(2).ComputeValue(&number, nullptr, 0.0f, nullptr);
    EXPECT_EQ(number.mContribution, 0.0f);
    // Off the main thread (a skeleton's job) no Lua runs: the record is left as it is.
    number.mValue = 9.0f;
    std::thread worker([&] { Value(0).ComputeValue(&number, nullptr, 4.0f, nullptr); });
    worker.join();
    EXPECT_EQ(number.mValue, 9.0f);
    EXPECT_EQ(RunChunk("return seen"), "f nil 1.5");
}

// A script's entry played on an agent: the agent's float key follows the function's result
// over the animation's time, every frame's property update calling it once.
class ScriptAnimationEntriesOnAgents : public BeachSceneTest {
protected:
    void SetUp() override {
        ScriptApi_Register();
        BeachSceneTest::SetUp();
        mpAnimation = new Animation();
        mpAnimation->mLength = 10.0f;
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("wave.anm")), mpAnimation,
                                                                      GetTypeDescription<Animation>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        OpenBeach([](Scene& beach) {
            AddRecord(beach, "buoy", {})->mAgentSceneProps.SetKeyValue(Symbol("Bob Height"), 0.0f);
        });
    }
    void TearDown() override {
        BeachSceneTest::TearDown();
        PlaybackController::StopAll();
    }

    Animation* mpAnimation = nullptr;
};

// A second game in the same process (the script state closed and made again) plays the
// animation whose entry the first game added: the old entry, its table gone with its state, is
// dropped without a console line; the entry the second game adds again drives the key alone.
TEST_F(ScriptAnimationEntriesOnAgents, TheNextGameDropsAnEarlierGamesEntry) {
    Agent* buoy = Find("buoy");
    ASSERT_NE(buoy, nullptr);
    // Adds the entry (its result: the time times `factor`), plays the animation two frames and
    // checks the key holds the entry's last result.
    const auto playTheEntry = [this, buoy](int factor) {
        char chunk[320];
        std::snprintf(chunk, sizeof chunk,
                      "seen = -1 AnimationAddLuaEntry('wave', {name = 'Bob Height', data_type = 'float', type = 5, "
                      "  ComputeValue = function(self, controller, t) seen = t return t * %d end}) "
                      "controller = PlayAnimation('buoy', 'wave')",
                      factor);
        RunChunk(chunk);
        EXPECT_EQ(mpAnimation->mValues.GetSize(), 1);
        for (int frame = 0; frame < 3; ++frame) {
            PlaybackController::UpdateAll(0.5f, 0.5f);
            AnimationManager::UpdateAll(eUpdateFrame);
        }
        const float seen = std::stof(RunChunk("return tostring(seen)"));
        EXPECT_GT(seen, 0.0f);
        EXPECT_FLOAT_EQ(*buoy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Bob Height")), seen * float(factor));
        RunChunk("ControllerKill(controller)");
    };
    playTheEntry(3);
    for (int game = 2; game <= 4; ++game) {
        SCOPED_TRACE(game);
        ScriptManager::Initialize(false, false);  // the next game's state
        {
            ConsoleCapture console;
            RunChunk("controller = PlayAnimation('buoy', 'wave')");
            PlaybackController::UpdateAll(0.5f, 0.5f);
            AnimationManager::UpdateAll(eUpdateFrame);
            AnimationManager::UpdateAll(eUpdateFrame);
            EXPECT_EQ(console.CountContaining("Bob Height"), 0);  // dropped without a word
            RunChunk("ControllerKill(controller)");
        }
        EXPECT_FALSE(static_cast<LuaAnimatedValueBase*>(mpAnimation->mValues[0].Get())->HoldsScriptTable());
        playTheEntry(game + 2);
    }
}

TEST_F(ScriptAnimationEntriesOnAgents, AnEntryPlayedOnAnAgentDrivesAFloatProperty) {
    Agent* buoy = Find("buoy");
    ASSERT_NE(buoy, nullptr);
    // Made in a script thread, as game scripts make them.
    RunChunk("calls = 0 seen = -1 "
             "coroutine.wrap(function() "
             "  AnimationAddLuaEntry('wave', {name = 'Bob Height', data_type = 'float', type = 5, "
             "    ComputeValue = function(self, controller, t) calls = calls + 1 seen = t return t * 3 end}) "
             "  controller = PlayAnimation('buoy', 'wave') end)()");
    ASSERT_EQ(RunChunk("return tostring(controller ~= nil)"), "true");
    float last = -1.0f;
    for (int frame = 1; frame <= 4; ++frame) {
        PlaybackController::UpdateAll(0.5f, 0.5f);
        AnimationManager::UpdateAll(eUpdateFrame);
        const float* height = buoy->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Bob Height"));
        ASSERT_NE(height, nullptr);
        const float seen = std::stof(RunChunk("return tostring(seen)"));
        EXPECT_FLOAT_EQ(*height, seen * 3.0f) << frame;  // the function's result, at the animation's time
        EXPECT_GT(*height, last) << frame;
        last = *height;
        EXPECT_EQ(RunChunk("return tostring(calls)"), std::to_string(frame));
    }
    EXPECT_GT(last, 4.0f);  // the time moved on with the frames
}

TEST_F(ScriptAnimationFunctions, TheTableIsReleasedWithTheValue) {
    RunChunk("AnimationAddLuaEntry('wave', {name = 'f'})");
    const int32_t reference = Value(0).GetScriptReference();
    ASSERT_NE(reference, 0);
    EXPECT_EQ(LuaReference::GetCount(reference), 1);
    EXPECT_TRUE(Value(0).HoldsScriptTable());
    mpAnimation->ClearValues();
    EXPECT_EQ(LuaReference::GetCount(reference), 0);
}

// A table whose "ComputeValue" lookup raises (an __index that fails), or a function that
// raises: never raised outside a protected call, and nothing printed.
TEST_F(ScriptAnimationFunctions, ALookupThatRaisesIsDroppedQuietly) {
    RunChunk("AnimationAddLuaEntry('wave', setmetatable({name = 'trap', data_type = 'float'}, "
             "  {__index = function(t, key) if key == 'ComputeValue' then return t.missing.field end end}))");
    ASSERT_EQ(mpAnimation->mValues.GetSize(), 1);
    ConsoleCapture console;
    ComputedValue<float> out;
    EXPECT_FALSE(Value(0).ComputeScriptValue(&out, nullptr, 1.0f));
    EXPECT_FLOAT_EQ(out.mValue, 0.5f);
    EXPECT_TRUE(Value(0).HoldsScriptTable());  // a failing call keeps the entry
    RunChunk("AnimationAddLuaEntry('wave', {name = 'raises', data_type = 'float', "
             "  ComputeValue = function() local none return none.field end})");
    EXPECT_FALSE(Value(1).ComputeScriptValue(&out, nullptr, 1.0f));
    EXPECT_FLOAT_EQ(out.mValue, 0.5f);
    EXPECT_EQ(console.GetLineCount(), 0u);
}

}  // namespace
