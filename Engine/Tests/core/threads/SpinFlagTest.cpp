#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/threads/SpinFlag.h"

TEST(SpinFlag, TakenByOneHolderAtATime) {
    SpinFlag flag;
    EXPECT_TRUE(flag.TryLock());
    EXPECT_FALSE(flag.TryLock());
    flag.Unlock();
    {
        SpinFlagGuard guard(flag);
        EXPECT_FALSE(flag.TryLock());
    }
    EXPECT_TRUE(flag.TryLock());
    flag.Unlock();
}

TEST(SpinFlag, GuardsACounterAcrossThreads) {
    SpinFlag flag;
    int64_t counter = 0;  // plain on purpose: the flag is its only guard
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                SpinFlagGuard guard(flag);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
}

TEST(SpinFlag, WaiterGetsTheFlagOnceReleased) {
    // The holder keeps the flag for 20 ms, long enough for the waiter to pass its 1000 quick
    // attempts and sleep between the others; it gets the flag only once it is released.
    SpinFlag flag;
    flag.Lock();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        SpinFlagGuard guard(flag);
        acquired = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    flag.Unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
}
