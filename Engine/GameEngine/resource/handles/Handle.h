#pragma once
// Handles: how the engine refers to a resource. A handle is one pointer to the shared
// HandleObjectInfo of the resource and counts one reference on it; the object is loaded on
// first use. HandleBase carries the behaviour, Handle<T> adds the object type and
// HandleLock<T> also holds a lock that keeps the object loaded.
//
// In meta streams an untyped handle (HandleBase, HandleLock<T>) is its resource name Symbol
// followed, when the name is not empty, by the 64-bit name CRC of its record's type; a typed
// Handle<T> is the name alone, its type being T. Reading finds the record through the handle
// object cache.
//
// Counts change atomically, so handles may be copied and destroyed on any thread; one handle
// object must not be assigned on one thread while another reads it.
#include <cstddef>
#include <cstdint>

#include "containers/ComputedValue.h"

#include "core/text/MetaTypeName.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/locations/ResourceAddress.h"

class HandleObjectInfo;
class ResourceConcreteLocation;

class HandleBase {
public:
    HandleBase() = default;
    HandleBase(const HandleBase& other);
    explicit HandleBase(HandleObjectInfo* info);
    ~HandleBase() { Clear(); }
    // +1 on the other's record first, then -1 on the old one: self-assignment is safe.
    HandleBase& operator=(const HandleBase& other);

    // Makes the handle null, then drops its reference (the record may die then).
    void Clear();
    // +1 on `info`, store it, -1 on the previous record.
    void SetObject(HandleObjectInfo* info);
    // The cache's record for the address and type (created when needed); null when there is
    // no handle object cache.
    void SetObject(const ResourceAddress& address, MetaClassDescription* type);
    // The record of the resource named `name` of `type`, as SetObject(Symbol(name)); the name
    // is recorded in the symbol table first, so that console lines about the resource (a
    // failed load) print it instead of its number.
    void SetObjectByName(const char* name, MetaClassDescription* type);

    HandleObjectInfo* GetHandleObjectInfo() const { return mpInfo; }
    Symbol GetObjectName() const;
    MetaClassDescription* GetHandleMetaClassDescription() const;
    // The object, loaded first when needed (null for a null handle or a failed load). Stamps
    // the record's last-use frame.
    void* GetHandleObjectPointer() const;
    bool IsLoaded() const;
    bool IsLoadable() const;
    bool CanUnload() const;
    bool HasLoadFailed() const;
    bool IsCached() const;
    bool IsDetached() const;
    // True for a null handle; otherwise stamps the record's last use and answers whether the
    // object is still absent after loading it on demand.
    static bool IsUnavailable(const HandleBase& handle);
    Ptr<ResourceConcreteLocation> GetLocation() const;
    void GetLocationAddress(ResourceAddress* pOut) const;
    void GetObjectAddress(ResourceAddress* pOut) const;
    bool Save();
    bool Revert();

    // Both null: equal; one null: not; both loaded: the objects; else the records.
    bool operator==(const HandleBase& other) const;
    bool operator!=(const HandleBase& other) const { return !(*this == other); }
    // By name, unsigned; a null handle has the empty name.
    bool operator<(const HandleBase& other) const { return NameValue() < other.NameValue(); }
    bool operator<=(const HandleBase& other) const { return NameValue() <= other.NameValue(); }
    bool operator>(const HandleBase& other) const { return NameValue() > other.NameValue(); }
    bool operator>=(const HandleBase& other) const { return NameValue() >= other.NameValue(); }
    bool operator<(const Symbol& name) const { return NameValue() < name.GetCRC(); }
    bool operator<=(const Symbol& name) const { return NameValue() <= name.GetCRC(); }
    bool operator>(const Symbol& name) const { return NameValue() > name.GetCRC(); }
    bool operator>=(const Symbol& name) const { return NameValue() >= name.GetCRC(); }

    // Whether a record of the handle object cache (not its empty-name record) holds `object`.
    static bool IsObjectCached(const void* object);

    // The handle meta operations: 74 serialise, 6 convert, 15 state CRC, 13 load dependants,
    // 24 display name, 9 equality, 10 from text, 54 preload.
    static int MetaOperation_Serialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                       void* pUserData);
    static int MetaOperation_ConvertFrom(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData);
    static int MetaOperation_StateCrc(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                      void* pUserData);
    static int MetaOperation_LoadDependants(void* pObj, MetaClassDescription* pClassDesc,
                                            MetaMemberRecord* pMember, void* pUserData);
    static int MetaOperation_GetName(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);
    static int MetaOperation_Equivalence(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                         void* pUserData);
    static int MetaOperation_FromString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                        void* pUserData);
    static int MetaOperation_Preload(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember,
                                     void* pUserData);

    // Fills HandleBase's description: `lifecycle` and the operations above in `ops` (eight
    // entries owned by the caller).
    static void DescribeHandleType(MetaClassDescription* desc, const MetaLifecycleTable* lifecycle,
                                   MetaOperationEntry (&ops)[8]);

protected:
    uint64_t NameValue() const { return GetObjectName().GetCRC(); }

    HandleObjectInfo* mpInfo = nullptr;
};

template <class T>
class Handle : public HandleBase {
public:
    Handle() = default;
    Handle(const Handle&) = default;
    explicit Handle(const HandleBase& other) : HandleBase(other) {}
    explicit Handle(HandleObjectInfo* info) : HandleBase(info) {}
    Handle& operator=(const Handle&) = default;

    using HandleBase::SetObject;
    // Points the handle at the cache's record of the resource `name` of type T (made when
    // needed; the resource itself is looked for on first use). Returns the handle.
    Handle& SetObject(const Symbol& name) {
        HandleBase::SetObject(ResourceAddress(name), GetTypeDescription<T>());
        return *this;
    }
    // The same by the resource's name, which console lines then print.
    Handle& SetObjectByName(const char* name) {
        HandleBase::SetObjectByName(name, GetTypeDescription<T>());
        return *this;
    }

    // The object as T, loaded first when needed; null for a null handle or a failed load.
    T* GetObject() const { return static_cast<T*>(GetHandleObjectPointer()); }
    T* operator->() const { return GetObject(); }
};

// Holds one lock on its record while non-null: the object stays loaded.
template <class T>
class HandleLock : public Handle<T> {
public:
    HandleLock() = default;
    HandleLock(const HandleLock& other) : Handle<T>() { Assign(other.mpInfo); }
    explicit HandleLock(const HandleBase& other) : Handle<T>() { Assign(other.GetHandleObjectInfo()); }
    // Gives the lock back first, then the reference.
    ~HandleLock() { Assign(nullptr); }
    HandleLock& operator=(const HandleLock& other) {
        Assign(other.mpInfo);
        return *this;
    }
    HandleLock& operator=(const HandleBase& other) {
        Assign(other.GetHandleObjectInfo());
        return *this;
    }
    void Clear() { Assign(nullptr); }
    // Pointing a lock at a record locks it, as every other way of setting one does.
    HandleLock& SetObject(const Symbol& name) {
        Assign(Handle<T>().SetObject(name).GetHandleObjectInfo());
        return *this;
    }
    void SetObject(const ResourceAddress& address, MetaClassDescription* type) {
        HandleBase handle;
        handle.SetObject(address, type);
        Assign(handle.GetHandleObjectInfo());
    }
    void SetObject(HandleObjectInfo* info) { Assign(info); }

    // Locks `info` first, then gives back the old lock, then counts `info` and releases the
    // old record.
    void Assign(HandleObjectInfo* info) { AssignLocked(*this, info); }

    // The lock half of Assign, shared by every HandleLock<T>.
    static void AssignLocked(HandleBase& handle, HandleObjectInfo* info);
};

// Takes one lock on `info` (nothing for null); answers the new lock count.
int32_t HandleLock_ModifyLock(HandleObjectInfo* info, int32_t delta);

template <class T>
void HandleLock<T>::AssignLocked(HandleBase& handle, HandleObjectInfo* info) {
    HandleObjectInfo* previous = handle.GetHandleObjectInfo();
    HandleLock_ModifyLock(info, 1);
    // The old lock goes before the old reference: that reference may be the record's last.
    HandleLock_ModifyLock(previous, -1);
    handle.SetObject(info);  // +1 on the new record before -1 on the old
}

KV_META_CLASS_NAME(HandleBase)
KV_META_DECLARE_TYPE(HandleBase)

template <class T>
struct MetaTypeName<Handle<T>> {
    static constexpr auto kText = MetaNameTemplate("class Handle", MetaTypeName<T>::kText);
};
template <class T>
struct MetaTypeName<HandleLock<T>> {
    static constexpr auto kText = MetaNameTemplate("class HandleLock", MetaTypeName<T>::kText);
};

// The operations of a typed Handle<T>, which knows the type of what it refers to: `type` is
// T's description.
//   74 writes the resource name Symbol alone (no type CRC); reads a Symbol (stream version 5
//      and later, or JSON) or a String (older) and refers to (name, T) unless it is empty.
//   6  from a String: its address with T; from any handle type: the source's name with T;
//      anything else: the default conversion.
//   10 appends T's extension to a text without one (not to " (empty)"), then HandleBase's 10.
//   48 a ComputedValueDerived<Handle<T>> (made by the instance, passed in `made`).
struct HandleTypedOperations {
    static int Serialize(HandleBase& handle, MetaClassDescription* type, void* pUserData);
    static int ConvertFrom(void* pObj, MetaClassDescription* type, MetaClassDescription* pClassDesc,
                           MetaMemberRecord* pMember, void* pUserData);
    static int FromString(void* pObj, MetaClassDescription* type, MetaClassDescription* pClassDesc,
                          MetaMemberRecord* pMember, void* pUserData);
    static int StoreComputedValue(void* made, void* pUserData);
    // Flags 0x20004, lifecycle, the member "Baseclass_HandleBase" and the shared handle
    // operations in registration order around the typed ones given.
    struct Records {
        MetaMemberRecord mBase;
        MetaOperationEntry mOps[9];
    };
    static void Describe(MetaClassDescription* desc, Records& records, const MetaLifecycleTable* lifecycle,
                         MetaOperation serialize, MetaOperation convert, MetaOperation makeComputed,
                         MetaOperation fromString);
};

template <class T>
struct MetaTypeDescriptor<Handle<T>> {
    static int Serialize(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        return HandleTypedOperations::Serialize(*static_cast<HandleBase*>(pObj), GetTypeDescription<T>(), pUserData);
    }
    static int ConvertFrom(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
        return HandleTypedOperations::ConvertFrom(pObj, GetTypeDescription<T>(), pClassDesc, pMember, pUserData);
    }
    static int FromString(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
        return HandleTypedOperations::FromString(pObj, GetTypeDescription<T>(), pClassDesc, pMember, pUserData);
    }
    static int MakeComputed(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        auto* data = static_cast<MetaComputedValueData*>(pUserData);
        // A negative size gives no buffer: read as unsigned it would pass for a huge one.
        const std::size_t size = data->mStorageSize > 0 ? static_cast<std::size_t>(data->mStorageSize) : 0;
        void* made = MakeComputedValue<Handle<T>>(data->mpStorage, size);
        return HandleTypedOperations::StoreComputedValue(made, pUserData);
    }
    static void Describe(MetaClassDescription* desc) {
        static HandleTypedOperations::Records sRecords;
        HandleTypedOperations::Describe(desc, sRecords, &MetaStandardLifecycle<Handle<T>>::kTable, &Serialize,
                                        &ConvertFrom, &MakeComputed, &FromString);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Handle<T>>(&Describe); }
};

// The operations of a HandleLock<T>, which holds one lock on the record it refers to; each
// operation that changes the record moves that lock (+1 on the new record, then -1 on the old).
// A lock is no handle type to reflection (flags 4, not 0x20000) and has no members.
//   74 the untyped handle serialiser (the name and the type's name CRC).
//   15, 9 the handle state CRC and equality.
//   10 the text's address with T, whatever its extension; no " (empty)" rule. Always 1.
//   6  from a String as 10; from a Handle<T> of the same T its record; else the default.
struct HandleLockOperations {
    static int FromString(HandleBase& lock, MetaClassDescription* type, void* pUserData);
    static int ConvertFrom(void* pObj, MetaClassDescription* type, MetaClassDescription* handleType,
                           MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData);
    static void Describe(MetaClassDescription* desc, MetaOperationEntry (&ops)[5], const MetaLifecycleTable* lifecycle,
                         MetaOperation fromString, MetaOperation convert);
};

template <class T>
struct MetaTypeDescriptor<HandleLock<T>> {
    static int FromString(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        return HandleLockOperations::FromString(*static_cast<HandleBase*>(pObj), GetTypeDescription<T>(), pUserData);
    }
    static int ConvertFrom(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
        return HandleLockOperations::ConvertFrom(pObj, GetTypeDescription<T>(), GetTypeDescription<Handle<T>>(),
                                                 pClassDesc, pMember, pUserData);
    }
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[5];
        HandleLockOperations::Describe(desc, sOps, &MetaStandardLifecycle<HandleLock<T>>::kTable, &FromString,
                                       &ConvertFrom);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<HandleLock<T>>(&Describe); }
};
