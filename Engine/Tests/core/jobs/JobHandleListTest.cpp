// The jobs a frame collects and waits for together: empty handles are not kept, the wait
// returns the largest result once every job has run, and the list is empty afterwards.
#include <gtest/gtest.h>

#include <atomic>

#include "core/jobs/JobHandleList.h"
#include "core/jobs/JobScheduler.h"
#include "support/engine/JobTestSupport.h"

namespace job_handle_list_test {

using JobHandleListTest = JobTest;

TEST_F(JobHandleListTest, WaitsForEveryJobAndKeepsTheLargestResult) {
    ASSERT_TRUE(JobScheduler::Initialize(1));
    JobScheduler& scheduler = *JobScheduler::Get();
    Gate gate;
    std::atomic<int> ran{0};
    JobHandleList jobs;
    jobs.Add(JobHandleBase());  // nothing to wait for
    EXPECT_TRUE(jobs.IsEmpty());
    EXPECT_EQ(jobs.WaitAll(), 0);
    const int32_t results[] = {0, 3, 1};
    for (int32_t result : results)
        jobs.Add(scheduler.Submit(new FunctionJob([&](JobWorker*) {
            gate.Pass();
            ++ran;
        }, 1, 0, result)));
    EXPECT_EQ(jobs.GetCount(), 3);
    gate.Open();
    EXPECT_EQ(jobs.WaitAll(), 3);
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(jobs.IsEmpty());
    JobScheduler::Shutdown();
}

}  // namespace job_handle_list_test
