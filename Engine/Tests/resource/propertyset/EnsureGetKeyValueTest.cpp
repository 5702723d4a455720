#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/registration/MetaRegistration.h"
#include "os/threads/ThreadYield.h"
#include "resource/propertyset/EnsureGetKeyValue.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/queued/MTQueuedActionQueue.h"

namespace {

class EnsureGetKeyValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ThreadRegistry::Initialize();
        ASSERT_TRUE(Thread::IsMainThread());
        MTQueuedActions_Initialize();
        mSet.SetKeyValue<int>(Symbol("count"), 7);
        mSet.SetKeyValue<float>(Symbol("speed"), 2.5f);
        mSet.SetKeyValue<bool>(Symbol("open"), true);
        mSet.SetKeyValue<String>(Symbol("name"), String("crab"));
    }
    void TearDown() override { MTQueuedActions_Clear(); }

    // Runs `read` on a worker while the main thread pumps its frames (at most ten seconds).
    template <class Read>
    void OnWorker(Read read) {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            read();
            finished = true;
        });
        for (int i = 0; i < 10000 && !finished.load(); ++i) {
            MTQueuedActions_PumpFrame();
            SleepMilliseconds(1);
        }
        EXPECT_TRUE(finished.load());
        if (!finished.load())
            MTQueuedActions_Clear();  // lets the worker go
        worker.join();
    }

    PropertySet mSet;
};

// Every value type is read on a worker through the main thread, and on the main thread at once;
// a missing key or one of another type leaves the value alone.
TEST_F(EnsureGetKeyValueTest, WorkersReadKeysThroughTheMainThread) {
    const Symbol count("count"), speed("speed"), open("open"), name("name"), missing("missing");
    struct Read {
        bool mCount = false, mSpeed = false, mOpen = false, mName = false, mMissing = true, mWrongType = true;
        int mCountValue = 0, mUntouched = -1;
        float mSpeedValue = 0.0f;
        bool mOpenValue = false;
        String mNameValue;
    };
    auto readAll = [&](Read* r) {
        r->mCount = GetKeyValueOnMainThread(&mSet, &count, &r->mCountValue);
        r->mSpeed = GetKeyValueOnMainThread(&mSet, &speed, &r->mSpeedValue);
        r->mOpen = GetKeyValueOnMainThread(&mSet, &open, &r->mOpenValue);
        r->mName = GetKeyValueOnMainThread(&mSet, &name, &r->mNameValue);
        r->mMissing = GetKeyValueOnMainThread(&mSet, &missing, &r->mUntouched);
        r->mWrongType = GetKeyValueOnMainThread(&mSet, &speed, &r->mUntouched);  // a float asked as int
    };
    Read onWorker, onMain;
    OnWorker([&] { readAll(&onWorker); });
    readAll(&onMain);
    for (const Read* r : {&onWorker, &onMain}) {
        EXPECT_TRUE(r->mCount && r->mSpeed && r->mOpen && r->mName);
        EXPECT_EQ(r->mCountValue, 7);
        EXPECT_FLOAT_EQ(r->mSpeedValue, 2.5f);
        EXPECT_TRUE(r->mOpenValue);
        EXPECT_EQ(r->mNameValue, String("crab"));
        EXPECT_FALSE(r->mMissing);
        EXPECT_FALSE(r->mWrongType);
        EXPECT_EQ(r->mUntouched, -1);
    }
    // The worker's reads were queued actions: each completed on the plain queue.
    EXPECT_GE(MTQueuedActionQueue::GetPlain().GetCompletedCount(), 6);
    { // No set: not found.
        int value = 3;
        EXPECT_FALSE(GetKeyValueOnMainThread(nullptr, &count, &value));
        EXPECT_EQ(value, 3);
    }
}


}  // namespace
