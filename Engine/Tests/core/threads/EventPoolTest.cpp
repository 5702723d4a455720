#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/threads/EventPool.h"

namespace {

PooledEventHandle Handle(int16_t block, int16_t slot) { return PooledEventHandle{block, slot}; }

// Each test starts with a fresh pool and leaves none.
class EventPoolTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EventPool::Create()); }
    void TearDown() override { EventPool::Destroy(); }
};

}  // namespace

TEST(EventPoolLifetime, NothingWithoutAPool) {
    EventPool::Destroy();  // job tests run earlier in this process keep a pool for the scheduler
    ASSERT_FALSE(EventPool::Exists());
    PooledEventHandle handle = EventPool::Acquire();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle, Handle(-1, -1));
    EXPECT_TRUE(EventPool::IsSignalled(Handle(0, 0)));
    EventPool::Wait(Handle(0, 0));  // returns at once

    ASSERT_TRUE(EventPool::Create());
    EXPECT_TRUE(EventPool::Create());  // already there
    EXPECT_TRUE(EventPool::Exists());
    EXPECT_EQ(EventPool::GetBlockCount(), 0);
    EventPool::Destroy();
    EventPool::Destroy();  // harmless
    EXPECT_FALSE(EventPool::Exists());
    EXPECT_EQ(EventPool::GetBlockCount(), 0);
}

TEST_F(EventPoolTest, BlocksOfEightNewestFirstLastReturnedFirst) {
    std::vector<PooledEventHandle> handles;
    for (int i = 0; i < 9; ++i)
        handles.push_back(EventPool::Acquire());
    for (int16_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(handles[slot], Handle(0, slot));
    EXPECT_EQ(handles[8], Handle(1, 0));  // the ninth makes a second block
    EXPECT_EQ(EventPool::GetBlockCount(), 2);

    // The ninth comes back and goes out again.
    PooledEventHandle ninth = handles[8];
    EventPool::Release(ninth);
    EXPECT_FALSE(ninth.IsValid());
    EXPECT_EQ(EventPool::Acquire(), Handle(1, 0));

    // A slot freed in the older block waits while the newest block has room.
    EventPool::Release(handles[3]);
    EXPECT_EQ(EventPool::Acquire(), Handle(1, 1));
    // Within a block, the most recently returned slot goes first.
    EventPool::Release(handles[5]);
    PooledEventHandle again = Handle(1, 1);
    EventPool::Release(again);
    PooledEventHandle handle = Handle(1, 0);
    EventPool::Release(handle);
    EXPECT_EQ(EventPool::Acquire(), Handle(1, 0));
    EXPECT_EQ(EventPool::Acquire(), Handle(1, 1));
    EXPECT_EQ(EventPool::GetBlockCount(), 2);
}

TEST_F(EventPoolTest, EventsAreManualResetAndComeBackReset) {
    PooledEventHandle handle = EventPool::Acquire();
    EXPECT_FALSE(EventPool::IsSignalled(handle));
    EventPool::Set(handle);
    EXPECT_TRUE(EventPool::IsSignalled(handle));
    EXPECT_TRUE(EventPool::IsSignalled(handle));  // stays set
    EventPool::Wait(handle);
    EventPool::Reset(handle);
    EXPECT_FALSE(EventPool::IsSignalled(handle));

    EventPool::Set(handle);
    const PooledEventHandle copy = handle;
    EventPool::Release(handle);
    EXPECT_EQ(EventPool::Acquire(), copy);
    EXPECT_FALSE(EventPool::IsSignalled(copy));  // reset on its return
}

TEST_F(EventPoolTest, WaitReturnsOnceAnotherThreadSets) {
    PooledEventHandle handle = EventPool::Acquire();
    std::thread setter([handle] { EventPool::Set(handle); });
    EventPool::Wait(handle);
    setter.join();
    EXPECT_TRUE(EventPool::IsSignalled(handle));
    EventPool::Release(handle);
}

TEST_F(EventPoolTest, HandlesThatNameNoEvent) {
    EventPool::Acquire();
    for (PooledEventHandle bad : {Handle(-1, -1), Handle(1, 0), Handle(0, 8), Handle(127, 0),
                                  Handle(128, 0), Handle(0, -1)}) {
        SCOPED_TRACE(testing::Message() << bad.mBlock << "," << bad.mSlot);
        EventPool::Wait(bad);  // returns at once
        EventPool::Set(bad);
        EventPool::Reset(bad);
        EXPECT_TRUE(EventPool::IsSignalled(bad));
        EventPool::Release(bad);
        EXPECT_EQ(bad, Handle(-1, -1));
    }
    { // A slot returned twice is returned once.
        PooledEventHandle handle = EventPool::Acquire();
        const PooledEventHandle copy = handle;
        EventPool::Release(handle);
        PooledEventHandle stale = copy;
        EventPool::Release(stale);
        EXPECT_EQ(EventPool::Acquire(), copy);
        EXPECT_EQ(EventPool::Acquire(), Handle(0, 2));
    }
}

TEST_F(EventPoolTest, NoMoreThanTheTableOfBlocks) {
    const int32_t capacity = EventPool::kMaxBlocks * EventPool::kEventsPerBlock;
    for (int32_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(EventPool::Acquire().IsValid());
    EXPECT_EQ(EventPool::GetBlockCount(), EventPool::kMaxBlocks);
    EXPECT_FALSE(EventPool::Acquire().IsValid());
    PooledEventHandle handle = Handle(100, 4);
    EventPool::Release(handle);
    EXPECT_EQ(EventPool::Acquire(), Handle(100, 4));
}
