#include "animation/procedural/AnimOrChore.h"

#include "meta/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"

namespace {

void ChangeLock(const HandleBase& handle, int32_t delta) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->ModifyLockCount(delta);
}

int AnimOrChoreAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    data->mbEqual = *static_cast<const AnimOrChore*>(pObj) == *static_cast<const AnimOrChore*>(data->mpOther);
    return eMetaOp_Succeed;
}

void DescribeAnimOrChore(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sEqual;
    desc->mpLifecycle = &MetaStandardLifecycle<AnimOrChore>::kTable;
    MetaAddOperation(desc, sEqual, eMetaOperation_AreEqual, &AnimOrChoreAreEqual);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mhAnim", KV_META_OFFSET_OF(AnimOrChore, mhAnim), GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[1], "mhChore", KV_META_OFFSET_OF(AnimOrChore, mhChore), GetTypeDescription<Handle<Chore>>());
}

}  // namespace

AnimOrChore::AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {
    if (other.mbLocked)
        Lock();
}

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other) {
    if (this == &other)
        return *this;
    Unlock();
    mhAnim = other.mhAnim;
    mhChore = other.mhChore;
    if (other.mbLocked)
        Lock();
    return *this;
}

void AnimOrChore::Lock() {
    if (mbLocked)
        return;
    ChangeLock(mhAnim, 1);
    ChangeLock(mhChore, 1);
    mbLocked = true;
}

void AnimOrChore::Unlock() {
    if (!mbLocked)
        return;
    ChangeLock(mhAnim, -1);
    ChangeLock(mhChore, -1);
    mbLocked = false;
}

HandleObjectInfo* AnimOrChore::GetHandleObjectInfo() const {
    if (mhAnim.GetHandleObjectPointer() != nullptr)
        return mhAnim.GetHandleObjectInfo();
    return mhChore.GetHandleObjectInfo();
}

bool AnimOrChore::Preload(float) const {
    HandleObjectInfo* anim = mhAnim.GetHandleObjectInfo();
    const bool animExists = anim != nullptr &&
                            (anim->mpObject != nullptr || anim->IsLoaded() ||
                             (!anim->HasFlags(eHandleLoadFailed) && anim->ResourceExists()));
    HandleObjectInfo* info = animExists ? anim : mhChore.GetHandleObjectInfo();
    return info != nullptr && info->Preload();
}

MetaClassDescription* MetaTypeDescriptor<AnimOrChore>::Get() {
    return MetaBuildDescription<AnimOrChore>(&DescribeAnimOrChore);
}
