#include "render/frame/RenderGraphDeviceContext.h"

#include <algorithm>

#include "core/math/Color.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/SurfaceFormat.h"
#include "render/mesh/K3Texture.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/K3RenderTargetSet.h"

void PlatformParameterBinder::BindConstantRange(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset,
                                                uint32_t rows) {
    mPlatform.BindConstantBufferRange(id, buffer != nullptr ? buffer->mpPlatformBuffer : nullptr, wordOffset, rows);
}

void PlatformParameterBinder::UploadConstants(int32_t id, const void* data, uint32_t rows) {
    mPlatform.UploadUniforms(id, data, int32_t(rows));
}

void PlatformParameterBinder::BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) {
    mPlatform.BindTexture(id, texture, samplerWord, mFrameNumber);
}

void PlatformParameterBinder::BindUnordered(int32_t id, const void* resource) {
    mPlatform.BindBuffer(id, static_cast<const GFXPlatformBuffer*>(resource));
}

DevicePassContext::TargetInfo DescribeTargets(const RenderPass& pass, const RenderTargetTable& targets,
                                              const Vector4* clipPlanes, uint32_t clipPlaneCount) {
    DevicePassContext::TargetInfo info;
    info.mpClipPlanes = clipPlaneCount > 0 && clipPlanes != nullptr ? &clipPlanes[0].x : nullptr;
    info.mClipPlaneCount = info.mpClipPlanes != nullptr ? clipPlaneCount : 0;
    if (pass.mParams.mBackBuffer) {
        int32_t width = 0, height = 0;
        RenderDevice::GetWindowSize(&width, &height);
        info.mColorFormats[0] = eSurface_RGBA8;
        info.mDepthFormat = eSurface_DepthStencil32;
        info.mWidth = uint32_t(width > 0 ? width : 0);
        info.mHeight = uint32_t(height > 0 ? height : 0);
        return info;
    }
    const K3RenderTargetIDSet& binding = pass.mParams.mTargets;
    const auto describe = [&](const K3RenderTargetIDEntry& slot, int32_t* pFormat) {
        const RenderTargetTableEntry* entry = slot.mID >= 0 ? targets.Find(slot.mID) : nullptr;
        const K3Texture* texture = entry != nullptr ? entry->mpCurrent : nullptr;
        if (texture == nullptr)
            return;
        *pFormat = texture->mSurfaceFormat;
        if (info.mWidth == 0) {
            info.mWidth = std::max(1u, texture->mWidth >> uint32_t(std::max(0, slot.mMip)));
            info.mHeight = std::max(1u, texture->mHeight >> uint32_t(std::max(0, slot.mMip)));
        }
    };
    for (int32_t i = 0; i < 4; ++i)
        describe(binding.mColor[i], &info.mColorFormats[i]);
    describe(binding.mDepth, &info.mDepthFormat);
    return info;
}

RenderGraphDeviceContext::RenderGraphDeviceContext(GFXPlatformContext_DX11& platform, uint32_t frameNumber)
    : mBinder(platform, frameNumber), mCache(mBinder, frameNumber), mPass(platform, frameNumber) {
    // What a draw that lacks a block or a texture with a declared default gets.
    mCache.SetDefaultTextures(DefaultRenderResources::GetBlackTexture(frameNumber),
                              DefaultRenderResources::GetWhiteTexture(frameNumber));
    mCache.SetDefaultBuffer(DefaultRenderResources::GetDefaultParameterBuffer(),
                            DefaultRenderResources::GetDefaultParameterOffsets());
}

void RenderGraphDeviceContext::BeginFrameTargets() { RenderDevice::BeginFrameTargets(); }

void RenderGraphDeviceContext::EndFrameTargets() { RenderDevice::EndFrameTargets(); }

void RenderGraphDeviceContext::SetTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    RenderDevice::BindTargets(set, clear, true, true, true);
}

void RenderGraphDeviceContext::SetTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    RenderDevice::BindTargetsKeepDepth(set, clear);
}

void RenderGraphDeviceContext::SetBackBufferTargets(const RenderTargetClear& clear) { RenderDevice::BindBackBuffer(clear); }

void RenderGraphDeviceContext::PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& clear) {
    RenderDevice::PushTargets(set, clear);
}

void RenderGraphDeviceContext::PopTargets() { RenderDevice::PopTargets(); }

void RenderGraphDeviceContext::Clear(const RenderTargetClear& clear) { RenderDevice::Clear(clear); }

void RenderGraphDeviceContext::SetViewport(const PixelViewport& v) {
    RenderDevice::SetViewport(float(v.mOriginX), float(v.mOriginY), float(v.mWidth), float(v.mHeight), v.mMinDepth,
                              v.mMaxDepth);
}

void RenderGraphDeviceContext::GetBackBufferClearColor(float pOut[4]) {
    Color color;
    RenderDevice::GetBackgroundColor(&color);
    pOut[0] = color.r;
    pOut[1] = color.g;
    pOut[2] = color.b;
    pOut[3] = 1.0f;
}

void RenderGraphDeviceContext::DrawPass(const RenderPass& pass, RenderTargetTable& targets, const Vector4* clipPlanes,
                                        uint32_t clipPlaneCount) {
    mPass.SetBindCache(&mCache, &targets);
    mPass.SetTargetInfo(DescribeTargets(pass, targets, clipPlanes, clipPlaneCount));
    ExecutePassItems(pass.mDraws, mPass);
}
