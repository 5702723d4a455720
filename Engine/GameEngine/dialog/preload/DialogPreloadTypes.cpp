/*
 * Builds the reflection descriptions of a dialog's preload data: the outer record, the element
 * types of its two lists and the structs inside those. Each Get passes a describe function to
 * MetaBuildDescription, and that function fills in a lifecycle table and member records. Adding a
 * member requests the description of the member's type, so building one description asks for
 * others in turn. Only the outer record also gets operations, which name it, track its handle
 * record and sort its lists after a read.
 */
#include "dialog/preload/DialogPreloadTypes.h"

#include "core/console/ConsoleBase.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/handles/ResourceOperations.h"

namespace {

using PreloadPackage::RuntimeDataDialog;
using PreloadPackage::StartNodeOffset;
using DlgPreloadInfo = RuntimeDataDialog::DialogResourceInfo;
using DlgPreloadVector = RuntimeDataDialog::DlgObjIdAndResourceVector;
using DlgPreloadStart = RuntimeDataDialog::DlgObjIdAndStartNodeOffset;

// 22: the name text.
int DlgPreloadSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    // The caller must pass a String as the user data. The name is not among the described members,
    // so the member walk does not carry it; the sorting message in DlgPreloadSerialize prints
    // whatever was set here.
    static_cast<RuntimeDataDialog*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 72: the default registration; on success the holding record is remembered.
int DlgPreloadRegister(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // The default runs first and its result decides: a failed registration leaves mpHandleInfo as
    // it was.
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataDialog*>(pObj)->mpHandleInfo = static_cast<HandleObjectInfo*>(pUserData);
    return result;
}

// 73: the default unregistration; on success the record is forgotten.
int DlgPreloadUnregister(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    // mpHandleInfo is still set while the default removal runs, and stays set if that fails.
    const int result = MetaOperation_RemoveEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataDialog*>(pObj)->mpHandleInfo = nullptr;
    return result;
}

// 74: the member walk; a read then puts resource lists back in mfEarliest order, since the
// preloader finds its starting point by halving.
int DlgPreloadSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& data = *static_cast<RuntimeDataDialog*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // Sorting waits for a successful read, so data from a failed read is left alone, and a write
    // stores the lists in the order they have in memory. A list read with mfEarliest 3.0, 1.0 ends
    // up as 1.0, 3.0; when nothing had to move, the count is 0 and no message is printed.
    if (result == eMetaOp_Succeed && stream->GetMode() == eMetaStream_Read) {
        if (const int32_t sorted = data.SortResourceVectors())
            ConsolePrintf("Dialog preload data %s: %d resource lists were not in time order and were sorted\n",
                          data.mName.c_str(), sorted);
    }
    return result;
}

void DlgPreloadDescribeData(MetaClassDescription* desc) {
    // Static, so that the records handed to Add outlive this call. The array sizes must match the
    // indices used below: a third member needs sMembers[3], or its record would lie past the end.
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOperations[4];
    desc->mpLifecycle = &MetaStandardLifecycle<RuntimeDataDialog>::kTable;
    desc->mpExt = "preloadpackagertd";
    MetaMemberList members(desc);
    // The stored layout documented in the header lists the resource vectors before the start
    // offsets, the same order as these Add calls; keep the two in step.
    members.Add(sMembers[0], "mDialogResourceVectors", KV_META_OFFSET_OF(RuntimeDataDialog, mDialogResourceVectors),
                GetTypeDescription<DCArray<DlgPreloadVector>>());
    members.Add(sMembers[1], "mStartNodeOffsets", KV_META_OFFSET_OF(RuntimeDataDialog, mStartNodeOffsets),
                GetTypeDescription<DCArray<DlgPreloadStart>>());
    // The register, unregister and serialize handlers call the matching default themselves, so the
    // default work still happens when they are installed.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_SetName, &DlgPreloadSetName);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_RegisterEmbedded, &DlgPreloadRegister);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_UnregisterEmbedded, &DlgPreloadUnregister);
    MetaAddOperation(desc, sOperations[3], eMetaOperation_Serialize, &DlgPreloadSerialize);
}

// This type has no serialize operation of its own: its mVector is sorted only when it is read as
// part of a RuntimeDataDialog.
void DlgPreloadDescribeVector(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgPreloadVector>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(DlgPreloadVector, mID), GetTypeDescription<DlgObjID>());
    members.Add(sMembers[1], "mVector", KV_META_OFFSET_OF(DlgPreloadVector, mVector),
                GetTypeDescription<DCArray<DlgPreloadInfo>>());
}

void DlgPreloadDescribeInfo(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgPreloadInfo>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResourceKey", KV_META_OFFSET_OF(DlgPreloadInfo, mResourceKey),
                GetTypeDescription<PreloadPackage::ResourceKey>());
    members.Add(sMembers[1], "mResourceSeenTimes", KV_META_OFFSET_OF(DlgPreloadInfo, mResourceSeenTimes),
                GetTypeDescription<PreloadPackage::ResourceSeenTimes>());
}

void DlgPreloadDescribeStart(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<DlgPreloadStart>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mID", KV_META_OFFSET_OF(DlgPreloadStart, mID), GetTypeDescription<DlgObjID>());
    members.Add(sMembers[1], "mOffset", KV_META_OFFSET_OF(DlgPreloadStart, mOffset),
                GetTypeDescription<StartNodeOffset>());
}

void DlgPreloadDescribeOffset(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &MetaStandardLifecycle<StartNodeOffset>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mStartNodeChain", KV_META_OFFSET_OF(StartNodeOffset, mStartNodeChain),
                GetTypeDescription<DlgObjID>());
    members.Add(sMembers[1], "fStartTimeSeconds", KV_META_OFFSET_OF(StartNodeOffset, fStartTimeSeconds),
                GetTypeDescription<float>());
    members.Add(sMembers[2], "mfMinDurationToPreload", KV_META_OFFSET_OF(StartNodeOffset, mfMinDurationToPreload),
                GetTypeDescription<float>());
}

}  // namespace

// The describe functions fill function-local static records, so each one must serve a single
// description; do not share one between two types.
MetaClassDescription* MetaTypeDescriptor<RuntimeDataDialog>::Get() {
    return MetaBuildDescription<RuntimeDataDialog>(&DlgPreloadDescribeData);
}
MetaClassDescription* MetaTypeDescriptor<DlgPreloadVector>::Get() {
    return MetaBuildDescription<DlgPreloadVector>(&DlgPreloadDescribeVector);
}
MetaClassDescription* MetaTypeDescriptor<DlgPreloadInfo>::Get() {
    return MetaBuildDescription<DlgPreloadInfo>(&DlgPreloadDescribeInfo);
}
MetaClassDescription* MetaTypeDescriptor<DlgPreloadStart>::Get() {
    return MetaBuildDescription<DlgPreloadStart>(&DlgPreloadDescribeStart);
}
MetaClassDescription* MetaTypeDescriptor<StartNodeOffset>::Get() {
    return MetaBuildDescription<StartNodeOffset>(&DlgPreloadDescribeOffset);
}
