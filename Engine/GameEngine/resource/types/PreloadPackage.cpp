#include "resource/types/PreloadPackage.h"

#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "resource/handles/ResourceOperations.h"

namespace {

using PreloadPackage::ResourceKey;
using PreloadPackage::RuntimeDataScene;

void DescribeResourceKey(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<ResourceKey>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResourceName", KV_META_OFFSET_OF(ResourceKey, mResourceName),
                GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mMetaClassDescriptionCrc", KV_META_OFFSET_OF(ResourceKey, mMetaClassDescriptionCrc),
                GetTypeDescription<uint64_t>());
}

// 22: the name text.
int SetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    static_cast<RuntimeDataScene*>(pObj)->mName = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// 72: the default registration; on success the record is remembered.
int Register(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataScene*>(pObj)->mpHandleInfo = static_cast<HandleObjectInfo*>(pUserData);
    return result;
}

// 73: the default unregistration; on success the record is forgotten.
int Unregister(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_RemoveEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        static_cast<RuntimeDataScene*>(pObj)->mpHandleInfo = nullptr;
    return result;
}

void DescribeRuntimeDataScene(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &MetaStandardLifecycle<RuntimeDataScene>::kTable;
    desc->mpExt = "preloadpackagerts";
    MetaAddOperation(desc, sOps[0], eMetaOperation_SetName, &SetName);
    MetaAddOperation(desc, sOps[1], eMetaOperation_RegisterEmbedded, &Register);
    MetaAddOperation(desc, sOps[2], eMetaOperation_UnregisterEmbedded, &Unregister);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mResources", KV_META_OFFSET_OF(RuntimeDataScene, mResources),
                GetTypeDescription<DCArray<ResourceKey>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ResourceKey>::Get() {
    return MetaBuildDescription<ResourceKey>(&DescribeResourceKey);
}
MetaClassDescription* MetaTypeDescriptor<RuntimeDataScene>::Get() {
    return MetaBuildDescription<RuntimeDataScene>(&DescribeRuntimeDataScene);
}
