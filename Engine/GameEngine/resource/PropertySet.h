#pragma once
// The engine's keyed value container: every key is a Symbol holding one value of any
// described type. The set lives beside the resource code because it is itself a resource
// ("prop") whose parents and forwarding target are handles onto other sets.
//
// Main thread only; sets are not locked.
#include <cstdint>
#include <list>

#include "containers/Set.h"
#include "containers/StdAllocator.h"
#include "core/ClassPool.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "resource/Handle.h"
#include "resource/PropertyValue.h"

class ContainerInterface;
class HandleObjectInfo;
class MetaClassDescription;

// Bits of PropertySet::mPropertyFlags.
enum PropertySetFlags : int32_t {
    eRuntime = 0x10,                  // modification tracking; container keys are watched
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

    // The delivery pass of pending key changes to key callbacks, run at the frame driver's
    // fixed points. Key callbacks are not kept yet, so no change is ever pending and the pass
    // has nothing to deliver.
    static void DeliverPendingChanges();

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
    // Reports a change made in place to the value of `key`.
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
    // with overwrite false, keys already present are kept.
    void ImportFrom(const PropertySet& source, bool recurse, bool addParents, bool overwrite);
    // Gives every own key of `reference` to this set, converting values of another type.
    // False when nothing was written.
    bool ConformKeysTo(const PropertySet& reference);
    // Same parents, same own key count, and every own key of `other` held here with an equal
    // value of the same type.
    bool IsEqual(const PropertySet& other);
    // Deletes every key without reporting; callback records go too when alsoCallbacks.
    void ClearKeys(bool alsoCallbacks);
    // Empties the set: unhooks it from its parents, removes it as a parent of its children,
    // then deletes every key.
    void Clear(int mode);
    // A container held by a key changed: an eRuntime set gets its modified mark.
    void OnContainerModified(Ptr<ContainerInterface> container);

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

    // Reports a change of `change` kind on `set` (key may be null for a change without key).
    static void MarkKeyChanged(uint32_t change, PropertySet* set, KeyInfo* key);

    // ---- Iteration over the own keys, ascending by the key Symbol's value ----------------
    int GetKeyMapSize() const { return mKeyCount; }
    KeyInfo* GetKeyAt(int index) const { return index >= 0 && index < mKeyCount ? mppKeys[index] : nullptr; }
    KeyInfo* const* begin() const { return mppKeys; }
    KeyInfo* const* end() const { return mppKeys + mKeyCount; }

private:
    KeyInfo* FindKey(const Symbol& key, bool searchParents, PropertySet** pOutOwner = nullptr) const;
    static PropertySet* SetOf(const HandleBase& handle);
    bool HasAncestor(const PropertySet* set) const;
    bool AddChild(PropertySet* child, const HandleBase& handleToThis, bool checkDuplicate,
                  ChildList::iterator* pOutEntry);
    void RemoveChildEntry(ChildList::iterator entry);
    void RemoveChild(PropertySet* child);
    ParentList::iterator FindParentEntry(const HandleBase& parent);
    void RemoveParentOf(PropertySet* parent, ParentList::iterator entry, int mode, bool unlinkEmbedded);
    void CollectAncestors(std::list<const PropertySet*, StdAllocator<const PropertySet*>>& pOut) const;
    KeyInfo* FindOwnKey(const Symbol& key) const;
    int LowerBound(const Symbol& key) const;
    bool InsertKey(KeyInfo* info);
    void EraseKeyAt(int index);
    void DeleteAllKeys();
    void WatchContainer(const PropertyValue& value);
    void UnwatchContainer(const PropertyValue& value);

    // Own keys, sorted ascending by the key Symbol's 64-bit value.
    KeyInfo** mppKeys = nullptr;
    int mKeyCount = 0;
    int mKeyCapacity = 0;

    ParentList mParentList;
    ChildList mChildList;
    // The set's own record: learned once, never a counted reference except for the
    // anonymous record this set made itself (eAnonymousHandle).
    HandleObjectInfo* mpHandleInfo = nullptr;
};

KV_META_CLASS_NAME(PropertySet)
KV_META_DECLARE_TYPE(PropertySet)

// An embedded set is also read from a value of a type marked like it (kMetaClass_ScriptEnum).
template <>
inline PropertySet* PropertyValue::GetValue<PropertySet>() {
    return static_cast<PropertySet*>(GetDataAs(GetTypeDescription<PropertySet>()));
}
