// The job scheduler against a plain pool of std::threads of the same size (one thread per
// group, the scheduler's lane-1 concurrency), doing the same work in the same run:
//   - throughput of empty jobs: a batch submitted, then waited for as one handle;
//   - latency from submit to run: the time from the submit call until the job body starts;
//   - fan-out/fan-in: 10,000 small jobs, then one job that runs after all of them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/EventPool.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadRegistry.h"
#include "os/system/SystemTime.h"

namespace {

// Runs each workload twice, once on the engine's JobScheduler and once on a pool built from a
// mutex and a queue, so the two rows can be set side by side. Both executors are function-local
// statics, built on first use and shared by the benchmarks; the pool takes its thread count from
// the scheduler, so asking for the pool starts the scheduler too. Scheduler rows collect job
// handles and wait on them, while pool rows arm a Countdown before submitting and block until it
// reaches zero. Latency rows carry a counter reading back from the worker.
constexpr int kEmptyBatch = 1000;
constexpr int kFanOut = 10000;
constexpr int kSmallWork = 64;

// A pool of std::threads with one mutex-guarded queue; what a programmer would write first.
class StdThreadPool {
public:
    using Function = void (*)(void* user);

    explicit StdThreadPool(int threads) {
        // Workers start in the constructor body, when the members they use, mbStop included, are
        // already initialised.
        for (int i = 0; i < threads; ++i)
            mThreads.emplace_back([this] { Run(); });
    }
    ~StdThreadPool() {
        {
            // The flag changes under the lock so that a worker cannot test it, find it false and
            // then miss the notification before it sleeps.
            std::lock_guard<std::mutex> guard(mMutex);
            mbStop = true;
        }
        // Every sleeping worker has to see the stop, so one notification would not do: join would
        // hang on the rest.
        mReady.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    void Submit(Function function, void* user) {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mTasks.push_back({function, user});
        }
        mReady.notify_one();
    }

private:
    struct Task {
        Function mpFunction;
        void* mpUser;
    };

    void Run() {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mReady.wait(lock, [this] { return mbStop || !mTasks.empty(); });
                // An empty queue past the wait means the pool is stopping. Tasks still queued at
                // that time are run first, so destruction drains the queue.
                if (mTasks.empty())
                    return;
                task = mTasks.front();
                mTasks.pop_front();
            }
            // The task was copied out and the lock released, so other workers can take tasks
            // meanwhile and a task may itself call Submit, as the fan-in below does.
            task.mpFunction(task.mpUser);
        }
    }

    std::mutex mMutex;
    std::condition_variable mReady;
    std::deque<Task> mTasks;
    std::vector<std::thread> mThreads;
    bool mbStop = false;
};

// Counts tasks down and wakes the waiter at zero: the std pool's fan-in.
class Countdown {
public:
    // Must come before the first task is submitted, with a count of at least 1: after Reset(0) no
    // Arrive sees the value 1, and Wait would block.
    void Reset(int count) { mLeft.store(count); }
    void Arrive() {
        // fetch_sub returns the value before the subtraction, so exactly one arrival, the one that
        // takes 1 to 0, signals.
        if (mLeft.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> guard(mMutex);
            mbDone = true;
            // Notifying with the lock held keeps the waiter inside Wait until this call is over,
            // which matters as the Countdown may be a local of the waiting function.
            mDone.notify_one();
        }
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mDone.wait(lock, [this] { return mbDone; });
        // Clears the flag for the next round, so one Countdown serves all iterations.
        mbDone = false;
    }

private:
    std::atomic<int> mLeft{0};
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mbDone = false;
};

// The engine's scheduler, one group per logical processor, shut down at exit.
struct GlobalScheduler {
    GlobalScheduler() {
        ThreadRegistry::Initialize();
        EventPool::Create();
        JobScheduler::Initialize();
    }
    ~GlobalScheduler() {
        // The scheduler goes down before the event pool, the reverse of the order they were
        // brought up in.
        JobScheduler::Shutdown();
        EventPool::Destroy();
    }
};

JobScheduler& Scheduler() {
    static GlobalScheduler sScheduler;
    return *JobScheduler::Get();
}

StdThreadPool& StdPool() {
    // The argument builds the scheduler before the pool is complete, so at exit the pool is
    // destroyed first.
    static StdThreadPool sPool(Scheduler().GetGroupCount());
    return sPool;
}

void Empty(void*) {}

// A small piece of work, kept from being optimised away.
void SmallWork(void* user) {
    float values[kSmallWork];
    for (int i = 0; i < kSmallWork; ++i)
        values[i] = float(i) * 0.5f;
    float sum = 0.0f;
    for (float value : values)
        sum += value;
    // The sum is 0.5 * (0 + ... + 63) = 1008, so each call adds 1; making the addend depend on the
    // sum ties the loops to a visible result.
    static_cast<std::atomic<int>*>(user)->fetch_add(sum > 0.0f ? 1 : 0, std::memory_order_relaxed);
}

void BM_EmptyJobs_Scheduler(benchmark::State& state) {
    JobScheduler& scheduler = Scheduler();
    std::vector<JobHandleBase> handles(kEmptyBatch);
    for (auto _ : state) {
        for (JobHandleBase& handle : handles)
            handle = scheduler.SubmitGenericJob(&Empty, nullptr);
        JobHandleBase all;
        JobHandleBase::Combine(handles.data(), kEmptyBatch, &all);
        scheduler.Wait(all);
    }
    state.SetItemsProcessed(state.iterations() * kEmptyBatch);
}

void BM_EmptyJobs_StdThreadPool(benchmark::State& state) {
    StdThreadPool& pool = StdPool();
    Countdown countdown;
    for (auto _ : state) {
        countdown.Reset(kEmptyBatch);
        for (int i = 0; i < kEmptyBatch; ++i)
            pool.Submit([](void* user) { static_cast<Countdown*>(user)->Arrive(); }, &countdown);
        countdown.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kEmptyBatch);
}

// The time from the submit call until the job body starts, in manual time.
struct StartStamp {
    std::atomic<uint64_t> mStarted{0};
    Countdown mDone;
};

void Stamp(void* user) {
    StartStamp* stamp = static_cast<StartStamp*>(user);
    stamp->mStarted.store(ReadHighResolutionCounter(), std::memory_order_relaxed);
}

void BM_SubmitToRunLatency_Scheduler(benchmark::State& state) {
    JobScheduler& scheduler = Scheduler();
    StartStamp stamp;
    const double secondsPerTick = 1.0 / double(GetHighResolutionFrequency());
    for (auto _ : state) {
        const uint64_t submitted = ReadHighResolutionCounter();
        JobHandleBase handle = scheduler.SubmitGenericJob(&Stamp, &stamp);
        scheduler.Wait(handle);
        // The return trip through Wait is left out of the time. With a 10 MHz counter, 50 ticks
        // would be reported as 5 microseconds.
        state.SetIterationTime(double(stamp.mStarted.load() - submitted) * secondsPerTick);
    }
}

void BM_SubmitToRunLatency_StdThreadPool(benchmark::State& state) {
    StdThreadPool& pool = StdPool();
    StartStamp stamp;
    const double secondsPerTick = 1.0 / double(GetHighResolutionFrequency());
    for (auto _ : state) {
        stamp.mDone.Reset(1);
        const uint64_t submitted = ReadHighResolutionCounter();
        pool.Submit([](void* user) {
            Stamp(user);
            // Arrives after stamping, so the waiter reads this iteration's stamp and not the one
            // before.
            static_cast<StartStamp*>(user)->mDone.Arrive();
        }, &stamp);
        stamp.mDone.Wait();
        state.SetIterationTime(double(stamp.mStarted.load() - submitted) * secondsPerTick);
    }
}

void BM_FanOutFanIn_Scheduler(benchmark::State& state) {
    JobScheduler& scheduler = Scheduler();
    std::vector<JobHandleBase> handles(kFanOut);
    std::atomic<int> done{0};
    for (auto _ : state) {
        for (JobHandleBase& handle : handles)
            handle = scheduler.SubmitGenericJob(&SmallWork, &done);
        JobHandleBase all;
        JobHandleBase::Combine(handles.data(), kFanOut, &all);
        scheduler.Wait(scheduler.SubmitGenericJobAfter(all, &SmallWork, &done));
    }
    state.SetItemsProcessed(state.iterations() * (kFanOut + 1));
    benchmark::DoNotOptimize(done.load());
}

void BM_FanOutFanIn_StdThreadPool(benchmark::State& state) {
    StdThreadPool& pool = StdPool();
    struct FanIn {
        std::atomic<int> mDone{0};
        std::atomic<int> mLeft{0};
        Countdown mFinished;
        StdThreadPool* mpPool;
    } fanIn;
    fanIn.mpPool = &pool;
    for (auto _ : state) {
        fanIn.mLeft.store(kFanOut);
        fanIn.mFinished.Reset(1);
        for (int i = 0; i < kFanOut; ++i) {
            pool.Submit([](void* user) {
                FanIn* f = static_cast<FanIn*>(user);
                SmallWork(&f->mDone);
                // The last small task to finish, whichever it is, submits the closing job from its
                // worker; the waiting thread takes no part in the fan-in.
                if (f->mLeft.fetch_sub(1) == 1) {
                    f->mpPool->Submit([](void* inner) {
                        FanIn* g = static_cast<FanIn*>(inner);
                        SmallWork(&g->mDone);
                        g->mFinished.Arrive();
                    }, f);
                }
            }, &fanIn);
        }
        fanIn.mFinished.Wait();
    }
    state.SetItemsProcessed(state.iterations() * (kFanOut + 1));
    benchmark::DoNotOptimize(fanIn.mDone.load());
}

}  // namespace

// The work runs on other threads, so these rows use wall time: the CPU time of the calling thread
// would miss most of it.
BENCHMARK(BM_EmptyJobs_Scheduler)->UseRealTime();
BENCHMARK(BM_EmptyJobs_StdThreadPool)->UseRealTime();
BENCHMARK(BM_SubmitToRunLatency_Scheduler)->UseManualTime();
BENCHMARK(BM_SubmitToRunLatency_StdThreadPool)->UseManualTime();
BENCHMARK(BM_FanOutFanIn_Scheduler)->UseRealTime();
BENCHMARK(BM_FanOutFanIn_StdThreadPool)->UseRealTime();
