/*
 * Gives dialog folders their type description and routes requests for group properties to the
 * dialog system settings. DlgFolderDescribe fills in the description, base classes before data
 * members, and MetaTypeDescriptor<DlgFolder>::Get hands that function to MetaBuildDescription.
 * GetMetaClassDescription returns the folder's own type, while GetChildMetaClassDescription
 * returns the type of child a folder holds.
 */
#include "dialog/dlg/DlgFolder.h"

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"

MetaClassDescription* DlgFolder::GetMetaClassDescription() const { return GetTypeDescription<DlgFolder>(); }

MetaClassDescription* DlgFolder::GetChildMetaClassDescription() const {
    return GetTypeDescription<DlgFolderChild>();
}

void DlgFolder::CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) {
    DlgSystemSettings::CollectGroupProps(kind, DlgObjectPropsMap::eFolder, 0, pOutGroups);
}

namespace {

void DlgFolderDescribe(MetaClassDescription* desc) {
    // One record for each Add call below, so a new member needs a larger array as well as another
    // call.
    static MetaMemberRecord sMembers[6];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgFolder>::kTable;
    MetaMemberList members(desc);
    // With several bases, a base can lie at a different address from the DlgFolder itself, so each
    // one is recorded with its own offset.
    members.Add(sMembers[0], "Baseclass_DlgObjIDOwner", MetaBaseClassOffset<DlgFolder, DlgObjIDOwner>(),
                GetTypeDescription<DlgObjIDOwner>(), kMetaMember_BaseClass | kMetaMember_Marker20);
    members.Add(sMembers[1], "Baseclass_DlgObjectPropsOwner", MetaBaseClassOffset<DlgFolder, DlgObjectPropsOwner>(),
                GetTypeDescription<DlgObjectPropsOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[2], "Baseclass_DlgChildSet", MetaBaseClassOffset<DlgFolder, DlgChildSet>(),
                GetTypeDescription<DlgChildSet>(), kMetaMember_BaseClass | kMetaMember_Marker20);
    members.Add(sMembers[3], "Baseclass_TaskOwner", MetaBaseClassOffset<DlgFolder, TaskOwner>(),
                GetTypeDescription<TaskOwner>(), kMetaMember_BaseClass);
    members.Add(sMembers[4], "mName", KV_META_OFFSET_OF(DlgFolder, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[5], "mProdReportProps", KV_META_OFFSET_OF(DlgFolder, mProdReportProps),
                GetTypeDescription<PropertySet>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<DlgFolder>::Get() { return MetaBuildDescription<DlgFolder>(&DlgFolderDescribe); }
