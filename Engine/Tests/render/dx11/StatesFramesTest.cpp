// Render-state blocks translated by the platform context and drawn by the Vulkan device on
// lavapipe, compared with the reference images (128x72) in Engine/Tests/render/reference/.
// PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"
#include "support/images/ImageComparison.h"

namespace {

constexpr uint32_t kStatesWidth = 128;
constexpr uint32_t kStatesHeight = 72;
constexpr uint16_t kWholeFrame[4] = {0, 0, kStatesWidth, kStatesHeight};

struct StateVertex {
    float mPosition[3];
    float mColor[4];
};

// Pixels to clip space.
float ClipX(float x) { return x / float(kStatesWidth) * 2.0f - 1.0f; }
float ClipY(float y) { return 1.0f - y / float(kStatesHeight) * 2.0f; }

// A rectangle in pixels as two triangles, counter-clockwise on screen unless `clockwise`; the
// top and bottom edges may have colours of their own.
std::vector<StateVertex> StateRect(float left, float top, float right, float bottom, float z, const float topColor[4],
                              const float bottomColor[4], bool clockwise = false) {
    auto v = [&](float x, float y, const float* c) {
        return StateVertex{{ClipX(x), ClipY(y), z}, {c[0], c[1], c[2], c[3]}};
    };
    const StateVertex tl = v(left, top, topColor), tr = v(right, top, topColor);
    const StateVertex bl = v(left, bottom, bottomColor), br = v(right, bottom, bottomColor);
    if (clockwise)
        return {tl, tr, bl, bl, tr, br};
    return {tl, bl, tr, tr, bl, br};
}

std::vector<StateVertex> StateRect(float left, float top, float right, float bottom, float z, const float color[4],
                              bool clockwise = false) {
    return StateRect(left, top, right, bottom, z, color, color, clockwise);
}

// The default block with culling off (the rectangles are wound either way).
K3RenderStateBlock Base() {
    K3RenderStateBlock block = K3RenderStateBlock::GetDefault();
    block.SetValue(eRSF_CullMode, 0);
    return block;
}

}  // namespace

class RenderStateFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        OffscreenVulkanFrame frame;
        const bool opened = OpenOffscreenVulkanFrame(kStatesWidth, kStatesHeight, &mLog, &frame, &why);
        mpDevice = std::move(frame.mpDevice);
        mpSwapChain = frame.mpSwapChain;
        ASSERT_TRUE(opened) << why;
        mBackBuffer = frame.mBackBuffer;
        mTarget = frame.mTarget;
        mpGpu = mpDevice->GetImmediateContext();
        mpPlatform = GFXPlatformContext_DX11::Create(mpDevice.get());
        ASSERT_NE(mpPlatform, nullptr);

        GpuTextureDesc depthDesc;
        depthDesc.mWidth = kStatesWidth;
        depthDesc.mHeight = kStatesHeight;
        depthDesc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
        depthDesc.mBindFlags = eGpuBind_DepthStencil;
        mDepthTexture = mpDevice->CreateTexture(depthDesc, nullptr);
        mDepth = mpDevice->CreateDepthView(mDepthTexture, nullptr);
        mpGpu->SetRenderTargets(1, &mTarget, mDepth);
        mpGpu->ClearDepth(mDepth, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 0);
        const float background[4] = {0.1f, 0.1f, 0.12f, 1.0f};
        mpGpu->ClearTarget(mTarget, background);
        GpuViewport viewport;
        viewport.mWidth = float(kStatesWidth);
        viewport.mHeight = float(kStatesHeight);
        mpGpu->SetViewport(viewport);

        const std::vector<uint8_t> vs = LoadTestShader("colored.vs");
        const std::vector<uint8_t> ps = LoadTestShader("colored.ps");
        ASSERT_FALSE(vs.empty());
        mVertexShader = mpDevice->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size());
        mPixelShader = mpDevice->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size());
        const GpuInputElement elements[] = {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0},
                                            {"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12}};
        mLayout = mpDevice->CreateInputLayout(elements, 2, vs.data(), vs.size());
        mpGpu->SetShader(GpuShaderStage::eVertex, mVertexShader);
        mpGpu->SetShader(GpuShaderStage::ePixel, mPixelShader);
        mpGpu->SetInputLayout(mLayout);
        mpGpu->SetTopology(GpuTopology::eTriangleList);
    }

    void TearDown() override {
        if (mpDevice == nullptr)
            return;
        mpGpu->ClearState();
        GFXPlatformContext_DX11::Destroy();
        for (GpuObjectId object : {GpuObjectId(mLayout), GpuObjectId(mPixelShader), GpuObjectId(mVertexShader),
                                   GpuObjectId(mDepth), GpuObjectId(mDepthTexture), GpuObjectId(mTarget),
                                   GpuObjectId(mBackBuffer)})
            if (object)
                mpDevice->Release(object);
        for (GpuBuffer buffer : mBuffers)
            mpDevice->Release(buffer);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    }

    // Draws the vertices with the render state of `block` (and `scissor`) applied by the platform context.
    void Draw(const K3RenderStateBlock& block, const std::vector<StateVertex>& vertices, const uint16_t scissor[4] = kWholeFrame) {
        mpPlatform->ApplyRenderState(block.mData.GetData(), scissor);
        GpuBufferDesc desc;
        desc.mByteWidth = uint32_t(vertices.size() * sizeof(StateVertex));
        desc.mUsage = GpuUsage::eImmutable;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        const GpuBuffer buffer = mpDevice->CreateBuffer(desc, vertices.data());
        ASSERT_TRUE(bool(buffer));
        mBuffers.push_back(buffer);
        const uint32_t stride = sizeof(StateVertex), offset = 0;
        mpGpu->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpGpu->Draw(uint32_t(vertices.size()), 0);
    }

    void ExpectFrame(const char* name) {
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        ASSERT_EQ(image.mWidth, kStatesWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer, mDepthTexture;
    GpuTargetView mTarget;
    GpuDepthView mDepth;
    GpuShader mVertexShader, mPixelShader;
    GpuInputLayout mLayout;
    GpuContext* mpGpu = nullptr;
    GFXPlatformContext_DX11* mpPlatform = nullptr;
    std::vector<GpuBuffer> mBuffers;
};

namespace {

constexpr float kDark[4] = {0.15f, 0.15f, 0.2f, 1}, kLight[4] = {0.8f, 0.8f, 0.7f, 1};
constexpr float kOrangeOpaque[4] = {1.0f, 0.5f, 0.1f, 1.0f}, kOrangeClear[4] = {1.0f, 0.5f, 0.1f, 0.0f};
constexpr float kGrey[4] = {0.5f, 0.5f, 0.5f, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0.2f, 0.3f, 1, 1},
                kRed[4] = {1, 0, 0, 1}, kYellow[4] = {1, 1, 0, 1}, kCyan[4] = {0, 1, 1, 1}, kWhite[4] = {1, 1, 1, 1};

}  // namespace

// Sixteen strips, blend modes -1 to 14 from left to right, each over a checker of 8-pixel
// squares: an orange whose alpha falls from 1 at the top to 0 at the bottom, drawn with the
// render state the mode stands for (alpha testing requested; the state step does not read it).
TEST_F(RenderStateFrames, BlendModes) {
    const K3RenderStateBlock opaque = Base();
    for (uint32_t y = 0; y < kStatesHeight; y += 8)
        for (uint32_t x = 0; x < kStatesWidth; x += 8)
            Draw(opaque, StateRect(float(x), float(y), float(x + 8), float(y + 8), 0.5f, ((x + y) / 8) % 2 ? kLight : kDark));
    for (int32_t mode = -1; mode <= 14; ++mode) {
        K3RenderStateBlock block = Base();
        block.InitForBlendMode(mode, true);
        const float left = float(mode + 1) * 8.0f;
        Draw(block, StateRect(left + 1, 4, left + 7, 68, 0.5f, kOrangeOpaque, kOrangeClear));
    }
    // One entry per distinct word triple: the checker with modes -1 and 0, and 13 others (mode 8
    // has the words of mode 5; alpha testing makes modes 3 and 4 differ from 0).
    EXPECT_EQ(mpPlatform->GetRenderStateCount(), 14);
    ExpectFrame("states-blend-modes");
}

// Top row: the eight depth comparisons (never ... always), one 16-pixel column each, over a
// grey rectangle at depth 0.5: a green rectangle nearer (0.3) at the top and a blue one farther
// (0.7) below. Bottom left: stencil masks (a rectangle writes 0xFF through write mask 0x0F,
// then rectangles test equal against reference 0x0F, reference 0xFF under read mask 0x0F, and
// reference 0xFF under read mask 0xFF, which fails). Bottom middle: a red rectangle over the
// whole area that the scissor rectangle cuts to a yellow-framed square. Bottom right: culling
// (back faces culled: the clockwise rectangle goes; with clockwise front faces the other).
TEST_F(RenderStateFrames, DepthStencilScissorAndCull) {
    K3RenderStateBlock write = Base();
    write.SetValue(eRSF_DepthTest, 1);
    write.SetValue(eRSF_DepthWrite, 1);
    write.SetValue(eRSF_DepthFunc, 7);
    Draw(write, StateRect(0, 0, 128, 36, 0.5f, kGrey));
    for (int32_t func = 0; func < 8; ++func) {
        K3RenderStateBlock test = Base();
        test.SetValue(eRSF_DepthTest, 1);
        test.SetValue(eRSF_DepthFunc, uint32_t(func));
        const float left = float(func) * 16.0f;
        Draw(test, StateRect(left + 2, 2, left + 14, 18, 0.3f, kGreen));
        Draw(test, StateRect(left + 2, 18, left + 14, 34, 0.7f, kBlue));
    }

    K3RenderStateBlock mask = Base();
    mask.SetValue(eRSF_StencilTest, 1);
    mask.SetValue(eRSF_StencilFunc, 7);
    mask.SetValue(eRSF_StencilPassOp, 2);
    mask.SetValue(eRSF_StencilRef, 0xFF);
    mask.SetValue(eRSF_StencilReadMask, 0xFF);
    mask.SetValue(eRSF_StencilWriteMask, 0x0F);
    mask.SetValue(eRSF_ColorWriteMask, 0);
    Draw(mask, StateRect(2, 40, 42, 70, 0.5f, kWhite));
    const struct {
        uint32_t ref, readMask;
        const float* color;
    } probes[] = {{0x0F, 0xFF, kGreen}, {0xFF, 0x0F, kCyan}, {0xFF, 0xFF, kRed}};
    for (int32_t i = 0; i < 3; ++i) {
        K3RenderStateBlock probe = Base();
        probe.SetValue(eRSF_StencilTest, 1);
        probe.SetValue(eRSF_StencilFunc, 2);
        probe.SetValue(eRSF_StencilRef, probes[i].ref);
        probe.SetValue(eRSF_StencilReadMask, probes[i].readMask);
        probe.SetValue(eRSF_StencilWriteMask, 0);
        const float left = 4.0f + 13.0f * float(i);
        Draw(probe, StateRect(left, 36, left + 10, 71, 0.5f, probes[i].color));
    }

    const K3RenderStateBlock plain = Base();
    Draw(plain, StateRect(48, 38, 84, 72, 0.5f, kYellow));
    K3RenderStateBlock scissored = Base();
    scissored.SetValue(eRSF_ScissorTest, 1);
    const uint16_t square[4] = {54, 42, 24, 24};
    Draw(scissored, StateRect(40, 36, 90, 72, 0.5f, kRed), square);

    K3RenderStateBlock cullBack = K3RenderStateBlock::GetDefault();  // back faces, counter-clockwise front
    Draw(cullBack, StateRect(92, 40, 108, 54, 0.5f, kGreen, false));
    Draw(cullBack, StateRect(110, 40, 126, 54, 0.5f, kRed, true));
    K3RenderStateBlock clockwiseFront = cullBack;
    clockwiseFront.SetValue(eRSF_FrontClockwise, 1);
    Draw(clockwiseFront, StateRect(92, 56, 108, 70, 0.5f, kRed, false));
    Draw(clockwiseFront, StateRect(110, 56, 126, 70, 0.5f, kBlue, true));
    ExpectFrame("states-depth-stencil");
}

// Four quads showing texture coordinates -0.5 to 1.5 of a 2x2 texture (red, green / blue,
// yellow), point sampled through the platform context's sampler for the address modes of the
// sampler word, left to right: 0 (clamp), 1 (wrap), 2 with border colour 0 (transparent black
// around the texture) and 2 with border colour 1 (opaque white around it).
TEST_F(RenderStateFrames, SamplerAddressModes) {
    struct UvVertex {
        float mPosition[2];
        float mUv[2];
    };
    const std::vector<uint8_t> vs = LoadTestShader("textured.vs");
    const std::vector<uint8_t> ps = LoadTestShader("textured.ps");
    ASSERT_FALSE(vs.empty());
    ASSERT_FALSE(ps.empty());
    const GpuShader vertexShader = mpDevice->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size());
    const GpuShader pixelShader = mpDevice->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size());
    const GpuInputElement elements[] = {{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0},
                                        {"TEXCOORD", 0, GpuFormat::eRG32_Float, 0, 8}};
    const GpuInputLayout layout = mpDevice->CreateInputLayout(elements, 2, vs.data(), vs.size());
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = 2;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mUsage = GpuUsage::eImmutable;
    desc.mBindFlags = eGpuBind_ShaderResource;
    const GpuSubresourceData data{texels, 8, 0};
    const GpuTexture texture = mpDevice->CreateTexture(desc, &data);
    const GpuShaderView view = mpDevice->CreateShaderView(texture, nullptr);
    mpGpu->SetShader(GpuShaderStage::eVertex, vertexShader);
    mpGpu->SetShader(GpuShaderStage::ePixel, pixelShader);
    mpGpu->SetInputLayout(layout);
    mpGpu->SetShaderViews(GpuShaderStage::ePixel, 0, 1, &view);
    mpPlatform->ApplyRenderState(Base().mData.GetData(), kWholeFrame);

    const struct {
        uint32_t mAddress, mBorder;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        K3SamplerStateBlock word{0};  // point sampling
        word.SetValue(eSSF_AddressU, cases[i].mAddress);
        word.SetValue(eSSF_AddressV, cases[i].mAddress);
        word.SetValue(eSSF_BorderColor, cases[i].mBorder);
        const GpuSamplerState sampler = mpPlatform->GetSamplerState(word.GetDeviceKey(0, false));
        ASSERT_TRUE(bool(sampler)) << i;
        mpGpu->SetSamplers(GpuShaderStage::ePixel, 0, 1, &sampler);
        const float left = ClipX(4.0f + 31.0f * float(i)), right = ClipX(31.0f + 31.0f * float(i));
        const float top = ClipY(4.0f), bottom = ClipY(68.0f);
        const UvVertex vertices[] = {{{left, top}, {-0.5f, -0.5f}},   {{left, bottom}, {-0.5f, 1.5f}},
                                     {{right, top}, {1.5f, -0.5f}},   {{right, top}, {1.5f, -0.5f}},
                                     {{left, bottom}, {-0.5f, 1.5f}}, {{right, bottom}, {1.5f, 1.5f}}};
        GpuBufferDesc bufferDesc;
        bufferDesc.mByteWidth = sizeof(vertices);
        bufferDesc.mUsage = GpuUsage::eImmutable;
        bufferDesc.mBindFlags = eGpuBind_VertexBuffer;
        const GpuBuffer buffer = mpDevice->CreateBuffer(bufferDesc, vertices);
        ASSERT_TRUE(bool(buffer));
        mBuffers.push_back(buffer);
        const uint32_t stride = sizeof(UvVertex), offset = 0;
        mpGpu->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpGpu->Draw(6, 0);
    }
    ExpectFrame("states-sampler-address");
    mpGpu->ClearState();
    for (GpuObjectId object : {GpuObjectId(view), GpuObjectId(texture), GpuObjectId(layout), GpuObjectId(pixelShader),
                               GpuObjectId(vertexShader)})
        mpDevice->Release(object);
}
