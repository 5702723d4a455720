#include "resource/queued/MTQueuedAction.h"

#include <utility>

#include "resource/handles/Handle.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/queued/MTQueuedActionQueue.h"

MTQueuedAction::MTQueuedAction() : mpOwningQueue(&MTQueuedActionQueue::GetPlain()) {}

MTQueuedAction::~MTQueuedAction() = default;

bool MTQueuedAction::IsReady() const {
    return !mpCondition || mpCondition->IsTrue();
}

void MTQueuedAction::Run() {
    Execute();
    const bool pushed = GetSerial() != kNoSerial;
    // Recorded before done is set, so a waiter that sees done finds the completion by serial.
    if (pushed)
        mpOwningQueue->RecordCompletion(this);
    mbDone.store(true, std::memory_order_release);
    if (pushed)
        mpOwningQueue->WakeWaiters();
}

void MTQueuedAction::SetCondition(Ptr<MTQACondition> condition) {
    mpCondition = std::move(condition);
}

void EnsureIsLoaded<HandleObjectInfo>::Execute() {
    if (mpInfo != nullptr)
        mpInfo->Load(Ptr<BlowfishCipher>());
}

void EnsureHandleObjectInfoReverted::Execute() {
    if (mpHandle != nullptr)
        mpHandle->Revert();
}
