#include <gtest/gtest.h>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaComparison.h"
#include "resource/HandleObjectCache.h"
#include "script/Rules.h"
#include "support/ConsoleCapture.h"

namespace {

const Symbol kGold("Gold");
const Symbol kCount("Execution Count");
constexpr const char kDialogId[] = "{12345678-1234-1234-1234-123456789abc}";

PropertySet* gpGuyProps = nullptr;
Handle<PropertySet> gRuntime;

PropertySet* FindAgentProperties(const Symbol& name) {
    return name == Symbol("Guy") ? gpGuyProps : nullptr;
}
int32_t ExecutionCount(const Symbol& id) {
    return id == Symbol(kDialogId) ? 3 : 0;
}
Handle<PropertySet> RuntimeProperties(const Symbol&) {
    return gRuntime;
}

// A game-logic set with "Gold" 3, an agent "Guy" whose set inherits "Gold" 10 from a parent,
// a dialog object run 3 times, and one runtime set for every rule.
class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterIntrinsicAreEqual();
        Meta_RegisterIntrinsicComparison();
        Meta_RegisterIntrinsicArithmetic();
        mLogic.SetKeyValue<int32_t>(kGold, 3);
        mGuyParent.SetKeyValue<int32_t>(kGold, 10);
        ASSERT_TRUE(mGuy.AddParent(mGuyParent.GetHandle(), false, true, false, false));
        gpGuyProps = &mGuy;
        gRuntime = mRuntime.GetHandle();
        const Rules::Services services{&FindAgentProperties, &ExecutionCount, &RuntimeProperties};
        Rules::SetServices(&services);
    }
    void TearDown() override {
        Rules::SetServices(nullptr);
        gpGuyProps = nullptr;
        gRuntime.Clear();
        mLogicHandle.Clear();
    }
    const Handle<PropertySet>& Logic() {
        mLogicHandle = mLogic.GetHandle();
        return mLogicHandle;
    }
    // An item of `group` named `name` holding `key` = `value`.
    static LogicGroup::LogicItem* Item(LogicGroup& group, const char* name, const Symbol& key, int32_t value) {
        LogicGroup::LogicItem* item = group.GetItem(String(name), true);
        item->mKeys.SetKeyValue<int32_t>(key, value);
        return item;
    }
    int32_t Gold(PropertySet& set) { return *set.GetKeyValue<int32_t>(kGold); }

    // The handle cache outlives the sets below (they name themselves through it).
    struct CacheScope {
        CacheScope() { HandleObjectCache::Create(); }
        ~CacheScope() { HandleObjectCache::Destroy(); }
    } mCache;
    PropertySet mLogic;
    PropertySet mGuyParent;
    PropertySet mGuy;
    PropertySet mRuntime;
    Handle<PropertySet> mLogicHandle;
};

}  // namespace

TEST_F(RulesTest, ConditionsCompareAsTheirCodesSay) {
    struct Case {
        int32_t mExpected;
        int32_t mCode;
        bool mbNegate;
        bool mbHolds;  // against "Gold" 3
    };
    const Case cases[] = {
        {3, LogicGroup::eEqual, false, true},        {3, LogicGroup::eEqual, true, false},
        {4, LogicGroup::eLess, false, true},         {3, LogicGroup::eLess, false, false},
        {3, LogicGroup::eLess, true, true},  // a negated "<" tests ">="
        {4, LogicGroup::eLess, true, false},         {2, LogicGroup::eGreater, false, true},
        {2, LogicGroup::eGreater, true, false},      {3, LogicGroup::eLessOrEqual, false, true},
        {3, LogicGroup::eGreaterOrEqual, false, true}, {4, LogicGroup::eGreaterOrEqual, false, false},
        {3, 7, false, false},  // an unknown code
    };
    for (const Case& c : cases) {
        LogicGroup group;
        LogicGroup::LogicItem* item = Item(group, "Game Logic", kGold, c.mExpected);
        item->mKeyComparisonList[kGold] = c.mCode;
        item->mKeyNegateList[kGold] = c.mbNegate;
        EXPECT_EQ(group.Evaluate(Logic()), c.mbHolds) << c.mExpected << " code " << c.mCode << " negate " << c.mbNegate;
    }
}

TEST_F(RulesTest, GroupsItemsAndTargets) {
    { // Empty at the top: true; an empty nested group inside its parent: false.
        LogicGroup group;
        EXPECT_TRUE(group.Evaluate(Logic()));
        EXPECT_FALSE(group.Evaluate(Handle<PropertySet>()));
        group.mLogicGroups.emplace_back();
        group.mLogicGroups.emplace_back();
        Item(group.mLogicGroups[0], "Game Logic", kGold, 3);
        EXPECT_FALSE(group.Evaluate(Logic()));
        group.mGroupOperator = LogicGroup::eOr;
        EXPECT_TRUE(group.Evaluate(Logic()));
    }
    { // An item without keys tests false and performs as true.
        LogicGroup group;
        group.GetItem(String("Game Logic"), true);
        EXPECT_FALSE(group.Evaluate(Logic()));
        EXPECT_TRUE(group.PerformActions(Logic()));
    }
    { // With OR, a key the target lacks still ends the item's test with false (keys are
      // tested in Symbol order: the missing one is taken from those that come first).
        Symbol missing;
        for (int i = 0; i < 1000 && missing.IsEmpty(); ++i)
            if (Symbol(String("Missing") + String(i)) < kGold)
                missing = Symbol(String("Missing") + String(i));
        ASSERT_FALSE(missing.IsEmpty());
        LogicGroup group(LogicGroup::eOr, LogicGroup::eCondition);
        LogicGroup::LogicItem* item = Item(group, "Game Logic", kGold, 3);
        EXPECT_TRUE(group.Evaluate(Logic()));
        item->mKeys.SetKeyValue<int32_t>(missing, 1);
        EXPECT_FALSE(group.Evaluate(Logic()));
    }
    { // Agents by name (parents searched); an unknown agent reads the handed set.
        LogicGroup group;
        Item(group, "Guy", kGold, 10);
        Item(group, "Nobody", kGold, 3);
        EXPECT_TRUE(group.Evaluate(Logic()));
    }
    { // A dialog object reads its execution count.
        LogicGroup group;
        Item(group, kDialogId, kCount, 3);
        EXPECT_TRUE(group.Evaluate(Logic()));
    }
}

TEST_F(RulesTest, ActionsWriteAddAndSubtract) {
    LogicGroup actions(LogicGroup::eAnd, LogicGroup::eAction);
    Item(actions, "Game Logic", kGold, 2)->mKeyActionList[kGold] = LogicGroup::eAdd;
    EXPECT_TRUE(actions.PerformActions(Logic()));
    EXPECT_EQ(Gold(mLogic), 5);  // 3 plus 2
    actions.GetItem(String("Game Logic"), false)->mKeyActionList[kGold] = LogicGroup::eSubtract;
    EXPECT_TRUE(actions.PerformActions(Logic()));
    EXPECT_EQ(Gold(mLogic), 3);

    { // Setting the value already held writes nothing.
        LogicGroup same(LogicGroup::eAnd, LogicGroup::eAction);
        Item(same, "Game Logic", kGold, 3);
        mLogic.mChangeState = 0;
        EXPECT_TRUE(same.PerformActions(Logic()));
        EXPECT_EQ(mLogic.mChangeState, 0u);
    }
    { // A key the agent only inherits is created in the agent's own set.
        LogicGroup give(LogicGroup::eAnd, LogicGroup::eAction);
        Item(give, "Guy", kGold, 1)->mKeyActionList[kGold] = LogicGroup::eAdd;
        EXPECT_TRUE(give.PerformActions(Logic()));
        EXPECT_TRUE(mGuy.HasKey(kGold, false));
        EXPECT_EQ(Gold(mGuy), 11);
        EXPECT_EQ(Gold(mGuyParent), 10);
    }
    { // A missing key fails that key; the others are still written.
        LogicGroup partial(LogicGroup::eAnd, LogicGroup::eAction);
        LogicGroup::LogicItem* item = Item(partial, "Game Logic", kGold, 8);
        item->mKeys.SetKeyValue<int32_t>(Symbol("Missing"), 1);
        EXPECT_FALSE(partial.PerformActions(Logic()));
        EXPECT_EQ(Gold(mLogic), 8);
    }
    { // A dialog object's count is written into the handed set, not into the dialog.
        LogicGroup count(LogicGroup::eAnd, LogicGroup::eAction);
        Item(count, kDialogId, kCount, 9);
        mLogic.SetKeyValue<int32_t>(kCount, 0);
        EXPECT_TRUE(count.PerformActions(Logic()));
        EXPECT_EQ(*mLogic.GetKeyValue<int32_t>(kCount), 9);
        EXPECT_EQ(ExecutionCount(Symbol(kDialogId)), 3);
    }
}

TEST_F(RulesTest, RulesRunOnceAndKeepTheirNames) {
    Rules rules;
    rules.SetPropertySet(Logic());
    Rule* rule = rules.AddRule(String("Pay"));
    EXPECT_EQ(rules.AddRule(String("Pay")), rule);
    Item(rule->mConditions, "Game Logic", kGold, 3);
    Item(rule->mActions, "Game Logic", kGold, 1)->mKeyActionList[kGold] = LogicGroup::eAdd;
    Item(rule->mElse, "Game Logic", Symbol("Else"), 1);
    rule->mRuntimePropName = String("pay_rule.prop");
    rule->BindRuntimeProperties();
    EXPECT_FALSE(*mRuntime.GetKeyValue<bool>(Symbol("Inactive")));
    rules.ToggleRunOnce(String("Pay"));

    EXPECT_TRUE(rule->Execute());
    EXPECT_EQ(Gold(mLogic), 4);
    EXPECT_FALSE(rule->IsActive());
    EXPECT_FALSE(rule->TestConditions());
    EXPECT_TRUE(rule->Execute());  // inactive: nothing, not even the else-actions
    EXPECT_EQ(Gold(mLogic), 4);
    mLogic.SetKeyValue<int32_t>(Symbol("Else"), 0);
    EXPECT_TRUE(rule->Execute());
    EXPECT_EQ(*mLogic.GetKeyValue<int32_t>(Symbol("Else")), 0);
    mRuntime.SetKeyValue<bool>(Symbol("Inactive"), false);  // cleared: active again
    rules.ExecuteAll();  // conditions fail now (4): the else-actions run
    EXPECT_EQ(*mLogic.GetKeyValue<int32_t>(Symbol("Else")), 1);

    Rule* other = rules.AddRule(String("Other"));
    { // Renaming onto a name in use is refused and both rules stay.
        ConsoleCapture console;
        EXPECT_FALSE(rules.RenameRule(String("Pay"), String("Other")));
        EXPECT_TRUE(console.Contains("another rule has that name"));
        EXPECT_EQ(rules.FindRule(String("Other")), other);
        EXPECT_EQ(rules.FindRule(String("Pay")), rule);
    }
    EXPECT_TRUE(rules.RenameRule(String("Pay"), String("Reward")));
    EXPECT_EQ(rules.FindRule(String("Reward")), rule);
    EXPECT_EQ(rule->mName, String("Reward"));
    EXPECT_FALSE(rules.RenameRule(String("Pay"), String("X")));
    rules.RemoveRule(String("Other"));
    EXPECT_EQ(rules.FindRule(String("Other")), nullptr);
}
