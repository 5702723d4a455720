/*
 * Carries an action through its run: checks its condition, does the work and reports the
 * completion. QueueAndWait is the blocking entry, and the concrete actions at the end forward to
 * the record or handle they were given.
 */
#include "resource/queued/MTQueuedAction.h"

#include <utility>

#include "core/threads/Thread.h"
#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/queued/MTQueuedActionQueue.h"

// The owner is the plain queue even for an action later pushed on the conditional one, so
// completions and waiters of both meet there.
MTQueuedAction::MTQueuedAction() : mpOwningQueue(&MTQueuedActionQueue::GetPlain()) {}

MTQueuedAction::~MTQueuedAction() = default;

bool MTQueuedAction::IsReady() const {
    return !mpCondition || mpCondition->IsTrue();
}

void MTQueuedAction::RunAndComplete() {
    Run();
    if (GetSerial() != kNoSerial)
        mpOwningQueue->NotifyCompleted(this);
    else
        MarkDone();
}

int32_t MTQueuedAction::QueueAndWait(const Ptr<MTQueuedAction>& action) {
    if (!action)
        return MTQueuedAction::kNoSerial;
    if (Thread::IsMainThread()) {
        // Waiting here would wait for ourselves: run it now, recorded like a pumped action.
        MTQueuedActions_AssignSerial(action.Get());
        // The serial assigned just before makes RunAndComplete record the action, so its result
        // can be collected by serial. The condition is not asked on this path.
        action->RunAndComplete();
        return action->GetSerial();
    }
    return MTQueuedActionQueue::GetPlain().EnqueueAndWait(action);
}

void MTQueuedAction::SetCondition(Ptr<MTQACondition> condition) {
    mpCondition = std::move(condition);
}

void EnsureIsLoaded<HandleObjectInfo>::Run() {
    if (mpInfo != nullptr)
        mpInfo->Load(Ptr<BlowfishCipher>());
}

void EnsureHandleObjectInfoReverted::Run() {
    if (mpHandle != nullptr)
        mpHandle->Revert();
}
