#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "os/sync/SyncSemaphore.h"
#include "os/threads/SystemThread.h"
#include "os/system/SystemTime.h"

namespace sync_semaphore_test {

namespace {
constexpr uint32_t kGenerousWaitMs = 10000;

struct Consumer {
    SyncSemaphore* mpSemaphore = nullptr;
    int mQuota = 0;                        // counts to take
    uint32_t mWaitMs = kGenerousWaitMs;    // each wait; a time-out is retried
    std::atomic<int> mTaken{0};
};

// Takes counts until the quota is met or the generous limit has passed in all.
void ConsumerBody(void* argument) {
    Consumer& consumer = *static_cast<Consumer*>(argument);
    const uint64_t start = ReadHighResolutionCounter();
    const uint64_t limit = GetHighResolutionFrequency() * (kGenerousWaitMs / 1000);
    while (consumer.mTaken.load() < consumer.mQuota && ReadHighResolutionCounter() - start < limit) {
        if (consumer.mpSemaphore->WaitFor(consumer.mWaitMs))
            consumer.mTaken.fetch_add(1);
    }
}
}  // namespace

TEST(SyncSemaphore, EachWaitTakesOneCount) {
    SyncSemaphore semaphore(2);
    EXPECT_EQ(semaphore.GetCount(), 2u);
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_TRUE(semaphore.WaitFor(kWaitForever));
    EXPECT_FALSE(semaphore.TryWait());

    EXPECT_TRUE(semaphore.Release(3));
    EXPECT_EQ(semaphore.GetCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.TryWait()) << i;
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

TEST(SyncSemaphore, RejectsReleasesItCannotHold) {
    SyncSemaphore semaphore(1, 4);
    { // Nothing to release.
        EXPECT_FALSE(semaphore.Release(0));
        EXPECT_EQ(semaphore.GetCount(), 1u);
    }
    { // Past the maximum: nothing is released, not even up to it.
        EXPECT_FALSE(semaphore.Release(4));
        EXPECT_EQ(semaphore.GetCount(), 1u);
        EXPECT_TRUE(semaphore.Release(3));
        EXPECT_FALSE(semaphore.Release(1));
        EXPECT_EQ(semaphore.GetCount(), 4u);
    }
    { // A release so large it would wrap the count.
        SyncSemaphore full(SyncSemaphore::kDefaultMaximum);
        EXPECT_FALSE(full.Release(0xFFFFFFFFu));
        EXPECT_EQ(full.GetCount(), SyncSemaphore::kDefaultMaximum);
    }
    { // An initial count above the maximum is cut to it.
        SyncSemaphore cut(10, 3);
        EXPECT_EQ(cut.GetCount(), 3u);
        EXPECT_EQ(cut.GetMaximum(), 3u);
    }
}

TEST(SyncSemaphore, TimedWaitExpiresNoEarlierThanItsTimeOut) {
    SyncSemaphore semaphore(0);
    const uint64_t start = ReadHighResolutionCounter();
    EXPECT_FALSE(semaphore.WaitFor(30));
    const double elapsed = double(ReadHighResolutionCounter() - start) / double(GetHighResolutionFrequency());
    EXPECT_GE(elapsed, 0.030);
    EXPECT_LT(elapsed, 30.0);
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

TEST(SyncSemaphore, EveryReleasedCountReachesAWaiter) {
    // Two consumers, one waiting without pause and one in short timed waits, take one count
    // per release between them; any lost wake-up leaves a consumer short of its quota.
    constexpr int kPerConsumer = 5000;
    SyncSemaphore semaphore(0);
    Consumer consumers[2];
    consumers[1].mWaitMs = 1;
    SystemThread threads[2];
    for (int i = 0; i < 2; ++i) {
        consumers[i].mpSemaphore = &semaphore;
        consumers[i].mQuota = kPerConsumer;
        ASSERT_TRUE(threads[i].CreateSuspended(&ConsumerBody, &consumers[i], 8192, "Consumer"));
    }
    for (SystemThread& thread : threads)
        thread.Release();
    for (int i = 0; i < 2 * kPerConsumer; ++i)
        ASSERT_TRUE(semaphore.Release()) << i;
    for (SystemThread& thread : threads)
        EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_EQ(consumers[0].mTaken.load(), kPerConsumer);
    EXPECT_EQ(consumers[1].mTaken.load(), kPerConsumer);
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

TEST(SyncSemaphore, OneReleaseOfManyCountsWakesManyWaiters) {
    constexpr int kCount = 4;
    SyncSemaphore semaphore(0);
    Consumer consumers[kCount];
    SystemThread threads[kCount];
    for (int i = 0; i < kCount; ++i) {
        consumers[i].mpSemaphore = &semaphore;
        consumers[i].mQuota = 1;
        ASSERT_TRUE(threads[i].CreateSuspended(&ConsumerBody, &consumers[i], 8192, "Consumer"));
        threads[i].Release();
    }
    ASSERT_TRUE(semaphore.Release(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(threads[i].WaitFor(kGenerousWaitMs)) << i;
        EXPECT_EQ(consumers[i].mTaken.load(), 1) << i;
    }
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

}  // namespace sync_semaphore_test
