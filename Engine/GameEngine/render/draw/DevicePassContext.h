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

class DevicePassContext final : public PassExecutionContext {
public:
    // What the pass being drawn renders to: the surface formats of its colour targets and
    // depth target (-1: none) and its size; the user clip planes in clip space.
    struct TargetInfo {
        int32_t mColorFormats[4] = {-1, -1, -1, -1};
        int32_t mDepthFormat = -1;
        uint32_t mWidth = 0, mHeight = 0;
        const float* mpClipPlanes = nullptr;  // mClipPlaneCount x 4 floats
        uint32_t mClipPlaneCount = 0;
    };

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
    RenderTargetTable* GetTargets() const { return mpTargets; }
    uint32_t GetFrameNumber() const { return mFrameNumber; }
    void SetTargetInfo(const TargetInfo& info) { mTargetInfo = info; }
    const TargetInfo& GetTargetInfo() const { return mTargetInfo; }
    Counters& GetCounters() { return mCounters; }

private:
    GFXPlatformContext_DX11& mContext;
    uint32_t mFrameNumber;
    Counters mCounters;
    ParameterBindCache* mpBindCache = nullptr;
    RenderTargetTable* mpTargets = nullptr;
    TargetInfo mTargetInfo;
};
