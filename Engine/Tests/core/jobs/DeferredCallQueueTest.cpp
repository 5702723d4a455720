/*
 * Exercises a queue of callbacks that become ready when their jobs complete and then run on
 * whichever thread drains their lane or completes them by hand. Most tests hold jobs at a Gate,
 * queue Record behind them, and check from the shared Calls state how often, in what order and on
 * which thread the callbacks ran. Each call is reference counted: the queue holds one reference
 * until the call has run or is dropped, and the caller's Ptr holds another. The last tests cover
 * the global instance, including a Destroy that runs into its time limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobScheduler.h"
#include "core/jobs/JobTrigger.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"

namespace {

// The calls a test made, and on which thread each ran.
struct Calls {
    RunOrder mOrder;
    std::atomic<int> mCount{0};
    std::thread::id mLastThread;
};

// Handed over by address as the callback's user pointer, so it must stay alive until the call has
// run or been dropped.
struct CallArgument {
    Calls* mpCalls;
    int mId;
};

void Record(void* user) {
    CallArgument* argument = static_cast<CallArgument*>(user);
    argument->mpCalls->mOrder.Add(argument->mId);
    argument->mpCalls->mLastThread = std::this_thread::get_id();
    // Raised last, so a thread that sees the new count also finds the id already in mOrder.
    ++argument->mpCalls->mCount;
}

class DeferredCallQueueTest : public JobTest {
protected:
    // Declared before the queue, which holds a pointer to it: members are destroyed in reverse
    // order, so the queue goes first.
    JobScheduler mScheduler{2};
    DeferredCallQueue mQueue{&mScheduler};

    // A job held by the gate; lanes 0, 1 and 2 can each hold one at once.
    JobHandleBase Gated(Gate& gate, int32_t lane = 1) {
        // The gate is captured by reference and has to outlive the job's body.
        return mScheduler.Submit(new FunctionJob([&gate](JobWorker*) { gate.Pass(); }, lane));
    }
};

}  // namespace

TEST_F(DeferredCallQueueTest, CompletedJobsQueueAtOnceAndRunAtTheNextDrain) {
    Calls calls;
    CallArgument a{&calls, 1}, b{&calls, 2};
    Ptr<DeferredCall> first, second;
    mQueue.QueueAfterJobs(first, JobScheduler::GetCompletedJob(0), &Record, &a, 0);
    mQueue.QueueAfterJobs(second, JobHandleBase(), &Record, &b, 0);  // empty: as if completed
    EXPECT_EQ(mQueue.GetQueuedCount(0), 2);
    EXPECT_EQ(first->GetRefCount(), 2);  // the queue's and the holder's
    EXPECT_EQ(calls.mCount.load(), 0);
    // Draining a lane touches that lane alone, so both calls stay queued in lane 0.
    mQueue.Drain(1);  // the other lane: nothing
    EXPECT_EQ(calls.mCount.load(), 0);
    mQueue.Drain(0);
    EXPECT_EQ(calls.mOrder.Get(), (std::vector<int>{1, 2}));
    EXPECT_EQ(calls.mLastThread, std::this_thread::get_id());
    EXPECT_TRUE(first->IsDone());
    // The drain gave up the queue's reference, 2 to 1, which leaves the call readable through its
    // holder.
    EXPECT_EQ(first->GetRefCount(), 1);
    mQueue.Drain(0);  // nothing runs twice
    EXPECT_EQ(calls.mCount.load(), 2);
}

TEST_F(DeferredCallQueueTest, PendingJobsQueueWhenTheyComplete) {
    Calls calls;
    std::vector<CallArgument> arguments{{&calls, 0}, {&calls, 1}, {&calls, 2}};
    Gate gates[3];
    Ptr<DeferredCall> holders[3];
    JobHandleBase jobs[3];
    for (int i = 0; i < 3; ++i) {
        // One job per lane, since jobs sharing a lane could keep each other from starting, and
        // then gate 2 could not be the first to let its job finish.
        jobs[i] = Gated(gates[i], i);
        mQueue.QueueAfterJobs(holders[i], jobs[i], &Record, &arguments[i], 1);
    }
    // The count covers calls whose jobs have completed, not those still waiting for a job.
    EXPECT_EQ(mQueue.GetQueuedCount(1), 0);
    int queued = 0;
    for (int i : {2, 0, 1}) {  // completion order decides the lane's order
        gates[i].Open();
        ++queued;
        // Completions arrive from other threads. Waiting for each one to be queued before opening
        // the next gate keeps two of them from swapping places, which would make the expected
        // order 2, 0, 1 unreliable.
        EXPECT_TRUE(WaitUntil([&] { return mQueue.GetQueuedCount(1) == queued; }));
    }
    EXPECT_EQ(calls.mCount.load(), 0);
    mQueue.Drain(1);
    EXPECT_EQ(calls.mOrder.Get(), (std::vector<int>{2, 0, 1}));
}

TEST_F(DeferredCallQueueTest, CompleteNowWaitsAndRunsOnTheCaller) {
    Calls calls;
    CallArgument argument{&calls, 7};
    { // Pending: blocks until the job completes, then runs here; no drain runs it again.
        Gate gate;
        Ptr<DeferredCall> holder;
        mQueue.QueueAfterJobs(holder, Gated(gate), &Record, &argument, 0);
        // Opens the gate from another thread, because this one is about to block in CompleteNow.
        // Waiting for the arrival proves that the job has started, and the short sleep makes it
        // likely that CompleteNow is already waiting.
        std::thread opener([&] {
            gate.WaitForArrivals(1);
            SleepMilliseconds(5);
            gate.Open();
        });
        mQueue.CompleteNow(holder, 0);
        opener.join();
        EXPECT_EQ(calls.mCount.load(), 1);
        EXPECT_EQ(calls.mLastThread, std::this_thread::get_id());
        // The job's completion must not leave an entry behind for a call that CompleteNow has run;
        // the drain below confirms it by keeping the count at 1.
        EXPECT_EQ(mQueue.GetQueuedCount(0), 0);
        mQueue.Drain(0);
        EXPECT_EQ(calls.mCount.load(), 1);
        mQueue.CompleteNow(holder, 0);  // already run: nothing
        EXPECT_EQ(calls.mCount.load(), 1);
    }
    { // Completed and queued: taken off the lane and run.
        Ptr<DeferredCall> holder;
        mQueue.QueueAfterJobs(holder, JobHandleBase(), &Record, &argument, 1);
        EXPECT_EQ(mQueue.GetQueuedCount(1), 1);
        // No job is pending, so this runs the call without blocking. Taking it off the lane also
        // ends the queue's reference, which is why the holder's is the only one left.
        mQueue.CompleteNowIfSet(holder, 1);
        EXPECT_EQ(mQueue.GetQueuedCount(1), 0);
        EXPECT_EQ(calls.mCount.load(), 2);
        EXPECT_EQ(holder->GetRefCount(), 1);
    }
    { // An empty holder.
        Ptr<DeferredCall> holder;
        // Both forms accept a holder that was never filled and simply return.
        mQueue.CompleteNowIfSet(holder, 0);
        mQueue.CompleteNow(holder, 0);
    }
}

TEST_F(DeferredCallQueueTest, CallsQueuedWhileDrainingRunInTheSameDrain) {
    // A callback that queues its own successor. The successor has an empty job handle, so it
    // enters lane 0 at once, while the drain that runs the current call is still going. Each call
    // gets a holder of its own, as the running one still occupies its slot.
    struct Chain {
        DeferredCallQueue* mpQueue;
        Ptr<DeferredCall> mHolders[5];
        int mRuns = 0;
        static void Again(void* user) {
            Chain* chain = static_cast<Chain*>(user);
            const int run = chain->mRuns++;
            // Runs are numbered from 0: run 3 queues the call for slot 4, and run 4 finds 4 + 1 <
            // 5 false and ends the chain.
            if (run + 1 < 5)
                chain->mpQueue->QueueAfterJobs(chain->mHolders[run + 1], JobHandleBase(), &Again, chain, 0);
        }
    } chain{&mQueue, {}, 0};
    mQueue.QueueAfterJobs(chain.mHolders[0], JobHandleBase(), &Chain::Again, &chain, 0);
    mQueue.Drain(0);
    // One drain ran all five, so it goes on until the lane is empty and does not stop at the
    // number of calls it found on entry. A callback that always queued another would keep it from
    // returning.
    EXPECT_EQ(chain.mRuns, 5);
    EXPECT_EQ(mQueue.GetQueuedCount(0), 0);
}

TEST_F(DeferredCallQueueTest, NoCallbackIsRefused) {
    Ptr<DeferredCall> holder;
    ConsoleCapture console;
    // With a null function the holder stays empty, nothing enters the lane, and the refusal is
    // reported on the console.
    mQueue.QueueAfterJobs(holder, JobHandleBase(), nullptr, nullptr, 0);
    EXPECT_FALSE(holder);
    EXPECT_EQ(mQueue.GetQueuedCount(0), 0);
    EXPECT_TRUE(console.Contains("no callback"));
}

TEST_F(DeferredCallQueueTest, LanesOutOfRangeNeverDrain) {
    Calls calls;
    CallArgument argument{&calls, 1};
    Ptr<DeferredCall> holder;
    {
        ConsoleCapture console;
        // The queue has lanes 0 and 1, so 2 is the first value out of range. The holder is still
        // filled, though no lane takes the call.
        mQueue.QueueAfterJobs(holder, JobHandleBase(), &Record, &argument, 2);
        EXPECT_TRUE(console.GetLines().empty());  // left pending without a word
    }
    ASSERT_TRUE(holder);
    mQueue.Drain(0);
    mQueue.Drain(1);
    // Draining the invalid lane is accepted and does nothing.
    mQueue.Drain(2);
    EXPECT_EQ(calls.mCount.load(), 0);
    EXPECT_EQ(mQueue.GetQueuedCount(2), 0);
    mQueue.CompleteNow(holder, 2);  // only its holder can still run it
    EXPECT_EQ(calls.mCount.load(), 1);
}

TEST_F(DeferredCallQueueTest, QueuedCallsAreDroppedUnrunWithTheQueue) {
    Calls calls;
    CallArgument argument{&calls, 1};
    Ptr<DeferredCall> holder;
    {
        DeferredCallQueue queue(&mScheduler);
        queue.QueueAfterJobs(holder, JobHandleBase(), &Record, &argument, 0);
        EXPECT_EQ(holder->GetRefCount(), 2);
    }
    // The queue's destructor let go of the call without invoking it. IsDone is true all the same,
    // so it means that the call will not run any more, not that it has run.
    EXPECT_EQ(calls.mCount.load(), 0);
    EXPECT_EQ(holder->GetRefCount(), 1);  // only the holder's
    EXPECT_TRUE(holder->IsDone());
}

TEST_F(DeferredCallQueueTest, CompletionsRacingCompleteNowRunEachCallOnce) {
    Calls calls;
    CallArgument argument{&calls, 0};
    constexpr int kCalls = 200;
    std::vector<Ptr<DeferredCall>> holders(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        // The body only yields, so the completion may come before, during or after the CompleteNow
        // below.
        JobHandleBase job = mScheduler.Submit(new FunctionJob([](JobWorker*) { YieldThread(); }, i % 3));
        mQueue.QueueAfterJobs(holders[i], job, &Record, &argument, i % 2);
        // Every third call, 0 to 198, is completed right after it was queued: 67 of them.
        if (i % 3 == 0)
            mQueue.CompleteNow(holders[i], i % 2);
    }
    // By now these calls have run, so each CompleteNow here must find its call done and return
    // without a second run, while the main thread and the jobs keep the queue busy.
    std::thread second([&] {  // a second thread completes some calls now as well
        for (int i = 0; i < kCalls; i += 3)
            mQueue.CompleteNow(holders[i], i % 2);
    });
    // Indices 1 to 199 in steps of three, another 67. The remaining 66, from 2 to 197, are left to
    // the drains: 67 + 67 + 66 = 200.
    for (int i = 1; i < kCalls; i += 3)
        mQueue.CompleteNow(holders[i], i % 2);
    second.join();
    // Some jobs may still be running, and their calls enter a lane only on completion, so the
    // lanes are drained again on each poll.
    EXPECT_TRUE(WaitUntil([&] {
        mQueue.Drain(0);
        mQueue.Drain(1);
        return calls.mCount.load() == kCalls;
    }));
    for (const Ptr<DeferredCall>& holder : holders)
        EXPECT_TRUE(holder->IsDone());
    // With all calls done, further drains must find nothing: a call left in a lane by a race would
    // push the count past 200.
    mQueue.Drain(0);
    mQueue.Drain(1);
    EXPECT_EQ(calls.mCount.load(), kCalls);
}

// Only one of the two threads runs the callback. The other must not return before it has finished,
// or its caller could go on to use results that are not there yet.
TEST_F(DeferredCallQueueTest, TwoThreadsCompletingOneCallNowBothReturnAfterIt) {
    for (int round = 0; round < 20; ++round) {
        Calls calls;
        CallArgument argument{&calls, 0};
        Gate gate;
        Ptr<DeferredCall> holder;
        mQueue.QueueAfterJobs(holder, Gated(gate), &Record, &argument, 0);
        std::atomic<int> returned{0};
        std::thread other([&] {
            mQueue.CompleteNow(holder, 0);
            EXPECT_EQ(calls.mCount.load(), 1);
            ++returned;
        });
        // The job is now held at the gate, so the call cannot be ready before the opener acts.
        gate.WaitForArrivals(1);
        std::thread opener([&] {
            // Delays of 0, 1 and 2 ms in turn vary how far the two completing threads have come
            // when the job finishes.
            SleepMilliseconds(round % 3);
            gate.Open();
        });
        mQueue.CompleteNow(holder, 0);
        EXPECT_EQ(calls.mCount.load(), 1);
        // Both threads use this round's locals by reference, so they are joined before the round
        // ends.
        other.join();
        opener.join();
        EXPECT_EQ(returned.load(), 1);
        EXPECT_EQ(calls.mCount.load(), 1);
    }
}

// A job that never completes does not hold the quit: Destroy gives up at its limit and keeps
// the queue, whose completion may still come.
TEST_F(DeferredCallQueueTest, DestroyGivesUpOnCompletionsThatNeverCome) {
    // The global queue is created without being given a scheduler, so this test sets up the global
    // one in place of the fixture's.
    ASSERT_TRUE(JobScheduler::Initialize(1));
    JobScheduler* scheduler = JobScheduler::Get();
    Job* trigger = nullptr;
    // The trigger's job completes only when it is fired, which stands in for a job that hangs.
    JobHandleBase never = JobTrigger::Create(scheduler, 0, &trigger);
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(DeferredCallQueue::Create());
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    Calls calls;
    CallArgument argument{&calls, 1};
    Ptr<DeferredCall> holder;
    queue->QueueAfterJobs(holder, never, &Record, &argument, 0);
    // A limit of 0 makes this a query: it answers false at once while a completion is outstanding.
    EXPECT_FALSE(queue->WaitForCompletions(0));
    {
        ConsoleCapture console;
        DeferredCallQueue::Destroy(20);
        EXPECT_TRUE(console.Contains("the queue is abandoned"));
    }
    // The global pointer is cleared although the object lives on, so the local pointer is the way
    // to reach the queue from here.
    EXPECT_EQ(DeferredCallQueue::Get(), nullptr);
    JobTrigger::Fire(scheduler, trigger);  // the late completion reaches the kept queue
    EXPECT_TRUE(queue->WaitForCompletions(5000));
    // The late completion queued the call as usual, and it still needs a drain to run.
    EXPECT_EQ(queue->GetQueuedCount(0), 1);
    queue->Drain(0);
    EXPECT_EQ(calls.mCount.load(), 1);
    never.Reset();
    JobScheduler::Shutdown();
}

TEST(DeferredCallQueueGlobal, CreateGetDestroy) {
    EXPECT_EQ(DeferredCallQueue::Get(), nullptr);
    ASSERT_TRUE(DeferredCallQueue::Create());
    DeferredCallQueue* queue = DeferredCallQueue::Get();
    EXPECT_NE(queue, nullptr);
    // A second Create succeeds and keeps the existing queue. Creates are not counted: the single
    // Destroy below ends it.
    EXPECT_TRUE(DeferredCallQueue::Create());
    EXPECT_EQ(DeferredCallQueue::Get(), queue);
    DeferredCallQueue::Destroy();
    EXPECT_EQ(DeferredCallQueue::Get(), nullptr);
}
