#pragma once
// The engine's keyed value container: every key is a Symbol holding one value of any
// described type. The set lives beside the resource code because it is itself a resource
// ("prop") whose parents and forwarding target are handles onto other sets.
//
// Main thread only; sets are not locked.
#include <cstdint>
#include <list>

#include "containers/Map.h"
#include "containers/Set.h"
#include "containers/StdAllocator.h"
#include "core/callbacks/Callbacks.h"
#include "core/memory/ClassPool.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertyValue.h"

class ContainerInterface;
class DataStream;
class FunctionBase;
class HandleObjectInfo;
class MetaClassDescription;
class MetaStream;
struct MetaSaveRequest;

// Bits of PropertySet::mPropertyFlags.
enum PropertySetFlags : int32_t {
    eRuntime = 0x10,                  // modification tracking; container keys are watched
    eNotSavedWithGame = 0x200,        // a runtime set the next save game leaves out
    eTrailingSet = 0x400,             // a further set follows the keys in a stream
    eReadPreserved = 0x8000,          // a read leaves this bit as it was
    eTransient = 0x10000,             // keys created here are transient; imports skip own keys
    eHasScriptKeyCallbacks = 0x200000,
    eMadeNonPurgable = 0x400000,
    eEmbedded = 0x800000,             // the set is the value of another set's key
    eImmediateCallbacks = 0x1000000,  // key callbacks run at once
    eAnonymousHandle = 0x2000000,
    eNotParentReference = 0x8000000,
};

// Bits of PropertySet::mChangeState.
enum PropertySetChange : uint32_t {
    eChangeQueued = 0x1,
    eChangeKeyAdded = 0x2,
    eChangeKeyRemoved = 0x4,
    eChangeKeyValue = 0x8,
    eChangeParentAdded = 0x10,
    eChangeParentsRemoved = 0x20,
    eChangeCallbacksPending = 0x40,
    eChangeModified = 0x80,           // modified mark of an eRuntime set
    eChangeNoImmediate = 0x100,
};

// Bits of PropertySet::KeyInfo::mFlags.
enum KeyInfoFlags : int32_t {
    eKeyTransient = 0x4,
    eKeyKeepLocal = 0x8,
    eKeyInCallback = 0x10,
    eKeyRemovePending = 0x20,
};

// When true, writing a value equal to the held one is still reported as a change.
extern bool gbCallbacksForUnchangedKeys;

class PropertySet {
    KV_POOLED_CLASS(PropertySet, "PropertySet")
public:
    // One key of a set with its value.
    class KeyInfo {
        KV_POOLED_CLASS(KeyInfo, "PropertySet::KeyInfo")
    public:
        Flags mFlags;
        Symbol mKeyName;
        PropertyValue mValue;

        // Stores a copy of *pValue (a default value when null) of `type` in this key of
        // `owner`, unless the type compares the two as equal (then nothing happens and no
        // change is reported). Reports the change to the owner. Always true.
        bool SetValue(PropertySet* owner, const void* pValue, MetaClassDescription* type);

        // Operation 15 of a key: the state CRC of its value through the value type's own
        // operation (or the default); the name and flags do not count. 2 for a key without a
        // value. The key map's operation 15 runs it on every key in key order.
        static int MetaOperation_StateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                          void* pUserData);
    };

    // The callbacks registered on one key of the set, kept in creation order.
    class KeyCallbacks {
        KV_POOLED_CLASS(KeyCallbacks, "PropertySet::KeyCallbacks")
    public:
        KeyCallbacks* mpPrev = nullptr;
        KeyCallbacks* mpNext = nullptr;
        Symbol mKey;
        bool mbPending = false;       // the key changed since its callbacks last ran
        bool mbPendingSaved = false;  // mbPending kept during one FireKeyCallbacks run
        Callbacks mCallbacks;
    };

    // Raw pointers to the sets hooked to this one as their parent.
    using ChildList = std::list<PropertySet*, StdAllocator<PropertySet*>>;

    // One parent of the set. While hooked, the set has the entry mpChildEntry in the
    // parent's child list.
    struct ParentInfo {
        Handle<PropertySet> mhParent;
        bool mbHooked = false;
        ChildList::iterator mpChildEntry{};
    };
    // The parents in search order.
    using ParentList = std::list<ParentInfo, StdAllocator<ParentInfo>>;

    // FindKeyInfo options.
    enum : int32_t {
        eFindForWriting = 2,
        eFindSearchParents = 4,
    };

    PropertySet() = default;
    // Copies the eEmbedded and eImmediateCallbacks bits and the own keys (by value).
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet& other);
    ~PropertySet();

    int32_t mPropVersion = 0;
    Flags mPropertyFlags;
    uint32_t mChangeState = 0;

    // ---- Lookup ---------------------------------------------------------------------------
    // Finds `key`: in the own keys; for eFindForWriting, creates it here when absent. Both
    // outputs are null when nothing is found. Either output may be null.
    void FindKeyInfo(const Symbol& key, KeyInfo** pOutInfo, PropertySet** pOutOwner, int32_t options);
    // Whether the set (and with searchParents, an ancestor) holds `key`.
    bool HasKey(const Symbol& key, bool searchParents) const;
    // Whether some parent (recursively) holds `key`; and its negation.
    bool ParentsHaveKey(const Symbol& key) const;
    bool ParentsLackKey(const Symbol& key) const { return !ParentsHaveKey(key); }
    // Address of the value of `key`; null when absent or valueless.
    void* GetKeyValuePtr(const Symbol& key, bool searchParents);
    // Type of the value of `key` (parents searched); null when absent.
    MetaClassDescription* GetKeyValueType(const Symbol& key);
    // The value of `key` as a T; null when absent or of another type.
    template <class T>
    T* GetKeyValue(const Symbol& key, bool searchParents = true) {
        KeyInfo* info = FindKey(key, searchParents);
        return info != nullptr ? info->mValue.GetValue<T>() : nullptr;
    }
    // The key in this set, made local first when it is only inherited; null when absent.
    KeyInfo* GetLocalKeyInfo(const Symbol& key);
    // The key's record, created (empty) when absent; reports eChangeKeyAdded either way.
    // Null only when the pool is exhausted.
    KeyInfo* GetOrCreateKeyInfo(const Symbol& key);

    // ---- Writing --------------------------------------------------------------------------
    // Creates `key` with a default value of `type` (an existing key is reset to that default);
    // the value's address, or null when the key cannot be created.
    void* CreateKeyValue(const Symbol& key, MetaClassDescription* type);
    // CreateKeyValue unless the key is already present (with parents).
    void EnsureKey(const Symbol& key, MetaClassDescription* type);
    // Stores a copy of *pValue of `type` under `key`; with overwrite false, a key already
    // present (with parents) is kept. Nothing for a null type.
    void SetKeyValue(const Symbol& key, const void* pValue, MetaClassDescription* type, bool overwrite);
    template <class T>
    void SetKeyValue(const Symbol& key, const T& value, bool overwrite = true) {
        SetKeyValue(key, &value, GetTypeDescription<T>(), overwrite);
    }
    // Reports a change made in place to the value of `key` (in the first loaded parent that
    // provides it, when the set does not hold it itself).
    void KeyValueModified(const Symbol& key);
    // Removes `key`; false when the set lacks it. A key whose callbacks are running is only
    // marked and goes when they finish.
    bool RemoveKey(const Symbol& key);

    // ---- Whole-set operations -------------------------------------------------------------
    // Inserts the own keys (and with includeParents, those of the ancestors) into pOutKeys.
    void GetKeys(Set<Symbol>& pOutKeys, bool includeParents) const;
    // Own key count; with parents, plus the own count of every distinct ancestor.
    int GetNumKeys(bool includeParents) const;
    // Whether every own key of `other` is found here (with parents).
    bool HasAllKeysOf(const PropertySet& other);
    // Copies the own keys of `source` that hold values (unless the source is eTransient);
    // with overwrite false, keys already present are kept. With recurse, the source's
    // ancestors' keys follow (never overwriting); with addParents, the source's parents become
    // parents here. A loadable `filter` set limits the keys to those it has (with parents) and
    // the parents to itself.
    void ImportFrom(const PropertySet& source, bool recurse, bool addParents, const Handle<PropertySet>& filter,
                    bool overwrite);
    // Fills every entry of `keys` whose KeyInfo is still null from the own keys (and with
    // eFindSearchParents, from the loaded ancestors depth-first). True when all are filled.
    bool ResolveKeys(Map<Symbol, KeyInfo*>& keys, int32_t options);
    // Removes the own keys (not eKeyKeepLocal) whose value equals the one a parent provides;
    // the number removed.
    int RemoveKeysMatchingParents();
    // Gives every own key of `reference` to this set, converting values of another type.
    // False when nothing was written.
    bool ConformKeysTo(const PropertySet& reference);
    // Same parents, same own key count, and every own key of `other` held here with an equal
    // value of the same type.
    bool IsEqual(const PropertySet& other);
    // Deletes every key without reporting; callback records go too when alsoCallbacks.
    void ClearKeys(bool alsoCallbacks);
    // Empties the set: unhooks it from its parents, removes it as a parent of its children,
    // then deletes every key and its callbacks.
    void Clear(int mode);
    // A container held by a key changed: an eRuntime set gets its modified mark.
    void OnContainerModified(Ptr<ContainerInterface> container);
    // `info`, an own key, gave its container value out to be changed in place: the key gets
    // eKeyKeepLocal and an eRuntime set watches the container (once). Nothing for other values.
    void HandOutContainerKey(KeyInfo* info);

    // Modification tracking read and cleared by the save-game system.
    bool IsModified() const { return (mChangeState & eChangeModified) != 0; }
    void ClearModified() { mChangeState &= ~uint32_t(eChangeModified); }

    // ---- Parents and children --------------------------------------------------------------
    // Adds the set named by `parent` as a parent (at the front of the search order with
    // `front`). An empty or unloadable handle is no change and answers true. Refuses (false,
    // with a console message, nothing changed) a parent that is this set, already an ancestor,
    // or has this set among its own ancestors. With checkChild, a parent that already lists
    // this set as a child is not added again. With linkEmbedded, embedded sets of this set
    // inherit from the embedded sets the parent provides under the same keys. With
    // reportKeys, every key of the parent is reported as changed here.
    bool AddParent(const Handle<PropertySet>& parent, bool reportKeys, bool checkChild, bool front,
                   bool linkEmbedded);
    // Lists `parent` as the last parent by its name alone: nothing is loaded, hooked or
    // reported now (the set is written with it, and searches load it as any parent). Nothing
    // for an empty handle or one already listed.
    void AddParentReference(const Handle<PropertySet>& parent);
    // Removes the direct parent `parent`; nothing when it is not one or cannot be loaded.
    // Mode 1 or 2 also removes the own keys whose origin is that parent. With unlinkEmbedded,
    // embedded sets stop inheriting from the parent's embedded sets.
    void RemoveParent(const Handle<PropertySet>& parent, int mode, bool unlinkEmbedded);
    // Moves a direct parent to the front of the search order without reporting a change;
    // false when `parent` is not a direct parent.
    bool PromoteParent(const Handle<PropertySet>& parent);
    // Whether `parent` names this set, a direct parent or (recursive) an ancestor.
    bool HasParent(const Handle<PropertySet>& parent, bool recursive) const;
    // Whether some loaded direct parent is an embedded set.
    bool HasEmbeddedParent() const;
    // Inserts the handles of the loadable parents (recursively, of all ancestors).
    void GetParents(Set<Handle<PropertySet>>& pOutParents, bool recursive) const;
    // Handle of the first set, depth-first (this set first with checkSelf), holding `key`
    // itself; empty when none does.
    void GetKeyOwnerHandle(Handle<PropertySet>& pOutHandle, const Symbol& key, bool checkSelf);
    // Handle of the set where `key` is defined deepest along the first parent path having it;
    // this set's handle when only it has the key; empty when nobody has it.
    void GetKeyOriginHandle(Handle<PropertySet>& pOutHandle, const Symbol& key);
    // The embedded set held by `key` (own keys, then with searchParents the parents
    // depth-first); null when absent or not a set.
    PropertySet* GetEmbeddedPropertySet(const Symbol& key, bool searchParents);
    // Hooks the set to every loadable parent that is not hooked yet (after reading).
    void HookParents();
    // Unhooks the set from every parent and empties the parent list.
    void ReleaseParentHooks(int mode);
    // Removes this set as a parent from every child.
    void DetachChildren();
    // A handle naming this set: its own record; else the one its first child holds; else an
    // anonymous detached record "(anonymous property set <address>)" made once. Empty when
    // no record can be had (no handle cache, memory exhausted, or the first child's parent
    // entries do not name this set).
    Handle<PropertySet> GetHandle();
    // Stores `info` as the own record when none is stored; returns the record held before.
    HandleObjectInfo* SetHandleInfo(HandleObjectInfo* info);
    HandleObjectInfo* GetHandleInfo() const { return mpHandleInfo; }
    const ParentList& GetParentList() const { return mParentList; }
    int GetNumParents() const { return int(mParentList.size()); }
    int GetNumChildren() const { return int(mChildList.size()); }

    // ---- Forwarding ------------------------------------------------------------------------
    // Writes, creations and removals go to the set `target` names (recursively) while it can
    // be loaded; reads never follow it. An empty handle stops forwarding.
    void SetForward(const HandleBase& target) { mhForward = target; }
    const HandleLock<PropertySet>& GetForward() const { return mhForward; }
    // The set that really holds this set's keys: this one, or the end of the forwarding chain.
    PropertySet* GetKeyHolder();

    // ---- Embedded sets ---------------------------------------------------------------------
    // "<record name value>-<key value> Embedded Properties"; empty without a record.
    static String MakeEmbeddedName(HandleObjectInfo* record, const Symbol& key);
    // Whether embedded sets of a set whose record is `record` get records of their own.
    static bool QualifiesForEmbedded(HandleObjectInfo* record);
    // Gives every own embedded set a cached record named after `record` and the key.
    void RegisterEmbeddedSets(HandleObjectInfo* record);
    // Takes every own embedded set out of its cached record.
    void UnregisterEmbeddedSets();
    // Reloads the set's record from its resource, then the records of the reloaded set's parents.
    static void RevertWithParents(const Handle<PropertySet>& set);

    // ---- Key callbacks ---------------------------------------------------------------------
    // Appends `callback` (the set owns it from now on) to the callbacks of `key`. True.
    bool AddKeyCallback(const Symbol& key, FunctionBase* callback);
    // Removes (and deletes) the first callback of `key` equal to `probe`; false when none.
    bool RemoveKeyCallback(const Symbol& key, const FunctionBase* probe);
    // RemoveKeyCallback for a callback calling the plain function `function`.
    bool RemoveFunctionKeyCallback(const Symbol& key, void (*function)(bool));
    // Removes every callback bound to `object` from `key` (an empty key: from every key);
    // true when anything was removed.
    bool RemoveCallbackFromKeys(const void* object, const Symbol& key);
    // Whether `key` has callbacks (with `probe`, one equal to it).
    bool HasKeyCallback(const Symbol& key, const FunctionBase* probe) const;
    int GetKeyCallbackCount() const { return mKeyCallbackCount; }

    // Reports a change of kind `change` made to `key` of the set `source` (both null for a
    // change of the parent list) to this set and every set inheriting from it.
    void MarkKeyChanged(uint32_t change, PropertySet* source, KeyInfo* key);
    // Delivers this set's pending callbacks now (and with recurseChildren, its children's);
    // the number of callbacks run in this set.
    int FlushCallbacks(bool recurseChildren);
    // The delivery pass over every set with pending callbacks; the frame driver runs it
    // between its update steps.
    static void FlushPendingCallbacks();
    // Delivery passes run so far.
    static uint32_t GetDeliveryPassCount();
    // Whether the set waits in the pending-callback list.
    bool IsQueuedForCallbacks() const { return (mChangeState & eChangeQueued) != 0; }
    // Runs the callbacks of `key` (record found when null) with its current value; how many ran.
    int CallKeyCallbacks(const Symbol& key, KeyCallbacks* record);
    // Runs the callbacks of every key with the current values (only those bound to `object`,
    // or to an object of `objects`); keys pending for other listeners stay pending.
    void FireKeyCallbacks();
    void FireAllKeyCallbacks(const void* object);
    void FireKeyCallbacksForObjects(const Set<void*>& objects);
    // Engine start-up and shutdown: watch (and stop watching) the preference "Enable
    // Callbacks For Unchanged Key Sets" of `preferences`.
    static void Initialize(const Handle<PropertySet>& preferences);
    static void Shutdown(const Handle<PropertySet>& preferences);

    // ---- Serialisation and resource operations -----------------------------------------------
    // Writes or reads the set in the ".prop" layout; 1 done, 0 failed.
    static int SerializeSet(MetaStream* stream, PropertySet* set);
    // Operation 79 (PropertySetRead) of every value, in key order.
    void FinishValues(MetaStream* stream);
    // Operation 80 of every value before a save; types without it do nothing.
    void PrepareValuesForSave(MetaSaveRequest& request);
    // Fills `set` from the JSON document in `stream`: members become keys, objects and
    // arrays embedded sets. False for an empty or unreadable stream or malformed JSON (keys
    // read before the fault stay).
    static bool ReadJSON(PropertySet* set, const Ptr<DataStream>& stream);
    // ReadJSON into this set (downloaded network documents).
    bool ImportJSON(const Ptr<DataStream>& stream) { return ReadJSON(this, stream); }
    // The asynchronous save in flight, if any; saves of one file run in order.
    bool HasPendingSave() const { return static_cast<bool>(mpPendingSave); }
    // Completes the save in flight, if any.
    void CompletePendingSave();
    void ReleasePendingSave() { mpPendingSave = nullptr; }
    // The slot that holds the set's save in flight (MetaOperation_SaveToResourceLocationAsync).
    Ptr<DeferredCall>& PendingSaveSlot() { return mpPendingSave; }
    // Forgets the own record (the set leaves it).
    void ForgetHandleInfo() { mpHandleInfo = nullptr; }

    // ---- Iteration over the own keys, ascending by the key Symbol's value ----------------
    // The own keys as the meta system knows them: the member "mKeyMap" of the set's
    // description, which the member pass does not write; its state CRC is that of every
    // value in key order.
    struct KeyMap {
        KeyInfo** mppKeys = nullptr;
        int mKeyCount = 0;
        int mKeyCapacity = 0;

        KeyInfo* const* begin() const { return mppKeys; }
        KeyInfo* const* end() const { return mppKeys + mKeyCount; }
    };
    // Where mKeyMap lies in a set, for its description.
    static int64_t KeyMapOffset();
    int GetKeyMapSize() const { return mKeyMap.mKeyCount; }
    KeyInfo* GetKeyAt(int index) const { return index >= 0 && index < mKeyMap.mKeyCount ? mKeyMap.mppKeys[index] : nullptr; }
    KeyInfo* const* begin() const { return mKeyMap.mppKeys; }
    KeyInfo* const* end() const { return mKeyMap.mppKeys + mKeyMap.mKeyCount; }

private:
    friend struct PropertySetSerializer;
    friend struct PropertySetCallbackList;

    // Inline: most lookups find the key among the set's own, in its first or second slot.
    KeyInfo* FindKey(const Symbol& key, bool searchParents, PropertySet** pOutOwner = nullptr) const {
        const uint64_t crc = key.GetCRC();
        const uint64_t scrambled = ScrambleKey(crc);
        if (KeyInfo* info = FindIndexedKey(crc, scrambled)) {
            if (pOutOwner != nullptr)
                *pOutOwner = const_cast<PropertySet*>(this);
            return info;
        }
        return FindInheritedKey(crc, scrambled, searchParents, pOutOwner);
    }
    // FindKey past the own keys (the set lacks the key).
    KeyInfo* FindInheritedKey(uint64_t crc, uint64_t scrambled, bool searchParents, PropertySet** pOutOwner) const;
    KeyInfo* FindInParents(uint64_t crc, uint64_t scrambled, const PropertySet** pOutOwner) const;
    static KeyInfo* FindInAncestry(const PropertySet* set, uint64_t crc, uint64_t scrambled,
                                   const PropertySet** pOutOwner);
    KeyInfo* MakeKeyLocal(const Symbol& key);
    void UnhookValue(KeyInfo* info);
    static void RegisterEmbeddedRecord(PropertySet* embedded, const Symbol& name);
    static void ReleaseEmbeddedRecord(HandleObjectInfo* record);
    static void ReleaseEmbeddedRecordOf(PropertyValue& value);
    void HookValue(KeyInfo* info);
    void RelinkEmbeddedChildren(KeyInfo* info);
    void RemoveKeyInfo(KeyInfo* info);
    KeyCallbacks* FindKeyCallbacks(const Symbol& key) const;
    void FreeKeyCallbacks(KeyCallbacks* record);
    void ClearKeyCallbacks();
    int RunDeliveryCycles();
    void SweepEmptyKeyCallbacks();
    void LeavePendingList();
    template <class Call>
    void FireFiltered(Call call);
    static PropertySet* SetOf(const HandleBase& handle);
    bool HasAncestor(const PropertySet* set) const;
    bool AddChild(PropertySet* child, const HandleBase& handleToThis, bool checkDuplicate,
                  ChildList::iterator* pOutEntry);
    void RemoveChildEntry(ChildList::iterator entry);
    // Whether one of `child`'s parent entries is hooked to this set (matched by record).
    bool IsHookedParentOf(const PropertySet& child) const;
    // Takes the set out of its parents' child lists (never loading a parent) and, with
    // clearList, empties the parent list; nothing is reported.
    void UnhookFromParents(bool clearList);
    void RemoveChild(PropertySet* child);
    ParentList::iterator FindParentEntry(const HandleBase& parent);
    void RemoveParentOf(PropertySet* parent, ParentList::iterator entry, int mode, bool unlinkEmbedded);
    void CollectAncestors(std::list<const PropertySet*, StdAllocator<const PropertySet*>>& pOut) const;
    KeyInfo* FindOwnKey(const Symbol& key) const { return FindIndexedKey(key.GetCRC(), ScrambleKey(key.GetCRC())); }
    // The first two slots of the key's run are looked at together: a key is nearly always in
    // one of them, and a free one among them ends a miss. A free slot holds {0, null}, so
    // matching its Symbol value still answers null, as the free slot would.
    KeyInfo* FindIndexedKey(uint64_t crc, uint64_t scrambled) const {
        const KeySlot* slots = mpKeySlots;
        if (slots == nullptr)
            return nullptr;
        const uint64_t mask = (uint64_t(1) << mKeySlotBits) - 1;
        const uint64_t at = scrambled >> (64 - mKeySlotBits);
        const KeySlot& first = slots[at];
        const KeySlot& second = slots[(at + 1) & mask];
        KeyInfo* found = second.mCrc == crc ? second.mpInfo : nullptr;
        found = first.mCrc == crc ? first.mpInfo : found;
        if (found != nullptr || first.mpInfo == nullptr || second.mpInfo == nullptr) [[likely]]
            return found;
        return FindIndexedKeyFrom(crc, (at + 2) & mask);
    }
    // The rest of a run of slots, from slot `at` on.
    KeyInfo* FindIndexedKeyFrom(uint64_t crc, uint64_t at) const;
    static uint64_t ScrambleKey(uint64_t crc) { return crc * 0x9E3779B97F4A7C15ull; }
    static PropertySet* ResolveParent(HandleObjectInfo* record);
    int LowerBound(const Symbol& key) const;
    bool InsertKey(KeyInfo* info);
    void EraseKeyAt(int index);
    void DeleteAllKeys();
    bool GrowKeySlots();
    void PlaceKeySlot(KeyInfo* info);
    void RemoveKeySlot(const Symbol& key);
    // Refreshes mParentRecords after every change of mParentList.
    void SyncParentRecords();
    // Appends a parent entry, not hooked, without reporting a change.
    void AppendParentEntry(const Handle<PropertySet>& parent);
    void WatchContainer(const PropertyValue& value);
    void UnwatchContainer(const PropertyValue& value);

    // Own keys, sorted ascending by the key Symbol's 64-bit value.
    KeyMap mKeyMap;

    // The own keys again, by hash: open addressing with linear probing, never more than a
    // quarter full while the set has up to 64 keys (most sets: a lookup then nearly always ends
    // in its first two slots) and never more than half full beyond; a key's first slot is the
    // top mKeySlotBits bits of its scrambled Symbol value.
    // Null while the set has never held a key.
    struct KeySlot {
        uint64_t mCrc;
        KeyInfo* mpInfo;  // null: a free slot
    };
    KeySlot* mpKeySlots = nullptr;
    int mKeySlotBits = 0;

    ParentList mParentList;
    // The records of the first kCachedParents parents in search order, so that a lookup walks
    // an array instead of list nodes; mParentRecordCount is -1 while the list holds more.
    static constexpr int kCachedParents = 4;
    HandleObjectInfo* mParentRecords[kCachedParents] = {};
    int mParentRecordCount = 0;
    ChildList mChildList;
    KeyCallbacks* mpFirstKeyCallbacks = nullptr;
    KeyCallbacks* mpLastKeyCallbacks = nullptr;
    int mKeyCallbackCount = 0;
    int mCallbackDepth = 0;  // callbacks of this set are running; empty records wait
    HandleLock<PropertySet> mhForward;
    Ptr<DeferredCall> mpPendingSave;
    // Links of the pending-callback list.
    PropertySet* mpPrevPending = nullptr;
    PropertySet* mpNextPending = nullptr;
    // The set's own record: learned once, never a counted reference except for the
    // anonymous record this set made itself (eAnonymousHandle).
    HandleObjectInfo* mpHandleInfo = nullptr;
};

KV_META_CLASS_NAME(PropertySet)
KV_META_DECLARE_TYPE(PropertySet)
KV_META_TYPE_NAME(PropertySet::KeyMap,
                  "class IntrusiveSet<class Symbol,class PropertySet::KeyInfo,struct TagPropertyKeyInfoSet>")
KV_META_DECLARE_TYPE(PropertySet::KeyMap)
KV_META_CLASS_NAME(PropertySet::KeyInfo)
KV_META_DECLARE_TYPE(PropertySet::KeyInfo)

// An embedded set is also read from a value of a type marked like it (kMetaClass_ScriptEnum).
template <>
inline PropertySet* PropertyValue::GetValue<PropertySet>() {
    return static_cast<PropertySet*>(GetDataAs(GetTypeDescription<PropertySet>()));
}
