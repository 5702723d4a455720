/*
 * Drives a platform context over a headless device that records calls, draws and object
 * descriptions, and checks what packed state words turn into. Render state words are applied
 * through the context, which turns them into device objects, keeps those in a table and skips a
 * bind when the words are unchanged; the tests read call counts, table entries and recorded draws
 * to tell these cases apart. The translation functions are also called directly, to check single
 * fields. Sampler words go through a key to a similar cache, and vertex declarations are checked
 * by their hash alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/digest/CRC.h"
#include "gpu/HeadlessDevice.h"
#include "render/dx11/GFXPlatform.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Members are initialised in declaration order, so device has to stay ahead of context, whose
// initialiser takes its address. The destructor body runs before any member goes away: the context
// is destroyed while its device still exists, and the shader is unbound before it is released.
struct StatesFixture {
    HeadlessDevice device;
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    GpuShader vertexShader;
    StatesFixture() {
        const uint8_t bytecode[] = {1, 2, 3, 4};
        vertexShader = device.CreateShader(GpuShaderStage::eVertex, bytecode, sizeof(bytecode));
        device.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, vertexShader);
    }
    ~StatesFixture() {
        GFXPlatformContext_DX11::Destroy();
        device.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, {});
        device.Release(vertexShader);
    }
    uint32_t Calls(GpuCall call) const { return device.GetCurrentFrame().mCalls[size_t(call)]; }
    // Issues one draw so that the state bound at that moment lands in a record, and returns the
    // latest record. A function with a return value can't use ASSERT macros, hence the EXPECT plus
    // an empty record when nothing was drawn.
    GpuDrawRecord DrawOne() {
        GFXDrawItem item;
        item.mPrimitiveCount = 1;
        context->Draw(item);
        const GpuFrameRecord frame = device.GetCurrentFrame();
        EXPECT_FALSE(frame.mDraws.empty());
        return frame.mDraws.empty() ? GpuDrawRecord{} : frame.mDraws.back();
    }
};

// Left, top, width and height, as ScissorIsLeftTopRightBottom shows; this one covers the square
// from 0,0 to 64,64.
const uint16_t kFullScissor[4] = {0, 0, 64, 64};

K3RenderStateBlock WithField(int32_t field, uint32_t value) {
    K3RenderStateBlock block = K3RenderStateBlock::GetDefault();
    block.SetValue(field, value);
    return block;
}

}  // namespace

TEST(RenderStateTranslation, BindsOncePerChangeAndKeepsEqualSumsApart) {
    StatesFixture f;
    ASSERT_NE(f.context, nullptr);
    const K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    f.context->ApplyRenderState(base.mData.GetData(), kFullScissor);
    f.context->ApplyRenderState(base.mData.GetData(), kFullScissor);  // unchanged: no device call
    EXPECT_EQ(f.Calls(GpuCall::eSetBlendState), 1u);
    EXPECT_EQ(f.Calls(GpuCall::eSetScissorRect), 1u);
    // Invalidating drops the memory of what is bound but not the table of made states: the next
    // apply calls the device again, yet the entry count stays at 1.
    f.context->InvalidateRenderState();
    f.context->ApplyRenderState(base.mData.GetData(), kFullScissor);  // forgotten: bound again
    EXPECT_EQ(f.Calls(GpuCall::eSetBlendState), 2u);
    EXPECT_EQ(f.context->GetRenderStateCount(), 1);

    // Two triples of one sum: moving one bit from word 0 to word 1 keeps the sum.
    uint32_t first[3] = {0x04000058u + 2u, 0x000000F0u, 0x80000000u};  // depth test on
    uint32_t second[3] = {0x04000058u, 0x000000F0u + 2u, 0x80000000u};  // colour destination factor 2
    f.context->ApplyRenderState(first, kFullScissor);
    f.context->ApplyRenderState(second, kFullScissor);
    ASSERT_EQ(f.context->GetRenderStateCount(), 3);
    EXPECT_EQ(f.context->GetRenderStateEntry(1).mKey, f.context->GetRenderStateEntry(2).mKey);
    // The second triple was applied last, so it is drawn first. Applying the first triple again
    // then has to pick its own entry from two neighbours with equal keys.
    const GpuDrawRecord secondDraw = f.DrawOne();
    f.context->ApplyRenderState(first, kFullScissor);
    const GpuDrawRecord firstDraw = f.DrawOne();
    EXPECT_NE(firstDraw.mBlend, secondDraw.mBlend);
    EXPECT_NE(firstDraw.mDepthStencil, secondDraw.mDepthStencil);
    EXPECT_EQ(f.context->GetRenderStateCount(), 3);  // each found its own entry
    // Entries stay in ascending key order. Equal keys may stand side by side, so the check is
    // less-or-equal.
    for (int32_t i = 1; i < f.context->GetRenderStateCount(); ++i)
        EXPECT_LE(f.context->GetRenderStateEntry(i - 1).mKey, f.context->GetRenderStateEntry(i).mKey);
}

TEST(RenderStateTranslation, ScissorIsLeftTopRightBottom) {
    StatesFixture f;
    // The device rectangle holds edges, not sizes: 10 + 100 = 110 and 20 + 50 = 70.
    const uint16_t scissor[4] = {10, 20, 100, 50};
    f.context->ApplyRenderState(K3RenderStateBlock::GetDefault().mData.GetData(), scissor);
    EXPECT_EQ(f.DrawOne().mScissor, (GpuRect{10, 20, 110, 70}));
}

TEST(RenderStateTranslation, InvalidFieldsBindNothingAndCountAsApplied) {
    StatesFixture f;
    const K3RenderStateBlock good = K3RenderStateBlock::GetDefault();
    // FieldTable translates a cull mode of 2, an alpha operation of 4 and an alpha factor of 10;
    // each value here is one above those.
    for (auto [field, value] : {std::pair{eRSF_CullMode, 3u}, std::pair{eRSF_BlendOp, 5u}, std::pair{eRSF_SrcBlend, 11u}}) {
        SCOPED_TRACE(field);
        const K3RenderStateBlock bad = WithField(field, value);
        // Read anew in each pass, because the call count keeps growing over the three cases.
        const uint32_t before = f.Calls(GpuCall::eSetBlendState);
        {
            // The inner scope ends this capture before the next begins, so the message expected
            // here can't be found by the check that expects silence.
            ConsoleCapture console;
            f.context->ApplyRenderState(bad.mData.GetData(), kFullScissor);
            EXPECT_TRUE(console.Contains("no device states"));
        }
        EXPECT_EQ(f.Calls(GpuCall::eSetBlendState), before);
        EXPECT_EQ(f.context->GetCurrentRenderState()[0], bad.mData.GetData()[0]);
        {
            ConsoleCapture console;  // the same words again: taken as applied, not made again
            f.context->ApplyRenderState(bad.mData.GetData(), kFullScissor);
            EXPECT_FALSE(console.Contains("no device states"));
        }
        // Other words bind as usual; the bad ones after them are tried once more.
        f.context->ApplyRenderState(good.mData.GetData(), kFullScissor);
        EXPECT_EQ(f.Calls(GpuCall::eSetBlendState), before + 1);
        ConsoleCapture console;
        f.context->ApplyRenderState(bad.mData.GetData(), kFullScissor);
        EXPECT_TRUE(console.Contains("no device states"));
    }
    EXPECT_EQ(f.context->GetRenderStateCount(), 1);  // the good words' entry alone
    // A bad cull mode leaves the blend fields valid, yet no blend object remains from that
    // attempt.
    EXPECT_EQ(f.device.GetLiveObjectCount(GpuObjectKind::eBlendState), 1);
}

TEST(RenderStateTranslation, FieldTable) {
    StatesFixture f;
    GpuRasterizerDesc raster;
    GpuBlendDesc blend;
    GpuDepthStencilDesc depth;
    const K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    ASSERT_TRUE(f.context->TranslateRasterizerDesc(base.mData.GetData(), &raster));
    EXPECT_EQ(raster.mCull, GpuCullMode::eBack);
    EXPECT_TRUE(raster.mbFrontCounterClockwise);
    EXPECT_TRUE(raster.mbDepthClip);
    EXPECT_FALSE(raster.mbScissor);
    EXPECT_TRUE(raster.mbMultisample);
    EXPECT_EQ(raster.mFill, GpuFillMode::eSolid);

    K3RenderStateBlock block = base;
    block.SetValue(eRSF_Wireframe, 1);
    // A constant bias field of 1 comes out as a device bias of 16, while a slope field of 1 comes
    // out as 1.0.
    block.SetValue(eRSF_ConstantDepthBias, 1);
    block.SetValue(eRSF_SlopeDepthBias, 1);
    block.SetValue(eRSF_CullMode, 2);
    block.SetValue(eRSF_FrontClockwise, 1);
    ASSERT_TRUE(f.context->TranslateRasterizerDesc(block.mData.GetData(), &raster));
    EXPECT_EQ(raster.mFill, GpuFillMode::eWireframe);
    EXPECT_EQ(raster.mDepthBias, 16);
    EXPECT_EQ(raster.mSlopeScaledDepthBias, 1.0f);
    EXPECT_EQ(raster.mCull, GpuCullMode::eFront);
    EXPECT_FALSE(raster.mbFrontCounterClockwise);

    // Colour factors blend the alpha channel through their alpha counterparts.
    block = base;
    block.SetValue(eRSF_BlendEnable, 1);
    // Direct3D 11 doesn't accept colour factors for the alpha channel, so 2 and 3 have to become
    // source alpha and inverse source alpha there. Without separate alpha blending the operation
    // is shared as well: 2 gives reverse subtract for alpha too.
    block.SetValue(eRSF_SrcBlend, 2);
    block.SetValue(eRSF_DestBlend, 3);
    block.SetValue(eRSF_BlendOp, 2);
    // A static call: blending depends on the words alone, whereas the rasterizer and depth
    // translations also read the context's reversed depth setting.
    ASSERT_TRUE(GFXPlatformContext_DX11::TranslateBlendDesc(block.mData.GetData(), &blend));
    EXPECT_EQ(blend.mTargets[0].mSrcAlpha, GpuBlend::eSrcAlpha);
    EXPECT_EQ(blend.mTargets[0].mDestAlpha, GpuBlend::eInvSrcAlpha);
    EXPECT_EQ(blend.mTargets[0].mOpAlpha, GpuBlendOp::eRevSubtract);
    // From here the alpha channel takes its own three fields, and the colour fields set above no
    // longer decide it.
    block.SetValue(eRSF_SeparateAlphaBlend, 1);
    block.SetValue(eRSF_AlphaSrcBlend, 10);
    block.SetValue(eRSF_AlphaDestBlend, 0);
    block.SetValue(eRSF_AlphaBlendOp, 4);
    ASSERT_TRUE(GFXPlatformContext_DX11::TranslateBlendDesc(block.mData.GetData(), &blend));
    EXPECT_EQ(blend.mTargets[0].mSrcAlpha, GpuBlend::eBlendFactor);
    EXPECT_EQ(blend.mTargets[0].mDestAlpha, GpuBlend::eZero);
    EXPECT_EQ(blend.mTargets[0].mOpAlpha, GpuBlendOp::eMax);
    EXPECT_EQ(blend.mTargets[0].mWriteMask, 15);

    // Depth and stencil; reversed depth mirrors the depth comparison, not the stencil one.
    block = base;
    block.SetValue(eRSF_DepthTest, 1);
    block.SetValue(eRSF_DepthFunc, 1);
    block.SetValue(eRSF_StencilTest, 1);
    // The stencil fields name no face. The checks read the function from the front and the pass
    // operation from the back, so both faces have to be filled from the same words.
    block.SetValue(eRSF_StencilFunc, 1);
    block.SetValue(eRSF_StencilPassOp, 2);
    // The two masks share no bit, so swapping them would show.
    block.SetValue(eRSF_StencilReadMask, 0x0F);
    block.SetValue(eRSF_StencilWriteMask, 0xF0);
    ASSERT_TRUE(f.context->TranslateDepthStencilDesc(block.mData.GetData(), &depth));
    EXPECT_TRUE(depth.mbDepthEnable);
    EXPECT_FALSE(depth.mbDepthWrite);
    EXPECT_EQ(depth.mDepthFunc, GpuCompare::eLess);
    EXPECT_EQ(depth.mFront.mFunc, GpuCompare::eLess);
    EXPECT_EQ(depth.mBack.mPass, GpuStencilOp::eReplace);
    EXPECT_EQ(depth.mStencilReadMask, 0x0F);
    EXPECT_EQ(depth.mStencilWriteMask, 0xF0);
    f.context->SetReversedDepth(true);
    ASSERT_TRUE(f.context->TranslateDepthStencilDesc(block.mData.GetData(), &depth));
    EXPECT_EQ(depth.mDepthFunc, GpuCompare::eGreater);
    EXPECT_EQ(depth.mFront.mFunc, GpuCompare::eLess);
    // With reversed depth, farther means smaller, so the same field value of 1 has to push the
    // other way and comes out as -1.0.
    block.SetValue(eRSF_SlopeDepthBias, 1);
    ASSERT_TRUE(f.context->TranslateRasterizerDesc(block.mData.GetData(), &raster));
    EXPECT_EQ(raster.mSlopeScaledDepthBias, -1.0f);
}

TEST(SamplerTranslation, KeysFiltersAndCache) {
    StatesFixture f;
    K3SamplerStateBlock filtered;  // wrap, wrap, filtered
    K3SamplerStateBlock point{0};
    // The default word is 0x111, with U in the lowest four bits, then V, then the filter. The
    // level is added from bit 29 and the comparison flag at bit 28, so level 1 gives 0x20000111,
    // or 0x30000111 with comparison.
    EXPECT_EQ(filtered.GetDeviceKey(1, false), 0x111u | 1u << 29);
    EXPECT_EQ(filtered.GetDeviceKey(1, true), 0x111u | 1u << 29 | 1u << 28);
    EXPECT_EQ(point.GetDeviceKey(3, false), 0u);  // unfiltered: the level is not carried

    // A comparison sampler stays linear even at level 1, where the plain one is anisotropic.
    // Levels 2 and 0 give the same filter but different keys, which is why six cases make six
    // cache entries.
    struct Case {
        uint32_t key;
        GpuFilter filter;
        uint32_t anisotropy;
        GpuCompare compare;
    } cases[] = {
        {filtered.GetDeviceKey(1, false), GpuFilter::eAnisotropic, 16, GpuCompare::eNever},
        {filtered.GetDeviceKey(1, true), GpuFilter::eComparisonLinear, 1, GpuCompare::eLess},
        {filtered.GetDeviceKey(2, false), GpuFilter::eLinear, 1, GpuCompare::eNever},
        {filtered.GetDeviceKey(0, false), GpuFilter::eLinear, 1, GpuCompare::eNever},
        {point.GetDeviceKey(0, true), GpuFilter::eComparisonPoint, 1, GpuCompare::eLess},
        {point.GetDeviceKey(0, false), GpuFilter::ePoint, 1, GpuCompare::eNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GpuSamplerDesc made;
        // The description is read back from the device object, so the checks cover what was really
        // created.
        ASSERT_TRUE(f.device.GetSamplerDesc(f.context->GetSamplerState(c.key), &made));
        EXPECT_EQ(made.mFilter, c.filter);
        EXPECT_EQ(made.mMaxAnisotropy, c.anisotropy);
        EXPECT_EQ(made.mCompare, c.compare);
        EXPECT_EQ(made.mAddressW, GpuAddress::eClamp);
    }
    EXPECT_EQ(f.context->GetSamplerStateCount(), 6);
    EXPECT_EQ(f.context->GetSamplerState(cases[0].key), f.context->GetSamplerState(cases[0].key));
    EXPECT_EQ(f.context->GetSamplerStateCount(), 6);

    // Address mode 2 samples the word's border colour, here opaque white; an address mode past
    // the table makes nothing.
    K3SamplerStateBlock border{0};
    border.SetValue(eSSF_AddressU, 2);
    border.SetValue(eSSF_BorderColor, 1);
    GpuSamplerDesc made;
    ASSERT_TRUE(f.device.GetSamplerDesc(f.context->GetSamplerState(border.mData), &made));
    EXPECT_EQ(made.mAddressU, GpuAddress::eBorder);
    EXPECT_EQ(made.mBorderColor[3], 1.0f);
    K3SamplerStateBlock bad{0};
    bad.SetValue(eSSF_AddressV, 4);
    EXPECT_FALSE(f.context->GetSamplerState(bad.mData));
    // Six cases and the border sampler; the failed word left no entry.
    EXPECT_EQ(f.context->GetSamplerStateCount(), 7);
}

TEST(GFXPlatform, VertexStateHash) {
    K3GFXVertexState a, b;
    const K3GFXVertexState::VertexElement elements[] = {{3, 0, 0}, {38, 5, 0}};
    a.AddVertexBuffer(4, elements, 2, 2, 0);
    b.AddVertexBuffer(4, elements, 2, 2, 0);
    EXPECT_EQ(GFXPlatform::HashVertexState(0, a), GFXPlatform::HashVertexState(0, b));
    EXPECT_NE(GFXPlatform::HashVertexState(0, a), GFXPlatform::HashVertexState(1, a));  // continued from the seed
    // By hand: the header words, the stride, then each element's six fields.
    std::vector<uint8_t> bytes;
    // Appends a word low byte first, so 16 becomes 10 00 00 00.
    auto put = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    };
    // Four header words, the stride of 16, then 0, 3, 0, 0, 0, 0 for the first element and 5, 38,
    // 0, 0, 0, 12 for the second. The caller passes neither 12 nor 16: the second element's offset
    // and the stride are worked out from the elements.
    for (uint32_t w : {0u, 2u, 1u, 0u, 16u, 0u, 3u, 0u, 0u, 0u, 0u, 5u, 38u, 0u, 0u, 0u, 12u})
        put(w);
    EXPECT_EQ(GFXPlatform::HashVertexState(7, a), CRC64_Buffer(7, bytes.data(), bytes.size()));
    const K3GFXVertexState::VertexElement uv[] = {{2, 6, 0}};
    b.AddVertexBuffer(4, uv, 1, 2, 0);
    EXPECT_NE(GFXPlatform::HashVertexState(0, a), GFXPlatform::HashVertexState(0, b));
}
