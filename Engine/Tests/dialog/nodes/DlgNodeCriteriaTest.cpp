/*
 * Checks how DlgNodeCriteria decides whether a node passes, and how the wrappers of its settings
 * turn their values into names and back. A criteria has up to two parts, a set of class ids and a
 * mask of class flags, and a part that is empty takes no part in the decision. The first test runs
 * a table of settings against five nodes; the second follows the type descriptions and converts
 * each value both ways.
 */
#include <gtest/gtest.h>

#include "dialog/nodes/DlgNodeCriteria.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"

#include <string>
#include <vector>

TEST(DlgNodeCriteria, TableOfCases) {
    DlgNodeChoices choices;  // class 1, flags 0x61
    DlgNodeExit exit;        // class 5, flags 0x01
    DlgNodeText text;        // class 12, flags 0x54
    DlgNodeJump jump;        // class 7, flags 0x02
    DlgNodeJump transparentJump;
    // Differs from the other jump in this member alone, so their two columns part only where
    // transparency counts.
    transparentJump.mChoiceTransparency = 1;
    // The order has to match the columns of mPass.
    DlgNode* const nodes[] = {&choices, &exit, &text, &jump, &transparentJump};

    const struct {
        const char* mpCase;
        // For mTestType 1 is required and 2 forbidden; for both thresholds 1 is any and 2 is all.
        // With any of 0xB, Choices (0x61) passes by bit 0x01 and Text (0x54) shares no bit; with
        // all of 0x41, Exit fails because it lacks 0x40.
        int32_t mTestType, mFlagsThreshold, mCriteriaThreshold, mDefaultResult, mClassFlags;
        std::vector<int> mIDs;
        // The default result 1 or 2 decides only when there are neither ids nor flags: both rows
        // that forbid class 7 give the same answers. The default 3 also matters with a part
        // present, as it turns down the transparent jump whose flags match.
        bool mPass[5];  // choices, exit, text, jump, transparent jump
    } kCases[] = {
        {"class 1 required", 1, 1, 1, 2, 0, {1}, {true, false, false, false, false}},
        {"class 22 matches all", 1, 1, 1, 2, 0, {22}, {true, true, true, true, true}},
        {"flags 0xB any", 1, 1, 1, 2, 0xB, {}, {true, true, false, true, true}},
        {"flags 0x41 all", 1, 2, 1, 2, 0x41, {}, {true, false, false, false, false}},
        {"forbidden, default pass, class 7", 2, 1, 1, 1, 0, {7}, {true, true, true, false, false}},
        {"forbidden, default not pass, class 7", 2, 1, 1, 2, 0, {7}, {true, true, true, false, false}},
        {"both parts, all needed", 1, 1, 2, 2, 0x01, {1}, {true, false, false, false, false}},
        {"both parts, any", 1, 1, 1, 2, 0x01, {1}, {true, true, false, false, false}},
        {"transparent jumps refused", 1, 1, 1, 3, 0x02, {}, {false, false, false, true, false}},
        {"required, default pass", 1, 1, 1, 1, 0, {5}, {false, true, false, false, false}},
        {"no parts, (1, 1) passes", 1, 1, 1, 1, 0, {}, {true, true, true, true, true}},
        {"no parts, (2, 1) passes", 2, 1, 1, 1, 0, {}, {true, true, true, true, true}},
        {"no parts, (1, 2) fails", 1, 1, 1, 2, 0, {}, {false, false, false, false, false}},
        {"no parts, (2, 2) fails", 2, 1, 1, 2, 0, {}, {false, false, false, false, false}},
        {"unknown test type", 3, 1, 1, 1, 0, {1}, {false, false, false, false, false}},
        {"unknown threshold", 1, 1, 3, 2, 0, {1}, {false, false, false, false, false}},
    };
    for (const auto& c : kCases) {
        // A new object for each row, since AddClassID adds to the ids already there.
        DlgNodeCriteria criteria;
        // The settings are plain integers, so values outside the named ones can be stored. An
        // unknown test type or threshold lets no node pass.
        criteria.mTestType = c.mTestType;
        criteria.mFlagsThreshold = c.mFlagsThreshold;
        criteria.mCriteriaThreshold = c.mCriteriaThreshold;
        criteria.mDefaultResult = c.mDefaultResult;
        criteria.mClassFlags = Flags(c.mClassFlags);
        for (int id : c.mIDs)
            criteria.AddClassID(id);
        // The nodes are locals wrapped in a temporary Ptr for each call, so the end of a Ptr must
        // not destroy its node.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(criteria.Test(Ptr<DlgNode>(nodes[i])), c.mPass[i]) << c.mpCase << ", node " << i;
    }
    DlgNodeCriteria defaults;
    EXPECT_EQ(defaults.mTestType, 1);
    EXPECT_EQ(defaults.mDefaultResult, 2);
    EXPECT_FALSE(defaults.Test(Ptr<DlgNode>()));
    defaults.AddClassID(1);
    // Adding an id twice keeps one.
    defaults.AddClassID(1);
    EXPECT_EQ(defaults.mClassIDs.size(), 1u);
    defaults.mClassFlags = Flags(4);
    defaults.Reset();
    EXPECT_TRUE(defaults.mClassIDs.empty());
    EXPECT_EQ(defaults.mClassFlags.mFlags, 0);
}

// The wrappers of the three settings: class flags 0x8008, "mVal" (int32, value names walked
// from the last registered) then "Baseclass_EnumBase", and the names read and written exactly.
TEST(DlgNodeCriteria, SettingWrappersNameTheirValues) {
    Meta_RegisterIntrinsicSerialize();
    const struct {
        MetaClassDescription* mpType;
        const char* mpTypeName;
        std::vector<std::string> mWalk;  // from the head of the value list
        std::vector<int32_t> mValues;
    } kCases[] = {
        {GetTypeDescription<DlgNodeCriteria::EnumTestT>(), "struct DlgNodeCriteria::EnumTestT",
         {"eForbidden", "eRequired"}, {2, 1}},
        {GetTypeDescription<DlgNodeCriteria::EnumThresholdT>(), "struct DlgNodeCriteria::EnumThresholdT",
         {"eAll", "eAny"}, {2, 1}},
        {GetTypeDescription<DlgNodeCriteria::EnumDefaultResultT>(), "struct DlgNodeCriteria::EnumDefaultResultT",
         {"eDefaultToNotPassUnlessTransparent", "eDefaultToNotPass", "eDefaultToPass"}, {3, 2, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mpTypeName);
        MetaClassDescription* type = c.mpType;
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->mpTypeInfoName, c.mpTypeName);
        // Masked, so further flags on the type do not matter here.
        EXPECT_EQ(type->GetFlags() & 0x8008u, 0x8008u);
        EXPECT_EQ(type->mClassSize, 4u);
        const MetaMemberRecord* value = type->mpFirstMember;
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value->mpName, "mVal");
        EXPECT_EQ(value->mpMemberDesc, GetTypeDescription<int32_t>());
        EXPECT_EQ(value->mFlags & 0x40u, 0x40u);
        std::vector<std::string> walk;
        std::vector<int32_t> values;
        // The list runs from the last registered value to the first, which is why 2 comes before 1
        // in the expected values.
        for (const MetaValueName* name = value->mpFirstValueName; name != nullptr; name = name->mpNext) {
            walk.push_back(name->mpName);
            values.push_back(name->mValue);
        }
        EXPECT_EQ(walk, c.mWalk);
        EXPECT_EQ(values, c.mValues);
        const MetaMemberRecord* base = value->mpNextMember;
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base->mpName, "Baseclass_EnumBase");
        // The base record ends the list, so the wrapper has exactly these two members.
        EXPECT_EQ(base->mpNextMember, nullptr);

        // One object serves all three descriptions, because the operation gets its type from the
        // description passed along. This rests on the size of 4 checked above.
        DlgNodeCriteria::EnumDefaultResultT wrapped;  // every wrapper is one int32
        for (size_t index = 0; index < c.mWalk.size(); ++index) {
            String text(c.mWalk[index].c_str());
            ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &wrapped, type, nullptr, &text), eMetaOp_Succeed);
            EXPECT_EQ(wrapped.mVal, c.mValues[index]);
            // Starts empty, so the name compared below can only come from the conversion back.
            String written;
            ASSERT_EQ(Meta_RunOperation(eMetaOperation_ToString, &wrapped, type, nullptr, &written), eMetaOp_Succeed);
            EXPECT_EQ(written, text);
        }
        // Differs from a real name only in the case of one letter, and matching is exact.
        String lower("erequired");
        // A known value beforehand shows that a failed conversion leaves the object alone.
        wrapped.mVal = 1;
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &wrapped, type, nullptr, &lower), eMetaOp_Fail);
        EXPECT_EQ(wrapped.mVal, 1);
    }
}
