#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/sync/SyncEvent.h"
#include "os/threads/SystemThread.h"
#include "os/threads/ThreadYield.h"

namespace system_thread_test {

namespace {
constexpr uint32_t kGenerousWaitMs = 10000;
constexpr size_t kMiB = size_t(1) << 20;

// What a thread body saw of itself.
struct Probe {
    std::atomic<int> mRuns{0};
    SyncEvent* mpGate = nullptr;     // waited for first when set
    const char* mpRenameTo = nullptr;  // name given from inside the body when set
    char mName[SystemThread::kMaxNameLength + 1] = {};
    size_t mStackSize = 0;
    uint32_t mId = 0;
};

void ProbeBody(void* argument) {
    Probe& probe = *static_cast<Probe*>(argument);
    if (probe.mpGate != nullptr)
        probe.mpGate->Wait();
    if (probe.mpRenameTo != nullptr)
        SystemThread::SetCurrentName(probe.mpRenameTo);
    SystemThread::GetCurrentName(probe.mName, sizeof probe.mName);
    probe.mStackSize = SystemThread::GetCurrentStackSize();
    probe.mId = SystemThread::GetCurrentId();
    probe.mRuns.fetch_add(1);
}

// Creates, releases and joins one thread over `probe`.
bool RunProbe(Probe& probe, size_t stackSize, const char* name) {
    SystemThread thread;
    if (!thread.CreateSuspended(&ProbeBody, &probe, stackSize, name))
        return false;
    thread.Release();
    return thread.Join();
}
}  // namespace

TEST(SystemThread, BodyRunsOnlyAfterRelease) {
    Probe probe;
    SystemThread thread;
    ASSERT_TRUE(thread.CreateSuspended(&ProbeBody, &probe, 8192, "Suspended"));
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_FALSE(thread.IsReleased());
    SleepMilliseconds(30);  // time enough for a body that was not held back to run
    EXPECT_EQ(probe.mRuns.load(), 0);
    EXPECT_FALSE(thread.WaitFor(0));  // an unreleased thread cannot end
    EXPECT_FALSE(thread.Join());

    thread.Release();
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(probe.mRuns.load(), 1);
    EXPECT_TRUE(thread.WaitFor(0));
    EXPECT_TRUE(thread.Join());  // joining again returns at once
}

TEST(SystemThread, DestroyingAnUnreleasedThreadSkipsItsBody) {
    Probe probe;
    {
        SystemThread thread;
        ASSERT_TRUE(thread.CreateSuspended(&ProbeBody, &probe, 8192, "Abandoned"));
    }
    EXPECT_EQ(probe.mRuns.load(), 0);
}

TEST(SystemThread, TimedWaitExpiresWhileTheBodyRuns) {
    SyncEvent gate(EventReset::Manual);
    Probe probe;
    probe.mpGate = &gate;
    SystemThread thread;
    ASSERT_TRUE(thread.CreateSuspended(&ProbeBody, &probe, 8192, "Gated"));
    thread.Release();
    EXPECT_FALSE(thread.WaitFor(20));
    EXPECT_EQ(probe.mRuns.load(), 0);
    gate.Set();
    EXPECT_TRUE(thread.WaitFor(kGenerousWaitMs));
    EXPECT_TRUE(thread.Join());
    EXPECT_EQ(probe.mRuns.load(), 1);
}

TEST(SystemThread, ManyThreadsEachRunTheirOwnBodyOnce) {
    constexpr int kCount = 8;
    Probe probes[kCount];
    SystemThread threads[kCount];
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(threads[i].CreateSuspended(&ProbeBody, &probes[i], 131072, "Worker"));
    for (SystemThread& thread : threads)
        thread.Release();
    for (SystemThread& thread : threads)
        EXPECT_TRUE(thread.Join());
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(probes[i].mRuns.load(), 1) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(probes[i].mId, probes[j].mId) << i << " " << j;
    }
}

TEST(SystemThread, SystemNameIsCutToFifteenBytes) {
    struct Case { const char* name; const char* expected; } cases[] = {
        {"RenderThread", "RenderThread"},
        {"JobSched0a", "JobSched0a"},
        {"123456789012345", "123456789012345"},
        {"ThreadPool_HTTP_0", "ThreadPool_HTTP"},
        {"12345678901234\xC3\xA9", "12345678901234"},  // the cut would split the last character
        {"1234567890123\xC3\xA9xyz", "1234567890123\xC3\xA9"},
    };
    for (const Case& c : cases) {
        Probe probe;
        ASSERT_TRUE(RunProbe(probe, 8192, c.name)) << c.name;
        EXPECT_STREQ(probe.mName, c.expected) << c.name;

        char made[SystemThread::kMaxNameLength + 1];
        SystemThread::MakeSystemName(c.name, made);
        EXPECT_STREQ(made, c.expected) << c.name;
    }
    char made[SystemThread::kMaxNameLength + 1] = "x";
    SystemThread::MakeSystemName(nullptr, made);
    EXPECT_STREQ(made, "");
}

TEST(SystemThread, EmptyNameLeavesTheInheritedName) {
    char mine[SystemThread::kMaxNameLength + 1];
    ASSERT_TRUE(SystemThread::GetCurrentName(mine, sizeof mine));
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        Probe probe;
        ASSERT_TRUE(RunProbe(probe, 8192, name));
        EXPECT_STREQ(probe.mName, mine);
    }
}

TEST(SystemThread, BodyCanRenameItsThread) {
    Probe probe;
    probe.mpRenameTo = "ThreadPool_HTTP_1";
    ASSERT_TRUE(RunProbe(probe, 8192, "Before"));
    EXPECT_STREQ(probe.mName, "ThreadPool_HTTP");
}

TEST(SystemThread, SmallStacksAreRaisedToOneMiB) {
    struct Case { size_t requested; size_t atLeast; } cases[] = {
        {0, kMiB},
        {8192, kMiB},          // the default of the engine's thread parameters
        {65536, kMiB},         // render thread
        {262144, kMiB},        // job workers
        {kMiB + 1, kMiB + 1},  // rounded up to whole pages
        {3 * kMiB, 3 * kMiB},
    };
    for (const Case& c : cases) {
        const size_t effective = SystemThread::EffectiveStackSize(c.requested);
        EXPECT_GE(effective, c.atLeast) << c.requested;
        EXPECT_LT(effective, c.atLeast + 65536) << c.requested;

        Probe probe;
        SystemThread thread;
        ASSERT_TRUE(thread.CreateSuspended(&ProbeBody, &probe, c.requested, "Stack")) << c.requested;
        EXPECT_EQ(thread.GetStackSize(), effective);
        thread.Release();
        ASSERT_TRUE(thread.Join());
        EXPECT_GE(probe.mStackSize, c.atLeast) << c.requested;
    }
}

TEST(SystemThread, CreationFailuresLeaveNoThread) {
    Probe probe;
    { // A stack larger than the address space.
        SystemThread thread;
        EXPECT_FALSE(thread.CreateSuspended(&ProbeBody, &probe, size_t(1) << 62, "Huge"));
        EXPECT_FALSE(thread.IsCreated());
        EXPECT_EQ(thread.GetStackSize(), 0u);
        EXPECT_FALSE(thread.Join());
        EXPECT_FALSE(thread.WaitFor(0));
    }
    { // A stack size that cannot be rounded to whole pages.
        SystemThread thread;
        EXPECT_EQ(SystemThread::EffectiveStackSize(SIZE_MAX), 0u);
        EXPECT_FALSE(thread.CreateSuspended(&ProbeBody, &probe, SIZE_MAX, "Overflow"));
        EXPECT_FALSE(thread.IsCreated());
    }
    { // No body.
        SystemThread thread;
        EXPECT_FALSE(thread.CreateSuspended(nullptr, &probe, 8192, "NoBody"));
        EXPECT_FALSE(thread.IsCreated());
    }
    { // A second creation on an object that already has a thread.
        SystemThread thread;
        ASSERT_TRUE(thread.CreateSuspended(&ProbeBody, &probe, 8192, "First"));
        EXPECT_FALSE(thread.CreateSuspended(&ProbeBody, &probe, 8192, "Second"));
        thread.Release();
        EXPECT_TRUE(thread.Join());
    }
    EXPECT_EQ(probe.mRuns.load(), 1);
    { // Release of an object without a thread does nothing.
        SystemThread thread;
        thread.Release();
        EXPECT_FALSE(thread.IsReleased());
    }
}

TEST(SystemThread, CurrentIdIsStablePerThreadAndDistinct) {
    const uint32_t mine = SystemThread::GetCurrentId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(SystemThread::GetCurrentId(), mine);
    Probe probe;
    ASSERT_TRUE(RunProbe(probe, 8192, "Id"));
    EXPECT_NE(probe.mId, 0u);
    EXPECT_NE(probe.mId, mine);
}

TEST(SystemThread, CurrentNameNeedsRoomForFifteenBytes) {
    { // A buffer too small for every possible name.
        char small[8] = "x";
        EXPECT_FALSE(SystemThread::GetCurrentName(small, sizeof small));
        EXPECT_STREQ(small, "");
    }
    { // No buffer.
        EXPECT_FALSE(SystemThread::GetCurrentName(nullptr, 16));
    }
}

}  // namespace system_thread_test
