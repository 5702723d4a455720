// JobCompletionCounter: counts up and down from several threads, failures, and the bounded
// wait for a job that never reports.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/jobs/JobCompletionCounter.h"

TEST(JobCompletionCounter, CountsFailuresAndBoundedWaits) {
    JobCompletionCounter counter;
    EXPECT_TRUE(counter.Wait(10));  // nothing pending
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        counter.AddPending();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&counter] { counter.Complete(true); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(counter.Wait(1000));
    EXPECT_EQ(counter.GetPending(), 0);

    counter.AddPending();
    counter.Complete(false);
    EXPECT_FALSE(counter.Wait(10));
    EXPECT_EQ(counter.GetFailures(), 1);

    // A job that never reports: the wait gives up.
    JobCompletionCounter stuck;
    stuck.AddPending();
    EXPECT_FALSE(stuck.Wait(20));
    EXPECT_EQ(stuck.GetPending(), 1);
    stuck.Complete(true);
}

// The event follows the count: reset while anything is pending, set again by the last report.
TEST(JobCompletionCounter, EventFollowsThePendingCount) {
    JobCompletionCounter counter;
    counter.Init();
    EXPECT_TRUE(counter.IsEventSet());
    EXPECT_TRUE(counter.Wait(0));  // never had a pending job: answers at once
    counter.AddPending();
    counter.AddPending();
    counter.Complete(true);
    EXPECT_FALSE(counter.IsEventSet());
    counter.Complete(true);
    EXPECT_TRUE(counter.IsEventSet());
    EXPECT_TRUE(counter.Wait(0));
    counter.AddPending();
    counter.Complete(false);
    EXPECT_TRUE(counter.IsEventSet());
    EXPECT_FALSE(counter.Wait(0));  // nothing pending, but a failure was reported
    counter.Init();
    EXPECT_TRUE(counter.Wait(0));
}
