/*
 * Gives the child classes their shared behaviour: completing a new child, finding the property
 * groups that apply to it, and describing its parts to the meta system. The description lists the
 * bases and members that generic operations such as serialization walk, and registers one
 * operation that hands out the child's identifier.
 */
#include "dialog/graph/DlgChild.h"

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/graph/DlgAbstractLifecycle.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

void DlgChild::Initialize(bool assignNewID) {
    if (assignNewID)
        mDlgObjID = GenerateDlgObjID();
    // Runs with or without a new identifier, so a child that keeps its identity still has its
    // group parents brought up to date.
    SyncGroupProps(DlgObjectProps::eUserProps);
}

void DlgChild::CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) {
    DlgSystemSettings::CollectGroupProps(kind, DlgObjectPropsMap::eChild, GetClassID(), pOutGroups);
}

namespace {

// 36: the child's own identifier into the user data.
int DlgChildGetObjectID(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // Without user data there is nowhere to write the identifier; the operation still answers
    // success.
    if (pUserData != nullptr)
        *static_cast<DlgObjID*>(pUserData) = static_cast<DlgChild*>(pObj)->mDlgObjID;
    return eMetaOp_Succeed;
}

void DlgChildDescribe(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[5];
    static MetaOperationEntry sOperations[1];
    desc->AddFlags(kMetaClass_Marker8);
    desc->mpLifecycle = &DlgAbstractLifecycle<DlgChild>::kTable;
    MetaMemberList members(desc);
    // The order of these entries is the stored order and differs from the order of the bases in
    // the class, where the property owner precedes the visibility conditions. Moving an entry
    // changes the stored layout.
    members.Add(sMembers[0], "Baseclass_DlgChainHead", MetaBaseClassOffset<DlgChild, DlgChainHead>(),
                GetTypeDescription<DlgChainHead>(), kMetaMember_BaseClass | kMetaMember_Marker20);
    members.Add(sMembers[1], "mName", KV_META_OFFSET_OF(DlgChild, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[2], "Baseclass_DlgVisibilityConditionsOwner",
                MetaBaseClassOffset<DlgChild, DlgVisibilityConditionsOwner>(),
                GetTypeDescription<DlgVisibilityConditionsOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[3], "Baseclass_DlgObjectPropsOwner", MetaBaseClassOffset<DlgChild, DlgObjectPropsOwner>(),
                GetTypeDescription<DlgObjectPropsOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[4], "mParent", KV_META_OFFSET_OF(DlgChild, mParent), GetTypeDescription<DlgNodeLink>(),
                kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_GetObjectDlgObjID, &DlgChildGetObjectID);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgChild>::Get() { return MetaBuildDescription<DlgChild>(&DlgChildDescribe); }
