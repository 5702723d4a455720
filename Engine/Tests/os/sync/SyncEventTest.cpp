#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "os/sync/SyncEvent.h"
#include "os/sync/SyncSemaphore.h"
#include "os/threads/SystemThread.h"
#include "os/system/SystemTime.h"

namespace sync_event_test {

namespace {
constexpr uint32_t kGenerousWaitMs = 10000;

double SecondsSince(uint64_t start) {
    return double(ReadHighResolutionCounter() - start) / double(GetHighResolutionFrequency());
}

// Two threads hand a turn back and forth through two auto-reset events. The partner waits
// either without time-out or in short timed waits, so that sets race with expiring waits.
struct PingPong {
    SyncEvent mPing{EventReset::Auto};
    SyncEvent mPong{EventReset::Auto};
    int mRounds = 0;
    uint32_t mPartnerWaitMs = kWaitForever;
    std::atomic<int> mAnswered{0};
};

void PingPongPartner(void* argument) {
    PingPong& game = *static_cast<PingPong*>(argument);
    const uint64_t start = ReadHighResolutionCounter();
    for (int i = 0; i < game.mRounds; ++i) {
        if (game.mPartnerWaitMs == kWaitForever) {
            game.mPing.Wait();
        } else {
            bool got = false;
            while (!got && SecondsSince(start) < kGenerousWaitMs / 1000.0)
                got = game.mPing.WaitFor(game.mPartnerWaitMs);
            if (!got)
                return;
        }
        game.mAnswered.fetch_add(1);
        game.mPong.Set();
    }
}

// Waiters that each take one wake-up of a shared event, then report through a semaphore.
struct Waiters {
    SyncEvent* mpEvent = nullptr;
    SyncSemaphore mDone{0};
    std::atomic<int> mWoken{0};
};

void WaiterBody(void* argument) {
    Waiters& waiters = *static_cast<Waiters*>(argument);
    if (!waiters.mpEvent->WaitFor(kGenerousWaitMs))
        return;
    waiters.mWoken.fetch_add(1);
    waiters.mDone.Release();
}
}  // namespace

TEST(SyncEvent, ManualStaysSetAutoResetsAfterOneWait) {
    struct Case { EventReset reset; bool secondWaitSucceeds; } cases[] = {
        {EventReset::Manual, true},
        {EventReset::Auto, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset == EventReset::Auto ? "auto" : "manual");
        SyncEvent event(c.reset);
        EXPECT_EQ(event.IsAutoReset(), c.reset == EventReset::Auto);
        EXPECT_FALSE(event.TryWait());
        event.Set();
        event.Set();  // a second set before any wait adds nothing
        EXPECT_TRUE(event.TryWait());
        EXPECT_EQ(event.TryWait(), c.secondWaitSucceeds);
        event.Set();
        event.Wait();  // set: returns at once
        event.Set();
        event.Reset();
        EXPECT_FALSE(event.TryWait());

        SyncEvent initiallySet(c.reset, true);
        EXPECT_TRUE(initiallySet.TryWait());
        EXPECT_EQ(initiallySet.TryWait(), c.secondWaitSucceeds);
    }
}

TEST(SyncEvent, TimedWaitExpiresNoEarlierThanItsTimeOut) {
    for (EventReset reset : {EventReset::Manual, EventReset::Auto}) {
        SyncEvent event(reset);
        const uint64_t start = ReadHighResolutionCounter();
        EXPECT_FALSE(event.WaitFor(30));
        const double elapsed = SecondsSince(start);
        EXPECT_GE(elapsed, 0.030);
        EXPECT_LT(elapsed, 30.0);
    }
}

TEST(SyncEvent, PingPongLosesNoWakeUp) {
    for (uint32_t partnerWaitMs : {kWaitForever, 1u}) {
        SCOPED_TRACE(partnerWaitMs);
        PingPong game;
        game.mRounds = 2000;
        game.mPartnerWaitMs = partnerWaitMs;
        SystemThread partner;
        ASSERT_TRUE(partner.CreateSuspended(&PingPongPartner, &game, 8192, "Partner"));
        partner.Release();
        int round = 0;
        for (; round < game.mRounds; ++round) {
            game.mPing.Set();
            if (!game.mPong.WaitFor(kGenerousWaitMs))
                break;
        }
        EXPECT_EQ(round, game.mRounds);
        EXPECT_TRUE(partner.WaitFor(kGenerousWaitMs));
        EXPECT_EQ(game.mAnswered.load(), game.mRounds);
        EXPECT_FALSE(game.mPong.TryWait());  // no stray wake-up left over
    }
}

TEST(SyncEvent, ManualSetReleasesEveryWaiter) {
    constexpr int kCount = 6;
    SyncEvent event(EventReset::Manual);
    Waiters waiters;
    waiters.mpEvent = &event;
    SystemThread threads[kCount];
    for (SystemThread& thread : threads) {
        ASSERT_TRUE(thread.CreateSuspended(&WaiterBody, &waiters, 8192, "Waiter"));
        thread.Release();
    }
    event.Set();
    for (SystemThread& thread : threads)
        EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_EQ(waiters.mWoken.load(), kCount);
    EXPECT_TRUE(event.TryWait());  // still set
}

TEST(SyncEvent, AutoSetReleasesOneWaiterPerSet) {
    constexpr int kCount = 6;
    SyncEvent event(EventReset::Auto);
    Waiters waiters;
    waiters.mpEvent = &event;
    SystemThread threads[kCount];
    for (SystemThread& thread : threads) {
        ASSERT_TRUE(thread.CreateSuspended(&WaiterBody, &waiters, 8192, "Waiter"));
        thread.Release();
    }
    for (int i = 0; i < kCount; ++i) {
        event.Set();
        ASSERT_TRUE(waiters.mDone.WaitFor(kGenerousWaitMs)) << i;
        EXPECT_EQ(waiters.mWoken.load(), i + 1);  // exactly one waiter per set
    }
    for (SystemThread& thread : threads)
        EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_FALSE(event.TryWait());  // every set was taken
}

}  // namespace sync_event_test
