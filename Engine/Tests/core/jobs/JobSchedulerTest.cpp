// The scheduler's topology, order, lanes and their limits, limited jobs, priority raises,
// pauses, continuations and worker threads that could not be created.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"

namespace job_scheduler_test {

namespace {

using JobSchedulerTest = JobTest;

JobHandleBase SubmitFunction(JobScheduler& scheduler, std::function<void(JobWorker*)> body, int32_t lane = 1,
                             uint32_t flags = 0, int32_t result = 0, const JobPriority& priority = JobPriority::Now()) {
    return scheduler.Submit(new FunctionJob(std::move(body), lane, flags, result, priority));
}

// Holds the lane's place(s) with gated jobs until the gate opens.
std::vector<JobHandleBase> BlockLane(JobScheduler& scheduler, Gate& gate, int32_t lane, int count) {
    std::vector<JobHandleBase> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(SubmitFunction(scheduler, [&gate](JobWorker*) { gate.Pass(); }, lane));
    EXPECT_TRUE(gate.WaitForArrivals(count));
    return handles;
}

// Fails the creation of every thread whose name is in the list below.
std::vector<std::string> gRefusedThreads;
Thread* RefusingFactory(const ThreadParams& params) {
    for (const std::string& name : gRefusedThreads) {
        if (name == params.mName.c_str())
            return nullptr;
    }
    return Thread::Create(params);
}

}  // namespace

TEST_F(JobSchedulerTest, GroupsWorkersLanesAndClasses) {
    struct Case {
        int32_t mGroups;
        int32_t mWorkersPerGroup;
        int32_t mLimits[3];
        int32_t mClasses[3];
    };
    const Case cases[] = {
        {1, 5, {1, 1, 1}, {0, 1, 2}},  // one processor: each lane a class of its own
        {2, 4, {1, 2, 1}, {0, 1, 0}},  // lanes 0 and 2 share a class
        {3, 4, {1, 3, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mGroups);
        JobScheduler scheduler(c.mGroups);
        EXPECT_EQ(scheduler.GetGroupCount(), c.mGroups);
        EXPECT_EQ(scheduler.GetWorkersPerGroup(), c.mWorkersPerGroup);
        EXPECT_EQ(scheduler.GetWorkerThreadCount(), c.mGroups * c.mWorkersPerGroup);
        EXPECT_EQ(scheduler.GetLimitedJobLimit(), 2 * c.mGroups);
        EXPECT_EQ(scheduler.GetDeviceJobLimit(), 0);
        for (int32_t lane = 0; lane < 3; ++lane) {
            EXPECT_EQ(scheduler.GetLaneLimit(lane), c.mLimits[lane]);
            EXPECT_EQ(scheduler.GetLaneClass(lane), c.mClasses[lane]);
        }
        { // Lanes out of range.
            EXPECT_EQ(scheduler.GetLaneLimit(3), 0);
            EXPECT_EQ(scheduler.GetLaneClass(-1), -1);
        }
        const Thread* last = scheduler.GetGroup(c.mGroups - 1)->GetWorker(c.mWorkersPerGroup - 1)->GetThread();
        ASSERT_NE(last, nullptr);
        const std::string expected = "JobSched" + std::to_string(c.mGroups - 1) + char('a' + c.mWorkersPerGroup - 1);
        EXPECT_EQ(last->GetParams().mName.c_str(), expected);
        EXPECT_EQ(last->GetParams().mRole, eThreadRole_Other);
        EXPECT_EQ(last->GetParams().mStackSize, 262144u);
        EXPECT_EQ(last->GetParams().mScratchSize, 405504u);
        EXPECT_EQ(last->GetParams().mPriorityHint, 2);
        EXPECT_EQ(last->GetParams().mProcessorHint, c.mGroups - 1);
    }
    JobScheduler automatic;  // one group per logical processor
    EXPECT_GE(automatic.GetGroupCount(), 1);
}

TEST_F(JobSchedulerTest, GlobalSchedulerLifecycle) {
    EXPECT_EQ(JobScheduler::Get(), nullptr);
    ASSERT_TRUE(JobScheduler::Initialize(1));
    JobScheduler* scheduler = JobScheduler::Get();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_TRUE(JobScheduler::Initialize(2));  // already there: kept
    EXPECT_EQ(JobScheduler::Get(), scheduler);
    EXPECT_EQ(scheduler->GetGroupCount(), 1);
    std::atomic<bool> ran{false};
    EXPECT_EQ(scheduler->Wait(scheduler->SubmitGenericJob([](void* user) { *static_cast<std::atomic<bool>*>(user) = true; },
                                                          &ran)),
              0);
    EXPECT_TRUE(ran);
    JobScheduler::Shutdown();
    EXPECT_EQ(JobScheduler::Get(), nullptr);
    JobScheduler::Shutdown();  // nothing left: nothing happens
}

TEST_F(JobSchedulerTest, QueuedJobsRunByPriorityDeadlineAndSequence) {
    JobScheduler scheduler(1);  // lane 1 runs one job at a time
    Gate gate;
    const std::vector<JobHandleBase> blockers = BlockLane(scheduler, gate, 1, 1);
    struct Case {
        int mId;
        JobPriority mPriority;
    };
    const Case cases[] = {
        {0, {0, 5.0f, 10}}, {1, {2, 9.0f, 11}}, {2, {0, 1.0f, 12}}, {3, {0, 1.0f, 9}},
        {4, {-1, 0.0f, 1}}, {5, {2, 9.0f, 3}},  {6, {0, 5.0f, 2}},
    };
    RunOrder order;
    std::vector<JobHandleBase> handles;
    for (const Case& c : cases)
        handles.push_back(SubmitFunction(scheduler, [&order, id = c.mId](JobWorker*) { order.Add(id); }, 1, 0, 0, c.mPriority));
    EXPECT_EQ(scheduler.GetQueuedCount(), 7);
    gate.Open();
    for (const JobHandleBase& handle : handles)
        scheduler.Wait(handle);
    EXPECT_EQ(order.Get(), (std::vector<int>{5, 1, 3, 2, 6, 0, 4}));
}

TEST_F(JobSchedulerTest, LanesNeverExceedTheirLimits) {
    for (int32_t groups : {1, 2}) {
        SCOPED_TRACE(groups);
        JobScheduler scheduler(groups);
        Concurrency lanes[3];
        Concurrency classZeroInGroup[2];  // lanes 0 and 2 of one group (two or more groups)
        std::vector<JobHandleBase> handles;
        for (int i = 0; i < 120; ++i) {
            const int32_t lane = i % 3;
            handles.push_back(SubmitFunction(scheduler, [&, lane, groups](JobWorker* worker) {
                const bool sharedClass = groups > 1 && lane != 1;
                Concurrency& group = classZeroInGroup[worker->GetGroup()->GetIndex() % 2];
                lanes[lane].Enter();
                if (sharedClass)
                    group.Enter();
                for (int spin = 0; spin < 200; ++spin)
                    YieldThread();
                if (sharedClass)
                    group.Leave();
                lanes[lane].Leave();
            }, lane));
        }
        for (const JobHandleBase& handle : handles)
            EXPECT_EQ(scheduler.Wait(handle), 0);
        EXPECT_EQ(lanes[0].GetMost(), 1);
        EXPECT_LE(lanes[1].GetMost(), groups);
        EXPECT_EQ(lanes[2].GetMost(), 1);
        EXPECT_LE(classZeroInGroup[0].GetMost(), 1);
        EXPECT_LE(classZeroInGroup[1].GetMost(), 1);
        // A worker gives its place back just after the job completes.
        for (int32_t lane = 0; lane < 3; ++lane)
            EXPECT_TRUE(WaitUntil([&] { return scheduler.GetLaneRunning(lane) == 0; }));
    }
}

TEST_F(JobSchedulerTest, LanesRunSideBySideUpToTheirLimits) {
    { // One group: one job of each lane at once, all in the one group.
        JobScheduler scheduler(1);
        Gate gate;
        std::atomic<int> groupOfLane[3] = {-1, -1, -1};
        std::vector<JobHandleBase> handles;
        for (int32_t lane = 0; lane < 3; ++lane) {
            handles.push_back(SubmitFunction(scheduler, [&, lane](JobWorker* worker) {
                groupOfLane[lane] = worker->GetGroup()->GetIndex();
                gate.Pass();
            }, lane));
        }
        EXPECT_TRUE(gate.WaitForArrivals(3));
        gate.Open();
        for (const JobHandleBase& handle : handles)
            scheduler.Wait(handle);
        EXPECT_EQ(groupOfLane[0], 0);
        EXPECT_EQ(groupOfLane[2], 0);
    }
    { // Two groups: lane 1 runs two at once; lanes 0 and 2 run at once in different groups.
        JobScheduler scheduler(2);
        Gate gate;
        std::atomic<int> groupOfLane[3] = {-1, -1, -1};
        std::vector<JobHandleBase> handles;
        for (int32_t lane : {0, 2, 1, 1}) {
            handles.push_back(SubmitFunction(scheduler, [&, lane](JobWorker* worker) {
                groupOfLane[lane] = worker->GetGroup()->GetIndex();
                gate.Pass();
            }, lane));
        }
        EXPECT_TRUE(gate.WaitForArrivals(4));
        EXPECT_EQ(scheduler.GetLaneRunning(1), 2);
        gate.Open();
        for (const JobHandleBase& handle : handles)
            scheduler.Wait(handle);
        EXPECT_NE(groupOfLane[0], groupOfLane[2]);
    }
}

// A worker stuck in its job does not hold the end: EndWorkers gives up at its limit with a
// line naming what was abandoned, and once the job ends the scheduler ends as usual.
TEST_F(JobSchedulerTest, EndingWorkersHasALimit) {
    auto scheduler = std::make_unique<JobScheduler>(1);
    Gate gate;
    JobHandleBase stuck = SubmitFunction(*scheduler, [&gate](JobWorker*) { gate.Pass(); });
    ASSERT_TRUE(gate.WaitForArrivals(1));
    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(scheduler->EndWorkers(200));
    // Its 200 ms, plus a margin for a loaded machine: the job itself never ends by then.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200) + std::chrono::seconds(10));
    EXPECT_TRUE(console.Contains("Jobs: 1 job scheduler worker did not end within 200 ms; abandoned with the scheduler"));
    gate.Open();
    EXPECT_TRUE(scheduler->EndWorkers(5000));
    EXPECT_EQ(scheduler->Wait(stuck), 0);
    scheduler.reset();
}

TEST_F(JobSchedulerTest, LimitedJobsRespectTheirLimit) {
    JobScheduler scheduler(1);  // at most two limited jobs, in lane 1
    Gate gate;
    // Blockers in lanes 0 and 2 for the limited jobs to wait on, so they give up lane 1.
    JobHandleBase blockers[2] = {SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); }, 0),
                                 SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); }, 2)};
    ASSERT_TRUE(gate.WaitForArrivals(2));
    std::atomic<int> started{0};
    std::vector<JobHandleBase> limited;
    for (int i = 0; i < 3; ++i) {
        limited.push_back(SubmitFunction(scheduler, [&, i](JobWorker* worker) {
            ++started;
            scheduler.Wait(blockers[i % 2], worker);
        }, 0, eJobFlag_Limited));  // the lane given is ignored: limited jobs run in lane 1
    }
    ASSERT_TRUE(WaitUntil([&] { return started.load() == 2; }));
    // Two limited jobs wait; lane 1 is free, but only for a job that is not limited.
    EXPECT_EQ(scheduler.Wait(SubmitFunction(scheduler, nullptr, 1)), 0);
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(scheduler.GetQueuedCount(), 1);
    gate.Open();
    for (const JobHandleBase& handle : limited)
        EXPECT_EQ(scheduler.Wait(handle), 0);
    EXPECT_EQ(started.load(), 3);
}

TEST_F(JobSchedulerTest, RaisedPriorityIsTakenNext) {
    JobScheduler scheduler(1);
    Gate gate;
    const std::vector<JobHandleBase> blockers = BlockLane(scheduler, gate, 1, 1);
    RunOrder order;
    std::vector<JobHandleBase> handles;
    for (int id = 0; id < 4; ++id)
        handles.push_back(SubmitFunction(scheduler, [&order, id](JobWorker*) { order.Add(id); }));
    // Job 9 waits for job 3 and stores the dependency, so a raise of 9 reaches 3.
    JobHandleBase dependant = scheduler.SubmitJobAfter(new FunctionJob([&order](JobWorker*) { order.Add(9); }),
                                                       handles[3], true);
    scheduler.RaisePriority(handles[2], 5, 0.0f);
    scheduler.RaisePriority(dependant, 3, 0.0f);
    EXPECT_EQ(handles[3].GetJob(0)->GetPriority().mPriority, 3);
    EXPECT_EQ(dependant.GetJob(0)->GetPriority().mPriority, 3);
    scheduler.RaisePriority(handles[2], 1, 100.0f);  // never lowers
    EXPECT_EQ(handles[2].GetJob(0)->GetPriority().mPriority, 5);
    EXPECT_EQ(handles[2].GetJob(0)->GetPriority().mDeadline, 0.0f);
    { // Static and completed jobs are left alone.
        scheduler.RaisePriority(JobScheduler::GetCompletedJob(0), 7, 0.0f);
        EXPECT_EQ(JobScheduler::GetCompletedJob(0).GetJob(0)->GetPriority().mPriority, 0);
    }
    gate.Open();
    scheduler.Wait(dependant);
    for (const JobHandleBase& handle : handles)
        scheduler.Wait(handle);
    EXPECT_EQ(order.Get(), (std::vector<int>{2, 3, 9, 0, 1}));
}

TEST_F(JobSchedulerTest, PausedLaneRunsNothingUntilTheLastResume) {
    for (int32_t groups : {1, 2}) {
        SCOPED_TRACE(groups);
        JobScheduler scheduler(groups);
        for (int32_t lane : {0, 1}) {
            SCOPED_TRACE(lane);
            scheduler.PauseLane(lane);
            scheduler.PauseLane(lane);  // nested
            EXPECT_EQ(scheduler.GetLaneRunning(lane), scheduler.GetLaneLimit(lane));  // every place held
            std::atomic<bool> ran{false};
            JobHandleBase handle = SubmitFunction(scheduler, [&](JobWorker*) { ran = true; }, lane);
            EXPECT_EQ(scheduler.Wait(SubmitFunction(scheduler, nullptr, lane == 0 ? 2 : 0)), 0);  // others run
            scheduler.ResumeLane(lane);
            SleepMilliseconds(20);  // time enough for a wrongly released job to start
            EXPECT_FALSE(ran.load());
            scheduler.ResumeLane(lane);
            EXPECT_EQ(scheduler.Wait(handle), 0);
            EXPECT_TRUE(ran.load());
            scheduler.ResumeLane(lane);  // not paused: nothing happens
        }
        { // Lanes out of range are ignored.
            scheduler.PauseLane(3);
            scheduler.ResumeLane(-1);
        }
    }
}

TEST_F(JobSchedulerTest, ContinuationsRunOnTheSameThreadAfterCompletion) {
    JobScheduler scheduler(2);
    struct Shared {
        std::atomic<int> mRuns{0};
        std::thread::id mFirstThread;
        std::thread::id mSecondThread;
        Job* mpFirst = nullptr;
        bool mbFirstCompleteBeforeSecond = false;
        std::atomic<bool> mbSecondDestroyed{false};
    } shared;
    class Second final : public Job {
    public:
        explicit Second(Shared& shared) : mShared(shared) {}
        ~Second() override { mShared.mbSecondDestroyed = true; }
        Job* Execute(JobWorker*) override {
            mShared.mSecondThread = std::this_thread::get_id();
            mShared.mbFirstCompleteBeforeSecond = mShared.mpFirst->IsComplete();
            SetResult(0);
            return nullptr;
        }
        Shared& mShared;
    };
    class First final : public Job {
    public:
        explicit First(Shared& shared) : mShared(shared) {}
        Job* Execute(JobWorker*) override {
            if (++mShared.mRuns < 3)
                return this;  // not finished: run again at once
            mShared.mFirstThread = std::this_thread::get_id();
            SetResult(0);
            return new Second(mShared);  // its first reference passes to the scheduler
        }
        Shared& mShared;
    };
    First* first = new First(shared);
    shared.mpFirst = first;
    JobHandleBase handle = scheduler.Submit(first);
    EXPECT_EQ(scheduler.Wait(handle), 0);
    // Nothing holds the continuation: it goes once it has run.
    ASSERT_TRUE(WaitUntil([&] { return shared.mbSecondDestroyed.load(); }));
    EXPECT_EQ(shared.mRuns.load(), 3);
    EXPECT_EQ(shared.mFirstThread, shared.mSecondThread);
    EXPECT_TRUE(shared.mbFirstCompleteBeforeSecond);
}

// Workers are started by a thread of the scheduler's own: jobs submitted at once still run,
// and a scheduler ended while its workers are still being started ends cleanly.
TEST_F(JobSchedulerTest, JobsSubmittedWhileWorkersStartRun) {
    for (int round = 0; round < 8; ++round)
        JobScheduler ended(2);
    JobScheduler scheduler(2);
    std::atomic<int> count{0};
    std::vector<JobHandleBase> handles;
    for (int i = 0; i < 50; ++i)
        handles.push_back(SubmitFunction(scheduler, [&](JobWorker*) { ++count; }, i % 3));
    for (const JobHandleBase& handle : handles)
        EXPECT_EQ(scheduler.Wait(handle), 0);
    EXPECT_EQ(count.load(), 50);
    // Spares may have been started for jobs that came before the first set: never fewer.
    EXPECT_GE(scheduler.GetWorkerThreadCount(), 2 * scheduler.GetWorkersPerGroup());
}

TEST_F(JobSchedulerTest, WorkersWithoutThreadsGetNoJobs) {
    { // One worker of five refused: the other four do all the work.
        gRefusedThreads = {"JobSched0b"};
        JobScheduler scheduler(1, &RefusingFactory);
        EXPECT_EQ(scheduler.GetWorkerThreadCount(), 4);
        EXPECT_EQ(scheduler.GetGroup(0)->GetWorker(1)->GetThread(), nullptr);
        std::atomic<int> count{0};
        std::vector<JobHandleBase> handles;
        for (int i = 0; i < 200; ++i)
            handles.push_back(SubmitFunction(scheduler, [&](JobWorker* worker) {
                EXPECT_NE(worker->GetIndex(), 1);
                ++count;
            }, i % 3));
        for (const JobHandleBase& handle : handles)
            scheduler.Wait(handle);
        EXPECT_EQ(count.load(), 200);
    }
    { // No thread at all: jobs stay queued; running on the caller still works; what is still
      // queued at destruction fails without running.
        gRefusedThreads = {"JobSched0a", "JobSched0b", "JobSched0c", "JobSched0d", "JobSched0e", "JobSched0f"};
        JobHandleBase queued;
        std::atomic<bool> ran{false};
        {
            JobScheduler scheduler(1, &RefusingFactory);
            EXPECT_EQ(scheduler.GetWorkerThreadCount(), 0);
            queued = SubmitFunction(scheduler, [&](JobWorker*) { ran = true; }, 0);
            EXPECT_EQ(scheduler.GetQueuedCount(), 1);
            std::thread::id ranOn;
            EXPECT_EQ(scheduler.RunNow(new FunctionJob([&](JobWorker*) { ranOn = std::this_thread::get_id(); }, 1, 0, 2)), 2);
            EXPECT_EQ(ranOn, std::this_thread::get_id());
        }
        EXPECT_TRUE(queued.IsComplete());
        EXPECT_EQ(queued.GetPriority(), Job::kResultFailed);
        EXPECT_FALSE(ran.load());
    }
    gRefusedThreads.clear();
}

TEST_F(JobSchedulerTest, BadJobsFailWithoutRunning) {
    JobScheduler scheduler(1);
    std::atomic<bool> ran{false};
    { // A lane out of range, submitted, run at once or after other jobs.
        ConsoleCapture console;
        JobHandleBase handles[3] = {
            SubmitFunction(scheduler, [&](JobWorker*) { ran = true; }, 3),
            JobHandleBase(),
            scheduler.SubmitJobAfter(new FunctionJob([&](JobWorker*) { ran = true; }, -1), JobHandleBase(), false)};
        EXPECT_EQ(scheduler.RunNow(new FunctionJob([&](JobWorker*) { ran = true; }, 7)), Job::kResultFailed);
        for (const JobHandleBase& handle : handles)
            EXPECT_EQ(handle.GetPriority(), handle.IsEmpty() ? 0 : Job::kResultFailed);
        EXPECT_EQ(console.CountContaining("fails without running (lanes are 0, 1 and 2)"), 3);
    }
    { // No job.
        ConsoleCapture console;
        EXPECT_TRUE(scheduler.Submit(nullptr).IsEmpty());
        EXPECT_EQ(scheduler.RunNow(nullptr), Job::kResultFailed);
        scheduler.CompleteFailed(nullptr);
        EXPECT_EQ(console.CountContaining("Job scheduler: no job"), 3);
    }
    EXPECT_FALSE(ran.load());
}

TEST_F(JobSchedulerTest, CompleteFailedTakesAQueuedJobOut) {
    JobScheduler scheduler(1);
    Gate gate;
    const std::vector<JobHandleBase> blockers = BlockLane(scheduler, gate, 0, 1);
    std::atomic<bool> ran{false};
    JobHandleBase handle = SubmitFunction(scheduler, [&](JobWorker*) { ran = true; }, 0);
    EXPECT_EQ(scheduler.GetQueuedCount(), 1);
    scheduler.CompleteFailed(handle.GetJob(0));
    EXPECT_EQ(scheduler.GetQueuedCount(), 0);
    EXPECT_TRUE(handle.IsComplete());
    EXPECT_EQ(scheduler.Wait(handle), Job::kResultFailed);
    gate.Open();
    scheduler.Wait(blockers[0]);
    EXPECT_FALSE(ran.load());
}

}  // namespace job_scheduler_test
