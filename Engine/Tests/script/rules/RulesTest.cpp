#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/IntrinsicComparison.h"
#include "meta/reflection/descriptions/MetaComparison.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/rules/Rules.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

namespace rules_test {

using namespace layouttest;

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
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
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
        group.mLogicGroups.AddElement();
        group.mLogicGroups.AddElement();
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

TEST_F(RulesTest, ItemsTakeKeysAndGameLogicKeysAreChecked) {
    { // Keys added to an item become plain equality tests and set actions; a key's codes
      // chosen before stay, and the set's parents come along.
        LogicGroup group;
        PropertySet keys;
        group.AddItemFromProperties(keys, String("Guy"));  // no keys: no item made
        EXPECT_EQ(group.GetItem(String("Guy"), false), nullptr);
        LogicGroup::LogicItem* item = Item(group, "Guy", kGold, 99);
        item->mKeyNegateList[kGold] = true;
        item->mKeyComparisonList[kGold] = LogicGroup::eGreater;
        item->mKeyActionList[kGold] = LogicGroup::eAdd;
        const Symbol kSilver("Silver");
        keys.SetKeyValue<int32_t>(kGold, 10);
        keys.SetKeyValue<int32_t>(kSilver, 1);
        PropertySet keysParent;
        keysParent.SetKeyValue<int32_t>(Symbol("Copper"), 4);
        ASSERT_TRUE(keys.AddParent(keysParent.GetHandle(), false, true, false, false));
        group.AddItemFromProperties(keys, String("Guy"));
        EXPECT_EQ(*item->mKeys.GetKeyValue<int32_t>(kGold), 10);
        EXPECT_TRUE(item->mKeyNegateList[kGold]);
        EXPECT_EQ(item->mKeyComparisonList[kGold], LogicGroup::eGreater);
        EXPECT_EQ(item->mKeyActionList[kGold], LogicGroup::eAdd);
        EXPECT_FALSE(item->mKeyNegateList[kSilver]);
        EXPECT_EQ(item->mKeyComparisonList[kSilver], LogicGroup::eEqual);
        EXPECT_EQ(item->mKeyActionList[kSilver], LogicGroup::eSet);
        ASSERT_NE(item->mKeys.GetKeyValue<int32_t>(Symbol("Copper"), true), nullptr);
        item->mKeys.ReleaseParentHooks(0);
        item->mKeys.RemoveKey(kSilver);
        EXPECT_TRUE(group.Evaluate(Logic()));  // "Guy" inherits "Gold" 10: not above 10
        group.AddItemFromProperties(keys, String());  // the empty name is the game-logic item
        ASSERT_NE(group.GetItem(String("Game Logic"), false), nullptr);
        EXPECT_EQ(*group.GetItem(String("Game Logic"), false)->mKeys.GetKeyValue<int32_t>(kGold), 10);
    }
    { // Only items named "Game Logic" are checked, through nested groups, against the set and its parents.
        LogicGroup group;
        EXPECT_TRUE(group.HasGameLogicKeys(Logic()));
        group.mLogicGroups.AddElement();
        group.mLogicGroups.AddElement();
        Item(group.mLogicGroups[0], "Game Logic", kGold, 1);
        Item(group.mLogicGroups[1], "Guy", Symbol("Not Here"), 1);
        EXPECT_TRUE(group.HasGameLogicKeys(Logic()));
        EXPECT_FALSE(group.HasGameLogicKeys(Handle<PropertySet>()));
        EXPECT_TRUE(group.HasGameLogicKeys(mGuy.GetHandle()));  // "Gold" from the parent
        Item(group.mLogicGroups[1], "Game Logic", Symbol("Not Here"), 1);
        EXPECT_FALSE(group.HasGameLogicKeys(Logic()));
    }
    { // An assigned item takes the keys, the name and the codes, never the other item's parent.
        LogicGroup group;
        LogicGroup::LogicItem* source = Item(group, "Game Logic", kGold, 5);
        source->mKeyComparisonList[kGold] = LogicGroup::eGreater;
        group.SetPropertySet(Logic());
        ASSERT_TRUE(source->mKeys.HasParent(Logic(), false));
        LogicGroup::LogicItem copy;
        copy = *source;
        EXPECT_EQ(*copy.mKeys.GetKeyValue<int32_t>(kGold, false), 5);
        EXPECT_EQ(copy.mName, String("Game Logic"));
        EXPECT_EQ(copy.mKeyComparisonList[kGold], LogicGroup::eGreater);
        EXPECT_FALSE(copy.mKeys.HasParent(Logic(), true));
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
    { // A dialog object's count (3) is read from the dialog; what the action makes of it is
      // written into the handed set (the key made there), never into the dialog.
        LogicGroup same(LogicGroup::eAnd, LogicGroup::eAction);
        Item(same, kDialogId, kCount, 3);
        EXPECT_TRUE(same.PerformActions(Logic()));
        EXPECT_FALSE(mLogic.HasKey(kCount, true));  // equal to the count: nothing written
        LogicGroup count(LogicGroup::eAnd, LogicGroup::eAction);
        Item(count, kDialogId, kCount, 2)->mKeyActionList[kCount] = LogicGroup::eAdd;
        EXPECT_TRUE(count.PerformActions(Logic()));
        ASSERT_NE(mLogic.GetKeyValue<int32_t>(kCount), nullptr);
        EXPECT_EQ(*mLogic.GetKeyValue<int32_t>(kCount), 5);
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

namespace {

// A block: its size first (counting itself), then `body`.
ByteWriter& Block(ByteWriter& out, const Bytes& body) {
    return out.I32(int32_t(body.size() + 4)).Append(body);
}
Bytes BlockOf(const char* text) {
    ByteWriter out;
    out.Str(text);
    ByteWriter block;
    Block(block, out.Get());
    return block.Get();
}

// A group with one "Game Logic" item holding the int "Gold" = `gold`, with the given negation,
// comparison and action entries for it (none when negative), in the stored layout.
Bytes GroupBytes(int32_t type, int32_t gold, int negate, int32_t comparison, int32_t action) {
    ByteWriter keys;
    keys.I32(0);                                               // parent references
    keys.I32(1).U64(Symbol("int32").GetCRC()).I32(1);            // one group of one int key
    keys.U64(kGold.GetCRC()).I32(gold);
    ByteWriter set;
    set.I32(2).U32(LogicGroup::LogicItem::kItemSetFlag);       // version, flags
    Block(set, keys.Get());
    ByteWriter negates, comparisons, actions;
    negates.I32(negate < 0 ? 0 : 1);
    if (negate >= 0)
        negates.U64(kGold.GetCRC()).U8(negate ? '1' : '0');
    comparisons.I32(comparison < 0 ? 0 : 1);
    if (comparison >= 0)
        comparisons.U64(kGold.GetCRC()).I32(comparison);
    actions.I32(action < 0 ? 0 : 1);
    if (action >= 0)
        actions.U64(kGold.GetCRC()).I32(action);
    ByteWriter items;
    items.I32(1).Str("Game Logic");                            // the map: count, key
    Block(items, set.Get());                                   // Baseclass_PropertySet
    items.Append(BlockOf("Game Logic"));                      // mName
    Block(items, negates.Get());
    Block(items, comparisons.Get());
    Block(items, actions.Get());
    ByteWriter group;
    group.I32(LogicGroup::eAnd);                               // mOperator
    Block(group, items.Get());                                 // mItems
    group.I32(8).I32(0);                                       // mLogicGroups: none
    group.I32(LogicGroup::eAnd).I32(type);                     // mGroupOperator, mType
    group.Append(BlockOf("0"));                                // mName
    return group.Get();
}

Bytes EmptyGroupBytes(int32_t type) {
    ByteWriter group;
    group.I32(1).I32(8).I32(0).I32(8).I32(0).I32(1).I32(type);
    group.Append(BlockOf("0"));
    return group.Get();
}

// "quest.rules": active flag bit 1, the logic handle "quest_logic.prop", and the run-once rule
// "Pay": when "Gold" is not below 3, add 2 to it.
Bytes QuestMain() {
    ByteWriter rule;
    rule.Append(BlockOf("Pay")).Append(BlockOf("pay_rule.prop"));
    rule.U32(0x3 | Rule::eRunOnce);
    Block(rule, GroupBytes(LogicGroup::eCondition, 3, 1, LogicGroup::eLess, -1));
    Block(rule, GroupBytes(LogicGroup::eAction, 2, -1, -1, LogicGroup::eAdd));
    Block(rule, EmptyGroupBytes(LogicGroup::eAction));
    rule.Append(BlockOf(""));                                  // mAgentCategory
    ByteWriter rules;
    rules.I32(1).Str("Pay");                                   // the rule names
    rules.Append(rule.Get());
    ByteWriter main;
    main.U32(0x1);                                             // mFlags
    main.I32(12).U64(Symbol("quest_logic.prop").GetCRC());     // mhLogicProps
    Block(main, rules.Get());
    return main.Get();
}

void MakeQuest(Rules& rules) {
    const ResourceAddress address(Symbol("quest_logic.prop"));
    Handle<PropertySet> logic(HandleObjectCache::Get()->FindHandle(address));
    if (logic.GetHandleObjectInfo() == nullptr)
        logic = Handle<PropertySet>(
            HandleObjectCache::Get()->SetCachedObject(address, new PropertySet(), GetTypeDescription<PropertySet>()));
    rules.SetPropertySet(logic);
    Rule* rule = rules.AddRule(String("Pay"));
    rule->mRuntimePropName = String("pay_rule.prop");
    rule->mFlags.Set(Rule::eRunOnce);
    LogicGroup::LogicItem* test = rule->mConditions.GetItem(String("Game Logic"), true);
    test->mKeys.SetKeyValue<int32_t>(kGold, 3);
    test->mKeyNegateList[kGold] = true;
    test->mKeyComparisonList[kGold] = LogicGroup::eLess;
    LogicGroup::LogicItem* pay = rule->mActions.GetItem(String("Game Logic"), true);
    pay->mKeys.SetKeyValue<int32_t>(kGold, 2);
    pay->mKeyActionList[kGold] = LogicGroup::eAdd;
}

}  // namespace

TEST_F(RulesTest, RuleSetsAreStoredMemberByMember) {
    Rules quest;
    MakeQuest(quest);
    const StreamImage image = WriteImage(quest);
    EXPECT_EQ(image.mMain, QuestMain());
    EXPECT_STREQ(GetTypeDescription<Rules>()->mpExt, "rules");

    // Read from the hand-written bytes: the rule binds its runtime set and, given the
    // game's logic set, a negated "<" tests ">=" and 3 plus 2 writes 5, once.
    Rules read;
    read.SetActive(true);
    ASSERT_EQ(ReadBytes(read, image.With(QuestMain())), eMetaOp_Succeed);
    EXPECT_EQ(read.mFlags.mFlags & 0x1, 0x1);
    Rule* rule = read.FindRule(String("Pay"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->mName, String("Pay"));
    EXPECT_EQ(rule->mhRuntimeProps.GetObject(), &mRuntime);
    EXPECT_FALSE(*mRuntime.GetKeyValue<bool>(Symbol("Inactive")));
    rule->SetPropertySet(Logic());
    EXPECT_TRUE(rule->TestConditions());
    EXPECT_TRUE(rule->Execute());
    EXPECT_EQ(Gold(mLogic), 5);
    EXPECT_TRUE(rule->Execute());
    EXPECT_EQ(Gold(mLogic), 5);

    // Written again, the read rule set gives the same bytes.
    read.SetPropertySet(quest.mhLogicProps);
    rule->mhRuntimeProps.Clear();
    EXPECT_EQ(WriteImage(read).mMain, QuestMain());
}

TEST_F(RulesTest, ItemsHideNestedGroupsOnceLoaded) {
    Rules mixed;
    Rule* rule = mixed.AddRule(String("Mixed"));
    rule->mFlags.Set(Rule::eNoRuntimeProperties);
    rule->mConditions.GetItem(String("Game Logic"), true)->mKeys.SetKeyValue<int32_t>(kGold, 3);
    rule->mConditions.mLogicGroups.AddElement();
    const StreamImage image = WriteImage(mixed);

    Rules read;
    MetaStream stream;
    ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(image.mMain)), eMetaStream_Read,
                                     MetaStreamOpenParams{}));
    ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<Rules>()), eMetaOp_Succeed);
    EXPECT_NE(stream.GetFlags() & eMetaStreamFlag_Converted, 0u);
    stream.Close();
    Rule* loaded = read.FindRule(String("Mixed"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->mConditions.mLogicGroups.IsEmpty());
    EXPECT_EQ(loaded->mhRuntimeProps.GetHandleObjectInfo(), nullptr);  // not bound: 0x40
}

TEST_F(RulesTest, DamagedRuleSetsFailCleanly) {
    Rules quest;
    MakeQuest(quest);
    const StreamImage image = WriteImage(quest);
    const Bytes main = QuestMain();
    { // Cut inside the rule.
        ConsoleCapture console;
        Rules read;
        EXPECT_NE(ReadBytes(read, image.Truncated(main.size() - 40)), eMetaOp_Succeed);
        EXPECT_EQ(read.FindRule(String("Pay")), nullptr);
    }
    { // A name count far beyond the bytes present fails before anything is allocated.
        Bytes huge = main;
        const int32_t count = 0x7FFFFFF0;
        std::memcpy(huge.data() + 4 + 12 + 4, &count, 4);
        ConsoleCapture console;
        Rules read;
        EXPECT_NE(ReadBytes(read, image.With(huge)), eMetaOp_Succeed);
        EXPECT_TRUE(read.mRuleMap.empty());
        EXPECT_TRUE(console.Contains("cannot be read"));
    }
    { // An item count beyond the bytes present.
        Bytes items = main;
        const size_t at = 4 + 12 + 4 + 4 + 7 + 11 + 21 + 4 + 4 + 4 + 4;  // the conditions' item count
        int32_t stored = 0;
        std::memcpy(&stored, items.data() + at, 4);
        ASSERT_EQ(stored, 1);
        const int32_t count = 1000000;
        std::memcpy(items.data() + at, &count, 4);
        ConsoleCapture console;
        Rules read;
        EXPECT_NE(ReadBytes(read, image.With(items)), eMetaOp_Succeed);
        EXPECT_TRUE(read.mRuleMap.empty());
    }
    { // Any byte changed to 0 or 0xFF: read or refused, never out of bounds.
        ConsoleCapture console;
        for (size_t at = 0; at < main.size(); ++at) {
            for (const uint8_t value : {uint8_t(0), uint8_t(0xFF)}) {
                Bytes changed = main;
                changed[at] = value;
                Rules read;
                ReadBytes(read, image.With(changed));
            }
        }
    }
}

}  // namespace rules_test
