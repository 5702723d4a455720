// Trigger jobs hold a batch back until fired, or drop it whole when cancelled; the frame's job
// group runs its callbacks after every counted job, on the thread that finishes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/jobs/FrameJobGroup.h"
#include "core/jobs/JobScheduler.h"
#include "core/jobs/JobTrigger.h"
#include "core/memory/LinearHeap.h"
#include "support/engine/JobTestSupport.h"

namespace {

using JobTriggerTest = JobTest;

struct ParkedWork {
    std::atomic<int> mRuns{0};
    JobCompletionCounter* mpCounter = nullptr;
};

void RunParked(void* user) {
    ParkedWork* work = static_cast<ParkedWork*>(user);
    work->mRuns.fetch_add(1);
    if (work->mpCounter != nullptr)
        work->mpCounter->Complete(true);
}

std::vector<JobHandleBase> ParkJobs(JobScheduler& scheduler, const JobHandleBase& trigger, ParkedWork& work, int count) {
    std::vector<JobHandleBase> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(scheduler.SubmitGenericJobAfterUnlessFailed(trigger, &RunParked, &work, 1, JobPriority::Now(1)));
    return handles;
}

}  // namespace

TEST_F(JobTriggerTest, FiredOrCancelledTriggerReleasesItsBatch) {
    JobScheduler scheduler(2);
    struct Case {
        bool fire;
        int expectedRuns;
        int32_t expectedResult;
    };
    for (const Case& c : {Case{true, 3, 0}, Case{false, 0, 1}}) {
        SCOPED_TRACE(c.fire ? "fired" : "cancelled");
        Job* trigger = nullptr;
        JobHandleBase handle = JobTrigger::Create(&scheduler, 0, &trigger);
        ASSERT_NE(trigger, nullptr);
        ParkedWork work;
        std::vector<JobHandleBase> parked = ParkJobs(scheduler, handle, work, 3);
        // Parked jobs never start on their own.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(work.mRuns.load(), 0);
        for (const JobHandleBase& h : parked)
            EXPECT_FALSE(h.IsComplete());
        if (c.fire)
            JobTrigger::Fire(&scheduler, trigger);
        else
            JobTrigger::ReleaseAndCancel(&scheduler, handle, trigger);
        EXPECT_EQ(trigger, nullptr);
        for (const JobHandleBase& h : parked)
            EXPECT_EQ(scheduler.Wait(h), c.expectedResult);
        EXPECT_EQ(work.mRuns.load(), c.expectedRuns);
        // The slot is empty now: firing or cancelling again does nothing.
        JobTrigger::Cancel(&scheduler, trigger);
        JobTrigger::Fire(&scheduler, trigger);
    }
}

TEST_F(JobTriggerTest, ManyBatchesReportToOneCounterFromEveryWorker) {
    JobScheduler scheduler(4);
    JobCompletionCounter counter;
    counter.Init();
    ParkedWork work;
    work.mpCounter = &counter;
    constexpr int kBatches = 16, kJobs = 24;
    for (int batch = 0; batch < kBatches; ++batch) {
        Job* trigger = nullptr;
        JobHandleBase handle = JobTrigger::Create(&scheduler, 0, &trigger);
        for (int i = 0; i < kJobs; ++i)
            counter.AddPending();
        ParkJobs(scheduler, handle, work, kJobs);
        JobTrigger::Fire(&scheduler, trigger);
    }
    EXPECT_TRUE(counter.Wait(5000));
    EXPECT_EQ(work.mRuns.load(), kBatches * kJobs);
    EXPECT_TRUE(counter.IsEventSet());
}

TEST_F(JobTriggerTest, FrameJobGroupRunsCallbacksAfterItsJobsInOrder) {
    JobScheduler scheduler(2);
    LinearHeap heap(4096);
    FrameJobGroup group;
    group.Init(&heap);
    struct State {
        FrameJobGroup* pGroup;
        std::vector<int> order;
        std::atomic<int> jobsDone{0};
        int jobsSeenByCallback = -1;
    } state{&group, {}, {}};
    struct Step {
        State* pState;
        int id;
    };
    static auto record = [](void* data) {
        Step* step = static_cast<Step*>(data);
        step->pState->order.push_back(step->id);
        if (step->pState->jobsSeenByCallback < 0)
            step->pState->jobsSeenByCallback = step->pState->jobsDone.load();
    };
    Step late{&state, 3};
    static Step* sLate = nullptr;
    sLate = &late;
    static auto addsAnother = [](void* data) {
        record(data);
        static_cast<Step*>(data)->pState->pGroup->AddCallback(+record, sLate);
    };
    Step first{&state, 1}, second{&state, 2};
    ASSERT_TRUE(group.AddCallback(+record, &first));
    ASSERT_TRUE(group.AddCallback(+addsAnother, &second));
    constexpr int kJobs = 8;
    std::vector<JobHandleBase> jobs;
    for (int i = 0; i < kJobs; ++i) {
        group.AddPending();
        jobs.push_back(scheduler.SubmitGenericJob(
            [](void* data) {
                State* s = static_cast<State*>(data);
                s->jobsDone.fetch_add(1);
                s->pGroup->GetCounter().Complete(true);
            },
            &state));
    }
    EXPECT_TRUE(group.Finish(5000));
    EXPECT_EQ(state.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state.jobsSeenByCallback, kJobs);
    EXPECT_EQ(group.GetCallbackCount(), 0);
    // A second Finish runs nothing again.
    EXPECT_TRUE(group.Finish(0));
    EXPECT_EQ(state.order.size(), 3u);
}
