#pragma once
// The handle object cache: the one collection of resource records, in eight buckets chosen by
// the low three bits of the name Symbol, each under its own critical section. It creates the
// record for an address on first request, holds one reference on every record it keeps, and
// owns the empty-name record that stands for "no resource". Eviction under memory pressure
// is not built yet: CheckMemoryBudget is the hook where it runs.
#include <cstdint>
#include <map>

#include "core/Ptr.h"
#include "core/Symbol.h"
#include "os/CriticalSection.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"

class HandleObjectCache {
public:
    static constexpr int32_t kBucketCount = 8;

    // Makes the one cache (and its empty-name record); false when it exists already or memory
    // is exhausted.
    static bool Create();
    // Unloads and drops every record it holds, then the empty-name record. Records that
    // handles still refer to live on outside the cache until their last handle goes.
    static void Destroy();
    // The cache, or null before Create and after Destroy.
    static HandleObjectCache* Get();

    // The record of the address's resource name, created (marked as needing load) when there
    // is none, with one reference taken for the caller. The empty name gives the empty-name
    // record. Null only when memory is exhausted.
    Ptr<HandleObjectInfo> GetOrCreate(const ResourceAddress& address, MetaClassDescription* type);
    // The same as a handle; the null handle for an address without a resource name.
    HandleBase GetHandle(const ResourceAddress& address, MetaClassDescription* type);
    // The cached record's handle, or the null handle; creates nothing.
    HandleBase FindHandle(const ResourceAddress& address);
    // Whether a record for the address's resource name is cached.
    bool Exists(const ResourceAddress& address);
    // A handle to the record whose object is `object`; a handle to the empty-name record when
    // none holds it.
    HandleBase FindByObject(const void* object);
    // A cached record under the "kvcache" address of `name` holding `object`, marked loaded;
    // with `callerOwns` the record does not own the object (0x4) and leaves the cache when
    // nothing but the cache refers to it. An existing record of that name is returned as it
    // is. Null handle for an empty name or when memory is exhausted.
    HandleBase AddGeneratedObject(void* object, MetaClassDescription* type, const Symbol& name, bool callerOwns);
    // A detached record over `object` (not entered here). Without `owns` the object survives
    // the record. Null handle when memory is exhausted.
    HandleBase CreateDetachedHandle(const Symbol& name, void* object, MetaClassDescription* type, bool owns);
    // When `info`'s count is 1 (only this cache holds it): unloads it, removes it and drops the
    // cache's reference, which frees it. True when it did.
    bool ReleaseNotOwned(HandleObjectInfo* info);
    // Runs before every real load; frees memory when over budget (nothing yet).
    void CheckMemoryBudget(int32_t extraPressure);
    // Records held (the empty-name record not counted).
    int32_t GetRecordCount();

    HandleObjectInfo* GetEmptyNameRecord() const { return mpEmptyRecord; }

private:
    struct Bucket {
        CriticalSection mLock;
        std::map<Symbol, HandleObjectInfo*> mRecords;
    };

    HandleObjectCache() = default;
    ~HandleObjectCache();
    Bucket& BucketOf(const Symbol& name) { return mBuckets[name.GetCRC() & (kBucketCount - 1)]; }

    Bucket mBuckets[kBucketCount];
    HandleObjectInfo* mpEmptyRecord = nullptr;
};
