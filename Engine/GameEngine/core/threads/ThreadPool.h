#pragma once
// Pools of named threads that run queued work items (a function and a user pointer) in
// arrival order. Unlike the job scheduler a pool has no priorities, lanes or dependencies: it
// serves blocking work, above all HTTP transfers and the script handlers that wait for them.
// The engine's table of pools holds one pool, "HTTP" at index 0, with two threads.
#include <atomic>
#include <cstdint>

#include "core/text/String.h"
#include "os/sync/CriticalSection.h"
#include "os/sync/PlatformEvent.h"
#include "os/sync/PlatformSemaphore.h"

class Thread;

class ThreadPool {
public:
    using WorkFunction = void (*)(void* user);

    // One queued call. Items come from the size-class pool that fits them.
    struct WorkItem {
        WorkItem* mpNewer;
        WorkItem* mpOlder;
        WorkFunction mpFunction;
        void* mpUser;
    };

    // Items a caller gathers and hands over together: newest at the head, oldest at the tail.
    struct Batch {
        int32_t mCount = 0;
        WorkItem* mpHead = nullptr;
        WorkItem* mpTail = nullptr;
    };

    static constexpr int32_t kHttpPool = 0;
    static constexpr int32_t kPoolCount = 1;

    virtual ~ThreadPool() = default;

    // Threads minus the work items running now.
    virtual int32_t GetIdleThreadCount() = 0;
    // A value kept for the pool's owner; the pool's own work does not consult it (1 at first).
    virtual int32_t GetSetting() = 0;
    // The number of threads asked for by SetThreadCount (1 at first).
    virtual int32_t GetThreadCount() = 0;
    virtual bool SetSetting(int32_t value) = 0;
    // Adds threads until `count` exist (existing threads are never removed), each created with
    // `threadFlags` in its record. False when a thread could not be created.
    virtual bool SetThreadCount(int32_t count, uint32_t threadFlags) = 0;
    // The scratch-block size of threads created from now on.
    virtual void SetScratchSize(uint32_t bytes) = 0;
    // Appends a call to the caller's batch, without lock or wake-up. False, changing nothing,
    // when the item cannot be allocated.
    virtual bool AppendToBatch(Batch& batch, WorkFunction function, void* user) = 0;
    // Queues function(user) behind the work already queued. False, queueing nothing, when the
    // item cannot be allocated.
    virtual bool QueueWorkItem(WorkFunction function, void* user) = 0;
    // Queues the batch's items behind the work already queued, in the order they were
    // appended, and empties the batch. An empty batch does nothing.
    virtual void QueueBatch(Batch& batch) = 0;
    // From the first Pause to the matching last Resume no work item starts; Pause returns once
    // the items running have finished. Pauses nest. Not from one of the pool's own threads.
    virtual void Pause() = 0;
    virtual void Resume() = 0;

    // The pool at `index` of the engine's table (kHttpPool), or null.
    static ThreadPool* GetPool(int32_t index);
    // Creates the table's pools: "HTTP" with a scratch size of 16384 bytes and two threads; a
    // second call keeps the pools and sets those two again. False when a pool or one of its
    // threads cannot be created.
    static bool Initialize();
    // Destroys the table's pools. A pool whose threads have not all ended within
    // `milliseconds` (a work item that never returns) is named on the console and abandoned:
    // its threads may still use it, so it lives on, unreleased, to the program's end.
    static constexpr uint32_t kShutdownWaitMs = 5000;
    static void Shutdown(uint32_t milliseconds = kShutdownWaitMs);

    // Asks the pool's threads to end once the queue has been run and waits at most
    // `milliseconds` for them. True when every thread has ended (the pool can then be
    // destroyed without waiting).
    virtual bool EndThreads(uint32_t milliseconds) = 0;
};

class ThreadPool_Default final : public ThreadPool {
public:
    static constexpr uint32_t kThreadStackSize = 131072;

    // A pool without threads; `tag` is kept with the pool for its owner.
    ThreadPool_Default(const String& name, int32_t tag);
    // Lets go of any pause, waits (50 ms at a time) until the queue has been run, then ends
    // and joins every thread. With no thread at all, queued items are dropped unrun.
    ~ThreadPool_Default() override;

    int32_t GetIdleThreadCount() override;
    int32_t GetSetting() override;
    int32_t GetThreadCount() override;
    bool SetSetting(int32_t value) override;
    bool SetThreadCount(int32_t count, uint32_t threadFlags) override;
    void SetScratchSize(uint32_t bytes) override;
    bool AppendToBatch(Batch& batch, WorkFunction function, void* user) override;
    bool QueueWorkItem(WorkFunction function, void* user) override;
    void QueueBatch(Batch& batch) override;
    void Pause() override;
    void Resume() override;
    bool EndThreads(uint32_t milliseconds) override;

    const String& GetName() const { return mName; }
    int32_t GetTag() const { return mTag; }
    // Threads that exist, and thread `index` of them (null out of range).
    int32_t GetLiveThreadCount() const { return mLiveThreads.load(std::memory_order_acquire); }
    Thread* GetThread(int32_t index) const;
    // Work items queued and not yet started.
    int32_t GetQueuedCount() const;

private:
    static void WorkerEntry(void* argument);
    void WorkerMain();
    // A thread that woke for a pause waits here until the pool resumes.
    void HoldForPause();
    static WorkItem* NewItem(WorkFunction function, void* user);
    static void FreeItem(WorkItem* item);

    String mName;
    int32_t mTag;
    std::atomic<int32_t> mSetting{1};
    int32_t mThreadCountWanted = 1;
    uint32_t mScratchSize = 8192;
    int32_t mPauseNesting = 0;
    int32_t mPausedThreads = 0;
    std::atomic<bool> mbShuttingDown{false};
    std::atomic<int32_t> mToAcknowledge{0};
    std::atomic<int32_t> mResumed{0};
    std::atomic<int32_t> mRunning{0};
    Thread** mpThreads = nullptr;
    int32_t mThreadCapacity = 0;
    std::atomic<int32_t> mLiveThreads{0};
    int32_t mQueueCount = 0;
    WorkItem* mpNewest = nullptr;
    WorkItem* mpOldest = nullptr;
    PlatformSemaphore mWakeUps{0};
    PlatformEvent mAllPaused;  // also reports that every thread resumed
    PlatformEvent mResume;
    mutable CriticalSection mLock{4000};         // the queue
    mutable CriticalSection mControlLock{4000};  // threads, pauses and destruction, one at a time
};
