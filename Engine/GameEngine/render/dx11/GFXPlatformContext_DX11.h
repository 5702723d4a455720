#pragma once
// The one object through which the renderer's draws reach the device's context. For now it
// keeps the GPU frame counters: the frame being drawn, advanced when a drawn frame ends, and
// the last frame the GPU has completed, learnt from a device fence signalled at each frame's
// end. The bind caches, constant-buffer pool and state caches arrive with the draw path.
#include <atomic>
#include <cstdint>

#include "gpu/GpuTypes.h"
#include "render/dx11/GFXPlatform.h"

class GpuDevice;

class GFXPlatformContext_DX11 {
public:
    // Makes the context once over `device` (null: frames complete as they end). Returns the
    // context, or null when its fence cannot be made.
    static GFXPlatformContext_DX11* Create(GpuDevice* device);
    // Releases the fence and deletes the context.
    static void Destroy();
    static GFXPlatformContext_DX11* Get();

    // The GPU frame being drawn (starts at 1); 0 without a context.
    static uint32_t GetCurrentFrameNumber();
    // The last GPU frame known complete (0 before any); 0 without a context.
    static uint32_t GetLastCompletedFrame();

    // Ends the frame being drawn: signals the fence with its number and advances it. Only the
    // thread that holds the device calls it.
    void EndFrame();
    // Reads how far the GPU has come and answers the last completed frame. With `wait` it
    // waits until every ended frame has completed.
    uint32_t RetireFrames(bool wait);
    // The graphics memory in use by the objects made through this context.
    GFXMemoryAccounting& GetAccounting() { return mAccounting; }

private:
    explicit GFXPlatformContext_DX11(GpuDevice* device) : mpDevice(device) {}

    GpuDevice* mpDevice;
    GpuFence mFence;
    std::atomic<uint32_t> mCurrentFrame{1};
    std::atomic<uint32_t> mLastCompletedFrame{0};
    GFXMemoryAccounting mAccounting;
};
