#pragma once
// Helpers for the tests of the job scheduler, the deferred-call queue and the thread pool:
// jobs that run a test's function, gates that hold job bodies until the test opens them,
// and bounded waits, so that a broken scheduler fails a test instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/threads/EventPool.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadRegistry.h"
#include "os/sync/PlatformEvent.h"
#include "os/threads/ThreadYield.h"

// Waits up to 20 s for `ready()`; false when it never came.
template <class Ready>
bool WaitUntil(Ready ready) {
    for (int i = 0; i < 20000; ++i) {
        if (ready())
            return true;
        SleepMilliseconds(1);
    }
    return ready();
}

// Counts the FunctionJobs destroyed, to check when jobs go.
inline std::atomic<int> gFunctionJobsDestroyed{0};

// A job that calls a function of the test, then finishes with the result it was given.
class FunctionJob : public Job {
public:
    explicit FunctionJob(std::function<void(JobWorker*)> body, int32_t lane = Job::kDefaultLane, uint32_t flags = 0,
                         int32_t result = Job::kResultSuccess, const JobPriority& priority = JobPriority::Now())
        : Job(flags, lane, priority), mBody(std::move(body)), mResultToSet(result) {}
    ~FunctionJob() override { ++gFunctionJobsDestroyed; }

    Job* Execute(JobWorker* worker) override {
        if (mBody)
            mBody(worker);
        SetResult(mResultToSet);
        return nullptr;
    }

private:
    std::function<void(JobWorker*)> mBody;
    int32_t mResultToSet;
};

// Holds job bodies until the test opens it.
class Gate {
public:
    // Called by a job body: counts the arrival, then waits for the gate to open.
    void Pass() {
        mArrived.fetch_add(1);
        mOpen.WaitInfinite();
    }
    bool WaitForArrivals(int count) const {
        return WaitUntil([&] { return mArrived.load() >= count; });
    }
    int GetArrived() const { return mArrived.load(); }
    void Open() { mOpen.Set(); }

private:
    PlatformEvent mOpen;
    std::atomic<int> mArrived{0};
};

// Tracks how many bodies are inside at once, and the most there ever were.
class Concurrency {
public:
    void Enter() {
        const int now = mNow.fetch_add(1) + 1;
        int most = mMost.load();
        while (now > most && !mMost.compare_exchange_weak(most, now)) {
        }
    }
    void Leave() { mNow.fetch_sub(1); }
    int GetMost() const { return mMost.load(); }

private:
    std::atomic<int> mNow{0};
    std::atomic<int> mMost{0};
};

// Records the order in which job bodies ran.
class RunOrder {
public:
    void Add(int id) {
        std::lock_guard<std::mutex> guard(mMutex);
        mIds.push_back(id);
    }
    std::vector<int> Get() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mIds;
    }

private:
    std::mutex mMutex;
    std::vector<int> mIds;
};

// Every scheduler test runs with the thread registry and the event pool, and with the
// default answer to "is this the rendering thread?" (the test's main thread is).
class JobTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        if (!EventPool::Exists())
            EventPool::Create();
        JobScheduler::SetRenderingThreadQuery(nullptr);
    }
    void TearDown() override { JobScheduler::SetRenderingThreadQuery(nullptr); }

    static bool NeverRendering() { return false; }
    static bool AlwaysRendering() { return true; }
};
