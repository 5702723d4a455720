/*
 * Collects a frame's draw work as a linked list on the frame's heap and later draws it, after the
 * frame graph if one is set. Work runs in the order it was added. Drawing uses up the graphs but
 * leaves the work list in place, while discarding drops both.
 */
#include "render/lighting/RenderFramePasses.h"

#include "core/memory/LinearHeap.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/target/RenderTargetPool.h"

RenderFramePasses::RenderFramePasses(LinearHeap& heap, uint32_t frameNumber, RenderFrame* frame,
                                     GFXFrameResourceList*)
    : mHeap(heap), mFrameNumber(frameNumber), mpFrame(frame) {}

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
    // Counts the call even when the list is empty.
    ++mDrawCount;
    return mpWork != nullptr;
}

bool RenderFramePasses::Draw(RenderPresentRecord* pPresent, RenderFramePasses* other, uint32_t gpuFrame) {
    RenderTargetPool::Recycle(gpuFrame);
    bool drawn = false;
    // Being handed itself as `other` counts as having no other, so neither its graph nor its work
    // runs twice.
    RenderFrameGraph* second = other != nullptr && other != this ? other->mpGraph : nullptr;
    if (mpGraph != nullptr || second != nullptr) {
        GFXPlatformContext_DX11* platform = GFXPlatformContext_DX11::Get();
        // When only the other passes have a graph, it moves up to first place and no second is
        // passed to Execute.
        RenderFrameGraph* first = mpGraph != nullptr ? mpGraph : second;
        if (platform != nullptr) {
            RenderGraphDeviceContext device(*platform, gpuFrame);
            drawn = first->Execute(device, first != second ? second : nullptr, gpuFrame);
        }
        // The graphs are reset and forgotten even when there was no device context to execute
        // them.
        first->Reset();
        if (second != nullptr && second != first)
            second->Reset();
        mpGraph = nullptr;
        if (other != nullptr && other != this)
            other->mpGraph = nullptr;
    }
    // RunWork stands left of the || so that it still runs when a graph has already drawn.
    drawn = RunWork(gpuFrame) || drawn;
    if (other != nullptr && other != this)
        drawn = other->RunWork(gpuFrame) || drawn;
    if (pPresent != nullptr)
        pPresent->mValue = drawn ? 1u : 0u;
    return drawn;
}

void RenderFramePasses::Discard(uint32_t gpuFrame) {
    mDiscardedGPUFrame = gpuFrame;
    mpWork = mpWorkTail = nullptr;
    if (mpGraph != nullptr)
        mpGraph->Reset();
    mpGraph = nullptr;
}
