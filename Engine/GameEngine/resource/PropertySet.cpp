/*
 * Stores typed values under symbol names and lets a set inherit the keys of other sets. Own keys
 * sit in an array sorted by name CRC; a lookup tries it first and then goes through the parents,
 * depth-first in list order, while writes stay in the set itself. Each parent link is held from
 * both ends, as a handle in the child and as an entry in the parent's child list, and both ends
 * must be undone together. Parents are reached through handles, so even a const lookup may load a
 * resource. Changes are reported through MarkKeyChanged, which leaves a mark on runtime sets.
 */
#include "resource/PropertySet.h"

#include <cstdio>
#include <cstring>

#include "containers/ContainerInterface.h"
#include "core/ConsoleBase.h"
#include "core/EngineHeap.h"
#include "core/ErrorMacros.h"
#include "core/MethodImpl.h"
#include "meta/ContainerInterfaceDescription.h"
#include "meta/MetaOperation.h"
#include "resource/HandleObjectCache.h"
#include "resource/HandleObjectInfo.h"

// When true, KeyInfo::SetValue treats the writing of an equal value as a change.
bool gbCallbacksForUnchangedKeys = false;

namespace {

ContainerInterface* AsContainer(const PropertyValue& value) {
    MetaClassDescription* type = value.GetType();
    MetaClassDescription* containerType = GetTypeDescription<ContainerInterface>();
    if (type == nullptr || !type->InheritsFrom(containerType))
        return nullptr;
    // The container base need not lie at the start of the object, so the pointer is adjusted and
    // not merely cast.
    return static_cast<ContainerInterface*>(type->OffsetToBase(const_cast<void*>(value.GetData()), containerType));
}

using ContainerCallback = MethodOptimizedImpl<PropertySet, void (*)(Ptr<ContainerInterface>)>;

}  // namespace

// ---- Key records --------------------------------------------------------------------------

bool PropertySet::KeyInfo::SetValue(PropertySet* owner, const void* pValue, MetaClassDescription* type) {
    // Equal writes are no change, for types that know how to compare themselves.
    if (!gbCallbacksForUnchangedKeys && mValue.HasValue() && pValue != nullptr && type == mValue.GetType() &&
        type->FindOperation(eMetaOperation_AreEqual) != nullptr &&
        Meta_AreEqual(mValue.GetData(), pValue, type))
        return true;
    // The callback sits on the container inside the old value, so it has to come off before Assign
    // replaces that value; the new value is then watched in its turn.
    owner->UnwatchContainer(mValue);
    mValue.Assign(pValue, type);
    owner->WatchContainer(mValue);
    MarkKeyChanged(eChangeKeyValue, owner, this);
    return true;
}

// ---- Construction -------------------------------------------------------------------------

PropertySet::PropertySet(const PropertySet& other) : PropertySet() {
    *this = other;
}

// Assignment merges: the other set's own keys overwrite those of the same name here and its direct
// parents are added, while keys and parents that only this set has stay. Of the flags only the two
// in kCopied are taken over.
PropertySet& PropertySet::operator=(const PropertySet& other) {
    if (this == &other)
        return *this;
    constexpr int32_t kCopied = eEmbedded | eImmediateCallbacks;
    mPropertyFlags.mFlags = (mPropertyFlags.mFlags & ~kCopied) | (other.mPropertyFlags.mFlags & kCopied);
    ImportFrom(other, false, true, true);
    return *this;
}

// The links go first, while the keys and mpHandleInfo are still there: DetachChildren compares the
// children's handles with mpHandleInfo. Only an anonymous record was counted by this set, in
// GetHandle, so only that one is released here.
PropertySet::~PropertySet() {
    ReleaseParentHooks(1);
    DetachChildren();
    ClearKeys(true);
    EngineHeap::Free(mppKeys);
    HandleObjectInfo* info = mpHandleInfo;
    mpHandleInfo = nullptr;
    if (info != nullptr && mPropertyFlags.Test(eAnonymousHandle)) {
        // Handles that outlive the set must not reach it through the anonymous record.
        if (info->mpObject == this)
            info->mpObject = nullptr;
        info->ModifyRefCount(-1);
    }
}

// ---- The sorted key array -----------------------------------------------------------------

int PropertySet::LowerBound(const Symbol& key) const {
    int low = 0;
    int high = mKeyCount;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (mppKeys[mid]->mKeyName.GetCRC() < key.GetCRC())
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

PropertySet::KeyInfo* PropertySet::FindOwnKey(const Symbol& key) const {
    const int index = LowerBound(key);
    return index < mKeyCount && mppKeys[index]->mKeyName == key ? mppKeys[index] : nullptr;
}

// The caller must know that the name is not in the array yet, as duplicates are not looked for.
// The array holds pointers, so growing it (8, 16, 32 and so on) or shifting it leaves KeyInfo
// addresses valid. On false the array is as before and the record still belongs to the caller.
bool PropertySet::InsertKey(KeyInfo* info) {
    if (mKeyCount == mKeyCapacity) {
        const int capacity = mKeyCapacity == 0 ? 8 : mKeyCapacity * 2;
        void* grown = EngineHeap::Realloc(mppKeys, uint64_t(capacity) * sizeof(KeyInfo*));
        if (grown == nullptr)
            return false;
        mppKeys = static_cast<KeyInfo**>(grown);
        mKeyCapacity = capacity;
    }
    const int index = LowerBound(info->mKeyName);
    // Opens a gap at `index`: putting CRC 25 into 10, 20, 30 gives index 2 and moves one pointer;
    // appending moves none.
    std::memmove(mppKeys + index + 1, mppKeys + index, sizeof(KeyInfo*) * size_t(mKeyCount - index));
    mppKeys[index] = info;
    ++mKeyCount;
    return true;
}

// Only closes the gap; the record itself has to be deleted by the caller, which needs its pointer
// from before this call.
void PropertySet::EraseKeyAt(int index) {
    std::memmove(mppKeys + index, mppKeys + index + 1, sizeof(KeyInfo*) * size_t(mKeyCount - index - 1));
    --mKeyCount;
}

// The array and its capacity stay for reuse; the destructor frees them.
void PropertySet::DeleteAllKeys() {
    for (int i = 0; i < mKeyCount; ++i)
        delete mppKeys[i];
    mKeyCount = 0;
}

// ---- Container watching -------------------------------------------------------------------

void PropertySet::WatchContainer(const PropertyValue& value) {
    if (!mPropertyFlags.Test(eRuntime))
        return;
    ContainerInterface* container = AsContainer(value);
    if (container == nullptr)
        return;
    // The callback refers to this set by bare pointer, so it must be removed before the set or the
    // value goes; ClearKeys, RemoveKey and SetValue see to that. If the container refuses it, it
    // is deleted here.
    auto* callback = new ContainerCallback(this, &PropertySet::OnContainerModified);
    if (callback != nullptr && !container->GetModifiedCallbacks().AddCallback(callback))
        delete callback;
}

void PropertySet::UnwatchContainer(const PropertyValue& value) {
    if (!mPropertyFlags.Test(eRuntime))
        return;
    if (ContainerInterface* container = AsContainer(value))
        container->GetModifiedCallbacks().RemoveCallbacksForObject(this);
}

// The report does not tell which container changed, so the set as a whole is marked.
void PropertySet::OnContainerModified(Ptr<ContainerInterface>) {
    if (mPropertyFlags.Test(eRuntime))
        mChangeState |= eChangeModified;
}

// ---- Change reports -----------------------------------------------------------------------

void PropertySet::DeliverPendingChanges() {}

void PropertySet::MarkKeyChanged(uint32_t, PropertySet* set, KeyInfo*) {
    // Delivery to key callbacks joins here; the modified mark is set for every kind of change.
    if (set != nullptr && set->mPropertyFlags.Test(eRuntime))
        set->mChangeState |= eChangeModified;
}

// ---- Lookup -------------------------------------------------------------------------------

PropertySet::KeyInfo* PropertySet::FindKey(const Symbol& key, bool searchParents, PropertySet** pOutOwner) const {
    // An own key hides the same name in every parent.
    if (KeyInfo* info = FindOwnKey(key)) {
        if (pOutOwner != nullptr)
            *pOutOwner = const_cast<PropertySet*>(this);
        return info;
    }
    if (searchParents) {
        // Depth-first in list order: the first parent's whole ancestry before the second parent.
        for (const ParentInfo& entry : mParentList) {
            PropertySet* parent = SetOf(entry.mhParent);
            if (parent == nullptr)
                continue;
            // There is no record of visited sets: the search ends because AddParent refuses links
            // that would close a circle. A parent that misses sets *pOutOwner to null, and a later
            // parent that has the key sets it again.
            if (KeyInfo* info = parent->FindKey(key, true, pOutOwner))
                return info;
        }
    }
    if (pOutOwner != nullptr)
        *pOutOwner = nullptr;
    return nullptr;
}

// Writing takes precedence over searching parents when both options are given; with neither, only
// own keys count. Either output pointer may be null. The owner is the set that holds the record,
// which is the one to pass to KeyInfo::SetValue.
void PropertySet::FindKeyInfo(const Symbol& key, KeyInfo** pOutInfo, PropertySet** pOutOwner, int32_t options) {
    KeyInfo* info = FindOwnKey(key);
    PropertySet* owner = info != nullptr ? this : nullptr;
    if (info == nullptr && (options & eFindForWriting) != 0) {
        // Writes never go to a parent: the key is created here.
        info = GetOrCreateKeyInfo(key);
        owner = info != nullptr ? this : nullptr;
    } else if (info == nullptr && (options & eFindSearchParents) != 0) {
        info = FindKey(key, true, &owner);
    }
    if (pOutInfo != nullptr)
        *pOutInfo = info;
    if (pOutOwner != nullptr)
        *pOutOwner = owner;
}

bool PropertySet::HasKey(const Symbol& key, bool searchParents) const {
    return FindKey(key, searchParents) != nullptr;
}

// Own keys do not count here; GetKeyOriginHandle uses this to see whether a key comes from further
// up.
bool PropertySet::ParentsHaveKey(const Symbol& key) const {
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent != nullptr && parent->HasKey(key, true))
            return true;
    }
    return false;
}

// The pointer leads into the stored value itself. Writing through it reports nothing until
// KeyValueModified is called, and with `searchParents` it may belong to a parent, so that the
// write would show in all sets inheriting from it.
void* PropertySet::GetKeyValuePtr(const Symbol& key, bool searchParents) {
    KeyInfo* info = FindKey(key, searchParents);
    return info != nullptr ? info->mValue.GetData() : nullptr;
}

MetaClassDescription* PropertySet::GetKeyValueType(const Symbol& key) {
    KeyInfo* info = FindKey(key, true);
    return info != nullptr ? info->mValue.GetType() : nullptr;
}

PropertySet::KeyInfo* PropertySet::GetLocalKeyInfo(const Symbol& key) {
    return FindOwnKey(key);
}

PropertySet::KeyInfo* PropertySet::GetOrCreateKeyInfo(const Symbol& key) {
    KeyInfo* info = FindOwnKey(key);
    if (info == nullptr) {
        info = new KeyInfo();
        if (info == nullptr)
            return nullptr;
        info->mKeyName = key;
        // Keys made in a transient set are transient themselves.
        if (mPropertyFlags.Test(eTransient))
            info->mFlags.Set(eKeyTransient);
        if (!InsertKey(info)) {
            delete info;
            return nullptr;
        }
    }
    MarkKeyChanged(eChangeKeyAdded, this, info);
    return info;
}

// ---- Writing ------------------------------------------------------------------------------

void* PropertySet::CreateKeyValue(const Symbol& key, MetaClassDescription* type) {
    KeyInfo* info = GetOrCreateKeyInfo(key);
    if (info == nullptr)
        return nullptr;
    // The null value skips the equality test in SetValue, so an existing key is assigned anew as
    // well.
    info->SetValue(this, nullptr, type);
    return info->mValue.GetData();
}

void PropertySet::EnsureKey(const Symbol& key, MetaClassDescription* type) {
    // An inherited key is enough; nothing is created here to hide it.
    if (!HasKey(key, true))
        CreateKeyValue(key, type);
}

void PropertySet::SetKeyValue(const Symbol& key, const void* pValue, MetaClassDescription* type, bool overwrite) {
    // Without `overwrite` an inherited key blocks the write too. If a parent has the key with
    // value 5, writing 7 with `overwrite` false changes nothing; with true it creates an own key
    // of 7 and the parent keeps its 5.
    if (type == nullptr || (!overwrite && HasKey(key, true)))
        return;
    KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    FindKeyInfo(key, &info, &owner, eFindForWriting);
    if (info != nullptr)
        info->SetValue(owner, pValue, type);
}

void PropertySet::KeyValueModified(const Symbol& key) {
    // Only own keys are reported; for a key found in a parent the call does nothing.
    if (KeyInfo* info = FindOwnKey(key))
        MarkKeyChanged(eChangeKeyValue, this, info);
}

bool PropertySet::RemoveKey(const Symbol& key) {
    const int index = LowerBound(key);
    if (index >= mKeyCount || mppKeys[index]->mKeyName != key)
        return false;
    KeyInfo* info = mppKeys[index];
    // While its callback runs the record must not be deleted. It is only marked, so lookups still
    // find the key although the answer is already true.
    if (info->mFlags.Test(eKeyInCallback)) {
        // The callback machinery removes it when the running callbacks return.
        info->mFlags.Set(eKeyRemovePending);
        return true;
    }
    // The container is unwatched and the removal reported while the record still exists; both use
    // it.
    UnwatchContainer(info->mValue);
    MarkKeyChanged(eChangeKeyRemoved, this, info);
    EraseKeyAt(index);
    delete info;
    return true;
}

// ---- Whole-set operations -----------------------------------------------------------------

void PropertySet::GetKeys(Set<Symbol>& pOutKeys, bool includeParents) const {
    // The set merges names, so a key that both this set and a parent have appears once.
    for (KeyInfo* info : *this)
        pOutKeys.insert(info->mKeyName);
    if (!includeParents)
        return;
    for (const ParentInfo& entry : mParentList)
        if (PropertySet* parent = SetOf(entry.mhParent))
            parent->GetKeys(pOutKeys, true);
}

// Adds up key counts, not distinct names: a set with keys a and b whose parent has b and c gives 4
// with parents, where GetKeys collects 3 names.
int PropertySet::GetNumKeys(bool includeParents) const {
    int count = mKeyCount;
    if (!includeParents)
        return count;
    // Each distinct ancestor counts once, however many paths lead to it.
    std::list<const PropertySet*, StdAllocator<const PropertySet*>> ancestors;
    CollectAncestors(ancestors);
    for (const PropertySet* ancestor : ancestors)
        count += ancestor->mKeyCount;
    return count;
}

void PropertySet::CollectAncestors(std::list<const PropertySet*, StdAllocator<const PropertySet*>>& pOut) const {
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr)
            continue;
        bool seen = false;
        for (const PropertySet* known : pOut)
            seen = seen || known == parent;
        if (seen)
            continue;
        // Entered before its own ancestors are visited. If A has the parents B and C, and both
        // have D, the list becomes B, D, C: D is already known when C is visited.
        pOut.push_back(parent);
        parent->CollectAncestors(pOut);
    }
}

// Compares names only, and inherited keys count. A key without a value gives a null pointer and
// therefore counts as missing, even if `other` has no value for it either.
bool PropertySet::HasAllKeysOf(const PropertySet& other) {
    for (KeyInfo* info : other)
        if (GetKeyValuePtr(info->mKeyName, true) == nullptr)
            return false;
    return true;
}

// The source's own keys are written first and those of its ancestors only where the name is still
// absent, so the nearer set wins. A transient source gives no keys, but its parents are still
// looked at. With `addParents` the source's parents become parents here, except for transient ones
// and those already linked.
void PropertySet::ImportFrom(const PropertySet& source, bool recurse, bool addParents, bool overwrite) {
    // Also needed by the loop below: AddParent changes this set's parent list, which must not be
    // the one being walked.
    if (&source == this)
        return;
    if (!source.mPropertyFlags.Test(eTransient))
        for (KeyInfo* info : source)
            if (info->mValue.HasValue())
                SetKeyValue(info->mKeyName, info->mValue.GetData(), info->mValue.GetType(), overwrite);
    if (!recurse && !addParents)
        return;
    for (const ParentInfo& entry : source.mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        // Inherited keys never overwrite.
        if (recurse && parent != nullptr)
            ImportFrom(*parent, recurse, addParents, false);
        if (!addParents || parent == this || HasParent(entry.mhParent, false))
            continue;
        if (parent != nullptr && parent->mPropertyFlags.Test(eTransient))
            continue;
        AddParent(entry.mhParent, false, false, false, false);
    }
}

// Gives this set every typed key of the reference in the reference's type. A key that is missing
// gets the reference's value, one of the right type keeps its own, inherited ones included, and
// one of another type is converted. The answer tells whether a key was written.
bool PropertySet::ConformKeysTo(const PropertySet& reference) {
    if (reference.mPropertyFlags.Test(eTransient))
        return false;
    bool written = false;
    for (KeyInfo* info : reference) {
        MetaClassDescription* type = info->mValue.GetType();
        if (type == nullptr)
            continue;
        KeyInfo* here = FindKey(info->mKeyName, true);
        if (here == nullptr) {
            SetKeyValue(info->mKeyName, info->mValue.GetData(), type, true);
            written = true;
            continue;
        }
        if (here->mValue.GetType() == type)
            continue;
        // Another type here: convert the value found into the reference's type.
        void* converted = type->CreateObject();
        if (converted == nullptr)
            continue;
        MetaConvertValueData convert;
        convert.mpFromObj = here->mValue.GetData();
        convert.mpFromObjDesc = here->mValue.GetType();
        Meta_RunOperation(eMetaOperation_ConvertValue, converted, type, nullptr, &convert);
        SetKeyValue(info->mKeyName, converted, type, true);
        type->DeleteObject(converted);
        written = true;
    }
    return written;
}

// Compares own keys and the parent list, not inherited values. The parents must be the same and in
// the same order, since the order decides which one supplies a key.
bool PropertySet::IsEqual(const PropertySet& other) {
    if (GetNumKeys(false) != other.GetNumKeys(false) || mParentList.size() != other.mParentList.size())
        return false;
    for (auto mine = mParentList.cbegin(), theirs = other.mParentList.cbegin(); mine != mParentList.cend();
         ++mine, ++theirs)
        if (mine->mhParent != theirs->mhParent)
            return false;
    // One direction is enough: both sets have the same number of own keys and names are unique
    // within a set, so if all of the other's names are found here, none is left over.
    for (KeyInfo* info : other) {
        MetaClassDescription* type = info->mValue.GetType();
        if (type == nullptr)
            continue;
        KeyInfo* here = FindOwnKey(info->mKeyName);
        if (here == nullptr || GetKeyValueType(info->mKeyName) != type)
            return false;
        if (!Meta_AreEqual(here->mValue.GetData(), info->mValue.GetData(), type))
            return false;
    }
    return true;
}

void PropertySet::ClearKeys(bool alsoCallbacks) {
    // Key callback records join with the callback machinery.
    static_cast<void>(alsoCallbacks);
    // Unlike in RemoveKey, no removal is reported for the single keys.
    for (KeyInfo* info : *this)
        UnwatchContainer(info->mValue);
    DeleteAllKeys();
}

// The set stays usable: its flags, its handle record and the key array's memory remain. `mode`
// only affects the report that ReleaseParentHooks sends.
void PropertySet::Clear(int mode) {
    // Script key callbacks are released here once sets have them.
    ReleaseParentHooks(mode);
    DetachChildren();
    ClearKeys(true);
}

// ---- Parents and children -----------------------------------------------------------------

PropertySet* PropertySet::SetOf(const HandleBase& handle) {
    if (handle.GetHandleObjectInfo() == nullptr)
        return nullptr;
    MetaClassDescription* type = handle.GetHandleMetaClassDescription();
    if (type != nullptr && type != GetTypeDescription<PropertySet>())
        return nullptr;
    return static_cast<PropertySet*>(handle.GetHandleObjectPointer());
}

bool PropertySet::HasAncestor(const PropertySet* set) const {
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent != nullptr && (parent == set || parent->HasAncestor(set)))
            return true;
    }
    return false;
}

// The set counts as its own parent, which is how AddParent and ImportFrom keep from linking a set
// to itself.
bool PropertySet::HasParent(const Handle<PropertySet>& parent, bool recursive) const {
    if (SetOf(parent) == this)
        return true;
    for (const ParentInfo& entry : mParentList) {
        if (entry.mhParent == parent)
            return true;
        if (recursive) {
            PropertySet* set = SetOf(entry.mhParent);
            if (set != nullptr && set->HasParent(parent, true))
                return true;
        }
    }
    return false;
}

bool PropertySet::HasEmbeddedParent() const {
    for (const ParentInfo& entry : mParentList) {
        // Tested before SetOf, which would otherwise load the parent just to look at its flag.
        PropertySet* parent = entry.mhParent.IsLoaded() ? SetOf(entry.mhParent) : nullptr;
        if (parent != nullptr && parent->mPropertyFlags.Test(eEmbedded))
            return true;
    }
    return false;
}

void PropertySet::GetParents(Set<Handle<PropertySet>>& pOutParents, bool recursive) const {
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr)
            continue;
        pOutParents.insert(entry.mhParent);
        if (recursive)
            parent->GetParents(pOutParents, true);
    }
}

// The first record stays: later calls change nothing and return the one already known. The pointer
// is not counted here.
HandleObjectInfo* PropertySet::SetHandleInfo(HandleObjectInfo* info) {
    HandleObjectInfo* previous = mpHandleInfo;
    if (previous == nullptr)
        mpHandleInfo = info;
    return previous;
}

// The new child's place in the list is returned so that the child can later be taken out without a
// search; the child keeps it in its ParentInfo. False means that the child was listed already, and
// then *pOutEntry is not written.
bool PropertySet::AddChild(PropertySet* child, const HandleBase& handleToThis, bool checkDuplicate,
                           ChildList::iterator* pOutEntry) {
    if (checkDuplicate && child != this)
        for (PropertySet* known : mChildList)
            if (known == child)
                return false;
    // Comes before the lock below, which is taken on mpHandleInfo and may need this call to set
    // it.
    SetHandleInfo(handleToThis.GetHandleObjectInfo());
    // While it has children the set's record stays loaded.
    if (mChildList.empty() && mpHandleInfo != nullptr)
        mpHandleInfo->ModifyLockCount(1);
    *pOutEntry = mChildList.insert(mChildList.end(), child);
    return true;
}

// The counterpart of AddChild: the lock is taken with the first child and given back with the
// last, so three children together hold one.
void PropertySet::RemoveChildEntry(ChildList::iterator entry) {
    mChildList.erase(entry);
    if (mChildList.empty() && mpHandleInfo != nullptr)
        mpHandleInfo->ModifyLockCount(-1);
}

void PropertySet::RemoveChild(PropertySet* child) {
    for (auto entry = mChildList.begin(); entry != mChildList.end(); ++entry)
        if (*entry == child) {
            RemoveChildEntry(entry);
            return;
        }
}

// Links both ends: first the entry in the parent's child list, then the ParentInfo that remembers
// it. A null parent changes nothing and counts as success. With `front` the new parent is searched
// before the others and its keys win over theirs; otherwise the earlier parents win.
bool PropertySet::AddParent(const Handle<PropertySet>& parent, bool reportKeys, bool checkChild, bool front,
                            bool linkEmbedded) {
    PropertySet* set = SetOf(parent);
    if (set == nullptr)
        return true;
    // A set never becomes its own ancestor: every search would run without end.
    if (HasParent(parent, true) || set->HasAncestor(this)) {
        ConsolePrintf("Property set '%s' cannot be a parent here: it would be its own ancestor\n",
                      parent.GetObjectName().AsCString());
        return false;
    }
    ChildList::iterator childEntry;
    if (set->AddChild(this, parent, checkChild, &childEntry)) {
        ParentInfo info;
        info.mhParent = parent;
        info.mbHooked = true;
        info.mpChildEntry = childEntry;
        mParentList.insert(front ? mParentList.begin() : mParentList.end(), info);
    }
    if (linkEmbedded) {
        // Embedded sets inherit along the inheritance of their owners.
        for (KeyInfo* key : *this) {
            if (key->mValue.GetType() != GetTypeDescription<PropertySet>())
                continue;
            PropertySet* embedded = key->mValue.GetValue<PropertySet>();
            // For a key `k` that holds a set here and in the parent, the set here gets the
            // parent's as its own parent, and so on down through nested sets.
            PropertySet* parentEmbedded = set->GetEmbeddedPropertySet(key->mKeyName, true);
            if (embedded == nullptr || parentEmbedded == nullptr || embedded == parentEmbedded)
                continue;
            Handle<PropertySet> handle = parentEmbedded->GetHandle();
            if (!embedded->HasParent(handle, false))
                embedded->AddParent(handle, reportKeys, checkChild, front, true);
        }
    }
    MarkKeyChanged(eChangeParentAdded, this, nullptr);
    if (reportKeys) {
        Set<Symbol> keys;
        // Reports every name the new parent brings, its ancestors' included. For a name that this
        // set has itself, the lookup below gives the own record.
        set->GetKeys(keys, true);
        for (const Symbol& name : keys) {
            KeyInfo* info = nullptr;
            FindKeyInfo(name, &info, nullptr, eFindSearchParents);
            MarkKeyChanged(eChangeKeyValue, this, info);
        }
    }
    return true;
}

PropertySet::ParentList::iterator PropertySet::FindParentEntry(const HandleBase& parent) {
    for (auto entry = mParentList.begin(); entry != mParentList.end(); ++entry)
        if (entry->mhParent == parent)
            return entry;
    return mParentList.end();
}

void PropertySet::RemoveParent(const Handle<PropertySet>& parent, int mode, bool unlinkEmbedded) {
    PropertySet* set = SetOf(parent);
    if (set == nullptr)
        return;
    RemoveParentOf(set, FindParentEntry(parent), mode, unlinkEmbedded);
}

// Takes the parent as a pointer so that DetachChildren can pass a set that must no longer be
// reached through its handle. In modes 1 and 2 the own keys that originate in that parent go with
// it; in mode 0 they stay.
void PropertySet::RemoveParentOf(PropertySet* parent, ParentList::iterator entry, int mode, bool unlinkEmbedded) {
    if (entry == mParentList.end())
        return;
    // The entry is erased below, so its handle is copied for the comparison of origins; the copy
    // also keeps the parent's record counted until the method ends.
    const Handle<PropertySet> handle = entry->mhParent;
    // Keys whose origin is that parent, collected before the parent goes.
    Set<Symbol> originKeys;
    if (mode == 1 || mode == 2) {
        for (KeyInfo* info : *this) {
            Handle<PropertySet> origin;
            // The origin is the furthest set that has the key. If P and its own parent G both have
            // `x`, the origin is G, and removing P leaves an own `x` here; if only P has it, `x`
            // is removed.
            GetKeyOriginHandle(origin, info->mKeyName);
            if (origin == handle)
                originKeys.insert(info->mKeyName);
        }
    }
    if (entry->mbHooked)
        parent->RemoveChildEntry(entry->mpChildEntry);
    mParentList.erase(entry);
    // Done after the loop over the keys, since RemoveKey shifts the array that the loop walks.
    for (const Symbol& key : originKeys)
        RemoveKey(key);
    // Undoes what AddParent does with `linkEmbedded`: the sets stored under the same key are
    // separated too, with mode 0, so they keep their keys.
    if (unlinkEmbedded) {
        for (KeyInfo* key : *this) {
            PropertySet* embedded = key->mValue.GetValue<PropertySet>();
            PropertySet* parentEmbedded = parent->GetEmbeddedPropertySet(key->mKeyName, true);
            if (embedded == nullptr || parentEmbedded == nullptr)
                continue;
            Handle<PropertySet> embeddedHandle = parentEmbedded->GetHandle();
            if (parentEmbedded == embedded || embedded->HasParent(embeddedHandle, false))
                embedded->RemoveParent(embeddedHandle, 0, true);
        }
    }
    MarkKeyChanged(eChangeParentsRemoved, this, nullptr);
}

bool PropertySet::PromoteParent(const Handle<PropertySet>& parent) {
    if (SetOf(parent) == nullptr)
        return false;
    auto entry = FindParentEntry(parent);
    if (entry == mParentList.end())
        return false;
    // Splicing moves the list node itself, so the handle and its hook into the parent's child list
    // stay valid. [P, Q, R] becomes [R, P, Q] for R, and a key that both P and R have now comes
    // from R.
    mParentList.splice(mParentList.begin(), mParentList, entry);
    return true;
}

// Finds the nearest set that has the key, in the same order as FindKey, or leaves the handle null.
// Without `checkSelf` the own key is passed over, which tells which ancestor would supply the
// value if it were not there.
void PropertySet::GetKeyOwnerHandle(Handle<PropertySet>& pOutHandle, const Symbol& key, bool checkSelf) {
    pOutHandle.Clear();
    if (checkSelf && FindOwnKey(key) != nullptr) {
        pOutHandle = GetHandle();
        return;
    }
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr)
            continue;
        Handle<PropertySet> found;
        parent->GetKeyOwnerHandle(found, key, true);
        if (PropertySet* owner = SetOf(found)) {
            pOutHandle = owner->GetHandle();
            return;
        }
    }
}

// Goes the other way from GetKeyOwnerHandle: it follows the first parent that knows the key as far
// up as the key is known. Own keys count only when no parent has the name.
void PropertySet::GetKeyOriginHandle(Handle<PropertySet>& pOutHandle, const Symbol& key) {
    pOutHandle.Clear();
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr || !parent->HasKey(key, true))
            continue;
        if (parent->ParentsHaveKey(key))
            parent->GetKeyOriginHandle(pOutHandle, key);
        else
            pOutHandle = entry.mhParent;
        return;
    }
    if (FindOwnKey(key) != nullptr)
        pOutHandle = GetHandle();
}

PropertySet* PropertySet::GetEmbeddedPropertySet(const Symbol& key, bool searchParents) {
    // An own key of that name ends the search, even when its value yields no set.
    if (KeyInfo* info = FindOwnKey(key))
        return info->mValue.GetValue<PropertySet>();
    if (!searchParents)
        return nullptr;
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr)
            continue;
        if (PropertySet* embedded = parent->GetEmbeddedPropertySet(key, true))
            return embedded;
    }
    return nullptr;
}

// Completes parent entries that have a handle but no place in the parent's child list yet. Entries
// already hooked are skipped, so repeated calls add no second child entry.
void PropertySet::HookParents() {
    for (ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent == nullptr || entry.mbHooked)
            continue;
        ChildList::iterator childEntry;
        if (parent->AddChild(this, entry.mhParent, false, &childEntry)) {
            entry.mpChildEntry = childEntry;
            entry.mbHooked = true;
        }
    }
}

// The child entries are given back before the list is cleared, because the places to erase are
// stored in it. Unlike RemoveParentOf, this leaves all own keys alone.
void PropertySet::ReleaseParentHooks(int mode) {
    for (ParentInfo& entry : mParentList) {
        HandleObjectInfo* info = entry.mhParent.GetHandleObjectInfo();
        // Only a parent still present can hold the child entry; never load one to unhook.
        if (entry.mbHooked && info != nullptr && info->IsLoaded() && info->mpObject != nullptr)
            static_cast<PropertySet*>(info->mpObject)->RemoveChildEntry(entry.mpChildEntry);
    }
    mParentList.clear();
    MarkKeyChanged(eChangeParentsRemoved | (mode == 1 ? uint32_t(eChangeNoImmediate) : 0u), this, nullptr);
}

void PropertySet::DetachChildren() {
    if (mChildList.empty())
        return;
    // Children change the list while they let go: work from a copy.
    std::list<PropertySet*, StdAllocator<PropertySet*>> children(mChildList.begin(), mChildList.end());
    for (PropertySet* child : children) {
        for (auto entry = child->mParentList.begin(); entry != child->mParentList.end(); ++entry) {
            // Matched by record, not by loading the handle: this set may be on its way out.
            if (entry->mbHooked && entry->mhParent.GetHandleObjectInfo() != nullptr &&
                (entry->mhParent.GetHandleObjectInfo() == mpHandleInfo || entry->mhParent.GetHandleObjectInfo()->mpObject == this)) {
                child->RemoveParentOf(this, entry, 0, false);
                // RemoveParentOf has erased `entry`, so the loop cannot step on from it.
                break;
            }
        }
    }
}

// Looks for a record in three steps: the one already known, then the one through which the first
// child refers to this set, and last a new anonymous record. The result is null when there are
// children but the first has no matching entry, or when there is no cache.
Handle<PropertySet> PropertySet::GetHandle() {
    if (mpHandleInfo != nullptr)
        return Handle<PropertySet>(mpHandleInfo);
    if (!mChildList.empty()) {
        for (const ParentInfo& entry : mChildList.front()->mParentList)
            if (SetOf(entry.mhParent) == this) {
                SetHandleInfo(entry.mhParent.GetHandleObjectInfo());
                return entry.mhParent;
            }
        return Handle<PropertySet>();
    }
    HandleObjectCache* cache = HandleObjectCache::Get();
    KV_FAIL_COND_V_MSG(cache == nullptr, Handle<PropertySet>(), "No handle cache for an anonymous property set");
    // The address's bytes in memory order, two hex digits each.
    const PropertySet* self = this;
    // On a little-endian machine with 8-byte pointers the address 0x7f12 gives "(anonymous
    // property set 127f000000000000)". That is 41 characters, which fits the 64 below, and sets
    // alive at the same time get different names.
    unsigned char bytes[sizeof(self)];
    std::memcpy(bytes, &self, sizeof(self));
    char name[64] = "(anonymous property set ";
    size_t length = std::strlen(name);
    for (unsigned char byte : bytes)
        length += size_t(std::snprintf(name + length, sizeof(name) - length, "%02x", byte));
    std::snprintf(name + length, sizeof(name) - length, ")");
    // The record does not own the set, so the last handle to go does not delete it.
    Handle<PropertySet> handle(
        cache->CreateDetachedHandle(Symbol(name), this, GetTypeDescription<PropertySet>(), false));
    if (handle.GetHandleObjectInfo() == nullptr)
        return handle;
    SetHandleInfo(handle.GetHandleObjectInfo());
    mPropertyFlags.Set(eAnonymousHandle);
    // The set's own reference: without it the record would go with the last handle and
    // mpHandleInfo would point to freed memory. The destructor gives it back, guided by the flag
    // set above.
    mpHandleInfo->ModifyRefCount(1);
    return handle;
}

// ---- Type description ---------------------------------------------------------------------

namespace {

// Returns 0 and leaves mbEqual untouched when an operand is missing; 1 means that the comparison
// ran, not that the sets are equal.
int PropertySetAreEqual(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* data = static_cast<MetaAreEqualData*>(pUserData);
    if (pObj == nullptr || data == nullptr || data->mpOther == nullptr)
        return 0;
    data->mbEqual = static_cast<PropertySet*>(pObj)->IsEqual(*static_cast<const PropertySet*>(data->mpOther));
    return 1;
}

void DescribePropertySet(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[1];
    desc->mpExt = "prop";
    desc->mpLifecycle = &MetaStandardLifecycle<PropertySet>::kTable;
    // With this operation registered, KeyInfo::SetValue can recognise the writing of an equal
    // embedded set as no change. The entry is static so that it outlives this call.
    MetaAddOperation(desc, sOps[0], eMetaOperation_AreEqual, &PropertySetAreEqual);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PropertySet>::Get() {
    return MetaBuildDescription<PropertySet>(&DescribePropertySet);
}
