/*
 * Builds the reflection descriptions of the two concrete joint keys. Each Get hands a describe
 * function to MetaBuildDescription, and that function sets the lifecycle table and then adds the
 * members in three steps: the shared head, the angle limits of that key, the shared tail. The
 * shared steps are templates, so that member offsets are taken in the concrete key. The records
 * and names they fill belong to the describe function that calls them, one static set for each key
 * type.
 */
#include "animation/skeletal/JointKey.h"

#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// A key reached through its JointKey part reports the whole key's description and address.
template <class T>
void JointKeyResolveConcrete(void** ppObj, MetaClassDescription** ppClassDesc) {
    if (ppObj == nullptr || *ppObj == nullptr)
        return;
    // The void pointer must hold the address of a T, so it is cast to T first and then converted
    // to its JointKey base. Casting straight to JointKey would skip any address adjustment between
    // the two.
    const JointKey* key = static_cast<const T*>(*ppObj);
    *ppObj = const_cast<void*>(key->GetCompleteObject());
    // The description is optional, so a caller that wants just the address can pass null. It is
    // read through key, which still points at the object after *ppObj has been overwritten.
    if (ppClassDesc != nullptr)
        *ppClassDesc = key->GetMetaClassDescription();
}

template <class T>
struct JointKeyLifecycle {
    // The entries are positional, so their order has to follow the fields of MetaLifecycleTable.
    // The first five work on the concrete T, which gives creation, copying and deletion the full
    // size of the key, including its angle members.
    static constexpr MetaLifecycleTable kTable{
        &MetaStandardLifecycle<T>::Create,  &MetaStandardLifecycle<T>::Delete,
        &MetaStandardLifecycle<T>::Construct, &MetaStandardLifecycle<T>::CopyConstruct,
        &MetaStandardLifecycle<T>::Destroy, &JointKeyResolveConcrete<T>,
    };
};

// Each reference-frame member has its own list of names, registered World, Root, Parent.
void JointKeyAddReferenceFrames(MetaMemberRecord& member, MetaValueName (&names)[3]) {
    // The values come from the enumerators, so a name and the integer held in the key cannot drift
    // apart: "Parent" goes with 2.
    MetaMemberList::AddValueName(member, names[0], "World", JointKey::eReferenceFrame_World);
    MetaMemberList::AddValueName(member, names[1], "Root", JointKey::eReferenceFrame_Root);
    MetaMemberList::AddValueName(member, names[2], "Parent", JointKey::eReferenceFrame_Parent);
}

// The members before the angle limits.
template <class T>
void JointKeyDescribeHead(MetaMemberList& members, MetaMemberRecord* records) {
    // Fills records[0] to records[4]; a member added here also needs larger arrays and a later
    // tail start in both describe functions.
    members.Add(records[0], "mBoneLengthConstraint_Enabled", KV_META_OFFSET_OF(T, mBoneLengthConstraint_Enabled),
                GetTypeDescription<bool>());
    members.Add(records[1], "mBoneLengthConstraint_RestRelative",
                KV_META_OFFSET_OF(T, mBoneLengthConstraint_RestRelative), GetTypeDescription<bool>());
    members.Add(records[2], "mBoneLengthConstraint_NodeInverseMass",
                KV_META_OFFSET_OF(T, mBoneLengthConstraint_NodeInverseMass), GetTypeDescription<float>());
    members.Add(records[3], "mBoneLengthConstraint_ParentInverseMass",
                KV_META_OFFSET_OF(T, mBoneLengthConstraint_ParentInverseMass), GetTypeDescription<float>());
    members.Add(records[4], "mAngleConstraint_Enabled", KV_META_OFFSET_OF(T, mAngleConstraint_Enabled),
                GetTypeDescription<bool>());
}

// The members after the angle limits.
template <class T>
void JointKeyDescribeTail(MetaMemberList& members, MetaMemberRecord* records, MetaValueName (&translationNames)[3],
                          MetaValueName (&rotationNames)[3]) {
    // Indices count from the start of the tail, so the caller passes a pointer past the head and
    // its angle records. Eight records are used, 0 to 7.
    members.Add(records[0], "mTranslationConstraint_Enabled", KV_META_OFFSET_OF(T, mTranslationConstraint_Enabled),
                GetTypeDescription<bool>());
    // Add returns the record it filled, which is kept here because the value names are attached to
    // that record. The field is a plain integer, and the flag marks it as having named values.
    MetaMemberRecord& translationFrame = members.Add(
        records[1], "mTranslationConstraint_ReferenceFrame", KV_META_OFFSET_OF(T, mTranslationConstraint_ReferenceFrame),
        GetTypeDescription<int>(), kMetaMember_EnumValues);
    JointKeyAddReferenceFrames(translationFrame, translationNames);
    members.Add(records[2], "mTranslationConstraint_MaxVelocity",
                KV_META_OFFSET_OF(T, mTranslationConstraint_MaxVelocity), GetTypeDescription<float>());
    members.Add(records[3], "mTranslationConstraint_MaxAcceleration",
                KV_META_OFFSET_OF(T, mTranslationConstraint_MaxAcceleration), GetTypeDescription<float>());
    members.Add(records[4], "mRotationConstraint_Enabled", KV_META_OFFSET_OF(T, mRotationConstraint_Enabled),
                GetTypeDescription<bool>());
    MetaMemberRecord& rotationFrame = members.Add(
        records[5], "mRotationConstraint_ReferenceFrame", KV_META_OFFSET_OF(T, mRotationConstraint_ReferenceFrame),
        GetTypeDescription<int>(), kMetaMember_EnumValues);
    // The rotation frame needs its own three name entries; passing translationNames again would
    // overwrite the entries already added to the translation member.
    JointKeyAddReferenceFrames(rotationFrame, rotationNames);
    members.Add(records[6], "mRotationConstraint_MaxAngularVelocity",
                KV_META_OFFSET_OF(T, mRotationConstraint_MaxAngularVelocity), GetTypeDescription<float>());
    members.Add(records[7], "mRotationConstraint_MaxAngularAcceleration",
                KV_META_OFFSET_OF(T, mRotationConstraint_MaxAngularAcceleration), GetTypeDescription<float>());
}

void JointKeyDescribeBall(MetaClassDescription* desc) {
    // Static storage lets the records and names outlive this call. The count is 5 for the head, 1
    // angle limit and 8 for the tail, 14 in all.
    static MetaMemberRecord sMembers[14];
    static MetaValueName sTranslationNames[3];
    static MetaValueName sRotationNames[3];
    desc->mpLifecycle = &JointKeyLifecycle<BallJointKey>::kTable;
    MetaMemberList members(desc);
    JointKeyDescribeHead<BallJointKey>(members, &sMembers[0]);
    // Slot 5 follows the head's 0 to 4, and the tail then starts at 6 and ends at 13.
    members.Add(sMembers[5], "mAngleConstraint_MaxBendAngle",
                KV_META_OFFSET_OF(BallJointKey, mAngleConstraint_MaxBendAngle), GetTypeDescription<float>());
    JointKeyDescribeTail<BallJointKey>(members, &sMembers[6], sTranslationNames, sRotationNames);
}

void JointKeyDescribeHinge(MetaClassDescription* desc) {
    // One record more than the ball key, for the second angle limit: 5 + 2 + 8 = 15, with the tail
    // in slots 7 to 14.
    static MetaMemberRecord sMembers[15];
    static MetaValueName sTranslationNames[3];
    static MetaValueName sRotationNames[3];
    desc->mpLifecycle = &JointKeyLifecycle<HingeJointKey>::kTable;
    MetaMemberList members(desc);
    JointKeyDescribeHead<HingeJointKey>(members, &sMembers[0]);
    members.Add(sMembers[5], "mAngleConstraint_MaxBendInAngle",
                KV_META_OFFSET_OF(HingeJointKey, mAngleConstraint_MaxBendInAngle), GetTypeDescription<float>());
    members.Add(sMembers[6], "mAngleConstraint_MaxBendOutAngle",
                KV_META_OFFSET_OF(HingeJointKey, mAngleConstraint_MaxBendOutAngle), GetTypeDescription<float>());
    JointKeyDescribeTail<HingeJointKey>(members, &sMembers[7], sTranslationNames, sRotationNames);
}

}  // namespace

// JointKeyResolveConcrete reaches this override through a JointKey pointer, which is how it learns
// the concrete type.
MetaClassDescription* BallJointKey::GetMetaClassDescription() const {
    return GetTypeDescription<BallJointKey>();
}

MetaClassDescription* HingeJointKey::GetMetaClassDescription() const {
    return GetTypeDescription<HingeJointKey>();
}

MetaClassDescription* MetaTypeDescriptor<BallJointKey>::Get() {
    return MetaBuildDescription<BallJointKey>(&JointKeyDescribeBall);
}

MetaClassDescription* MetaTypeDescriptor<HingeJointKey>::Get() {
    return MetaBuildDescription<HingeJointKey>(&JointKeyDescribeHinge);
}
