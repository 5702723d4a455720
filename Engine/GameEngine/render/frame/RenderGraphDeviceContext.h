#pragma once
// Executes a frame graph on the renderer's device: targets through RenderDevice, each pass's
// items through a pass context whose variant draws bind their parameters with the
// execution's bind cache (render targets sampled by id resolved in the frame's table).
#include <cstdint>

#include "render/draw/DevicePassContext.h"
#include "render/frame/RenderGraphDevice.h"
#include "render/params/ParameterBindCache.h"

class GFXPlatformContext_DX11;

// The bind cache's device calls on the platform context.
class PlatformParameterBinder final : public ParameterBindDevice {
public:
    PlatformParameterBinder(GFXPlatformContext_DX11& platform, uint32_t frameNumber)
        : mPlatform(platform), mFrameNumber(frameNumber) {}
    void BindConstantRange(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset,
                           uint32_t rows) override;
    void UploadConstants(int32_t id, const void* data, uint32_t bytes) override;
    void BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) override;
    void BindTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view) override;
    void BindWrittenTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) override;
    void BindWrittenTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view) override;
    void BindUnordered(int32_t id, const void* resource) override;

private:
    GFXPlatformContext_DX11& mPlatform;
    uint32_t mFrameNumber;
};

class RenderGraphDeviceContext final : public RenderGraphDevice {
public:
    RenderGraphDeviceContext(GFXPlatformContext_DX11& platform, uint32_t frameNumber);

    void SetTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) override;
    void SetTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& clear) override;
    void SetBackBufferTargets(const RenderTargetClear& clear) override;
    void PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) override;
    void PopTargets() override;
    void Clear(const RenderTargetClear& clear) override;
    void SetViewport(const PixelViewport& viewport) override;
    void GetBackBufferClearColor(float pOut[4]) override;
    void BeginFrameTargets() override;
    void EndFrameTargets() override;
    void SetPassTargets(const PassTargetFormats& formats) override { mPass.SetTargetFormats(formats); }
    void ForgetProgram() override { mCache.ForgetProgram(); }
    void DrawPass(const RenderPass& pass, RenderTargetTable& targets, const Vector4* clipPlanes,
                  uint32_t clipPlaneCount) override;

    ParameterBindCache& GetBindCache() { return mCache; }
    DevicePassContext& GetPassContext() { return mPass; }

private:
    GFXPlatformContext_DX11& mPlatform;
    PlatformParameterBinder mBinder;
    ParameterBindCache mCache;
    DevicePassContext mPass;
    int32_t mFrameTargetDepth = 0;  // the target stack's depth when the frame began
};
