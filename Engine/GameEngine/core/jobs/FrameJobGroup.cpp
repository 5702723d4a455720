#include "core/jobs/FrameJobGroup.h"

#include <cstring>

#include "core/console/ErrorMacros.h"
#include "core/memory/LinearHeap.h"

FrameJobGroup::~FrameJobGroup() {
    if (mbHeld)
        mCounter.Complete(true);
}

void FrameJobGroup::Init(LinearHeap* heap) {
    mpHeap = heap;
    mCallbackCount = 0;
    mpFirst = mpLast = nullptr;
    mCounter.Init();
    mCounter.AddPending();
    mbHeld = true;
}

bool FrameJobGroup::AddCallback(Callback callback, void* data) {
    KV_FAIL_COND_V_MSG(mpHeap == nullptr || callback == nullptr, false, "Frame jobs: a callback without a started frame");
    void* block = mpHeap->Alloc(int32_t(sizeof(Node)), alignof(Node));
    KV_FAIL_COND_V_MSG(block == nullptr, false, "Frame jobs: no room on the frame heap for a callback");
    std::memset(block, 0, sizeof(Node));
    Node* node = static_cast<Node*>(block);
    node->mpCallback = callback;
    node->mpData = data;
    node->mpPrev = mpLast;
    if (mpLast != nullptr)
        mpLast->mpNext = node;
    else
        mpFirst = node;
    mpLast = node;
    ++mCallbackCount;
    return true;
}

bool FrameJobGroup::Finish(uint32_t milliseconds) {
    if (mbHeld) {
        mbHeld = false;
        mCounter.Complete(true);
    }
    const bool ok = mCounter.Wait(milliseconds);
    while (mpFirst != nullptr) {
        Node* node = mpFirst;
        mpFirst = node->mpNext;
        if (mpFirst != nullptr)
            mpFirst->mpPrev = nullptr;
        else
            mpLast = nullptr;
        --mCallbackCount;
        node->mpCallback(node->mpData);
    }
    return ok;
}
