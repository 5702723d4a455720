/*
 * Runs queued functions on worker threads, oldest first, and keeps the process's pools in a table.
 * Producers link items into a batch, join it to the queue under mLock and then post one count per
 * item to mWakeUps; a worker takes one count, then one item. Pausing and ending post extra counts
 * to the same semaphore, which workers read as a request to hold or, with the queue empty, to
 * return. mControlLock serialises the calls that add, pause, resume or end threads. Shutdown
 * empties the table and deletes the pools whose threads ended in time.
 */
#include "core/threads/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "core/memory/EngineHeap.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/memory/FixedSizePool.h"
#include "core/threads/Thread.h"
#include "os/system/SystemInfo.h"
#include "os/threads/ThreadYield.h"

namespace {

constexpr uint32_t kDrainSleepMs = 50;
constexpr int32_t kThreadArrayStep = 10;
constexpr uint32_t kHttpScratchSize = 16384;
constexpr int32_t kHttpThreadCount = 2;

CriticalSection sTableLock{4000};
std::atomic<ThreadPool*> sPools[ThreadPool::kPoolCount] = {};

// Pools whose threads outlived the shutdown's wait: kept reachable, never destroyed.
ThreadPool* sAbandonedPools[8] = {};
int32_t sAbandonedPoolCount = 0;

// When all 8 places are taken the pool is still not deleted; only its pointer is not kept.
// Shutdown calls this under sTableLock, which guards both variables.
void PoolAbandoned(ThreadPool* pool) {
    if (sAbandonedPoolCount < int32_t(sizeof(sAbandonedPools) / sizeof(sAbandonedPools[0])))
        sAbandonedPools[sAbandonedPoolCount++] = pool;
}

FixedSizePool* ItemPool() {
    static FixedSizePool* sPool = FixedSizePool::ForSize(sizeof(ThreadPool::WorkItem), alignof(ThreadPool::WorkItem));
    return sPool;
}

}  // namespace

// ---- The table of pools -----------------------------------------------------------------

ThreadPool* ThreadPool::GetPool(int32_t index) {
    if (index < 0 || index >= kPoolCount)
        return nullptr;
    return sPools[index].load(std::memory_order_acquire);
}

bool ThreadPool::Initialize() {
    CriticalSectionGuard guard(sTableLock);
    // A second call keeps the pool there is and applies its settings again.
    ThreadPool* http = sPools[kHttpPool].load(std::memory_order_acquire);
    if (http == nullptr) {
        http = new (std::nothrow) ThreadPool_Default("HTTP", 0);
        KV_FAIL_COND_V_MSG(http == nullptr, false, "Thread pools: out of memory for the HTTP pool");
        sPools[kHttpPool].store(http, std::memory_order_release);
    }
    // The scratch size must be set before the threads are made, as a worker takes it from its
    // creation parameters; workers already running keep theirs.
    http->SetScratchSize(kHttpScratchSize);
    return http->SetThreadCount(kHttpThreadCount, 0);
}

void ThreadPool::Shutdown(uint32_t milliseconds) {
    CriticalSectionGuard guard(sTableLock);
    for (std::atomic<ThreadPool*>& slot : sPools) {
        // The slot is emptied first, so GetPool stops handing out a pool that is about to end.
        ThreadPool* pool = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (pool == nullptr)
            continue;
        // The time applies to each pool anew, so several pools can together take longer than
        // `milliseconds`.
        if (pool->EndThreads(milliseconds))
            delete pool;
        else
            PoolAbandoned(pool);
    }
}

// ---- The default pool -------------------------------------------------------------------

ThreadPool_Default::ThreadPool_Default(const String& name, int32_t tag) : mName(name), mTag(tag) {}

bool ThreadPool_Default::EndThreads(uint32_t milliseconds) {
    // One deadline covers the draining and the waits for all threads. Once it has passed, left()
    // gives 0 and the remaining threads are only polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const auto left = [&] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return uint32_t(std::max<int64_t>(0, rest.count()));
    };
    CriticalSectionGuard control(mControlLock);
    if (mPauseNesting > 0 && mPausedThreads > 0) {
        // A paused pool would never run its queue: let it go first.
        mPauseNesting = 0;
        mResume.Set();
        mAllPaused.WaitInfinite();
        mAllPaused.Reset();
    }
    mPauseNesting = 0;
    mbShuttingDown.store(true, std::memory_order_release);
    const int32_t threads = mLiveThreads.load(std::memory_order_acquire);
    // With 120 ms and a queue that never empties, the sleeps are about 50, 50 and 20 ms, and then
    // the threads are told to end anyway.
    while (threads > 0 && GetQueuedCount() > 0 && left() > 0)
        SleepMilliseconds(std::min(kDrainSleepMs, left()));
    // A worker returns only after taking a count and finding the queue empty, so one extra count
    // per thread lets each of them leave.
    if (threads > 0)
        mWakeUps.Post(threads);
    int32_t running = 0;
    for (int32_t i = 0; i < threads; ++i) {
        if (!mpThreads[i]->WaitFor(left()))
            ++running;
    }
    if (running == 0)
        return true;
    ConsolePrintf("Thread pools: %d thread%s of the pool \"%s\" did not end within %u ms; abandoned with the pool\n",
                  running, running == 1 ? "" : "s", mName.c_str(), unsigned(milliseconds));
    return false;
}

// After a successful EndThreads the workers have already returned, so the joins end at once.
// Without it, this waits with no time limit for the queue to drain.
ThreadPool_Default::~ThreadPool_Default() {
    CriticalSectionGuard control(mControlLock);
    if (mPauseNesting > 0 && mPausedThreads > 0) {
        // A paused pool would never run its queue: let it go first.
        mPauseNesting = 0;
        mResume.Set();
        mAllPaused.WaitInfinite();
        mAllPaused.Reset();
    }
    mPauseNesting = 0;
    mbShuttingDown.store(true, std::memory_order_release);
    const int32_t threads = mLiveThreads.load(std::memory_order_acquire);
    while (threads > 0 && GetQueuedCount() > 0)
        SleepMilliseconds(kDrainSleepMs);
    if (threads > 0)
        mWakeUps.Post(threads);
    for (int32_t i = 0; i < threads; ++i) {
        mpThreads[i]->Join();
        // Deleted only after the join, since the worker's record lives inside its Thread object.
        delete mpThreads[i];
    }
    EngineHeap::Free(mpThreads);
    CriticalSectionGuard guard(mLock);
    // Items still here were never run, as with a pool that had no threads; they are freed without
    // a call.
    while (WorkItem* item = mpOldest) {
        mpOldest = item->mpNewer;
        FreeItem(item);
    }
    mpNewest = nullptr;
    mQueueCount = 0;
}

ThreadPool::WorkItem* ThreadPool_Default::NewItem(WorkFunction function, void* user) {
    FixedSizePool* pool = ItemPool();
    void* memory = pool != nullptr ? pool->Alloc("WorkItem") : nullptr;
    if (memory == nullptr)
        return nullptr;
    return new (memory) WorkItem{nullptr, nullptr, function, user};
}

void ThreadPool_Default::FreeItem(WorkItem* item) {
    ItemPool()->Free(item);
}

int32_t ThreadPool_Default::GetIdleThreadCount() {
    return mLiveThreads.load(std::memory_order_acquire) - mRunning.load(std::memory_order_acquire);
}

int32_t ThreadPool_Default::GetSetting() {
    return mSetting.load(std::memory_order_relaxed);
}

int32_t ThreadPool_Default::GetThreadCount() {
    CriticalSectionGuard control(mControlLock);
    return mThreadCountWanted;
}

bool ThreadPool_Default::SetSetting(int32_t value) {
    mSetting.store(value, std::memory_order_relaxed);
    return true;
}

void ThreadPool_Default::SetScratchSize(uint32_t bytes) {
    CriticalSectionGuard control(mControlLock);
    mScratchSize = bytes;
}

bool ThreadPool_Default::SetThreadCount(int32_t count, uint32_t threadFlags) {
    CriticalSectionGuard control(mControlLock);
    mThreadCountWanted = count;
    SystemInfo info;
    QuerySystemInfo(&info);
    // Threads are only added: a count below the number alive changes the wanted count and ends
    // none.
    while (mLiveThreads.load(std::memory_order_relaxed) < count && !mbShuttingDown.load(std::memory_order_acquire)) {
        const int32_t number = mLiveThreads.load(std::memory_order_relaxed);
        if (number == mThreadCapacity) {
            // Capacity grows by at least 10 and doubles above that: from 10 to 20, then to 40.
            const int32_t capacity = mThreadCapacity + (mThreadCapacity > kThreadArrayStep ? mThreadCapacity : kThreadArrayStep);
            void* grown = EngineHeap::Realloc(mpThreads, uint64_t(capacity) * sizeof(Thread*));
            KV_FAIL_COND_V_MSG(grown == nullptr, false, "Thread pool '%s': out of memory for %d threads", mName.c_str(),
                               capacity);
            mpThreads = static_cast<Thread**>(grown);
            mThreadCapacity = capacity;
        }
        ThreadParams params;
        params.mName = String::Format("ThreadPool_%s_%d", mName.c_str(), number);
        params.mpEntry = &WorkerEntry;
        params.mpArgument = this;
        params.mRole = eThreadRole_Other;
        params.mFlags = threadFlags;
        params.mPriorityHint = 2;
        params.mProcessorHint = number + info.mFirstProcessorGroup;
        params.mStackSize = kThreadStackSize;
        params.mScratchSize = mScratchSize;
        Thread* thread = Thread::Create(params);
        KV_FAIL_COND_V_MSG(thread == nullptr, false, "Thread pool '%s': thread %d could not be created", mName.c_str(),
                           number);
        mpThreads[number] = thread;
        // The pointer is stored before the count that covers it, so the count never includes an
        // empty place.
        mLiveThreads.store(number + 1, std::memory_order_release);
    }
    return true;
}

Thread* ThreadPool_Default::GetThread(int32_t index) const {
    CriticalSectionGuard control(mControlLock);
    return index >= 0 && index < mLiveThreads.load(std::memory_order_relaxed) ? mpThreads[index] : nullptr;
}

int32_t ThreadPool_Default::GetQueuedCount() const {
    CriticalSectionGuard guard(mLock);
    return mQueueCount;
}

bool ThreadPool_Default::AppendToBatch(Batch& batch, WorkFunction function, void* user) {
    WorkItem* item = NewItem(function, user);
    KV_FAIL_COND_V_MSG(item == nullptr, false, "Thread pool '%s': out of memory for a work item", mName.c_str());
    // Appending A, B and C leaves A as the tail and C as the head, since each new item is the
    // newest one.
    item->mpOlder = batch.mpHead;
    if (batch.mpHead != nullptr)
        batch.mpHead->mpNewer = item;
    else
        batch.mpTail = item;
    batch.mpHead = item;
    ++batch.mCount;
    return true;
}

bool ThreadPool_Default::QueueWorkItem(WorkFunction function, void* user) {
    Batch batch;
    if (!AppendToBatch(batch, function, user))
        return false;
    QueueBatch(batch);
    return true;
}

void ThreadPool_Default::QueueBatch(Batch& batch) {
    if (batch.mCount <= 0)
        return;
    const int32_t count = batch.mCount;
    {
        CriticalSectionGuard guard(mLock);
        // The batch's oldest item joins the queue's newest end first.
        batch.mpTail->mpOlder = mpNewest;
        if (mpNewest != nullptr)
            mpNewest->mpNewer = batch.mpTail;
        else
            mpOldest = batch.mpTail;
        mpNewest = batch.mpHead;
        mQueueCount += count;
    }
    batch = Batch();
    // Posted after the items are linked, so that a woken worker finds work, and outside the lock
    // it needs next.
    mWakeUps.Post(count);
}

// Returns once the workers have stopped between items, so a work item must not call it: its own
// worker could not acknowledge.
void ThreadPool_Default::Pause() {
    CriticalSectionGuard control(mControlLock);
    if (mPauseNesting++ > 0)
        return;
    mPausedThreads = mLiveThreads.load(std::memory_order_acquire);
    if (mPausedThreads == 0)
        return;  // nothing runs anyway
    // Both counters are set before the posts, so a worker woken by them sees the request.
    mResumed.store(0, std::memory_order_relaxed);
    mToAcknowledge.store(mPausedThreads, std::memory_order_release);
    mWakeUps.Post(mPausedThreads);
    mAllPaused.WaitInfinite();
    mAllPaused.Reset();
}

void ThreadPool_Default::Resume() {
    CriticalSectionGuard control(mControlLock);
    // Only the call matching the outermost Pause lets the workers go; an unmatched call does
    // nothing.
    if (mPauseNesting == 0 || --mPauseNesting > 0 || mPausedThreads == 0)
        return;
    mResume.Set();
    mAllPaused.WaitInfinite();  // set again once every thread has resumed
    mAllPaused.Reset();
}

void ThreadPool_Default::WorkerEntry(void* argument) {
    static_cast<ThreadPool_Default*>(argument)->WorkerMain();
}

void ThreadPool_Default::HoldForPause() {
    mResume.WaitInfinite();
    // Only the last worker through resets the event, as an earlier reset could leave others
    // waiting. The same worker tells Resume that all have passed.
    if (mResumed.fetch_add(1, std::memory_order_acq_rel) + 1 == mPausedThreads) {
        mResume.Reset();
        mAllPaused.Set();
    }
}

void ThreadPool_Default::WorkerMain() {
    for (;;) {
        mWakeUps.WaitInfinite();
        // A count carries no meaning of its own. With 2 workers and 3 queued items, Pause adds 2
        // counts to make 5; whichever 2 are taken first serve as acknowledgements, and 3 remain
        // for the items after Resume.
        int32_t pending = mToAcknowledge.load(std::memory_order_acquire);
        // On success `pending` keeps the value from before the decrement, so the worker that sees
        // 1 is the last to stop.
        while (pending > 0 && !mToAcknowledge.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) {
        }
        if (pending > 0) {
            if (pending == 1)
                mAllPaused.Set();
            HoldForPause();
            continue;
        }
        WorkItem* item;
        {
            CriticalSectionGuard guard(mLock);
            item = mpOldest;
            if (item != nullptr) {
                mpOldest = item->mpNewer;
                if (mpOldest != nullptr)
                    mpOldest->mpOlder = nullptr;
                else
                    mpNewest = nullptr;
                --mQueueCount;
            }
        }
        if (item == nullptr) {
            if (mbShuttingDown.load(std::memory_order_acquire))
                return;
            continue;
        }
        if (item->mpFunction != nullptr) {
            mRunning.fetch_add(1, std::memory_order_acq_rel);
            // Called without mLock, so the function may queue more work itself.
            item->mpFunction(item->mpUser);
            mRunning.fetch_sub(1, std::memory_order_acq_rel);
        }
        FreeItem(item);
    }
}
