/*
 * Keeps a set of property overrides that falls back to a parent set for keys it does not hold
 * itself. The override set is created on first need and linked to the parent handle, which is
 * remembered even while no set exists. Typed getters and setters go through GetValue, SetValue and
 * GetReference, which differ in what they do about a missing key. Storing writes a marker, flags
 * and, if there are own keys, the set without its parent link; SerializeFinish restores that link
 * after a read.
 */
#include "acting/props/ActingOverridablePropOwner.h"

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// These texts identify the values inside property sets, stored ones included, so a changed
// spelling no longer finds existing data.
const Symbol kKeyPriority("Priority");
const Symbol kKeyFadeTime("Fade Time");
const Symbol kKeyPreDelay("Pre-Delay");
const Symbol kKeyPostDelay("Post-Delay");
const Symbol kKeyBlending("Blending");
const Symbol kKeyScaleRange("Scale Range");
const Symbol kKeyContributionRange("Contribution Range");
const Symbol kKeyResourceGroups("Resource Groups");
const Symbol kKeyStartOffsetRange("Act Tuning Play Anim Or Chore- Start Offset Range");
const Symbol kKeyTimeBetweenActionsMultiplier(
    "Act Tuning Play Anim Or Chore- Intensity- Time Between Actions Multiplier Range");
const Symbol kKeyScaleMultiplier("Act Tuning Play Anim Or Chore- Intensity- Scale Multiplier Range");
const Symbol kKeyContributionMultiplier("Act Tuning Play Anim Or Chore- Intensity- Contribution Multiplier Range");

// Tells only whether the handle refers to anything. CopyOverridesTo also calls GetObject() where
// it needs the object itself.
bool IsEmptyHandle(const HandleBase& handle) { return handle.GetHandleObjectInfo() == nullptr; }

// Adds `parent` to `set` unless it is empty or already among the set's ancestors.
void LinkParent(PropertySet& set, const Handle<PropertySet>& parent) {
    if (!IsEmptyHandle(parent) && !set.HasParent(parent, true))
        set.AddParent(parent, false, true, false, false);
}

void DescribeActingOwner(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[1];
    static MetaOperationEntry sOperations[2];
    // Abstract: nothing creates, constructs or copies one generically.
    static constexpr MetaLifecycleTable kAbstract{};
    desc->mpLifecycle = &kAbstract;
    MetaMemberList members(desc);
    // Only the flags take part in the member walk. The override set is optional and held by
    // pointer, so MetaOperation_Serialize handles it separately.
    members.Add(sMembers[0], "mSerializationFlags", KV_META_OFFSET_OF(ActingOverridablePropOwner, mSerializationFlags),
                GetTypeDescription<Flags>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &ActingOverridablePropOwner::MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish,
                     &ActingOverridablePropOwner::MetaOperation_SerializeFinish);
}

}  // namespace

// The copy shares the parent but gets its own override set, and only if the source has one. The
// serialization flags start fresh, since each Serialize works them out again.
ActingOverridablePropOwner::ActingOverridablePropOwner(const ActingOverridablePropOwner& other)
    : WeakPointerID(other), mhParentProps(other.mhParentProps) {
    CopyOwnKeysFrom(other);
}

// Without the self-assignment check the keys would be destroyed before they could be copied. The
// WeakPointerID base is left untouched.
ActingOverridablePropOwner& ActingOverridablePropOwner::operator=(const ActingOverridablePropOwner& other) {
    if (this == &other)
        return *this;
    DestroyOverrideProps();
    mhParentProps = other.mhParentProps;
    mSerializationFlags = Flags();
    CopyOwnKeysFrom(other);
    return *this;
}

ActingOverridablePropOwner::~ActingOverridablePropOwner() { DestroyOverrideProps(); }

// mhParentProps must already hold the new parent, because EnsureOverrideProps links the set to it.
void ActingOverridablePropOwner::CopyOwnKeysFrom(const ActingOverridablePropOwner& other) {
    if (!other.mpOverrideProps)
        return;
    EnsureOverrideProps(true);
    mpOverrideProps->ImportFrom(*other.mpOverrideProps, false, false, Handle<PropertySet>(), true);
}

void ActingOverridablePropOwner::DestroyOverrideProps() {
    PropertySet* set = mpOverrideProps.Get();
    // The pointer is emptied before the delete, so the Ptr never has to let go of a set that is
    // already gone. With no set, the delete of null does nothing.
    mpOverrideProps = Ptr<PropertySet>();
    delete set;
}

// Can be called repeatedly: an existing set is kept, and LinkParent skips a parent that is already
// there. Pass false while reading, when the stored keys go in before the parent is linked.
void ActingOverridablePropOwner::EnsureOverrideProps(bool linkParent) {
    if (!mpOverrideProps)
        mpOverrideProps = Ptr<PropertySet>(new PropertySet());
    if (linkParent)
        LinkParent(*mpOverrideProps, mhParentProps);
}

// The old links are released first, so the former parent stops supplying values. Without a set
// only the handle is stored, and the link is made when EnsureOverrideProps creates the set.
void ActingOverridablePropOwner::SetParentProps(const Handle<PropertySet>& parent) {
    if (mpOverrideProps)
        mpOverrideProps->ReleaseParentHooks(0);
    mhParentProps = parent;
    if (mpOverrideProps)
        LinkParent(*mpOverrideProps, parent);
}

// Creates the set if needed, so this is not a plain read. Resources in a palette's list use this
// handle as their parent.
Handle<PropertySet> ActingOverridablePropOwner::GetOverridePropsHandle() {
    EnsureOverrideProps(true);
    return mpOverrideProps->GetHandle();
}

PropertySet* ActingOverridablePropOwner::GetOverrideProps() {
    EnsureOverrideProps(true);
    return mpOverrideProps.Get();
}

// The parent to keep is collected first, because the steps after it clear, unhook or destroy the
// target's set. `target` must be another object, since its keys are cleared before the import. A
// source without a set removes the target's set as well.
void ActingOverridablePropOwner::CopyOverridesTo(ActingOverridablePropOwner& target,
                                                 const Handle<PropertySet>& newParent) const {
    // The parent the target keeps: the new one when it can be had, else what it had.
    Set<Handle<PropertySet>> kept;
    if (!IsEmptyHandle(newParent) && newParent.GetObject() != nullptr)
        kept.insert(newParent);
    else if (target.mpOverrideProps)
        target.mpOverrideProps->GetParents(kept, false);
    else if (!IsEmptyHandle(target.mhParentProps))
        kept.insert(target.mhParentProps);

    if (mpOverrideProps) {
        target.EnsureOverrideProps(true);
        target.mpOverrideProps->Clear(0);
        target.mpOverrideProps->ImportFrom(*mpOverrideProps, false, false, Handle<PropertySet>(), true);
        target.mpOverrideProps->ReleaseParentHooks(0);
    } else {
        target.DestroyOverrideProps();
    }
    // The target is relinked only when exactly one parent was collected. With none, or with two or
    // more, it ends up without a parent.
    target.mhParentProps = Handle<PropertySet>();
    if (kept.size() == 1)
        target.SetParentProps(*kept.begin());
}

void ActingOverridablePropOwner::CopyOverridesFrom(const ActingOverridablePropOwner& source) {
    source.CopyOverridesTo(*this, Handle<PropertySet>());
}

// SetValue writes only to keys it can find, so these have to exist before the setters take effect.
// Once they do, GetValue reads them and its fallback values, such as kDefaultPriority, no longer
// apply.
void ActingOverridablePropOwner::CreateDefaultProperties() {
    EnsureOverrideProps(true);
    PropertySet& set = *mpOverrideProps;
    MetaClassDescription* range = GetTypeDescription<TRange<float>>();
    set.CreateKeyValue(kKeyPriority, GetTypeDescription<int32_t>());
    set.CreateKeyValue(kKeyFadeTime, GetTypeDescription<float>());
    set.CreateKeyValue(kKeyPreDelay, GetTypeDescription<float>());
    set.CreateKeyValue(kKeyPostDelay, GetTypeDescription<float>());
    set.CreateKeyValue(kKeyScaleRange, range);
    set.CreateKeyValue(kKeyBlending, GetTypeDescription<EnumeTangentModes>());
    set.CreateKeyValue(kKeyContributionRange, range);
    set.CreateKeyValue(kKeyResourceGroups, GetTypeDescription<ResourceGroups>());
    set.CreateKeyValue(kKeyStartOffsetRange, range);
    set.CreateKeyValue(kKeyTimeBetweenActionsMultiplier, range);
    set.CreateKeyValue(kKeyContributionMultiplier, range);
    set.CreateKeyValue(kKeyScaleMultiplier, range);
}

// Looks in the own set and then up the parent chain, and returns a copy. A missing key yields
// `absent` without being created, so GetPriority gives kDefaultPriority when neither the set nor
// its ancestors hold "Priority".
template <class T>
T ActingOverridablePropOwner::GetValue(const Symbol& key, const T& absent) {
    EnsureOverrideProps(true);
    const T* value = mpOverrideProps->GetKeyValue<T>(key, true);
    return value != nullptr ? *value : absent;
}

// A key that FindKeyInfo does not find leaves `info` null, and the value is dropped without any
// sign to the caller.
template <class T>
void ActingOverridablePropOwner::SetValue(const Symbol& key, const T& value) {
    EnsureOverrideProps(true);
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    mpOverrideProps->FindKeyInfo(key, &info, &owner, PropertySet::eFindForWriting);
    if (info != nullptr)
        info->SetValue(owner, &value, GetTypeDescription<T>());
}

// Returns a reference into a property set, so it must not be kept past changes to the key, the set
// or its parent. Unlike GetValue, it creates a key missing from the whole chain. A mere read can
// thus give an owner its first own key, after which the next write stores the set instead of
// setting kNoOwnKeys.
template <class T>
const T& ActingOverridablePropOwner::GetReference(const Symbol& key) {
    EnsureOverrideProps(true);
    if (!mpOverrideProps->HasKey(key, true))
        mpOverrideProps->CreateKeyValue(key, GetTypeDescription<T>());
    if (const T* value = mpOverrideProps->GetKeyValue<T>(key, true))
        return *value;
    // The chain holds the key with another type: a default value stands in for it.
    static const T sAbsent{};
    return sAbsent;
}

int32_t ActingOverridablePropOwner::GetPriority() { return GetValue<int32_t>(kKeyPriority, kDefaultPriority); }
void ActingOverridablePropOwner::SetPriority(int32_t priority) { SetValue(kKeyPriority, priority); }
float ActingOverridablePropOwner::GetFadeTime() { return GetValue<float>(kKeyFadeTime, kDefaultFadeTime); }
void ActingOverridablePropOwner::SetFadeTime(float seconds) { SetValue(kKeyFadeTime, seconds); }
float ActingOverridablePropOwner::GetPreDelay() { return GetValue<float>(kKeyPreDelay, kDefaultDelay); }
void ActingOverridablePropOwner::SetPreDelay(float seconds) { SetValue(kKeyPreDelay, seconds); }
float ActingOverridablePropOwner::GetPostDelay() { return GetValue<float>(kKeyPostDelay, kDefaultDelay); }
void ActingOverridablePropOwner::SetPostDelay(float seconds) { SetValue(kKeyPostDelay, seconds); }

// The fallback has to be wrapped in the enum class, since GetValue compares and returns whole
// values of the key's type.
EnumeTangentModes ActingOverridablePropOwner::GetBlending() {
    EnumeTangentModes absent;
    absent.mVal = kDefaultBlending;
    return GetValue<EnumeTangentModes>(kKeyBlending, absent);
}
void ActingOverridablePropOwner::SetBlending(const EnumeTangentModes& blending) { SetValue(kKeyBlending, blending); }

const TRange<float>& ActingOverridablePropOwner::GetScaleRange() { return GetReference<TRange<float>>(kKeyScaleRange); }
const TRange<float>& ActingOverridablePropOwner::GetContributionRange() {
    return GetReference<TRange<float>>(kKeyContributionRange);
}
const ResourceGroups& ActingOverridablePropOwner::GetResourceGroups() {
    return GetReference<ResourceGroups>(kKeyResourceGroups);
}
const TRange<float>& ActingOverridablePropOwner::GetStartOffsetRange() {
    return GetReference<TRange<float>>(kKeyStartOffsetRange);
}
const TRange<float>& ActingOverridablePropOwner::GetTimeBetweenActionsMultiplierRange() {
    return GetReference<TRange<float>>(kKeyTimeBetweenActionsMultiplier);
}
const TRange<float>& ActingOverridablePropOwner::GetScaleMultiplierRange() {
    return GetReference<TRange<float>>(kKeyScaleMultiplier);
}
const TRange<float>& ActingOverridablePropOwner::GetContributionMultiplierRange() {
    return GetReference<TRange<float>>(kKeyContributionMultiplier);
}

// Like the other setters, this needs an existing key, made by CreateDefaultProperties, by the
// matching getter or present in a parent.
void ActingOverridablePropOwner::SetScaleRange(const TRange<float>& range) { SetValue(kKeyScaleRange, range); }
void ActingOverridablePropOwner::SetContributionRange(const TRange<float>& range) {
    SetValue(kKeyContributionRange, range);
}
void ActingOverridablePropOwner::SetResourceGroups(const ResourceGroups& groups) {
    SetValue(kKeyResourceGroups, groups);
}
void ActingOverridablePropOwner::SetStartOffsetRange(const TRange<float>& range) {
    SetValue(kKeyStartOffsetRange, range);
}
void ActingOverridablePropOwner::SetTimeBetweenActionsMultiplierRange(const TRange<float>& range) {
    SetValue(kKeyTimeBetweenActionsMultiplier, range);
}
void ActingOverridablePropOwner::SetScaleMultiplierRange(const TRange<float>& range) {
    SetValue(kKeyScaleMultiplier, range);
}
void ActingOverridablePropOwner::SetContributionMultiplierRange(const TRange<float>& range) {
    SetValue(kKeyContributionMultiplier, range);
}

int ActingOverridablePropOwner::MetaOperation_Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                        void* pUserData) {
    auto& owner = *static_cast<ActingOverridablePropOwner*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    MetaClassDescription* ownerType = GetTypeDescription<ActingOverridablePropOwner>();
    const uint64_t start = stream->GetPos();
    // Worked out afresh from the current state for a write; on a read the member walk replaces it
    // with the stored flags.
    owner.mSerializationFlags = Flags();
    if (!owner.mpOverrideProps || owner.mpOverrideProps->GetNumKeys(false) == 0)
        owner.mSerializationFlags.Set(kNoOwnKeys);

    uint32_t marker = kSerializationMarker;
    const bool markerMoved = stream->SerializeUInt32(&marker);
    const bool hasMarker = markerMoved && marker == kSerializationMarker;
    // A write leaves the marker unchanged and so takes this branch once it has gone out. On a
    // read, a different value means the bytes belong to the set itself, and the position is moved
    // back to read them again.
    if (hasMarker) {
        // The global function walks the members. Running the operation through this type's
        // description would lead back here, as DescribeActingOwner registers this method.
        const int members = ::MetaOperation_Serialize(pObj, ownerType, nullptr, stream);
        if (members != eMetaOp_Succeed)
            return members;
    } else if (stream->IsReading()) {
        // Data from before the marker: the set starts where the marker would be.
        stream->SetPos(start);
    }
    // Nothing follows the flags in this case. On a read, a set the owner already has is left as it
    // is.
    if (hasMarker && owner.mSerializationFlags.Test(kNoOwnKeys))
        return eMetaOp_Succeed;

    // The set is read and written without its parent link. On a write, a clear kNoOwnKeys means
    // that the set exists.
    if (stream->IsReading())
        owner.EnsureOverrideProps(false);
    else
        owner.mpOverrideProps->ReleaseParentHooks(0);
    MetaClassDescription* setType = GetTypeDescription<PropertySet>();
    const int set = Meta_RunOperation(eMetaOperation_Serialize, owner.mpOverrideProps.Get(), setType, nullptr, stream);
    // Puts back the link released above, before the result is looked at, so a failed write does
    // not leave the owner without its parent.
    if (stream->IsWriting())
        owner.SetParentProps(owner.mhParentProps);
    return markerMoved && set == eMetaOp_Succeed ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ActingOverridablePropOwner::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                              void* pUserData) {
    auto& owner = *static_cast<ActingOverridablePropOwner*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // The read left the set unlinked, so the parent is hooked up here. An owner stored without
    // keys gets an empty set if it has none.
    if (stream->IsReading())
        owner.EnsureOverrideProps(true);
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<ActingOverridablePropOwner>::Get() {
    return MetaBuildDescription<ActingOverridablePropOwner>(&DescribeActingOwner);
}
