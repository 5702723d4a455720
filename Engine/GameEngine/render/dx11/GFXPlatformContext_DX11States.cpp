// The render-state translation of the platform context: packed render-state words and sampler
// keys become the device's rasteriser, blend, depth-stencil and sampler objects, kept in caches
// sorted by key and bound only when they change.
#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "gpu/GpuDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"

namespace gfxstates {

// Tables from the packed encodings to the device's values; 0 marks an invalid entry.
constexpr GpuCompare kCompare[8] = {GpuCompare::eNever,   GpuCompare::eLess,     GpuCompare::eEqual,        GpuCompare::eLessEqual,
                                    GpuCompare::eGreater, GpuCompare::eNotEqual, GpuCompare::eGreaterEqual, GpuCompare::eAlways};
// The same comparisons with near and far swapped, for reversed depth.
constexpr GpuCompare kCompareMirrored[8] = {GpuCompare::eNever, GpuCompare::eGreater,  GpuCompare::eEqual,     GpuCompare::eGreaterEqual,
                                            GpuCompare::eLess,  GpuCompare::eNotEqual, GpuCompare::eLessEqual, GpuCompare::eAlways};
// The eleven listed factors leave slots 11 to 15 filled with zero. A blend field of 12 therefore
// picks GpuBlend(0), which TranslateBlendDesc detects and turns into a false result.
constexpr GpuBlend kBlend[16] = {GpuBlend::eZero,      GpuBlend::eOne,         GpuBlend::eSrcColor,  GpuBlend::eInvSrcColor,
                                 GpuBlend::eSrcAlpha,  GpuBlend::eInvSrcAlpha, GpuBlend::eDestAlpha, GpuBlend::eInvDestAlpha,
                                 GpuBlend::eDestColor, GpuBlend::eInvDestColor, GpuBlend::eBlendFactor};
constexpr GpuBlendOp kBlendOp[8] = {GpuBlendOp::eAdd, GpuBlendOp::eSubtract, GpuBlendOp::eRevSubtract, GpuBlendOp::eMin, GpuBlendOp::eMax};
// All eight slots are filled, as in the two comparison tables, so a depth-stencil translation has
// no invalid entry to look for.
constexpr GpuStencilOp kStencilOp[8] = {GpuStencilOp::eKeep,    GpuStencilOp::eZero,   GpuStencilOp::eReplace, GpuStencilOp::eIncrSat,
                                        GpuStencilOp::eDecrSat, GpuStencilOp::eInvert, GpuStencilOp::eIncr,    GpuStencilOp::eDecr};
// Slot 3 is left at 0, so a cull field of 3 makes TranslateRasterizerDesc return false.
constexpr GpuCullMode kCull[4] = {GpuCullMode::eNone, GpuCullMode::eBack, GpuCullMode::eFront};
// Address modes as textures store them: 0 clamp, 1 wrap, 2 border (the word's border colour
// fills what lies outside the texture; nothing else reads that colour).
constexpr GpuAddress kAddress[16] = {GpuAddress::eClamp, GpuAddress::eWrap, GpuAddress::eBorder};

// Tells a listed table entry from a slot that was left out. It relies on no listed device value
// being 0, so an enumerator with that value would be rejected as invalid.
template <typename T>
bool Valid(T value) {
    return value != T(0);
}

K3RenderStateBlock Block(const uint32_t words[3]) {
    K3RenderStateBlock block;
    block.mData = {{words[0], words[1], words[2]}};
    return block;
}

// Direct3D 11 does not accept colour factors in the alpha half of a blend description, so each
// colour factor becomes its alpha counterpart. Factors such as eOne or eSrcAlpha work in both
// halves and pass through.
GpuBlend ToAlphaBlendFactor(GpuBlend factor) {
    switch (factor) {
        case GpuBlend::eSrcColor: return GpuBlend::eSrcAlpha;
        case GpuBlend::eInvSrcColor: return GpuBlend::eInvSrcAlpha;
        case GpuBlend::eDestColor: return GpuBlend::eDestAlpha;
        case GpuBlend::eInvDestColor: return GpuBlend::eInvDestAlpha;
        default: return factor;
    }
}

// Packs four 16-bit values into one number so that a single comparison detects a changed
// rectangle. {0, 0, 1920, 1080} gives 0x0438078000000000. The casts come before the shifts because
// a uint16_t would be promoted only to int, which is too narrow for a shift by 32 or 48.
uint64_t ScissorKey(const uint16_t scissor[4]) {
    return uint64_t(scissor[0]) | uint64_t(scissor[1]) << 16 | uint64_t(scissor[2]) << 32 | uint64_t(scissor[3]) << 48;
}

// The first index of `array` whose key is not below `key`.
template <typename Entry>
int32_t LowerBound(const DCArray<Entry>& array, uint64_t key) {
    // Keys below `low` are smaller than the key, and those from `high` on are not. With keys 3, 5,
    // 5, 9 and key 5, `high` goes 4, 2, 1, then `low` becomes 1, and 1 is returned: the first of
    // the equal keys. An empty array gives 0, and a key above all others gives the size, so the
    // result is also the place to insert.
    int32_t low = 0, high = array.GetSize();
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (array[middle].mKey < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Skips null handles, so a caller can pass each state of a partly built set without checking which
// ones were made.
template <typename Handle>
void ReleaseMade(GpuDevice* device, Handle handle) {
    if (handle)
        device->Release(handle);
}

}  // namespace gfxstates

// Fills the description even when it returns false, so the caller has to check the result before
// using it. The cull mode is the only field that can be invalid.
bool GFXPlatformContext_DX11::TranslateRasterizerDesc(const uint32_t words[3], GpuRasterizerDesc* pOut) const {
    const K3RenderStateBlock block = gfxstates::Block(words);
    GpuRasterizerDesc desc;
    desc.mFill = block.GetValue(eRSF_Wireframe) ? GpuFillMode::eWireframe : GpuFillMode::eSolid;
    desc.mCull = gfxstates::kCull[block.GetValue(eRSF_CullMode)];
    desc.mbFrontCounterClockwise = block.GetValue(eRSF_FrontClockwise) == 0;
    desc.mDepthBias = block.GetValue(eRSF_ConstantDepthBias) ? 16 : 0;
    desc.mDepthBiasClamp = 0.0f;
    // Under reversed depth, farther surfaces have smaller depth values, so the slope bias needs a
    // negative sign to keep pushing away from the viewer.
    desc.mSlopeScaledDepthBias = block.GetValue(eRSF_SlopeDepthBias) ? (mbReversedDepth ? -1.0f : 1.0f) : 0.0f;
    desc.mbDepthClip = block.GetValue(eRSF_DepthClip) != 0;
    desc.mbScissor = block.GetValue(eRSF_ScissorTest) != 0;
    desc.mbMultisample = true;
    desc.mbAntialiasedLines = false;
    *pOut = desc;
    return gfxstates::Valid(desc.mCull);
}

bool GFXPlatformContext_DX11::TranslateBlendDesc(const uint32_t words[3], GpuBlendDesc* pOut) {
    const K3RenderStateBlock block = gfxstates::Block(words);
    GpuBlendDesc desc;
    desc.mbAlphaToCoverage = block.GetValue(eRSF_AlphaToCoverage) != 0;
    // With independent blending off, Direct3D 11 applies the settings of target 0 to every render
    // target, so only that entry is filled.
    desc.mbIndependent = false;
    GpuTargetBlend& target = desc.mTargets[0];
    target.mbEnable = block.GetValue(eRSF_BlendEnable) != 0;
    target.mSrc = gfxstates::kBlend[block.GetValue(eRSF_SrcBlend)];
    target.mDest = gfxstates::kBlend[block.GetValue(eRSF_DestBlend)];
    target.mOp = gfxstates::kBlendOp[block.GetValue(eRSF_BlendOp)];
    // Without separate alpha blending, the alpha half is derived from the colour half. A source of
    // eSrcColor and a destination of eInvSrcColor become eSrcAlpha and eInvSrcAlpha, and the
    // operation is shared.
    if (block.GetValue(eRSF_SeparateAlphaBlend)) {
        target.mSrcAlpha = gfxstates::kBlend[block.GetValue(eRSF_AlphaSrcBlend)];
        target.mDestAlpha = gfxstates::kBlend[block.GetValue(eRSF_AlphaDestBlend)];
        target.mOpAlpha = gfxstates::kBlendOp[block.GetValue(eRSF_AlphaBlendOp)];
    } else {
        target.mSrcAlpha = gfxstates::ToAlphaBlendFactor(target.mSrc);
        target.mDestAlpha = gfxstates::ToAlphaBlendFactor(target.mDest);
        target.mOpAlpha = target.mOp;
    }
    target.mWriteMask = uint8_t(block.GetValue(eRSF_ColorWriteMask));
    *pOut = desc;
    using gfxstates::Valid;
    // The factors and operations are checked even when blending is disabled, so an invalid field
    // makes the whole word set fail.
    return Valid(target.mSrc) && Valid(target.mDest) && Valid(target.mOp) && Valid(target.mSrcAlpha) &&
           Valid(target.mDestAlpha) && Valid(target.mOpAlpha);
}

bool GFXPlatformContext_DX11::TranslateDepthStencilDesc(const uint32_t words[3], GpuDepthStencilDesc* pOut) const {
    const K3RenderStateBlock block = gfxstates::Block(words);
    GpuDepthStencilDesc desc;
    desc.mbDepthEnable = block.GetValue(eRSF_DepthTest) != 0;
    desc.mbDepthWrite = block.GetValue(eRSF_DepthWrite) != 0;
    // Reversed depth swaps near and far, so it is the depth comparison that turns round; the
    // stencil comparison compares stencil values and stays as it is.
    const GpuCompare* depthTable = mbReversedDepth ? gfxstates::kCompareMirrored : gfxstates::kCompare;
    // A stored eLess becomes eGreater under reversed depth, while eEqual, eNotEqual, eNever and
    // eAlways do not depend on direction and stay the same.
    desc.mDepthFunc = depthTable[block.GetValue(eRSF_DepthFunc)];
    desc.mbStencilEnable = block.GetValue(eRSF_StencilTest) != 0;
    desc.mStencilReadMask = uint8_t(block.GetValue(eRSF_StencilReadMask));
    desc.mStencilWriteMask = uint8_t(block.GetValue(eRSF_StencilWriteMask));
    desc.mFront.mFail = gfxstates::kStencilOp[block.GetValue(eRSF_StencilFailOp)];
    desc.mFront.mDepthFail = gfxstates::kStencilOp[block.GetValue(eRSF_StencilDepthFailOp)];
    desc.mFront.mPass = gfxstates::kStencilOp[block.GetValue(eRSF_StencilPassOp)];
    desc.mFront.mFunc = gfxstates::kCompare[block.GetValue(eRSF_StencilFunc)];
    // The words hold one set of stencil operations, so front and back faces behave alike. The copy
    // has to follow the last assignment to mFront.
    desc.mBack = desc.mFront;
    *pOut = desc;
    return true;  // every 3-bit value has an entry
}

// Builds a sampler description from the key alone, so equal keys always give equal samplers and
// GetSamplerState can cache by key.
bool GFXPlatformContext_DX11::TranslateSamplerDesc(uint32_t key, GpuSamplerDesc* pOut) {
    const K3SamplerStateBlock block{key};
    GpuSamplerDesc desc;
    desc.mAddressU = gfxstates::kAddress[block.GetValue(eSSF_AddressU)];
    desc.mAddressV = gfxstates::kAddress[block.GetValue(eSSF_AddressV)];
    desc.mAddressW = GpuAddress::eClamp;
    desc.mMipLodBias = 0.0f;
    desc.mMaxAnisotropy = 1;
    desc.mCompare = GpuCompare::eNever;
    const uint32_t border = block.GetValue(eSSF_BorderColor);
    // Border value 1 sets all four channels to 1, opaque white, and 0 sets them to 0, transparent
    // black. Larger values are rejected by the return below.
    std::fill(desc.mBorderColor, desc.mBorderColor + 4, border == 1 ? 1.0f : 0.0f);
    desc.mMinLod = 0.0f;
    // This is the largest finite float, so the upper limit excludes no mip level.
    desc.mMaxLod = 3.402823466e+38f;
    const bool filtered = block.GetValue(eSSF_Filtered) != 0;
    const bool comparison = (key & K3SamplerStateBlock::kComparisonBit) != 0;
    const uint32_t anisotropy = (key >> K3SamplerStateBlock::kAnisotropyShift) & 3u;
    // The order of the tests decides which setting wins. A comparison sampler ignores the
    // anisotropy bits, and an unfiltered one is a point sampler whatever they hold. Only a
    // filtered, non-comparison key with anisotropy 1 gets 16x; with 0, 2 or 3 it is plain linear.
    if (comparison) {
        desc.mFilter = filtered ? GpuFilter::eComparisonLinear : GpuFilter::eComparisonPoint;
        desc.mCompare = GpuCompare::eLess;
    } else if (!filtered) {
        desc.mFilter = GpuFilter::ePoint;
    } else if (anisotropy == 1) {
        desc.mFilter = GpuFilter::eAnisotropic;
        desc.mMaxAnisotropy = 16;
    } else {
        desc.mFilter = GpuFilter::eLinear;
    }
    *pOut = desc;
    return gfxstates::Valid(desc.mAddressU) && gfxstates::Valid(desc.mAddressV) && border <= 1;
}

// Like its two siblings below, returns a null handle when there is no device or the words do not
// translate. ApplyRenderState treats that the same as a refusal by the device.
GpuRasterizerState GFXPlatformContext_DX11::MakeRasterizerState(const uint32_t words[3]) {
    GpuRasterizerDesc desc;
    if (mpDevice == nullptr || !TranslateRasterizerDesc(words, &desc))
        return {};
    return mpDevice->CreateRasterizerState(desc);
}

GpuBlendState GFXPlatformContext_DX11::MakeBlendState(const uint32_t words[3]) {
    GpuBlendDesc desc;
    if (mpDevice == nullptr || !TranslateBlendDesc(words, &desc))
        return {};
    return mpDevice->CreateBlendState(desc);
}

GpuDepthStencilState GFXPlatformContext_DX11::MakeDepthStencilState(const uint32_t words[3]) {
    GpuDepthStencilDesc desc;
    if (mpDevice == nullptr || !TranslateDepthStencilDesc(words, &desc))
        return {};
    return mpDevice->CreateDepthStencilState(desc);
}

// Makes the tracked state mean "nothing known to be bound", so the next ApplyRenderState binds its
// states again. The cached device objects are kept.
void GFXPlatformContext_DX11::InvalidateRenderState() {
    std::fill(mCurrentWords, mCurrentWords + 3, kNoRenderState);
    mCurrentScissor = ~0ull;
}

// Sends the scissor first and on its own, because it is not part of the words and may change while
// they stay the same. The states are then found in the cache or made, and bound as a set of three.
void GFXPlatformContext_DX11::ApplyRenderState(const uint32_t words[3], const uint16_t scissor[4]) {
    GpuContext* context = Context();
    if (context == nullptr)
        return;
    const uint64_t scissorKey = gfxstates::ScissorKey(scissor);
    if (scissorKey != mCurrentScissor) {
        // The input is x, y, width and height, while the rectangle takes edges: {100, 50, 200,
        // 100} becomes {100, 50, 300, 150}. The sums are made in 32 bits, so they may exceed
        // 65535.
        context->SetScissorRect(GpuRect{scissor[0], scissor[1], int32_t(scissor[0]) + scissor[2], int32_t(scissor[1]) + scissor[3]});
        mCurrentScissor = scissorKey;
    }
    // Needed for a request whose three words all equal kNoRenderState. Without this test it would
    // match the marker left by InvalidateRenderState and return with nothing bound.
    const bool known = !(mCurrentWords[0] == kNoRenderState && mCurrentWords[1] == kNoRenderState &&
                         mCurrentWords[2] == kNoRenderState);
    if (known && std::equal(words, words + 3, mCurrentWords))
        return;
    // The sum is taken in 64 bits and cannot overflow, but it is not unique: {1, 2, 3} and {3, 2,
    // 1} both give 6. The key only narrows the search, and the full words decide.
    const uint64_t key = uint64_t(words[0]) + words[1] + words[2];
    int32_t index = gfxstates::LowerBound(mRenderStates, key);
    int32_t found = -1;
    // Entries with equal keys lie side by side, so the scan starts at the first one and stops
    // where the key changes.
    for (int32_t i = index; i < mRenderStates.GetSize() && mRenderStates[i].mKey == key; ++i)
        if (std::equal(words, words + 3, mRenderStates[i].mWords)) {
            found = i;
            break;
        }
    if (found < 0) {
        RenderState state;
        state.mRasterizer = MakeRasterizerState(words);
        state.mBlend = MakeBlendState(words);
        state.mDepthStencil = MakeDepthStencilState(words);
        if (!state.mRasterizer || !state.mBlend || !state.mDepthStencil) {
            ConsolePrintf("Renderer: no device states for the render state %08X %08X %08X\n", words[0], words[1], words[2]);
            // Some of the three may have been made before another failed. They never reach the
            // cache, so they are released here.
            gfxstates::ReleaseMade(mpDevice, state.mRasterizer);
            gfxstates::ReleaseMade(mpDevice, state.mBlend);
            gfxstates::ReleaseMade(mpDevice, state.mDepthStencil);
            // The words still count as applied: the draws that follow with the same words bind
            // nothing and say nothing more, as the first one did.
            std::copy(words, words + 3, mCurrentWords);
            return;
        }
        std::copy(words, words + 3, state.mWords);
        state.mKey = key;
        const int32_t before = mRenderStates.GetSize();
        // Inserting at the lower bound keeps the array sorted by key, which the binary search
        // depends on.
        mRenderStates.InsertElement(index, nullptr, &state, nullptr);
        if (mRenderStates.GetSize() == before) {  // out of memory: nothing bound, tried again next draw
            gfxstates::ReleaseMade(mpDevice, state.mRasterizer);
            gfxstates::ReleaseMade(mpDevice, state.mBlend);
            gfxstates::ReleaseMade(mpDevice, state.mDepthStencil);
            InvalidateRenderState();
            // InvalidateRenderState also forgets the scissor, yet that rectangle has already been
            // set on the context, so its key is restored.
            mCurrentScissor = scissorKey;
            return;
        }
        found = index;
    }
    const RenderState& entry = mRenderStates[found];
    context->SetRasterizerState(entry.mRasterizer);
    // The stencil reference is passed with the bind and is not in the depth-stencil description,
    // so it is read from the words again.
    context->SetDepthStencilState(entry.mDepthStencil, gfxstates::Block(words).GetValue(eRSF_StencilRef));
    context->SetBlendState(entry.mBlend, nullptr, 0xFFFFFFFFu);
    std::copy(words, words + 3, mCurrentWords);
}

// Looks the key up and makes the sampler on first use. The cache keeps the reference it was
// created with and none is added for the caller. Failures return a null handle and are not cached,
// so the next call with that key tries again.
GpuSamplerState GFXPlatformContext_DX11::GetSamplerState(uint32_t key) {
    const int32_t index = gfxstates::LowerBound(mSamplerStates, key);
    if (index < mSamplerStates.GetSize() && mSamplerStates[index].mKey == key)
        return mSamplerStates[index].mSampler;
    GpuSamplerDesc desc;
    if (mpDevice == nullptr || !TranslateSamplerDesc(key, &desc))
        return {};
    SamplerState state;
    state.mKey = key;
    state.mSampler = mpDevice->CreateSamplerState(desc);
    if (!state.mSampler) {
        ConsolePrintf("Renderer: no sampler for the sampler key 0x%X\n", key);
        return {};
    }
    const int32_t before = mSamplerStates.GetSize();
    mSamplerStates.InsertElement(index, nullptr, &state, nullptr);
    if (mSamplerStates.GetSize() == before) {
        // The array did not grow, so nothing would own the new sampler; it is released and the
        // caller gets a null handle.
        mpDevice->Release(state.mSampler);
        return {};
    }
    return state.mSampler;
}
