// The descriptions of registered classes that stored data and tools read: class flags, the
// operations installed, member types and flags in list order, and the walk of value names from
// the head of a member's list (the last name registered comes first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/blending/BlendGraph.h"
#include "animation/blending/Guide.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "core/base/Flags.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "scene/walk/PathSegment.h"
#include "script/rules/Rules.h"
#include "voice/phonemes/PhonemeTable.h"

namespace {

std::vector<int32_t> OperationIdsInOrder(const MetaClassDescription* desc) {
    std::vector<int32_t> ids;  // the list holds the newest first
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        ids.insert(ids.begin(), entry->mId);
    return ids;
}

const MetaMemberRecord* MemberAt(const MetaClassDescription* desc, size_t index) {
    const MetaMemberRecord* member = desc->mpFirstMember;
    for (size_t i = 0; member != nullptr && i < index; ++i)
        member = member->mpNextMember;
    return member;
}

std::vector<std::string> ValueWalk(const MetaMemberRecord* member) {
    std::vector<std::string> names;
    for (const MetaValueName* name = member->mpFirstValueName; name != nullptr; name = name->mpNext)
        names.emplace_back(name->mpName);
    return names;
}

struct ClassRow {
    MetaClassDescription* mpDesc;
    uint32_t mFlags;                  // the class flags besides "registered"
    std::vector<int32_t> mOperations;  // in order of installation
};

struct MemberRow {
    MetaClassDescription* mpHost;
    size_t mIndex;
    const char* mpName;
    MetaClassDescription* mpType;
    uint32_t mFlags;
    std::vector<std::string> mWalk;  // empty: no value names
};

void ExpectClasses(const std::vector<ClassRow>& rows) {
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.mpDesc->GetCleanTypeName().c_str());
        EXPECT_EQ(row.mpDesc->GetFlags() & ~uint32_t(kMetaClass_Registered), row.mFlags);
        EXPECT_EQ(OperationIdsInOrder(row.mpDesc), row.mOperations);
    }
}

void ExpectMembers(const std::vector<MemberRow>& rows) {
    for (const MemberRow& row : rows) {
        SCOPED_TRACE((row.mpHost->GetCleanTypeName() + String(".") + String(row.mpName)).c_str());
        const MetaMemberRecord* member = MemberAt(row.mpHost, row.mIndex);
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, row.mpName);
        EXPECT_EQ(member->mpMemberDesc, row.mpType);
        EXPECT_EQ(member->mFlags, row.mFlags);
        EXPECT_EQ(ValueWalk(member), row.mWalk);
    }
}

}  // namespace

TEST(StartupTypeDescriptions, DialogClasses) {
    ExpectClasses({
        {GetTypeDescription<DlgCondition>(), 0x8, {}},
        {GetTypeDescription<DlgNodeMarker>(), 0x8, {4}},
        {GetTypeDescription<DlgNodeNotes>(), 0x8, {4}},
        {GetTypeDescription<DlgNodeCriteria>(), 0x0, {}},
        // Stored as its two numbers, without a block of its own.
        {GetTypeDescription<TRange<unsigned int>>(), 0x6, {}},
    });
    using Criteria = DlgNodeCriteria;
    ExpectMembers({
        {GetTypeDescription<DlgCondition>(), 0, "Baseclass_DlgObjIDOwner", GetTypeDescription<DlgObjIDOwner>(), 0x30, {}},
        {GetTypeDescription<Criteria>(), 0, "mTestType", GetTypeDescription<Criteria::EnumTestT>(), 0, {}},
        {GetTypeDescription<Criteria>(), 1, "mFlagsThreshold", GetTypeDescription<Criteria::EnumThresholdT>(), 0, {}},
        {GetTypeDescription<Criteria>(), 2, "mCriteriaThreshold", GetTypeDescription<Criteria::EnumThresholdT>(), 0, {}},
        {GetTypeDescription<Criteria>(), 3, "mDefaultResult", GetTypeDescription<Criteria::EnumDefaultResultT>(), 0, {}},
        {GetTypeDescription<DlgNodeJump>(), 3, "mJumpTargetClass", GetTypeDescription<int>(), 0x40,
         {"eToName", "eToParent", "eToNodeAfterParentWaitNode"}},
        {GetTypeDescription<DlgNodeSequence>(), 2, "mPlaybackMode", GetTypeDescription<int>(), 0x40,
         {"eSequential", "eShuffle"}},
        {GetTypeDescription<DlgNodeSequence>(), 3, "mLifetimeMode", GetTypeDescription<int>(), 0x40,
         {"eLooping", "eSingleSequence", "eSingleSequenceRepeatFinal"}},
        {GetTypeDescription<DlgNodeSequence::Element>(), 1, "mRepeat", GetTypeDescription<int>(), 0x40,
         {"eOne", "eTwo", "eThree", "eFour", "eFive", "eSix", "eIndefinitely", "eMaxPlusOne"}},
        {GetTypeDescription<DlgNodeSequence::Element>(), 2, "mPlayPosition", GetTypeDescription<int>(), 0x40,
         {"eUnspecified", "eFirst", "eLast"}},
    });
    // "eMaxPlusOne", registered first, is the one name with record flags (0x20).
    const MetaMemberRecord* repeat = MemberAt(GetTypeDescription<DlgNodeSequence::Element>(), 1);
    const MetaValueName* last = repeat->mpFirstValueName;
    while (last->mpNext != nullptr) {
        EXPECT_EQ(last->mFlags, 0u) << last->mpName;
        last = last->mpNext;
    }
    EXPECT_EQ(last->mFlags, 0x20u);
}

TEST(StartupTypeDescriptions, AnimationPathAndLogicClasses) {
    ExpectClasses({
        {GetTypeDescription<PathBase>(), 0x100000, {}},
        // 0x800: a rule's script object starts weak.
        {GetTypeDescription<Rule>(), 0x804, {74, 75, 18, 19}},
    });
    ExpectMembers({
        {GetTypeDescription<CorrespondencePoint>(), 0, "mFlags", GetTypeDescription<Flags>(), 0x40000,
         {"Ease In F End", "Ease In F Start", "Ease In E End", "Ease In E Start", "Ease Out F End",
          "Ease Out F Start", "Ease Out E End", "Ease Out E Start", "Ease In D End", "Ease In D Start",
          "Ease In C End", "Ease In C Start", "Ease Out D End", "Ease Out D Start", "Ease Out C End",
          "Ease Out C Start", "Ease In B End", "Ease In B Start", "Ease In A End", "Ease In A Start",
          "Ease Out B End", "Ease Out B Start", "Ease Out A End", "Ease Out A Start", "Force End",
          "Right Foot Down", "Left Foot Down"}},
        {GetTypeDescription<BlendEntry>(), 2, "mCorrespondencePoints", GetTypeDescription<DCArray<CorrespondencePoint>>(),
         0, {}},
        {GetTypeDescription<BlendEntry>(), 4, "mComment", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<BlendGraph>(), 8, "mVersion", GetTypeDescription<int>(), 0x20, {}},
        {GetTypeDescription<BlendGraph>(), 9, "mNumGeometryDimensions", GetTypeDescription<int>(), 0x20, {}},
        {GetTypeDescription<BlendGraphManager>(), 7, "mVersion", GetTypeDescription<int>(), 0x20, {}},
        {GetTypeDescription<Guide>(), 2, "m_AutoActRole", GetTypeDescription<int>(), 0x40, {}},
        {GetTypeDescription<PhonemeTable>(), 0, "mName", GetTypeDescription<String>(), 0x20, {}},
    });
    EXPECT_EQ(ValueWalk(MemberAt(GetTypeDescription<CorrespondencePoint>(), 0)).size(), 27u);
}

TEST(StartupTypeDescriptions, InverseKinematicsOperations) {
    ExpectClasses({
        {GetTypeDescription<InverseKinematics>(), 0x0, {74, 11, 3}},
        {GetTypeDescription<InverseKinematicsAttach>(), 0x0, {11, 3}},
        {GetTypeDescription<ParticleInverseKinematics>(), 0x0, {11, 3}},
    });
}
