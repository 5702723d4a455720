/*
 * Keeps palettes, accent palettes and palette groups in three lists of heap objects that the class
 * owns, and finds, copies, stores and repairs them. Objects refer to each other by id: a palette
 * names its group in mGroupMembershipUID, and new ids come from the class's own generator. A read
 * takes the described members first, then palettes, accent palettes and groups, and ends in
 * RepairAfterRead; the SerializeFinish step then ties palettes to the class's override properties.
 * Palettes fall back on a default group, so the constructor makes one and RemovePaletteGroup
 * refuses to remove it.
 */
#include "acting/classes/ActingPaletteClass.h"

#include "core/console/ConsoleBase.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/ContainerMetaSupport.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"

namespace {

const String kDefaultGroupName("Default");
// Margin for rounding when the running sum of weights is compared with the random point in
// ChooseRandomPaletteGroup.
constexpr double kWeightTolerance = 0.000001;
// The fewest bytes a stored object takes: one block per member (and the resource count).
constexpr uint64_t kStoredPaletteMinBytes = 19 * 4 + 4;
constexpr uint64_t kStoredAccentPaletteMinBytes = 9 * 4 + 4;
// Used to judge a stored count before anything is made: 1000 groups need at least 56000 bytes.
constexpr uint64_t kStoredGroupMinBytes = 14 * 4;

// Searches in list order, so of two objects with the same id the first is found. Empty entries are
// skipped, and null means that no object has the id.
template <class T>
T* FindById(const DCArray<Ptr<T>>& list, int32_t id) {
    for (const Ptr<T>& item : list)
        if (item && item->miUniqueID == id)
            return item.Get();
    return nullptr;
}

// Takes the entry out of the list and then deletes the object, since removing an entry does not
// free it. Pointers to the object obtained earlier are dangling afterwards. An unknown id changes
// nothing.
template <class T>
void RemoveFirstById(DCArray<Ptr<T>>& list, int32_t id) {
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i] && list[i]->miUniqueID == id) {
            T* item = list[i].Get();
            list.RemoveElement(i);
            delete item;
            return;
        }
    }
}

// The lists own their objects through explicit deletes like this one; clearing a list alone would
// leak them.
template <class T>
void DeleteEach(DCArray<Ptr<T>>& list) {
    for (Ptr<T>& item : list)
        delete item.Get();
    list.ClearElements();
}

// Replaces the contents of `out` with entries that point to the same objects. The class still owns
// them, so the caller must not delete them, and they become invalid once the class removes them.
template <class T>
void CollectInGroup(const DCArray<Ptr<T>>& list, int32_t groupID, DCArray<Ptr<T>>& out) {
    out.ClearElements();
    for (const Ptr<T>& item : list)
        if (item && item->mGroupMembershipUID == groupID)
            out.AddElement(item);
}

// One stored list of palettes or accent palettes: an int32 count, then each object. Reading
// adds each through `add` and leaves the generator as it was before the list.
template <class T, class Add>
int SerializeOwnedList(ActingPaletteClass& owner, DCArray<Ptr<T>>& list, MetaStream* stream, uint64_t minBytes,
                       const char* what, Add add) {
    MetaClassDescription* type = GetTypeDescription<T>();
    // When writing, this is the number stored; when reading, it is replaced by the number from the
    // stream.
    int32_t count = list.GetSize();
    if (!MetaSerializeCount(stream, count))
        return eMetaOp_Fail;
    if (MetaIsWriting(stream)) {
        for (Ptr<T>& item : list) {
            const int result = Meta_RunOperation(eMetaOperation_Serialize, item.Get(), type, nullptr, stream);
            if (result != eMetaOp_Succeed)
                return result;
        }
        return eMetaOp_Succeed;
    }
    // A stored count of zero or less reads as an empty list and is no error.
    if (count <= 0)
        return eMetaOp_Succeed;
    // The count is checked against the smallest size of an object before the loop, so a damaged
    // count is refused before any object is allocated.
    if (!MetaCountFits(stream, count, minBytes, what))
        return eMetaOp_Fail;
    const int32_t next = owner.GetNextUniqueID(true);
    int result = eMetaOp_Succeed;
    for (int32_t i = 0; i < count && result == eMetaOp_Succeed; ++i) {
        // The object joins its list before it is read, so after a failure the partly read object
        // stays there and is owned and deleted like the others.
        T* item = add();
        result = Meta_RunOperation(eMetaOperation_Serialize, item, type, nullptr, stream);
        if (result == eMetaOp_Succeed && stream->HasReadError())
            result = eMetaOp_Fail;
    }
    // Each add drew a new id from the generator, and this takes those draws back. It is reached
    // after a failed read too, because the loop ends without returning.
    owner.miNextUniqueID = next;
    return result;
}

// Lets an operation started on the base type run on the real object: both the pointer and the
// description are switched to the most derived class. A null object leaves both as they are.
void ResolvePaletteClass(void** ppObj, MetaClassDescription** ppClassDesc) {
    auto* paletteClass = static_cast<ActingPaletteClass*>(*ppObj);
    if (paletteClass == nullptr)
        return;
    *ppClassDesc = paletteClass->GetMetaClassDescription();
    *ppObj = paletteClass->GetMostDerivedObject();
}

// The three pointer lists are marked as not serialized because MetaOperation_Serialize stores
// their objects itself, after the ordinary members. The array sizes must cover the indexes used
// below.
void DescribePaletteClass(MetaClassDescription* desc) {
    using T = ActingPaletteClass;
    static MetaMemberRecord sMembers[11];
    static MetaOperationEntry sOperations[3];
    static constexpr MetaLifecycleTable kLifecycle{&MetaStandardLifecycle<T>::Create, &MetaStandardLifecycle<T>::Delete,
                                                   &MetaStandardLifecycle<T>::Construct,
                                                   &MetaStandardLifecycle<T>::CopyConstruct,
                                                   &MetaStandardLifecycle<T>::Destroy, &ResolvePaletteClass};
    desc->mpLifecycle = &kLifecycle;
    MetaMemberList m(desc);
    m.Add(sMembers[0], "Baseclass_UID::Generator", MetaBaseClassOffset<T, UID::Generator>(),
          GetTypeDescription<UID::Generator>(), kMetaMember_BaseClass);
    m.Add(sMembers[1], "Baseclass_UID::Owner", MetaBaseClassOffset<T, UID::Owner>(), GetTypeDescription<UID::Owner>(),
          kMetaMember_BaseClass);
    m.Add(sMembers[2], "Baseclass_ActingOverridablePropOwner", MetaBaseClassOffset<T, ActingOverridablePropOwner>(),
          GetTypeDescription<ActingOverridablePropOwner>(), kMetaMember_BaseClass);
    m.Add(sMembers[3], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
    m.Add(sMembers[4], "mPalettePtrs", KV_META_OFFSET_OF(T, mPalettePtrs),
          GetTypeDescription<DCArray<Ptr<ActingPalette>>>(), kMetaMember_NotSerialized);
    m.Add(sMembers[5], "mAccentPalettePtrs", KV_META_OFFSET_OF(T, mAccentPalettePtrs),
          GetTypeDescription<DCArray<Ptr<ActingAccentPalette>>>(), kMetaMember_NotSerialized);
    m.Add(sMembers[6], "mPaletteGroupPtrs", KV_META_OFFSET_OF(T, mPaletteGroupPtrs),
          GetTypeDescription<DCArray<Ptr<ActingPaletteGroup>>>(), kMetaMember_NotSerialized);
    m.Add(sMembers[7], "mAlternateNames", KV_META_OFFSET_OF(T, mAlternateNames), GetTypeDescription<DCArray<String>>());
    m.Add(sMembers[8], "mDefaultPaletteGroupID", KV_META_OFFSET_OF(T, mDefaultPaletteGroupID), GetTypeDescription<int>());
    m.Add(sMembers[9], "mFlags", KV_META_OFFSET_OF(T, mFlags), GetTypeDescription<Flags>());
    m.Add(sMembers[10], "mInstantChange", KV_META_OFFSET_OF(T, mInstantChange), GetTypeDescription<bool>());
    MetaAddOperation(desc, sOperations[0], eMetaOperation_LoadDependants, &T::MetaOperation_LoadDependants);
    MetaAddOperation(desc, sOperations[1], eMetaOperation_Serialize, &T::MetaOperation_Serialize);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_SerializeFinish, &T::MetaOperation_SerializeFinish);
}

}  // namespace

// Passes the result on unchanged and prints a message only for eMetaOp_Fail, provided the object
// can give its name. Callers decide for themselves whether a failure counts.
int ActingLoadDependantsOf(void* pObj, MetaClassDescription* type, void* pUserData) {
    const int result = Meta_RunOperation(eMetaOperation_LoadDependants, pObj, type, nullptr, pUserData);
    if (result == eMetaOp_Fail) {
        String name;
        if (Meta_RunOperation(eMetaOperation_GetName, pObj, type, nullptr, &name) != eMetaOp_Fail)
            ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", name.c_str());
    }
    return result;
}

// A new class starts with one group, named "Default", so palettes added to it have a group to
// belong to.
ActingPaletteClass::ActingPaletteClass() { mDefaultPaletteGroupID = CreatePaletteGroup(kDefaultGroupName)->miUniqueID; }

// The bases are copied first, because CopyContentsFrom asks this object for its override
// properties. The default constructor does not run here, so no extra "Default" group appears
// beside the copied ones.
ActingPaletteClass::ActingPaletteClass(const ActingPaletteClass& other)
    : UID::Generator(other), UID::Owner(other), ActingOverridablePropOwner(other) {
    CopyContentsFrom(other);
}

ActingPaletteClass& ActingPaletteClass::operator=(const ActingPaletteClass& other) {
    // Without this test, DeleteAll would destroy the very objects that are about to be copied.
    if (this == &other)
        return *this;
    UID::Generator::operator=(other);
    UID::Owner::operator=(other);
    ActingOverridablePropOwner::operator=(other);
    // CopyContentsFrom appends to the lists, so the old objects have to go first.
    DeleteAll();
    CopyContentsFrom(other);
    return *this;
}

ActingPaletteClass::~ActingPaletteClass() {
    DeleteStatusesOfClass(this);  // no status keeps a pointer to a deleted class
    DeleteAll();
}

void ActingPaletteClass::DeleteAll() {
    DeleteEach(mPalettePtrs);
    DeleteEach(mAccentPalettePtrs);
    DeleteEach(mPaletteGroupPtrs);
}

// Everything but the bases, the owned objects as copies of their own.
void ActingPaletteClass::CopyContentsFrom(const ActingPaletteClass& other) {
    mName = other.mName;
    mAlternateNames = other.mAlternateNames;
    mDefaultPaletteGroupID = other.mDefaultPaletteGroupID;
    mRandomPaletteGroupID = other.mRandomPaletteGroupID;
    mFlags = other.mFlags;
    mInstantChange = other.mInstantChange;
    // The copied palettes get this object's properties as their parent, not those of the class
    // they were copied from.
    const Handle<PropertySet> props = GetOverridePropsHandle();
    for (const Ptr<ActingPalette>& palette : other.mPalettePtrs) {
        auto* copy = new ActingPalette(*palette);
        copy->SetParentProps(props);
        mPalettePtrs.AddElement(Ptr<ActingPalette>(copy));
    }
    for (const Ptr<ActingAccentPalette>& palette : other.mAccentPalettePtrs) {
        auto* copy = new ActingAccentPalette(*palette);
        copy->SetParentProps(props);
        mAccentPalettePtrs.AddElement(Ptr<ActingAccentPalette>(copy));
    }
    for (const Ptr<ActingPaletteGroup>& group : other.mPaletteGroupPtrs)
        mPaletteGroupPtrs.AddElement(Ptr<ActingPaletteGroup>(new ActingPaletteGroup(*group)));
}

MetaClassDescription* ActingPaletteClass::GetMetaClassDescription() const {
    return GetTypeDescription<ActingPaletteClass>();
}

// The new palette belongs to the default group, gets an id from this class's generator and has the
// class's override properties as its parent. The class owns it; the pointer returned is only for
// use until the palette is removed.
ActingPalette* ActingPaletteClass::AddPalette() {
    auto* palette = new ActingPalette(mDefaultPaletteGroupID);
    mPalettePtrs.AddElement(Ptr<ActingPalette>(palette));
    palette->miUniqueID = GetNextUniqueID(true);
    palette->SetParentProps(GetOverridePropsHandle());
    return palette;
}

void ActingPaletteClass::RemovePalette(int32_t id) { RemoveFirstById(mPalettePtrs, id); }
void ActingPaletteClass::ClearPalettes() { DeleteEach(mPalettePtrs); }
ActingPalette* ActingPaletteClass::FindPalette(int32_t id) const { return FindById(mPalettePtrs, id); }
void ActingPaletteClass::GetPalettesInGroup(int32_t groupID, DCArray<Ptr<ActingPalette>>& out) const {
    CollectInGroup(mPalettePtrs, groupID, out);
}

ActingAccentPalette* ActingPaletteClass::AddAccentPalette() {
    auto* palette = new ActingAccentPalette(mDefaultPaletteGroupID);
    mAccentPalettePtrs.AddElement(Ptr<ActingAccentPalette>(palette));
    palette->miUniqueID = GetNextUniqueID(true);
    palette->SetParentProps(GetOverridePropsHandle());
    return palette;
}

void ActingPaletteClass::RemoveAccentPalette(int32_t id) { RemoveFirstById(mAccentPalettePtrs, id); }
void ActingPaletteClass::ClearAccentPalettes() { DeleteEach(mAccentPalettePtrs); }
ActingAccentPalette* ActingPaletteClass::FindAccentPalette(int32_t id) const { return FindById(mAccentPalettePtrs, id); }
void ActingPaletteClass::GetAccentPalettesInGroup(int32_t groupID, DCArray<Ptr<ActingAccentPalette>>& out) const {
    CollectInGroup(mAccentPalettePtrs, groupID, out);
}

// Does not look for an existing group of that name, so calling it twice with one name gives two
// groups. The weight of 1 gives new groups equal chances in a random choice.
ActingPaletteGroup* ActingPaletteClass::CreatePaletteGroup(const String& name) {
    auto* group = new ActingPaletteGroup();
    mPaletteGroupPtrs.AddElement(Ptr<ActingPaletteGroup>(group));
    group->miUniqueID = GetNextUniqueID(true);
    group->mWeight = 1.0f;
    group->mName = name;
    return group;
}

// A given name is taken as it is, even when already in use. An empty one becomes the first free
// "New Group n", compared without regard to case: with "New Group 1" and "new group 2" present,
// the result is "New Group 3".
ActingPaletteGroup* ActingPaletteClass::AddPaletteGroup(const String& name) {
    if (!name.empty())
        return CreatePaletteGroup(name);
    for (int32_t n = 1;; ++n) {
        String candidate = String("New Group ") + String(n);
        if (FindPaletteGroupByName(candidate) == nullptr)
            return CreatePaletteGroup(candidate);
    }
}

void ActingPaletteClass::RemovePaletteGroup(int32_t id, bool deletePalettes) {
    // The default group is where palettes of removed groups go, so a request to remove it is
    // ignored.
    if (id == mDefaultPaletteGroupID)
        return;
    // The loop runs over a separate list, because RemovePalette takes entries out of mPalettePtrs
    // while it is going on.
    DCArray<Ptr<ActingPalette>> members;
    GetPalettesInGroup(id, members);
    for (const Ptr<ActingPalette>& palette : members) {
        if (deletePalettes)
            RemovePalette(palette->miUniqueID);
        else if (ActingPaletteGroup* fallback = GetDefaultPaletteGroup())
            palette->mGroupMembershipUID = fallback->miUniqueID;
    }
    // The group goes last, after its palettes have been deleted or moved.
    RemoveFirstById(mPaletteGroupPtrs, id);
}

ActingPaletteGroup* ActingPaletteClass::FindPaletteGroup(int32_t id) const { return FindById(mPaletteGroupPtrs, id); }

ActingPaletteGroup* ActingPaletteClass::FindPaletteGroupByName(const String& name) const {
    for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        if (group && group->mName.EqualsIgnoreCase(name))
            return group.Get();
    return nullptr;
}

// When the default id matches no group, the first group stands in for it, so null is returned only
// if there are no groups or the first entry is empty.
ActingPaletteGroup* ActingPaletteClass::GetDefaultPaletteGroup() const {
    if (ActingPaletteGroup* group = FindPaletteGroup(mDefaultPaletteGroupID))
        return group;
    return mPaletteGroupPtrs.IsEmpty() ? nullptr : mPaletteGroupPtrs[0].Get();
}

// An unknown id is refused and the present default stays.
bool ActingPaletteClass::SetDefaultPaletteGroup(int32_t id) {
    if (FindPaletteGroup(id) == nullptr)
        return false;
    mDefaultPaletteGroupID = id;
    return true;
}

// Draws a group at random in proportion to its weight and remembers the id, so several calls can
// agree on one group. With `keep` true the next call returns the same group; with false the choice
// is returned once more and then forgotten. Null is returned when there are no groups, or when the
// remembered group has since been removed.
ActingPaletteGroup* ActingPaletteClass::ChooseRandomPaletteGroup(bool keep) {
    if (mPaletteGroupPtrs.IsEmpty())
        return nullptr;
    // Here -1 means that no choice is being held.
    if (mRandomPaletteGroupID == -1) {
        double sum = 0.0;
        for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
            sum += group->mWeight;
        const uint32_t draw = RandomGenerator::Global().NextUInt32();
        // Dividing the 32-bit draw by 2 to the 32nd gives a fraction from 0 up to but not
        // including 1, which is scaled to the sum of weights. With weights 1 and 3, a draw of
        // 2147483648 gives 0.5 times 4, so p is 2.
        const double p = static_cast<double>(draw) * (1.0 / 4294967296.0) * sum;
        // The first group is the answer if no step of the loop below matches.
        ActingPaletteGroup* chosen = mPaletteGroupPtrs[0].Get();
        double total = 0.0;
        for (const Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
            total += group->mWeight;
            // The first group whose running total passes p is chosen: with weights 1 and 3 and p
            // at 2, the total 1 is too small and 4 picks the second group. The equality covers
            // weights that are all zero, where p and the total are both 0 and the first group is
            // taken.
            if (p < total - kWeightTolerance || p == total) {
                chosen = group.Get();
                break;
            }
        }
        mRandomPaletteGroupID = chosen->miUniqueID;
    }
    ActingPaletteGroup* result = FindPaletteGroup(mRandomPaletteGroupID);
    if (!keep)
        mRandomPaletteGroupID = -1;
    return result;
}

// Only ordinary palettes count here; a class with nothing but accent palettes gives false.
bool ActingPaletteClass::HasPlayableResources() const {
    for (const Ptr<ActingPalette>& palette : mPalettePtrs)
        if (palette && palette->HasValidResource())
            return true;
    return false;
}

// Makes this class a copy of `source` whose palettes keep their ids, while the class itself gets a
// new id from the caller's generator. The overrides are copied first, because the palettes made
// further down are given this class's properties as parent.
void ActingPaletteClass::CopyFrom(const ActingPaletteClass& source, UID::Generator& generator,
                                  const Handle<PropertySet>& parentProps) {
    source.CopyOverridesTo(*this, parentProps);
    DeleteEach(mPaletteGroupPtrs);
    for (const Ptr<ActingPaletteGroup>& group : source.mPaletteGroupPtrs)
        *CreatePaletteGroup(group->mName) = *group;
    // The counter is taken over before palettes are added, so the ids that AddPalette draws
    // continue from the source's counter.
    miNextUniqueID = source.miNextUniqueID;
    mDefaultPaletteGroupID = source.mDefaultPaletteGroupID;
    mAlternateNames = source.mAlternateNames;
    mName = source.mName;
    DeleteEach(mPalettePtrs);
    for (const Ptr<ActingPalette>& palette : source.mPalettePtrs) {
        ActingPalette* copy = AddPalette();
        copy->CopyFrom(*palette, *this, GetOverridePropsHandle());
        // AddPalette gave the copy a new id; putting the source's id back afterwards lets a lookup
        // by id find the matching palette in both classes.
        copy->miUniqueID = palette->miUniqueID;
    }
    DeleteEach(mAccentPalettePtrs);
    for (const Ptr<ActingAccentPalette>& palette : source.mAccentPalettePtrs) {
        ActingAccentPalette* copy = AddAccentPalette();
        copy->CopyFrom(*palette, *this, GetOverridePropsHandle());
        copy->miUniqueID = palette->miUniqueID;
    }
    miUniqueID = generator.GetNextUniqueID(true);
}

// Restores the invariants after a read; true when anything had to change.
bool ActingPaletteClass::RepairAfterRead() {
    bool altered = false;
    // The steps depend on their order: a group must exist before a default can be chosen, ids must
    // be valid before groups are looked up by them, and the default must be valid before palettes
    // are moved to it.
    if (mPaletteGroupPtrs.IsEmpty()) {
        mDefaultPaletteGroupID = CreatePaletteGroup(kDefaultGroupName)->miUniqueID;
        altered = true;
    }
    auto giveId = [&](UID::Owner& owner) {
        // Valid ids start at 1; anything lower counts as missing and is replaced by a new one.
        if (owner.miUniqueID < 1) {
            owner.miUniqueID = GetNextUniqueID(true);
            altered = true;
        }
    };
    for (Ptr<ActingPalette>& palette : mPalettePtrs)
        giveId(*palette);
    for (Ptr<ActingAccentPalette>& palette : mAccentPalettePtrs)
        giveId(*palette);
    for (Ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        giveId(*group);
    // With groups 4 and 7 and a default id of -1, the default becomes 4.
    if (FindPaletteGroup(mDefaultPaletteGroupID) == nullptr) {
        mDefaultPaletteGroupID = mPaletteGroupPtrs[0]->miUniqueID;
        altered = true;
    }
    auto moveHome = [&](int32_t& groupID) {
        // A palette that names a group which is not there joins the default group: with groups 4
        // and 7 and 4 as default, one that names 9 is moved to 4.
        if (FindPaletteGroup(groupID) == nullptr) {
            groupID = mDefaultPaletteGroupID;
            altered = true;
        }
    };
    for (Ptr<ActingPalette>& palette : mPalettePtrs)
        moveHome(palette->mGroupMembershipUID);
    for (Ptr<ActingAccentPalette>& palette : mAccentPalettePtrs)
        moveHome(palette->mGroupMembershipUID);
    return altered;
}

int ActingPaletteClass::MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc,
                                                MetaMemberRecord* pMember, void* pUserData) {
    auto& self = *static_cast<ActingPaletteClass*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWriting()) {
        // The flags are a described member, so they must be set before the members are written; a
        // reader learns from them that a list of accent palettes follows.
        self.mFlags.Set(kSerialized | kAccentsStored);
    } else if (stream->IsReading()) {
        // The constructor's own "Default" group would otherwise remain beside the stored groups.
        DeleteEach(self.mPaletteGroupPtrs);
        // If the stream supplies no default, this value matches no group once ids are mended, and
        // RepairAfterRead picks the first group.
        self.mDefaultPaletteGroupID = -1;
    }
    const int members = ::MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (members != eMetaOp_Succeed)
        return members;
    self.mFlags.Set(kSerialized);

    int result = SerializeOwnedList(self, self.mPalettePtrs, stream, kStoredPaletteMinBytes, "acting palettes",
                                    [&] { return self.AddPalette(); });
    if (result != eMetaOp_Succeed)
        return result;
    // Data without this flag holds no accent list, and reading one anyway would take the bytes of
    // the groups for its count. When writing, the flag was set above, so the list is written.
    if (self.mFlags.Test(kAccentsStored)) {
        result = SerializeOwnedList(self, self.mAccentPalettePtrs, stream, kStoredAccentPaletteMinBytes,
                                    "acting accent palettes", [&] { return self.AddAccentPalette(); });
        if (result != eMetaOp_Succeed)
            return result;
    }
    // The order of the three lists is part of the stored form, and reading and writing share it by
    // running the same calls.
    result = SerializeOwnedList(self, self.mPaletteGroupPtrs, stream, kStoredGroupMinBytes, "palette groups",
                                [&] { return self.AddPaletteGroup(String()); });
    if (result != eMetaOp_Succeed)
        return result;
    // Marks the stream as converted when the repair changed something, so the object in memory no
    // longer equals what was stored.
    if (stream->IsReading() && self.RepairAfterRead())
        stream->AddFlags(eMetaStreamFlag_Converted);
    return eMetaOp_Succeed;
}

int ActingPaletteClass::MetaOperation_SerializeFinish(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                      void* pUserData) {
    auto& self = *static_cast<ActingPaletteClass*>(pObj);
    // The cast moves the pointer to the base part of the object, which need not lie at its start
    // as the class has several bases; a void pointer to the whole object would not do. This runs
    // before the properties handle is fetched for the palettes.
    const int result = ActingOverridablePropOwner::MetaOperation_SerializeFinish(
        static_cast<ActingOverridablePropOwner*>(&self), GetTypeDescription<ActingOverridablePropOwner>(), nullptr,
        pUserData);
    const Handle<PropertySet> props = self.GetOverridePropsHandle();
    for (Ptr<ActingPalette>& palette : self.mPalettePtrs) {
        Meta_RunOperation(eMetaOperation_SerializeFinish, palette.Get(), GetTypeDescription<ActingPalette>(), nullptr,
                          pUserData);
        // The parent is set after the palette's own finishing step. That step's result is not
        // looked at; the value returned is the one from the base.
        palette->SetParentProps(props);
    }
    for (Ptr<ActingAccentPalette>& palette : self.mAccentPalettePtrs) {
        Meta_RunOperation(eMetaOperation_SerializeFinish, palette.Get(), GetTypeDescription<ActingAccentPalette>(),
                          nullptr, pUserData);
        palette->SetParentProps(props);
    }
    return result;
}

// Loads what the groups' clips and the palettes depend on. A failed group clip is reported by
// ActingLoadDependantsOf but does not affect the result, which depends on the two kinds of
// palettes alone.
int ActingPaletteClass::MetaOperation_LoadDependants(void* pObj, MetaClassDescription*, MetaMemberRecord*,
                                                     void* pUserData) {
    auto& self = *static_cast<ActingPaletteClass*>(pObj);
    MetaClassDescription* clip = GetTypeDescription<AnimOrChore>();
    for (Ptr<ActingPaletteGroup>& group : self.mPaletteGroupPtrs) {
        ActingLoadDependantsOf(&group->mIdle, clip, pUserData);
        ActingLoadDependantsOf(&group->mTransitionIn, clip, pUserData);
        ActingLoadDependantsOf(&group->mTransitionOut, clip, pUserData);
        for (ActingPaletteGroup::ActingPaletteTransition& transition : group->mTransitions)
            ActingLoadDependantsOf(&transition.mTransitionIn, clip, pUserData);
    }
    bool all = true;
    // The &= operator does not stop at the first failure, so the remaining palettes are still
    // loaded. Any result other than success makes the whole operation fail.
    for (Ptr<ActingPalette>& palette : self.mPalettePtrs)
        all &= ActingLoadDependantsOf(palette.Get(), GetTypeDescription<ActingPalette>(), pUserData) == eMetaOp_Succeed;
    for (Ptr<ActingAccentPalette>& palette : self.mAccentPalettePtrs)
        all &= ActingLoadDependantsOf(palette.Get(), GetTypeDescription<ActingAccentPalette>(), pUserData) ==
               eMetaOp_Succeed;
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaClassDescription* MetaTypeDescriptor<ActingPaletteClass>::Get() {
    return MetaBuildDescription<ActingPaletteClass>(&DescribePaletteClass);
}
