// The message-aware wait on events and semaphores.
#include <gtest/gtest.h>

#include <thread>

#include "app/window/MessageLoop.h"
#include "app/window/PlatformWait.h"
#include "core/time/Timer.h"
#include "os/sync/PlatformEvent.h"
#include "os/sync/PlatformSemaphore.h"
#include "os/sync/SyncMonitor.h"
#include "os/threads/ThreadYield.h"

namespace {

double SecondsSince(uint64_t start) {
    return static_cast<double>(Timer::ReadCycles() - start) * Timer::GetSecondsPerCycle();
}

}  // namespace

TEST(PlatformWaitWithMessages, AnswersTheHandleTheTimeOutOrAMessage) {
    MessageLoop::Get().Reset();
    { // A signalled event answers at once, and stays signalled (manual reset).
        PlatformEvent event(true);
        EXPECT_TRUE(PlatformWaitWithMessages(event, 0));
        EXPECT_TRUE(event.TryWait());
        event.Reset();
        EXPECT_FALSE(event.TryWait()); }
    { // Nothing comes: false after the time-out.
        PlatformEvent event(false);
        const uint64_t start = Timer::ReadCycles();
        EXPECT_FALSE(PlatformWaitWithMessages(event, 20));
        EXPECT_GE(SecondsSince(start), 0.019); }
    { // A waiting message answers false and stays for the pump.
        PlatformEvent event(false);
        MessageLoop::Get().Post(AppMessage{eAppMessage_Quit, 0, 0});
        EXPECT_FALSE(PlatformWaitWithMessages(event, kWaitForever));
        AppMessage message;
        ASSERT_TRUE(MessageLoop::Get().Peek(&message));
        EXPECT_EQ(message.mType, eAppMessage_Quit); }
    { // Set by another thread while waiting without time-out.
        PlatformEvent event(false);
        std::thread setter([&] {
            SleepMilliseconds(10);
            event.Set();
        });
        EXPECT_TRUE(PlatformWaitWithMessages(event, kWaitForever));
        setter.join(); }
    { // A message posted by another thread ends the wait first.
        PlatformEvent event(false);
        std::thread poster([] {
            SleepMilliseconds(10);
            MessageLoop::Get().Post(AppMessage{eAppMessage_Quit, 0, 0});
        });
        EXPECT_FALSE(PlatformWaitWithMessages(event, kWaitForever));
        poster.join();
        MessageLoop::Get().Reset(); }
}

TEST(PlatformWaitWithMessages, SemaphoreCounts) {
    MessageLoop::Get().Reset();
    PlatformSemaphore semaphore(0);
    ASSERT_TRUE(semaphore.Post(3));
    // Each successful wait takes one count: exactly three.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PlatformWaitWithMessages(semaphore, 0)) << i;
    EXPECT_FALSE(PlatformWaitWithMessages(semaphore, 5));
    EXPECT_FALSE(semaphore.TryWait());
    { // A semaphore that was never made answers false.
        PlatformSemaphore none(-1);
        EXPECT_FALSE(PlatformWaitWithMessages(none, 5)); }
}
