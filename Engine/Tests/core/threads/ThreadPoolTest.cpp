#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/Thread.h"
#include "core/threads/ThreadPool.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"

namespace thread_pool_test {

namespace {

using ThreadPoolTest = JobTest;

// What the test's work items share.
struct Work {
    RunOrder mOrder;
    std::atomic<int> mCount{0};
    Gate* mpGate = nullptr;
};

struct Item {
    Work* mpWork;
    int mId;
};

void RecordItem(void* user) {
    Item* item = static_cast<Item*>(user);
    if (item->mpWork->mpGate != nullptr && item->mId == 0)
        item->mpWork->mpGate->Pass();  // the first item waits for the test
    item->mpWork->mOrder.Add(item->mId);
    ++item->mpWork->mCount;
}

std::vector<Item> MakeItems(Work& work, int count) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({&work, i});
    return items;
}

std::vector<int> Ids(int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(i);
    return ids;
}

}  // namespace

TEST_F(ThreadPoolTest, SettingsAndThreads) {
    ThreadPool_Default pool("Test", 7);
    EXPECT_EQ(pool.GetName(), "Test");
    EXPECT_EQ(pool.GetTag(), 7);
    EXPECT_EQ(pool.GetSetting(), 1);
    EXPECT_TRUE(pool.SetSetting(5));
    EXPECT_EQ(pool.GetSetting(), 5);
    EXPECT_EQ(pool.GetThreadCount(), 1);  // asked for, none made yet
    EXPECT_EQ(pool.GetLiveThreadCount(), 0);
    pool.SetScratchSize(20000);
    EXPECT_TRUE(pool.SetThreadCount(2, 0x4));
    EXPECT_TRUE(pool.SetThreadCount(1, 0));  // threads are never removed
    EXPECT_EQ(pool.GetThreadCount(), 1);
    EXPECT_EQ(pool.GetLiveThreadCount(), 2);
    EXPECT_EQ(pool.GetIdleThreadCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const Thread* thread = pool.GetThread(i);
        ASSERT_NE(thread, nullptr);
        const ThreadParams& params = thread->GetParams();
        EXPECT_EQ(std::string(params.mName.c_str()), "ThreadPool_Test_" + std::to_string(i));
        EXPECT_EQ(params.mRole, eThreadRole_Other);
        EXPECT_EQ(params.mFlags, 0x4u);
        EXPECT_EQ(params.mStackSize, 131072u);
        EXPECT_EQ(params.mScratchSize, 20000u);
        EXPECT_EQ(params.mPriorityHint, 2);
        EXPECT_EQ(params.mProcessorHint, i);
    }
    EXPECT_EQ(pool.GetThread(2), nullptr);
}

TEST_F(ThreadPoolTest, ItemsRunOldestFirst) {
    ThreadPool_Default pool("Order", 0);
    ASSERT_TRUE(pool.SetThreadCount(1, 0));
    Work work;
    std::vector<Item> items = MakeItems(work, 30);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &items[i]));
    ThreadPool::Batch batch;
    pool.QueueBatch(batch);  // an empty batch does nothing
    for (int i = 10; i < 20; ++i)
        ASSERT_TRUE(pool.AppendToBatch(batch, &RecordItem, &items[i]));
    EXPECT_EQ(batch.mCount, 10);
    pool.QueueBatch(batch);
    EXPECT_EQ(batch.mCount, 0);
    for (int i = 20; i < 30; ++i)
        ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &items[i]));
    ASSERT_TRUE(WaitUntil([&] { return work.mCount.load() == 30; }));
    EXPECT_EQ(work.mOrder.Get(), Ids(30));
}

TEST_F(ThreadPoolTest, TwoThreadsRunTwoItemsAtOnce) {
    ThreadPool_Default pool("Pair", 0);
    ASSERT_TRUE(pool.SetThreadCount(2, 0));
    Gate gate;
    auto wait = [](void* user) { static_cast<Gate*>(user)->Pass(); };
    ASSERT_TRUE(pool.QueueWorkItem(wait, &gate));
    EXPECT_TRUE(gate.WaitForArrivals(1));
    EXPECT_EQ(pool.GetIdleThreadCount(), 1);
    ASSERT_TRUE(pool.QueueWorkItem(wait, &gate));
    EXPECT_TRUE(gate.WaitForArrivals(2));
    EXPECT_EQ(pool.GetIdleThreadCount(), 0);
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return pool.GetIdleThreadCount() == 2; }));
}

TEST_F(ThreadPoolTest, NestedPauseHoldsWorkUntilTheOutermostResume) {
    ThreadPool_Default pool("Pause", 0);
    ASSERT_TRUE(pool.SetThreadCount(2, 0));
    Work work;
    std::vector<Item> items = MakeItems(work, 4);
    pool.Pause();
    pool.Pause();  // nested: returns at once
    for (Item& item : items)
        ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &item));
    pool.Resume();
    SleepMilliseconds(20);  // time enough for a wrongly released item to run
    EXPECT_EQ(work.mCount.load(), 0);
    pool.Resume();
    EXPECT_TRUE(WaitUntil([&] { return work.mCount.load() == 4; }));
    pool.Resume();  // not paused: nothing happens

    // A pause waits for the item running to finish.
    Gate gate;
    work.mpGate = &gate;
    ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &items[0]));
    ASSERT_TRUE(gate.WaitForArrivals(1));
    std::atomic<bool> paused{false};
    std::thread pauser([&] {
        pool.Pause();
        paused = true;
    });
    SleepMilliseconds(20);
    EXPECT_FALSE(paused.load());
    gate.Open();
    pauser.join();
    EXPECT_TRUE(paused.load());
    EXPECT_EQ(work.mCount.load(), 5);
    pool.Resume();
}

TEST_F(ThreadPoolTest, DestructionRunsTheQueueFirst) {
    { // Items still queued behind a slow one all run before the threads end.
        Work work;
        Gate gate;
        work.mpGate = &gate;
        std::vector<Item> items = MakeItems(work, 12);
        std::thread opener;
        {
            ThreadPool_Default pool("Drain", 0);
            ASSERT_TRUE(pool.SetThreadCount(1, 0));
            for (Item& item : items)
                ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &item));
            ASSERT_TRUE(gate.WaitForArrivals(1));
            EXPECT_EQ(pool.GetQueuedCount(), 11);
            opener = std::thread([&] {
                SleepMilliseconds(10);
                gate.Open();
            });
        }
        opener.join();
        EXPECT_EQ(work.mCount.load(), 12);
        EXPECT_EQ(work.mOrder.Get(), Ids(12));
    }
    { // A paused pool is let go first, so its queue runs too.
        Work work;
        std::vector<Item> items = MakeItems(work, 12);
        {
            ThreadPool_Default pool("Paused", 0);
            ASSERT_TRUE(pool.SetThreadCount(2, 0));
            pool.Pause();
            for (Item& item : items)
                ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &item));
            SleepMilliseconds(10);
            EXPECT_EQ(work.mCount.load(), 0);
        }
        EXPECT_EQ(work.mCount.load(), 12);
    }
    { // No thread at all: nothing runs, and destruction does not wait for the queue.
        Work work;
        std::vector<Item> items = MakeItems(work, 2);
        {
            ThreadPool_Default pool("Empty", 0);
            pool.Pause();  // nothing to pause
            ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &items[0]));
            ASSERT_TRUE(pool.QueueWorkItem(&RecordItem, &items[1]));
            EXPECT_EQ(pool.GetQueuedCount(), 2);
            pool.Resume();
        }
        EXPECT_EQ(work.mCount.load(), 0);
    }
}

// A work item that never returns does not hold the shutdown: the wait ends at its limit with a
// console line naming the pool, and a pool whose threads did end is let go at once.
TEST_F(ThreadPoolTest, EndingThreadsWaitsAtMostItsLimit) {
    Gate gate;
    ThreadPool_Default stuck("Stuck", 0);
    ASSERT_TRUE(stuck.SetThreadCount(2, 0));
    auto wait = [](void* user) { static_cast<Gate*>(user)->Pass(); };
    ASSERT_TRUE(stuck.QueueWorkItem(wait, &gate));
    ASSERT_TRUE(gate.WaitForArrivals(1));
    {
        ConsoleCapture console;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(stuck.EndThreads(100));
        // Its 100 ms, plus a margin for a loaded machine: the item itself never ends by then.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100) + std::chrono::seconds(10));
        EXPECT_TRUE(console.Contains(
            "Thread pools: 1 thread of the pool \"Stuck\" did not end within 100 ms; abandoned with the pool"));
    }
    gate.Open();  // the item returns after all: the pool's threads end and it can go
    EXPECT_TRUE(stuck.EndThreads(5000));

    Work work;
    std::vector<Item> items = MakeItems(work, 5);
    ThreadPool_Default idle("Idle", 0);
    ASSERT_TRUE(idle.SetThreadCount(1, 0));
    for (Item& item : items)
        ASSERT_TRUE(idle.QueueWorkItem(&RecordItem, &item));
    EXPECT_TRUE(idle.EndThreads(5000));  // the queue runs first
    EXPECT_EQ(work.mCount.load(), 5);
}

TEST_F(ThreadPoolTest, TheHttpPool) {
    EXPECT_EQ(ThreadPool::GetPool(ThreadPool::kHttpPool), nullptr);
    ASSERT_TRUE(ThreadPool::Initialize());
    ThreadPool_Default* http = static_cast<ThreadPool_Default*>(ThreadPool::GetPool(ThreadPool::kHttpPool));
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->GetName(), "HTTP");
    EXPECT_EQ(http->GetTag(), 0);
    EXPECT_EQ(http->GetThreadCount(), 2);
    ASSERT_NE(http->GetThread(1), nullptr);
    EXPECT_EQ(std::string(http->GetThread(1)->GetParams().mName.c_str()), "ThreadPool_HTTP_1");
    EXPECT_EQ(http->GetThread(1)->GetParams().mScratchSize, 16384u);
    { // A second start keeps the pool and sets its two threads again.
        ASSERT_TRUE(http->SetThreadCount(3, 0));
        ASSERT_TRUE(ThreadPool::Initialize());
        EXPECT_EQ(ThreadPool::GetPool(ThreadPool::kHttpPool), http);
        EXPECT_EQ(http->GetThreadCount(), 2);
    }
    { // Indices out of range.
        EXPECT_EQ(ThreadPool::GetPool(1), nullptr);
        EXPECT_EQ(ThreadPool::GetPool(-1), nullptr);
    }
    std::atomic<int> count{0};
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(http->QueueWorkItem([](void* user) { ++*static_cast<std::atomic<int>*>(user); }, &count));
    ThreadPool::Shutdown();  // runs the queue before the threads end
    EXPECT_EQ(count.load(), 50);
    EXPECT_EQ(ThreadPool::GetPool(ThreadPool::kHttpPool), nullptr);
}

}  // namespace thread_pool_test
