#include "resource/handles/HandleObjectInfoTable.h"

#include "resource/handles/HandleObjectCache.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <thread>

#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/descriptions/MetaOperation.h"

namespace {

std::atomic<HandleObjectInfoTable*> sTable{nullptr};

// Finds counted per thread and bucket, each thread's slot on a cache line of its own so that
// finds on many threads write no line in common. Threads share a slot past kReaderSlotCount.
constexpr int32_t kReaderSlotCount = 16;
struct alignas(64) ReaderSlot {
    std::atomic<int32_t> mFinds[HandleObjectInfoTable::kBucketCount] = {};
};
ReaderSlot sReaderSlots[kReaderSlotCount];
std::atomic<int32_t> sNextReaderSlot{0};

int32_t ThisThreadsReaderSlot() {
    thread_local const int32_t tSlot = sNextReaderSlot.fetch_add(1, std::memory_order_relaxed) % kReaderSlotCount;
    return tSlot;
}


bool HasLocationAddress(HandleObjectInfo* info, const ResourceAddress& target) {
    info->RefreshLocation();
    const ResourceAddress own = info->mpLocation ? info->mpLocation->GetAddress() : ResourceAddress();
    return own == target;
}

}  // namespace

bool HandleObjectInfoTable::Initialize() {
    if (sTable.load() != nullptr)
        return false;
    auto* table = new (std::nothrow) HandleObjectInfoTable();
    if (table == nullptr)
        return false;
    sTable.store(table, std::memory_order_release);
    return true;
}

void HandleObjectInfoTable::Shutdown() {
    delete sTable.exchange(nullptr);
}

HandleObjectInfoTable* HandleObjectInfoTable::Get() {
    return sTable.load(std::memory_order_acquire);
}

// The table is the cache's storage and outlives the manager on both ends, so the placeholder
// lives with the table: handles made from an empty name before the manager exists (or after it
// went) share it too.
HandleObjectInfoTable::HandleObjectInfoTable() {
    HandleObjectCache::CreatePlaceholder();
    for (int32_t i = 0; i < kBucketCount; ++i)
        mBuckets[i].mIndex = i;
}

// The mark and the find counts are both sequentially consistent: a writer setting the mark and
// a find counting itself each see the other's step, so either the find backs off or the writer
// waits for it. The finds inside only read and leave in a few dozen instructions.
void HandleObjectInfoTable::Bucket::Enter() {
    mLock.Enter();
    if (mTakenDepth++ > 0)
        return;
    mTaken.store(true);
    for (ReaderSlot& slot : sReaderSlots) {
        while (slot.mFinds[mIndex].load() != 0)
            std::this_thread::yield();
    }
}

void HandleObjectInfoTable::Bucket::Leave() {
    if (--mTakenDepth == 0)
        mTaken.store(false);
    mLock.Leave();
}

bool HandleObjectInfoTable::Bucket::EnterShared(int32_t* pSlot) {
    const int32_t slot = ThisThreadsReaderSlot();
    sReaderSlots[slot].mFinds[mIndex].fetch_add(1);
    if (mTaken.load()) {
        sReaderSlots[slot].mFinds[mIndex].fetch_sub(1);
        return false;
    }
    *pSlot = slot;
    return true;
}

void HandleObjectInfoTable::Bucket::LeaveShared(int32_t slot) {
    sReaderSlots[slot].mFinds[mIndex].fetch_sub(1);
}

HandleObjectInfo* HandleObjectInfoTable::GetEmptyRecord() const {
    return HandleObjectCache::GetPlaceholder();
}

HandleObjectInfoTable::~HandleObjectInfoTable() {
    ReleaseRetiredObjects(true);
    HandleObjectCache::ReleasePlaceholder();
    for (Bucket& bucket : mBuckets) {
        BucketGuard guard(bucket);
        while (!bucket.mRecords.empty())
            UnlinkLocked(bucket, &*bucket.mRecords.begin());
    }
}

void HandleObjectInfoTable::RetireObject(HandleObjectInfo* info) {
    CriticalSectionGuard lock(mRetiredLock);
    info->ModifyRefCount(1);
    mRetired.push_back(RetiredObject{info, info->mpObject, EngineFrameCounters::GetRenderFrameNumber()});
}

int32_t HandleObjectInfoTable::ReleaseRetiredObjects(bool all) {
    std::vector<RetiredObject> releasing;
    {
        CriticalSectionGuard lock(mRetiredLock);
        const int32_t frame = EngineFrameCounters::GetRenderFrameNumber();
        auto keep = std::stable_partition(mRetired.begin(), mRetired.end(), [&](const RetiredObject& r) {
            return !all && (r.mpInfo->GetLockCount() > 0 || r.mRenderFrame == frame);
        });
        releasing.assign(std::make_move_iterator(keep), std::make_move_iterator(mRetired.end()));
        mRetired.erase(keep, mRetired.end());
    }
    // Outside the lock: deleting an object may release handles that come back here.
    for (RetiredObject& r : releasing) {
        r.mpInfo->ReleaseRetiredObject(r.mpObject);
        r.mpInfo->ModifyRefCount(-1);
    }
    return int32_t(releasing.size());
}

int32_t HandleObjectInfoTable::GetRetiredObjectCount() {
    CriticalSectionGuard lock(mRetiredLock);
    return int32_t(mRetired.size());
}

HandleObjectInfo* HandleObjectInfoTable::FindLocked(Bucket& bucket, const ResourceAddress& address,
                                                    MetaClassDescription* ofType) {
    const Symbol& name = address.GetResource();
    if (name.IsEmpty())
        return nullptr;
    // The index gives the first record of the name, then the walk goes along its run.
    const uint64_t key = name.GetCRC();
    HandleObjectInfo* indexed = bucket.mFirstOfName.Find(key);
    if (indexed == nullptr)
        return nullptr;
    const auto first = bucket.mRecords.iterator_to(*indexed);
    const auto inRun = [&](RecordSet::iterator it) {
        return it != bucket.mRecords.end() && it->mObjectName.GetCRC() == key;
    };
    const auto ofWantedType = [&](RecordSet::iterator it) {
        return ofType == nullptr || it->mpDescription == ofType;
    };
    const int32_t scheme = address.GetScheme();
    if (scheme == ResourceAddress::eScheme_Cache || scheme == ResourceAddress::eScheme_Locator) {
        const uint32_t mark = scheme == ResourceAddress::eScheme_Cache ? eHandleCacheAddress : eHandleLocatorAddress;
        for (auto it = first; inRun(it); ++it) {
            if (it->HasFlags(mark) && ofWantedType(it))
                return &*it;
        }
        return nullptr;
    }
    const ResourceAddress target = address.GetLocationAddress()->ResolveConcrete();
    for (auto it = first; inRun(it); ++it) {
        if (ofWantedType(it) && HasLocationAddress(&*it, target))
            return &*it;
    }
    return nullptr;
}

HandleObjectInfo* HandleObjectInfoTable::InsertLocked(Bucket& bucket, const ResourceAddress& address, void* object,
                                                      MetaClassDescription* type, uint32_t extraFlags,
                                                      bool byType) {
    if (address.GetResource().IsEmpty())
        return nullptr;
    HandleObjectInfo* info = FindLocked(bucket, address, byType ? type : nullptr);
    const bool created = info == nullptr;
    if (info != nullptr) {
        // Installing the object registers its embedded resources (operation 72).
        info->SetHandleObjectPointer(object);
    } else {
        Ptr<HandleObjectInfo> made;
        HandleObjectInfo::Create(made, address, type, object);
        if (!made || made->mObjectName.IsEmpty()) {
            if (made)
                delete made.Get();
            return nullptr;
        }
        info = made.Get();
        info->mFlags |= eHandleCached;
        LinkLocked(bucket, info);
        info->ModifyRefCount(1);  // the table's
    }
    info->mFlags |= extraFlags;
    if (object != nullptr) {
        info->mFlags |= eHandleLoaded;
        // A found record registered its embedded resources when the object was installed;
        // registering them again would take a second lock on each.
        if (created && type != nullptr)
            Meta_RunOperation(eMetaOperation_RegisterEmbedded, object, type, nullptr, info);
    } else {
        info->mFlags |= eHandleNeedsLoad;
    }
    return info;
}

void HandleObjectInfoTable::LinkLocked(Bucket& bucket, HandleObjectInfo* info) {
    // An equal name goes after the records of that name: the run's first stays first.
    bucket.mRecords.insert(*info);
    bucket.mFirstOfName.InsertIfAbsent(info->mObjectName.GetCRC(), info);
}

void HandleObjectInfoTable::EraseLocked(Bucket& bucket, HandleObjectInfo* info) {
    const uint64_t key = info->mObjectName.GetCRC();
    const auto it = bucket.mRecords.iterator_to(*info);
    if (bucket.mFirstOfName.Find(key) == info) {
        const auto next = std::next(it);
        if (next != bucket.mRecords.end() && next->mObjectName.GetCRC() == key)
            bucket.mFirstOfName.Replace(key, &*next);
        else
            bucket.mFirstOfName.Erase(key);
    }
    bucket.mRecords.erase(it);
}

void HandleObjectInfoTable::UnlinkLocked(Bucket& bucket, HandleObjectInfo* info) {
    EraseLocked(bucket, info);
    info->mTableLink = HandleObjectInfo::TableHook();
    info->mFlags &= ~eHandleCached;
    if (bucket.mWalkDepth > 0) {
        bucket.mPendingReleases.push_back(info);
        return;
    }
    info->ModifyRefCount(-1);
}

bool HandleObjectInfoTable::IsLinkedIn(Bucket& bucket, HandleObjectInfo* info) {
    return info->mTableLink.is_linked() && &BucketOf(info->mObjectName) == &bucket;
}

HandleBase HandleObjectInfoTable::GetHandle(const ResourceAddress& address, MetaClassDescription* type) {
    HandleBase handle;
    if (address.GetResource().IsEmpty())
        return handle;
    Bucket& bucket = BucketOf(address.GetResource());
    BucketGuard guard(bucket);
    HandleObjectInfo* info = FindLocked(bucket, address);
    if (info == nullptr)
        info = InsertLocked(bucket, address, nullptr, type, 0);
    else if (type != nullptr && info->mpDescription != type)
        return handle;  // the record keeps its type
    handle.SetObject(info);
    return handle;
}

HandleObjectInfo* HandleObjectInfoTable::GetInfo(const ResourceAddress& address, MetaClassDescription* type) {
    HandleBase handle = GetHandle(address, type);
    HandleObjectInfo* info = handle.GetHandleObjectInfo() != nullptr ? handle.GetHandleObjectInfo() : GetEmptyRecord();
    info->ModifyRefCount(1);
    return info;
}

HandleBase HandleObjectInfoTable::GetHandleOfType(const ResourceAddress& address, MetaClassDescription* type) {
    HandleBase handle;
    if (address.GetResource().IsEmpty())
        return handle;
    Bucket& bucket = BucketOf(address.GetResource());
    BucketGuard guard(bucket);
    HandleObjectInfo* info = FindLocked(bucket, address, type);
    if (info == nullptr)
        info = InsertLocked(bucket, address, nullptr, type, 0, true);
    handle.SetObject(info);
    return handle;
}

// A find by the cache or locator scheme only reads flags and links; a find by a concrete
// location may fill in a record's location, so it holds the bucket alone. So does a find on a
// thread that holds the bucket already (an insert registering embedded resources), or one that
// meets a writer.
bool HandleObjectInfoTable::FindShared(Bucket& bucket, const ResourceAddress& address, HandleBase* pHandle) {
    const int32_t scheme = address.GetScheme();
    int32_t slot = 0;
    if ((scheme == ResourceAddress::eScheme_Cache || scheme == ResourceAddress::eScheme_Locator) &&
        bucket.EnterShared(&slot)) {
        HandleObjectInfo* info = FindLocked(bucket, address);
        if (pHandle != nullptr)
            pHandle->SetObject(info);
        bucket.LeaveShared(slot);
        return info != nullptr;
    }
    BucketGuard guard(bucket);
    HandleObjectInfo* info = FindLocked(bucket, address);
    if (pHandle != nullptr)
        pHandle->SetObject(info);
    return info != nullptr;
}

HandleBase HandleObjectInfoTable::FindHandle(const ResourceAddress& address) {
    HandleBase handle;
    if (address.GetResource().IsEmpty() || address.GetScheme() == ResourceAddress::eScheme_None)
        return handle;
    FindShared(BucketOf(address.GetResource()), address, &handle);
    return handle;
}

bool HandleObjectInfoTable::Exists(const ResourceAddress& address) {
    return FindShared(BucketOf(address.GetResource()), address, nullptr);
}

HandleBase HandleObjectInfoTable::SetObject(const ResourceAddress& address, void* object, MetaClassDescription* type) {
    HandleBase handle;
    Bucket& bucket = BucketOf(address.GetResource());
    BucketGuard guard(bucket);
    handle.SetObject(InsertLocked(bucket, address, object, type, 0));
    return handle;
}

HandleBase HandleObjectInfoTable::FindOrAddObject(const ResourceAddress& address, void* object,
                                                  MetaClassDescription* type) {
    HandleBase handle;
    if (address.GetResource().IsEmpty() || address.GetScheme() == ResourceAddress::eScheme_None)
        return handle;
    Bucket& bucket = BucketOf(address.GetResource());
    BucketGuard guard(bucket);
    HandleObjectInfo* info = FindLocked(bucket, address);
    handle.SetObject(info != nullptr ? info : InsertLocked(bucket, address, object, type, 0));
    return handle;
}

HandleBase HandleObjectInfoTable::AddGeneratedObject(void* object, MetaClassDescription* type, bool owned,
                                                     const Symbol* name) {
    const Symbol resourceName =
        name != nullptr && !name->IsEmpty() ? *name : HandleObjectCache::MakeGeneratedObjectName(object, type);
    const ResourceAddress address(resourceName, ResourceAddress::eScheme_Cache);
    HandleBase handle;
    Bucket& bucket = BucketOf(resourceName);
    BucketGuard guard(bucket);
    handle.SetObject(InsertLocked(bucket, address, object, type, owned ? 0u : uint32_t(eHandleObjectNotOwned)));
    return handle;
}

HandleBase HandleObjectInfoTable::MakeDetachedHandle(const Symbol& name, void* object, MetaClassDescription* type,
                                                     bool owned) {
    HandleBase handle;
    auto* info = new HandleObjectInfo(ResourceAddress(name, ResourceAddress::eScheme_Cache), type, object, true);
    if (info == nullptr)
        return handle;
    if (!owned)
        info->mFlags |= eHandleObjectNotOwned;
    handle.SetObject(info);
    return handle;
}

HandleBase HandleObjectInfoTable::FindHandleByObject(const void* object) {
    HandleBase handle;
    if (object == nullptr)
        return handle;
    for (Bucket& bucket : mBuckets) {
        BucketGuard guard(bucket);
        for (HandleObjectInfo& info : bucket.mRecords) {
            if (info.mpObject == object) {
                handle.SetObject(&info);
                return handle;
            }
        }
    }
    return handle;
}

void HandleObjectInfoTable::Rename(const ResourceAddress& address, const Symbol& newName) {
    if (address.GetResource().IsEmpty() || address.GetScheme() == ResourceAddress::eScheme_None)
        return;
    Bucket& from = BucketOf(address.GetResource());
    Bucket& to = BucketOf(newName);
    HandleObjectInfo* info = nullptr;
    {
        BucketGuard guard(from);
        info = FindLocked(from, address);
        if (info == nullptr)
            return;
        // The table's reference goes with the record from one bucket to the other.
        EraseLocked(from, info);
        info->mTableLink = HandleObjectInfo::TableHook();
        info->mObjectName = newName;
        // A walk over the old bucket may still step from the record: it stays alive for it.
        if (from.mWalkDepth > 0) {
            info->ModifyRefCount(1);
            from.mPendingReleases.push_back(info);
        }
        if (&from == &to) {
            LinkLocked(from, info);
            return;
        }
    }
    BucketGuard guard(to);
    LinkLocked(to, info);
}

bool HandleObjectInfoTable::DropIfUnreferenced(HandleObjectInfo* info) {
    return DropIfHeldOnlyBy(info, 1);
}

bool HandleObjectInfoTable::DropIfHeldOnlyBy(HandleObjectInfo* info, int32_t holders) {
    if (info == nullptr || info->GetRefCount() != holders || !info->HasFlags(eHandleCached))
        return false;
    const bool unloaded = info->Unload();
    Bucket& bucket = BucketOf(info->mObjectName);
    BucketGuard guard(bucket);
    // Another thread may have found the record meanwhile; it stays for that one.
    if (info->GetRefCount() != holders || !info->HasFlags(eHandleCached))
        return false;
    if (!unloaded && info->mpObject != nullptr && info->mpDescription != nullptr &&
        !info->HasFlags(eHandleObjectReleased))
        Meta_RunOperation(eMetaOperation_UnregisterEmbedded, info->mpObject, info->mpDescription, nullptr, info);
    UnlinkLocked(bucket, info);
    return true;
}

// The bucket lock is held only between visits: a visit may let records of other buckets go
// (taking their locks), and two walks holding their buckets across visits could each wait for
// the other's. While any walk runs over the bucket, records unlinked from it keep the table's
// reference, so the walk's records stay alive between its visits; the last walk out lets them
// go, outside the lock, since a last release may free objects that release other records.
bool HandleObjectInfoTable::VisitBucket(Bucket& bucket, const uint64_t* pResumeAfter, Visitor visitor,
                                        void* userData, uint64_t* pLastName) {
    std::vector<HandleObjectInfo*> released;
    bool finished = false;
    {
        BucketGuard guard(bucket);
        auto first = bucket.mRecords.begin();
        if (pResumeAfter != nullptr) {
            first = bucket.mRecords.upper_bound(*pResumeAfter);
            if (first == bucket.mRecords.end())
                first = bucket.mRecords.begin();
        }
        ++bucket.mWalkDepth;
        finished = WalkBucket(bucket, first, visitor, userData, pLastName);
        if (--bucket.mWalkDepth == 0)
            released.swap(bucket.mPendingReleases);
    }
    for (HandleObjectInfo* info : released)
        info->ModifyRefCount(-1);
    return finished;
}

// The visit may have unlinked any record of the bucket, the visited one too (all still alive
// until the walk ends), so the walk goes on from what is linked now: after the visited record,
// else at the record that followed it, else after its name.
HandleObjectInfoTable::RecordSet::iterator HandleObjectInfoTable::ResumeAfter(Bucket& bucket, HandleObjectInfo* visited,
                                                                              HandleObjectInfo* follower,
                                                                              uint64_t visitedName) {
    if (IsLinkedIn(bucket, visited))
        return std::next(bucket.mRecords.iterator_to(*visited));
    if (follower != nullptr && IsLinkedIn(bucket, follower))
        return bucket.mRecords.iterator_to(*follower);
    return bucket.mRecords.upper_bound(visitedName);
}

// Called with the bucket lock held once; it is let go for each visit. A record another thread
// took a reference to while it was visited stays linked even when the visitor asked to remove
// it: the visitor decided on holders that are no longer the only ones.
bool HandleObjectInfoTable::WalkBucket(Bucket& bucket, RecordSet::iterator first, Visitor visitor, void* userData,
                                       uint64_t* pLastName) {
    for (auto it = first; it != bucket.mRecords.end();) {
        HandleObjectInfo* info = &*it;
        HandleObjectInfo* follower = std::next(it) != bucket.mRecords.end() ? &*std::next(it) : nullptr;
        *pLastName = info->mObjectName.GetCRC();
        const int32_t holdersBefore = info->GetRefCount();
        bucket.Leave();
        const int32_t result = visitor(info, userData);
        bucket.Enter();
        const bool linked = IsLinkedIn(bucket, info);
        it = ResumeAfter(bucket, info, follower, *pLastName);
        if (linked && (result == eVisit_Remove || result == eVisit_RemoveAndStop) &&
            info->GetRefCount() <= holdersBefore)
            UnlinkLocked(bucket, info);
        if (result == eVisit_Stop || result == eVisit_RemoveAndStop)
            return false;
    }
    return true;
}

void HandleObjectInfoTable::ForEach(Visitor visitor, void* userData) {
    for (Bucket& bucket : mBuckets) {
        uint64_t lastName = 0;
        if (!VisitBucket(bucket, nullptr, visitor, userData, &lastName))
            return;
    }
}

bool HandleObjectInfoTable::ForEachResumable(Cursor* pCursor, Visitor visitor, void* userData) {
    int32_t index = pCursor->mBucket < 0 ? 0 : pCursor->mBucket;
    uint64_t lastName = pCursor->mLastName;
    for (; index < kBucketCount; ++index) {
        const uint64_t resumeAfter = lastName;
        if (!VisitBucket(mBuckets[index], &resumeAfter, visitor, userData, &lastName)) {
            pCursor->mBucket = index;
            pCursor->mLastName = lastName;
            return false;
        }
        lastName = 0;
    }
    pCursor->mBucket = index;
    pCursor->mLastName = 0;
    return true;
}

int32_t HandleObjectInfoTable::Count() {
    int32_t count = 0;
    for (Bucket& bucket : mBuckets) {
        BucketGuard guard(bucket);
        count += static_cast<int32_t>(bucket.mRecords.size());
    }
    return count;
}
