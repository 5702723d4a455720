// Vertex states and buffers made by jobs on the job scheduler's workers, over the headless
// device: loaded states arm themselves with their buffers' creation jobs, failed creations are
// retried a bounded number of times, and states built on the CPU are made from several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/core/JobOwnerBase.h"
#include "render/core/RenderFrame.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"
#include "support/engine/LayoutTestSupport.h"

namespace vertexstatejobstest {

using namespace layouttest;

constexpr float kPositions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
constexpr uint16_t kIndices[] = {0, 1, 2};

// A triangle built on the CPU: three float3 positions and three 16-bit indices.
Ptr<K3GFXVertexState> Triangle() {
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    const K3GFXVertexState::VertexElement position{3, 0, 0};
    K3GFXBuffer* vertices = state->AddVertexBuffer(3, &position, 1, 0, 0);
    std::memcpy(vertices->ReserveCPUData(3), kPositions, sizeof(kPositions));
    state->mpIndexBuffer = K3GFXBuffer::CreateIndexBuffer(3, 16, 0);
    std::memcpy(state->mpIndexBuffer->ReserveCPUData(3), kIndices, sizeof(kIndices));
    state->UpdateLayout();
    return state;
}

class VertexStateJobs : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        ThreadRegistry::Initialize();
        ASSERT_TRUE(JobScheduler::Initialize(2));
        mpContext = GFXPlatformContext_DX11::Create(&mDevice);
        ASSERT_NE(mpContext, nullptr);
        Ptr<K3GFXVertexState> triangle = Triangle();
        mImage = WriteImage(*triangle);
    }
    void TearDown() override {
        // The workers first: a job's end can still drop the last hold on a state, whose
        // buffers then go through the platform context.
        JobScheduler::Shutdown();
        GFXPlatformContext_DX11::Destroy();
        StoredLayoutTest::TearDown();
    }
    Ptr<K3GFXVertexState> Read() {
        Ptr<K3GFXVertexState> state(new K3GFXVertexState);
        EXPECT_EQ(ReadBytes(*state, mImage.With(mImage.mMain)), eMetaOp_Succeed);
        return state;
    }

    HeadlessDevice mDevice;
    GFXPlatformContext_DX11* mpContext = nullptr;
    StreamImage mImage;
};

TEST_F(VertexStateJobs, LoadedStatesWaitForTheirBuffersJobs) {
    Ptr<K3GFXVertexState> state = Read();
    ASSERT_NE(state->mpPlatformLayout, nullptr);
    EXPECT_EQ(state->Wait(), 0);
    EXPECT_TRUE(state->IsDoneAndSucceeded());
    for (K3GFXBuffer* buffer : {state->mpIndexBuffer.Get(), state->mpVertexBuffers[0].Get()}) {
        ASSERT_NE(buffer->mpPlatformBuffer, nullptr);
        EXPECT_FALSE(buffer->HasPayload());  // made: its payload is let go
        EXPECT_EQ(buffer->GetCreateAttempts(), 1);
    }
    EXPECT_EQ(mDevice.ReadSubresource(state->mpIndexBuffer->mpPlatformBuffer->mBuffer, 0)[2], 1);
    EXPECT_FALSE(state->RetryFailedBuffers());  // nothing failed: nothing restarted
}

TEST_F(VertexStateJobs, FailedCreationsAreRetriedThenReportedOnce) {
    mDevice.FailNthCreation(1);
    Ptr<K3GFXVertexState> state = Read();
    EXPECT_EQ(state->Wait(), 3);
    const int failedBuffers = (state->mpIndexBuffer->HasPayload() ? 1 : 0) + (state->mpVertexBuffers[0]->HasPayload() ? 1 : 0);
    EXPECT_EQ(failedBuffers, 1);  // the refused one keeps its payload for another try
    // A frame drawing the state waits for it and calls the retry when it comes back.
    KVAllocator::Setup();
    AsyncHeap::Create();
    {
        LinearHeap heap(1 << 16);
        RenderFrame frame(heap, nullptr, 5u, 0u);
        state->PrepareForFrame(frame);
        EXPECT_EQ(frame.GetObjectWaitCount(), 1);
        EXPECT_EQ(frame.Process(nullptr, false), eRenderUpdate_NoMemory);  // the retry belongs to the main thread
        frame.RunCompletions();
        EXPECT_EQ(state->Wait(), 0);
        EXPECT_EQ(state->GetLastUsed(), 5u);
    }
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
    ASSERT_NE(state->mpIndexBuffer->mpPlatformBuffer, nullptr);
    ASSERT_NE(state->mpVertexBuffers[0]->mpPlatformBuffer, nullptr);

    // A buffer the device keeps refusing gets three attempts, then one console line.
    ConsoleCapture console;
    mDevice.FailNthCreation(1);
    Ptr<K3GFXVertexState> again = Read();
    EXPECT_NE(again->Wait(), 0);
    for (int retry = 1; retry < K3GFXBuffer::kMaxCreateAttempts; ++retry) {
        mDevice.FailNthCreation(1);
        EXPECT_TRUE(again->RetryFailedBuffers()) << retry;
        EXPECT_NE(again->Wait(), 0) << retry;
    }
    EXPECT_FALSE(again->RetryFailedBuffers());
    K3GFXBuffer* refused =
        again->mpIndexBuffer->HasPayload() ? again->mpIndexBuffer.Get() : again->mpVertexBuffers[0].Get();
    EXPECT_EQ(refused->GetCreateAttempts(), K3GFXBuffer::kMaxCreateAttempts);
    EXPECT_EQ(refused->mpPlatformBuffer, nullptr);
    EXPECT_EQ(console.CountContaining("could not be made after 3 attempts"), 1);
}

TEST_F(VertexStateJobs, StatesBuiltOnTheCpuAreMadeFromSeveralThreads) {
    constexpr int kThreads = 4, kStates = 8;
    std::vector<Ptr<K3GFXVertexState>> states(kThreads * kStates);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&states, t] {
            for (int i = 0; i < kStates; ++i) {
                Ptr<K3GFXVertexState> state = Triangle();
                state->Arm(JobScheduler::Get()->Submit(new K3MeshVertexStateCreateJob(state.Get())));
                states[size_t(t * kStates + i)] = state;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const Ptr<K3GFXVertexState>& state : states) {
        EXPECT_EQ(state->Wait(), 0);
        EXPECT_NE(state->mpVertexBuffers[0]->mpPlatformBuffer, nullptr);
        EXPECT_NE(state->mpIndexBuffer->mpPlatformBuffer, nullptr);
    }
}

TEST_F(VertexStateJobs, ThenRunChainsAfterThePendingJob) {
    static JobOwnerBase owner;  // the scheduler reports to it after the test has waited
    std::atomic<int> order{0};
    int first = -1, second = -1;
    // Nothing pending: the job is submitted at once.
    JobHandleBase a = owner.ThenRun(new FunctionJob([&](JobWorker*) { first = order++; }));
    EXPECT_EQ(JobScheduler::Get()->Wait(a), 0);
    EXPECT_EQ(first, 0);
    // A pending job: the next one runs after it.
    Gate gate;
    owner.Start(JobScheduler::Get()->Submit(new FunctionJob([&](JobWorker*) { gate.Pass(); })));
    JobHandleBase b = owner.ThenRun(new FunctionJob([&](JobWorker*) { second = order++; }));
    SleepMilliseconds(20);
    EXPECT_EQ(second, -1);
    gate.Open();
    EXPECT_EQ(JobScheduler::Get()->Wait(b), 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(owner.Wait(), 0);
}

}  // namespace vertexstatejobstest
