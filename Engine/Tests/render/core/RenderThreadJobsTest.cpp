/*
 * Checks which thread counts as the rendering thread, and that one RunPendingJobWork pass runs a
 * waiting device job together with the deferred call that depends on it. No render thread is
 * started: the test's own thread and short-lived threads with a chosen role stand in for it. The
 * in-use flag and the scheduler hooks are static state, so the fixture resets them to keep one
 * test from affecting the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/jobs/DeferredCallQueue.h"
#include "core/threads/EventPool.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "render/core/RenderThread.h"

namespace {

class RenderThreadTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();  // this thread is the main thread
        if (!EventPool::Exists())
            EventPool::Create();
        RenderThread::SetInUse(false);
    }
    void TearDown() override {
        RenderThread::RemoveSchedulerHooks();
        RenderThread::SetInUse(false);
    }
};

// Asks on a new engine thread with `role`.
bool AskOnThread(int32_t role) {
    struct Answer {
        bool mbRendering = false;
        bool mbScheduler = false;
    } answer;
    ThreadParams params;
    params.mName = "Asker";
    params.mRole = role;
    params.mpArgument = &answer;
    // The entry captures nothing, so the answers travel back through mpArgument.
    params.mpEntry = [](void* argument) {
        Answer* a = static_cast<Answer*>(argument);
        a->mbRendering = RenderThread::IsRenderingThread();
        a->mbScheduler = JobScheduler::IsRenderingThread();
    };
    Thread* thread = Thread::Create(params);
    EXPECT_NE(thread, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, hence the check followed by an
    // explicit return.
    if (thread == nullptr)
        return false;
    // The thread writes into answer on this stack, so it has to end before answer is read or goes
    // out of scope.
    thread->Join();
    delete thread;
    EXPECT_EQ(answer.mbRendering, answer.mbScheduler);  // installed hooks: the same answer
    return answer.mbRendering;
}

}  // namespace

TEST_F(RenderThreadTest, WhichThreadRenders) {
    RenderThread::InstallSchedulerHooks();
    EXPECT_TRUE(RenderThread::IsRenderingThread());  // the main thread, no render thread in use
    EXPECT_TRUE(AskOnThread(eThreadRole_Render));
    EXPECT_FALSE(AskOnThread(eThreadRole_Other));
    EXPECT_FALSE(AskOnThread(eThreadRole_Audio));
    // From here the main thread no longer counts as rendering, while a thread with the render role
    // still does.
    RenderThread::SetInUse(true);
    EXPECT_FALSE(RenderThread::IsRenderingThread());
    EXPECT_FALSE(JobScheduler::IsRenderingThread());
    EXPECT_TRUE(AskOnThread(eThreadRole_Render));
    // Starts as true so that the false below must come from the call. A plain std::thread has no
    // engine thread record and so no role.
    bool withoutRecord = true;
    std::thread([&] { withoutRecord = RenderThread::IsRenderingThread(); }).join();
    EXPECT_FALSE(withoutRecord);
}

TEST_F(RenderThreadTest, PassRunsDeviceJobsAndDrainsLaneOne) {
    ASSERT_TRUE(JobScheduler::Initialize(2));
    ASSERT_TRUE(DeferredCallQueue::Create());
    RenderThread::InstallSchedulerHooks();
    RenderThread::SetInUse(true);  // the main thread must not run device jobs while it waits
    JobScheduler* scheduler = JobScheduler::Get();
    std::atomic<bool> deviceRan{false};
    JobHandleBase device = scheduler->SubmitGenericJob([](void* user) { *static_cast<std::atomic<bool>*>(user) = true; },
                                                       &deviceRan, 1, JobPriority::Now(), eJobFlag_Device);
    std::atomic<int> calls{0};
    Ptr<DeferredCall> holder;
    // The call is tied to the device job and aimed at lane 1, so it cannot run before that job has
    // finished.
    DeferredCallQueue::Get()->QueueAfterJobs(holder, device, [](void* user) { ++*static_cast<std::atomic<int>*>(user); },
                                             &calls, 1);
    EXPECT_FALSE(deviceRan.load());
    RenderThread::RunPendingJobWork();  // runs the device job; its call lands on lane 1 at once
    EXPECT_TRUE(deviceRan.load());
    EXPECT_EQ(calls.load(), 1);
    // Teardown runs in reverse order of creation: the call's reference first, then the queue, then
    // the scheduler.
    holder = nullptr;
    DeferredCallQueue::Destroy();
    JobScheduler::Shutdown();
    RenderThread::RunPendingJobWork();  // neither exists: nothing happens
}
