// Waiting for jobs: from a job (which gives up its lane), from other threads, running jobs
// on the caller, device jobs on the rendering thread, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "support/engine/JobTestSupport.h"

namespace job_wait_test {

namespace {

using JobWaitTest = JobTest;

JobHandleBase SubmitFunction(JobScheduler& scheduler, std::function<void(JobWorker*)> body, int32_t lane = 1,
                             uint32_t flags = 0, int32_t result = 0, const JobPriority& priority = JobPriority::Now()) {
    return scheduler.Submit(new FunctionJob(std::move(body), lane, flags, result, priority));
}

// A job that submits a child in `lane` and waits for it, `depth` levels deep.
void NestedWait(JobScheduler& scheduler, JobWorker* worker, int32_t lane, int depth, std::atomic<int>* pLeaves) {
    if (depth == 0) {
        ++*pLeaves;
        return;
    }
    JobHandleBase child = SubmitFunction(scheduler, [&scheduler, lane, depth, pLeaves](JobWorker* inner) {
        NestedWait(scheduler, inner, lane, depth - 1, pLeaves);
    }, lane);
    EXPECT_EQ(scheduler.Wait(child, worker), 0);
}

}  // namespace

TEST_F(JobWaitTest, WaitingJobGivesUpItsLane) {
    JobScheduler scheduler(1);  // each lane runs one job at a time
    for (int32_t lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        std::atomic<int> leaves{0};
        JobHandleBase parent = SubmitFunction(scheduler, [&](JobWorker* worker) {
            EXPECT_EQ(JobScheduler::GetCurrentWorker(), worker);
            NestedWait(scheduler, worker, lane, 1, &leaves);  // the child needs the parent's place
        }, lane);
        EXPECT_EQ(scheduler.Wait(parent), 0);
        EXPECT_EQ(leaves.load(), 1);
    }
    EXPECT_EQ(JobScheduler::GetCurrentWorker(), nullptr);
}

TEST_F(JobWaitTest, DeepWaitsAndFanOutInsideJobsFinish) {
    for (int32_t groups : {1, 2}) {
        SCOPED_TRACE(groups);
        JobScheduler scheduler(groups);
        { // A chain of waits deeper than a group's workers: spares carry it.
            std::atomic<int> leaves{0};
            JobHandleBase root = SubmitFunction(scheduler, [&](JobWorker* worker) {
                NestedWait(scheduler, worker, 1, 12, &leaves);
            });
            EXPECT_EQ(scheduler.Wait(root), 0);
            EXPECT_EQ(leaves.load(), 1);
            int32_t workers = 0;  // thirteen jobs at once: more than the groups' own workers
            for (int32_t g = 0; g < groups; ++g)
                workers += scheduler.GetGroup(g)->GetWorkerCount();
            EXPECT_GT(workers, groups * scheduler.GetWorkersPerGroup());
        }
        { // Parents queued before their children, each waiting for its own child (a child
          // found by the parent's Wait without passing the worker).
            std::atomic<int> leaves{0};
            std::vector<JobHandleBase> parents;
            for (int i = 0; i < 10; ++i) {
                parents.push_back(SubmitFunction(scheduler, [&](JobWorker*) {
                    JobHandleBase child = SubmitFunction(scheduler, [&](JobWorker*) { ++leaves; });
                    EXPECT_EQ(scheduler.Wait(child), 0);
                }));
            }
            for (const JobHandleBase& parent : parents)
                EXPECT_EQ(scheduler.Wait(parent), 0);
            EXPECT_EQ(leaves.load(), 10);
        }
    }
}

TEST_F(JobWaitTest, WaitReturnsTheLargestResult) {
    JobScheduler scheduler(2);
    { // An empty handle: 0 at once.
        EXPECT_EQ(scheduler.Wait(JobHandleBase()), 0);
    }
    const int32_t results[] = {0, 2, 1, 0};
    for (bool fromJob : {false, true}) {
        SCOPED_TRACE(fromJob);
        JobHandleBase handles[4];
        for (int i = 0; i < 4; ++i)
            handles[i] = SubmitFunction(scheduler, nullptr, i % 3, 0, results[i]);
        JobHandleBase all;
        ASSERT_TRUE(JobHandleBase::Combine(handles, 4, &all));
        std::atomic<int32_t> seen{-5};
        if (fromJob)
            scheduler.Wait(SubmitFunction(scheduler, [&](JobWorker* worker) { seen = scheduler.Wait(all, worker); }));
        else
            seen = scheduler.Wait(all);
        EXPECT_EQ(seen.load(), 2);
        EXPECT_TRUE(all.IsComplete());
        EXPECT_EQ(all.GetPriority(), 2);
    }
}

TEST_F(JobWaitTest, WaitForManyJobsInChunks) {
    JobScheduler scheduler(2);
    for (bool fromJob : {false, true}) {
        SCOPED_TRACE(fromJob);
        std::atomic<int> count{0};
        Gate gate;
        std::vector<JobHandleBase> handles;
        for (int i = 0; i < 300; ++i) {
            handles.push_back(SubmitFunction(scheduler, [&, i](JobWorker*) {
                if (i == 150)
                    gate.Pass();  // one job in a middle chunk stays pending while the wait links
                ++count;
            }, 1, 0, i == 299 ? 3 : 0));
        }
        JobHandleBase all;
        ASSERT_TRUE(JobHandleBase::Combine(handles.data(), uint32_t(handles.size()), &all));
        std::atomic<int32_t> seen{-5};
        std::thread opener([&] {
            gate.WaitForArrivals(1);
            SleepMilliseconds(5);
            gate.Open();
        });
        if (fromJob)
            scheduler.Wait(SubmitFunction(scheduler, [&](JobWorker* worker) { seen = scheduler.Wait(all, worker); }, 0));
        else
            seen = scheduler.Wait(all);
        opener.join();
        EXPECT_EQ(seen.load(), 3);
        EXPECT_EQ(count.load(), 300);
    }
}

TEST_F(JobWaitTest, RunNowRunsOnTheCallerOrWaits) {
    JobScheduler scheduler(1);
    { // From another thread with room in the lane: on the caller.
        std::thread::id ranOn;
        EXPECT_EQ(scheduler.RunNow(new FunctionJob([&](JobWorker* worker) {
            EXPECT_EQ(worker, nullptr);
            ranOn = std::this_thread::get_id();
        }, 0, 0, 2)), 2);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(scheduler.GetLaneRunning(0), 0);
    }
    { // The lane is full: the job is queued and the caller waits for a worker to run it.
        Gate gate;
        JobHandleBase blocker = SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); }, 0);
        ASSERT_TRUE(gate.WaitForArrivals(1));
        std::thread opener([&] {
            WaitUntil([&] { return scheduler.GetQueuedCount() == 1; });
            gate.Open();
        });
        std::thread::id ranOn;
        EXPECT_EQ(scheduler.RunNow(new FunctionJob([&](JobWorker*) { ranOn = std::this_thread::get_id(); }, 0)), 0);
        opener.join();
        EXPECT_NE(ranOn, std::this_thread::get_id());
    }
    { // From a job: the worker gives up its lane, so the job runs although the lane is full.
        std::atomic<int32_t> inner{-5};
        scheduler.Wait(SubmitFunction(scheduler, [&](JobWorker*) {
            inner = scheduler.RunNow(new FunctionJob(nullptr, 1, 0, 3));
        }));
        EXPECT_EQ(inner.load(), 3);
    }
    { // A static job on the caller's stack.
        FunctionJob onStack(nullptr, 1, eJobFlag_Static, 0);
        EXPECT_EQ(scheduler.RunNow(&onStack), 0);
        EXPECT_TRUE(onStack.IsComplete());
    }
}

TEST_F(JobWaitTest, DeviceJobsRunOnlyOnTheRenderingThread) {
    JobScheduler::SetRenderingThreadQuery(&NeverRendering);
    JobScheduler scheduler(2);
    std::thread::id deviceRanOn;
    JobHandleBase device = SubmitFunction(scheduler, [&](JobWorker* worker) {
        EXPECT_EQ(worker, nullptr);
        deviceRanOn = std::this_thread::get_id();
    }, 1, eJobFlag_Device);
    EXPECT_EQ(scheduler.Wait(SubmitFunction(scheduler, nullptr)), 0);  // workers carry on
    EXPECT_FALSE(device.IsComplete());
    EXPECT_EQ(scheduler.GetQueuedCount(), 1);
    EXPECT_TRUE(scheduler.RunDeviceJobs(0, -1));  // the render thread's pass
    EXPECT_TRUE(device.IsComplete());
    EXPECT_EQ(deviceRanOn, std::this_thread::get_id());
    EXPECT_TRUE(scheduler.RunDeviceJobs(0, -1));  // nothing left
}

TEST_F(JobWaitTest, RunDeviceJobsHonoursCountAndMinimumPriority) {
    JobScheduler scheduler(1);
    RunOrder order;
    std::vector<JobHandleBase> handles;
    for (int32_t priority : {1, 5, 3, 7})
        handles.push_back(SubmitFunction(scheduler, [&order, priority](JobWorker*) { order.Add(priority); }, 1,
                                         eJobFlag_Device, 0, JobPriority::Now(priority)));
    EXPECT_TRUE(scheduler.RunDeviceJobs(0, 4));   // 7 and 5; then 3 is below the minimum
    EXPECT_FALSE(scheduler.RunDeviceJobs(1, -1));  // one job: stopped by the count
    EXPECT_EQ(order.Get(), (std::vector<int>{7, 5, 3}));
    EXPECT_FALSE(scheduler.RunDeviceJobs(1, -1));
    EXPECT_TRUE(scheduler.RunDeviceJobs(1, -1));
    EXPECT_EQ(order.Get(), (std::vector<int>{7, 5, 3, 1}));
}

TEST_F(JobWaitTest, RenderingThreadRunsDeviceJobsWhileItWaits) {
    JobScheduler scheduler(2);
    JobScheduler::SetRenderingThreadQuery(&AlwaysRendering);
    std::thread::id deviceRanOn;
    JobHandleBase device = SubmitFunction(scheduler, [&](JobWorker*) { deviceRanOn = std::this_thread::get_id(); }, 1,
                                          eJobFlag_Device);
    JobHandleBase after = scheduler.SubmitGenericJobAfter(device, [](void*) {}, nullptr);
    EXPECT_NE(after.GetJob(0)->GetFlags() & eJobFlag_DependsOnDevice, 0u);
    EXPECT_EQ(scheduler.Wait(after), 0);  // would never end if the waiter did not run the device job
    EXPECT_EQ(deviceRanOn, std::this_thread::get_id());
    { // A device job run through RunNow waits for the rendering thread: the caller itself.
        std::thread::id ranOn;
        EXPECT_EQ(scheduler.RunNow(new FunctionJob([&](JobWorker*) { ranOn = std::this_thread::get_id(); }, 1,
                                                   eJobFlag_Device)), 0);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
}

TEST_F(JobWaitTest, DeviceJobLimitLetsWorkersRunThem) {
    JobScheduler::SetRenderingThreadQuery(&NeverRendering);
    JobScheduler scheduler(2);
    std::atomic<bool> onWorker{false};
    JobHandleBase device = SubmitFunction(scheduler, [&](JobWorker* worker) { onWorker = worker != nullptr; }, 1,
                                          eJobFlag_Device);
    EXPECT_EQ(scheduler.GetQueuedCount(), 1);
    scheduler.SetDeviceJobLimit(0);  // raised to 1; the queued job starts now
    EXPECT_EQ(scheduler.GetDeviceJobLimit(), 1);
    EXPECT_EQ(scheduler.Wait(device), 0);
    EXPECT_TRUE(onWorker.load());
    scheduler.SetDeviceJobLimit(100);  // at most the group count
    EXPECT_EQ(scheduler.GetDeviceJobLimit(), 2);
    Concurrency running;
    std::vector<JobHandleBase> handles;
    for (int i = 0; i < 40; ++i) {
        handles.push_back(SubmitFunction(scheduler, [&](JobWorker*) {
            running.Enter();
            YieldThread();
            running.Leave();
        }, 1, eJobFlag_Device));
    }
    for (const JobHandleBase& handle : handles)
        EXPECT_EQ(scheduler.Wait(handle), 0);
    EXPECT_LE(running.GetMost(), 2);
}

TEST_F(JobWaitTest, ManyThreadsSubmitAndWaitAtOnce) {
    JobScheduler scheduler(2);
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                JobHandleBase handles[8];
                for (int i = 0; i < 8; ++i)
                    handles[i] = SubmitFunction(scheduler, [&](JobWorker*) { ++count; }, (t + i) % 3);
                JobHandleBase all;
                ASSERT_TRUE(JobHandleBase::Combine(handles, 8, &all));
                JobHandleBase joined = scheduler.SubmitGenericJobAfter(all, [](void* user) {
                    ++*static_cast<std::atomic<int>*>(user);
                }, &count);
                EXPECT_EQ(scheduler.Wait(round % 2 == 0 ? joined : all), 0);
                scheduler.Wait(joined);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(count.load(), 4 * 50 * 9);
}

TEST_F(JobWaitTest, ThreadsWaitWithoutAnEventPool) {
    // Without a pool each waiting thread sleeps on its own wake-up; many short waits from
    // several threads at once must all return, with more than one chunk of jobs per wait.
    EventPool::Destroy();
    {
        JobScheduler scheduler(1);
        std::atomic<int> count{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round) {
                    std::vector<JobHandleBase> handles;
                    for (int i = 0; i < 80; ++i)
                        handles.push_back(SubmitFunction(scheduler, [&](JobWorker*) { ++count; }, (t + i) % 3));
                    JobHandleBase all;
                    ASSERT_TRUE(JobHandleBase::Combine(handles.data(), uint32_t(handles.size()), &all));
                    EXPECT_EQ(scheduler.Wait(all), 0);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(count.load(), 4 * 20 * 80);
    }
    EventPool::Create();
}

}  // namespace job_wait_test
