/*
 * Checks visibility conditions: a dies-off mark, a look-ahead limited to certain node classes, a
 * script text and an optional rule owned by the object. Flag 0x1 says whether a rule is held, and
 * in the stream it says whether one follows the members. A rule without content is treated as none
 * when writing, merging and computing the state CRC, yet the object keeps it. Copies and merges
 * must give the target a rule of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dialog/attachments/DlgVisibilityConditions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "script/rules/Rules.h"
#include "support/engine/LayoutTestSupport.h"

namespace dlg_visibility_conditions_test {

using namespace layouttest;

class DlgVisLayout : public StoredLayoutTest {};

namespace {

// The members of conditions as stored: dies-off byte, flags, the look-ahead block, the script.
Bytes DlgVisMembers(bool diesOff, int32_t flags, int32_t classBits, int32_t budget, const char* script) {
    // The bool is stored as the character 1 or 0, not as a number. Block sizes count themselves: 4
    // + 4 + 4 = 12 for the look-ahead, and 4 + 4 for the string's length + the characters for the
    // script, so 15 for IsDay() and 8 for an empty text.
    return ByteWriter()
        .U8(diesOff ? '1' : '0')
        .I32(flags)
        .I32(12).I32(classBits).I32(budget)
        .I32(static_cast<int32_t>(8 + std::strlen(script))).Str(script)
        .Get();
}

// Gives `conditions` a rule with one condition item, so that it is not empty.
void DlgVisFillRule(DlgVisibilityConditions& conditions) {
    conditions.GetRule()->mConditions.GetItem(String("Game Logic"), true);
}

}  // namespace

TEST_F(DlgVisLayout, WrittenAndReadBackByteForByte) {
    DlgVisibilityConditions conditions;
    EXPECT_EQ(conditions.mDownstreamVisCond.mMaxNumNodeEvals, -999);
    EXPECT_FALSE(conditions.HasRule(false));
    conditions.mbDiesOff = true;
    // A class id maps to the bit one below its number: id 12 sets bit 11, and 1 << 11 is 0x800.
    conditions.mDownstreamVisCond.SetClass(12, true);  // Text
    EXPECT_EQ(conditions.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x800);
    EXPECT_TRUE(conditions.mDownstreamVisCond.HasClass(12));
    EXPECT_FALSE(conditions.mDownstreamVisCond.HasClass(20));
    conditions.mDownstreamVisCond.mMaxNumNodeEvals = 5;
    conditions.mScriptVisCond = "IsDay()";
    const Bytes expected = DlgVisMembers(true, 0, 0x800, 5, "IsDay()");
    const StreamImage image = WriteImage(conditions);
    EXPECT_EQ(image.mMain, expected);

    DlgVisibilityConditions read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mbDiesOff);
    EXPECT_EQ(read.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x800);
    EXPECT_EQ(read.mDownstreamVisCond.mMaxNumNodeEvals, 5);
    EXPECT_EQ(read.mScriptVisCond, String("IsDay()"));
    EXPECT_FALSE(read.HasRule(false));

    { // An empty rule is not written: the flags lack 0x1, and the object keeps its rule.
        DlgVisibilityConditions withEmptyRule;
        // GetRule makes the rule if there is none and sets flag 0x1, while FindRule only looks.
        // HasRule(false) asks whether a rule exists, HasRule(true) whether it also has content.
        Rule* rule = withEmptyRule.GetRule();
        EXPECT_TRUE(withEmptyRule.mFlags.Test(0x1));
        EXPECT_TRUE(withEmptyRule.HasRule(false));
        EXPECT_FALSE(withEmptyRule.HasRule(true));
        EXPECT_FALSE(rule->mFlags.Test(0x2));
        EXPECT_TRUE(rule->mFlags.Test(0x4));
        // The stream gets flags 0 while the object has 0x1 again after the write, with the same
        // rule pointer. Pointers taken before a write therefore stay valid.
        const StreamImage emptyRule = WriteImage(withEmptyRule);
        EXPECT_EQ(emptyRule.mMain, DlgVisMembers(false, 0, 0, -999, ""));
        EXPECT_EQ(withEmptyRule.FindRule(), rule);
        EXPECT_TRUE(withEmptyRule.mFlags.Test(0x1));
    }
    { // A rule with content follows the members, in its own layout.
        DlgVisibilityConditions withRule;
        DlgVisFillRule(withRule);
        const StreamImage ruleImage = WriteImage(withRule);
        const Bytes members = DlgVisMembers(false, 1, 0, -999, "");
        // With an empty script the members take 1 + 4 + 12 + 8 = 25 bytes. The check must stop the
        // test on failure, since the slices below would otherwise run past the end of the image.
        ASSERT_GT(ruleImage.mMain.size(), members.size());
        EXPECT_EQ(Bytes(ruleImage.mMain.begin(), ruleImage.mMain.begin() + members.size()), members);
        // Writing a copy of the rule by itself gives the expected tail, whatever the layout of a
        // rule is.
        Rule alone(*withRule.FindRule());
        const StreamImage aloneImage = WriteImage(alone);
        EXPECT_EQ(Bytes(ruleImage.mMain.begin() + members.size(), ruleImage.mMain.end()), aloneImage.mMain);
        DlgVisibilityConditions readRule;
        ASSERT_EQ(ReadBytes(readRule, ruleImage.With(ruleImage.mMain)), eMetaOp_Succeed);
        EXPECT_TRUE(readRule.HasRule(true));
        // Read again from a stream without the rule: the rule held before goes.
        ASSERT_EQ(ReadBytes(readRule, image.With(expected)), eMetaOp_Succeed);
        EXPECT_FALSE(readRule.HasRule(false));
        EXPECT_EQ(readRule.FindRule(), nullptr);
    }
}

TEST_F(DlgVisLayout, CopiesOwnTheirRuleAndMergesNeverClearDiesOff) {
    auto* source = new DlgVisibilityConditions();
    DlgVisFillRule(*source);
    source->mScriptVisCond = "a";
    DlgVisibilityConditions copy(*source);
    ASSERT_NE(copy.FindRule(), nullptr);
    EXPECT_NE(copy.FindRule(), source->FindRule());
    EXPECT_TRUE(copy.HasRule(true));
    delete source;
    EXPECT_TRUE(copy.HasRule(true)) << "the copy's rule outlives the source";

    DlgVisibilityConditions assigned;
    // Gives the target a rule before the assignment, so that the case of replacing one is covered
    // too.
    assigned.GetRule();
    assigned = copy;
    EXPECT_NE(assigned.FindRule(), copy.FindRule());
    EXPECT_EQ(assigned.mScriptVisCond, String("a"));

    DlgVisibilityConditions target;
    target.mbDiesOff = true;
    target.mScriptVisCond = "mine";
    target.mDownstreamVisCond.mNodeTypeFlags = Flags(0x1);
    target.mDownstreamVisCond.mMaxNumNodeEvals = 3;
    DlgVisibilityConditions other;
    other.mDownstreamVisCond.mNodeTypeFlags = Flags(0x800);
    other.mDownstreamVisCond.mMaxNumNodeEvals = 50;
    other.GetRule();  // empty: not merged
    // The result is the union of both class masks: 0x1 | 0x800 = 0x801. The other side has no
    // dies-off mark, no script and a rule without content, and none of these may overwrite what
    // the target has.
    EXPECT_EQ(target.MergeFrom(other), 0x801);
    EXPECT_TRUE(target.mbDiesOff);
    EXPECT_EQ(target.mScriptVisCond, String("mine"));
    EXPECT_EQ(target.mDownstreamVisCond.mMaxNumNodeEvals, 3) << "the budget is not merged";
    EXPECT_FALSE(target.HasRule(false));
    DlgVisFillRule(other);
    other.mScriptVisCond = "theirs";
    // Now the other side has a script and a rule with content. The script replaces the target's
    // own, and the rule arrives as a separate object, so deleting it below leaves the other side
    // alone.
    target.MergeFrom(other);
    EXPECT_TRUE(target.HasRule(true));
    EXPECT_NE(target.FindRule(), other.FindRule());
    EXPECT_EQ(target.mScriptVisCond, String("theirs"));
    target.DeleteRule();
    EXPECT_FALSE(target.mFlags.Test(0x1));

    // The order of the names is the order of the stored members. The rule is not among them, so
    // code that walks the members alone does not reach it.
    EXPECT_EQ(MemberNames(GetTypeDescription<DlgVisibilityConditions>()),
              (std::vector<String>{"mbDiesOff", "mFlags", "mDownstreamVisCond", "mScriptVisCond"}));
    EXPECT_EQ(OperationIds(GetTypeDescription<DlgVisibilityConditions>()), (std::vector<int32_t>{4, 74, 75, 15, 28}));
}

TEST_F(DlgVisLayout, StateCrcLeavesAnEmptyRuleOutAndTheObjectAsItWas) {
    // The CRC operation has to be registered before it is run on the type.
    Meta_RegisterIntrinsicStateCrc();
    DlgVisibilityConditions plain;
    DlgVisibilityConditions withEmptyRule;
    Rule* rule = withEmptyRule.GetRule();
    MetaClassDescription* type = GetTypeDescription<DlgVisibilityConditions>();
    // Each run gets its own data object, so no result carries over into the next.
    MetaStateCrcData plainCrc, emptyRuleCrc;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &plain, type, nullptr, &plainCrc), eMetaOp_Succeed);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_StateCrc, &withEmptyRule, type, nullptr, &emptyRuleCrc),
              eMetaOp_Succeed);
    EXPECT_EQ(plainCrc.mCrc, emptyRuleCrc.mCrc) << "an empty rule counts as none";
    EXPECT_EQ(withEmptyRule.FindRule(), rule);
    EXPECT_TRUE(withEmptyRule.mFlags.Test(0x1));
    // Fills the rule already held. With content it must count, so the CRC has to differ from that
    // of the plain conditions.
    DlgVisFillRule(withEmptyRule);
    MetaStateCrcData fullRuleCrc;
    Meta_RunOperation(eMetaOperation_StateCrc, &withEmptyRule, type, nullptr, &fullRuleCrc);
    EXPECT_NE(fullRuleCrc.mCrc, plainCrc.mCrc);
}

}  // namespace dlg_visibility_conditions_test
