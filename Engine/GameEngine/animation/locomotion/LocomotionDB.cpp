/*
 * Describes the animation database and its entries to the reflection system; it holds no other
 * behaviour. Each Get hands a fill-in function to MetaBuildDescription, which gives the type its
 * lifecycle and its list of members. The map's description draws in that of AnimationInfo, so a
 * change to the entry's members changes the stored form of the whole database.
 */
#include "animation/locomotion/LocomotionDB.h"

#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"

namespace {

using AnimationInfo = LocomotionDB::AnimationInfo;

// The caller supplies the storage, eleven slots: ten for the table below and one for
// Category_None.
void AddCategoryNames(MetaMemberRecord& member, MetaValueName (&names)[11]) {
    // Each name goes to the front of the list: pushed from Category_Idle to Category_Number
    // and Category_None last, the list reads None, Number, Unknown ... Idle.
    static constexpr const char* kNames[] = {"Category_Idle",        "Category_Start",       "Category_Move",
                                             "Category_Stop",        "Category_Turn",        "Category_TurnAndStart",
                                             "Category_MoveAndTurn", "Category_StopAndTurn", "Category_Unknown",
                                             "Category_Number"};
    // The index is also the value, so the table must keep the order of the enum: index 4 is
    // "Category_Turn", and Category_Turn is 4.
    for (int i = 0; i < 10; ++i)
        MetaMemberList::AddValueName(member, names[i], kNames[i], i);
    // Added apart from the loop because its value is -1, which no index gives.
    MetaMemberList::AddValueName(member, names[10], "Category_None", LocomotionDB::Category_None);
}

void DescribeAnimationInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[14];
    // Static like the member records, because the names are linked into the meCategory record and
    // must last as long as the description.
    static MetaValueName sCategoryNames[11];
    desc->mpLifecycle = &MetaStandardLifecycle<AnimationInfo>::kTable;
    MetaMemberList members(desc);
    // The order of the Add calls is the stored order. A new member needs a larger sMembers array
    // and its own index, since a record used twice would break the list.
    members.Add(sMembers[0], "mu64TimeStamp", KV_META_OFFSET_OF(AnimationInfo, mu64TimeStamp), GetTypeDescription<uint64_t>());
    members.Add(sMembers[1], "mzName", KV_META_OFFSET_OF(AnimationInfo, mzName), GetTypeDescription<String>());
    // Described as a plain int, which fits because the enum is declared with int32_t beneath it.
    // Add returns the record, and the value names are then attached to it.
    AddCategoryNames(members.Add(sMembers[2], "meCategory", KV_META_OFFSET_OF(AnimationInfo, meCategory),
                                 GetTypeDescription<int>(), kMetaMember_EnumValues),
                     sCategoryNames);
    members.Add(sMembers[3], "mfDuration", KV_META_OFFSET_OF(AnimationInfo, mfDuration), GetTypeDescription<float>());
    members.Add(sMembers[4], "mfStartSpeed", KV_META_OFFSET_OF(AnimationInfo, mfStartSpeed), GetTypeDescription<float>());
    members.Add(sMembers[5], "mfEndSpeed", KV_META_OFFSET_OF(AnimationInfo, mfEndSpeed), GetTypeDescription<float>());
    members.Add(sMembers[6], "mfTurnAngle", KV_META_OFFSET_OF(AnimationInfo, mfTurnAngle), GetTypeDescription<float>());
    members.Add(sMembers[7], "mfMoveDistance", KV_META_OFFSET_OF(AnimationInfo, mfMoveDistance), GetTypeDescription<float>());
    members.Add(sMembers[8], "mbMoveStart", KV_META_OFFSET_OF(AnimationInfo, mbMoveStart), GetTypeDescription<bool>());
    members.Add(sMembers[9], "mbMoveStop", KV_META_OFFSET_OF(AnimationInfo, mbMoveStop), GetTypeDescription<bool>());
    members.Add(sMembers[10], "mbMove", KV_META_OFFSET_OF(AnimationInfo, mbMove), GetTypeDescription<bool>());
    members.Add(sMembers[11], "mbTurnLeft", KV_META_OFFSET_OF(AnimationInfo, mbTurnLeft), GetTypeDescription<bool>());
    members.Add(sMembers[12], "mbTurnRight", KV_META_OFFSET_OF(AnimationInfo, mbTurnRight), GetTypeDescription<bool>());
    members.Add(sMembers[13], "mbTurn", KV_META_OFFSET_OF(AnimationInfo, mbTurn), GetTypeDescription<bool>());
}

void DescribeLocomotionDB(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaStandardLifecycle<LocomotionDB>::kTable;
    desc->mpExt = "ldb";
    MetaMemberList members(desc);
    // The map is the only member listed, so the default member walk neither stores nor reads the
    // category lists.
    members.Add(sMembers[0], "maAnimInfoList", KV_META_OFFSET_OF(LocomotionDB, maAnimInfoList),
                GetTypeDescription<Map<String, AnimationInfo>>());
    // The category lists are not members, but their type is described like every container.
    GetTypeDescription<DCArray<AnimationInfo*>>();
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LocomotionDB::AnimationInfo>::Get() {
    return MetaBuildDescription<AnimationInfo>(&DescribeAnimationInfo);
}

// A pointer's size; no members, operations or lifecycle.
MetaClassDescription* MetaTypeDescriptor<LocomotionDB::AnimationInfo*>::Get() {
    return MetaBuildDescription<AnimationInfo*>(nullptr);
}

MetaClassDescription* MetaTypeDescriptor<LocomotionDB>::Get() {
    return MetaBuildDescription<LocomotionDB>(&DescribeLocomotionDB);
}
