#include "render/lighting/RenderFramePasses.h"

#include "core/memory/LinearHeap.h"
#include "render/target/RenderTargetPool.h"

RenderFramePasses::RenderFramePasses(LinearHeap& heap, uint32_t frameNumber, RenderFrame* frame,
                                     GFXFrameResourceList* parameterLists)
    : mHeap(heap), mFrameNumber(frameNumber), mpFrame(frame), mpParameterLists(parameterLists) {}

bool RenderFramePasses::AddDrawWork(DrawFn fn, void* user) {
    if (mbFinalised || fn == nullptr)
        return false;
    Work* work = static_cast<Work*>(mHeap.Alloc(int32_t(sizeof(Work)), alignof(Work)));
    if (work == nullptr)
        return false;
    *work = {nullptr, fn, user};
    if (mpWorkTail != nullptr)
        mpWorkTail->mpNext = work;
    else
        mpWork = work;
    mpWorkTail = work;
    return true;
}

bool RenderFramePasses::RunWork(uint32_t gpuFrame) {
    for (Work* work = mpWork; work != nullptr; work = work->mpNext)
        work->mpFn(work->mpUser, gpuFrame);
    ++mDrawCount;
    return mpWork != nullptr;
}

bool RenderFramePasses::Draw(RenderPresentRecord* pPresent, RenderFramePasses* other, uint32_t gpuFrame) {
    RenderTargetPool::Recycle(gpuFrame);
    bool drawn = RunWork(gpuFrame);
    if (other != nullptr && other != this)
        drawn = other->RunWork(gpuFrame) || drawn;
    if (pPresent != nullptr)
        pPresent->mValue = drawn ? 1u : 0u;
    return drawn;
}

void RenderFramePasses::Discard(uint32_t gpuFrame) {
    mDiscardedGPUFrame = gpuFrame;
    mpWork = mpWorkTail = nullptr;
}
