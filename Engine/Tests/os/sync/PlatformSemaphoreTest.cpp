#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "os/sync/PlatformSemaphore.h"
#include "os/threads/SystemThread.h"

namespace platform_semaphore_test {

namespace {
constexpr uint32_t kGenerousWaitMs = 10000;

struct Sleeper {
    PlatformSemaphore mWake{0};
    std::atomic<int> mWakeUps{0};
};

// Like a job worker: sleeps on its semaphore, once per wake-up.
void SleeperBody(void* argument) {
    Sleeper& sleeper = *static_cast<Sleeper*>(argument);
    for (int i = 0; i < 3; ++i) {
        PlatformWaitInfinite(sleeper.mWake);
        sleeper.mWakeUps.fetch_add(1);
    }
}
}  // namespace

TEST(PlatformSemaphore, PostOfThreeLetsExactlyThreeWaitsThrough) {
    PlatformSemaphore semaphore(0);
    EXPECT_TRUE(semaphore.IsCreated());
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_TRUE(semaphore.Post(3));
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_TRUE(semaphore.Wait(0));
    semaphore.WaitInfinite();
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_FALSE(semaphore.Wait(20));

    PlatformSemaphore started(2);
    EXPECT_TRUE(started.TryWait());
    EXPECT_TRUE(started.TryWait());
    EXPECT_FALSE(started.TryWait());
}

TEST(PlatformSemaphore, RejectsBadCounts) {
    { // Posting nothing or a negative count.
        PlatformSemaphore semaphore(0);
        EXPECT_FALSE(semaphore.Post(0));
        EXPECT_FALSE(semaphore.Post(-2));
        EXPECT_FALSE(semaphore.TryWait());
    }
    { // Posting past the maximum releases nothing.
        PlatformSemaphore semaphore(PlatformSemaphore::kMaximum - 1);
        EXPECT_FALSE(semaphore.Post(2));
        EXPECT_TRUE(semaphore.Post(1));
        EXPECT_FALSE(semaphore.Post(1));
    }
    { // A negative initial count creates no semaphore: waits fail or return at once.
        PlatformSemaphore semaphore(-1);
        EXPECT_FALSE(semaphore.IsCreated());
        EXPECT_FALSE(semaphore.Post(1));
        EXPECT_FALSE(semaphore.TryWait());
        EXPECT_FALSE(semaphore.Wait(10));
        semaphore.WaitInfinite();
        PlatformWaitInfinite(semaphore);
    }
}

TEST(PlatformSemaphore, EachPostWakesTheSleepingThreadOnce) {
    Sleeper sleeper;
    SystemThread thread;
    ASSERT_TRUE(thread.CreateSuspended(&SleeperBody, &sleeper, 8192, "Sleeper"));
    thread.Release();
    EXPECT_TRUE(sleeper.mWake.Post(1));
    EXPECT_TRUE(sleeper.mWake.Post(2));
    EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_EQ(sleeper.mWakeUps.load(), 3);
    EXPECT_FALSE(sleeper.mWake.TryWait());
}

}  // namespace platform_semaphore_test
