/*
 * Tells the job scheduler whether the calling thread renders, judged by the thread's recorded role
 * and one process-wide flag, and runs the job work of a render pass.
 */
#include "render/RenderThread.h"

#include <atomic>

#include "core/DeferredCallQueue.h"
#include "core/JobScheduler.h"
#include "core/ThreadData.h"

namespace {
// Starts false, so the main thread counts as the rendering thread until SetInUse(true).
std::atomic<bool> sInUse{false};

constexpr int32_t kRenderLane = 1;
}  // namespace

void RenderThread::SetInUse(bool inUse) {
    sInUse.store(inUse, std::memory_order_release);
}

bool RenderThread::IsInUse() {
    return sInUse.load(std::memory_order_acquire);
}

bool RenderThread::IsRenderingThread() {
    const ThreadData* record = ThreadData::PeekCurrent();
    if (record == nullptr)
        return false;
    if (record->mRole == eThreadRole_Render)
        return true;
    return record->mRole == eThreadRole_Main && !IsInUse();
}

void RenderThread::InstallSchedulerHooks() {
    JobScheduler::SetRenderingThreadQuery(&IsRenderingThread);
}

void RenderThread::RemoveSchedulerHooks() {
    JobScheduler::SetRenderingThreadQuery(nullptr);
}

void RenderThread::RunPendingJobWork() {
    if (JobScheduler* scheduler = JobScheduler::Get()) {
        if (scheduler->GetDeviceJobLimit() == 0)
            scheduler->RunDeviceJobs(0, -1);
    }
    // Drained after the device jobs, so a call they queue on this lane runs in the same pass.
    if (DeferredCallQueue* queue = DeferredCallQueue::Get())
        queue->Drain(kRenderLane);
}
