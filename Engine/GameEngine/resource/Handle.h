#pragma once
// Handles: how the engine refers to a resource. A handle is one pointer to the shared
// HandleObjectInfo of the resource and counts one reference on it; the object is loaded on
// first use. HandleBase carries the behaviour, Handle<T> adds the object type and
// HandleLock<T> also holds a lock that keeps the object loaded.
//
// In meta streams a handle is its resource name Symbol followed, when the name is not empty,
// by the 64-bit name CRC of its record's type; reading finds the record through the handle
// object cache.
//
// Counts change atomically, so handles may be copied and destroyed on any thread; one handle
// object must not be assigned on one thread while another reads it.
#include <cstdint>

#include "core/MetaTypeName.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/TypeDescription.h"
#include "resource/ResourceAddress.h"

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

    // Fills a handle type's description: `lifecycle` and the operations above
    // in `ops` (eight entries owned by the caller). With `locks`, reading also takes a lock.
    static void DescribeHandleType(MetaClassDescription* desc, const MetaLifecycleTable* lifecycle,
                                   MetaOperationEntry (&ops)[8], bool locks);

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

template <class T>
struct MetaTypeDescriptor<Handle<T>> {
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[8];
        static MetaMemberRecord sBase;
        desc->AddFlags(kMetaClass_Handle | kMetaClass_Marker4);
        MetaMemberList members(desc);
        members.Add(sBase, "Baseclass_HandleBase", 0, GetTypeDescription<HandleBase>(), kMetaMember_BaseClass);
        HandleBase::DescribeHandleType(desc, &MetaStandardLifecycle<Handle<T>>::kTable, sOps, false);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<Handle<T>>(&Describe); }
};

template <class T>
struct MetaTypeDescriptor<HandleLock<T>> {
    static void Describe(MetaClassDescription* desc) {
        static MetaOperationEntry sOps[8];
        desc->AddFlags(kMetaClass_Handle | kMetaClass_Marker4);
        HandleBase::DescribeHandleType(desc, &MetaStandardLifecycle<HandleLock<T>>::kTable, sOps, true);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<HandleLock<T>>(&Describe); }
};
