#include "animation/skeletal/SkeletonInstance.h"

#include "meta/ContainerDescriptions.h"
#include "meta/MetaOperation.h"
#include "meta/PointerTypes.h"
#include "resource/handles/HandleObjectInfoSet.h"

SklNodeData::SklNodeData() {
    mNode.ModifyRefCount(1);  // the record's own reference: outside releases never delete the node
}

SklNodeData& SklNodeData::operator=(const SklNodeData& other) {
    mAnimRot = other.mAnimRot;
    mAnimPos = other.mAnimPos;
    mRestXform = other.mRestXform;
    mTranslationScale = other.mTranslationScale;
    mTranslationCorrection = other.mTranslationCorrection;
    return *this;
}

SklNodeData::~SklNodeData() {
    mNode.RemoveAllObjData();
}

int SkeletonInstance::MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                       void* pUserData) {
    const auto& instance = *static_cast<const SkeletonInstance*>(pObj);
    if (HandleObjectInfo* info = instance.mhSkeleton.GetHandleObjectInfo())
        static_cast<HandleObjectInfoSet*>(pUserData)->insert(info);
    return eMetaOp_Succeed;
}

int SkeletonInstance::MetaOperation_Preload(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<SklNodeData>::Get() {
    return MetaBuildDescription<SklNodeData>([](MetaClassDescription* desc) {
        static MetaMemberRecord sNode;
        desc->mpLifecycle = &MetaStandardLifecycle<SklNodeData>::kTable;
        MetaMemberList members(desc);
        members.Add(sNode, "mNode", KV_META_OFFSET_OF(SklNodeData, mNode), GetTypeDescription<Node>());
    });
}

MetaClassDescription* MetaTypeDescriptor<SkeletonInstance>::Get() {
    using T = SkeletonInstance;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[3];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;  // deletes through the virtual destructor
        MetaAddOperation(desc, ops[0], eMetaOperation_Preload, &T::MetaOperation_Preload);
        MetaAddOperation(desc, ops[1], eMetaOperation_CollectObjectInfos, &T::MetaOperation_CollectObjectInfos);
        MetaMemberList l(desc);
        l.Add(m[0], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
        l.Add(m[1], "mhSkeleton", KV_META_OFFSET_OF(T, mhSkeleton), GetTypeDescription<HandleLock<Skeleton>>());
        l.Add(m[2], "mNodes", KV_META_OFFSET_OF(T, mNodes), GetTypeDescription<DCArray<SklNodeData>>());
    });
}
