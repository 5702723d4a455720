/*
 * Serves handle lookups from HandleObjectInfoTable and keeps the loaded objects within the heap
 * and video budgets. UpdateSweeps advances one or two queues of eviction candidates a step at a
 * time, while CheckMemory answers low memory with forced sweeps and then with reclaims that list,
 * sort and unload records. Both paths end in HandleObjectInfo::Unload, and records left with no
 * object and no outside reference are taken out of the table. Objects lent by AddCachedObject are
 * remembered under mLentLock until ReleaseCachedObject. Create must succeed before Get returns a
 * cache, and Destroy unloads before it shuts the table down.
 */
#include "resource/handles/HandleObjectCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/time/EngineFrameCounters.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/time/FrameTimer.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "core/time/TimeSourceRegistry.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/streams/support/ScratchBuffer.h"

namespace {

std::atomic<HandleObjectCache*> sCache{nullptr};
// Written only while the cache's storage is made and taken down, before and after every use.
HandleObjectInfo* sHandleCachePlaceholder = nullptr;
std::atomic<void (*)()> sHandleCacheMainThreadWork{nullptr};

// PauseLane gets this as its callback when the main thread does the pausing. The pointer is loaded
// once into a local, so it cannot turn null between the test and the call.
void HandleObjectCacheServeMainThread(void*) {
    if (void (*serve)() = sHandleCacheMainThreadWork.load(std::memory_order_acquire))
        serve();
}
HandleObjectCache::Hooks sHooks;
HandleObjectCache::MemorySettings sSettings;

constexpr uint32_t kNeverUnloaded = eHandleNonPurgable | eHandleObjectNotOwned | eHandleLoading;
constexpr int32_t kRecentFrames = 30;
// Seconds that must pass after one reclaim before CheckMemory starts another of the same kind,
// unless warnings or extra pressure make it due at once.
constexpr double kReclaimInterval = 5.0;
constexpr double kForcedSweepSeconds = 0.05;
constexpr int32_t kReclaimRounds = 30;

// A steady clock never runs backwards, so differences of two readings can serve as time limits.
// The values mean nothing as a time of day.
double NowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

bool IsTypeNamed(const MetaClassDescription* type, const char* name) {
    return type != nullptr && type->mHash == Symbol(name);
}

bool IsVideoType(const MetaClassDescription* type) {
    return type != nullptr && type->HasFlag(kMetaClass_CacheSpecial);
}

// The size stays 0 for a record without an object or a description, since the operation needs
// both.
int64_t VideoMemorySize(HandleObjectInfo* info) {
    int32_t bytes = 0;
    if (info->mpObject != nullptr && info->mpDescription != nullptr)
        Meta_RunOperation(eMetaOperation_GetVideoMemorySize, info->mpObject, info->mpDescription, nullptr, &bytes);
    return bytes;
}

// Such an object may still be in use by the frame being rendered, so MayUnload refuses it. Code
// that must unload everything advances the render frame first.
bool DrawnThisFrame(const HandleObjectInfo* info) {
    return info->mLastRenderedFrame == EngineFrameCounters::GetRenderFrameNumber();
}

// The records an unload pass may offer to HandleObjectInfo::Unload.
bool MayUnload(const HandleObjectInfo* info) {
    return !info->HasFlags(kNeverUnloaded) && info->GetLockCount() <= 0 && info->mpObject != nullptr &&
           !DrawnThisFrame(info);
}

// Negative products become 0 because converting a negative float to an unsigned integer is
// undefined. The arithmetic is in float, so large budgets are rounded: 1000 bytes at 0.25 give
// exactly 250, gigabytes only about seven correct digits.
uint64_t FractionOf(uint64_t bytes, float fraction) {
    const float product = static_cast<float>(bytes) * fraction;
    return product <= 0.0f ? 0 : static_cast<uint64_t>(product);
}

// Use above the budget counts as nothing free. A plain subtraction of 130 from 100 would wrap to a
// huge number and hide the shortage.
uint64_t FreeOf(uint64_t budget, uint64_t used) {
    return budget > used ? budget - used : 0;
}

// ---- Unload visitors ---------------------------------------------------------------------

struct UnloadPass {
    MetaClassDescription* mpType = nullptr;
    bool (*mpKeep)(void* object) = nullptr;
    int32_t mCount = 0;
};

// A null mpType matches every record, and a null mpKeep spares none. mCount grows only for unloads
// that succeeded, which is what lets UnloadAll tell when a further pass would achieve nothing. A
// record already empty on arrival is removed too if the table alone refers to it.
int32_t UnloadVisitor(HandleObjectInfo* info, void* userData) {
    auto* pass = static_cast<UnloadPass*>(userData);
    if (pass->mpType != nullptr && info->mpDescription != pass->mpType)
        return HandleObjectInfoTable::eVisit_Continue;
    const bool kept = pass->mpKeep != nullptr && info->PeekHandleObject() != nullptr &&
                      pass->mpKeep(info->PeekHandleObject());
    if (!kept && MayUnload(info) && info->Unload())
        ++pass->mCount;
    return HandleObjectCache::IsOrphan(info) ? HandleObjectInfoTable::eVisit_Remove
                                             : HandleObjectInfoTable::eVisit_Continue;
}

// The counter behind userData is optional: UnloadAll passes one, RemoveOrphans passes null.
int32_t RemoveOrphanVisitor(HandleObjectInfo* info, void* userData) {
    if (!HandleObjectCache::IsOrphan(info))
        return HandleObjectInfoTable::eVisit_Continue;
    if (userData != nullptr)
        ++*static_cast<int32_t*>(userData);
    return HandleObjectInfoTable::eVisit_Remove;
}

struct LocationPass {
    ResourceAddress mAddress;
    int32_t mCount = 0;
};

// Records without a location never match, so objects that exist only in memory are passed over.
int32_t UnloadFromLocationVisitor(HandleObjectInfo* info, void* userData) {
    auto* pass = static_cast<LocationPass*>(userData);
    if (!info->mpLocation || info->mpLocation->GetAddress() != pass->mAddress)
        return HandleObjectInfoTable::eVisit_Continue;
    if (MayUnload(info) && info->Unload())
        ++pass->mCount;
    return HandleObjectCache::IsOrphan(info) ? HandleObjectInfoTable::eVisit_Remove
                                             : HandleObjectInfoTable::eVisit_Continue;
}

int32_t RefreshVisitor(HandleObjectInfo* info, void*) {
    info->RefreshLocation();
    return HandleObjectInfoTable::eVisit_Continue;
}

int32_t RetryVisitor(HandleObjectInfo* info, void*) {
    if (info->HasFlags(eHandleLoadFailed) && info->mpDescription != nullptr)
        info->SetNeedsReload();
    return HandleObjectInfoTable::eVisit_Continue;
}

int32_t ClearNonPurgableVisitor(HandleObjectInfo* info, void*) {
    info->SetNonPurgable(false);
    return HandleObjectInfoTable::eVisit_Continue;
}

// ---- Sweep candidates ----------------------------------------------------------------------

struct CandidateWalk {
    CacheSweepState* mpState;
    EvictionClock mClock;
};

// Decides whether a record may enter a sweep queue. It must be unloadable and either older than
// kRecentFrames (age 30 is refused, 31 accepted) or stale. The mode then splits the types:
// eMode_HeapTypes refuses video types, eMode_VideoTypes takes nothing else, and eMode_All takes
// both.
bool IsCandidate(HandleObjectInfo* info, const CacheSweepState& state, const EvictionClock& clock) {
    // A record already marked as queued is refused, so it does not enter a queue twice.
    uint32_t mask = eHandleEvictionQueued;
    // Evict-last records are spared in ordinary sweeps. A forced sweep takes them, and the type
    // named "Dlg" gets no such protection in either case.
    if (!state.mbForced && !IsTypeNamed(info->mpDescription, "Dlg"))
        mask |= eHandleEvictLast;
    if (info->HasFlags(mask) || !MayUnload(info))
        return false;
    if (clock.GetAge(*info) <= kRecentFrames && !clock.IsStale(*info))
        return false;
    const bool video = IsVideoType(info->mpDescription);
    if (video && state.mMode == CacheSweepState::eMode_HeapTypes)
        return false;
    return video || state.mMode != CacheSweepState::eMode_VideoTypes;
}

int32_t CandidateVisitor(HandleObjectInfo* info, void* userData) {
    auto* walk = static_cast<CandidateWalk*>(userData);
    CacheSweepState& state = *walk->mpState;
    bool remove = false;
    if (IsCandidate(info, state, walk->mClock))
        state.PushBack(info);
    else
        remove = !info->IsLoaded() && !info->HasFlags(eHandleNonPurgable) && info->GetRefCount() == 1;
    // Every visited record costs one unit, candidate or not, so a step's walk stays bounded even
    // when it finds nothing. When the walk must end on a record that should also go,
    // eVisit_RemoveAndStop does both.
    --state.mVisitBudget;
    if (state.mVisitBudget <= 0 || state.IsFull())
        return remove ? HandleObjectInfoTable::eVisit_RemoveAndStop : HandleObjectInfoTable::eVisit_Stop;
    return remove ? HandleObjectInfoTable::eVisit_Remove : HandleObjectInfoTable::eVisit_Continue;
}

// Three grounds for eviction, tried in turn: memory pressure with an age above kRecentFrames,
// staleness whatever the memory, and a schedule delta below zero. A record for which no delta can
// be computed is not evicted on the last ground.
bool MayEvictHead(const HandleObjectInfo& info, bool pressure, const EvictionClock& clock) {
    if (pressure && clock.GetAge(info) > kRecentFrames)
        return true;
    if (clock.IsStale(info))
        return true;
    float delta = 0.0f;
    return clock.GetScheduleDelta(info, &delta) && delta < 0.0f;
}

// ---- Nesting guard of the memory check -----------------------------------------------------

std::atomic<int32_t> sCheckNesting{0};
// Negative until the first CheckMemory, which starts both intervals.
double sLastHeapReclaim = -1.0;
double sLastVideoReclaim = -1.0;

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

const HandleObjectCache::Hooks& HandleObjectCache::GetHooks() {
    return sHooks;
}

// The struct is copied, so the caller's need not outlive the call, but the functions it points to
// must stay callable. Null puts back the default hooks.
void HandleObjectCache::InstallHooks(const Hooks* hooks) {
    sHooks = hooks != nullptr ? *hooks : Hooks();
}

HandleObjectCache::MemorySettings& HandleObjectCache::GetSettings() {
    return sSettings;
}

// The table comes first because the cache's constructor takes it, and it is shut down again if the
// cache cannot be allocated. A second call while a cache exists returns false and changes nothing.
bool HandleObjectCache::Create() {
    if (sCache.load() != nullptr || !HandleObjectInfoTable::Initialize())
        return false;
    auto* cache = new (std::nothrow) HandleObjectCache(HandleObjectInfoTable::Get());
    if (cache == nullptr) {
        HandleObjectInfoTable::Shutdown();
        return false;
    }
    // The release store pairs with the acquire load in Get, so a thread that sees the pointer also
    // sees the constructed cache.
    sCache.store(cache, std::memory_order_release);
    return true;
}

void HandleObjectCache::Destroy() {
    HandleObjectCache* cache = sCache.load();
    if (cache == nullptr)
        return;
    delete cache;  // still reachable while it unloads: releases inside may ask for it
    sCache.store(nullptr, std::memory_order_release);
    // Last, because the cache's destructor still walks the table.
    HandleObjectInfoTable::Shutdown();
}

HandleObjectCache* HandleObjectCache::Get() {
    return sCache.load(std::memory_order_acquire);
}

void HandleObjectCache::CreatePlaceholder() {
    Ptr<HandleObjectInfo> made;
    HandleObjectInfo::Create(made, ResourceAddress(), nullptr, nullptr);
    if (made)
        made->ModifyRefCount(1);  // the global's reference
    // The global gets its new value before the old record loses its reference, so it never points
    // at a record that this release may have destroyed. If the creation failed, the global becomes
    // null.
    HandleObjectInfo* previous = sHandleCachePlaceholder;
    sHandleCachePlaceholder = made.Get();
    if (previous != nullptr)
        previous->ModifyRefCount(-1);
    if (sHandleCachePlaceholder != nullptr) {
        sHandleCachePlaceholder->SetNonPurgable(true);
        sHandleCachePlaceholder->SetLoadFailed();
    }
}

void HandleObjectCache::ReleasePlaceholder() {
    HandleObjectInfo* placeholder = sHandleCachePlaceholder;
    if (placeholder == nullptr)
        return;
    placeholder->SetNonPurgable(false);
    // Cleared before the reference is given up, for the same reason as in CreatePlaceholder.
    sHandleCachePlaceholder = nullptr;
    placeholder->ModifyRefCount(-1);
}

HandleObjectInfo* HandleObjectCache::GetPlaceholder() {
    return sHandleCachePlaceholder;
}

HandleObjectCache::HandleObjectCache(HandleObjectInfoTable* table) : mpTable(table) {
    mTimeSourceId = TimeSourceRegistry::NewId();
    // The registry is given the address of a member, so the cache must stay where it is until the
    // destructor unregisters it.
    TimeSourceRegistry::Register(mTimeSourceId, &mPublishedCacheTime);
}

HandleObjectCache::~HandleObjectCache() {
    // Advancing the render frame keeps records drawn last from counting as drawn this frame, and
    // clearing the non-purgable flag lifts the next obstacle in MayUnload. Both must happen before
    // UnloadAll, which would otherwise pass those records over.
    EngineFrameCounters::AdvanceRenderFrame();
    EngineFrameCounters::AdvanceRenderFrame();
    ClearNonPurgable();
    // Locked records keep their objects; the table lets them go with their last handle.
    UnloadAll();
    mpVideoSweep.reset();
    TimeSourceRegistry::Unregister(mTimeSourceId);
}

// ---- Lookups -------------------------------------------------------------------------------

HandleBase HandleObjectCache::GetHandle(const ResourceAddress& address, MetaClassDescription* type) {
    return mpTable->GetHandle(address, type);
}

// The type comes from the resource's extension alone. An extension that no type claims gives an
// empty handle, and the table is not asked.
HandleBase HandleObjectCache::GetHandleForName(const ResourceAddressString& address) {
    const String extension = address.GetResource().GetExtension();
    MetaClassDescription* type = MetaClassDescription::FindByExtension(extension.c_str());
    if (type == nullptr)
        return HandleBase();
    return GetHandle(ResourceAddress(address), type);
}

bool HandleObjectCache::Exists(const ResourceAddress& address) {
    return mpTable->Exists(address);
}

HandleBase HandleObjectCache::FindHandle(const ResourceAddress& address) {
    return mpTable->FindHandle(address);
}

HandleBase HandleObjectCache::FindHandleByObject(const void* object) {
    return mpTable->FindHandleByObject(object);
}

namespace {

}  // namespace

// Before `info` takes `object` (SetCachedObject, AddCachedObject over a found record).
void HandleObjectCache::ReleaseObjectBeforeReplacing(HandleObjectInfo* info, const void* object) {
    // A record that held another object would otherwise drop its pointer and leak it, with its
    // embedded resources still registered. The record lets go of it as an unload does; one it
    // owns but may not unload now (locked, non-purgable, drawn in the frame being rendered) is
    // kept aside by the table until it can go. An object it does not own, and one that
    // AddCachedObject lent it (a member of another object), stay with their owners.
    if (info == nullptr || info->mpObject == nullptr || info->mpObject == object)
        return;
    // The order matters: an ordinary unload is tried first, and only after a refusal is it asked
    // whether the object belongs to someone else. What is left is owned but cannot go yet, and the
    // table retires it.
    if (info->Unload() || info->HasFlags(eHandleObjectNotOwned) || IsLentObject(info->mpObject))
        return;
    mpTable->RetireObject(info);
}

// Takes mLentLock, which a thread cannot take twice. AddCachedObject therefore finishes
// SetCachedObject and ReleaseObjectBeforeReplacing, which may end up here, before it locks.
bool HandleObjectCache::IsLentObject(const void* object) {
    std::lock_guard<std::mutex> lock(mLentLock);
    return mLentObjects.count(object) != 0;
}

HandleBase HandleObjectCache::SetCachedObject(const ResourceAddress& address, void* object,
                                              MetaClassDescription* type) {
    // The old object has to be dealt with before SetObject puts the new one in the record. The
    // local handle keeps the record referenced in between.
    HandleBase existing = FindHandle(address);
    ReleaseObjectBeforeReplacing(existing.GetHandleObjectInfo(), object);
    return mpTable->SetObject(address, object, type);
}


// Lends an object to the record of that name and pins it with one lock and the non-purgable flag.
// If the record is already loaded its object stays and the given one is not installed, yet the
// lock is still added, so each call needs its own ReleaseCachedObject.
HandleBase HandleObjectCache::AddCachedObject(const Symbol& name, void* object, MetaClassDescription* type) {
    HandleBase handle = FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Locator));
    if (!handle.IsLoaded()) {
        HandleObjectInfo* info = handle.GetHandleObjectInfo();
        if (info == nullptr) {
            handle = SetCachedObject(ResourceAddress(name, ResourceAddress::eScheme_Cache), object, type);
            info = handle.GetHandleObjectInfo();
            if (info == nullptr)
                return handle;
            info->mFlags |= eHandleLoaded;
        } else {
            ReleaseObjectBeforeReplacing(info, object);
            info->SetNeedsReload();
            // These flag changes follow SetNeedsReload on purpose: the record must end up loaded,
            // with no load pending, whatever that call set.
            info->mFlags &= ~eHandleNeedsLoad;
            info->mFlags |= eHandleLoaded | eHandleCacheAddress;
            info->SetHandleObjectPointer(object);
        }
    }
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    info->SetNonPurgable(true);
    info->ModifyLockCount(1);
    // Only an object that the record really holds is noted as lent. When an already loaded record
    // kept a different one, the given object is not in the record and needs no entry.
    if (info->mpObject == object) {
        std::lock_guard<std::mutex> lock(mLentLock);
        mLentObjects.insert(object);
    }
    return handle;
}

void HandleObjectCache::ReleaseCachedObject(const Symbol& name) {
    // The same record AddCachedObject locked: found by the locator scheme first (a resource of
    // that name the search knows), else the one it made in the cache scheme.
    HandleBase handle = FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Locator));
    if (handle.GetHandleObjectInfo() == nullptr)
        handle = FindHandle(ResourceAddress(name, ResourceAddress::eScheme_Cache));
    ReleaseCachedObject(handle.GetHandleObjectInfo());
}

void HandleObjectCache::ReleaseCachedObject(HandleObjectInfo* info) {
    if (info == nullptr)
        return;
    {
        // The object's address is the key, so it must leave the set while the record still has it.
        // An address left behind would make a later object allocated at the same place look lent.
        std::lock_guard<std::mutex> lock(mLentLock);
        mLentObjects.erase(info->mpObject);
    }
    info->SetNonPurgable(false);
    // Takes back the single lock added by AddCachedObject; locks held by others remain.
    info->ModifyLockCount(-1);
    info->mFlags &= ~eHandleLoaded;
    info->mFlags |= eHandleUnloaded | eHandleNeedsLoad;
    info->SetHandleObjectPointer(nullptr);
}

void HandleObjectCache::RenameResource(const ResourceAddress& address, const Symbol& newName) {
    mpTable->Rename(address, newName);
}

bool HandleObjectCache::FlushHandle(HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return false;
    // The handle's reference keeps the record alive through the drop, even when another
    // thread flushes it at the same time; it is released only afterwards.
    const bool dropped = mpTable->DropIfHeldOnlyBy(info, 2);
    handle.Clear();
    return dropped;
}

bool HandleObjectCache::FlushInfo(HandleObjectInfo* info) {
    return info != nullptr && mpTable->DropIfUnreferenced(info);
}

bool HandleObjectCache::UnloadHandle(const HandleBase& handle) {
    return UnloadInfo(handle.GetHandleObjectInfo());
}

bool HandleObjectCache::UnloadInfo(HandleObjectInfo* info) {
    return info != nullptr && info->Unload();
}

// The one remaining reference is the table's. A record waiting in a sweep queue is referenced by
// the queue as well, so it is no orphan until it has been popped and released.
bool HandleObjectCache::IsOrphan(const HandleObjectInfo* info) {
    return info != nullptr && info->mpObject == nullptr && info->GetRefCount() == 1;
}

void HandleObjectCache::RefreshLocations() {
    mpTable->ForEach(&RefreshVisitor, nullptr);
}

void HandleObjectCache::RetryFailedLoads() {
    mpTable->ForEach(&RetryVisitor, nullptr);
}

void HandleObjectCache::ClearNonPurgable() {
    // The visitor does not look at frames; this step serves the unloading that follows, which
    // refuses records drawn in the current frame.
    EngineFrameCounters::AdvanceRenderFrame();
    mpTable->ForEach(&ClearNonPurgableVisitor, nullptr);
}

int32_t HandleObjectCache::UnloadAll() {
    // The queues go first: a queued record has an extra reference, which would keep it from
    // becoming an orphan below.
    mHeapSweep.Clear();
    if (mpVideoSweep)
        mpVideoSweep->Clear();
    UnloadPass pass;
    // Unloading one object can release its handles to others and so make more records unloadable
    // or orphaned. The passes repeat until one unloads nothing; locked records do not count, so
    // they cannot keep the loop going.
    do {
        pass.mCount = 0;
        mpTable->ForEach(&UnloadVisitor, &pass);
    } while (pass.mCount != 0);
    // Counts only the orphans found by this last walk, not those that UnloadVisitor removed
    // earlier, so the result is not the number of unloaded objects.
    int32_t removed = 0;
    mpTable->ForEach(&RemoveOrphanVisitor, &removed);
    if (sHooks.mpProcessDeferredReleases != nullptr)
        sHooks.mpProcessDeferredReleases();
    return removed;
}

// One pass only, unlike UnloadAll, so records that become unloadable because of it may remain.
int32_t HandleObjectCache::UnloadAllOfType(MetaClassDescription* type) {
    UnloadPass pass;
    pass.mpType = type;
    mpTable->ForEach(&UnloadVisitor, &pass);
    return pass.mCount;
}

// `keep` returns true for an object that must stay. It is called only with a non-null object.
int32_t HandleObjectCache::UnloadAllOfType(MetaClassDescription* type, bool (*keep)(void* object)) {
    UnloadPass pass;
    pass.mpType = type;
    pass.mpKeep = keep;
    mpTable->ForEach(&UnloadVisitor, &pass);
    return pass.mCount;
}

int32_t HandleObjectCache::UnloadFromLocation(const ResourceAddress& locationAddress) {
    LocationPass pass;
    pass.mAddress = locationAddress;
    mpTable->ForEach(&UnloadFromLocationVisitor, &pass);
    return pass.mCount;
}

void HandleObjectCache::RemoveOrphans() {
    mpTable->ForEach(&RemoveOrphanVisitor, nullptr);
}

// ---- Copy and delete ---------------------------------------------------------------------------

bool HandleObjectCache::DeleteResource(HandleObjectInfo* info) {
    if (info == nullptr)
        return false;
    // A counted pointer of its own keeps the location alive whatever happens to the record
    // meanwhile.
    Ptr<ResourceConcreteLocation> location = info->mpLocation;
    if (location) {
        MetaDeleteRequest request;
        request.mpInfo = info;
        request.mName = info->mObjectName;
        request.mpLocation = location;
        // The stored resource goes first. If that fails, the function returns before touching the
        // record, so the object in memory stays as usable as before. A record without a location
        // skips this step and is only dropped from memory.
        if (Meta_RunOperation(eMetaOperation_DeleteFromLocation, nullptr, info->mpDescription, nullptr, &request) !=
            eMetaOp_Succeed)
            return false;
    }
    if (sHooks.mpDetachScriptObject != nullptr)
        sHooks.mpDetachScriptObject(info);
    info->SetNonPurgable(false);
    info->Unload();
    // Other holders keep the record in the table. The result is still true then, because it
    // reports on the stored resource and not on the record.
    if (IsOrphan(info))
        FlushInfo(info);
    return true;
}

bool HandleObjectCache::DeleteResource(const ResourceAddress& address) {
    HandleBase handle = FindHandle(address);
    return DeleteResource(handle);
}

bool HandleObjectCache::DeleteResource(HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return false;
    if (!info->HasFlags(eHandleCached)) {
        // Not in the table: the handle's reference is what keeps the record.
        const bool deleted = DeleteResource(info);
        handle.Clear();
        return deleted;
    }
    // The table keeps the record alive once the caller's handle is empty.
    handle.Clear();
    // The caller's reference had to go first: IsOrphan wants a count of 1, and with the handle
    // still set it would be at least 2, leaving the emptied record in the table.
    return DeleteResource(info);
}

bool HandleObjectCache::CopyResource(const HandleBase& handle, const ResourceAddressString& destination) {
    return CopyResource(handle.GetHandleObjectInfo(), destination);
}

// Takes over `object`. An existing record gets the pointer directly, so its old object must have
// been unloaded before, as CopyResource does; without a record one is made through
// SetCachedObject. If no record results, the object is deleted here and the caller must not touch
// it again.
bool HandleObjectCache::InstallCopy(HandleBase& existing, const ResourceAddress& address, void* object,
                                    MetaClassDescription* type) {
    if (existing.GetHandleObjectInfo() == nullptr)
        existing = SetCachedObject(address, object, type);
    else
        existing.GetHandleObjectInfo()->SetHandleObjectPointer(object);
    if (existing.GetHandleObjectInfo() != nullptr)
        return true;
    if (type != nullptr)
        type->DeleteObject(object);
    return false;
}

bool HandleObjectCache::CopyResource(HandleObjectInfo* info, const ResourceAddressString& destination) {
    if (info == nullptr)
        return false;
    Ptr<ResourceConcreteLocation> source = info->mpLocation;
    const ResourceAddress* destinationLocationAddress = destination.GetLocationAddress();
    Ptr<ResourceConcreteLocation> target = destinationLocationAddress != nullptr
                                               ? ResourceConcreteLocation::FindByAddress(*destinationLocationAddress)
                                               : nullptr;
    const String& targetName = destination.GetResource();
    const bool toCache = destination.mScheme == ResourceAddress::eScheme_Cache;
    // Only the cache scheme can do without a target location, since such a copy lives in memory.
    // The source must have a location in both cases, because that is where the copy is read from.
    if (!source || (!target && !toCache))
        return false;
    // A copy names one resource inside its location, never a path out of it.
    if (!toCache && !ResourceConcreteLocation::IsSafeResourceName(targetName))
        return false;
    // Copying a resource onto itself succeeds without doing anything. The test has to come before
    // the unload below, which would otherwise throw out the source's own object.
    if (source == target && Symbol(targetName) == info->mObjectName)
        return true;

    const ResourceAddress targetAddress(destination);
    HandleBase existing = FindHandle(targetAddress);
    // What the destination held is outdated once the copy is made, and InstallCopy writes over the
    // pointer. The handle in `existing` keeps the record itself for reuse.
    if (existing.GetHandleObjectInfo() != nullptr)
        UnloadInfo(existing.GetHandleObjectInfo());

    MetaClassDescription* type = info->mpDescription;
    if (toCache) {
        void* object = type != nullptr ? type->CreateObject() : nullptr;
        if (object == nullptr)
            return false;
        if (Ptr<DataStream> stream = source->OpenStream(info->mObjectName, ResourceConcreteLocation::eStreamMode_Read, 0)) {
            MetaStream metaStream;
            if (metaStream.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()))
                Meta_SerializeFull(&metaStream, object, type);
            metaStream.Close();
        }
        String newName = targetName;
        // The data just read may carry the source's name, so the new object is told the name it
        // will be found under.
        Meta_RunOperation(eMetaOperation_SetName, object, type, nullptr, &newName);
        if (!InstallCopy(existing, targetAddress, object, type))
            return false;
        // This branch writes the copy to no location, so eviction must not take it.
        existing.GetHandleObjectInfo()->SetNonPurgable(true);
        return true;
    }

    MetaCopyRequest request;
    request.mpSourceInfo = info;
    request.mSourceName = info->mObjectName;
    request.mDestinationName = targetName;
    request.mpSourceLocation = source;
    request.mpDestinationLocation = target;
    const int result = Meta_RunOperation(eMetaOperation_CopyToLocation, nullptr, type, nullptr, &request);
    // A failed copy may have made its result object already. No record owns it yet, so it is
    // deleted here.
    if (result != eMetaOp_Succeed) {
        if (request.mpResultObject != nullptr && type != nullptr)
            type->DeleteObject(request.mpResultObject);
        return false;
    }
    // The result object is optional; without one the copy exists at the destination alone and no
    // record is touched.
    if (request.mpResultObject != nullptr)
        InstallCopy(existing, targetAddress, request.mpResultObject, type);
    return true;
}

// ---- Memory figures ----------------------------------------------------------------------------

namespace {

// An installed hook replaces the engine heap's figures altogether. Both values start at 0 so that
// the callers never read uninitialised memory if the hook leaves one unset.
void ReadHeap(uint64_t* pBudget, uint64_t* pUsed) {
    *pBudget = 0;
    *pUsed = 0;
    if (sHooks.mpGetHeapInfo != nullptr) {
        sHooks.mpGetHeapInfo(pBudget, pUsed);
        return;
    }
    *pBudget = EngineHeap::GetBudget();
    *pUsed = EngineHeap::GetBytesInUse();
}

// False when the device reports no video memory.
bool ReadVideo(uint64_t* pBudget, uint64_t* pUsed) {
    *pBudget = 0;
    *pUsed = 0;
    return sHooks.mpGetVideoMemoryInfo != nullptr && sHooks.mpGetVideoMemoryInfo(pBudget, pUsed);
}

}  // namespace

uint64_t HandleObjectCache::GetHeapBudget() const {
    uint64_t budget, used;
    ReadHeap(&budget, &used);
    return budget;
}

uint64_t HandleObjectCache::GetHeapUsed() const {
    uint64_t budget, used, videoBudget, videoUsed;
    ReadHeap(&budget, &used);
    // Without a video budget, video memory counts as heap.
    if (ReadVideo(&videoBudget, &videoUsed) && videoBudget == 0)
        used += videoUsed;
    return used;
}

uint64_t HandleObjectCache::GetHeapFree() const {
    return FreeOf(GetHeapBudget(), GetHeapUsed());
}

uint64_t HandleObjectCache::GetVideoMemoryBudget() const {
    uint64_t budget, used;
    return ReadVideo(&budget, &used) ? budget : 0;
}

uint64_t HandleObjectCache::GetVideoMemoryUsed() const {
    uint64_t budget, used;
    // Without a video budget this is 0, because GetHeapUsed already includes those bytes.
    return ReadVideo(&budget, &used) && budget != 0 ? used : 0;
}

uint64_t HandleObjectCache::GetVideoMemoryFree() const {
    return FreeOf(GetVideoMemoryBudget(), GetVideoMemoryUsed());
}

// ---- Sweeps ------------------------------------------------------------------------------------

void HandleObjectCache::UpdateSweeps() {
    // The frame step is already scaled by the time scale; scaling it again would run the cache
    // clock at the square of the scale.
    mCacheTime += FrameTimer::Get().GetFrameTime();
    // mCacheTime is the running total; the atomic copy is the one registered as a time source.
    mPublishedCacheTime.exchange(mCacheTime, std::memory_order_acq_rel);

    const bool hasVideoBudget = GetVideoMemoryBudget() != 0;
    // The video queue is made on the first call that finds a video budget, and from then on the
    // heap queue collects non-video types only. The configured fractions apply from the next call.
    // Once made, the queue is kept even if the budget later reads 0, and neither mode changes
    // back.
    if (hasVideoBudget && !mpVideoSweep) {
        mpVideoSweep = std::make_unique<CacheSweepState>(0.15f, CacheSweepState::eMode_VideoTypes);
        mHeapSweep.mMode = CacheSweepState::eMode_HeapTypes;
    } else if (hasVideoBudget) {
        mpVideoSweep->mFraction = sSettings.mVideoFraction;
        mHeapSweep.mFraction = sSettings.mHeapFractionWithVideo;
    } else if (!mpVideoSweep) {
        mHeapSweep.mMode = CacheSweepState::eMode_All;
        mHeapSweep.mFraction = sSettings.mHeapFractionWithoutVideo;
    }
    SweepStep(mHeapSweep);
    if (mpVideoSweep)
        SweepStep(*mpVideoSweep);
    // Objects that ReleaseObjectBeforeReplacing could only set aside get a chance to go on each
    // update.
    mpTable->ReleaseRetiredObjects(false);
}

void HandleObjectCache::SweepStep(CacheSweepState& state) {
    // One clock reading serves the whole step, so that collecting, both sorts and the eviction
    // test judge ages alike.
    const EvictionClock clock = EvictionClock::Now();
    // Trim: the newest candidates make room for better ones.
    if (state.GetCount() >= CacheSweepState::kTrimThreshold) {
        for (int32_t i = 0; i < sSettings.mDropCount; ++i) {
            HandleObjectInfo* info = state.PopBack();
            if (info == nullptr)
                break;
            // The queue owns one reference per record, and whoever pops a record has to release
            // it.
            info->ModifyRefCount(-1);
        }
    }
    // Collect.
    if (state.GetCount() < CacheSweepState::kTrimThreshold) {
        state.mVisitBudget = sSettings.mVisitBudget;
        CandidateWalk walk{&state, clock};
        // The cursor carries the walk over from step to step, so the table is covered in slices of
        // mVisitBudget records. A true result resets it and the next step starts from the
        // beginning.
        if (mpTable->ForEachResumable(&state.mCursor, &CandidateVisitor, &walk))
            state.mCursor = HandleObjectInfoTable::Cursor();
    }
    // Strided sort over one sixty-fourth of the queue.
    const int64_t count = state.GetCount();
    // Brings the offset back below the stride, since the evictions of the last step may have
    // wrapped it up to kQueueCapacity - 1.
    state.mSortOffset %= CacheSweepState::kSortStride;
    // Picks an end that lies a whole number of strides past the offset. At a stride of 64, 200
    // records and offset 5 leave 195 % 64 = 3, so the end is 197, which is 5 + 3 * 64. With fewer
    // records than the offset the end equals the offset and the sort is skipped.
    const int64_t end = count - ((count - state.mSortOffset) % CacheSweepState::kSortStride);
    if (state.mSortOffset < end && end < count)
        state.SortStrided(static_cast<int32_t>(state.mSortOffset), static_cast<int32_t>(end),
                          CacheSweepState::kSortStride, clock);
    state.mSortOffset = (state.mSortOffset + 1) % CacheSweepState::kSortStride;
    // Window sort.
    const int64_t lo = std::min(count, state.mWindowStart);
    const int64_t hi = std::min(count, state.mWindowStart + CacheSweepState::kWindowSize);
    if (lo < hi) {
        state.SortStrided(static_cast<int32_t>(lo), static_cast<int32_t>(hi), 1, clock);
        // Moving on by half a window makes neighbouring windows overlap, so a record can travel
        // further towards the head over several steps than one window reaches. Past the end of the
        // queue the window returns to the head.
        state.mWindowStart += CacheSweepState::kWindowSize / 2;
    } else {
        state.mWindowStart = 0;
    }
    // Pressure.
    bool pressure;
    // A budget of 0 never means pressure: both sides are 0 then, and the comparison is strict.
    if (state.mMode == CacheSweepState::eMode_VideoTypes)
        pressure = GetVideoMemoryFree() < FractionOf(GetVideoMemoryBudget(), state.mFraction);
    else
        pressure = GetHeapFree() < FractionOf(GetHeapBudget(), state.mFraction);
    // Evict from the head for a few milliseconds.
    const double start = NowSeconds();
    // The time is checked between evictions, so a single slow Unload can overrun the limit.
    while (NowSeconds() - start < sSettings.mSweepTimeLimit && state.GetCount() > 0) {
        HandleObjectInfo* head = state.At(0);
        // The sorts bring the best candidates to the head, so once the head may stay the rest are
        // not tried in this step.
        if (!MayEvictHead(*head, pressure, clock))
            break;
        state.PopFront();
        head->Unload();  // a refusal is not retried
        // After Unload, because the queue's reference may be the last one keeping the record
        // alive.
        head->ModifyRefCount(-1);
        // Popping the head moves every queued record one place forward, and both positions follow.
        // Adding the capacity less one steps back by one without going negative: 0 becomes
        // kQueueCapacity - 1.
        state.mSortOffset = (state.mSortOffset + CacheSweepState::kQueueCapacity - 1) % CacheSweepState::kQueueCapacity;
        if (state.mWindowStart > 0)
            --state.mWindowStart;
    }
}

// Works on the main thread only and reports whether more than `target` bytes are free afterwards;
// exactly `target` is false. Spare memory is given back first, so that objects are evicted only
// for what is still lacking.
bool HandleObjectCache::SweepHeapNow(float fraction, uint64_t target) {
    if (!Thread::IsMainThread())
        return false;
    if (sHooks.mpCollectGarbage != nullptr)
        sHooks.mpCollectGarbage();
    if (GetHeapFree() < target) {
        PauseWorkers();
        ReleaseSpareMemory(target);
        ResumeWorkers();
    }
    const float savedFraction = mHeapSweep.mFraction;
    // The fraction and the forced flag are lent to the ordinary heap queue for this call and put
    // back below. While the flag is set, IsCandidate also lets evict-last records in.
    mHeapSweep.mFraction = fraction;
    mHeapSweep.mbForced = true;
    const double start = NowSeconds();
    uint64_t free = GetHeapFree();
    // The free figure is read again on every tenth step only, so up to nine steps may run after
    // the target has been reached. kForcedSweepSeconds ends the loop if the target stays out of
    // reach.
    for (int32_t step = 1; free < target && NowSeconds() - start < kForcedSweepSeconds; ++step) {
        SweepStep(mHeapSweep);
        if (step % 10 == 0)
            free = GetHeapFree();
    }
    mHeapSweep.mFraction = savedFraction;
    mHeapSweep.mbForced = false;
    return GetHeapFree() > target;
}

// The video counterpart of SweepHeapNow. It returns false until UpdateSweeps has made the video
// queue, and it neither collects garbage nor releases spare memory.
bool HandleObjectCache::SweepVideoMemoryNow(float fraction, uint64_t target) {
    if (!Thread::IsMainThread() || !mpVideoSweep)
        return false;
    const float savedFraction = mpVideoSweep->mFraction;
    mpVideoSweep->mFraction = fraction;
    mpVideoSweep->mbForced = true;
    const double start = NowSeconds();
    uint64_t free = GetVideoMemoryFree();
    for (int32_t step = 1; free < target && NowSeconds() - start < kForcedSweepSeconds; ++step) {
        SweepStep(*mpVideoSweep);
        if (step % 10 == 0)
            free = GetVideoMemoryFree();
    }
    mpVideoSweep->mFraction = savedFraction;
    mpVideoSweep->mbForced = false;
    return GetVideoMemoryFree() > target;
}

// ---- The low-memory check ----------------------------------------------------------------------

void HandleObjectCache::CheckMemory(int32_t extraPressure) {
    // A call that arrives while another is running, from inside an unload or from another thread,
    // takes its count back and leaves. Without this, a reclaim could start a second one in its
    // middle.
    if (sCheckNesting.fetch_add(1) != 0) {
        sCheckNesting.fetch_sub(1);
        return;
    }
    const double now = NowSeconds();
    if (sLastHeapReclaim < 0.0) {
        sLastHeapReclaim = now;
        sLastVideoReclaim = now;
    }
    const FrameEventCounter& warningCounter = FrameTimer::Get().GetLowMemoryWarnings();
    const int32_t warnings = warningCounter.GetCurrent();
    const int32_t pressure = extraPressure + warningCounter.GetRecent();
    // Severe needs at least two warnings in this frame and a pressure of 11 or more. It is what
    // permits the reclaims to unload recently used records.
    const bool severe = warnings > 1 && pressure > 10;
    // Pressure scales all four thresholds. With a budget of 1000 MB and a low fraction of 0.05,
    // pressure 0 puts the low mark at 50 MB and pressure 3 at 200 MB.
    const float m = static_cast<float>(pressure + 1);

    const uint64_t heapBudget = GetHeapBudget();
    const uint64_t videoBudget = GetVideoMemoryBudget();
    uint64_t heapLow = FractionOf(heapBudget, m * sSettings.mHeapLowFraction);
    uint64_t videoLow = FractionOf(videoBudget, m * sSettings.mVideoLowFraction);
    uint64_t heapTarget = FractionOf(heapBudget, m * sSettings.mHeapTargetFraction);
    uint64_t videoTarget = FractionOf(videoBudget, m * sSettings.mVideoTargetFraction);
    uint64_t heapFree = GetHeapFree();
    uint64_t videoFree = GetVideoMemoryFree();
    const bool heapDue = now - sLastHeapReclaim > kReclaimInterval || warnings != 0 || extraPressure != 0;
    const bool videoDue = now - sLastVideoReclaim > kReclaimInterval || warnings != 0 || extraPressure != 0;

    const int32_t frame = FrameTimer::Get().GetFrameCount();
    // The first check in a frame with warnings lifts the low mark above what is free now, so a
    // reclaim follows even if the figures look fine. With 200 MB free of 1000 MB the mark becomes
    // at least 300 MB. mLastWarningFrame keeps later checks in the same frame from lifting it
    // again.
    if (warnings != 0 && frame != mLastWarningFrame) {
        heapLow = std::max(heapLow, heapFree + FractionOf(heapBudget, 0.1f));
        heapTarget = std::max(heapTarget, heapLow);
        if (videoBudget != 0) {
            videoLow = std::max(videoLow, videoFree + FractionOf(videoBudget, 0.1f));
            videoTarget = std::max(videoTarget, videoLow);
        }
        mLastWarningFrame = frame;
    }

    if (heapFree < heapLow) {
        if (heapDue) {
            SweepHeapNow(0.5f, heapTarget);
            heapFree = GetHeapFree();
        }
        // The forced sweep was the gentler attempt; the reclaim rounds run only if it left the
        // heap below the mark.
        if (heapFree < heapLow && heapDue) {
            if (sHooks.mpCollectGarbage != nullptr)
                sHooks.mpCollectGarbage();
            ConsolePrintf("Received %d low memory warnings this frame, current memory pressure is %d\n", warnings,
                          pressure);
            for (int32_t round = 0; round < kReclaimRounds && heapFree < heapTarget; ++round) {
                const uint64_t used = GetHeapUsed();
                // The level of use to get down to, not an amount to free. With 900 MB used and a
                // target of 200 MB it is 700 MB, so the round asks for 200 MB. The rounds end when
                // that level is reached or when one changes nothing.
                const uint64_t wanted = used > heapTarget ? used - heapTarget : 0;
                if (ReclaimHeapTo(wanted, -1, severe) || GetHeapUsed() == used)
                    break;
                heapFree = GetHeapFree();
            }
            // Read afresh, so that the interval runs from the end of the reclaim and not from its
            // start.
            sLastHeapReclaim = NowSeconds();
        }
    }

    if (videoBudget != 0 && videoFree < videoLow) {
        if (videoDue && mpVideoSweep) {
            SweepVideoMemoryNow(0.5f, videoTarget);
            videoFree = GetVideoMemoryFree();
        }
        if (videoFree < videoLow && videoDue) {
            for (int32_t round = 0; round < kReclaimRounds && videoFree < videoTarget; ++round) {
                const uint64_t used = GetVideoMemoryUsed();
                const uint64_t wanted = used > videoTarget ? used - videoTarget : 0;
                // The budget can disappear between rounds. The second test leaves when there is
                // nothing to ask for, as with a target of 0.
                if (GetVideoMemoryBudget() == 0 || used <= wanted)
                    break;
                if (ReclaimVideoMemory(used - wanted, severe) || GetVideoMemoryUsed() == used)
                    break;
                videoFree = GetVideoMemoryFree();
            }
            sLastVideoReclaim = NowSeconds();
        }
    }
    sCheckNesting.fetch_sub(1);
}

// ---- Reclaims ------------------------------------------------------------------------------------

void HandleObjectCache::SetMainThreadWork(void (*serve)()) {
    // Pairs with the acquire load in HandleObjectCacheServeMainThread, so whatever the caller set
    // up beforehand is visible there. Null switches the service off.
    sHandleCacheMainThreadWork.store(serve, std::memory_order_release);
}

void HandleObjectCache::PauseWorkers() {
    JobScheduler* scheduler = JobScheduler::Get();
    // A worker pausing its own lane would wait for itself.
    mbWorkersPaused = scheduler != nullptr && JobScheduler::GetCurrentWorker() == nullptr;
    if (!mbWorkersPaused)
        return;
    // A running job may wait for the main thread (QueueAndWait): serve it meanwhile.
    const bool serve = Thread::IsMainThread();
    for (int32_t lane = 0; lane < 3; ++lane)
        scheduler->PauseLane(lane, serve ? &HandleObjectCacheServeMainThread : nullptr, nullptr);
}

void HandleObjectCache::ResumeWorkers() {
    if (!mbWorkersPaused)
        return;
    for (int32_t lane = 2; lane >= 0; --lane)
        JobScheduler::Get()->ResumeLane(lane);
    mbWorkersPaused = false;
}

// Gives back memory that no object occupies, which costs no later reload.
void HandleObjectCache::ReleaseSpareMemory(uint64_t bytes) {
    FixedSizePool::ReleaseAllEmptyChunks();
    if (CachePageAllocator* pages = CachePageAllocator::GetGlobal())
        pages->Trim(bytes);
}

// Turns a level of use into an amount: 900 MB used and 700 MB wanted ask ReclaimHeap for 200 MB.
// Being at the level already counts as success.
bool HandleObjectCache::ReclaimHeapTo(uint64_t wantedUsed, int32_t heapId, bool severe) {
    const uint64_t used = GetHeapUsed();
    if (used <= wantedUsed)
        return true;
    return ReclaimHeap(used - wantedUsed, heapId, severe);
}

namespace {

// The state of one listing walk. The two arrays are passed untyped and cast back by the visitor,
// and each has room for mCapacity entries.
struct ReclaimWalk {
    bool mbVideoOnly;
    bool mbHasVideoBudget;
    int32_t mFrame;
    void* mpRecent;
    void* mpOlder;
    int32_t mRecentCount;
    int32_t mOlderCount;
    int32_t mCapacity;
};

}  // namespace

void HandleObjectCache::ListReclaimCandidates(bool videoOnly, ReclaimEntry* recent, int32_t* pRecentCount,
                                              ReclaimEntry* older, int32_t* pOlderCount, int32_t capacity) {
    ReclaimWalk walk{videoOnly, GetVideoMemoryBudget() != 0, EngineFrameCounters::GetFrameNumber(),
                     recent, older, 0, 0, capacity};
    mpTable->ForEach(
        [](HandleObjectInfo* info, void* userData) -> int32_t {
            auto* walk = static_cast<ReclaimWalk*>(userData);
            if (!MayUnload(info) || (walk->mbVideoOnly && !IsVideoType(info->mpDescription)))
                return HandleObjectInfoTable::eVisit_Continue;
            // Used in this frame or the one before counts as recent, as does an evict-last record
            // of any age. In frame 100, a last use in 99 is recent and one in 98 is older.
            const bool isRecent =
                walk->mFrame - info->mLastUsedFrame <= 1 || info->HasFlags(eHandleEvictLast);
            ReclaimEntry* list = static_cast<ReclaimEntry*>(isRecent ? walk->mpRecent : walk->mpOlder);
            int32_t& count = isRecent ? walk->mRecentCount : walk->mOlderCount;
            int64_t size = walk->mbVideoOnly ? VideoMemorySize(info) : int64_t(info->mSizeKB) * 1024;
            // Without a video budget GetHeapUsed includes video memory, so the entry's size has to
            // include it too.
            if (!walk->mbVideoOnly && !walk->mbHasVideoBudget && IsVideoType(info->mpDescription))
                size += VideoMemorySize(info);
            list[count++] = ReclaimEntry{info, info->mLastUsedFrame, size};
            // Stopping when either list is full keeps the next write inside its array, even if the
            // table has grown since the capacity was taken.
            if (walk->mRecentCount >= walk->mCapacity || walk->mOlderCount >= walk->mCapacity)
                return HandleObjectInfoTable::eVisit_Stop;
            return HandleObjectInfoTable::eVisit_Continue;
        },
        &walk);
    *pRecentCount = walk.mRecentCount;
    *pOlderCount = walk.mOlderCount;
}

void HandleObjectCache::UnloadListed(ReclaimEntry* entries, int32_t count, bool skipScenes, bool video,
                                     uint64_t target) {
    // The most recently used of the listed records go first (larger last-use frame), then the
    // smaller ones; this is the engine's long-standing order.
    std::sort(entries, entries + count, [](const ReclaimEntry& a, const ReclaimEntry& b) {
        if (a.mLastUsedFrame != b.mLastUsedFrame)
            return a.mLastUsedFrame > b.mLastUsedFrame;
        return a.mSize < b.mSize;
    });
    for (int32_t i = 0; i < count; ++i) {
        // Use is measured again before each unload, since releasing one object may free others.
        // The loop thus stops at the first record after the target is met.
        const uint64_t used = video ? GetVideoMemoryUsed() : GetHeapUsed();
        if (used <= target || (video && GetVideoMemoryBudget() == 0))
            return;
        HandleObjectInfo* info = entries[i].mpInfo;
        if (skipScenes && IsTypeNamed(info->mpDescription, "Scene"))
            continue;
        // A refusal is ignored: use simply does not fall, and the next entry is tried.
        info->Unload();
    }
}

// The entries live in the caller's buffer and become invalid when it is freed. Callers check the
// result for null and then skip the unloading.
HandleObjectCache::ReclaimEntry* HandleObjectCache::AllocateEntries(ScratchBuffer& buffer, int32_t count) {
    return static_cast<ReclaimEntry*>(
        buffer.Allocate(count * static_cast<int32_t>(sizeof(ReclaimEntry)), alignof(ReclaimEntry)));
}

bool HandleObjectCache::ReclaimHeap(uint64_t bytes, int32_t heapId, bool severe) {
    (void)heapId;  // one engine heap here: every heap is the same one
    PauseWorkers();
    // Read before the spare memory is released, so that what the release yields counts towards
    // `bytes`.
    const uint64_t used0 = GetHeapUsed();
    ReleaseSpareMemory(bytes);
    if (GetVideoMemoryBudget() == 0 && sHooks.mpReleaseDynamicDrawMemory != nullptr)
        sHooks.mpReleaseDynamicDrawMemory(bytes);

    // At least 1, so that an empty table does not lead to an allocation of zero bytes.
    const int32_t capacity = std::max(mpTable->Count(), 1);
    ScratchBuffer recentBuffer;
    ScratchBuffer olderBuffer;
    ReclaimEntry* recent = AllocateEntries(recentBuffer, capacity);
    ReclaimEntry* older = AllocateEntries(olderBuffer, capacity);
    // With 1000 MB used at the start and 300 MB asked for, the target is 700 MB. If the release
    // above already brought use to 650 MB, UnloadListed returns before its first unload.
    const uint64_t target = used0 - std::min(bytes, GetHeapUsed());
    if (recent != nullptr && older != nullptr) {
        int32_t recentCount = 0;
        int32_t olderCount = 0;
        ListReclaimCandidates(false, recent, &recentCount, older, &olderCount, capacity);
        // The lists hold no references: the walk is over, but only this thread unloads here.
        UnloadListed(older, olderCount, true, false, target);
        // Recently used records are touched only under severe pressure, and only if the older ones
        // did not suffice.
        if (GetHeapUsed() > target && severe)
            UnloadListed(recent, recentCount, true, false, target);
    }
    // Unloading empties records but leaves them in the table; this takes out those that nobody
    // else refers to.
    RemoveOrphans();
    // The buffers go before the final measurement, so that their own memory does not count against
    // the result.
    olderBuffer.Free();
    recentBuffer.Free();
    ResumeWorkers();
    return GetHeapUsed() < target;
}

// Follows the steps of ReclaimHeap on the video figures, with differences: the workers keep
// running, scenes are not spared, and emptied records stay in the table for a later walk. A
// request above the present use sets the target to 0.
bool HandleObjectCache::ReclaimVideoMemory(uint64_t bytes, bool severe) {
    const uint64_t used0 = GetVideoMemoryUsed();
    if (sHooks.mpReleaseDynamicDrawMemory != nullptr)
        sHooks.mpReleaseDynamicDrawMemory(bytes);
    const uint64_t target = used0 > bytes ? used0 - bytes : 0;
    const int32_t capacity = std::max(mpTable->Count(), 1);
    ScratchBuffer recentBuffer;
    ScratchBuffer olderBuffer;
    ReclaimEntry* recent = AllocateEntries(recentBuffer, capacity);
    ReclaimEntry* older = AllocateEntries(olderBuffer, capacity);
    if (recent != nullptr && older != nullptr) {
        int32_t recentCount = 0;
        int32_t olderCount = 0;
        ListReclaimCandidates(true, recent, &recentCount, older, &olderCount, capacity);
        UnloadListed(older, olderCount, false, true, target);
        if (GetVideoMemoryUsed() > target && severe)
            UnloadListed(recent, recentCount, false, true, target);
    }
    olderBuffer.Free();
    recentBuffer.Free();
    return GetVideoMemoryUsed() < target;
}

void HandleObjectCache::UnloadUnused(int32_t frameCount, bool checkBatch) {
    if (sHooks.mpCollectGarbage != nullptr)
        sHooks.mpCollectGarbage();
    // The workers stand still only while the pools give up their empty chunks; they run again
    // during the walk below.
    PauseWorkers();
    FixedSizePool::ReleaseAllEmptyChunks();
    ResumeWorkers();
    struct Pass {
        int32_t mFrames;
        bool mbCheckBatch;
        int32_t mFrame;
        int32_t mBatch;
    } pass{frameCount, checkBatch, EngineFrameCounters::GetFrameNumber(), EngineFrameCounters::GetPreloadBatchNumber()};
    mpTable->ForEach(
        [](HandleObjectInfo* info, void* userData) -> int32_t {
            const auto* pass = static_cast<const Pass*>(userData);
            const bool kept = info->HasFlags(eHandleEvictLast) && !IsTypeNamed(info->mpDescription, "Dlg");
            // A record goes when it has been unused for at least mFrames frames: last used in
            // frame 90, it goes in frame 100 for a count of 10 but not for 11. With mbCheckBatch
            // it must also come from an earlier preload batch than the current one.
            if (!kept && MayUnload(info) && pass->mFrame - info->mLastUsedFrame >= pass->mFrames &&
                (!pass->mbCheckBatch || info->mPreloadBatch < pass->mBatch))
                info->Unload();
            // Tested after the unload, so a record emptied just now can leave the table in the
            // same visit.
            const bool remove = !info->IsLoaded() && !info->HasFlags(eHandleNonPurgable) && info->GetRefCount() == 1;
            return remove ? HandleObjectInfoTable::eVisit_Remove : HandleObjectInfoTable::eVisit_Continue;
        },
        &pass);
}

// Builds "res", the object's address in hex, a dot and the type's CRC in hex. The same object and
// type give the same name again, but an address can be reused, so the name identifies the object
// only during its lifetime. A null type is spelled as a CRC of 0.
Symbol HandleObjectCache::MakeGeneratedObjectName(const void* object, MetaClassDescription* type) {
    const uint64_t address = reinterpret_cast<uintptr_t>(object);
    const uint64_t typeCrc = type != nullptr ? type->mHash.GetCRC() : 0;
    // The bytes of each value from the least significant one, as the stored names spell them.
    uint8_t bytes[8];
    Symbol name("res");
    // Shifting fixes the byte order whatever the machine's own: the address 0x12345678 gives the
    // bytes 78 56 34 12 followed by four zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(address >> (8 * i));
    name.Concat(String::FromBytesAsHex(bytes, sizeof bytes).c_str());
    name.Concat(".");
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(typeCrc >> (8 * i));
    name.Concat(String::FromBytesAsHex(bytes, sizeof bytes).c_str());
    return name;
}
