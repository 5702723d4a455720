#include "animation/walking/WalkAnimator.h"

#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/PointerTypes.h"
#include "resource/handles/HandleObjectInfoSet.h"

AnimOrChore* WalkAnimator::GetSlot(int index) {
    AnimOrChore* slots[kSlotCount] = {&mIdleAnim, &mIdleFaceAnim, &mForwardAnim, &mEyesAnim, &mTalkingIdleAnim};
    return index >= 0 && index < kSlotCount ? slots[index] : nullptr;
}

int WalkAnimator::MetaOperation_CollectObjectInfos(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                   void* pUserData) {
    auto& animator = *static_cast<WalkAnimator*>(pObj);
    auto* infos = static_cast<HandleObjectInfoSet*>(pUserData);
    for (int i = 0; i < kSlotCount; ++i)
        if (HandleObjectInfo* info = animator.GetSlot(i)->GetHandleObjectInfo())
            infos->insert(info);
    return eMetaOp_Succeed;
}

int WalkAnimator::MetaOperation_Preload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& animator = *static_cast<WalkAnimator*>(pObj);
    const float priority = pUserData != nullptr ? *static_cast<const float*>(pUserData) : 0.0f;
    for (int i = 0; i < kSlotCount; ++i)
        animator.GetSlot(i)->Preload(priority);
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<WalkAnimator>::Get() {
    using T = WalkAnimator;
    return MetaBuildDescription<T>([](MetaClassDescription* desc) {
        static MetaMemberRecord m[10];
        static MetaOperationEntry ops[2];
        desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
        MetaAddOperation(desc, ops[0], eMetaOperation_Preload, &T::MetaOperation_Preload);
        MetaAddOperation(desc, ops[1], eMetaOperation_CollectObjectInfos, &T::MetaOperation_CollectObjectInfos);
        const auto Pointer = GetTypeDescription<Ptr<PtrBase>>();
        MetaMemberList l(desc);
        l.Add(m[0], "mpAgent", KV_META_OFFSET_OF(T, mpAgent), Pointer);
        l.Add(m[1], "mpIdleController", KV_META_OFFSET_OF(T, mpIdleController), Pointer);
        l.Add(m[2], "mpFaceIdleController", KV_META_OFFSET_OF(T, mpFaceIdleController), Pointer);
        l.Add(m[3], "mpEyeController", KV_META_OFFSET_OF(T, mpEyeController), Pointer);
        l.Add(m[4], "mpTalkController", KV_META_OFFSET_OF(T, mpTalkController), Pointer);
        l.Add(m[5], "mpForwardController", KV_META_OFFSET_OF(T, mpForwardController), Pointer);
        l.Add(m[6], "mPrevPos", KV_META_OFFSET_OF(T, mPrevPos), GetTypeDescription<Vector3>());
        l.Add(m[7], "mPrevQuat", KV_META_OFFSET_OF(T, mPrevQuat), GetTypeDescription<Quaternion>());
        l.Add(m[8], "mIdleScaleRange", KV_META_OFFSET_OF(T, mIdleScaleRange), GetTypeDescription<TRange<float>>());
        l.Add(m[9], "mIdleForceStart", KV_META_OFFSET_OF(T, mIdleForceStart), GetTypeDescription<float>());
    });
}
