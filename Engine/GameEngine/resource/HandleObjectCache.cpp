/*
 * Keeps one counted record per resource name and hands out handles to it, so that requests for the
 * same name share one object. A lookup picks a bucket from the name, searches its map under that
 * bucket's lock and takes the new reference before the lock is given back, so ReleaseNotOwned
 * cannot drop a record that is just being handed out. The cache's own reference goes on when a
 * record is entered and comes off in ReleaseNotOwned or the destructor.
 */
#include "resource/HandleObjectCache.h"

#include <atomic>
#include <new>

#include "meta/MetaOperation.h"

namespace {

std::atomic<HandleObjectCache*> sCache{nullptr};

}  // namespace

bool HandleObjectCache::Create() {
    if (sCache.load() != nullptr)
        return false;
    auto* cache = new (std::nothrow) HandleObjectCache();
    if (cache == nullptr)
        return false;
    cache->mpEmptyRecord = new HandleObjectInfo(ResourceAddress(), nullptr, nullptr, false);
    if (cache->mpEmptyRecord == nullptr) {
        delete cache;
        return false;
    }
    cache->mpEmptyRecord->SetNonPurgable(true);
    cache->mpEmptyRecord->ModifyRefCount(1);
    // Published last: a thread that gets the pointer through Get also sees the empty-name record
    // in place.
    sCache.store(cache);
    return true;
}

void HandleObjectCache::Destroy() {
    // From here on Get answers null, while the records are still being unloaded.
    HandleObjectCache* cache = sCache.exchange(nullptr);
    delete cache;
}

HandleObjectCache* HandleObjectCache::Get() {
    return sCache.load(std::memory_order_acquire);
}

HandleObjectCache::~HandleObjectCache() {
    for (Bucket& bucket : mBuckets) {
        std::map<Symbol, HandleObjectInfo*> records;
        {
            // The map is emptied under the lock, but unloading and releasing run with the bucket
            // unlocked.
            CriticalSectionGuard guard(bucket.mLock);
            records.swap(bucket.mRecords);
        }
        for (auto& [name, info] : records) {
            info->SetCached(false);
            info->SetNonPurgable(false);
            // An object that is still locked stays loaded; its record lives on without the cache.
            if (info->GetLockCount() <= 0)
                info->Unload();
            info->ModifyRefCount(-1);
        }
    }
    if (mpEmptyRecord != nullptr)
        mpEmptyRecord->ModifyRefCount(-1);
}

// Search and entry happen under one lock, so two threads asking for a new name get the same
// record. On a hit `type` is ignored and the record keeps the one it was created with. A name with
// CRC 0x2D goes to bucket 0x2D & 7 = 5.
Ptr<HandleObjectInfo> HandleObjectCache::GetOrCreate(const ResourceAddress& address, MetaClassDescription* type) {
    const Symbol& name = address.GetResource();
    if (name.IsEmpty()) {
        mpEmptyRecord->ModifyRefCount(1);
        return Ptr<HandleObjectInfo>(mpEmptyRecord);
    }
    Bucket& bucket = BucketOf(name);
    CriticalSectionGuard guard(bucket.mLock);
    auto found = bucket.mRecords.find(name);
    if (found != bucket.mRecords.end()) {
        found->second->ModifyRefCount(1);
        return Ptr<HandleObjectInfo>(found->second);
    }
    Ptr<HandleObjectInfo> info;
    HandleObjectInfo::Create(info, address, type, nullptr);
    if (!info)
        return info;
    info->SetCached(true);
    info->mFlags |= eHandleNeedsLoad;
    info->ModifyRefCount(2);  // the cache's own and the caller's
    bucket.mRecords.emplace(name, info.Get());
    return info;
}

HandleBase HandleObjectCache::GetHandle(const ResourceAddress& address, MetaClassDescription* type) {
    HandleBase handle;
    if (address.GetResource().IsEmpty())
        return handle;
    // This reference keeps the record alive until the handle has counted its own. If it were not
    // given back, the count would never fall to 1 and ReleaseNotOwned would refuse the record for
    // good.
    Ptr<HandleObjectInfo> info = GetOrCreate(address, type);
    handle.SetObject(info.Get());
    if (info)
        info->ModifyRefCount(-1);  // the handle holds its own now
    return handle;
}

HandleBase HandleObjectCache::FindHandle(const ResourceAddress& address) {
    HandleBase handle;
    // An empty name finds nothing here: neither GetOrCreate nor AddGeneratedObject enters one in a
    // map.
    const Symbol& name = address.GetResource();
    Bucket& bucket = BucketOf(name);
    CriticalSectionGuard guard(bucket.mLock);
    auto found = bucket.mRecords.find(name);
    if (found != bucket.mRecords.end())
        handle.SetObject(found->second);
    return handle;
}

bool HandleObjectCache::Exists(const ResourceAddress& address) {
    const Symbol& name = address.GetResource();
    Bucket& bucket = BucketOf(name);
    CriticalSectionGuard guard(bucket.mLock);
    return bucket.mRecords.count(name) != 0;
}

HandleBase HandleObjectCache::FindByObject(const void* object) {
    HandleBase handle;
    for (Bucket& bucket : mBuckets) {
        CriticalSectionGuard guard(bucket.mLock);
        for (auto& [name, info] : bucket.mRecords) {
            // Records made by GetOrCreate start without an object, so a null `object` would match
            // one of them but for the first test.
            if (object != nullptr && info->mpObject == object) {
                handle.SetObject(info);
                return handle;
            }
        }
    }
    handle.SetObject(mpEmptyRecord);
    return handle;
}

HandleBase HandleObjectCache::AddGeneratedObject(void* object, MetaClassDescription* type, const Symbol& name,
                                                 bool callerOwns) {
    HandleBase handle;
    if (name.IsEmpty())
        return handle;
    Bucket& bucket = BucketOf(name);
    CriticalSectionGuard guard(bucket.mLock);
    auto found = bucket.mRecords.find(name);
    if (found != bucket.mRecords.end()) {
        handle.SetObject(found->second);
        return handle;
    }
    Ptr<HandleObjectInfo> info;
    HandleObjectInfo::Create(info, ResourceAddress(name, ResourceAddress::eScheme_Cache), type, nullptr);
    if (!info)
        return handle;
    info->SetCached(true);
    if (callerOwns)
        info->mFlags |= eHandleObjectNotOwned;
    info->SetHandleObjectPointer(object);
    info->ModifyRefCount(1);  // the cache's own
    bucket.mRecords.emplace(name, info.Get());
    handle.SetObject(info.Get());
    return handle;
}

HandleBase HandleObjectCache::CreateDetachedHandle(const Symbol& name, void* object, MetaClassDescription* type,
                                                   bool owns) {
    HandleBase handle;
    // The record is entered in no bucket, so a search by name or by object does not find it.
    auto* info = new HandleObjectInfo(ResourceAddress(name, ResourceAddress::eScheme_Cache), type, object, true);
    if (info == nullptr)
        return handle;
    if (!owns)
        info->mFlags |= eHandleObjectNotOwned;
    handle.SetObject(info);
    return handle;
}

bool HandleObjectCache::ReleaseNotOwned(HandleObjectInfo* info) {
    Bucket& bucket = BucketOf(info->mObjectName);
    {
        CriticalSectionGuard guard(bucket.mLock);
        // Read under the lock: at 1 no handle refers to the record, and a lookup by name cannot
        // add one before the erase.
        if (info->GetRefCount() != 1)
            return false;
        // A detached record can carry the same name as a cached one, so the entry must be this
        // very record.
        auto found = bucket.mRecords.find(info->mObjectName);
        if (found == bucket.mRecords.end() || found->second != info)
            return false;
        if (!info->Unload() && info->mpObject != nullptr && info->mpDescription != nullptr &&
            !info->HasFlags(eHandleObjectReleased))
            Meta_RunOperation(eMetaOperation_UnregisterEmbedded, info->mpObject, info->mpDescription, nullptr, info);
        bucket.mRecords.erase(found);
        info->SetCached(false);
    }
    // This may free `info`, so it comes after the last use of the record and of its bucket.
    info->ModifyRefCount(-1);
    return true;
}

void HandleObjectCache::CheckMemoryBudget(int32_t) {}

// The buckets are locked one after another, so while other threads add or remove records the sum
// may match no single moment.
int32_t HandleObjectCache::GetRecordCount() {
    int32_t count = 0;
    for (Bucket& bucket : mBuckets) {
        CriticalSectionGuard guard(bucket.mLock);
        count += static_cast<int32_t>(bucket.mRecords.size());
    }
    return count;
}
