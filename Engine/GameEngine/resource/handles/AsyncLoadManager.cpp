#include "resource/handles/AsyncLoadManager.h"

#include <vector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>

#include "core/console/ConsoleBase.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "os/threads/ThreadYield.h"
#include "resource/streams/base/DataStream.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFinder.h"

namespace {

AsyncLoadManager* sManager = nullptr;
HandleObjectInfo::Hooks sPreviousHooks;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Installation rate for loads due well ahead: this share of the waiting ones per second of slack.
constexpr float kFinishesPerSecondOfSlack = 20.0f;

float Now() {
    return FrameTimer::Get().GetGameTime();
}

int RunOp(int32_t id, void* object, MetaClassDescription* type, void* userData) {
    if (type == nullptr)
        return eMetaOp_NotHandled;
    return Meta_RunOperation(id, object, type, nullptr, userData);
}

void DiscardObject(HandleObjectInfo* info, void* object) {
    if (object != nullptr)
        RunOp(eMetaOperation_UnloadObject, object, info->mpDescription, nullptr);
}

// Types the sound system loads itself never go through this loader.
constexpr uint32_t kMetaClass_LoadedBySoundSystem = 0x2000000;

bool LoadedElsewhere(const MetaClassDescription* type) {
    return type == nullptr || type->HasFlag(kMetaClass_LoadedBySoundSystem);
}

AsyncLoadBatchHooks sBatchHooks;

// A limited wait (a batch, a load) looks again at least this often, so that its limit is kept.
constexpr uint32_t kBatchWaitSliceMs = 16;

using WaitClock = std::chrono::steady_clock;
// When a wait of `seconds` from now gives up.
WaitClock::time_point GiveUpTime(double seconds) {
    return WaitClock::now() + std::chrono::duration_cast<WaitClock::duration>(std::chrono::duration<double>(seconds));
}

// The handle cache's clock, on which the sound system's preload times run.
float CacheNow() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    return cache != nullptr ? cache->GetCacheTime() : 0.0f;
}

// Sound data and sound events of a batch that will not be waited for go to the sound system.
void PassToSoundSystem(const ResourceAddress& address, MetaClassDescription* type, float delay, float lockTime,
                       int32_t batchOffset, bool urgent) {
    const int32_t batch = EngineFrameCounters::GetPreloadBatchNumber() + batchOffset;
    const Symbol& name = address.GetResource();
    const float now = CacheNow();
    const float expiry = lockTime == -1.0f ? -1.0f : now + lockTime;
    if (type->mHash == Symbol("SoundData")) {
        Ptr<ResourceConcreteLocation> location = ResourceFinder::LocateConcrete(name);
        if (location && sBatchHooks.mpPreloadSoundData != nullptr)
            sBatchHooks.mpPreloadSoundData(batch, name, location->GetName(), now + delay, expiry, urgent);
    } else if (type->mHash == Symbol("SoundEventData")) {
        if (sBatchHooks.mpPreloadSoundEvent != nullptr)
            sBatchHooks.mpPreloadSoundEvent(batch, name, now + delay, expiry, urgent);
    }
}

}  // namespace

AsyncLoadInfo::~AsyncLoadInfo() {
    delete mpWaiters;
}

bool AsyncLoadManager::Initialize() {
    if (sManager != nullptr)
        return true;
    sManager = new AsyncLoadManager();
    if (sManager == nullptr)
        return false;
    sPreviousHooks = HandleObjectInfo::GetInstalledHooks();
    HandleObjectInfo::Hooks hooks = sPreviousHooks;
    hooks.mpLoadAsync = &HookLoadAsync;
    hooks.mpLoadDependency = &HookLoadDependency;
    hooks.mpWaitForAsyncLoad = &HookWaitForLoad;
    HandleObjectInfo::InstallHooks(&hooks);
    return true;
}

void AsyncLoadManager::Shutdown() {
    if (sManager == nullptr)
        return;
    HandleObjectInfo::InstallHooks(&sPreviousHooks);
    delete sManager;
    sManager = nullptr;
}

AsyncLoadManager* AsyncLoadManager::Get() {
    return sManager;
}

AsyncLoadBatchHooks& AsyncLoadManager::GetBatchHooks() {
    return sBatchHooks;
}

AsyncLoadManager::~AsyncLoadManager() {
    // Loads in flight hold records and streams: let every one's job end (a job that has not
    // started runs here), never install what they read. Waiting for the jobs themselves, rather
    // than for the count of loads handed over, cannot hang on a load that only waits for others.
    JobScheduler* scheduler = JobScheduler::Get();
    for (;;) {
        std::vector<JobHandleBase> jobs;
        {
            CriticalSectionGuard guard(mLock);
            for (AsyncLoadInfo* load : mLiveLoads)
                jobs.push_back(load->mJob);
        }
        if (scheduler != nullptr)
            for (const JobHandleBase& job : jobs)
                scheduler->Wait(job);
        DiscardCompleted();
        CriticalSectionGuard guard(mLock);
        if (mLiveLoads.empty())
            break;
        // What is left has read and waits only for loads that are gone: free it as it is.
        AsyncLoadInfo* load = *mLiveLoads.begin();
        if (load->mOutstanding.load(std::memory_order_acquire) <= 0)
            break;  // handed over but not on the completed list: nothing more to wait for
        DiscardObject(load->mpInfo, load->mpLoadedObject);
        load->mpLoadedObject = nullptr;
        --mQueuedCount;
        FreeLoad(load);
    }
}

void AsyncLoadManager::DiscardCompleted() {
    CriticalSectionGuard guard(mLock);
    while (AsyncLoadInfo* load = PopCompleted()) {
        DiscardObject(load->mpInfo, load->mpLoadedObject);
        load->mpLoadedObject = nullptr;
        FreeLoad(load);
    }
}

void AsyncLoadManager::HookLoadAsync(HandleObjectInfo* info, float delay, MetaStream*) {
    if (AsyncLoadManager* manager = Get())
        manager->LoadAsync(Ptr<HandleObjectInfo>(info), -1, delay, -1.0f, -1);
}

void AsyncLoadManager::HookLoadDependency(HandleObjectInfo* info, MetaStream* pReadingStream) {
    // Also without a stream being read: a resource met off the main thread is due whenever
    // and kept once loaded, like every dependency.
    if (AsyncLoadManager* manager = Get())
        manager->LoadDependency(pReadingStream, Ptr<HandleObjectInfo>(info));
}

void AsyncLoadManager::HookWaitForLoad(HandleObjectInfo* info) {
    if (AsyncLoadManager* manager = Get())
        manager->WaitForLoad(Ptr<HandleObjectInfo>(info));
}

bool AsyncLoadManager::NeedsLoad(const HandleObjectInfo* info) {
    return info != nullptr && !info->HasFlags(eHandleLoaded | eHandleLoadFailed | eHandleCacheAddress);
}

int64_t AsyncLoadManager::GetQueuedCount() {
    CriticalSectionGuard guard(mLock);
    return mQueuedCount;
}

void AsyncLoadManager::LoadAsync(const Ptr<HandleObjectInfo>& info, int32_t priority, float delay, float lockTime,
                                 int32_t batchOffset) {
    HandleObjectInfo* record = info.Get();
    if (record == nullptr || LoadedElsewhere(record->mpDescription))
        return;
    record->ModifyRefCount(1);  // kept for the call
    const float now = Now();
    const float lockAt = lockTime == -1.0f ? 0.0f : now + lockTime;
    if (!QueueLoad(nullptr, record, priority, now + delay, lockAt, batchOffset, 0) && record->IsLoaded())
        RefreshLoaded(record, now + delay, lockAt, batchOffset);
    record->ModifyRefCount(-1);
}

void AsyncLoadManager::LoadAsync(const HandleBase& handle, int32_t priority, float delay, float lockTime,
                                 int32_t batchOffset) {
    LoadAsync(Ptr<HandleObjectInfo>(handle.GetHandleObjectInfo()), priority, delay, lockTime, batchOffset);
}

void AsyncLoadManager::LoadAsync(const ResourceAddress& address, MetaClassDescription* type, int32_t priority,
                                 float delay, float lockTime, int32_t batchOffset) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (LoadedElsewhere(type) || cache == nullptr)
        return;
    // The table's answer carries one reference for this call.
    Ptr<HandleObjectInfo> record = cache->GetTable().GetInfo(address, type);
    if (record.Get() == cache->GetEmptyNameRecord()) {
        record->ModifyRefCount(-1);
        return;
    }
    const float now = Now();
    QueueLoad(nullptr, record.Get(), priority, now + delay, lockTime == -1.0f ? 0.0f : now + lockTime,
              batchOffset, 0);
    record->ModifyRefCount(-1);
}

bool AsyncLoadManager::LoadDependency(MetaStream* stream, const Ptr<HandleObjectInfo>& info) {
    AsyncLoadInfo* parent = stream != nullptr ? stream->GetOwningLoad() : nullptr;
    return QueueLoad(parent, info.Get(), -1, kInfinity, kInfinity, -1, 0);
}

void AsyncLoadManager::RefreshLoaded(HandleObjectInfo* info, float deadline, float lockTime, int32_t batchOffset) {
    info->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    CriticalSectionGuard guard(sManager->mLock);
    UpdateRecord(info, deadline, lockTime, batchOffset, 0);
}

void AsyncLoadManager::UpdateRecord(HandleObjectInfo* info, float deadline, float lockTime, int32_t batchOffset,
                                    int32_t tag) {
    info->mPreloadBatch =
        std::max(info->mPreloadBatch, EngineFrameCounters::GetPreloadBatchNumber() + batchOffset);
    if (deadline != 0.0f) {
        info->mAsyncLoadDeadline =
            info->mAsyncLoadDeadline == 0.0f ? deadline : std::min(info->mAsyncLoadDeadline, deadline);
    }
    info->mAsyncLockTime = lockTime == -1.0f ? 0.0f : lockTime;
    info->mAsyncLoadTag = tag;
}

bool AsyncLoadManager::QueueLoad(AsyncLoadInfo* parent, HandleObjectInfo* info, int32_t priority, float deadline,
                                 float lockTime, int32_t batchOffset, int32_t tag) {
    if (!NeedsLoad(info))
        return false;
    // The location is read from now on: it is made active (so are its children).
    Ptr<ResourceConcreteLocation> location = info->mpLocation;
    if (location)
        location->Activate();
    CriticalSectionGuard guard(mLock);
    if (parent != nullptr)
        deadline = std::min(deadline, parent->mLoadDeadline - 0.001f);  // due before the load needing it

    AsyncLoadInfo* load = info->mpAsyncLoadInfo;
    const bool isNew = load == nullptr;
    if (isNew) {
        load = new AsyncLoadInfo();
        if (load == nullptr) {
            ConsoleBase::Get().PrintfAt(1, "Cache", "No memory to load %s\n", info->GetObjectNameText().c_str());
            return false;
        }
        load->mpInfo = info;
        load->mLoadPriority = priority;
        load->mLoadDeadline = deadline;
        info->mpAsyncLoadInfo = load;
        info->ModifyRefCount(1);
    }
    UpdateRecord(info, deadline, lockTime, batchOffset, tag);
    if (!isNew && (deadline < load->mLoadDeadline || priority > load->mLoadPriority)) {
        load->mLoadDeadline = std::min(load->mLoadDeadline, deadline);
        load->mLoadPriority = std::max(load->mLoadPriority, priority);
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->RaisePriority(load->mJob, load->mLoadPriority, load->mLoadDeadline);
    }
    if (parent != nullptr)
        AddWaiter(load, parent);
    if (isNew) {
        ++mQueuedCount;
        mLiveLoads.insert(load);
        if (location)
            load->mpStream = location->OpenStream(info->GetObjectName(), ResourceConcreteLocation::eStreamMode_Read, 0);
        SubmitJob(load);
    }
    return true;
}

void AsyncLoadManager::SubmitJob(AsyncLoadInfo* load) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr) {
        LoadJob(load);  // no workers: read here, still finished on the main thread
        return;
    }
    JobPriority priority = JobPriority::Now(load->mLoadPriority);
    priority.mDeadline = load->mLoadDeadline;
    load->mJob = scheduler->SubmitGenericJob(&LoadJob, load, Job::kDefaultLane, priority, eJobFlag_Limited);
}

void AsyncLoadManager::LoadJob(void* user) {
    AsyncLoadInfo* load = static_cast<AsyncLoadInfo*>(user);
    load->mResult = eAsyncLoadFailed;
    if (load->mpStream) {
        load->mStream.SetOwningLoad(load);
        // Every read the stream issues carries the load's priority and deadline, and runs
        // inside this job.
        MetaStreamReadSettings& settings = load->mStream.GetReadSettings();
        {
            CriticalSectionGuard guard(sManager->mLock);  // a raise writes them under it
            settings.mPriority = load->mLoadPriority;
            settings.mDeadline = load->mLoadDeadline;
        }
        settings.mpCallingWorker = JobScheduler::GetCurrentWorker();
        if (load->mStream.OpenOnStream(load->mpStream, eMetaStream_Read, MetaStreamOpenParams())) {
            load->mpStream = nullptr;
            MetaClassDescription* type = load->mpInfo->mpDescription;
            load->mpLoadedObject = type->CreateObject();
            if (load->mpLoadedObject == nullptr) {
                load->mResult = eAsyncLoadOutOfMemory;
            } else {
                const int result = RunOp(eMetaOperation_Serialize, load->mpLoadedObject, type, &load->mStream);
                load->mResult = result == eMetaOp_Succeed       ? eAsyncLoadRead
                                : result == eMetaOp_OutOfMemory ? eAsyncLoadOutOfMemory
                                                                : eAsyncLoadFailed;
            }
        }
    }
    sManager->ReleaseWaiter(load);  // the job's own share
}

void AsyncLoadManager::AddWaiter(AsyncLoadInfo* load, AsyncLoadInfo* waiter) {
    CriticalSectionGuard guard(mLock);
    // A waiter whose own share is already released has completed: waiting now would complete it
    // a second time (queued twice on the completed list, the queued count below zero).
    if (waiter->mOutstanding.load(std::memory_order_acquire) == 0)
        return;
    if (load->mpWaiters == nullptr) {
        load->mpWaiters = new AsyncLoadInfo::WaiterSet();
        if (load->mpWaiters == nullptr)
            return;  // the waiter goes on without it
    }
    if (load->mpWaiters->insert(waiter).second)
        waiter->mOutstanding.fetch_add(1, std::memory_order_acq_rel);
}

void AsyncLoadManager::ReleaseWaiter(AsyncLoadInfo* waiter) {
    CriticalSectionGuard guard(mLock);
    if (waiter->mOutstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PushCompleted(waiter);
}

void AsyncLoadManager::ReleaseWaiters(AsyncLoadInfo* load) {
    if (load->mpWaiters == nullptr)
        return;
    for (AsyncLoadInfo* waiter : *load->mpWaiters)
        ReleaseWaiter(waiter);
}

void AsyncLoadManager::PushCompleted(AsyncLoadInfo* load) {
    PushCompletedLocked(load);
    mFinishedSerial.fetch_add(1, std::memory_order_acq_rel);
    SyncMonitorGuard wake(mLoadFinished);
    mLoadFinished.NotifyAll();
}

void AsyncLoadManager::PushCompletedLocked(AsyncLoadInfo* load) {
    CriticalSectionGuard guard(mLock);
    --mQueuedCount;
    mCompletedCount.fetch_add(1, std::memory_order_acq_rel);
    if (mpNextCompleted == nullptr) {
        mpNextCompleted = load;
        return;
    }
    AsyncLoadInfo** link = &mpCompletedList;
    while (*link != nullptr && (*link)->mLoadDeadline <= load->mLoadDeadline)
        link = &(*link)->mpNextInOrder;
    load->mpNextInOrder = *link;
    *link = load;
}

AsyncLoadInfo* AsyncLoadManager::PopCompleted() {
    CriticalSectionGuard guard(mLock);
    AsyncLoadInfo* load = mpNextCompleted;
    if (load == nullptr)
        return nullptr;
    mCompletedCount.fetch_sub(1, std::memory_order_acq_rel);
    mpNextCompleted = mpCompletedList;
    if (mpCompletedList != nullptr) {
        mpCompletedList = mpCompletedList->mpNextInOrder;
        mpNextCompleted->mpNextInOrder = nullptr;
    }
    return load;
}

bool AsyncLoadManager::WaitForLoad(const Ptr<HandleObjectInfo>& info) {
    HandleObjectInfo* record = info.Get();
    if (record == nullptr)
        return true;
    {
        CriticalSectionGuard guard(mLock);
        AsyncLoadInfo* load = record->mpAsyncLoadInfo;
        if (load == nullptr)
            return true;
        load->mLoadDeadline = std::min(load->mLoadDeadline, Now());
        load->mLoadPriority = std::max(load->mLoadPriority, 1);
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->RaisePriority(load->mJob, load->mLoadPriority, load->mLoadDeadline);
    }
    // Sleep until a load job finishes, install what completed, and look again. The serial is read
    // before the completed loads are taken, so a load finishing in between is never missed. A load
    // that never finishes (a stalled reader) must not hang the game: the wait has its limit.
    const double limitSeconds = mLoadWaitLimitSeconds;
    const WaitClock::time_point giveUp = GiveUpTime(limitSeconds);
    for (;;) {
        const uint64_t seen = mFinishedSerial.load(std::memory_order_acquire);
        ProcessCompletedLoads();
        if (!record->HasAsyncLoad())
            return true;
        if (WaitClock::now() >= giveUp) {
            ConsolePrintf("Gave up waiting for the load of %s after %g s\n", record->GetObjectNameText().c_str(),
                          limitSeconds);
            return false;
        }
        SyncMonitorGuard wait(mLoadFinished);
        mLoadFinished.WaitFor(kBatchWaitSliceMs,
                              [this, seen] { return mFinishedSerial.load(std::memory_order_acquire) != seen; });
    }
}

int32_t AsyncLoadManager::ProcessCompletedLoads() {
    int32_t finished = 0;
    for (;;) {
        AsyncLoadInfo* load = nullptr;
        {
            CriticalSectionGuard guard(mLock);
            if (mpNextCompleted == nullptr)
                break;
            const float slack = mpNextCompleted->mLoadDeadline - Now();
            if (finished >= 1 && slack >= 1.0f &&
                static_cast<float>(finished) >=
                    static_cast<float>(GetCompletedCount()) / (slack * kFinishesPerSecondOfSlack))
                break;  // due well ahead: leave it for a later frame
            load = PopCompleted();
        }
        ++finished;
        FinishLoad(load);
        CriticalSectionGuard guard(mLock);
        FreeLoad(load);
    }
    return finished;
}

void AsyncLoadManager::FinishLoad(AsyncLoadInfo* load) {
    HandleObjectInfo* info = load->mpInfo;
    void* object = load->mpLoadedObject;
    load->mpLoadedObject = nullptr;
    if (info->HasFlags(eHandleLoaded | eHandleLoading)) {
        // A synchronous load got there first and wins.
        ConsolePrintf("%s\n", info->GetObjectNameText().c_str());
        DiscardObject(info, object);
        return;
    }
    if (load->mResult == eAsyncLoadRead) {
        info->mFlags |= eHandleLoading;
        if (RunOp(eMetaOperation_SerializeFinish, object, info->mpDescription, &load->mStream) == eMetaOp_Succeed) {
            info->mFlags &= ~eHandleLoading;
            info->FinishAsyncLoad(object, 0);
            return;
        }
    }
    ConsolePrintf("%s\n", info->GetObjectNameText().c_str());
    DiscardObject(info, object);
    if (load->mResult != eAsyncLoadOutOfMemory) {
        info->SetLoadFailed();
    } else if (HandleObjectCache* cache = HandleObjectCache::Get()) {
        cache->CheckMemory(0);  // leaves the record unloaded, so the next request reads again
    }
    info->mFlags &= ~eHandleLoading;
}

void AsyncLoadManager::FreeLoad(AsyncLoadInfo* load) {
    CriticalSectionGuard guard(mLock);
    mLiveLoads.erase(load);
    ReleaseWaiters(load);
    HandleObjectInfo* info = load->mpInfo;
    load->mJob = JobHandleBase();
    delete load;
    info->mpAsyncLoadInfo = nullptr;
    info->ModifyRefCount(-1);
}

void AsyncLoadManager::AddToBatch(AsyncLoadBatch& batch, const ResourceAddress& address, MetaClassDescription* type,
                                  int32_t priority, float delay, float lockTime, int32_t batchOffset, bool waited,
                                  bool urgent) {
    if (type == nullptr)
        return;
    if (type->HasFlag(kMetaClass_LoadedBySoundSystem)) {
        if (!waited)
            PassToSoundSystem(address, type, delay, lockTime, batchOffset, urgent);
        return;
    }
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return;
    Ptr<HandleObjectInfo> record = cache->GetTable().GetInfo(address, type);  // one reference for this call
    if (record.Get() == cache->GetEmptyNameRecord()) {
        record->ModifyRefCount(-1);
        return;
    }
    batch.mHandles.emplace_back();
    batch.mHandles.back().SetObject(record.Get());
    const float deadline = delay + batch.mBaseTime;
    const float lockAt = lockTime == -1.0f ? -1.0f : lockTime + batch.mBaseTime;
    if (!QueueLoad(nullptr, record.Get(), priority, deadline, lockAt, batchOffset, batch.mTag) && record->IsLoaded()) {
        record->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
        CriticalSectionGuard guard(mLock);
        UpdateRecord(record.Get(), deadline, lockAt, batchOffset, batch.mTag);
    }
    record->ModifyRefCount(-1);
}

void AsyncLoadManager::SubmitBatch(AsyncLoadBatch&) {}

bool AsyncLoadManager::WaitForBatch(AsyncLoadBatch& batch) {
    const double limitSeconds = mBatchWaitLimitSeconds;
    // A stack record that every pending load of the batch counts as waiting for it: its count
    // is back at 1 once they are all finished.
    AsyncLoadInfo waiter;
    for (const HandleBase& handle : batch.mHandles) {
        CriticalSectionGuard guard(mLock);
        if (HandleObjectInfo* info = handle.GetHandleObjectInfo(); info != nullptr && info->mpAsyncLoadInfo != nullptr)
            AddWaiter(info->mpAsyncLoadInfo, &waiter);
    }
    const WaitClock::time_point giveUp = GiveUpTime(limitSeconds);
    bool complete = true;
    for (;;) {
        const uint64_t seen = mFinishedSerial.load(std::memory_order_acquire);
        const int32_t finished = ProcessCompletedLoads();
        if (waiter.mOutstanding.load(std::memory_order_acquire) == 1)
            break;
        if (WaitClock::now() >= giveUp) {
            complete = false;
            break;
        }
        if (finished > 0)
            continue;  // loads due far ahead are installed a few per call: no need to sleep
        SyncMonitorGuard wait(mLoadFinished);
        mLoadFinished.WaitFor(kBatchWaitSliceMs,
                              [this, seen] { return mFinishedSerial.load(std::memory_order_acquire) != seen; });
    }
    if (!complete) {
        // The loads still pending must not release a record that is about to go.
        CriticalSectionGuard guard(mLock);
        for (const HandleBase& handle : batch.mHandles) {
            HandleObjectInfo* info = handle.GetHandleObjectInfo();
            AsyncLoadInfo* load = info != nullptr ? info->mpAsyncLoadInfo : nullptr;
            if (load != nullptr && load->mpWaiters != nullptr && load->mpWaiters->erase(&waiter) != 0)
                waiter.mOutstanding.fetch_sub(1, std::memory_order_acq_rel);
        }
        ConsolePrintf("Gave up waiting for a preload batch after %g s\n", limitSeconds);
    }
    if (sBatchHooks.mpMarkWaitedResource != nullptr)
        for (const HandleBase& handle : batch.mHandles)
            if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
                sBatchHooks.mpMarkWaitedResource(info);
    if (sBatchHooks.mpWaitForSoundPreloads != nullptr)
        sBatchHooks.mpWaitForSoundPreloads();
    ProcessCompletedLoads();
    return complete;
}
