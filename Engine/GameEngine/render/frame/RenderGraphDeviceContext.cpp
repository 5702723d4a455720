/*
 * Carries out a frame graph's commands on the renderer's device. Target, clear and viewport calls
 * go straight to the static RenderDevice, while a pass's items are drawn through a pass context
 * that binds parameters with a bind cache. That cache calls back into PlatformParameterBinder,
 * which turns the requests into calls on the platform context and stamps texture binds with the
 * frame number it was built with. BeginFrameTargets records the depth of the target stack and
 * EndFrameTargets unwinds to it, so the two must be called as a pair around a frame's views.
 */
#include "render/frame/RenderGraphDeviceContext.h"

#include <algorithm>

#include "core/math/colour/Color.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/target/K3RenderTargetSet.h"

void PlatformParameterBinder::BindConstantRange(int32_t id, const K3EffectParameterBuffer* buffer, uint32_t wordOffset,
                                                uint32_t rows) {
    // A null buffer still makes the platform call, with a null platform buffer and the same offset
    // and row count.
    mPlatform.BindConstantBufferRange(id, buffer != nullptr ? buffer->mpPlatformBuffer : nullptr, wordOffset, rows);
}

void PlatformParameterBinder::UploadConstants(int32_t id, const void* data, uint32_t bytes) {
    mPlatform.UploadUniforms(id, data, bytes);
}

void PlatformParameterBinder::BindTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) {
    mPlatform.BindTexture(id, texture, samplerWord, mFrameNumber);
}

namespace renderdevicecontext {

// The mips and slices of `texture` a ranged view word names.
K3TextureViewKey ViewKeyOf(const K3Texture* texture, uint32_t view) {
    K3TextureViewKey key;
    // The mip range is taken from the word whatever the texture is, even for a null one. The casts
    // narrow both numbers to 8 bits.
    key.mFirstMip = uint8_t(K3EffectTargetView::FirstMip(view));
    key.mMipCount = uint8_t(K3EffectTargetView::MipCount(view));
    // Slices are read for a 2D array only; with another layout or a null texture the slice fields
    // keep the key's defaults.
    if (texture != nullptr && texture->mTextureLayout == eTextureLayout_2DArray) {
        const uint32_t slice = K3EffectTargetView::Slice(view);
        // The all-slices marker becomes a range from 0 over the whole array, and at least one
        // slice long: mArraySize 6 gives first 0 and count 6, mArraySize 0 gives count 1. A plain
        // slice 3 gives first 3 and count 1.
        const bool all = slice == K3EffectTargetView::kAllSlices;
        key.mFirstSlice = uint16_t(all ? 0u : slice);
        key.mSliceCount = uint16_t(all ? std::max<uint32_t>(1u, texture->mArraySize) : 1u);
    }
    return key;
}

}  // namespace renderdevicecontext

void PlatformParameterBinder::BindTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord, uint32_t view) {
    const K3TextureViewKey key = renderdevicecontext::ViewKeyOf(texture, view);
    // The key is a local, so its address is good only until this function returns.
    mPlatform.BindTexture(id, texture, samplerWord, mFrameNumber, &key);
}

void PlatformParameterBinder::BindWrittenTextureView(int32_t id, K3Texture* texture, uint32_t samplerWord,
                                                     uint32_t view) {
    const K3TextureViewKey key = renderdevicecontext::ViewKeyOf(texture, view);
    // Same key as BindTextureView builds; the trailing true is what marks the texture as one to be
    // written.
    mPlatform.BindTexture(id, texture, samplerWord, mFrameNumber, &key, true);
}

void PlatformParameterBinder::BindWrittenTexture(int32_t id, K3Texture* texture, uint32_t samplerWord) {
    // The null stands in the view key's place so that the written flag can follow it: no mip or
    // slice range is named.
    mPlatform.BindTexture(id, texture, samplerWord, mFrameNumber, nullptr, true);
}

void PlatformParameterBinder::BindUnordered(int32_t id, const void* resource) {
    // The void pointer carries no type, so the caller must pass a GFXPlatformBuffer here.
    mPlatform.BindBuffer(id, static_cast<const GFXPlatformBuffer*>(resource));
}

// Members are built in the order the class declares them, so mBinder exists by the time mCache is
// handed it; keep that order in the header. The binder never changes its frame number, so one
// context goes on binding textures with the number given here.
RenderGraphDeviceContext::RenderGraphDeviceContext(GFXPlatformContext_DX11& platform, uint32_t frameNumber)
    : mPlatform(platform), mBinder(platform, frameNumber), mCache(mBinder, frameNumber), mPass(platform, frameNumber) {
    // What a draw that lacks a block or a texture with a declared default gets.
    mCache.SetDefaultTextures(DefaultRenderResources::GetBlackTexture(frameNumber),
                              DefaultRenderResources::GetWhiteTexture(frameNumber));
    mCache.SetDefaultBuffer(DefaultRenderResources::GetDefaultParameterBuffer(),
                            DefaultRenderResources::GetDefaultParameterOffsets());
}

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
    // The pixel rectangle is converted to float without scaling; the depth range goes through
    // unchanged.
    RenderDevice::SetViewport(float(v.mOriginX), float(v.mOriginY), float(v.mWidth), float(v.mHeight), v.mMinDepth,
                              v.mMaxDepth);
}

void RenderGraphDeviceContext::GetBackBufferClearColor(float pOut[4]) {
    Color color;
    RenderDevice::GetBackgroundColor(&color);
    pOut[0] = color.r;
    pOut[1] = color.g;
    pOut[2] = color.b;
    // The background colour's own alpha is dropped: (0.2, 0.3, 0.4, 0) comes out as (0.2, 0.3,
    // 0.4, 1).
    pOut[3] = 1.0f;
}

void RenderGraphDeviceContext::BeginFrameTargets() {
    // Each drawn frame starts from an empty pipeline: nothing the last frame bound (a program,
    // a target now sampled, the scissor) is taken for bound.
    mPlatform.ResetPipeline();
    // Read before BeginDefaultTargets, so a level added from that call on lies above the mark and
    // is popped by EndFrameTargets.
    mFrameTargetDepth = RenderDevice::GetTargetStackDepth();
    RenderDevice::BeginDefaultTargets();
}

void RenderGraphDeviceContext::EndFrameTargets() {
    // Levels pushed before the frame are not the frame's to pop.
    while (RenderDevice::GetTargetStackDepth() > mFrameTargetDepth)
        RenderDevice::PopTargets();
    // Runs after the unwinding, so the default targets are not ended underneath a level the frame
    // left pushed. With a mark of 1 and a stack of 3, two levels are popped first; a stack already
    // at the mark pops none.
    RenderDevice::EndDefaultTargets();
}

void RenderGraphDeviceContext::DrawPass(const RenderPass& pass, RenderTargetTable& targets, const Vector4* clipPlanes,
                                        uint32_t clipPlaneCount) {
    // Set again for each pass, because the target table comes with the call, and before the items
    // run, because their draws look up sampled targets in it.
    mPass.SetBindCache(&mCache, &targets);
    // The planes are passed on as a float pointer to the first x. The test keeps a null array from
    // being indexed; the count is not adjusted, so it has to match the array.
    mPass.SetClipPlanes(clipPlanes != nullptr ? &clipPlanes[0].x : nullptr, clipPlaneCount);
    ExecutePassItems(pass.mDraws, mPass);
}
