#pragma once
// A sleep handler whose work is blocking and runs on a worker of an engine thread pool (an
// HTTP request is the case in this program). Start queues the work; the worker runs DoWork
// and then raises the done flag (release); Poll on the main thread tests the flag (acquire)
// without blocking. The flag is the only hand-over: DoWork writes the handler's result fields
// before it is raised, and PushResults reads them only after Poll saw it.
//
// A handler is never deleted while its work may run: its thread deletes it only after it is
// finished, and a killed thread leaves it on the orphaned handlers until the flag is seen.
// Derived classes supply DoWork and PushResults.
#include <atomic>
#include <cstdint>

#include "script/sleep/ScriptSleepHandler.h"

class ScriptSleepHandlerThreaded : public ScriptSleepHandler {
public:
    // The work will run on the engine's thread pool `poolIndex` (ThreadPool::GetPool).
    explicit ScriptSleepHandlerThreaded(int32_t poolIndex) : mPoolIndex(poolIndex) {}

    // Sets mbFinished once the worker has raised the done flag.
    void Poll() override;
    // Queues the work on the pool. Without that pool, or when the pool cannot take the item,
    // the work runs here, at once; either way the flag is first seen at the next Poll.
    virtual void Start();
    // The work, on a worker thread.
    virtual void DoWork() = 0;

    // Whether the worker has raised the done flag (any thread).
    bool IsWorkDone() const { return mbWorkDone.load(std::memory_order_acquire); }
    int32_t GetPoolIndex() const { return mPoolIndex; }

    // The work item's function: DoWork on `handler`, then the done flag.
    static void RunWork(void* handler);

private:
    int32_t mPoolIndex;
    std::atomic<bool> mbWorkDone{false};
};
