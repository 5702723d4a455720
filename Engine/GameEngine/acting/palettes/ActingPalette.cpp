/*
 * Implements the acting palette: timing defaults, random choice of a resource without early
 * repeats, copying and storage. A choice takes two steps: PickResourceIndex proposes an index and
 * MarkResourcePicked records it, sharing the mark on each resource and mLastPickedIndex. When
 * loading, the members come first, then the resource list, and the finishing operation then moves
 * an intensity range held under an older key into the members. The resources are owned by the
 * palette and handled through ActingResourceList.
 */
#include "acting/palettes/ActingPalette.h"

#include <vector>

#include "acting/palettes/ActingResourceList.h"
#include "acting/props/ActingEnumDescription.h"
#include "acting/props/ActingPreferences.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"

namespace {

// Each pair of tables below is matched by position, and the entry count is repeated where the
// enum's description is built at the end of the file. An added value must go into all of these
// places.
constexpr const char* kActiveDuringNames[] = {"always", "talking", "listening"};
constexpr int32_t kActiveDuringNumbers[] = {1, 2, 3};
constexpr const char* kEndRelativeToNames[] = {"beginning", "end", "transition"};
constexpr int32_t kEndRelativeToNumbers[] = {1, 2, 3};
constexpr const char* kEndOffsetRelativeToNames[] = {"langres", "mood", "both"};
constexpr int32_t kEndOffsetRelativeToNumbers[] = {1, 2, 3};
// Unlike the other tables this one starts at 0, so a zeroed value reads as disallowed.
constexpr const char* kOverrunNames[] = {"disallowed", "allowed"};
constexpr int32_t kOverrunNumbers[] = {0, 1};

// The tuning key that once held the intensity range; palettes read it into their members.
const Symbol kLegacyIntensityKey("Act Tuning Play Anim Or Chore- Intensity- Validity Range");

// One row per active-during number, minimum key first. The row is the number less one: always (1)
// uses row 0, listening (3) uses row 2.
constexpr const char* kFirstDelayKeys[3][2] = {
    {"Default min delay for first always gesture", "Default max delay for first always gesture"},
    {"Default min delay for first talking gesture", "Default max delay for first talking gesture"},
    {"Default min delay for first listening gesture", "Default max delay for first listening gesture"},
};

// Lets code that holds only an untyped pointer and a class reach the real object and its real
// class. Both are replaced together, or neither when the object is null.
void ResolvePalette(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* palette = static_cast<ActingPalette*>(*ppObj);
    if (palette == nullptr)
        return;
    *ppClassDesc = palette->GetMetaClassDescription();
    *ppObj = palette->GetMostDerivedObject();
}

void DescribePalette(MetaClassDescription* desc) {
    using T = ActingPalette;
    // Sized for exactly the indexes used below, so a new member needs a larger array and an index
    // not yet taken.
    static MetaMemberRecord sMembers[20];
    static MetaOperationEntry sOperations[3];
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct,
                                                   &MetaStandardLifecycle<T>::CopyConstruct,
                                                   &MetaStandardLifecycle<T>::Destroy, &ResolvePalette};
    desc->mpLifecycle = &kLifecycle;
    MetaClassDescription* range = GetTypeDescription<TRange<float>>();
    MetaClassDescription* offsetRel = GetTypeDescription<T::EnumEndOffsetRelativeTo>();
    MetaClassDescription* overrun = GetTypeDescription<T::EnumOverrun>();
    // mLastPickedIndex is not among these members, so the member walk does not store it. The order
    // of the calls is the order of the walk and should stay fixed for data already stored.
    MetaMemberList m(desc);
    m.Add(sMembers[0], "Baseclass_ActingOverridablePropOwner", MetaBaseClassOffset<T, ActingOverridablePropOwner>(),
          GetTypeDescription<ActingOverridablePropOwner>(), kMetaMember_BaseClass);
    m.Add(sMembers[1], "Baseclass_UID::Owner", MetaBaseClassOffset<T, UID::Owner>(), GetTypeDescription<UID::Owner>(),
          kMetaMember_BaseClass);
    m.Add(sMembers[2], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>(), kMetaMember_Marker20);
    m.Add(sMembers[3], "mActiveDuring", KV_META_OFFSET_OF(T, mActiveDuring), GetTypeDescription<T::EnumActiveDuring>());
    m.Add(sMembers[4], "mTimeBetweenActions", KV_META_OFFSET_OF(T, mTimeBetweenActions), range);
    m.Add(sMembers[5], "mFirstActionDelayRange", KV_META_OFFSET_OF(T, mFirstActionDelayRange), range);
    m.Add(sMembers[6], "mSpilloutBufPreRange", KV_META_OFFSET_OF(T, mSpilloutBufPreRange), range, kMetaMember_Marker20);
    m.Add(sMembers[7], "mSpilloutBufPostRange", KV_META_OFFSET_OF(T, mSpilloutBufPostRange), range);
    m.Add(sMembers[8], "mLatestStartOffsetRange", KV_META_OFFSET_OF(T, mLatestStartOffsetRange), range);
    m.Add(sMembers[9], "mValidIntensityRange", KV_META_OFFSET_OF(T, mValidIntensityRange), range);
    // Marked as not serialized because the pointers mean nothing in a file;
    // MetaOperation_Serialize writes the resources themselves after the members.
    m.Add(sMembers[10], "mResourcePtrs", KV_META_OFFSET_OF(T, mResourcePtrs),
          GetTypeDescription<DCArray<ActingResource*>>(), kMetaMember_Marker20 | kMetaMember_NotSerialized);
    m.Add(sMembers[11], "mGroupMembershipUID", KV_META_OFFSET_OF(T, mGroupMembershipUID), GetTypeDescription<int>(),
          kMetaMember_Marker20);
    m.Add(sMembers[12], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>(), kMetaMember_Marker20);
    m.Add(sMembers[13], "mFirstActionEndRel", KV_META_OFFSET_OF(T, mFirstActionEndRel),
          GetTypeDescription<T::EnumEndRelativeTo>());
    m.Add(sMembers[14], "mEndOffsetRel", KV_META_OFFSET_OF(T, mEndOffsetRel), offsetRel);
    m.Add(sMembers[15], "mLatestStartOffsetRel", KV_META_OFFSET_OF(T, mLatestStartOffsetRel), offsetRel);
    m.Add(sMembers[16], "mOverrunAllowed", KV_META_OFFSET_OF(T, mOverrunAllowed), overrun, kMetaMember_Marker20);
    m.Add(sMembers[17], "mMoodOverrunAllowed", KV_META_OFFSET_OF(T, mMoodOverrunAllowed), overrun);
    m.Add(sMembers[18], "mDisableAct", KV_META_OFFSET_OF(T, mDisableAct), GetTypeDescription<bool>());
    m.Add(sMembers[19], "mJunket", KV_META_OFFSET_OF(T, mJunket), GetTypeDescription<int>(), kMetaMember_Marker20);
    // These three replace the general handling, since the resource list has to take part in each
    // step.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_Serialize, &T::MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_SerializeFinish, &T::MetaOperation_SerializeFinish);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_LoadDependants, &T::MetaOperation_LoadDependants);
}

}  // namespace

ActingPalette::ActingPalette() { SetDefaults(); }

// The defaults leave the group alone, so the order of these two steps does not matter for it, but
// the given group is always the final value.
ActingPalette::ActingPalette(int32_t groupID) {
    SetDefaults();
    mGroupMembershipUID = groupID;
}

// Takes over the values, including the last picked index, but not the resource pointers, which are
// cloned in the body so that each palette releases only its own.
ActingPalette::ActingPalette(const ActingPalette& other)
    : ActingResourceOwner(other),
      UID::Owner(other),
      mTimeBetweenActions(other.mTimeBetweenActions),
      mName(other.mName),
      mFirstActionDelayRange(other.mFirstActionDelayRange),
      mSpilloutBufPreRange(other.mSpilloutBufPreRange),
      mSpilloutBufPostRange(other.mSpilloutBufPostRange),
      mLatestStartOffsetRange(other.mLatestStartOffsetRange),
      mValidIntensityRange(other.mValidIntensityRange),
      mFirstActionEndRel(other.mFirstActionEndRel),
      mEndOffsetRel(other.mEndOffsetRel),
      mLatestStartOffsetRel(other.mLatestStartOffsetRel),
      mLastPickedIndex(other.mLastPickedIndex),
      mActiveDuring(other.mActiveDuring),
      mGroupMembershipUID(other.mGroupMembershipUID),
      mFlags(other.mFlags),
      mOverrunAllowed(other.mOverrunAllowed),
      mMoodOverrunAllowed(other.mMoodOverrunAllowed),
      mDisableAct(other.mDisableAct),
      mJunket(other.mJunket) {
    ActingResourceList::CloneInto(mResourcePtrs, other.mResourcePtrs);
    // Puts the clones under the new palette's overrides, so that later changes to the source's
    // overrides do not reach them through their parent.
    for (ActingResource* resource : mResourcePtrs)
        resource->SetParentProps(GetOverridePropsHandle());
}

// Releases the owned resources; destroying the pointer array alone would leave them behind.
ActingPalette::~ActingPalette() { ActingResourceList::Clear(mResourcePtrs); }

MetaClassDescription* ActingPalette::GetMetaClassDescription() const { return GetTypeDescription<ActingPalette>(); }

ActingResource* ActingPalette::AddResource(const Symbol& name, MetaClassDescription* type) {
    return ActingResourceList::Add(mResourcePtrs, *this, name, type);
}

int ActingPalette::RemoveResource(const Symbol& name) { return ActingResourceList::Remove(mResourcePtrs, name); }

ActingResource* ActingPalette::FindResource(const Symbol& name) { return ActingResourceList::Find(mResourcePtrs, name); }

// Gives a new palette its starting values. Resources, their pick marks, the group and the flags
// are not reset, so calling this on a palette in use does not empty it.
void ActingPalette::SetDefaults() {
    mOverrunAllowed.mVal = eDisallowed;
    mMoodOverrunAllowed.mVal = eDisallowed;
    mDisableAct = false;
    mName = "please enter palette name";
    mActiveDuring.mVal = eTalking;
    // -1 equals no index, so the first pick excludes nothing.
    mLastPickedIndex = -1;
    mTimeBetweenActions = {2.0f, 10.0f};
    mJunket = 1;
    // Row 1 holds the talking keys, in step with the active-during value set above.
    ActingPreferences::ReadRange(kFirstDelayKeys[1][0], kFirstDelayKeys[1][1], mFirstActionDelayRange, false);
    mSpilloutBufPreRange = {0.0f, 0.0f};
    mSpilloutBufPostRange = {0.0f, 0.0f};
    mLatestStartOffsetRange = {0.0f, 0.0f};
    mValidIntensityRange = {0.0f, 2.0f};
    mFirstActionEndRel.mVal = eBeginning;
    mEndOffsetRel.mVal = eLangres;
    mLatestStartOffsetRel.mVal = eLangres;
}

// Sets only the delay range for the given kind; the palette's own mActiveDuring is neither read
// nor changed. Without loaded preferences the present range stays.
void ActingPalette::SetFirstActionDelayDefaults(const EnumActiveDuring& kind) {
    if (ActingPreferences::Get() == nullptr)
        return;
    // Guards the table access below: a kind of 0 would give row -1 and a kind of 4 row 3, both
    // outside the table. Such kinds get a zero delay.
    if (kind.mVal < eAlways || kind.mVal > eListening) {
        mFirstActionDelayRange = {0.0f, 0.0f};
        return;
    }
    const auto& keys = kFirstDelayKeys[kind.mVal - 1];
    ActingPreferences::ReadRange(keys[0], keys[1], mFirstActionDelayRange, true);
}

// Draws at random among the resources not yet marked, so each one marked after its pick plays once
// before any repeats. Returns -1 for an empty palette. The pick itself is not recorded: the caller
// must pass it to MarkResourcePicked, or the same index can come again.
int32_t ActingPalette::PickResourceIndex() {
    const int32_t count = mResourcePtrs.GetSize();
    if (count == 0)
        return -1;
    std::vector<int32_t> candidates;
    // The second pass runs only when everything was marked. With three resources all marked and
    // index 2 last, the first pass finds none and clears the marks, and the second collects 0, 1,
    // 2 and drops 2, leaving 0 and 1.
    for (int pass = 0; pass < 2 && candidates.empty(); ++pass) {
        for (int32_t i = 0; i < count; ++i)
            if ((mResourcePtrs[i]->mPickFlags & ActingResource::kPicked) == 0)
                candidates.push_back(i);
        // A fresh cycle never starts with the resource played last.
        if (static_cast<int32_t>(candidates.size()) == count && count > 1)
            std::erase(candidates, mLastPickedIndex);
        // Clearing here guarantees that the next pass finds something: at least one resource
        // exists, and the last one is excluded only when there are others. The remainder below
        // therefore never divides by zero.
        if (candidates.empty())
            ClearPickMarks();
    }
    const uint32_t draw = RandomGenerator::Global().NextUInt32();
    // The draw selects a place in the candidate list, not a resource index: with candidates 0 and
    // 3, a draw of 7 gives place 1 and so resource 3.
    return candidates[draw % candidates.size()];
}

void ActingPalette::MarkResourcePicked(int32_t index) {
    // Also ignores the -1 that PickResourceIndex returns for an empty palette, so its result can
    // be passed on unchecked.
    if (index < 0 || index >= mResourcePtrs.GetSize())
        return;
    mResourcePtrs[index]->mPickFlags |= ActingResource::kPicked;
    mLastPickedIndex = index;
}

// Keeps mLastPickedIndex, which the next cycle needs to avoid an immediate repeat.
void ActingPalette::ClearPickMarks() {
    for (ActingResource* resource : mResourcePtrs)
        resource->mPickFlags &= ~ActingResource::kPicked;
}

// One valid resource is enough; an empty palette has none and answers false.
bool ActingPalette::HasValidResource() const {
    for (const ActingResource* resource : mResourcePtrs)
        if (resource->mResource.IsValid())
            return true;
    return false;
}

// Turns an existing palette into a copy that counts as a new one: values and resources come from
// the source, while the identifier is fresh and mFlags is left alone.
void ActingPalette::CopyFrom(const ActingPalette& source, UID::Generator& targetClass,
                             const Handle<PropertySet>& parent) {
    source.CopyOverridesTo(*this, parent);
    // Drawn from the target class, so the copy can join it without bringing along the identifier
    // of the source.
    miUniqueID = targetClass.GetNextUniqueID(true);
    mName = source.mName;
    mTimeBetweenActions = source.mTimeBetweenActions;
    mFirstActionDelayRange = source.mFirstActionDelayRange;
    mLastPickedIndex = source.mLastPickedIndex;
    mActiveDuring = source.mActiveDuring;
    mGroupMembershipUID = source.mGroupMembershipUID;
    mSpilloutBufPreRange = source.mSpilloutBufPreRange;
    mSpilloutBufPostRange = source.mSpilloutBufPostRange;
    mLatestStartOffsetRange = source.mLatestStartOffsetRange;
    mFirstActionEndRel = source.mFirstActionEndRel;
    mEndOffsetRel = source.mEndOffsetRel;
    mLatestStartOffsetRel = source.mLatestStartOffsetRel;
    mMoodOverrunAllowed = source.mMoodOverrunAllowed;
    mOverrunAllowed = source.mOverrunAllowed;
    mValidIntensityRange = source.mValidIntensityRange;
    // The list is given this palette as owner, which keeps the source's resources out of its
    // hands.
    ActingResourceList::CopyFrom(mResourcePtrs, *this, source.mResourcePtrs);
}

// Moves the range from the older key into mValidIntensityRange. A range found through a resource
// wins, then the palette's, then the value already there. If the palette holds 0.5 to 1.5 and one
// of two resources holds 1 to 2, that resource gets 1 to 2 and the other 0.5 to 1.5.
void ActingPalette::MigrateLegacyIntensityRange(MetaStream* stream) {
    bool found = false;
    if (const auto* range = GetOverrideProps()->GetKeyValue<TRange<float>>(kLegacyIntensityKey, true)) {
        mValidIntensityRange = *range;
        found = true;
    }
    // Remembered apart from found, which a resource may set during the loop. Testing found there
    // instead would make later resources take the palette's range although the palette had no such
    // key.
    const bool onPalette = found;
    for (ActingResource* resource : mResourcePtrs) {
        if (const auto* range = resource->GetOverrideProps()->GetKeyValue<TRange<float>>(kLegacyIntensityKey, true)) {
            resource->mValidIntensityRange = *range;
            found = true;
        } else if (onPalette) {
            resource->mValidIntensityRange = mValidIntensityRange;
        }
    }
    // Without the older key nothing is changed, and the stream is not marked as converted.
    if (!found)
        return;
    // Only the sets this palette owns change: the sets above it may be shared by others.
    for (ActingResource* resource : mResourcePtrs)
        resource->GetOverrideProps()->RemoveKey(kLegacyIntensityKey);
    // Keys are removed only after every range has been read, so no lookup above can miss a value
    // because of a removal.
    GetOverrideProps()->RemoveKey(kLegacyIntensityKey);
    // Records on the stream that the loaded object no longer matches its stored form.
    stream->AddFlags(eMetaStreamFlag_Converted);
}

// Handles both directions: the members, then the resource list. A failure in the members ends the
// work before the list is touched.
int ActingPalette::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                           void* pUserData) {
    auto& palette = *static_cast<ActingPalette*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    // Set before the walk, so that the flags written to the stream already include the mark.
    if (stream->IsWriting())
        palette.mFlags.Set(kSerialized);
    const int members = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    // Set again because, when reading, the walk has just replaced mFlags with the stored value,
    // which may lack the mark.
    palette.mFlags.Set(kSerialized);
    const int resources = ActingResourceList::Serialize(palette.mResourcePtrs, palette, stream);
    // Reduces a stored value to the two known ones: a 5, for example, becomes eAllowed, while
    // eDisallowed stays.
    if (stream->IsReading() && palette.mOverrunAllowed.mVal != eDisallowed)
        palette.mOverrunAllowed.mVal = eAllowed;
    return resources;
}

// The order matters: the base and the resources are finished first, because the migration then
// reads and changes the override sets of both.
int ActingPalette::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                 void* pUserData) {
    auto& palette = *static_cast<ActingPalette*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const int result = ActingOverridablePropOwner::MetaOperation_SerializeFinish(
        static_cast<ActingOverridablePropOwner*>(&palette), GetTypeDescription<ActingOverridablePropOwner>(), nullptr,
        pUserData);
    ActingResourceList::SerializeFinish(palette.mResourcePtrs, palette, stream);
    // Only loaded data can need the migration; writing must not alter the palette's ranges or
    // keys.
    if (stream->IsReading())
        palette.MigrateLegacyIntensityRange(stream);
    return result;
}

// Passes the request and its user data straight to the resources and returns their result.
int ActingPalette::MetaOperation_LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                void* pUserData) {
    return ActingResourceList::LoadDependants(static_cast<ActingPalette*>(pObj)->mResourcePtrs, pUserData);
}

MetaClassDescription* MetaTypeDescriptor<ActingPalette>::Get() {
    return MetaBuildDescription<ActingPalette>(&DescribePalette);
}
MetaClassDescription* MetaTypeDescriptor<ActingPalette::EnumActiveDuring>::Get() {
    return ActingEnumDescription<ActingPalette::EnumActiveDuring, 3>(kActiveDuringNames, kActiveDuringNumbers);
}
MetaClassDescription* MetaTypeDescriptor<ActingPalette::EnumEndRelativeTo>::Get() {
    return ActingEnumDescription<ActingPalette::EnumEndRelativeTo, 3>(kEndRelativeToNames, kEndRelativeToNumbers);
}
MetaClassDescription* MetaTypeDescriptor<ActingPalette::EnumEndOffsetRelativeTo>::Get() {
    return ActingEnumDescription<ActingPalette::EnumEndOffsetRelativeTo, 3>(kEndOffsetRelativeToNames,
                                                                            kEndOffsetRelativeToNumbers);
}
MetaClassDescription* MetaTypeDescriptor<ActingPalette::EnumOverrun>::Get() {
    // Two entries here, against three in the enums above; the count must match the tables.
    return ActingEnumDescription<ActingPalette::EnumOverrun, 2>(kOverrunNames, kOverrunNumbers);
}
