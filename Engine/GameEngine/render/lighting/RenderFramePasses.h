#pragma once
// The passes of one frame: what the render thread draws for it. The views, passes and draw
// items arrive with the scene frame set-up; for now a frame's passes are an ordered list of
// draw work placed on the frame's heap, which is what the frame hand-over needs of them.
#include <cstdint>

#include "render/dx11/GFXFrameResourceList.h"

class LinearHeap;
class RenderFrame;
class RenderFrameGraph;

// The record a draw fills in for the present that follows it.
struct RenderPresentRecord {
    void* mpData = nullptr;
    uint32_t mValue = 0;
};

class RenderFramePasses {
public:
    // Draw work: runs on the thread that holds the device, with the GPU frame being drawn.
    using DrawFn = void (*)(void* user, uint32_t gpuFrame);

    // `parameterLists` is not kept: the frame holds its parameter lists itself.
    RenderFramePasses(LinearHeap& heap, uint32_t frameNumber, RenderFrame* frame, GFXFrameResourceList* parameterLists);
    RenderFramePasses(const RenderFramePasses&) = delete;
    RenderFramePasses& operator=(const RenderFramePasses&) = delete;

    // Builds the frame-wide parameters (none yet).
    void SetFrameParameters() {}
    // Closes the frame's set-up; no work can be added afterwards.
    void Finalise() { mbFinalised = true; }
    // Appends draw work (on the frame's heap); false when finalised or the heap is full.
    bool AddDrawWork(DrawFn fn, void* user);

    // Draws these passes, then `other`'s (may be null), with `gpuFrame`: the frame graphs (this
    // one's with the other's as its second), then the draw work. True when a graph drew to the
    // back buffer or any work ran. `pPresent` is the record of the present that follows.
    bool Draw(RenderPresentRecord* pPresent, RenderFramePasses* other, uint32_t gpuFrame);
    // Releases the passes without drawing them.
    void Discard(uint32_t gpuFrame);

    // The frame graph these passes execute when drawn (before the draw work); reset after it.
    void SetGraph(RenderFrameGraph* graph) { mpGraph = graph; }
    RenderFrameGraph* GetGraph() const { return mpGraph; }

    // The heap the passes live on (the frame slot's, or the render thread's own).
    LinearHeap& GetHeap() { return mHeap; }
    bool HasWork() const { return mpWork != nullptr || mpGraph != nullptr; }
    uint32_t GetFrameNumber() const { return mFrameNumber; }
    RenderFrame* GetFrame() const { return mpFrame; }
    int32_t GetDrawCount() const { return mDrawCount; }
    uint32_t GetDiscardedGPUFrame() const { return mDiscardedGPUFrame; }

    // Set when drawing these passes must not present (a capture, an off-screen frame).
    bool mbSuppressPresent = false;

private:
    struct Work {
        Work* mpNext;
        DrawFn mpFn;
        void* mpUser;
    };
    bool RunWork(uint32_t gpuFrame);

    LinearHeap& mHeap;
    uint32_t mFrameNumber;
    RenderFrame* mpFrame;
    Work* mpWork = nullptr;
    Work* mpWorkTail = nullptr;
    RenderFrameGraph* mpGraph = nullptr;
    bool mbFinalised = false;
    int32_t mDrawCount = 0;
    uint32_t mDiscardedGPUFrame = 0;
};
