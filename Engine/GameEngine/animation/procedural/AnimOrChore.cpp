/*
 * Holds either an animation or a chore behind one value, using a handle for each. The setters
 * clear both handles before filling one, and the readers ask the animation first and turn to the
 * chore after it. A lock flag records whether the value has raised the lock counts of its handles'
 * objects, so each change of handle is wrapped in Unlock and, where the lock is to persist, Lock.
 * The static operations at the top connect the reflection system to these methods, and the
 * functions at the end find such values in property sets.
 */
#include "animation/procedural/AnimOrChore.h"

#include "core/console/ConsoleBase.h"
#include "meta/reflection/descriptions/MetaDefaultOperations.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// A handle without object info is skipped, which lets Lock and Unlock treat both handles alike
// although usually one is empty.
void ChangeLock(const HandleBase& handle, int32_t delta) {
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->ModifyLockCount(delta);
}

bool HasName(const HandleBase& handle) {
    return !handle.GetObjectName().IsEmpty();
}

// Some handles yield only a default address; for those the address is built from the object name
// instead.
ResourceAddress AddressOf(const HandleBase& handle) {
    ResourceAddress address;
    handle.GetObjectAddress(&address);
    if (address == ResourceAddress())
        address = ResourceAddress(handle.GetObjectName());
    return address;
}

AnimOrChore& Self(void* pObj) {
    return *static_cast<AnimOrChore*>(pObj);
}

// Accepts an animation or chore handle as source and leaves other types to the generic conversion.
// `from` is read only once the source description has shown it to be a handle.
int AnimOrChoreConvert(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const auto* data = static_cast<const MetaConvertValueData*>(pUserData);
    if (data != nullptr && data->mpFromObj != nullptr) {
        const auto& from = *static_cast<const HandleBase*>(data->mpFromObj);
        if (data->mpFromObjDesc == GetTypeDescription<Handle<Animation>>()) {
            Self(pObj).SetAnimation(from);
            return eMetaOp_Succeed;
        }
        if (data->mpFromObjDesc == GetTypeDescription<Handle<Chore>>()) {
            Self(pObj).SetChore(from);
            return eMetaOp_Succeed;
        }
    }
    return MetaOperation_ConvertValue(pObj, pClassDesc, pMember, pUserData);
}

// The answer goes into mbEqual; the return value says only that the operation ran. A missing other
// object counts as unequal.
int AnimOrChoreAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    data->mbEqual = data->mpOther != nullptr && Self(pObj) == *static_cast<const AnimOrChore*>(data->mpOther);
    return eMetaOp_Succeed;
}

int AnimOrChoreFromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        Self(pObj).SetFromText(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

// Forwards the operation to whichever handle has a name, loaded or not, the animation first. A
// value with no name has nothing to load and reports success.
int AnimOrChoreLoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    AnimOrChore& value = Self(pObj);
    HandleBase* handle = nullptr;
    MetaClassDescription* type = nullptr;
    if (HasName(value.mhAnim)) {
        handle = &value.mhAnim;
        type = GetTypeDescription<Handle<Animation>>();
    } else if (HasName(value.mhChore)) {
        handle = &value.mhChore;
        type = GetTypeDescription<Handle<Chore>>();
    } else {
        return eMetaOp_Succeed;
    }
    // The object passed is the handle itself, so the type must be the handle's description, not
    // that of the animation or chore.
    const int result = Meta_RunOperation(eMetaOperation_LoadDependants, handle, type, nullptr, pUserData);
    if (result == eMetaOp_Fail) {
        // The console names the resource by its text; a handle's own name operation gives
        // the Symbol's number.
        const HandleObjectInfo* info = handle->GetHandleObjectInfo();
        String name = info != nullptr ? info->GetObjectNameText() : String();
        if (name.empty())
            Meta_RunOperation(eMetaOperation_GetName, handle, type, nullptr, &name);
        if (!name.empty())
            ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
    }
    return result;
}

int AnimOrChorePreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    const float priority = pUserData != nullptr ? *static_cast<const float*>(pUserData) : 0.0f;
    return Self(pObj).Preload(priority) ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DescribeAnimOrChore(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    // The array size has to match the number of operations added below.
    static MetaOperationEntry sOps[5];
    desc->mpLifecycle = &MetaStandardLifecycle<AnimOrChore>::kTable;
    desc->AddFlags(kMetaClass_Marker4);
    MetaAddOperation(desc, sOps[0], eMetaOperation_ConvertValue, &AnimOrChoreConvert);
    MetaAddOperation(desc, sOps[1], eMetaOperation_FromString, &AnimOrChoreFromString);
    MetaAddOperation(desc, sOps[2], eMetaOperation_AreEqual, &AnimOrChoreAreEqual);
    MetaAddOperation(desc, sOps[3], eMetaOperation_LoadDependants, &AnimOrChoreLoadDependants);
    MetaAddOperation(desc, sOps[4], eMetaOperation_Preload, &AnimOrChorePreload);
    // mbLocked is not described, so the reflection system sees the two handles but not the lock.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mhAnim", KV_META_OFFSET_OF(AnimOrChore, mhAnim), GetTypeDescription<Handle<Animation>>());
    members.Add(sMembers[1], "mhChore", KV_META_OFFSET_OF(AnimOrChore, mhChore), GetTypeDescription<Handle<Chore>>());
}

}  // namespace

// A copy of a locked value raises the counts again, so each of the two can later release its own
// share.
AnimOrChore::AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {
    if (other.mbLocked)
        Lock();
}

AnimOrChore& AnimOrChore::operator=(const AnimOrChore& other) {
    // Without this test a locked value assigned to itself would lose its lock: Unlock would clear
    // the very flag that is read from `other` afterwards.
    if (this == &other)
        return *this;
    // Must run while the old handles are still in place, so that the counts drop on the objects
    // they were raised on. Afterwards the value takes over the lock state of `other`, not its own
    // earlier one.
    Unlock();
    mhAnim = other.mhAnim;
    mhChore = other.mhChore;
    if (other.mbLocked)
        Lock();
    return *this;
}

// Leaves the value unlocked as well as empty; SetAnimation and SetChore, by contrast, restore the
// lock.
void AnimOrChore::Clear() {
    Unlock();
    mhAnim.Clear();
    mhChore.Clear();
}

// The flag makes repeated calls harmless: two calls to Lock raise each count by one, and a single
// Unlock takes it back. Between the two the handles must not be replaced directly.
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

bool AnimOrChore::IsValid() const {
    return mhAnim.GetHandleObjectPointer() != nullptr || mhChore.GetHandleObjectPointer() != nullptr;
}

bool AnimOrChore::IsUnavailable() const {
    if (mhAnim.GetHandleObjectPointer() != nullptr)
        return false;
    return HandleBase::IsUnavailable(mhChore);
}

// Goes by names, not by loaded objects, so it can answer before anything is loaded. GetObject and
// GetObjectType go by loaded objects and may therefore pick the other handle.
Symbol AnimOrChore::GetObjectName() const {
    if (HasName(mhAnim))
        return mhAnim.GetObjectName();
    if (HasName(mhChore))
        return mhChore.GetObjectName();
    return Symbol();
}

ResourceAddress AnimOrChore::GetObjectAddress() const {
    if (HasName(mhAnim))
        return AddressOf(mhAnim);
    if (HasName(mhChore))
        return AddressOf(mhChore);
    return ResourceAddress();
}

Animation* AnimOrChore::GetAnimation() const {
    return mhAnim.GetObject();
}

// Gives null while an animation is loaded, even if the chore handle is set, so that GetAnimation
// and GetChore agree on which one is in use.
Chore* AnimOrChore::GetChore() const {
    return mhAnim.GetHandleObjectPointer() != nullptr ? nullptr : mhChore.GetObject();
}

// Zero when neither handle yields an object, which a caller cannot tell from a resource of length
// zero.
float AnimOrChore::GetLength() const {
    if (const Animation* animation = mhAnim.GetObject())
        return animation->mLength;
    if (const Chore* chore = mhChore.GetObject())
        return chore->mLength;
    return 0.0f;
}

void* AnimOrChore::GetObject() const {
    if (void* animation = mhAnim.GetHandleObjectPointer())
        return animation;
    return mhChore.GetHandleObjectPointer();
}

// Answers Chore also when nothing is loaded, so the type means something only when GetObject
// returns a pointer.
MetaClassDescription* AnimOrChore::GetObjectType() const {
    return mhAnim.GetHandleObjectPointer() != nullptr ? GetTypeDescription<Animation>() : GetTypeDescription<Chore>();
}

HandleObjectInfo* AnimOrChore::GetHandleObjectInfo() const {
    if (mhAnim.GetHandleObjectPointer() != nullptr)
        return mhAnim.GetHandleObjectInfo();
    return mhChore.GetHandleObjectInfo();
}

// The handle's type is not checked here: the caller must pass one that refers to an animation, as
// AnimOrChoreConvert ensures by comparing descriptions.
void AnimOrChore::SetAnimation(const HandleBase& handle) {
    // A locked value moves its lock along, so that the flag stays true to what it holds.
    const bool locked = mbLocked;
    Unlock();
    mhChore.Clear();
    mhAnim.Clear();
    mhAnim.SetObject(handle.GetHandleObjectInfo());
    if (locked)
        Lock();
}

void AnimOrChore::SetChore(const HandleBase& handle) {
    const bool locked = mbLocked;
    Unlock();
    mhAnim.Clear();
    mhChore.Clear();
    mhChore.SetObject(handle.GetHandleObjectInfo());
    if (locked)
        Lock();
}

// Clears first, so a null type, an address that gives no named object, or a type other than chore
// or animation all leave the value empty and unlocked.
void AnimOrChore::SetFromAddress(const ResourceAddress& address, MetaClassDescription* type) {
    Clear();
    if (type == nullptr)
        return;
    // An untyped handle resolves the address, and its object info is then shared with the member
    // that fits the type.
    HandleBase handle;
    handle.SetObject(address, type);
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetObjectName().IsEmpty())
        return;
    if (type == GetTypeDescription<Chore>())
        mhChore.SetObject(handle.GetHandleObjectInfo());
    else if (type == GetTypeDescription<Animation>())
        mhAnim.SetObject(handle.GetHandleObjectInfo());
}

// The extension alone decides between animation and chore. Text without one passes a null type,
// which empties the value.
void AnimOrChore::SetFromText(const String& text) {
    const String extension = ResourceAddressString(text).GetResource().GetExtension();
    SetFromAddress(ResourceAddress(text),
                   extension.empty() ? nullptr : MetaClassDescription::FindByExtension(extension.c_str()));
}

bool AnimOrChore::Preload(float) const {
    HandleObjectInfo* anim = mhAnim.GetHandleObjectInfo();
    // The animation is chosen if it is in memory, or if its load has not failed and its resource
    // exists. One marked as failed and not in memory gives way to the chore.
    const bool animExists = anim != nullptr &&
                            (anim->PeekHandleObject() != nullptr || anim->IsLoaded() ||
                             (!anim->HasFlags(eHandleLoadFailed) && anim->ResourceExists()));
    HandleObjectInfo* info = animExists ? anim : mhChore.GetHandleObjectInfo();
    // With no object info on the chosen handle there is nothing to preload, and the result is
    // false.
    return info != nullptr && info->Preload();
}

AnimOrChore* GetAnimOrChore(PropertyValue& value) {
    return static_cast<AnimOrChore*>(value.GetDataAs(GetTypeDescription<AnimOrChore>()));
}

// Looks in the set itself, then through its parents depth first in list order, so the set's own
// key hides an inherited one.
AnimOrChore* FindAnimOrChoreKey(PropertySet& set, const Symbol& key, bool searchParents) {
    PropertySet::KeyInfo* info = nullptr;
    set.FindKeyInfo(key, &info, nullptr, 0);  // this set's own key; nothing is made local
    // A key found here ends the search in this set, even when its value yields no AnimOrChore; its
    // parents are then not consulted.
    if (info != nullptr)
        return GetAnimOrChore(info->mValue);
    if (!searchParents)
        return nullptr;
    for (const PropertySet::ParentInfo& parent : set.GetParentList())
        if (PropertySet* parentSet = parent.mhParent.GetObject())
            if (AnimOrChore* found = FindAnimOrChoreKey(*parentSet, key, true))
                return found;
    return nullptr;
}

MetaClassDescription* MetaTypeDescriptor<AnimOrChore>::Get() {
    return MetaBuildDescription<AnimOrChore>(&DescribeAnimOrChore);
}
