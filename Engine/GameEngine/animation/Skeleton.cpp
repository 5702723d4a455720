#include "animation/Skeleton.h"

#include <atomic>

#include "core/console/ErrorMacros.h"
#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"

namespace {

std::atomic<int32_t> gNextSerialNumber{0};

int32_t NextSerialNumber() {
    int32_t serial = gNextSerialNumber.fetch_add(1, std::memory_order_relaxed);
    if (serial == -1)  // -1 means "no skeleton"
        serial = gNextSerialNumber.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

}  // namespace

Skeleton::Skeleton() : mSerialNumber(NextSerialNumber()) {}

int32_t Skeleton::FindEntryIndex(const Symbol& jointName) const {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mJointName == jointName)
            return i;
    }
    return -1;
}

bool Skeleton::CheckIndices() const {
    const int32_t count = mEntries.GetSize();
    for (int32_t i = 0; i < count; ++i) {
        const Entry& entry = mEntries[i];
        KV_FAIL_COND_V_MSG(entry.mParentIndex < -1 || entry.mParentIndex >= count, false,
                           "Skeleton joint %d names parent %d of %d", i, entry.mParentIndex, count);
        KV_FAIL_COND_V_MSG(entry.mMirrorBoneIndex < -1 || entry.mMirrorBoneIndex >= count, false,
                           "Skeleton joint %d names mirror joint %d of %d", i, entry.mMirrorBoneIndex, count);
    }
    return true;
}

namespace {

// 74: the member pass; joints read must name joints of this skeleton.
int SkeletonSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    const auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsReading() && !static_cast<Skeleton*>(pObj)->CheckIndices())
        return eMetaOp_Fail;
    return eMetaOp_Succeed;
}

void DescribeConstraints(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    static MetaValueName sValues[2];
    desc->mpLifecycle = &MetaStandardLifecycle<BoneContraints>::kTable;
    MetaMemberList members(desc);
    MetaMemberRecord& type = members.Add(sMembers[0], "mBoneType", KV_META_OFFSET_OF(BoneContraints, mBoneType),
                                         GetTypeDescription<int>(), kMetaMember_EnumValues);
    MetaMemberList::AddValueName(type, sValues[0], "eBoneType_Hinge", BoneContraints::eBoneType_Hinge);
    MetaMemberList::AddValueName(type, sValues[1], "eBoneType_Ball", BoneContraints::eBoneType_Ball);
    members.Add(sMembers[1], "mHingeAxis", KV_META_OFFSET_OF(BoneContraints, mHingeAxis), GetTypeDescription<Vector3>());
    members.Add(sMembers[2], "mAxisRange", KV_META_OFFSET_OF(BoneContraints, mAxisRange),
                GetTypeDescription<SArray<TRange<float>, 3>>());
}

void DescribeEntry(MetaClassDescription* desc) {
    using Entry = Skeleton::Entry;
    static MetaMemberRecord sMembers[15];
    desc->mpLifecycle = &MetaStandardLifecycle<Entry>::kTable;
    MetaMemberList m(desc);
    m.Add(sMembers[0], "mJointName", KV_META_OFFSET_OF(Entry, mJointName), GetTypeDescription<Symbol>());
    m.Add(sMembers[1], "mParentName", KV_META_OFFSET_OF(Entry, mParentName), GetTypeDescription<Symbol>());
    m.Add(sMembers[2], "mParentIndex", KV_META_OFFSET_OF(Entry, mParentIndex), GetTypeDescription<int>());
    m.Add(sMembers[3], "mMirrorBoneName", KV_META_OFFSET_OF(Entry, mMirrorBoneName), GetTypeDescription<Symbol>());
    m.Add(sMembers[4], "mMirrorBoneIndex", KV_META_OFFSET_OF(Entry, mMirrorBoneIndex), GetTypeDescription<int>());
    m.Add(sMembers[5], "mBoneLength", KV_META_OFFSET_OF(Entry, mBoneLength), GetTypeDescription<float>(),
          kMetaMember_NotSerialized);
    m.Add(sMembers[6], "mLocalPos", KV_META_OFFSET_OF(Entry, mLocalPos), GetTypeDescription<Vector3>());
    m.Add(sMembers[7], "mLocalQuat", KV_META_OFFSET_OF(Entry, mLocalQuat), GetTypeDescription<Quaternion>());
    m.Add(sMembers[8], "mRestXform", KV_META_OFFSET_OF(Entry, mRestXform), GetTypeDescription<Transform>());
    m.Add(sMembers[9], "mGlobalTranslationScale", KV_META_OFFSET_OF(Entry, mGlobalTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[10], "mLocalTranslationScale", KV_META_OFFSET_OF(Entry, mLocalTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[11], "mAnimTranslationScale", KV_META_OFFSET_OF(Entry, mAnimTranslationScale),
          GetTypeDescription<Vector3>());
    m.Add(sMembers[12], "mResourceGroupMembership", KV_META_OFFSET_OF(Entry, mResourceGroupMembership),
          GetTypeDescription<Map<String, float>>());
    m.Add(sMembers[13], "mConstraints", KV_META_OFFSET_OF(Entry, mConstraints), GetTypeDescription<BoneContraints>());
    m.Add(sMembers[14], "mFlags", KV_META_OFFSET_OF(Entry, mFlags), GetTypeDescription<Flags>());
}

void DescribeSkeleton(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Skeleton>::kTable;
    desc->mpExt = "skl";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &SkeletonSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEntries", KV_META_OFFSET_OF(Skeleton, mEntries),
                GetTypeDescription<DCArray<Skeleton::Entry>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<BoneContraints>::Get() {
    return MetaBuildDescription<BoneContraints>(&DescribeConstraints);
}
MetaClassDescription* MetaTypeDescriptor<Skeleton::Entry>::Get() {
    return MetaBuildDescription<Skeleton::Entry>(&DescribeEntry);
}
MetaClassDescription* MetaTypeDescriptor<Skeleton>::Get() {
    return MetaBuildDescription<Skeleton>(&DescribeSkeleton);
}
