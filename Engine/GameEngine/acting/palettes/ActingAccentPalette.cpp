/*
 * Implements the accent palette: its defaults, its copying, its type description and the way it is
 * stored. The palette owns its resources through a pointer array, and the shared
 * ActingResourceList functions do the work on that array. Loading goes through the plain members
 * first, then the resource list, and a separate finishing operation handles the overrides and the
 * resources afterwards. The description registered here is what routes those operations to the
 * class.
 */
#include "acting/palettes/ActingAccentPalette.h"

#include "acting/palettes/ActingResourceList.h"
#include "acting/props/ActingEnumDescription.h"
#include "acting/props/ActingPreferences.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Names and numbers are paired by position, so both arrays must keep the same length and order;
// talking is 2.
constexpr const char* kAccentActiveDuringNames[] = {"always", "talking", "listening"};
constexpr int32_t kAccentActiveDuringNumbers[] = {1, 2, 3};

// Replaces a pointer and its class with those of the most derived object, by virtual calls. The
// class is asked for through the local pointer, so overwriting the caller's pointer does not
// disturb it. A null object leaves both arguments unchanged.
void ResolveAccentPalette(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* palette = static_cast<ActingAccentPalette*>(*ppObj);
    if (palette == nullptr)
        return;
    *ppClassDesc = palette->GetMetaClassDescription();
    *ppObj = palette->GetMostDerivedObject();
}

void DescribeAccentPalette(MetaClassDescription* desc) {
    using T = ActingAccentPalette;
    static MetaMemberRecord sMembers[10];
    static MetaOperationEntry sOperations[3];
    // The standard lifecycle functions with this class's own resolver in the last slot.
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct,
                                                   &MetaStandardLifecycle<T>::CopyConstruct,
                                                   &MetaStandardLifecycle<T>::Destroy, &ResolveAccentPalette};
    desc->mpLifecycle = &kLifecycle;
    MetaClassDescription* range = GetTypeDescription<TRange<float>>();
    // The order of these calls follows the stored layout given in the header, so moving one would
    // change how existing data is read. The array holds exactly ten records; a new member needs a
    // larger array as well.
    MetaMemberList m(desc);
    m.Add(sMembers[0], "Baseclass_ActingOverridablePropOwner", MetaBaseClassOffset<T, ActingOverridablePropOwner>(),
          GetTypeDescription<ActingOverridablePropOwner>(), kMetaMember_BaseClass);
    m.Add(sMembers[1], "Baseclass_UID::Owner", MetaBaseClassOffset<T, UID::Owner>(), GetTypeDescription<UID::Owner>(),
          kMetaMember_BaseClass);
    m.Add(sMembers[2], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>(), kMetaMember_Marker20);
    m.Add(sMembers[3], "mActiveDuring", KV_META_OFFSET_OF(T, mActiveDuring), GetTypeDescription<T::EnumActiveDuring>());
    m.Add(sMembers[4], "mStartOffsetRange", KV_META_OFFSET_OF(T, mStartOffsetRange), range);
    m.Add(sMembers[5], "mValidIntensityRange", KV_META_OFFSET_OF(T, mValidIntensityRange), range);
    m.Add(sMembers[6], "mRandomChance", KV_META_OFFSET_OF(T, mRandomChance), GetTypeDescription<float>());
    // Described but kept out of the member walk: the resources are written separately by
    // MetaOperation_Serialize, with their count.
    m.Add(sMembers[7], "mResourcePtrs", KV_META_OFFSET_OF(T, mResourcePtrs),
          GetTypeDescription<DCArray<ActingResource*>>(), kMetaMember_Marker20 | kMetaMember_NotSerialized);
    m.Add(sMembers[8], "mGroupMembershipUID", KV_META_OFFSET_OF(T, mGroupMembershipUID), GetTypeDescription<int>(),
          kMetaMember_Marker20);
    m.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>(), kMetaMember_Marker20);
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &T::MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &T::MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_LoadDependants, &T::MetaOperation_LoadDependants);
}

}  // namespace

ActingAccentPalette::ActingAccentPalette() { SetDefaults(); }

// The group is set after the defaults. SetDefaults does not touch it, so the default constructor
// leaves it at -1.
ActingAccentPalette::ActingAccentPalette(int32_t groupID) {
    SetDefaults();
    mGroupMembershipUID = groupID;
}

// The resource array is deliberately absent from the initializers, since copying the pointers
// would give two palettes the same resources to release. The identifier base is copied as it is,
// whereas CopyFrom draws a new identifier.
ActingAccentPalette::ActingAccentPalette(const ActingAccentPalette& other)
    : ActingResourceOwner(other),
      UID::Owner(other),
      mName(other.mName),
      mStartOffsetRange(other.mStartOffsetRange),
      mValidIntensityRange(other.mValidIntensityRange),
      mRandomChance(other.mRandomChance),
      mActiveDuring(other.mActiveDuring),
      mGroupMembershipUID(other.mGroupMembershipUID),
      mFlags(other.mFlags) {
    ActingResourceList::CloneInto(mResourcePtrs, other.mResourcePtrs);
    // The clones must hang under this copy's overrides, not those of the palette they were cloned
    // from.
    for (ActingResource* resource : mResourcePtrs)
        resource->SetParentProps(GetOverridePropsHandle());
}

// The array holds plain pointers, so its own destructor would not release the resources.
ActingAccentPalette::~ActingAccentPalette() { ActingResourceList::Clear(mResourcePtrs); }

MetaClassDescription* ActingAccentPalette::GetMetaClassDescription() const {
    return GetTypeDescription<ActingAccentPalette>();
}

ActingResource* ActingAccentPalette::AddResource(const Symbol& name, MetaClassDescription* type) {
    return ActingResourceList::Add(mResourcePtrs, *this, name, type);
}

int ActingAccentPalette::RemoveResource(const Symbol& name) { return ActingResourceList::Remove(mResourcePtrs, name); }

ActingResource* ActingAccentPalette::FindResource(const Symbol& name) {
    return ActingResourceList::Find(mResourcePtrs, name);
}

// Resets the descriptive values only; the resources, the group and the flags keep what they had.
void ActingAccentPalette::SetDefaults() {
    mName = "please enter accent palette name";
    // 2 is talking in the table above, which fits the talking gesture delays read next.
    mActiveDuring.mVal = 2;
    ActingPreferences::ReadRange("Default min delay for first talking gesture",
                                 "Default max delay for first talking gesture", mStartOffsetRange, false);
    mValidIntensityRange = {0.0f, 2.0f};
    mRandomChance = 1.0f;
}

// Unlike the copy constructor, this works on an existing palette and gives it an identity of its
// own. The source is only read.
void ActingAccentPalette::CopyFrom(const ActingAccentPalette& source, UID::Generator& targetClass,
                                   const Handle<PropertySet>& parent) {
    source.CopyOverridesTo(*this, parent);
    // Taken from the target class's generator, so the copy does not carry the source's identifier
    // into that class.
    miUniqueID = targetClass.GetNextUniqueID(true);
    mName = source.mName;
    mStartOffsetRange = source.mStartOffsetRange;
    mActiveDuring = source.mActiveDuring;
    mGroupMembershipUID = source.mGroupMembershipUID;
    mValidIntensityRange = source.mValidIntensityRange;
    mRandomChance = source.mRandomChance;
    // Passes this palette as the owner, so the copied resources belong to it and not to the
    // source.
    ActingResourceList::CopyFrom(mResourcePtrs, *this, source.mResourcePtrs);
}

int ActingAccentPalette::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc,
                                                 MetaMemberRecord* pMember, void* pUserData) {
    auto& palette = *static_cast<ActingAccentPalette*>(pObj);
    // The leading colons pick the general member walk; without them the name would mean this
    // function, which would call itself without end.
    const int members = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    // After a failed member walk the stream is not known to stand at the resource count, so the
    // list is not attempted.
    if (members != eMetaOp_Succeed)
        return members;
    return ActingResourceList::Serialize(palette.mResourcePtrs, palette, static_cast<MetaStream*>(pUserData));
}

int ActingAccentPalette::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                       void* pUserData) {
    auto& palette = *static_cast<ActingAccentPalette*>(pObj);
    // The cast to the base is needed before the pointer becomes untyped: the base's function must
    // receive the address of the base part, which need not equal the palette's address.
    const int result = ActingOverridablePropOwner::MetaOperation_SerializeFinish(
        static_cast<ActingOverridablePropOwner*>(&palette), GetTypeDescription<ActingOverridablePropOwner>(), nullptr,
        pUserData);
    // The resources are finished whatever the base returned, and only the base's result is passed
    // on.
    ActingResourceList::SerializeFinish(palette.mResourcePtrs, palette, static_cast<MetaStream*>(pUserData));
    return result;
}

// The palette itself adds nothing here; what has to be loaded hangs on its resources.
int ActingAccentPalette::MetaOperation_LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                      void* pUserData) {
    return ActingResourceList::LoadDependants(static_cast<ActingAccentPalette*>(pObj)->mResourcePtrs, pUserData);
}

MetaClassDescription* MetaTypeDescriptor<ActingAccentPalette>::Get() {
    return MetaBuildDescription<ActingAccentPalette>(&DescribeAccentPalette);
}
MetaClassDescription* MetaTypeDescriptor<ActingAccentPalette::EnumActiveDuring>::Get() {
    // The 3 must equal the length of both tables.
    return ActingEnumDescription<ActingAccentPalette::EnumActiveDuring, 3>(kAccentActiveDuringNames,
                                                                           kAccentActiveDuringNumbers);
}
