#include "render/dx11/GFXPlatformContext_DX11.h"

#include <new>

#include "core/ConsoleBase.h"
#include "core/Thread.h"
#include "gpu/GpuDevice.h"

namespace {
GFXPlatformContext_DX11* spContext = nullptr;
}

GFXPlatformContext_DX11* GFXPlatformContext_DX11::Create(GpuDevice* device) {
    if (spContext != nullptr)
        return spContext;
    auto* context = new (std::nothrow) GFXPlatformContext_DX11(device);
    if (context == nullptr)
        return nullptr;
    if (device != nullptr) {
        context->mFence = device->CreateFence(0);
        if (!context->mFence) {
            ConsolePrintf("Renderer: could not make the GPU frame fence\n");
            delete context;
            return nullptr;
        }
    }
    spContext = context;
    return context;
}

void GFXPlatformContext_DX11::Destroy() {
    if (spContext == nullptr)
        return;
    if (spContext->mpDevice != nullptr)
        spContext->mpDevice->Release(spContext->mFence);
    delete spContext;
    spContext = nullptr;
}

GFXPlatformContext_DX11* GFXPlatformContext_DX11::Get() {
    return spContext;
}

uint32_t GFXPlatformContext_DX11::GetCurrentFrameNumber() {
    return spContext != nullptr ? spContext->mCurrentFrame.load(std::memory_order_acquire) : 0;
}

uint32_t GFXPlatformContext_DX11::GetLastCompletedFrame() {
    return spContext != nullptr ? spContext->mLastCompletedFrame.load(std::memory_order_acquire) : 0;
}

void GFXPlatformContext_DX11::EndFrame() {
    const uint32_t frame = mCurrentFrame.load(std::memory_order_relaxed);
    if (mpDevice != nullptr)
        mpDevice->GetImmediateContext()->Signal(mFence, frame);
    else
        mLastCompletedFrame.store(frame, std::memory_order_release);
    mCurrentFrame.store(frame + 1, std::memory_order_release);
}

uint32_t GFXPlatformContext_DX11::RetireFrames(bool wait) {
    if (mpDevice == nullptr)
        return mLastCompletedFrame.load(std::memory_order_acquire);
    const uint32_t ended = mCurrentFrame.load(std::memory_order_relaxed) - 1;
    uint32_t completed = uint32_t(mpDevice->GetFenceCompletedValue(mFence));
    if (wait) {
        mpDevice->GetImmediateContext()->Flush();
        for (int tries = 0; completed < ended && mpDevice->GetStatus() == GpuResult::eOk; ++tries) {
            Thread::Sleep(tries < 10 ? 0 : 1);
            completed = uint32_t(mpDevice->GetFenceCompletedValue(mFence));
        }
    }
    mLastCompletedFrame.store(completed, std::memory_order_release);
    return completed;
}
