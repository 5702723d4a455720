/*
 * Exercises handing work from other threads to the main thread through two queues: a plain one
 * that keeps strict order and a conditional one that moves an action whose condition fails to the
 * back. Workers push and go on, or block in QueueAndWait until the main thread has pumped their
 * action or the queues are cleared. Both queues are shared by all tests, so the fixture
 * initializes them before each test and clears them afterwards. The main thread must pump or clear
 * before it joins a blocked worker, otherwise the two wait for each other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "os/threads/ThreadYield.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "core/jobs/JobScheduler.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Polls `ready` for up to ten seconds; the tests fail rather than hang.
template <class Ready>
bool WaitUntil(Ready ready) {
    for (int i = 0; i < 10000; ++i) {
        if (ready())
            return true;
        SleepMilliseconds(1);
    }
    // One more look after the final sleep, since the state may have changed during it.
    return ready();
}

// Atomic because actions are created on workers as well as on the main thread, and die wherever
// their last reference is dropped.
std::atomic<int> gLiveActions{0};

// Appends its id to a log and answers, as its result, whether it ran on the main thread.
class LogAction final : public MTQueuedAction {
public:
    LogAction(int id, std::vector<int>* log) : mId(id), mpLog(log) { ++gLiveActions; }
    ~LogAction() override { --gLiveActions; }
    void Run() override {
        // The vector has no lock, so this relies on actions being run by one thread, the same one
        // that reads the log in the tests.
        mpLog->push_back(mId);
        mbRanOnMain = Thread::IsMainThread();
    }
    // The result points into the action itself and is valid only while the action lives. Readers
    // therefore hold a Ptr to the action, filled by the lookup, while they look at the value.
    void* GetResult() override { return &mbRanOnMain; }

private:
    int mId;
    std::vector<int>* mpLog;
    bool mbRanOnMain = false;
};

// A condition the test switches.
class FlagCondition final : public MTQACondition {
public:
    // The flag is borrowed and must stay alive for as long as the condition can be asked. It is
    // atomic so that it may be switched while another thread asks.
    explicit FlagCondition(const std::atomic<bool>* flag) : mpFlag(flag) {}
    bool IsTrue() const override { return mpFlag->load(); }

private:
    const std::atomic<bool>* mpFlag;
};

Ptr<MTQueuedAction> MakeLog(int id, std::vector<int>* log) {
    return Ptr<MTQueuedAction>(new LogAction(id, log));
}

class MTQueuedActionQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        // The test's own thread does the pumping, so it has to be the main thread. A fatal failure
        // here makes gtest skip the test body.
        ASSERT_TRUE(Thread::IsMainThread());
        MTQueuedActions_Initialize();
    }
    void TearDown() override {
        // The queues and the completed records hold references to actions. They must be dropped
        // before the count below, or finished actions would still be alive.
        MTQueuedActions_Clear();
        EXPECT_EQ(gLiveActions.load(), 0);
    }

    // Pumps frames until `finished` holds (bounded); a stuck run is cleared so that the
    // waiting threads return and can be joined.
    template <class Finished>
    void PumpUntil(Finished finished) {
        // Pumping inside the polled predicate keeps the main thread serving the workers while it
        // waits: each round runs one frame, then checks.
        const bool done = WaitUntil([&] {
            MTQueuedActions_PumpFrame();
            return finished();
        });
        // A non-fatal check, so that the clearing below is still reached after a timeout.
        EXPECT_TRUE(done);
        if (!done)
            MTQueuedActions_Clear();
    }

    MTQueuedActionQueue& Plain() { return MTQueuedActionQueue::GetPlain(); }
    MTQueuedActionQueue& Conditional() { return MTQueuedActionQueue::GetConditional(); }
};

TEST_F(MTQueuedActionQueueTest, WorkerActionsRunOnMainThreadInOrderAtPump) {
    std::vector<int> log;
    std::vector<int32_t> serials;
    std::thread worker([&] {
        for (int id = 1; id <= 3; ++id)
            serials.push_back(Plain().Push(MakeLog(id, &log)));
    });
    // Push does not wait for the action to run, so the worker can be joined before anything is
    // pumped. The join also makes serials readable here without a lock.
    worker.join();
    EXPECT_TRUE(log.empty());  // nothing runs before the main thread pumps
    ASSERT_EQ(Plain().GetPendingCount(), 3);
    EXPECT_LT(serials[0], serials[1]);
    EXPECT_LT(serials[1], serials[2]);

    // The argument caps how many actions run: 2 of the 3 pending ones here, then the remaining one
    // although the next call allows 6.
    MTQueuedActions_PumpPlain(2);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    MTQueuedActions_PumpPlain(6);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Plain().GetLastCompletedSerial(), serials[2]);
    for (int32_t serial : serials) {
        Ptr<MTQueuedAction> keep;
        bool* ranOnMain = static_cast<bool*>(MTQueuedActions_GetCompletedResult(&keep, serial));
        ASSERT_NE(ranOnMain, nullptr);
        EXPECT_TRUE(*ranOnMain);
    }
}

TEST_F(MTQueuedActionQueueTest, WaitingWorkersGetTheirResults) {
    constexpr int kWorkers = 4;
    constexpr int kActionsEach = 5;
    std::vector<int> log;  // written on the main thread only
    std::atomic<int> finished{0};
    // Zero means no answer yet. Each worker writes only its own slots, so the vector needs no
    // lock.
    std::vector<int> answers(kWorkers * kActionsEach, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kActionsEach; ++i) {
                // Ids encode their worker: worker 2 with i = 3 gives 2 * 5 + 3 = 13, and the order
                // check below gets the worker back from 13 / 5 = 2.
                const int id = w * kActionsEach + i;
                const int32_t serial = MTQueuedAction::QueueAndWait(MakeLog(id, &log));
                Ptr<MTQueuedAction> keep;
                // The twenty logged actions stay well below the sixty-four records kept, so a
                // result is not pushed out before its worker looks it up.
                bool* ranOnMain = static_cast<bool*>(MTQueuedActions_GetCompletedResult(&keep, serial));
                answers[id] = ranOnMain != nullptr && *ranOnMain ? 1 : -1;
            }
            // A flush returns once everything queued before it ran.
            MTQueuedActions_Flush();
            ++finished;
        });
    }
    PumpUntil([&] { return finished.load() == kWorkers; });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(answers, std::vector<int>(kWorkers * kActionsEach, 1));
    ASSERT_EQ(log.size(), size_t(kWorkers * kActionsEach));
    // Each worker's actions ran in the order it queued them.
    for (int w = 0; w < kWorkers; ++w) {
        // Worker 0 starts with id 0, so the starting value has to lie below it.
        int last = -1;
        for (int id : log) {
            if (id / kActionsEach != w)
                continue;
            EXPECT_GT(id, last);
            last = id;
        }
    }
}

TEST_F(MTQueuedActionQueueTest, WorkerReturnsOnlyOnceTheMainThreadRanTheAction) {
    std::vector<int> log;
    Ptr<MTQueuedAction> action = MakeLog(7, &log);
    std::atomic<bool> returned{false};
    std::atomic<int32_t> serial{0};
    std::thread worker([&] {
        serial = MTQueuedAction::QueueAndWait(action);
        returned = true;
    });
    // Waiting for the action to arrive matters twice: ProcessOne would find nothing in an empty
    // queue, and only from here on do the two checks below show that a queued action alone does
    // not release the worker.
    ASSERT_TRUE(WaitUntil([&] { return Plain().GetPendingCount() == 1; }));
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(action->IsDone());
    EXPECT_TRUE(Plain().ProcessOne());  // the main thread runs it: RunAndComplete
    // Joining any earlier would hang, since the worker is blocked until ProcessOne has completed
    // the action.
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(action->IsDone());
    EXPECT_EQ(serial.load(), action->GetSerial());
    EXPECT_EQ(Plain().GetLastCompletedSerial(), serial.load());
    ASSERT_NE(action->GetResultValue(), nullptr);
    EXPECT_TRUE(*static_cast<bool*>(action->GetResultValue()));
    EXPECT_EQ(log, std::vector<int>{7});
}

// A job that hands an action to the main thread and waits for it.
void MTQueuedActionQueueTestWaitingJob(void* user) {
    auto* log = static_cast<std::vector<int>*>(user);
    MTQueuedAction::QueueAndWait(MakeLog(9, log));
}

TEST_F(MTQueuedActionQueueTest, AReclaimServesJobsWaitingOnTheMainThread) {
    ASSERT_NE(JobScheduler::Get(), nullptr);
    ASSERT_TRUE(HandleObjectCache::Create());
    std::vector<int> log;
    JobHandleBase job = JobScheduler::Get()->SubmitGenericJob(&MTQueuedActionQueueTestWaitingJob, &log);
    // Makes sure the job has queued its action before the reclaim starts, so that the reclaim
    // really meets a job blocked on this thread.
    ASSERT_TRUE(WaitUntil([&] { return Plain().GetPendingCount() == 1; }));
    // Pausing the lanes waits for that job, which waits for this thread: served meanwhile.
    HandleObjectCache::Get()->ReclaimHeap(0, 0, false);
    // The job holds a pointer to the local log, so it has to be over before this scope ends. No
    // pump is called here; the action must have been served by the reclaim.
    JobScheduler::Get()->Wait(job);
    EXPECT_EQ(log, std::vector<int>{9});
    HandleObjectCache::Destroy();
}

TEST_F(MTQueuedActionQueueTest, MainThreadCallerRunsAtOnce) {
    std::vector<int> log;
    const int32_t serial = MTQueuedAction::QueueAndWait(MakeLog(1, &log));
    EXPECT_EQ(log, std::vector<int>{1});
    Ptr<MTQueuedAction> keep;
    EXPECT_NE(MTQueuedActions_GetCompletedResult(&keep, serial), nullptr);

    // A condition that holds: run before returning, without a serial or a record.
    const int32_t completed = Plain().GetCompletedCount();
    // Holding a reference keeps the action alive after its run, so its serial can still be read.
    Ptr<MTQueuedAction> direct = MakeLog(2, &log);
    MTQueuedActions_QueueAlways(direct);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(direct->GetSerial(), MTQueuedAction::kNoSerial);
    EXPECT_EQ(Plain().GetCompletedCount(), completed);

    // A condition that fails: queued on the conditional queue, run by a later pump.
    std::atomic<bool> flag{false};
    MTQueuedActions_QueueWithCondition(MakeLog(3, &log), Ptr<MTQACondition>(new FlagCondition(&flag)));
    EXPECT_EQ(Conditional().GetPendingCount(), 1);
    flag = true;
    MTQueuedActions_PumpFrame();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Conditional().GetPendingCount(), 0);

    // The main thread's flush pumps the plain queue.
    Plain().Push(MakeLog(4, &log));
    MTQueuedActions_Flush();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MTQueuedActionQueueTest, PlainQueueHoldsBackBehindActionNotReady) {
    std::vector<int> log;
    std::atomic<bool> flag{false};
    Ptr<MTQueuedAction> first = MakeLog(1, &log);
    first->SetCondition(Ptr<MTQACondition>(new FlagCondition(&flag)));
    const int32_t serial = Plain().Push(first);
    Plain().Push(MakeLog(2, &log));

    // The second action has no condition of its own, yet it must not overtake the first: the pump
    // stops at the front action and leaves both pending.
    MTQueuedActions_PumpFrame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Plain().GetPendingCount(), 2);
    EXPECT_EQ(first->GetSerial(), serial);  // kept its serial and its place

    flag = true;
    MTQueuedActions_PumpPlain(6);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(MTQueuedActionQueueTest, ConditionalQueueMovesActionNotReadyToBack) {
    std::vector<int> log;
    std::atomic<bool> flag{false};
    Ptr<MTQueuedAction> waiting = MakeLog(1, &log);
    waiting->SetCondition(Ptr<MTQACondition>(new FlagCondition(&flag)));
    MTQueuedActions_QueueNoWait(Conditional(), waiting);
    MTQueuedActions_QueueNoWait(Conditional(), MakeLog(2, &log));
    const int32_t firstSerial = waiting->GetSerial();

    // Traced with ids: the queue starts as 1, 2. This pump finds 1 not ready, moves it behind 2
    // and ends. The next pump runs 2, then meets 1 again and requeues it. The last one finds the
    // flag set and runs 1, so the log reads 2, 1.
    MTQueuedActions_PumpConditional(6);  // skips the first and stops
    EXPECT_TRUE(log.empty());
    const int32_t secondSerial = waiting->GetSerial();
    // Moving to the back assigns a fresh serial, so serials keep following the queue's order. A
    // serial noted before a pump may therefore no longer be the action's own.
    EXPECT_GT(secondSerial, firstSerial);

    MTQueuedActions_PumpConditional(6);  // the other one runs, the first is skipped again
    EXPECT_EQ(log, std::vector<int>{2});
    EXPECT_GT(waiting->GetSerial(), secondSerial);

    flag = true;
    MTQueuedActions_PumpConditional(6);
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_TRUE(waiting->IsDone());
}

TEST_F(MTQueuedActionQueueTest, CompletedResultsAreKeptForSixtyFourActions) {
    std::vector<int> log;
    const int32_t oldest = MTQueuedAction::QueueAndWait(MakeLog(0, &log));
    int32_t newest = oldest;
    // Together with the first action this completes 65, one more than the 64 records kept. The
    // first falls out, and the action with the next serial becomes the oldest one still found.
    for (int i = 1; i <= MTQueuedActionQueue::kMaxCompleted; ++i)
        newest = MTQueuedAction::QueueAndWait(MakeLog(i, &log));
    EXPECT_EQ(Plain().GetCompletedCount(), MTQueuedActionQueue::kMaxCompleted);
    EXPECT_EQ(Plain().GetLastCompletedSerial(), newest);
    Ptr<MTQueuedAction> keep;
    EXPECT_EQ(MTQueuedActions_GetCompletedResult(&keep, oldest), nullptr);
    // A lookup that misses leaves the caller's pointer empty.
    EXPECT_FALSE(keep);
    EXPECT_EQ(Plain().FindCompleted(oldest + 1, &keep, nullptr), 1);
    EXPECT_NE(MTQueuedActions_GetCompletedResult(&keep, newest), nullptr);
    EXPECT_TRUE(keep);
}

TEST_F(MTQueuedActionQueueTest, ClearAtShutdownWakesWaitersWithoutRunning) {
    constexpr int kWorkers = 3;
    std::vector<int> log;
    std::atomic<int> returned{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            MTQueuedAction::QueueAndWait(MakeLog(w, &log));
            ++returned;
        });
    }
    std::atomic<bool> never{false};
    // The flag stays false throughout, so this action can leave its queue only by being cleared.
    // Queueing it does not block the main thread, unlike the workers' calls above.
    MTQueuedActions_QueueWithCondition(MakeLog(99, &log), Ptr<MTQACondition>(new FlagCondition(&never)));
    // All three workers must be queued before the clear, so that it is the clear that has to
    // release them.
    EXPECT_TRUE(WaitUntil([&] { return Plain().GetPendingCount() == kWorkers; }));
    EXPECT_EQ(returned.load(), 0);

    MTQueuedActions_Clear();
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(returned.load(), kWorkers);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Plain().GetPendingCount(), 0);
    EXPECT_EQ(Conditional().GetPendingCount(), 0);
    EXPECT_EQ(Plain().GetCompletedCount(), 0);
    // Checked here as well as in the teardown, to show that the one clear above already dropped
    // the last references, including those of the released workers.
    EXPECT_EQ(gLiveActions.load(), 0);
}

TEST_F(MTQueuedActionQueueTest, LoadsAndRevertsOffMainThreadRunOnMainThread) {
    Ptr<HandleObjectInfo> info;
    HandleObjectInfo::Create(info, ResourceAddress(Symbol("plain.note"), ResourceAddress::eScheme_None), nullptr,
                             nullptr);
    ASSERT_TRUE(info);
    HandleBase handle(info.Get());
    // Marks the handle as needing a load, so that EnsureIsLoaded has work to do.
    info->SetNeedsReload();
    ConsoleCapture console;

    { // A load asked by a worker waits for the main thread's pump, and returns though it fails.
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            info->EnsureIsLoaded();
            returned = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return Plain().GetPendingCount() == 1; }));
        EXPECT_FALSE(returned.load());
        // The failure flag is the visible trace of a load attempt: still unset while the worker
        // waits, set once the main thread has pumped.
        EXPECT_FALSE(info->HasFlags(eHandleLoadFailed));  // not loaded on the worker
        PumpUntil([&] { return returned.load(); });
        worker.join();
        EXPECT_TRUE(info->HasFlags(eHandleLoadFailed));
    }
    { // A revert asked by a worker likewise.
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            // The worker passes the address of a local handle, which stays valid because the
            // worker is joined before the handle goes out of scope.
            MTQueuedActions_RevertHandle(&handle, 0);
            returned = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return Plain().GetPendingCount() == 1; }));
        EXPECT_FALSE(returned.load());
        PumpUntil([&] { return returned.load(); });
        worker.join();
        EXPECT_TRUE(info->HasFlags(eHandleLoadFailed));
    }
    { // After shutdown the hook is gone and a worker's load no longer waits for the main thread.
        MTQueuedActions_Clear();
        info->SetNeedsReload();
        std::thread worker([&] { info->EnsureIsLoaded(); });
        // Joined without pumping: if the load were still handed to the main thread, this would
        // never return.
        worker.join();
        EXPECT_EQ(Plain().GetPendingCount(), 0);
        EXPECT_TRUE(info->HasFlags(eHandleLoadFailed));
    }
}

TEST_F(MTQueuedActionQueueTest, BusyHandlesAreWaitedFor) {
    Ptr<HandleObjectInfo> info;
    HandleObjectInfo::Create(info, ResourceAddress(Symbol("busy.note"), ResourceAddress::eScheme_None), nullptr,
                             nullptr);
    ASSERT_TRUE(info);
    HandleBase handle(info.Get());
    MTQueuedActionQueue& queue = Conditional();
    // This condition follows the marks made on the conditional queue below: true before them,
    // false while the handle is marked, true again after the release.
    Ptr<MTQACondition> free = MakeHandleFreeCondition(handle);
    EXPECT_TRUE(free->IsTrue());

    queue.MarkHandleBusy(handle);
    queue.MarkHandleBusy(handle);  // a second mark keeps one entry
    EXPECT_TRUE(queue.IsHandleBusy(handle));
    EXPECT_FALSE(free->IsTrue());
    // A null handle does not count as busy, even while another handle is marked.
    EXPECT_FALSE(queue.IsHandleBusy(HandleBase()));

    std::atomic<bool> released{false};
    // The waiter may start waiting before or after the handle is freed; both orders must let it
    // return, so the test needs no further synchronization.
    std::thread waiter([&] {
        queue.WaitUntilHandleFree(handle);
        released = true;
    });
    // Marks do not nest: this single call undoes both marks made above and wakes the waiter.
    queue.MarkHandleFree(handle);
    waiter.join();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(queue.IsHandleBusy(handle));
    EXPECT_TRUE(free->IsTrue());
    queue.MarkHandleFree(handle);  // absent: nothing happens
}

}  // namespace
