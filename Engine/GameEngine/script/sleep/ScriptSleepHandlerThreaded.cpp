/*
 * Runs DoWork on a pool worker, or inside Start when it cannot be queued, and lets Poll turn the
 * done flag into mbFinished.
 */
#include "script/sleep/ScriptSleepHandlerThreaded.h"

#include "core/threads/ThreadPool.h"

void ScriptSleepHandlerThreaded::Poll() {
    if (IsWorkDone())
        mbFinished = true;
}

void ScriptSleepHandlerThreaded::Start() {
    ThreadPool* pool = ThreadPool::GetPool(mPoolIndex);
    if (pool == nullptr || !pool->QueueWorkItem(&ScriptSleepHandlerThreaded::RunWork, this))
        RunWork(this);
}

void ScriptSleepHandlerThreaded::RunWork(void* handler) {
    auto* self = static_cast<ScriptSleepHandlerThreaded*>(handler);
    self->DoWork();
    // Must stay the last access: the handler may be deleted once the flag is seen.
    self->mbWorkDone.store(true, std::memory_order_release);
}
