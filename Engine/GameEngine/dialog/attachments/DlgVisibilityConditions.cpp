#include "dialog/attachments/DlgVisibilityConditions.h"

#include "app/prefs/GameLogicProperties.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "script/rules/Rules.h"

// ---- Look-ahead class bits -------------------------------------------------------------------

int32_t DlgDownstreamVisibilityConditions::GetClassBit(int32_t classID) {
    return classID >= 1 && classID <= 19 ? int32_t(1) << (classID - 1) : 0;
}

bool DlgDownstreamVisibilityConditions::HasClass(int32_t classID) const {
    const int32_t bit = GetClassBit(classID);
    return bit != 0 && mNodeTypeFlags.Test(bit);
}

int32_t DlgDownstreamVisibilityConditions::SetClass(int32_t classID, bool on) {
    if (on)
        mNodeTypeFlags.Set(GetClassBit(classID));
    else
        mNodeTypeFlags.Clear(GetClassBit(classID));
    return classID;
}

// ---- Conditions ------------------------------------------------------------------------------

DlgVisibilityConditions::DlgVisibilityConditions(const DlgVisibilityConditions& other) : WeakPointerID(other) {
    CopyFrom(other);
}

DlgVisibilityConditions& DlgVisibilityConditions::operator=(const DlgVisibilityConditions& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

DlgVisibilityConditions::~DlgVisibilityConditions() { delete mpRule; }

Rule* DlgVisibilityConditions::GetRule() {
    if (mpRule == nullptr) {
        mpRule = new Rule();
        mpRule->SetPropertySet(GameEngine::GetGameLogicProps());
        mpRule->mFlags.Clear(0x2);
        mpRule->mFlags.Set(0x4);
        mFlags.Set(kHasRule);
    }
    return mpRule;
}

void DlgVisibilityConditions::DeleteRule() {
    delete mpRule;
    mpRule = nullptr;
    mFlags.Clear(kHasRule);
}

bool DlgVisibilityConditions::HasRule(bool requireContent) const {
    if (!mFlags.Test(kHasRule))
        return false;
    return !requireContent || (mpRule != nullptr && !mpRule->IsEmpty());
}

void DlgVisibilityConditions::CopyFrom(const DlgVisibilityConditions& other) {
    DeleteRule();
    if (other.mpRule != nullptr)
        mpRule = new Rule(*other.mpRule);
    mFlags = other.mFlags;
    // A source marked as holding a rule it never made gives the copy an empty one.
    if (mFlags.Test(kHasRule) && mpRule == nullptr)
        GetRule();
    else if (!mFlags.Test(kHasRule) && mpRule != nullptr)
        mFlags.Set(kHasRule);
    mbDiesOff = other.mbDiesOff;
    mDownstreamVisCond = other.mDownstreamVisCond;
    mScriptVisCond = other.mScriptVisCond;
}

int32_t DlgVisibilityConditions::MergeFrom(const DlgVisibilityConditions& other) {
    if (other.HasRule(true)) {
        Rule* copy = new Rule(*other.mpRule);
        DeleteRule();
        mpRule = copy;
        mFlags.Set(kHasRule);
    }
    if (other.mbDiesOff)
        mbDiesOff = true;
    if (!other.mScriptVisCond.empty())
        mScriptVisCond = other.mScriptVisCond;
    mDownstreamVisCond.mNodeTypeFlags.Set(other.mDownstreamVisCond.mNodeTypeFlags.mFlags);
    return mDownstreamVisCond.mNodeTypeFlags.mFlags;
}

// Leaves an empty rule out of a write or state CRC and puts it back afterwards, so that
// writing never changes the object.
struct DlgVisibilityConditionsAccess {
    DlgVisibilityConditions& mConditions;
    Rule* mpDetached = nullptr;
    Flags mSavedFlags;

    DlgVisibilityConditionsAccess(DlgVisibilityConditions& conditions, bool leaveOutEmptyRule)
        : mConditions(conditions), mSavedFlags(conditions.mFlags) {
        if (leaveOutEmptyRule && conditions.mpRule != nullptr && conditions.mpRule->IsEmpty()) {
            mpDetached = conditions.mpRule;
            conditions.mpRule = nullptr;
            conditions.mFlags.Clear(DlgVisibilityConditions::kHasRule);
        }
    }
    ~DlgVisibilityConditionsAccess() {
        if (mpDetached != nullptr) {
            mConditions.mpRule = mpDetached;
            mConditions.mFlags = mSavedFlags;
        }
    }
    DlgVisibilityConditionsAccess(const DlgVisibilityConditionsAccess&) = delete;
    DlgVisibilityConditionsAccess& operator=(const DlgVisibilityConditionsAccess&) = delete;

    static Rule* RuleOf(DlgVisibilityConditions& conditions) { return conditions.mpRule; }
};

namespace {

int DlgVisRunOnRule(int32_t id, Rule* rule, void* pUserData) {
    return Meta_RunOperation(id, rule, GetTypeDescription<Rule>(), nullptr, pUserData);
}

// 74: the members, then the rule when the (written or read) flags say there is one. A rule
// that fails to read fails the conditions.
int DlgVisSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& conditions = *static_cast<DlgVisibilityConditions*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    DlgVisibilityConditionsAccess access(conditions, stream->IsWriting());
    const int members = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return eMetaOp_Fail;
    if (!conditions.mFlags.Test(DlgVisibilityConditions::kHasRule)) {
        // Read without a rule: the one held before goes.
        if (stream->IsReading() && DlgVisibilityConditionsAccess::RuleOf(conditions) != nullptr)
            conditions.DeleteRule();
        return eMetaOp_Succeed;
    }
    return DlgVisRunOnRule(eMetaOperation_Serialize, conditions.GetRule(), pUserData) == eMetaOp_Succeed
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int DlgVisSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                          void* pUserData) {
    auto& conditions = *static_cast<DlgVisibilityConditions*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const int members = MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    int rule = eMetaOp_Succeed;
    const bool readRule = stream->IsReading() && conditions.mFlags.Test(DlgVisibilityConditions::kHasRule);
    if (readRule || conditions.HasRule(true))
        rule = DlgVisRunOnRule(eMetaOperation_SerializeFinish, conditions.GetRule(), pUserData);
    return members == eMetaOp_Succeed && rule == eMetaOp_Succeed ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgVisStateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& conditions = *static_cast<DlgVisibilityConditions*>(pObj);
    DlgVisibilityConditionsAccess access(conditions, true);
    const int members = Meta_GetDefaultOperation(eMetaOperation_StateCrc)(pObj, pClassDesc, pMember, pUserData);
    if (conditions.mFlags.Test(DlgVisibilityConditions::kHasRule))
        DlgVisRunOnRule(eMetaOperation_StateCrc, conditions.GetRule(), pUserData);
    return members;
}

int DlgVisCollectByType(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                        void* pUserData) {
    auto& conditions = *static_cast<DlgVisibilityConditions*>(pObj);
    Meta_GetDefaultOperation(eMetaOperation_CollectByType)(pObj, pClassDesc, pMember, pUserData);
    if (Rule* rule = DlgVisibilityConditionsAccess::RuleOf(conditions))
        DlgVisRunOnRule(eMetaOperation_CollectByType, rule, pUserData);
    return eMetaOp_Succeed;
}

void DlgVisDescribeDownstream(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgDownstreamVisibilityConditions>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mNodeTypeFlags", KV_META_OFFSET_OF(DlgDownstreamVisibilityConditions, mNodeTypeFlags),
                GetTypeDescription<Flags>());
    members.Add(sMembers[1], "mMaxNumNodeEvals",
                KV_META_OFFSET_OF(DlgDownstreamVisibilityConditions, mMaxNumNodeEvals), GetTypeDescription<int>());
}

void DlgVisDescribeConditions(MetaClassDescription* desc) {
    using T = DlgVisibilityConditions;
    static MetaMemberRecord sMembers[4];
    static MetaOperationEntry sOperations[5];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mbDiesOff", KV_META_OFFSET_OF(T, mbDiesOff), GetTypeDescription<bool>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>(),
                kMetaMember_Marker20);
    members.Add(sMembers[2], "mDownstreamVisCond", KV_META_OFFSET_OF(T, mDownstreamVisCond),
                GetTypeDescription<DlgDownstreamVisibilityConditions>());
    members.Add(sMembers[3], "mScriptVisCond", KV_META_OFFSET_OF(T, mScriptVisCond), GetTypeDescription<String>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &DlgVisSerialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_SerializeFinish, &DlgVisSerializeFinish);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_StateCrc, &DlgVisStateCrc);
    MetaAddOperation(desc, sOperations[4], eMetaOperation_CollectByType, &DlgVisCollectByType);
}

void DlgVisDescribeOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &MetaStandardLifecycle<DlgVisibilityConditionsOwner>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVisCond", KV_META_OFFSET_OF(DlgVisibilityConditionsOwner, mVisCond),
                GetTypeDescription<DlgVisibilityConditions>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgDownstreamVisibilityConditions>::Get() {
    return MetaBuildDescription<DlgDownstreamVisibilityConditions>(&DlgVisDescribeDownstream);
}
MetaClassDescription* MetaTypeDescriptor<DlgVisibilityConditions>::Get() {
    return MetaBuildDescription<DlgVisibilityConditions>(&DlgVisDescribeConditions);
}
MetaClassDescription* MetaTypeDescriptor<DlgVisibilityConditionsOwner>::Get() {
    return MetaBuildDescription<DlgVisibilityConditionsOwner>(&DlgVisDescribeOwner);
}
