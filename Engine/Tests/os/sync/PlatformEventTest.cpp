#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "os/sync/PlatformEvent.h"
#include "os/threads/SystemThread.h"

namespace {
constexpr uint32_t kGenerousWaitMs = 10000;

struct Handshake {
    PlatformEvent mGo;
    std::atomic<bool> mbPassed{false};
};

void WaitForGo(void* argument) {
    Handshake& handshake = *static_cast<Handshake*>(argument);
    PlatformWaitInfinite(handshake.mGo);
    handshake.mbPassed = true;
}
}  // namespace

TEST(PlatformEvent, ConstructedSignalledStaysSignalledUntilReset) {
    PlatformEvent event(true);
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.Wait(0));
    event.WaitInfinite();  // returns at once
    event.Reset();
    EXPECT_FALSE(event.TryWait());

    PlatformEvent unsignalled;
    EXPECT_FALSE(unsignalled.TryWait());
    unsignalled.Set();
    EXPECT_TRUE(unsignalled.Wait(kGenerousWaitMs));
    EXPECT_TRUE(unsignalled.TryWait());  // manual reset: still signalled
}

TEST(PlatformEvent, TimedWaitReportsTimeOut) {
    PlatformEvent event;
    EXPECT_FALSE(event.Wait(20));
}

TEST(PlatformEvent, SetReleasesAThreadWaitingWithoutTimeOut) {
    Handshake handshake;
    SystemThread thread;
    ASSERT_TRUE(thread.CreateSuspended(&WaitForGo, &handshake, 8192, "Waiter"));
    thread.Release();
    EXPECT_FALSE(thread.WaitFor(20));
    EXPECT_FALSE(handshake.mbPassed.load());
    handshake.mGo.Set();
    EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_TRUE(handshake.mbPassed.load());
}
