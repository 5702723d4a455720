#include "animation/Animation.h"

#include "meta/ContainerDescriptions.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaDefaultOperations.h"
#include "meta/MetaOperation.h"
#include "meta/MetaSerialize.h"
#include "resource/ResourceOperations.h"

namespace {

Animation& AsAnimation(void* pObj) {
    return *static_cast<Animation*>(pObj);
}

// 11: the length in seconds.
int AnimationGetLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = AsAnimation(pObj).mLength;
    return eMetaOp_Succeed;
}

// 22: the name Symbol of the given text.
int AnimationSetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    AsAnimation(pObj).mName = Symbol(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

// 3: adding an animation to a chore comes with the chores.
int AnimationAddToChoreInst(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_NotHandled;
}

// The resolve entry: an animation is always its own concrete type here.
void ResolveAnimation(void**, MetaClassDescription**) {}

constexpr MetaLifecycleTable kAnimationLifecycle{
    &MetaStandardLifecycle<Animation>::Create,         &MetaStandardLifecycle<Animation>::Delete,
    &MetaStandardLifecycle<Animation>::Construct,      &MetaStandardLifecycle<Animation>::CopyConstruct,
    &MetaStandardLifecycle<Animation>::Destroy,        &ResolveAnimation};

void DescribeAnimation(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[7];
    static MetaOperationEntry sOps[7];
    desc->mpLifecycle = &kAnimationLifecycle;
    desc->mpExt = "anm";
    MetaAddOperation(desc, sOps[0], eMetaOperation_GetLength, &AnimationGetLength);
    MetaAddOperation(desc, sOps[1], eMetaOperation_StateCrc, &MetaOperation_StateCrc);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AddToChoreInst, &AnimationAddToChoreInst);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SetName, &AnimationSetName);
    MetaAddOperation(desc, sOps[4], eMetaOperation_Serialize, &MetaOperation_Serialize);
    MetaAddOperation(desc, sOps[5], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOps[6], eMetaOperation_RegisterEmbedded, &MetaOperation_AddEmbeddedResourceHandles);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mVersion", KV_META_OFFSET_OF(Animation, mVersion), GetTypeDescription<int>());
    members.Add(sMembers[1], "mFlags", KV_META_OFFSET_OF(Animation, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[2], "mName", KV_META_OFFSET_OF(Animation, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[3], "mLength", KV_META_OFFSET_OF(Animation, mLength), GetTypeDescription<float>());
    members.Add(sMembers[4], "mAdditiveMask", KV_META_OFFSET_OF(Animation, mAdditiveMask), GetTypeDescription<float>());
    members.Add(sMembers[5], "mValues", KV_META_OFFSET_OF(Animation, mValues),
                GetTypeDescription<DCArray<Ptr<AnimationValueInterfaceBase>>>(), kMetaMember_NotSerialized);
    members.Add(sMembers[6], "mToolProps", KV_META_OFFSET_OF(Animation, mToolProps), GetTypeDescription<ToolProps>(),
                kMetaMember_SkipStateCrc | kMetaMember_Marker20);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Animation>::Get() {
    return MetaBuildDescription<Animation>(&DescribeAnimation);
}
