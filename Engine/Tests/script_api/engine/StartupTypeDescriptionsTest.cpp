// The descriptions of registered classes that stored data and tools read: class flags, the
// operations installed, member types and flags in list order, and the walk of value names from
// the head of a member's list (the last name registered comes first).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/blending/BlendGraph.h"
#include "animation/blending/Guide.h"
#include "animation/chores/ResourceGroups.h"
#include "animation/registration/MovieCaptureInfo.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "core/base/Flags.h"
#include "dialog/conditions/DlgCondition.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/nodes/DlgNodeCriteria.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "render/text/FontConfig.h"
#include "scene/walk/PathSegment.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundTypes.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"
#include "script/rules/Rules.h"
#include "voice/PhonemeKey.h"
#include "voice/phonemes/PhonemeTable.h"

namespace {

// Pushing each id to the front while walking turns the newest-first list back into registration
// order: links 19, 18, 75, 74 on a class come out as {74, 75, 18, 19}, the form the tables below
// are written in. A class without operations gives an empty vector, which matches a `{}` in its
// row.
std::vector<int32_t> OperationIdsInOrder(const MetaClassDescription* desc) {
    std::vector<int32_t> ids;  // the list holds the newest first
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        ids.insert(ids.begin(), entry->mId);
    return ids;
}

// Follows `index` links from the first member, so 0 is the first one registered and a base class
// entry takes a place of its own: LogicItem has "Baseclass_PropertySet" at 0 and "mName" at 1.
// Running off the end gives null and not a failure, which lets a test check where a class's list
// stops.
const MetaMemberRecord* MemberAt(const MetaClassDescription* desc, size_t index) {
    const MetaMemberRecord* member = desc->mpFirstMember;
    for (size_t i = 0; member != nullptr && i < index; ++i)
        member = member->mpNextMember;
    return member;
}

// Collects names from the head of the list without reversing them, unlike OperationIdsInOrder, so
// expected walks are written last registered first. The member must not be null; one without value
// names gives an empty vector.
std::vector<std::string> ValueWalk(const MetaMemberRecord* member) {
    std::vector<std::string> names;
    for (const MetaValueName* name = member->mpFirstValueName; name != nullptr; name = name->mpNext)
        names.emplace_back(name->mpName);
    return names;
}

// One expected class description. The flags and the operation list are both compared whole, so a
// bit or an operation added to the class fails its row until the row is updated.
struct ClassRow {
    MetaClassDescription* mpDesc;
    uint32_t mFlags;                  // the class flags besides "registered"
    std::vector<int32_t> mOperations;  // in order of installation
};

// One expected member, found by its position and not by its name. A member inserted earlier in the
// class shifts those behind it, and their rows then fail on the name first.
struct MemberRow {
    MetaClassDescription* mpHost;
    size_t mIndex;
    const char* mpName;
    // Compared as a pointer: the member must refer to the very description GetTypeDescription
    // gives for that type, so another description with the same name would not pass.
    MetaClassDescription* mpType;
    // Compared without a mask, unlike the class flags, so each bit set on the member has to appear
    // here.
    uint32_t mFlags;
    std::vector<std::string> mWalk;  // empty: no value names
};

// The checks in the loop are non-fatal, so one run reports each class that differs; the trace adds
// the class name to a failure, as the compared numbers alone would not tell which row it was.
void ExpectClasses(const std::vector<ClassRow>& rows) {
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.mpDesc->GetCleanTypeName().c_str());
        // The registered bit is taken out before comparing, so a row holds for a description
        // whether or not that bit is set. Rule's row, for example, lists 0x804 and passes with the
        // bit present or absent.
        EXPECT_EQ(row.mpDesc->GetFlags() & ~uint32_t(kMetaClass_Registered), row.mFlags);
        EXPECT_EQ(OperationIdsInOrder(row.mpDesc), row.mOperations);
    }
}

// A missing member ends this function, because the lines after the assertion read through the
// pointer; the rows behind it are then not checked, while the calling test goes on. The other
// checks let the remaining rows run.
void ExpectMembers(const std::vector<MemberRow>& rows) {
    for (const MemberRow& row : rows) {
        // Builds "Class.member" for failure messages. The joined string is a temporary, which is
        // enough because the trace keeps its own copy of the text.
        SCOPED_TRACE((row.mpHost->GetCleanTypeName() + String(".") + String(row.mpName)).c_str());
        const MetaMemberRecord* member = MemberAt(row.mpHost, row.mIndex);
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, row.mpName);
        EXPECT_EQ(member->mpMemberDesc, row.mpType);
        EXPECT_EQ(member->mFlags, row.mFlags);
        // The order counts as well as the set of names, and an empty walk in the row demands that
        // the member has no value names at all.
        EXPECT_EQ(ValueWalk(member), row.mWalk);
    }
}

}  // namespace

// The test does no registration of its own: the descriptions come from GetTypeDescription, so what
// it checks has to be set up by the types' own descriptions and not by a start-up step.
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
    // Walks are written from the head, so "eToName" was registered last for the jump target and
    // "eToNodeAfterParentWaitNode" first. The 0x40 on these int members does not promise names:
    // Guide's "m_AutoActRole" in the next test has the same flag and an empty walk. Both threshold
    // members must share the one EnumThresholdT description.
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
    // Follows the list to its end, the first name registered. The eight names of "mRepeat" give
    // seven passes that expect no flags, then the eighth is checked after the loop. The list must
    // hold at least one name, since `last` is read before anything is tested.
    const MetaValueName* last = repeat->mpFirstValueName;
    while (last->mpNext != nullptr) {
        EXPECT_EQ(last->mFlags, 0u) << last->mpName;
        last = last->mpNext;
    }
    EXPECT_EQ(last->mFlags, 0x20u);
}

// Members are picked by index here, so the gaps are deliberate in effect: BlendEntry is checked at
// 2 and 4, and nothing is said of 1 and 3. The indices still depend on those unlisted members
// staying in place.
TEST(StartupTypeDescriptions, AnimationPathAndLogicClasses) {
    ExpectClasses({
        {GetTypeDescription<PathBase>(), 0x100000, {}},
        // 0x800: a rule's script object starts weak.
        {GetTypeDescription<Rule>(), 0x804, {74, 75, 18, 19}},
    });
    // The 27 names of "mFlags" are checked in full order, from "Ease In F End", registered last,
    // to "Left Foot Down", registered first. A new name registered after the others belongs at the
    // front of this list, not at its end.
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
    // 24 ease names (six letters, in and out, start and end) plus "Force End" and the two foot
    // names make 27. A name dropped from both the registration and the row above would still fail
    // here.
    EXPECT_EQ(ValueWalk(MemberAt(GetTypeDescription<CorrespondencePoint>(), 0)).size(), 27u);
}

// Each description carries its own operation list: the 74 of InverseKinematics must not turn up in
// the lists of the other two, which hold 11 and 3 alone. The order is checked too, so 11 has to be
// installed before 3.
TEST(StartupTypeDescriptions, InverseKinematicsOperations) {
    ExpectClasses({
        {GetTypeDescription<InverseKinematics>(), 0x0, {74, 11, 3}},
        {GetTypeDescription<InverseKinematicsAttach>(), 0x0, {11, 3}},
        {GetTypeDescription<ParticleInverseKinematics>(), 0x0, {11, 3}},
    });
}

TEST(StartupTypeDescriptions, SoundTextPhonemeAndLogicClasses) {
    // The comparison takes the whole list, which suits classes whose operations are complete once
    // their description exists. PhonemeKey is left out for that reason and checked by its first
    // four operations below.
    ExpectClasses({
        {GetTypeDescription<SoundAmbience::EventContext>(), 0, {}},
        {GetTypeDescription<FootSteps::FootstepBank>(), 0, {}},
        {GetTypeDescription<Footsteps2::FootstepBank>(), 0, {}},
        {GetTypeDescription<SoundEventBankMap>(), 0, {22}},
        {GetTypeDescription<Font::FontCreateParam>(), 0, {}},
        {GetTypeDescription<PhonemeTable::PhonemeEntry>(), 0, {}},
        {GetTypeDescription<PhonemeTable>(), 0, {74, 22, 13, 54}},
        {GetTypeDescription<LogicGroup>(), 0, {}},
        {GetTypeDescription<LogicGroup::LogicItem>(), 0, {}},
        {GetTypeDescription<Guide>(), 0, {6}},
        {GetTypeDescription<MovieCaptureInfo>(), 0, {4}},
        {GetTypeDescription<ParticleLODKey>(), 0, {23, 74, 10, 9}},
        {GetTypeDescription<ResourceGroups>(), 0x20, {4}},
    });
    // The phoneme key's own four come first; the program's start-up adds its animated-value
    // operations (7, 48) after them.
    const std::vector<int32_t> keyOps = OperationIdsInOrder(GetTypeDescription<PhonemeKey>());
    // Has to be fatal: the next line forms `begin() + 4`, which is invalid on a shorter list.
    ASSERT_GE(keyOps.size(), 4u);
    // Comparing the prefix makes the result independent of whether start-up has already run in
    // this process: {23, 74, 10, 9} and {23, 74, 10, 9, 7, 48} both pass, while an operation
    // slipped in before the four fails.
    EXPECT_EQ(std::vector<int32_t>(keyOps.begin(), keyOps.begin() + 4), (std::vector<int32_t>{23, 74, 10, 9}));
    // Extensions are stored without a dot and compared as text; a null extension fails the check
    // instead of being read.
    EXPECT_STREQ(GetTypeDescription<PhonemeTable>()->mpExt, "ptable");
    EXPECT_STREQ(GetTypeDescription<SoundEventBankMap>()->mpExt, "soundeventbankmap");
    using Context = SoundAmbience::EventContext;
    using Font = Font::FontCreateParam;
    using Item = LogicGroup::LogicItem;
    using Sounds = DCArray<Handle<SoundData>>;
    using Material = SoundFootsteps::EnumMaterial;
    // The alias just above makes `Font` mean the parameter struct for the rest of this function,
    // so it has to stay below the class table, which still spells Font::FontCreateParam.
    // PhonemeTable starts at 1 and Guide stops at 1 because their other listed members are in the
    // previous test. LogicGroup's "mLogicGroups" is an array of LogicGroup itself, so its type
    // leads back to the class being described.
    ExpectMembers({
        {GetTypeDescription<Context>(), 0, "mEventname", GetTypeDescription<SoundEventName<0>>(), 0, {}},
        {GetTypeDescription<Context>(), 1, "mPlayChance", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<Context>(), 2, "mSilentTimeRange", GetTypeDescription<TRange<float>>(), 0, {}},
        {GetTypeDescription<Context>(), 3, "mPlayTimeRange", GetTypeDescription<TRange<float>>(), 0, {}},
        {GetTypeDescription<Context>(), 4, "mVolumeRangedB", GetTypeDescription<TRange<float>>(), 0, {}},
        {GetTypeDescription<Context>(), 5, "mVolumeFadeTimeRange", GetTypeDescription<TRange<float>>(), 0, {}},
        {GetTypeDescription<FootSteps::FootstepBank>(), 0, "mSounds", GetTypeDescription<Sounds>(), 0, {}},
        {GetTypeDescription<FootSteps::FootstepBank>(), 1, "mMaterialFootsteps",
         GetTypeDescription<Map<Material, Sounds>>(), 0, {}},
        {GetTypeDescription<Footsteps2::FootstepBank>(), 0, "mEventName", GetTypeDescription<SoundEventName<0>>(), 0, {}},
        {GetTypeDescription<Footsteps2::FootstepBank>(), 1, "mMaterialMap",
         GetTypeDescription<Map<Material, SoundEventName<0>>>(), 0, {}},
        {GetTypeDescription<SoundEventBankMap>(), 0, "mBankMap", GetTypeDescription<Map<String, DCArray<String>>>(), 0,
         {}},
        {GetTypeDescription<SoundEventBankMap>(), 1, "mbLoadAllBanksGlobally", GetTypeDescription<bool>(), 0, {}},
        {GetTypeDescription<Font>(), 0, "faceName", GetTypeDescription<String>(), 0x20, {}},
        {GetTypeDescription<Font>(), 1, "pointSize", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<Font>(), 2, "weight", GetTypeDescription<int>(), 0x20, {}},
        {GetTypeDescription<Font>(), 3, "outlineThickness", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<Font>(), 4, "bUnfiltered", GetTypeDescription<bool>(), 0, {}},
        {GetTypeDescription<Font>(), 5, "bSuperSampling", GetTypeDescription<bool>(), 0, {}},
        {GetTypeDescription<PhonemeKey>(), 0, "mPhoneme", GetTypeDescription<Symbol>(), 0, {}},
        {GetTypeDescription<PhonemeKey>(), 1, "mFadeInTime", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeKey>(), 2, "mHoldTime", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeKey>(), 3, "mFadeOutTime", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeKey>(), 4, "mTargetContribution", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeTable::PhonemeEntry>(), 0, "mAnimation", GetTypeDescription<AnimOrChore>(), 0, {}},
        {GetTypeDescription<PhonemeTable::PhonemeEntry>(), 1, "mContributionScalar", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeTable::PhonemeEntry>(), 2, "mTimeScalar", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeTable>(), 1, "mContributionScaler", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<PhonemeTable>(), 2, "mAnimations",
         GetTypeDescription<Map<Symbol, PhonemeTable::PhonemeEntry>>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 0, "mOperator", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 1, "mItems", GetTypeDescription<Map<String, Item>>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 2, "mLogicGroups", GetTypeDescription<DCArray<LogicGroup>>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 3, "mGroupOperator", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 4, "mType", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<LogicGroup>(), 5, "mName", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<Item>(), 0, "Baseclass_PropertySet", GetTypeDescription<PropertySet>(), 0x10, {}},
        {GetTypeDescription<Item>(), 1, "mName", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<Item>(), 2, "mKeyNegateList", GetTypeDescription<Map<Symbol, bool>>(), 0, {}},
        {GetTypeDescription<Item>(), 3, "mKeyComparisonList", GetTypeDescription<Map<Symbol, int>>(), 0, {}},
        {GetTypeDescription<Item>(), 4, "mKeyActionList", GetTypeDescription<Map<Symbol, int>>(), 0, {}},
        {GetTypeDescription<Rule>(), 0, "mName", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<Rule>(), 1, "mRuntimePropName", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<Rule>(), 2, "mFlags", GetTypeDescription<Flags>(), 0, {}},
        {GetTypeDescription<Rule>(), 3, "mConditions", GetTypeDescription<LogicGroup>(), 0, {}},
        {GetTypeDescription<Rule>(), 4, "mActions", GetTypeDescription<LogicGroup>(), 0, {}},
        {GetTypeDescription<Rule>(), 5, "mElse", GetTypeDescription<LogicGroup>(), 0, {}},
        {GetTypeDescription<Rule>(), 6, "mAgentCategory", GetTypeDescription<String>(), 0, {}},
        {GetTypeDescription<Guide>(), 0, "m_Time", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<Guide>(), 1, "m_Bitfield", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<MovieCaptureInfo>(), 0, "mFPS", GetTypeDescription<int>(), 0, {}},
        {GetTypeDescription<MovieCaptureInfo>(), 1, "mCType", GetTypeDescription<MovieCaptureInfo::EnumCompressorType>(),
         0, {}},
        {GetTypeDescription<ParticleLODKey>(), 0, "mCountScale", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<ParticleLODKey>(), 1, "mDivisionScale", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<ParticleLODKey>(), 2, "mLifeScale", GetTypeDescription<float>(), 0, {}},
        {GetTypeDescription<ResourceGroups>(), 0, "mGroups", GetTypeDescription<Map<String, float>>(), 0, {}},
    });
    // Ends the list: the rows cover 0 to 5, so index 6 must be null, and a seventh member added to
    // LogicGroup fails here although its existing rows still pass. The other classes in the table
    // have no such check, apart from Rule.
    EXPECT_EQ(MemberAt(GetTypeDescription<LogicGroup>(), 6), nullptr);
    // Rule's rows cover 0 to 6, so its list must stop at seven members.
    EXPECT_EQ(MemberAt(GetTypeDescription<Rule>(), 7), nullptr);
}
