#include "render/core/RenderFrame.h"

#include "core/LinearHeap.h"
#include "core/Thread.h"

RenderFrame::RenderFrame(LinearHeap& heap, GFXFrameResourceList* parameterLists, uint32_t frameNumber, uint32_t gpuFrame)
    : mHeap(heap), mpParameterLists(parameterLists), mFrameNumber(frameNumber), mGPUFrame(gpuFrame) {}

bool RenderFrame::Push(Entry*& head, Entry*& tail, void* fn, void* user) {
    Entry* entry = static_cast<Entry*>(mHeap.Alloc(int32_t(sizeof(Entry)), alignof(Entry)));
    if (entry == nullptr)
        return false;
    *entry = {nullptr, fn, user};
    if (tail != nullptr)
        tail->mpNext = entry;
    else
        head = entry;
    tail = entry;
    return true;
}

bool RenderFrame::AddUpdate(UpdateFn fn, void* user) {
    return Push(mpUpdates, mpUpdatesTail, reinterpret_cast<void*>(fn), user);
}

bool RenderFrame::AddCompletion(CompletionFn fn, void* user) {
    return Push(mpCompletions, mpCompletionsTail, reinterpret_cast<void*>(fn), user);
}

bool RenderFrame::QueueCallback(CallbackFn fn, void* user) {
    return Push(mpCallbacks, mpCallbacksTail, reinterpret_cast<void*>(fn), user);
}

RenderFrameUpdateResult RenderFrame::ProcessUpdates(bool wait, uint32_t* pFailedBytes) {
    while (mpUpdates != nullptr) {
        uint32_t failed[2] = {0, 0};
        const RenderFrameUpdateResult result = reinterpret_cast<UpdateFn>(mpUpdates->mpFn)(mpUpdates->mpUser, failed);
        if (result == eRenderUpdate_NoMemory) {
            if (pFailedBytes != nullptr) {
                pFailedBytes[0] += failed[0];
                pFailedBytes[1] += failed[1];
            }
            return result;
        }
        if (result == eRenderUpdate_NotReady) {
            if (!wait)
                return result;
            Thread::Sleep(1);
            continue;
        }
        mpUpdates = mpUpdates->mpNext;
    }
    mpUpdatesTail = nullptr;
    return RunCallbacks();
}

RenderFrameUpdateResult RenderFrame::RunCallbacks() {
    // The kept callbacks form the new list. A failure keeps the kept ones and every callback
    // not yet run, so that nothing is lost when the frame comes back.
    Entry* keptHead = nullptr;
    Entry* keptTail = nullptr;
    RenderFrameUpdateResult result = eRenderUpdate_Done;
    Entry* entry = mpCallbacks;
    while (entry != nullptr) {
        Entry* next = entry->mpNext;
        const int32_t answer = result == eRenderUpdate_Done ? reinterpret_cast<CallbackFn>(entry->mpFn)(entry->mpUser) : 2;
        if (answer != 1) {
            if (answer != 2)
                result = eRenderUpdate_NoMemory;
            entry->mpNext = nullptr;
            if (keptTail != nullptr)
                keptTail->mpNext = entry;
            else
                keptHead = entry;
            keptTail = entry;
        }
        entry = next;
    }
    mpCallbacks = keptHead;
    mpCallbacksTail = keptTail;
    return result;
}

void RenderFrame::RunMainThreadCompletions() {
    for (Entry* entry = mpCompletions; entry != nullptr; entry = entry->mpNext)
        reinterpret_cast<CompletionFn>(entry->mpFn)(entry->mpUser);
    mpCompletions = mpCompletionsTail = nullptr;
}
