/*
 * Stores typed values under symbol keys, with inheritance from parent sets and change reports.
 * Each KeyInfo is reached two ways, through an array sorted by CRC and through a hash table of
 * slots, and both must change together. Reads try the own keys, then the parents depth-first; a
 * key that is missing is created in the set at the end of the forwarding chain. Hooked parent
 * entries match entries in the parent's child list, and children keep the parent's record locked.
 * Values that are sets themselves can get cache records of their own.
 */
#include "resource/propertyset/PropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "containers/ContainerInterface.h"
#include "core/console/ConsoleBase.h"
#include "core/memory/EngineHeap.h"
#include "core/console/ErrorMacros.h"
#include "core/callbacks/MethodImpl.h"
#include "meta/reflection/descriptions/ContainerInterfaceDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "core/text/SymbolTable.h"

// While false, SetValue skips a write of an equal value, so nothing is reported for it. True
// reports such writes too.
bool gbCallbacksForUnchangedKeys = false;

namespace {

// The value of a numeric intrinsic (a bool included) as a double; false for any other type.
bool ReadKeyNumber(const void* value, const MetaClassDescription* type, double* pOut) {
    // Read as a byte, because reading a byte other than 0 or 1 through a bool is undefined; here
    // any non-zero byte counts as true.
    if (type == GetTypeDescription<bool>())
        *pOut = *static_cast<const unsigned char*>(value) != 0 ? 1.0 : 0.0;
    else if (type == GetTypeDescription<signed char>())
        *pOut = *static_cast<const signed char*>(value);
    else if (type == GetTypeDescription<unsigned char>())
        *pOut = *static_cast<const unsigned char*>(value);
    else if (type == GetTypeDescription<short>())
        *pOut = *static_cast<const short*>(value);
    else if (type == GetTypeDescription<unsigned short>())
        *pOut = *static_cast<const unsigned short*>(value);
    else if (type == GetTypeDescription<int>())
        *pOut = *static_cast<const int*>(value);
    else if (type == GetTypeDescription<unsigned int>())
        *pOut = *static_cast<const unsigned int*>(value);
    else if (type == GetTypeDescription<long>())
        *pOut = static_cast<double>(*static_cast<const long*>(value));
    else if (type == GetTypeDescription<unsigned long>())
        *pOut = static_cast<double>(*static_cast<const unsigned long*>(value));
    else if (type == GetTypeDescription<float>())
        *pOut = *static_cast<const float*>(value);
    else if (type == GetTypeDescription<double>())
        *pOut = *static_cast<const double*>(value);
    else
        return false;
    return true;
}

// The limits are tested before the cast, since casting a double outside the target's range is
// undefined. For int, 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2147483647; for unsigned int, -1
// gives 0. NaN passes both tests, so the caller has to refuse it first.
template <class T>
T WordOfNumber(double number) {
    // Towards zero, limited to the type's range.
    if (number <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (number >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(number);
}

// A stored number converted by value into an int, unsigned int or float preference. The type
// operation converts only bools, flag words and colours into those, so an int saved where the
// default is a float would otherwise become 0.
bool ConvertKeyNumber(const void* from, const MetaClassDescription* fromType, void* to,
                      const MetaClassDescription* toType) {
    double number = 0.0;
    if (!ReadKeyNumber(from, fromType, &number))
        return false;
    if (toType == GetTypeDescription<float>()) {
        // A finite double beyond the float range, such as 1e300, becomes the largest float.
        // Infinities and NaN exist as floats and pass unchanged.
        const double limit = static_cast<double>(std::numeric_limits<float>::max());
        const double limited = std::isfinite(number) ? std::clamp(number, -limit, limit) : number;
        *static_cast<float*>(to) = static_cast<float>(limited);
        return true;
    }
    // NaN has no integer counterpart, so the conversion is refused and `to` keeps what it held.
    if (std::isnan(number))
        return false;
    if (toType == GetTypeDescription<int>()) {
        *static_cast<int*>(to) = WordOfNumber<int>(number);
        return true;
    }
    if (toType == GetTypeDescription<unsigned int>()) {
        *static_cast<unsigned int*>(to) = WordOfNumber<unsigned int>(number);
        return true;
    }
    return false;
}

// The container base may lie at an offset inside the stored object, so OffsetToBase adjusts the
// pointer before the cast. Null for a value without a type or of a type that is no container.
ContainerInterface* AsContainer(const PropertyValue& value) {
    MetaClassDescription* type = value.GetType();
    MetaClassDescription* containerType = GetTypeDescription<ContainerInterface>();
    if (type == nullptr || !type->InheritsFrom(containerType))
        return nullptr;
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
    // The old value is unhooked while it still exists, and the new one is hooked once it is in
    // place. Without the first step a cache record could go on pointing at an embedded set that
    // Assign has replaced.
    owner->UnhookValue(this);
    mValue.Assign(pValue, type);
    owner->HookValue(this);
    HandleObjectInfo* record = owner->mpHandleInfo;
    if (record != nullptr && !record->IsDetached() && !record->HasFlags(eHandleNonPurgable)) {
        // A changed resource must survive until it is written.
        record->SetNonPurgable(true);
        // A record that was non-purgable already never gets here, so the flag tells that this
        // set's own write did the pinning.
        owner->mPropertyFlags.Set(eMadeNonPurgable);
    }
    // Reported after the value is stored, so callbacks that run at once read the new one.
    owner->MarkKeyChanged(eChangeKeyValue, owner, this);
    return true;
}

// ---- Construction -------------------------------------------------------------------------

PropertySet::PropertySet(const PropertySet& other) : PropertySet() {
    *this = other;
}

PropertySet& PropertySet::operator=(const PropertySet& other) {
    if (this == &other)
        return *this;
    // Only these two flags are taken over. Others, such as eAnonymousHandle, describe this
    // object's own record and would be wrong after a copy.
    constexpr int32_t kCopied = eEmbedded | eImmediateCallbacks;
    mPropertyFlags.mFlags = (mPropertyFlags.mFlags & ~kCopied) | (other.mPropertyFlags.mFlags & kCopied);
    // Adds to what is here: keys of the same name are overwritten, while keys and parents the
    // other set lacks stay. No recursion is needed, since inherited keys arrive through the added
    // parents.
    ImportFrom(other, false, true, Handle<PropertySet>(), true);
    return *this;
}

PropertySet::~PropertySet() {
    // A pending save is completed first, while the keys are still there.
    CompletePendingSave();
    // The forwarding must be gone before ClearKeys below, which deletes the keys of the set at the
    // end of the chain; otherwise the death of this set would empty another one.
    if (mhForward.GetHandleObjectInfo() != nullptr)
        mhForward.Clear();
    ReleaseParentHooks(1);
    DetachChildren();
    ClearKeys(true);
    LeavePendingList();
    // DeleteAllKeys only empties these two blocks and keeps them for reuse, so they are freed
    // here.
    EngineHeap::Free(mKeyMap.mppKeys);
    EngineHeap::Free(mpKeySlots);
    HandleObjectInfo* info = mpHandleInfo;
    mpHandleInfo = nullptr;
    // Only the anonymous record is given up here; the reference dropped below is the one GetHandle
    // took for the set.
    if (info != nullptr && mPropertyFlags.Test(eAnonymousHandle)) {
        // Handles that outlive the set must not reach it through the anonymous record.
        if (info->mpObject == this)
            info->mpObject = nullptr;
        info->mFlags &= ~uint32_t(eHandleLoaded);
        info->ModifyRefCount(-1);
    }
}

// ---- The sorted key array -----------------------------------------------------------------

int PropertySet::LowerBound(const Symbol& key) const {
    // Finds the first index whose CRC is not below the key's, or mKeyCount when all are below.
    // With CRCs 10, 20, 30 a search for 20 gives 1, for 25 gives 2 and for 40 gives 3. The caller
    // still has to check whether the key at that index is the one it wants.
    int low = 0;
    int high = mKeyMap.mKeyCount;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (mKeyMap.mppKeys[mid]->mKeyName.GetCRC() < key.GetCRC())
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Probes slot after slot from `at`, wrapping at the end; the mask works because the number of
// slots is a power of two. The first empty slot ends a search without success, so the table needs
// an empty slot at all times and no gap inside a run of entries. GrowKeySlots and RemoveKeySlot
// keep to that.
PropertySet::KeyInfo* PropertySet::FindIndexedKeyFrom(uint64_t crc, uint64_t at) const {
    const uint64_t mask = (uint64_t(1) << mKeySlotBits) - 1;
    for (;; at = (at + 1) & mask) {
        // Empty slots carry CRC 0, so a search for CRC 0 can stop at one. Its mpInfo is null,
        // which is the right answer.
        if (mpKeySlots[at].mCrc == crc)
            return mpKeySlots[at].mpInfo;
        if (mpKeySlots[at].mpInfo == nullptr)
            return nullptr;
    }
}

// ---- The key slots ------------------------------------------------------------------------

void PropertySet::PlaceKeySlot(KeyInfo* info) {
    const uint64_t crc = info->mKeyName.GetCRC();
    const uint64_t mask = (uint64_t(1) << mKeySlotBits) - 1;
    // The top bits of the scrambled CRC choose the home slot: with mKeySlotBits 4 the shift is 60
    // and the home lies between 0 and 15. RemoveKeySlot computes homes the same way, so the two
    // must agree.
    uint64_t at = ScrambleKey(crc) >> (64 - mKeySlotBits);
    // Looks neither for a duplicate nor for a full table: the caller must have made room and must
    // insert each key once, or this loop would not end or the key would stand twice.
    while (mpKeySlots[at].mpInfo != nullptr)
        at = (at + 1) & mask;
    mpKeySlots[at] = KeySlot{crc, info};
}

// Makes room for one more key, doubling the slots (at least 16) when they would be more than
// a quarter full (half full past 64 keys, where memory counts more than a second probe).
// False when the heap has no block; the slots are then unchanged.
bool PropertySet::GrowKeySlots() {
    // The first key gets 16 slots, enough for 4 keys since 4 * 4 = 16; the fifth needs 20 and
    // doubles them to 32. At 64 keys there are 256 slots. The 65th key is measured by 2 * 65 =
    // 130, so those 256 last until 128 keys, and the 129th doubles them.
    constexpr uint64_t kSparseKeys = 64;
    const uint64_t capacity = mpKeySlots != nullptr ? uint64_t(1) << mKeySlotBits : 0;
    const uint64_t count = uint64_t(mKeyMap.mKeyCount) + 1;
    if (count * (count <= kSparseKeys ? 4 : 2) <= capacity)
        return true;
    const int bits = mpKeySlots != nullptr ? mKeySlotBits + 1 : 4;
    const uint64_t bytes = (uint64_t(1) << bits) * sizeof(KeySlot);
    auto* grown = static_cast<KeySlot*>(EngineHeap::Alloc(bytes, alignof(KeySlot)));
    if (grown == nullptr)
        return false;
    // Zeroed memory is a table of empty slots, as a null mpInfo marks an empty one.
    std::memset(static_cast<void*>(grown), 0, bytes);
    // The members switch over first, because PlaceKeySlot works on them. The entries are placed
    // again from the sorted array, so the old block is not read and is freed at the end.
    KeySlot* old = mpKeySlots;
    mpKeySlots = grown;
    mKeySlotBits = bits;
    for (int i = 0; i < mKeyMap.mKeyCount; ++i)
        PlaceKeySlot(mKeyMap.mppKeys[i]);
    EngineHeap::Free(old);
    return true;
}

// Frees the slot of `key` and moves later slots of its probe run back, so that no lookup
// meets a hole before its key.
void PropertySet::RemoveKeySlot(const Symbol& key) {
    if (mpKeySlots == nullptr)
        return;
    const uint64_t mask = (uint64_t(1) << mKeySlotBits) - 1;
    const int shift = 64 - mKeySlotBits;
    uint64_t hole = ScrambleKey(key.GetCRC()) >> shift;
    // An empty slot reached before the key means that the key is not in the table.
    while (mpKeySlots[hole].mpInfo != nullptr && mpKeySlots[hole].mCrc != key.GetCRC())
        hole = (hole + 1) & mask;
    if (mpKeySlots[hole].mpInfo == nullptr)
        return;
    // Example with 16 slots: slots 2 and 3 hold keys of home 2, slot 4 one of home 4, and slot 2
    // is removed. The entry in 3 is 1 away from its home and 1 from the hole, so it moves to 2 and
    // the hole becomes 3. The entry in 4 is 0 from its home and 1 from the hole, so it stays. Slot
    // 5 is empty, and slot 3 is cleared.
    for (uint64_t next = (hole + 1) & mask; mpKeySlots[next].mpInfo != nullptr; next = (next + 1) & mask) {
        const uint64_t home = ScrambleKey(mpKeySlots[next].mCrc) >> shift;
        // The entry may move into the hole unless its home lies cyclically in (hole, next].
        const bool homeAfterHole = ((next - home) & mask) < ((next - hole) & mask);
        if (!homeAfterHole) {
            mpKeySlots[hole] = mpKeySlots[next];
            hole = next;
        }
    }
    mpKeySlots[hole] = KeySlot{0, nullptr};
}

// All that can fail is done first, the slots and then the array, so a false answer leaves the key
// in neither. `info` then still belongs to the caller. The key must not be present yet, as no step
// looks for a duplicate.
bool PropertySet::InsertKey(KeyInfo* info) {
    if (!GrowKeySlots())
        return false;
    if (mKeyMap.mKeyCount == mKeyMap.mKeyCapacity) {
        // The capacity runs 8, 16, 32 and so on. Realloc leaves the old block in place when it
        // fails, so the array stays usable.
        const int capacity = mKeyMap.mKeyCapacity == 0 ? 8 : mKeyMap.mKeyCapacity * 2;
        void* grown = EngineHeap::Realloc(mKeyMap.mppKeys, uint64_t(capacity) * sizeof(KeyInfo*));
        if (grown == nullptr)
            return false;
        mKeyMap.mppKeys = static_cast<KeyInfo**>(grown);
        mKeyMap.mKeyCapacity = capacity;
    }
    // Files hold their keys in this order: appending needs no search.
    const bool last = mKeyMap.mKeyCount == 0 || mKeyMap.mppKeys[mKeyMap.mKeyCount - 1]->mKeyName.GetCRC() < info->mKeyName.GetCRC();
    const int index = last ? mKeyMap.mKeyCount : LowerBound(info->mKeyName);
    // Opens a gap at `index` by moving the later pointers up one place. For an append the length
    // is 0 and nothing moves.
    std::memmove(mKeyMap.mppKeys + index + 1, mKeyMap.mppKeys + index, sizeof(KeyInfo*) * size_t(mKeyMap.mKeyCount - index));
    mKeyMap.mppKeys[index] = info;
    ++mKeyMap.mKeyCount;
    PlaceKeySlot(info);
    return true;
}

void PropertySet::EraseKeyAt(int index) {
    // Done first, because the name is read through the array entry that the memmove overwrites.
    // The KeyInfo itself is not deleted here; that is left to the caller.
    RemoveKeySlot(mKeyMap.mppKeys[index]->mKeyName);
    std::memmove(mKeyMap.mppKeys + index, mKeyMap.mppKeys + index + 1, sizeof(KeyInfo*) * size_t(mKeyMap.mKeyCount - index - 1));
    --mKeyMap.mKeyCount;
}

void PropertySet::DeleteAllKeys() {
    for (int i = 0; i < mKeyMap.mKeyCount; ++i) {
        // An embedded set leaves its cache record before it is deleted with the key, so that
        // handles which outlive it find an empty record instead of freed memory.
        ReleaseEmbeddedRecordOf(mKeyMap.mppKeys[i]->mValue);
        delete mKeyMap.mppKeys[i];
    }
    // Both blocks stay allocated for later keys. No change is reported here for the keys that
    // went.
    mKeyMap.mKeyCount = 0;
    if (mpKeySlots != nullptr)
        std::memset(static_cast<void*>(mpKeySlots), 0, (size_t(1) << mKeySlotBits) * sizeof(KeySlot));
}

// ---- Container watching -------------------------------------------------------------------

void PropertySet::WatchContainer(const PropertyValue& value) {
    // Only sets with eRuntime watch their containers. In others a change made inside a container
    // raises no mark by itself.
    if (!mPropertyFlags.Test(eRuntime))
        return;
    ContainerInterface* container = AsContainer(value);
    if (container == nullptr)
        return;
    auto* callback = new ContainerCallback(this, &PropertySet::OnContainerModified);
    // A callback that the container did not take still belongs to this method.
    if (callback != nullptr && !container->GetModifiedCallbacks().AddCallback(callback))
        delete callback;
}

void PropertySet::UnwatchContainer(const PropertyValue& value) {
    if (!mPropertyFlags.Test(eRuntime))
        return;
    // Removal goes by target object, so callbacks that other objects registered on the container
    // stay.
    if (ContainerInterface* container = AsContainer(value))
        container->GetModifiedCallbacks().RemoveCallbacksForObject(this);
}

void PropertySet::HandOutContainerKey(KeyInfo* info) {
    if (info == nullptr || AsContainer(info->mValue) == nullptr)
        return;
    // The caller may change the container later, so the key must stay in this set:
    // RemoveKeysMatchingParents skips keys with this flag even while their value equals a
    // parent's.
    info->mFlags.Set(eKeyKeepLocal);
    // The probe is never registered, only compared with the callbacks that are there, so that
    // handing out the same container twice does not watch it twice.
    const ContainerCallback probe(this, &PropertySet::OnContainerModified);
    if (!mPropertyFlags.Test(eRuntime) || !AsContainer(info->mValue)->GetModifiedCallbacks().HasCallback(&probe))
        WatchContainer(info->mValue);
}

void PropertySet::OnContainerModified(Ptr<ContainerInterface>) {
    // The callback does not say which key the container belongs to, so only the set as a whole is
    // marked.
    if (mPropertyFlags.Test(eRuntime))
        mChangeState |= eChangeModified;
}

// ---- Values: embedded sets and watched containers ------------------------------------------

void PropertySet::UnhookValue(KeyInfo* info) {
    // A value is treated either as an embedded set or as a possible container, never both. Tests
    // and branches mirror HookValue, so what one sets up the other takes down.
    if (info->mValue.GetValue<PropertySet>() != nullptr) {
        if (QualifiesForEmbedded(mpHandleInfo))
            ReleaseEmbeddedRecordOf(info->mValue);
        return;
    }
    UnwatchContainer(info->mValue);
}

void PropertySet::HookValue(KeyInfo* info) {
    if (PropertySet* embedded = info->mValue.GetValue<PropertySet>()) {
        // The name of an embedded record is built from the owner's record, so an owner without a
        // suitable one registers nothing here. RegisterEmbeddedSets does the same work for all the
        // keys of a set at once.
        if (QualifiesForEmbedded(mpHandleInfo)) {
            RegisterEmbeddedRecord(embedded, Symbol(MakeEmbeddedName(mpHandleInfo, info->mKeyName)));
            embedded->mPropertyFlags.Set(eEmbedded);
        }
        return;
    }
    WatchContainer(info->mValue);
}

String PropertySet::MakeEmbeddedName(HandleObjectInfo* record, const Symbol& key) {
    if (record == nullptr)
        return String();
    // Two 64-bit numbers of at most 20 digits, the dash and the 20 characters of the ending make
    // 61, which fits with the terminator. Object CRC 12 and key CRC 34 give "12-34 Embedded
    // Properties". The owner's CRC keeps equal keys of different sets apart.
    char text[96];
    std::snprintf(text, sizeof(text), "%llu-%llu Embedded Properties",
                  static_cast<unsigned long long>(record->GetObjectName().GetCRC()),
                  static_cast<unsigned long long>(key.GetCRC()));
    return String(text);
}

bool PropertySet::QualifiesForEmbedded(HandleObjectInfo* record) {
    // Without a record there is no name to build on, and a detached record does not qualify
    // either. A record that has no location does.
    if (record == nullptr || record->IsDetached())
        return false;
    // Sets read from bundles keep their embedded sets to themselves.
    return !record->mpLocation || record->mpLocation->GetAddress().GetScheme() != ResourceAddress::eScheme_Bundle;
}

// An embedded set gets a record of the handle object cache that does not own it, kept loaded,
// locked and non-purgable while registered. The registration holds one reference of its own,
// so the record stays in the cache however handles to it come and go.
void PropertySet::RegisterEmbeddedRecord(PropertySet* embedded, const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr || embedded == nullptr || name.IsEmpty())
        return;
    HandleBase handle =
        cache->GetHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache), GetTypeDescription<PropertySet>());
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (record == nullptr)
        return;
    record->ModifyRefCount(1);  // the registration's own, beyond the handle's
    // The embedded set belongs to the key's value in its owner, so the cache must not delete it
    // with the record.
    record->mFlags |= eHandleObjectNotOwned;
    // Puts the record in the state of a finished load, so that nothing tries to load an object
    // that is already in memory.
    record->mFlags &= ~uint32_t(eHandleNeedsLoad | eHandleUnloaded | eHandleLoadFailed);
    record->mFlags |= eHandleLoaded;
    embedded->SetHandleInfo(record);
    record->SetHandleObjectPointer(embedded);
    record->SetNonPurgable(true);
    record->ModifyLockCount(1);
    embedded->mPropertyFlags.Set(eEmbedded);
}

// Undoes RegisterEmbeddedRecord. Other handles may keep the record alive, so it is marked unloaded
// and loses its object pointer before the reference goes. The record must not be used after the
// last line, which may have been its end.
void PropertySet::ReleaseEmbeddedRecord(HandleObjectInfo* record) {
    if (record == nullptr)
        return;
    record->SetNonPurgable(false);
    record->ModifyLockCount(-1);
    record->mFlags &= ~uint32_t(eHandleLoaded);
    record->mFlags |= eHandleUnloaded | eHandleNeedsLoad;
    record->SetHandleObjectPointer(nullptr);
    record->ModifyRefCount(-1);  // the registration's own; the cache lets the record go
}

void PropertySet::ReleaseEmbeddedRecordOf(PropertyValue& value) {
    PropertySet* embedded = value.GetValue<PropertySet>();
    if (embedded == nullptr)
        return;
    HandleObjectInfo* record = embedded->mpHandleInfo;
    // Passes only a record of the kind RegisterEmbeddedRecord sets up: in the cache, with a cache
    // address and still pointing at this very set. An anonymous record is left to the set's
    // destructor.
    if (record == nullptr || record->IsDetached() || !record->HasFlags(eHandleCacheAddress) ||
        record->mpObject != embedded)
        return;
    // Sets nested deeper go first. DetachChildren needs mpHandleInfo to recognise the children's
    // entries and to give back the lock they hold, so the pointer is cleared only after it, and
    // before the record itself may go.
    embedded->UnregisterEmbeddedSets();
    embedded->DetachChildren();
    embedded->mpHandleInfo = nullptr;
    ReleaseEmbeddedRecord(record);
}

void PropertySet::RegisterEmbeddedSets(HandleObjectInfo* record) {
    for (KeyInfo* info : *this) {
        if (info->mValue.GetType() != GetTypeDescription<PropertySet>())
            continue;
        PropertySet* embedded = info->mValue.GetValue<PropertySet>();
        if (embedded->mpHandleInfo != nullptr && !embedded->mpHandleInfo->IsDetached())
            continue;  // registered already
        RegisterEmbeddedRecord(embedded, Symbol(MakeEmbeddedName(record, info->mKeyName)));
    }
}

void PropertySet::UnregisterEmbeddedSets() {
    // ReleaseEmbeddedRecordOf calls this method again for each registered embedded set, so nested
    // sets are released from the inside out.
    for (KeyInfo* info : *this)
        ReleaseEmbeddedRecordOf(info->mValue);
}

// ---- Lookup -------------------------------------------------------------------------------

namespace {

// PropertySet::ResolveParent's work, in a form the compiler inlines: every level of a lookup's
// parent walk asks it.
inline PropertySet* SetHeldBy(HandleObjectInfo* record) {
    static MetaClassDescription* const sSetType = GetTypeDescription<PropertySet>();
    if (record == nullptr)
        return nullptr;
    // A record without a type is let through, while one of another type is refused, because the
    // cast below checks nothing.
    MetaClassDescription* type = record->mpDescription;
    if (type != nullptr && type != sSetType)
        return nullptr;
    return static_cast<PropertySet*>(record->GetHandleObject());
}

}  // namespace

PropertySet::KeyInfo* PropertySet::FindInheritedKey(uint64_t crc, uint64_t scrambled, bool searchParents,
                                                    PropertySet** pOutOwner) const {
    // Searches the ancestors only; the set's own keys must have been tried by the caller.
    // `scrambled` is the hash of `crc`, passed along so that no level has to compute it again.
    KeyInfo* info = nullptr;
    const PropertySet* owner = nullptr;
    if (searchParents) {
        // The usual run of sets with one parent each is walked here; FindInParents takes
        // over at the first set with several.
        const PropertySet* set = this;
        while (set != nullptr && set->mParentRecordCount == 1) {
            set = SetHeldBy(set->mParentRecords[0]);
            if (set != nullptr && (info = set->FindIndexedKey(crc, scrambled)) != nullptr) {
                owner = set;
                break;
            }
        }
        // The count is -1 when a set has more parents than the record cache holds, so the test is
        // for "not 0" and not for a positive number.
        if (info == nullptr && set != nullptr && set->mParentRecordCount != 0)
            info = set->FindInParents(crc, scrambled, &owner);
    }
    // The owner is given only together with a key and is null otherwise, so a caller never gets
    // one without the other.
    if (pOutOwner != nullptr)
        *pOutOwner = info != nullptr ? const_cast<PropertySet*>(owner) : nullptr;
    return info;
}

// Depth-first in list order: the first parent's whole ancestry before the second parent. A
// run of sets with one parent each, the usual shape, is walked in a loop.
PropertySet::KeyInfo* PropertySet::FindInParents(uint64_t crc, uint64_t scrambled,
                                                 const PropertySet** pOutOwner) const {
    const PropertySet* set = this;
    while (set->mParentRecordCount == 1) {
        set = SetHeldBy(set->mParentRecords[0]);
        if (set == nullptr)
            return nullptr;
        if (KeyInfo* info = set->FindIndexedKey(crc, scrambled)) {
            *pOutOwner = set;
            return info;
        }
    }
    // A load started by SetHeldBy may change the parents: the count is read every time.
    for (int i = 0; i < set->mParentRecordCount; ++i)
        if (KeyInfo* info = FindInAncestry(SetHeldBy(set->mParentRecords[i]), crc, scrambled, pOutOwner))
            return info;
    // A negative count means that the parents did not fit into mParentRecords. The loop above then
    // makes no turn, and the full list is walked in the same order.
    if (set->mParentRecordCount < 0)
        for (const ParentInfo& entry : set->mParentList)
            if (KeyInfo* info = FindInAncestry(SetOf(entry.mhParent), crc, scrambled, pOutOwner))
                return info;
    return nullptr;
}

// `set`'s own keys, then its parents'; nothing for a null set.
PropertySet::KeyInfo* PropertySet::FindInAncestry(const PropertySet* set, uint64_t crc, uint64_t scrambled,
                                                  const PropertySet** pOutOwner) {
    // FindInParents and this method call each other up the tree. The recursion ends because the
    // parent links form no loop; AddParent refuses a link that would close one.
    if (set == nullptr)
        return nullptr;
    if (KeyInfo* info = set->FindIndexedKey(crc, scrambled)) {
        *pOutOwner = set;
        return info;
    }
    return set->FindInParents(crc, scrambled, pOutOwner);
}

// Follows mhForward to the set that really holds the keys: when Leaf forwards to Middle and Middle
// to Base, all three answer Base. A set that forwards nowhere, or to itself, is its own holder.
PropertySet* PropertySet::GetKeyHolder() {
    // A forwarding loop would never end: the chain is cut after a generous number of hops.
    constexpr int kMaxForwardHops = 64;
    PropertySet* holder = this;
    for (int hop = 0; hop < kMaxForwardHops; ++hop) {
        PropertySet* next = SetOf(holder->mhForward);
        if (next == nullptr || next == holder)
            return holder;
        holder = next;
    }
    ConsolePrintf("Property set forwarding from '%s' loops; writes stay in the last set reached\n",
                  mpHandleInfo != nullptr ? SymbolTable::NameOf(mpHandleInfo->GetObjectName()).c_str() : "(unnamed)");
    return holder;
}

void PropertySet::FindKeyInfo(const Symbol& key, KeyInfo** pOutInfo, PropertySet** pOutOwner, int32_t options) {
    // An own key is used as it is, for writing too; forwarding matters only for a key this set
    // lacks. With neither option a missing key gives null for both outputs. Writing takes
    // precedence when both options are set.
    KeyInfo* info = FindOwnKey(key);
    PropertySet* owner = info != nullptr ? this : nullptr;
    if (info == nullptr && (options & eFindForWriting) != 0) {
        // Writes never go to a parent: the key is created in the set that holds the keys.
        PropertySet* holder = GetKeyHolder();
        info = holder->GetOrCreateKeyInfo(key);
        owner = info != nullptr ? holder : nullptr;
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

bool PropertySet::ParentsHaveKey(const Symbol& key) const {
    // The set's own keys do not count. GetKeyOriginHandle asks this to learn whether a key comes
    // from further up.
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent != nullptr && parent->HasKey(key, true))
            return true;
    }
    return false;
}

void* PropertySet::GetKeyValuePtr(const Symbol& key, bool searchParents) {
    // The pointer leads to the stored value itself, possibly a parent's. Whoever writes through it
    // has to report the change with KeyValueModified.
    KeyInfo* info = FindKey(key, searchParents);
    return info != nullptr ? info->mValue.GetData() : nullptr;
}

MetaClassDescription* PropertySet::GetKeyValueType(const Symbol& key) {
    KeyInfo* info = FindKey(key, true);
    return info != nullptr ? info->mValue.GetType() : nullptr;
}

// Gives a key that can be changed without touching a parent: the holder's own key, or a local copy
// of the inherited one. Null when no parent has the key either.
PropertySet::KeyInfo* PropertySet::GetLocalKeyInfo(const Symbol& key) {
    PropertySet* holder = GetKeyHolder();
    if (KeyInfo* info = holder->FindOwnKey(key))
        return info;
    return holder->MakeKeyLocal(key);
}

PropertySet::KeyInfo* PropertySet::MakeKeyLocal(const Symbol& key) {
    KeyInfo* inherited = nullptr;
    // The first parent in list order that has the key, itself or through its ancestors, provides
    // the value. That is the same choice a lookup makes, so the copy starts with the value seen
    // before.
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent != nullptr && (inherited = parent->FindKey(key, true)) != nullptr)
            break;
    }
    if (inherited == nullptr)
        return nullptr;
    KeyInfo* local = GetOrCreateKeyInfo(key);
    // An inherited key without a value gives a local key without one.
    if (local == nullptr || !inherited->mValue.HasValue())
        return local;
    if (inherited->mValue.GetType() != GetTypeDescription<PropertySet>()) {
        local->SetValue(this, inherited->mValue.GetData(), inherited->mValue.GetType());
        return local;
    }
    // An inherited embedded set: the local one starts empty and inherits from it.
    PropertySet* inheritedSet = inherited->mValue.GetValue<PropertySet>();
    local->SetValue(this, nullptr, GetTypeDescription<PropertySet>());
    PropertySet* localSet = local->mValue.GetValue<PropertySet>();
    if (localSet == nullptr)
        return local;
    // Called for its effect: a set that has no record and no children gets an anonymous one here.
    localSet->GetHandle();
    constexpr int32_t kCopied = eEmbedded | eImmediateCallbacks;
    localSet->mPropertyFlags.mFlags =
        (localSet->mPropertyFlags.mFlags & ~kCopied) | (inheritedSet->mPropertyFlags.mFlags & kCopied);
    // The values are not copied. They show through the parent link, so later changes in the
    // inherited set stay visible until the local set gets the same key itself.
    localSet->AddParent(inheritedSet->GetHandle(), false, true, false, false);
    return local;
}

PropertySet::KeyInfo* PropertySet::GetOrCreateKeyInfo(const Symbol& key) {
    KeyInfo* info = FindOwnKey(key);
    if (info == nullptr) {
        info = new KeyInfo();
        if (info == nullptr)
            return nullptr;
        info->mKeyName = key;
        // Keys made in a transient set carry the mark themselves.
        if (mPropertyFlags.Test(eTransient))
            info->mFlags.Set(eKeyTransient);
        if (!InsertKey(info)) {
            // InsertKey took nothing over, so the record is still ours to delete.
            delete info;
            return nullptr;
        }
    }
    // Runs for a key that was found as well as for a new one, so eChangeKeyAdded alone does not
    // prove that the key was missing before.
    MarkKeyChanged(eChangeKeyAdded, this, info);
    return info;
}

// ---- Writing ------------------------------------------------------------------------------

void* PropertySet::CreateKeyValue(const Symbol& key, MetaClassDescription* type) {
    // The holder serves as the place of the key and as the owner given to SetValue, so hooks and
    // change reports go to the set that contains the key. A key that exists already has its value
    // assigned anew.
    PropertySet* holder = GetKeyHolder();
    KeyInfo* info = holder->GetOrCreateKeyInfo(key);
    if (info == nullptr)
        return nullptr;
    info->SetValue(holder, nullptr, type);
    return info->mValue.GetData();
}

void PropertySet::EnsureKey(const Symbol& key, MetaClassDescription* type) {
    // An inherited key is enough. Creating a local one would hide the parent's value.
    if (!HasKey(key, true))
        CreateKeyValue(key, type);
}

void PropertySet::SetKeyValue(const Symbol& key, const void* pValue, MetaClassDescription* type, bool overwrite) {
    // Without `overwrite` an inherited key stops the write just as an own one does.
    if (type == nullptr || (!overwrite && HasKey(key, true)))
        return;
    KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    // The owner may be the set at the end of the forwarding chain and not this one, so it is taken
    // from the lookup and passed on.
    FindKeyInfo(key, &info, &owner, eFindForWriting);
    if (info != nullptr)
        info->SetValue(owner, pValue, type);
}

void PropertySet::KeyValueModified(const Symbol& key) {
    // Meant for values changed through a pointer, which SetValue never saw. An own key is reported
    // here, an inherited one by the set it lives in.
    if (KeyInfo* info = FindOwnKey(key)) {
        MarkKeyChanged(eChangeKeyValue, this, info);
        return;
    }
    // An inherited value changed in place: the change starts where the value lives.
    for (const ParentInfo& entry : mParentList) {
        // Parents that are not loaded are skipped, since a value changed in place must be in
        // memory already.
        PropertySet* parent = entry.mhParent.IsLoaded() ? SetOf(entry.mhParent) : nullptr;
        PropertySet* owner = nullptr;
        KeyInfo* info = parent != nullptr ? parent->FindKey(key, true, &owner) : nullptr;
        if (info != nullptr) {
            owner->MarkKeyChanged(eChangeKeyValue, owner, info);
            return;
        }
    }
}

bool PropertySet::RemoveKey(const Symbol& key) {
    // The key is looked for among the holder's own keys only. One that is merely inherited cannot
    // be removed here and gives false.
    PropertySet* holder = GetKeyHolder();
    KeyInfo* info = holder->FindOwnKey(key);
    if (info == nullptr)
        return false;
    // Deleting the key now would pull its record from under the running callback. The answer is
    // true although the key is still there for the moment.
    if (info->mFlags.Test(eKeyInCallback)) {
        // The callback machinery removes it when the running callbacks return.
        info->mFlags.Set(eKeyRemovePending);
        return true;
    }
    holder->RemoveKeyInfo(info);
    return true;
}

// The links of the value are undone first, then the removal is reported, and only then does the
// key leave the array and get deleted, so callbacks can still look it up. The value must belong to
// this set, not to a parent.
void PropertySet::RemoveKeyInfo(KeyInfo* info) {
    if (info->mValue.GetValue<PropertySet>() != nullptr)
        RelinkEmbeddedChildren(info);
    else
        UnwatchContainer(info->mValue);
    // Marked as in a callback while the removal is reported, so that a callback removing it
    // again only marks it.
    const bool wasInCallback = info->mFlags.Test(eKeyInCallback);
    info->mFlags.Set(eKeyInCallback);
    MarkKeyChanged(eChangeKeyRemoved, this, info);
    // Cleared only when it was set here, since an outer callback may still depend on it.
    if (!wasInCallback)
        info->mFlags.Clear(eKeyInCallback);
    // Callbacks of an immediate set may have changed the array: find the key again.
    const int index = LowerBound(info->mKeyName);
    // The pointer is compared as well as the position, because a callback may have removed this
    // key or put another one in its place.
    if (index < mKeyMap.mKeyCount && mKeyMap.mppKeys[index] == info)
        EraseKeyAt(index);
    delete info;
}

// The embedded sets of other sets that inherit from the removed embedded set skip over it to
// the embedded set this set now inherits under the key, when that is an ancestor of it.
void PropertySet::RelinkEmbeddedChildren(KeyInfo* info) {
    // Example: Leaf inherits from Middle and Middle from Base, and each holds an embedded set
    // under the key. When Middle loses the key, Leaf's embedded set drops Middle's as its parent
    // and gets Base's, so it goes on inheriting the values from there.
    PropertySet* embedded = info->mValue.GetValue<PropertySet>();
    // Collected before any link is cut, because RemoveParent takes entries out of the very list
    // this loop walks.
    std::list<PropertySet*, StdAllocator<PropertySet*>> inheriting;
    for (PropertySet* child : embedded->mChildList)
        if (child->mPropertyFlags.Test(eEmbedded))
            inheriting.push_back(child);
    Handle<PropertySet> replacement;
    if (!inheriting.empty() && embedded->HasEmbeddedParent() && !embedded->mParentList.empty()) {
        Handle<PropertySet> provider;
        // The `false` leaves this set out, since it still holds the key being removed, and gives
        // the next set up the line that has it.
        GetKeyOwnerHandle(provider, info->mKeyName, false);
        PropertySet* providerSet = SetOf(provider);
        KeyInfo* providerKey = providerSet != nullptr ? providerSet->FindOwnKey(info->mKeyName) : nullptr;
        PropertySet* next = providerKey != nullptr ? providerKey->mValue.GetValue<PropertySet>() : nullptr;
        if (next != nullptr) {
            Handle<PropertySet> nextHandle = next->GetHandle();
            // A set under the same key that was no ancestor is not taken as a replacement. The
            // children then only lose their parent, and no values appear that they did not inherit
            // before.
            if (embedded->HasParent(nextHandle, true))
                replacement = nextHandle;
        }
    }
    if (!inheriting.empty()) {
        const Handle<PropertySet> embeddedHandle = embedded->GetHandle();
        for (PropertySet* child : inheriting) {
            // Mode 0 cuts the link alone; modes 1 and 2 would also remove keys that have their
            // origin in that parent.
            child->RemoveParent(embeddedHandle, 0, false);
            if (SetOf(replacement) != nullptr)
                child->AddParent(replacement, false, true, false, false);
        }
    }
    // Comes after the relinking, which still needs the handle of the embedded set; the release
    // takes the record away and detaches any children left.
    if (QualifiesForEmbedded(mpHandleInfo))
        ReleaseEmbeddedRecordOf(info->mValue);
}

// ---- Whole-set operations -----------------------------------------------------------------

void PropertySet::GetKeys(Set<Symbol>& pOutKeys, bool includeParents) const {
    for (KeyInfo* info : *this)
        pOutKeys.insert(info->mKeyName);
    if (!includeParents)
        return;
    // The names go into a set, so a key defined on several levels, or reached by two paths,
    // appears once.
    for (const ParentInfo& entry : mParentList)
        if (PropertySet* parent = SetOf(entry.mhParent))
            parent->GetKeys(pOutKeys, true);
}

int PropertySet::GetNumKeys(bool includeParents) const {
    int count = mKeyMap.mKeyCount;
    if (!includeParents)
        return count;
    // Each distinct ancestor counts once, however many paths lead to it.
    std::list<const PropertySet*, StdAllocator<const PropertySet*>> ancestors;
    CollectAncestors(ancestors);
    // Counts definitions, not names: a key held both here and in an ancestor counts twice, so the
    // number can exceed what GetKeys collects.
    for (const PropertySet* ancestor : ancestors)
        count += ancestor->mKeyMap.mKeyCount;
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
        // A known ancestor is not entered again, so ancestry shared by several parents is walked
        // once.
        if (seen)
            continue;
        pOut.push_back(parent);
        parent->CollectAncestors(pOut);
    }
}

// Asks for the other set's own keys only, but accepts an inherited value here as an answer.
bool PropertySet::HasAllKeysOf(const PropertySet& other) {
    for (KeyInfo* info : other)
        if (GetKeyValuePtr(info->mKeyName, true) == nullptr)
            return false;
    return true;
}

void PropertySet::ImportFrom(const PropertySet& source, bool recurse, bool addParents,
                             const Handle<PropertySet>& filter, bool overwrite) {
    if (&source == this)
        return;
    // A filter that names no set means no restriction. Otherwise only keys that the filter set
    // has, itself or inherited, are taken.
    PropertySet* filterSet = SetOf(filter);
    if (!source.mPropertyFlags.Test(eTransient))
        for (KeyInfo* info : source)
            if (info->mValue.HasValue() && (filterSet == nullptr || filterSet->HasKey(info->mKeyName, true)))
                SetKeyValue(info->mKeyName, info->mValue.GetData(), info->mValue.GetType(), overwrite);
    // A transient source gives no keys of its own, but its parents are still gone through below.
    if (!recurse && !addParents)
        return;
    for (const ParentInfo& entry : source.mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        // Inherited keys never overwrite.
        if (recurse && parent != nullptr)
            ImportFrom(*parent, recurse, addParents, filter, false);
        // Skips a parent that is already linked here directly; one reached only through an
        // ancestor is left for AddParent to judge.
        if (!addParents || parent == this || HasParent(entry.mhParent, false))
            continue;
        // With a filter, the filter set itself is the only parent that is taken over.
        if (filterSet != nullptr && parent != filterSet)
            continue;
        if (parent != nullptr && parent->mPropertyFlags.Test(eTransient))
            continue;
        AddParent(entry.mhParent, false, false, false, false);
    }
}

bool PropertySet::ResolveKeys(Map<Symbol, KeyInfo*>& keys, int32_t options) {
    bool complete = true;
    // Entries that are filled already are left alone, so with a lookup going upwards the
    // definition nearest to the start wins. `complete` speaks of the whole map, not only of the
    // keys found on this level.
    for (auto& [key, info] : keys) {
        if (info == nullptr)
            info = FindOwnKey(key);
        complete = complete && info != nullptr;
    }
    if (complete || (options & eFindSearchParents) == 0)
        return complete;
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = entry.mhParent.IsLoaded() ? SetOf(entry.mhParent) : nullptr;
        // The search stops as soon as nothing is missing. What was found stays in the map even
        // when the final answer is false, so a caller can see from the null entries which keys are
        // missing.
        if (parent != nullptr && parent->ResolveKeys(keys, options))
            return true;
    }
    return false;
}

int PropertySet::RemoveKeysMatchingParents() {
    // The names are copied first, because RemoveKey changes the array that a direct walk would run
    // over.
    Set<Symbol> own;
    GetKeys(own, false);
    int removed = 0;
    for (const Symbol& key : own) {
        KeyInfo* info = FindOwnKey(key);
        // Keys marked to be kept, such as containers that were handed out, stay even when they
        // match.
        if (info == nullptr || info->mFlags.Test(eKeyKeepLocal) || !info->mValue.HasValue())
            continue;
        MetaClassDescription* type = info->mValue.GetType();
        for (const ParentInfo& entry : mParentList) {
            PropertySet* parent = entry.mhParent.IsLoaded() ? SetOf(entry.mhParent) : nullptr;
            void* found = parent != nullptr ? parent->GetKeyValuePtr(key, true) : nullptr;
            // A value of another type counts as different.
            if (found == nullptr || parent->GetKeyValueType(key) != type)
                continue;
            if (Meta_AreEqual(info->mValue.GetData(), found, type)) {
                RemoveKey(key);
                ++removed;
                break;
            }
        }
    }
    return removed;
}

bool PropertySet::ConformKeysTo(const PropertySet& reference) {
    // Works through the reference's own keys: a missing key is added with the reference's value,
    // one of another type is converted, and one of the same type keeps its value. True when at
    // least one key was written.
    if (reference.mPropertyFlags.Test(eTransient))
        return false;
    bool written = false;
    for (KeyInfo* info : reference) {
        MetaClassDescription* type = info->mValue.GetType();
        if (type == nullptr)
            continue;
        // The parents are searched too, so an inherited key of the right type is enough. A
        // converted value is written through this set and leaves the parent's as it is.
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
        // The type's own conversion goes first, and plain numbers that it refuses are tried by
        // ConvertKeyNumber: an int 3 where the reference holds a float becomes 3.0.
        if (Meta_RunOperation(eMetaOperation_ConvertValue, converted, type, nullptr, &convert) != eMetaOp_Succeed &&
            !ConvertKeyNumber(convert.mpFromObj, convert.mpFromObjDesc, converted, type)) {
            // A value that does not convert stays as it is: a fresh object of the reference's
            // type would lose what the player set.
            ConsolePrintf("Property '%s' keeps its value: it does not convert to %s\n",
                          SymbolTable::NameOf(info->mKeyName).c_str(), type->GetCleanTypeName().c_str());
            type->DeleteObject(converted);
            continue;
        }
        // The set stores its own copy, so the temporary object is deleted right after.
        SetKeyValue(info->mKeyName, converted, type, true);
        type->DeleteObject(converted);
        written = true;
    }
    return written;
}

bool PropertySet::IsEqual(const PropertySet& other) {
    // Compares own keys and direct parents, not inherited values. Because the key counts are
    // equal, walking the other set's keys once is enough to find a key that only one side has.
    if (GetNumKeys(false) != other.GetNumKeys(false) || mParentList.size() != other.mParentList.size())
        return false;
    // The order counts too, since it decides which parent provides a key that several have.
    for (auto mine = mParentList.cbegin(), theirs = other.mParentList.cbegin(); mine != mParentList.cend();
         ++mine, ++theirs)
        if (mine->mhParent != theirs->mhParent)
            return false;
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
    if (alsoCallbacks)
        ClearKeyCallbacks();
    // The keys of the set that really holds them go; the callbacks of the sets written
    // through forwarding are kept.
    PropertySet* holder = GetKeyHolder();
    // Visits each set from this one to the holder and ends there. The holder is always on this
    // path, so the walk stops even when the handles forward in a circle.
    for (PropertySet* set = this; set != nullptr; set = set == holder ? nullptr : SetOf(set->mhForward))
        for (KeyInfo* info : *set)
            set->UnwatchContainer(info->mValue);
    // Only the holder's keys are deleted; sets on the way to it have only their containers
    // unwatched.
    holder->DeleteAllKeys();
}

void PropertySet::Clear(int mode) {
    // Parents and children let go while the keys still exist. A mode of 1 adds eChangeNoImmediate
    // to the mark that ReleaseParentHooks raises.
    ReleaseParentHooks(mode);
    DetachChildren();
    // The script key callbacks go with the other callbacks below; the flag that says the set
    // has some must not outlive them (it is written with the set's flags).
    mPropertyFlags.Clear(eHasScriptKeyCallbacks);
    ClearKeys(true);
}

// ---- Parents and children -----------------------------------------------------------------

PropertySet* PropertySet::SetOf(const HandleBase& handle) {
    return ResolveParent(handle.GetHandleObjectInfo());
}

// The set a record holds, loaded when needed (as a handle's object is); null for an empty
// record or one of another type.
PropertySet* PropertySet::ResolveParent(HandleObjectInfo* record) { return SetHeldBy(record); }

// Must run after every change of mParentList, its order included, because lookups read
// mParentRecords and not the list. Without it they would follow parents that are gone or miss new
// ones. More than kCachedParents parents give -1, which sends the lookups to the list.
void PropertySet::SyncParentRecords() {
    if (mParentList.size() > size_t(kCachedParents)) {
        mParentRecordCount = -1;
        return;
    }
    int count = 0;
    for (const ParentInfo& entry : mParentList)
        mParentRecords[count++] = entry.mhParent.GetHandleObjectInfo();
    mParentRecordCount = count;
}

// Adds the link on this side only. The parent does not know of this child until HookParents makes
// the matching entry.
void PropertySet::AppendParentEntry(const Handle<PropertySet>& parent) {
    ParentInfo entry;
    entry.mhParent = parent;
    mParentList.push_back(entry);
    SyncParentRecords();
}

// Compares objects on all levels and resolves each parent on the way, so it may load sets. The
// question "is it this set itself" is not answered with true here; HasParent covers that.
bool PropertySet::HasAncestor(const PropertySet* set) const {
    for (const ParentInfo& entry : mParentList) {
        PropertySet* parent = SetOf(entry.mhParent);
        if (parent != nullptr && (parent == set || parent->HasAncestor(set)))
            return true;
    }
    return false;
}

bool PropertySet::HasParent(const Handle<PropertySet>& parent, bool recursive) const {
    // "Names the set itself" is a question about the record, not about its contents: asking it
    // must not load the named set (agents ask it of every engine module set, shipped or not).
    const HandleObjectInfo* named = parent.GetHandleObjectInfo();
    // A set thus counts as its own parent, which is how AddParent refuses to link a set to itself.
    if (named != nullptr && (named == mpHandleInfo || named->PeekHandleObject() == this))
        return true;
    for (const ParentInfo& entry : mParentList) {
        if (entry.mhParent == parent)
            return true;
        if (recursive) {
            // The direct entry was compared by handle without a load; going further up needs the
            // parent itself and may load it.
            PropertySet* set = SetOf(entry.mhParent);
            if (set != nullptr && set->HasParent(parent, true))
                return true;
        }
    }
    return false;
}

bool PropertySet::HasEmbeddedParent() const {
    for (const ParentInfo& entry : mParentList) {
        // Parents not yet loaded are passed over rather than loaded for this question.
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

// The first record wins: a set that has one keeps it. The answer is the record held before, so
// null means that the new one was taken. That keeps the handles GetHandle gives out the same over
// time.
HandleObjectInfo* PropertySet::SetHandleInfo(HandleObjectInfo* info) {
    HandleObjectInfo* previous = mpHandleInfo;
    if (previous == nullptr)
        mpHandleInfo = info;
    return previous;
}

// False, with pOutEntry unset, when the child is hooked here already. The iterator is stored in
// the child's parent entry so that the child can be taken out later without a search; std::list
// keeps it valid while other children come and go.
bool PropertySet::AddChild(PropertySet* child, const HandleBase& handleToThis, bool checkDuplicate,
                           ChildList::iterator* pOutEntry) {
    // A child is in the list exactly while one of its parent entries is hooked to this set:
    // its few parents are searched rather than the children (a module's set has thousands).
    if (checkDuplicate && child != this && IsHookedParentOf(*child))
        return false;
    // A set that had no record learns it from the handle it was reached by. This comes before the
    // lock below, which needs the record.
    SetHandleInfo(handleToThis.GetHandleObjectInfo());
    // While it has children the set's record stays loaded.
    if (mChildList.empty() && mpHandleInfo != nullptr)
        mpHandleInfo->ModifyLockCount(1);
    *pOutEntry = mChildList.insert(mChildList.end(), child);
    return true;
}

bool PropertySet::IsHookedParentOf(const PropertySet& child) const {
    for (const ParentInfo& entry : child.mParentList) {
        // Matches by record or by object pointer and loads nothing.
        const HandleObjectInfo* record = entry.mhParent.GetHandleObjectInfo();
        if (entry.mbHooked && record != nullptr && (record == mpHandleInfo || record->mpObject == this))
            return true;
    }
    return false;
}

// Counterpart of AddChild: the single lock, taken with the first child, is given back with the
// last. The iterator must come from this list and must not be used again.
void PropertySet::RemoveChildEntry(ChildList::iterator entry) {
    mChildList.erase(entry);
    if (mChildList.empty() && mpHandleInfo != nullptr)
        mpHandleInfo->ModifyLockCount(-1);
}

// For callers that have no iterator. Only the first matching entry goes, and the child's own
// parent entry is left as it is.
void PropertySet::RemoveChild(PropertySet* child) {
    for (auto entry = mChildList.begin(); entry != mChildList.end(); ++entry)
        if (*entry == child) {
            RemoveChildEntry(entry);
            return;
        }
}

bool PropertySet::AddParent(const Handle<PropertySet>& parent, bool reportKeys, bool checkChild, bool front,
                            bool linkEmbedded) {
    PropertySet* set = SetOf(parent);
    // A handle that gives no set links nothing but still answers true; false is kept for a refused
    // link.
    if (set == nullptr)
        return true;
    // A set never becomes its own ancestor: every search would run without end.
    if (HasParent(parent, true) || set->HasAncestor(this)) {
        ConsolePrintf("Property set '%s' cannot be a parent here: it would be its own ancestor\n",
                      SymbolTable::NameOf(parent.GetObjectName()).c_str());
        return false;
    }
    ChildList::iterator childEntry;
    // The child entry is made first, because its iterator goes into the parent entry. If the child
    // was hooked already, no second parent entry is made.
    if (set->AddChild(this, parent, checkChild, &childEntry)) {
        ParentInfo info;
        info.mhParent = parent;
        info.mbHooked = true;
        info.mpChildEntry = childEntry;
        // The place in the list is the priority: lookups ask the parents from front to back, so
        // `front` lets this one win over those already there.
        mParentList.insert(front ? mParentList.begin() : mParentList.end(), info);
        SyncParentRecords();
    }
    if (linkEmbedded) {
        // Embedded sets inherit along the inheritance of their owners.
        for (KeyInfo* key : *this) {
            if (key->mValue.GetType() != GetTypeDescription<PropertySet>())
                continue;
            PropertySet* embedded = key->mValue.GetValue<PropertySet>();
            // The parent's embedded set may itself be inherited. When both sides have one under
            // the key, ours gets the other as a parent, and the recursion carries this on into
            // deeper levels.
            PropertySet* parentEmbedded = set->GetEmbeddedPropertySet(key->mKeyName, true);
            if (embedded == nullptr || parentEmbedded == nullptr || embedded == parentEmbedded)
                continue;
            Handle<PropertySet> handle = parentEmbedded->GetHandle();
            if (!embedded->HasParent(handle, false))
                embedded->AddParent(handle, reportKeys, checkChild, front, true);
        }
    }
    MarkKeyChanged(eChangeParentAdded, nullptr, nullptr);
    // Each key visible in the parent is reported as changed, since its value here may be a new
    // one. Where this set has its own key, the lookup finds and reports that one.
    if (reportKeys) {
        Set<Symbol> keys;
        set->GetKeys(keys, true);
        for (const Symbol& name : keys) {
            KeyInfo* info = nullptr;
            FindKeyInfo(name, &info, nullptr, eFindSearchParents);
            MarkKeyChanged(eChangeKeyValue, this, info);
        }
    }
    return true;
}

// Records the link without loading the parent, as only its record is looked at. Neither the loop
// test nor the child entry of AddParent happens here; HookParents makes the child entry later.
void PropertySet::AddParentReference(const Handle<PropertySet>& parent) {
    if (parent.GetHandleObjectInfo() == nullptr || FindParentEntry(parent) != mParentList.end())
        return;
    AppendParentEntry(parent);
}

PropertySet::ParentList::iterator PropertySet::FindParentEntry(const HandleBase& parent) {
    for (auto entry = mParentList.begin(); entry != mParentList.end(); ++entry)
        if (entry->mhParent == parent)
            return entry;
    return mParentList.end();
}

void PropertySet::RemoveParent(const Handle<PropertySet>& parent, int mode, bool unlinkEmbedded) {
    PropertySet* set = SetOf(parent);
    // Nothing changes for a handle that gives no set, as the removal works on the parent object.
    if (set == nullptr)
        return;
    RemoveParentOf(set, FindParentEntry(parent), mode, unlinkEmbedded);
}

void PropertySet::RemoveParentOf(PropertySet* parent, ParentList::iterator entry, int mode, bool unlinkEmbedded) {
    if (entry == mParentList.end())
        return;
    // The copy keeps a reference to the parent's record beyond the erase, while `parent` is still
    // used below.
    const Handle<PropertySet> handle = entry->mhParent;
    // Keys whose origin is that parent, collected before the parent goes.
    Set<Symbol> originKeys;
    // In these modes the set's own keys go too when their topmost definition lies in this very
    // parent. Mode 0 keeps all own keys. The origin is found by walking the parents, so it must be
    // asked while the link still stands.
    if (mode == 1 || mode == 2) {
        for (KeyInfo* info : *this) {
            Handle<PropertySet> origin;
            GetKeyOriginHandle(origin, info->mKeyName);
            if (origin == handle)
                originKeys.insert(info->mKeyName);
        }
    }
    // The child entry goes first, while its iterator can still be read from `entry`. An entry that
    // was never hooked has none.
    if (entry->mbHooked)
        parent->RemoveChildEntry(entry->mpChildEntry);
    mParentList.erase(entry);
    SyncParentRecords();
    // Done outside the walk above, because each removal changes the key array.
    for (const Symbol& key : originKeys)
        RemoveKey(key);
    if (unlinkEmbedded) {
        for (KeyInfo* key : *this) {
            PropertySet* embedded = key->mValue.GetValue<PropertySet>();
            // The parent is asked directly and not through this set, so the search works although
            // the link is already cut.
            PropertySet* parentEmbedded = parent->GetEmbeddedPropertySet(key->mKeyName, true);
            if (embedded == nullptr || parentEmbedded == nullptr)
                continue;
            Handle<PropertySet> embeddedHandle = parentEmbedded->GetHandle();
            if (parentEmbedded == embedded || embedded->HasParent(embeddedHandle, false))
                embedded->RemoveParent(embeddedHandle, 0, true);
        }
    }
    MarkKeyChanged(eChangeParentsRemoved, nullptr, nullptr);
}

bool PropertySet::PromoteParent(const Handle<PropertySet>& parent) {
    if (SetOf(parent) == nullptr)
        return false;
    auto entry = FindParentEntry(parent);
    if (entry == mParentList.end())
        return false;
    // From now on this parent is asked first. Splicing moves the node itself, so the handle and
    // the child entry in it stay as they are, but the cached records have to follow the new order.
    mParentList.splice(mParentList.begin(), mParentList, entry);
    SyncParentRecords();
    return true;
}

// Finds the nearest set that holds the key, going depth-first, while GetKeyOriginHandle finds the
// farthest. The handle is empty when no set has it. With `checkSelf` false the search starts at
// the parents.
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

// Example: Leaf inherits from Middle and Middle from Base, and all three hold the key. The owner
// for Leaf is Leaf itself, but the origin is Base. The set's own key makes it the origin only when
// no parent has the key.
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

// An own key ends the search even when its value is no set: the answer is then null, because that
// key hides the ones in the parents.
PropertySet* PropertySet::GetEmbeddedPropertySet(const Symbol& key, bool searchParents) {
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

// Makes the missing child entries for parents linked by AddParentReference or kept by
// UnhookFromParents(false). Hooked entries are skipped, so it can be called again; parents that
// are not loaded yet may be loaded here.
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

// With `clearList` false the handles stay in the list, so HookParents can link the same parents
// again, as RevertWithParents needs.
void PropertySet::UnhookFromParents(bool clearList) {
    for (ParentInfo& entry : mParentList) {
        HandleObjectInfo* info = entry.mhParent.GetHandleObjectInfo();
        // Only a parent still present can hold the child entry; never load one to unhook.
        if (entry.mbHooked && info != nullptr && info->IsLoaded() && info->mpObject != nullptr)
            static_cast<PropertySet*>(info->mpObject)->RemoveChildEntry(entry.mpChildEntry);
        // Reset even when the parent is gone, since its child list went with it and the stored
        // iterator must not be used.
        entry.mbHooked = false;
    }
    if (clearList) {
        mParentList.clear();
        SyncParentRecords();
    }
}

// The parent list is emptied in every mode. Mode 1, which the destructor passes, only adds
// eChangeNoImmediate to the change mark.
void PropertySet::ReleaseParentHooks(int mode) {
    UnhookFromParents(true);
    MarkKeyChanged(eChangeParentsRemoved | (mode == 1 ? uint32_t(eChangeNoImmediate) : 0u), nullptr, nullptr);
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
                // Mode 0 leaves the child's keys alone. The call erases `entry`, so the loop must
                // end here and not step on from it.
                child->RemoveParentOf(this, entry, 0, false);
                break;
            }
        }
    }
}

// Tries three sources in turn: the record the set has, the one a child uses for it, and a new
// anonymous one. What is found is kept through SetHandleInfo, so later calls give the same record.
Handle<PropertySet> PropertySet::GetHandle() {
    if (mpHandleInfo != nullptr)
        return Handle<PropertySet>(mpHandleInfo);
    if (!mChildList.empty()) {
        for (const ParentInfo& entry : mChildList.front()->mParentList)
            if (SetOf(entry.mhParent) == this) {
                SetHandleInfo(entry.mhParent.GetHandleObjectInfo());
                return entry.mhParent;
            }
        // A set with children but no matching entry gets an empty handle and no anonymous record.
        return Handle<PropertySet>();
    }
    HandleObjectCache* cache = HandleObjectCache::Get();
    KV_FAIL_COND_V_MSG(cache == nullptr, Handle<PropertySet>(), "No handle cache for an anonymous property set");
    // The address's bytes in memory order, two hex digits each.
    const PropertySet* self = this;
    unsigned char bytes[sizeof(self)];
    std::memcpy(bytes, &self, sizeof(self));
    // With 8-byte pointers the name takes 24 characters here, 16 hex digits and the bracket, 41 in
    // all, so it fits the buffer. Two sets alive at one time have different addresses and so
    // different names.
    char name[64] = "(anonymous property set ";
    size_t length = std::strlen(name);
    for (unsigned char byte : bytes)
        length += size_t(std::snprintf(name + length, sizeof(name) - length, "%02x", byte));
    std::snprintf(name + length, sizeof(name) - length, ")");
    Handle<PropertySet> handle(
        cache->GetTable().MakeDetachedHandle(Symbol(name), this, GetTypeDescription<PropertySet>(), false));
    if (handle.GetHandleObjectInfo() == nullptr)
        return handle;
    SetHandleInfo(handle.GetHandleObjectInfo());
    // Tells the destructor to clear this record and to drop the reference taken on the next line.
    mPropertyFlags.Set(eAnonymousHandle);
    mpHandleInfo->ModifyRefCount(1);
    return handle;
}

void PropertySet::RevertWithParents(const Handle<PropertySet>& handle) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (record == nullptr)
        return;
    // The revert can replace the object, so the set is asked from the handle only afterwards; a
    // pointer taken earlier could be stale.
    record->Revert();
    PropertySet* set = SetOf(handle);
    if (set == nullptr)
        return;
    // The reloaded set lets go of its parents while they reload, then hooks to the new ones;
    // otherwise a parent's old object would take itself out of the set's parent list.
    set->UnhookFromParents(false);
    for (ParentInfo& entry : set->mParentList)
        if (HandleObjectInfo* parentRecord = entry.mhParent.GetHandleObjectInfo())
            parentRecord->Revert();
    // The parent records hold their reloaded objects now, so the new child entries are made in
    // those.
    set->HookParents();
}
