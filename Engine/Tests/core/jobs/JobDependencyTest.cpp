// Jobs that wait for other jobs, calls made when jobs complete, and when jobs and their
// dependency handles are released.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "support/engine/JobTestSupport.h"

namespace {

using JobDependencyTest = JobTest;

// Submits a heap-allocated job that finishes with the given result. The body may be null for a job
// that does nothing. The returned handle is a reference, and dropping it at once does not stop the
// job from running.
JobHandleBase SubmitFunction(JobScheduler& scheduler, std::function<void(JobWorker*)> body, int32_t lane = 1,
                             uint32_t flags = 0, int32_t result = 0) {
    return scheduler.Submit(new FunctionJob(std::move(body), lane, flags, result));
}

// Joins the handles into one that stands for them all. The result holds its own references, so the
// temporaries in the braces may go at the end of the caller's expression.
JobHandleBase Combined(std::initializer_list<JobHandleBase> handles) {
    JobHandleBase all;
    EXPECT_TRUE(JobHandleBase::Combine(handles.begin(), uint32_t(handles.size()), &all));
    return all;
}

// The callback for the generic jobs: user must point to an atomic int, which the jobs may raise
// from worker threads.
void Count(void* user) {
    ++*static_cast<std::atomic<int>*>(user);
}

}  // namespace

TEST_F(JobDependencyTest, DependantRunsAfterEveryDependency) {
    JobScheduler scheduler(2);
    RunOrder order;
    Gate gate;
    JobHandleBase a = SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); order.Add(1); });
    // In another lane than the gated job, so it can finish while that one is held.
    JobHandleBase b = SubmitFunction(scheduler, [&](JobWorker*) { order.Add(2); }, 0);
    JobHandleBase after = scheduler.SubmitJobAfter(new FunctionJob([&](JobWorker*) { order.Add(3); }), Combined({a, b}),
                                                   false);
    // Depends on b twice, directly and through the job before it; a dependency reached by two
    // paths must not release the job early or run it twice.
    JobHandleBase diamond = scheduler.SubmitJobAfter(new FunctionJob([&](JobWorker*) { order.Add(4); }),
                                                     Combined({after, b}), false);
    ASSERT_TRUE(gate.WaitForArrivals(1));
    // One of the two dependencies is now complete and the other is held at the gate, so the
    // dependant must still be pending.
    EXPECT_EQ(scheduler.Wait(b), 0);
    EXPECT_FALSE(after.IsComplete());
    gate.Open();
    EXPECT_EQ(scheduler.Wait(diamond), 0);
    // b ran while a was held, then opening the gate let a, the dependant and the diamond follow in
    // turn.
    EXPECT_EQ(order.Get(), (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(after.GetJob(0)->GetFlags() & eJobFlag_KeepDependencies, 0u);
}

TEST_F(JobDependencyTest, NoOrCompletedDependenciesSubmitAtOnce) {
    JobScheduler scheduler(1);
    std::atomic<int> count{0};
    // An empty handle, one completed job, and a combined pair of completed jobs; each has the
    // result 0, so the form that skips after failures runs as well.
    const JobHandleBase cases[] = {JobHandleBase(), JobScheduler::GetCompletedJob(0),
                                   Combined({JobScheduler::GetCompletedJob(0), JobScheduler::GetCompletedJob(0)})};
    for (const JobHandleBase& dependencies : cases) {
        EXPECT_EQ(scheduler.Wait(scheduler.SubmitGenericJobAfter(dependencies, &Count, &count)), 0);
        EXPECT_EQ(scheduler.Wait(scheduler.SubmitGenericJobAfterUnlessFailed(dependencies, &Count, &count)), 0);
    }
    // Three cases with two submissions each.
    EXPECT_EQ(count.load(), 6);
}

TEST_F(JobDependencyTest, DependantOfAFailedJobIsSkipped) {
    JobScheduler scheduler(2);
    { // Completed dependencies, one failed: finished at once with result 1, never run.
        std::atomic<int> count{0};
        JobHandleBase skipped = scheduler.SubmitGenericJobAfterUnlessFailed(
            Combined({JobScheduler::GetCompletedJob(0), JobScheduler::GetCompletedJob(2)}), &Count, &count);
        // Checked without a Wait, because the skip is decided during the submission itself.
        EXPECT_TRUE(skipped.IsComplete());
        // GetPriority on a handle returns the largest result of its jobs. The dependency's own
        // result, 2, is not passed on: a skipped job reports the general failure value.
        EXPECT_EQ(skipped.GetPriority(), Job::kResultFailed);
        // The plain form runs regardless.
        EXPECT_EQ(scheduler.Wait(scheduler.SubmitGenericJobAfter(JobScheduler::GetCompletedJob(3), &Count, &count)), 0);
        EXPECT_EQ(count.load(), 1);
    }
    // Pending dependencies completing in turn. The failure may come first and a success
    // last: the dependant is still skipped, since it sees the largest result of them all.
    struct Case {
        int32_t mFirst;
        int32_t mLast;
        bool mbRuns;
    };
    // In the second case the job finishing last reports 0, so a dependant that looked at the final
    // completion alone would run by mistake. Taking the largest of 2 and 0 gives 2, and it is
    // skipped.
    for (const Case& c : {Case{0, 0, true}, Case{2, 0, false}, Case{0, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.mFirst << " then " << c.mLast);
        Gate firstGate, lastGate;
        // The two jobs use separate lanes, so both can be held at their gates at the same time.
        JobHandleBase first = SubmitFunction(scheduler, [&](JobWorker*) { firstGate.Pass(); }, 0, 0, c.mFirst);
        JobHandleBase last = SubmitFunction(scheduler, [&](JobWorker*) { lastGate.Pass(); }, 2, 0, c.mLast);
        std::atomic<int> count{0};
        JobHandleBase dependant = scheduler.SubmitGenericJobAfterUnlessFailed(Combined({first, last}), &Count, &count);
        // Depends on a job that may itself be skipped, to show that a skip counts as a failure for
        // the next in line.
        JobHandleBase chained = scheduler.SubmitGenericJobAfterUnlessFailed(dependant, &Count, &count);
        firstGate.Open();
        // Waiting here before the second gate opens fixes the order of the completions.
        scheduler.Wait(first);
        lastGate.Open();
        // The chained job cannot finish before the dependant, so after this wait both results are
        // final.
        EXPECT_EQ(scheduler.Wait(chained), c.mbRuns ? 0 : Job::kResultFailed);
        EXPECT_EQ(dependant.GetPriority(), c.mbRuns ? 0 : Job::kResultFailed);
        EXPECT_EQ(count.load(), c.mbRuns ? 2 : 0);  // a skipped job's dependants are skipped too
    }
}

TEST_F(JobDependencyTest, DependencyHandlesAreReleasedOrKept) {
    JobScheduler scheduler(2);
    // For each set of flags, mbStored tells whether the waiting job holds its dependency handle,
    // and mbKeptAfterCompletion whether it still does once it has run.
    struct Case {
        uint32_t mFlags;
        bool mbStored;
        bool mbKeptAfterCompletion;
    };
    const Case cases[] = {
        {0, false, false},
        {eJobFlag_KeepDependencies, true, false},
        {eJobFlag_KeepDependencies | eJobFlag_KeepDependencyHandle, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mFlags);
        // The counter is shared by all tests in the program, so only the difference from here on
        // counts.
        const int destroyedBefore = gFunctionJobsDestroyed.load();
        Gate gate;
        JobHandleBase dependency = SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); });
        std::atomic<int> count{0};
        JobHandleBase dependant = scheduler.SubmitGenericJobAfter(dependency, &Count, &count, 1, JobPriority::Now(), c.mFlags);
        // A plain pointer without a reference: it is valid as long as the dependant handle is
        // held.
        Job* job = dependant.GetJob(0);
        // The gate is still closed, so this sees the job while it waits. Without the keep flag it
        // waits for the dependency without storing a handle to it.
        EXPECT_EQ(job->GetDependencies().GetJobCount(), c.mbStored ? 1u : 0u);
        gate.Open();
        EXPECT_EQ(scheduler.Wait(dependant), 0);
        // Keeping the dependencies alone ends with the job's completion; the handle flag extends
        // it for as long as the job exists.
        EXPECT_EQ(job->GetDependencies().GetJobCount(), c.mbKeptAfterCompletion ? 1u : 0u);
        dependency.Reset();
        // The dependency goes with the last handle on it: ours, or the dependant's kept one.
        EXPECT_TRUE(WaitUntil([&] { return gFunctionJobsDestroyed.load() == destroyedBefore + (c.mbKeptAfterCompletion ? 0 : 1); }));
        // In the kept case this releases the dependency, taking the count from +0 to +1. In the
        // others it went earlier, and the count must stay at +1.
        dependant.Reset();
        EXPECT_TRUE(WaitUntil([&] { return gFunctionJobsDestroyed.load() == destroyedBefore + 1; }));
    }
}

TEST_F(JobDependencyTest, JobsLiveWhileHandledAndStaticJobsAreNeverDeleted) {
    JobScheduler scheduler(2);
    const int destroyedBefore = gFunctionJobsDestroyed.load();
    // A null body with the result 2, which Wait returns once the job is done.
    JobHandleBase kept = SubmitFunction(scheduler, nullptr, 1, 0, 2);
    EXPECT_EQ(scheduler.Wait(kept), 2);
    // Wait may return just before the scheduler lets go of its reference, so the count is polled
    // until the one handle remains.
    EXPECT_TRUE(WaitUntil([&] { return kept.GetJob(0)->GetRefCount() == 1u; }));  // the scheduler's is gone
    EXPECT_EQ(gFunctionJobsDestroyed.load(), destroyedBefore);
    EXPECT_EQ(kept.GetPriority(), 2);  // still readable
    kept.Reset();
    // Checked without polling: the last reference is dropped on this thread, so the job is deleted
    // inside Reset.
    EXPECT_EQ(gFunctionJobsDestroyed.load(), destroyedBefore + 1);

    SubmitFunction(scheduler, nullptr);  // handle dropped at once: the job goes after it ran
    EXPECT_TRUE(WaitUntil([&] { return gFunctionJobsDestroyed.load() == destroyedBefore + 2; }));

    // A job on the stack must carry the static flag, since deleting it with its last handle would
    // free memory that was not allocated with new. It also has to outlive its run, which the Wait
    // below ensures.
    FunctionJob onStack(nullptr, 1, eJobFlag_Static, 0);
    JobHandleBase handle = scheduler.Submit(&onStack);
    EXPECT_EQ(scheduler.Wait(handle), 0);
    handle.Reset();
    EXPECT_EQ(onStack.GetRefCount(), 0x10001u);  // never counted
    // The job on the stack is destroyed at the end of the test, after this check, so it does not
    // show in the count.
    EXPECT_EQ(gFunctionJobsDestroyed.load(), destroyedBefore + 2);
}

TEST_F(JobDependencyTest, CallWhenCompleteCallsOnceWithTheLargestResult) {
    JobScheduler scheduler(2);
    struct Call {
        std::atomic<int> mCount{0};
        // Starts at a value that no job here reports, so a callback that never came is not
        // mistaken for the result 0.
        std::atomic<int32_t> mResult{-5};
    };
    auto record = [](void* user, int32_t result) -> Job* {
        Call* call = static_cast<Call*>(user);
        // Stored before the count goes up, since the test polls the count and then reads the
        // result.
        call->mResult = result;
        ++call->mCount;
        return nullptr;
    };
    { // Complete or empty: called at once.
        Call call;
        // False means that the callback was made during the call itself; true means that it was
        // put off until the jobs complete.
        EXPECT_FALSE(scheduler.CallWhenComplete(JobScheduler::GetCompletedJob(3), record, &call));
        EXPECT_EQ(call.mCount.load(), 1);
        EXPECT_EQ(call.mResult.load(), 3);
        // An empty handle reports 0, which replaces the 3 of the call before.
        EXPECT_FALSE(scheduler.CallWhenComplete(JobHandleBase(), record, &call));
        EXPECT_EQ(call.mResult.load(), 0);
    }
    { // Pending: called by the thread completing the last job, with the largest result.
        Call call;
        Gate first, last;
        JobHandleBase a = SubmitFunction(scheduler, [&](JobWorker*) { first.Pass(); }, 0, 0, 2);
        JobHandleBase b = SubmitFunction(scheduler, [&](JobWorker*) { last.Pass(); }, 2, 0, 0);
        EXPECT_TRUE(scheduler.CallWhenComplete(Combined({a, b}), record, &call));
        first.Open();
        scheduler.Wait(a);
        // With b still held, the completion of a alone must not make the call.
        EXPECT_EQ(call.mCount.load(), 0);
        last.Open();
        scheduler.Wait(b);
        // Wait can return before the completing thread has made the callback, hence the polling.
        EXPECT_TRUE(WaitUntil([&] { return call.mCount.load() == 1; }));
        // The last job to finish reported 0, but the callback gets the largest result, 2 from the
        // first.
        EXPECT_EQ(call.mResult.load(), 2);
    }
    { // A job the callback returns is submitted.
        std::atomic<int> count{0};
        struct Ready {
            std::atomic<int>* mpCount;
        } ready{&count};
        // The returned job passes to the scheduler, which submits and later releases it; returning
        // null, as the callback above does, submits nothing.
        auto makeJob = [](void* user, int32_t) -> Job* {
            std::atomic<int>* pCount = static_cast<Ready*>(user)->mpCount;
            return new FunctionJob([pCount](JobWorker*) { ++*pCount; });
        };
        // Still false, although a job is submitted: the return value speaks of the callback, not
        // of the job it made.
        EXPECT_FALSE(scheduler.CallWhenComplete(JobScheduler::GetCompletedJob(0), makeJob, &ready));
        Gate gate;
        JobHandleBase pending = SubmitFunction(scheduler, [&](JobWorker*) { gate.Pass(); });
        EXPECT_TRUE(scheduler.CallWhenComplete(pending, makeJob, &ready));
        gate.Open();
        // One run comes from the completed handle and one from the pending one.
        EXPECT_TRUE(WaitUntil([&] { return count.load() == 2; }));
    }
}
