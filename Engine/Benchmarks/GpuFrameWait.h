#pragma once
// Waits, after each frame the engine presents, until the GPU has finished it, as the
// hand-written Vulkan peers do (they submit and wait every frame): without it, the engine's
// frames overlap in flight on the offscreen swap chain and the pair is timed two ways. Blocks
// in the driver (a polling loop would count its own wake-ups), at most 20 s a frame.
#include "gpu/GpuDevice.h"
#include "render/device/RenderDevice.h"

class GpuFrameWait {
public:
    GpuFrameWait() : mpDevice(RenderDevice::GetDevice()) {
        if (mpDevice != nullptr)
            mFence = mpDevice->CreateFence(0);
    }
    ~GpuFrameWait() {
        if (mpDevice != nullptr && mFence)
            mpDevice->Release(mFence);
    }
    GpuFrameWait(const GpuFrameWait&) = delete;
    GpuFrameWait& operator=(const GpuFrameWait&) = delete;

    // After Present: everything issued so far is done on the GPU when this returns.
    void Finish() {
        if (mpDevice == nullptr || !mFence)
            return;
        GpuContext* context = mpDevice->GetImmediateContext();
        context->Signal(mFence, ++mValue);
        context->Flush();
        for (int second = 0; second < 20 && !mpDevice->WaitForFenceValue(mFence, mValue, 1000); ++second) {
        }
    }

private:
    GpuDevice* mpDevice = nullptr;
    GpuFence mFence;
    uint64_t mValue = 0;
};
