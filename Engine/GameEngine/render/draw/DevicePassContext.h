#pragma once
// Issues a pass's items on the platform context. An item carrying an effect variant goes
// through the effect cache, which binds the variant's pass program, the item's parameters and
// the input layout of its vertex state. Other items bind their own program, render state and
// scissor, then draw; compute items bind their shader, then dispatch. Counts draws,
// dispatches and program switches.
#include <cstdint>

#include "render/draw/PassItemLists.h"

class GFXPlatformContext_DX11;
class ParameterBindCache;
class RenderTargetTable;

// What a pass draws into: each colour target's and the depth target's usage (the surface
// format it is made with; -1 for none) and the bound size (the window's for the back buffer).
struct PassTargetFormats {
    int32_t mColor[4] = {-1, -1, -1, -1};
    int32_t mDepth = -1;
    int32_t mWidth = 0, mHeight = 0;
    uint8_t mBackBuffer = 0;
};

class DevicePassContext final : public PassExecutionContext {
public:
    struct Counters {
        uint32_t mDraws = 0;
        uint32_t mDispatches = 0;
        uint32_t mProgramSwitches = 0;
    };

    // `frameNumber` is the GPU frame the items are drawn in (input-layout ages, texture use).
    explicit DevicePassContext(GFXPlatformContext_DX11& context, uint32_t frameNumber = 0)
        : mContext(context), mFrameNumber(frameNumber) {}
    void Draw(const K3RenderInst& item) override;
    void Dispatch(const K3ComputeInst& item) override;

    GFXPlatformContext_DX11& GetPlatformContext() { return mContext; }
    // A frame execution's bind cache and target table: variant items then bind through the
    // cache (render targets sampled by id included).
    void SetBindCache(ParameterBindCache* cache, RenderTargetTable* targets) {
        mpBindCache = cache;
        mpTargets = targets;
    }
    ParameterBindCache* GetBindCache() const { return mpBindCache; }
    // The formats and size of the targets the pass's items draw into.
    void SetTargetFormats(const PassTargetFormats& formats) { mTargetFormats = formats; }
    const PassTargetFormats& GetTargetFormats() const { return mTargetFormats; }
    RenderTargetTable* GetTargets() const { return mpTargets; }
    uint32_t GetFrameNumber() const { return mFrameNumber; }
    // The view's user clip planes in clip space (count x 4 floats), for the pass being drawn.
    void SetClipPlanes(const float* planes, uint32_t count) {
        mpClipPlanes = count > 0 ? planes : nullptr;
        mClipPlaneCount = planes != nullptr ? count : 0;
    }
    const float* GetClipPlanes() const { return mpClipPlanes; }
    uint32_t GetClipPlaneCount() const { return mClipPlaneCount; }
    Counters& GetCounters() { return mCounters; }

private:
    GFXPlatformContext_DX11& mContext;
    uint32_t mFrameNumber;
    Counters mCounters;
    ParameterBindCache* mpBindCache = nullptr;
    RenderTargetTable* mpTargets = nullptr;
    PassTargetFormats mTargetFormats;
    const float* mpClipPlanes = nullptr;
    uint32_t mClipPlaneCount = 0;
};
