#pragma once
// The asynchronous loader: reads resource objects on the job scheduler's workers and installs
// them on the main thread. A record has at most one pending load (`AsyncLoadInfo`); later
// requests only raise its priority and bring its deadline forward. Loads requested while
// another load's meta stream is read become its dependencies and are finished before it.
// Completed loads wait in a deadline-ordered list until ProcessCompletedLoads installs them,
// paced so that loads due far ahead are spread over frames.
//
// Threads: requests come from any thread; ProcessCompletedLoads, WaitForLoad and Shutdown run
// on the main thread. One lock guards the loads, the heap and the records' asynchronous
// fields; jobs take it only to hand their load to the heap.
#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "containers/StdAllocator.h"
#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "meta/reflection/values/MetaStream.h"
#include "os/sync/CriticalSection.h"
#include "os/sync/SyncMonitor.h"

class DataStream;
class HandleBase;
class HandleObjectInfo;
class MetaClassDescription;
class ResourceAddress;
class Symbol;

enum AsyncLoadResult : int32_t {
    eAsyncLoadFailed = 0,
    eAsyncLoadRead = 1,
    eAsyncLoadOutOfMemory = 3,
};

// One pending load of a record; also the stack record of a wait.
class AsyncLoadInfo {
public:
    using WaiterSet = std::set<AsyncLoadInfo*, std::less<AsyncLoadInfo*>, StdAllocator<AsyncLoadInfo*>>;

    AsyncLoadInfo() = default;
    ~AsyncLoadInfo();
    AsyncLoadInfo(const AsyncLoadInfo&) = delete;
    AsyncLoadInfo& operator=(const AsyncLoadInfo&) = delete;

    HandleObjectInfo* mpInfo = nullptr;
    JobHandleBase mJob;
    Ptr<DataStream> mpStream;
    MetaStream mStream;
    int32_t mLoadPriority = 0;
    float mLoadDeadline = 0.0f;
    void* mpLoadedObject = nullptr;
    WaiterSet* mpWaiters = nullptr;
    std::atomic<int32_t> mOutstanding{1};
    int32_t mResult = eAsyncLoadFailed;
    AsyncLoadInfo* mpNextInOrder = nullptr;  // the completed list, by deadline
};

// The loads of one preload, so that its owner can wait for them all. The tag names the time
// source (TimeSourceRegistry) that the requests' lock times run on, and the base time is that
// source's time when the preload began: each request's delay and lock time count from it. The
// owner fills the tag and time, keeps the batch and lets it go after the wait.
struct AsyncLoadBatch {
    std::vector<HandleBase> mHandles;
    int32_t mTag = 0;
    float mBaseTime = 0.0f;
};

// What batches ask of the areas above the resources, which install these (null: nothing).
struct AsyncLoadBatchHooks {
    // The sound system loads sound data and sound events itself: a batch passes those on, with
    // the preload batch number, start and expiry on the cache's clock (-1 for none) and whether
    // it is urgent (sent at once rather than with the next update).
    void (*mpPreloadSoundData)(int32_t batch, const Symbol& name, const Symbol& location, float startTime,
                               float expiryTime, bool urgent) = nullptr;
    void (*mpPreloadSoundEvent)(int32_t batch, const Symbol& name, float startTime, float expiryTime,
                                bool urgent) = nullptr;
    // Waits, with a limit of its own, until the sound system took up every preload posted before.
    void (*mpWaitForSoundPreloads)() = nullptr;
    // Each resource of a batch just waited for: the renderer marks its textures used by the
    // frame being filled, so that the first frames do not drop them again.
    void (*mpMarkWaitedResource)(HandleObjectInfo* info) = nullptr;
    // After a waited preload on the main thread: the render thread finishes its queued frames.
    void (*mpFlushRenderThread)() = nullptr;
};

class AsyncLoadManager {
public:
    // Creates the loader (when there is none) and installs the records' asynchronous-load and
    // wait hooks, keeping the other hooks. False when it cannot be allocated.
    static bool Initialize();
    // Waits for every queued load, discards what they read (nothing is installed), restores
    // the hooks found at Initialize and destroys the loader. Nothing when there is none.
    static void Shutdown();
    // The loader, or null before Initialize and after Shutdown.
    static AsyncLoadManager* Get();

    // Queues a load of `info` due `delay` seconds from now with `priority` (-1, 0 or 1) and a
    // lock time (-1 for none); a loaded record is refreshed instead. Nothing for a record
    // without type.
    void LoadAsync(const Ptr<HandleObjectInfo>& info, int32_t priority, float delay, float lockTime,
                   int32_t batchOffset);
    // The same for the handle's record.
    void LoadAsync(const HandleBase& handle, int32_t priority, float delay, float lockTime, int32_t batchOffset);
    // The same for the cache's record of `address` (created when missing). Nothing for a
    // null type.
    void LoadAsync(const ResourceAddress& address, MetaClassDescription* type, int32_t priority, float delay,
                   float lockTime, int32_t batchOffset);
    // From a load being read: queues `info` as a dependency of the load that owns `stream`
    // (none when `stream` is null or owned by no load). False when the record needs no load.
    bool LoadDependency(MetaStream* stream, const Ptr<HandleObjectInfo>& info);
    // Main thread: raises the record's pending load to priority 1 and deadline now, then
    // installs completed loads until the record has none pending. Waits at most the load wait
    // limit; false (and a console line naming the resource) when it passed first: the load goes
    // on and is installed later, and the caller sees the resource not loaded yet.
    bool WaitForLoad(const Ptr<HandleObjectInfo>& info);
    void SetLoadWaitLimit(double seconds) { mLoadWaitLimitSeconds = seconds; }
    // Main thread: installs completed loads in deadline order. The first is always installed;
    // loads due a second or more ahead are spread over calls. Answers how many it finished.
    int32_t ProcessCompletedLoads();

    // Queues one preload request into `batch`: a load due `delay` seconds after the batch's base
    // time, kept `lockTime` seconds after it (-1 for none), on the batch's time source. Types the
    // sound system loads go to it instead (`urgent` sends them at once), unless the batch will be
    // waited for. Nothing for a null type.
    void AddToBatch(AsyncLoadBatch& batch, const ResourceAddress& address, MetaClassDescription* type,
                    int32_t priority, float delay, float lockTime, int32_t batchOffset, bool waited, bool urgent);
    // Called by the batch's owner once it is filled; the loads are already under way.
    void SubmitBatch(AsyncLoadBatch& batch);
    // Main thread: installs completed loads until every load of the batch pending at the call
    // is finished, then has the sound system take up its preloads. Waits at most the batch wait
    // limit; false (and a console line) when the limit passed first: the loads go on.
    bool WaitForBatch(AsyncLoadBatch& batch);
    void SetBatchWaitLimit(double seconds) { mBatchWaitLimitSeconds = seconds; }
    double GetBatchWaitLimit() const { return mBatchWaitLimitSeconds; }
    static constexpr double kDefaultBatchWaitLimitSeconds = 60.0;
    static AsyncLoadBatchHooks& GetBatchHooks();

    // The common step of every request; false when the record needs no load (null, loaded,
    // failed or cache-only).
    bool QueueLoad(AsyncLoadInfo* parent, HandleObjectInfo* info, int32_t priority, float deadline,
                   float lockTime, int32_t batchOffset, int32_t tag);
    static bool NeedsLoad(const HandleObjectInfo* info);

    // Loads whose job was submitted and which are not complete yet.
    int64_t GetQueuedCount();
    // Completed loads not finished yet.
    int32_t GetCompletedCount() const { return mCompletedCount.load(std::memory_order_acquire); }

private:
    AsyncLoadManager() = default;
    ~AsyncLoadManager();

    static void LoadJob(void* user);
    static void HookLoadAsync(HandleObjectInfo* info, float delay, MetaStream* pReadingStream);
    static void HookLoadDependency(HandleObjectInfo* info, MetaStream* pReadingStream);
    static void HookWaitForLoad(HandleObjectInfo* info);
    void SubmitJob(AsyncLoadInfo* load);
    void AddWaiter(AsyncLoadInfo* load, AsyncLoadInfo* waiter);
    void ReleaseWaiter(AsyncLoadInfo* waiter);
    void ReleaseWaiters(AsyncLoadInfo* load);
    void PushCompleted(AsyncLoadInfo* load);
    void PushCompletedLocked(AsyncLoadInfo* load);
    AsyncLoadInfo* PopCompleted();
    void FinishLoad(AsyncLoadInfo* load);
    void FreeLoad(AsyncLoadInfo* load);
    void DiscardCompleted();
    static void RefreshLoaded(HandleObjectInfo* info, float deadline, float lockTime, int32_t batchOffset);
    static void UpdateRecord(HandleObjectInfo* info, float deadline, float lockTime, int32_t batchOffset,
                             int32_t tag);

    int64_t mQueuedCount = 0;
    // Every load made and not yet freed, so that shutdown can wait for each one's job.
    std::set<AsyncLoadInfo*> mLiveLoads;
    AsyncLoadInfo* mpNextCompleted = nullptr;
    std::atomic<int32_t> mCompletedCount{0};
    // Further completed loads, earliest deadline first (equal deadlines in completion order);
    // linked through the loads, so completing never allocates.
    AsyncLoadInfo* mpCompletedList = nullptr;
    CriticalSection mLock;
    // Woken each time a load job hands its load over (PushCompleted), so that waits for a load
    // sleep until something finished instead of polling. Taken only after mLock is let go.
    SyncMonitor mLoadFinished;
    std::atomic<uint64_t> mFinishedSerial{0};
    double mBatchWaitLimitSeconds = kDefaultBatchWaitLimitSeconds;
    double mLoadWaitLimitSeconds = kDefaultBatchWaitLimitSeconds;
};
