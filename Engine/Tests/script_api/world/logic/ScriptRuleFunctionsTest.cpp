#include <gtest/gtest.h>

#include "app/prefs/GameLogicProperties.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/IntrinsicComparison.h"
#include "meta/reflection/descriptions/MetaComparison.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/SceneTestGame.h"
#include "script/rules/Rules.h"
#include "script/runtime/ScriptObject.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

const Symbol kGold("Gold");
const Symbol kDone("Done");

// An item of `group` on the game logic holding `key` = `value`.
LogicGroup::LogicItem* Item(LogicGroup& group, const Symbol& key, int32_t value) {
    LogicGroup::LogicItem* item = group.GetItem(String("Game Logic"), true);
    item->mKeys.SetKeyValue<int32_t>(key, value);
    return item;
}

// A game folder with the rule set "quest.rules" over the game logic ("Gold" 3, "Done" 0):
//   Check  when Gold is 5, set Done 1
//   Give   when Gold is at least 100, add 1 to Gold (never holds)
//   Pay    run once: when Gold is not below 3 (a negated "<"), add 2 to Gold
// and a damaged "broken.rules"; runtime sets come from the save/load manager.
class ScriptRuleFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        Meta_RegisterIntrinsicAreEqual();
        Meta_RegisterIntrinsicComparison();
        Meta_RegisterIntrinsicArithmetic();
        Rules::Services services;
        services.mpGetRuntimeProperties = &SaveLoadManager::GetRuntimeProperties;
        Rules::SetServices(&services);
        GameEngine::OpenGameLogicProps();
        Logic().SetKeyValue<int32_t>(kGold, 3);
        Logic().SetKeyValue<int32_t>(kDone, 0);

        Rules quest;
        Rule* check = quest.AddRule(String("Check"));
        Item(check->mConditions, kGold, 5);
        Item(check->mActions, kDone, 1);
        Rule* give = quest.AddRule(String("Give"));
        Item(give->mConditions, kGold, 100)->mKeyComparisonList[kGold] = LogicGroup::eGreaterOrEqual;
        Item(give->mActions, kGold, 1)->mKeyActionList[kGold] = LogicGroup::eAdd;
        give->mRuntimePropName = String("give_rule.prop");
        Rule* pay = quest.AddRule(String("Pay"));
        LogicGroup::LogicItem* test = Item(pay->mConditions, kGold, 3);
        test->mKeyComparisonList[kGold] = LogicGroup::eLess;
        test->mKeyNegateList[kGold] = true;
        Item(pay->mActions, kGold, 2)->mKeyActionList[kGold] = LogicGroup::eAdd;
        pay->mRuntimePropName = String("pay_rule.prop");
        pay->mFlags.Set(Rule::eRunOnce);
        quest.mhLogicProps.Clear();
        const layouttest::StreamImage image = layouttest::WriteImage(quest);
        WriteBytes("quest.rules", image.With(image.mMain));
        WriteBytes("broken.rules", image.Truncated(image.mMain.size() / 2));
        std::vector<uint8_t> magic = image.With(image.mMain);
        magic[0] ^= 0xFF;
        WriteBytes("magic.rules", magic);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        GameEngine::ReleaseGameLogicProps();
        Rules::SetServices(nullptr);
    }
    static PropertySet& Logic() { return *GameEngine::GetGameLogicProps().GetObject(); }
    static int32_t Gold() { return *Logic().GetKeyValue<int32_t>(kGold); }
    static Rules* Quest() {
        Handle<Rules> handle;
        handle.SetObject(ResourceAddress(Symbol("quest.rules")), GetTypeDescription<Rules>());
        return handle.GetObject();
    }
    // The rule `name` of the quest as the script global `global`.
    static void PushRule(const char* name, const char* global) {
        lua_State* L = ScriptManager::GetState();
        Ptr<ScriptObject> object = ScriptManager::GetOrCreateScriptObject(Quest()->FindRule(String(name)),
                                                                          GetTypeDescription<Rule>());
        object->PushTable(L);
        lua_setglobal(L, global);
    }
};

}  // namespace

TEST_F(ScriptRuleFunctions, RuleSetsRunInNameOrderAndRunOnceRulesOnce) {
    EXPECT_EQ(RunChunk("RulesExecute('quest') return 0"), "0");
    EXPECT_EQ(Gold(), 5);  // Check and Give did not hold at 3; Pay: 3 plus 2
    EXPECT_EQ(*Logic().GetKeyValue<int32_t>(kDone), 0);
    RunChunk("RulesExecute('quest.rules')");
    EXPECT_EQ(Gold(), 5);  // Pay ran once already
    EXPECT_EQ(*Logic().GetKeyValue<int32_t>(kDone), 1);

    // Switching the set on and off touches only its flag; RulesExecute does not read it.
    Rules* quest = Quest();
    ASSERT_NE(quest, nullptr);
    RunChunk("RulesSetActive('quest', true)");
    EXPECT_EQ(quest->mFlags.mFlags & 0x1, 0);
    RunChunk("RulesSetActive('quest', false)");
    EXPECT_EQ(quest->mFlags.mFlags & 0x1, 0x1);
}

TEST_F(ScriptRuleFunctions, SingleRulesTestExecuteAndPerform) {
    PushRule("Give", "give");
    PushRule("Pay", "pay");
    EXPECT_EQ(RunChunk("return RuleTestCondition(pay)"), "true");  // 3 is not below 3
    EXPECT_EQ(RunChunk("return RuleTestCondition(give)"), "false");
    RunChunk("RuleExecute(give)");
    EXPECT_EQ(Gold(), 3);
    RunChunk("RulePerformActions(give)");
    EXPECT_EQ(Gold(), 4);
    RunChunk("RuleExecute(pay)");
    EXPECT_EQ(Gold(), 6);
    RunChunk("RuleExecute(pay)");  // inactive now: nothing
    EXPECT_EQ(Gold(), 6);
    EXPECT_EQ(RunChunk("return RuleTestCondition(pay)"), "false");
    EXPECT_EQ(RunChunk("return RuleTestCondition(nil)"), "true");
    // Accepted and without effect.
    EXPECT_EQ(RunChunk("return select('#', RulesAddAgentSelectionFilter('Guy*', '-Guy2')) + select('#', RulesEdit('x'))"),
              "0");
    EXPECT_EQ(Gold(), 6);
    EXPECT_EQ(Quest()->FindRule(String("Give"))->mScriptLockCount, 1);  // held by its table

    { // The rule set goes (unloaded): the tables scripts kept reach no rule any more.
        ASSERT_GT(HandleObjectCache::Get()->UnloadAllOfType(GetTypeDescription<Rules>()), 0);
        ConsoleCapture console;
        RunChunk("RuleExecute(give) RulePerformActions(pay)");
        EXPECT_TRUE(console.Contains("RuleExecute: argument 1 is no rule"));
        EXPECT_EQ(Gold(), 6);
    }
}

TEST_F(ScriptRuleFunctions, BadArgumentsAreReportedAndChangeNothing) {
    struct Case {
        const char* mpChunk;
        const char* mpResult;
        const char* mpMessage;
    };
    const Case cases[] = {
        {"RulesExecute(42) return 'ok'", "ok", "RulesExecute: no rule set for argument 1 (number)"},
        {"RulesExecute('nowhere') return 'ok'", "ok", "RulesExecute: no rule set"},
        {"RulesExecute('broken') return 'ok'", "ok", "the rules cannot be read"},  // then no rule set
        {"RulesExecute('magic') return 'ok'", "ok", "is not a meta stream"},  // then no rule set
        {"RulesSetActive({}, true) return 'ok'", "ok", "RulesSetActive: no rule set"},
        {"RuleExecute({}) return 'ok'", "ok", "RuleExecute: argument 1 is no rule"},
        {"RulePerformActions('Pay') return 'ok'", "ok", "RulePerformActions: argument 1 is no rule"},
        {"return RuleTestCondition(12)", "true", "RuleTestCondition: argument 1 is no rule"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpResult) << c.mpChunk;
        EXPECT_TRUE(console.Contains(c.mpMessage)) << c.mpChunk;
    }
    EXPECT_EQ(Gold(), 3);
}
