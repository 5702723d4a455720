// Frames drawn by the Vulkan device on lavapipe, compared with the reference images in
// Engine/Tests/render/reference/ (128x72). scripts/update-reference-images.sh rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/VulkanDevice.h"
#include "support/ImageComparison.h"

namespace {

// Draws two scenes through the device interface into a 128x72 swap chain and compares each
// finished frame with a stored image picked by name. The fixture makes the device, swap chain and
// target view before each test. Its helpers create shaders, buffers and states, bind some of them
// on the shared context, and record what they create for release at the end. Context state stays
// in force from draw to draw, so the order of calls in a test is part of its picture, and
// ExpectFrame comes last.
constexpr uint32_t kFrameWidth = 128;
constexpr uint32_t kFrameHeight = 72;

// UseColoredShaders spells out this layout by hand: three position floats fill bytes 0 to 11, so
// the colour starts at byte 12 and a vertex takes 28 bytes. Change both together; only the stride
// follows by itself, through sizeof.
struct ColoredVertex {
    float mPosition[3];
    float mColor[4];
};

class VulkanReferenceImages : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        mpDevice = CreateVulkanGpuDevice(&why);
        ASSERT_NE(mpDevice, nullptr) << "no Vulkan device: " << why;
        // Set before anything else is created, so that messages from making the swap chain are
        // logged too.
        mpDevice->SetMessageCallback(GpuMessageLog::Receive, &mLog);
        mpSwapChain = mpDevice->CreateSwapChain({nullptr, kFrameWidth, kFrameHeight, GpuFormat::eRGBA8_UNorm, 2});
        ASSERT_NE(mpSwapChain, nullptr);
        mBackBuffer = mpSwapChain->GetBackBuffer();
        mTarget = mpDevice->CreateTargetView(mBackBuffer, nullptr);
        mpContext = mpDevice->GetImmediateContext();
        mpContext->SetRenderTargets(1, &mTarget, {});
        GpuViewport viewport;
        viewport.mWidth = float(kFrameWidth);
        viewport.mHeight = float(kFrameHeight);
        mpContext->SetViewport(viewport);
    }

    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so there may be no device here.
        if (mpDevice == nullptr)
            return;
        // Unbinds the test's objects before they are released.
        mpContext->ClearState();
        for (GpuObjectId object : mObjects)
            mpDevice->Release(object);
        mpDevice->Release(mTarget);
        mpDevice->Release(mBackBuffer);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        // Checked after the releases, so a refusal during them fails the test as well. The
        // streamed front() is evaluated only on failure, when the log holds at least the line that
        // matched.
        EXPECT_FALSE(mLog.Contains("refused")) << mLog.mLines.front();
    }

    // Each kind of handle converts to GpuObjectId, so one list can own them all. An empty handle
    // fails the test without stopping it, and is still recorded and returned.
    template <class T>
    T Keep(T object) {
        EXPECT_TRUE(bool(object));
        mObjects.push_back(object);
        return object;
    }

    GpuShader Shader(GpuShaderStage stage, const std::string& name) {
        const std::vector<uint8_t> code = LoadTestShader(name);
        return Keep(mpDevice->CreateShader(stage, code.data(), code.size()));
    }

    // Binds `<name>.vs`, `<name>.ps` and an input layout of the elements.
    void UseShaders(const std::string& name, const std::vector<GpuInputElement>& elements) {
        mpContext->SetShader(GpuShaderStage::eVertex, Shader(GpuShaderStage::eVertex, name + ".vs"));
        mpContext->SetShader(GpuShaderStage::ePixel, Shader(GpuShaderStage::ePixel, name + ".ps"));
        // The input layout is made against the vertex shader's own code, which the Shader helper
        // loaded into a local and dropped, so it is loaded again.
        const std::vector<uint8_t> vs = LoadTestShader(name + ".vs");
        mpContext->SetInputLayout(
            Keep(mpDevice->CreateInputLayout(elements.data(), uint32_t(elements.size()), vs.data(), vs.size())));
        mpContext->SetTopology(GpuTopology::eTriangleList);
    }

    void UseColoredShaders() {
        UseShaders("colored", {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0},
                               {"COLOR", 0, GpuFormat::eRGBA32_Float, 0, 12}});
    }

    GpuBuffer VertexBuffer(const void* data, uint32_t bytes) {
        GpuBufferDesc desc;
        desc.mByteWidth = bytes;
        desc.mUsage = GpuUsage::eImmutable;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        return Keep(mpDevice->CreateBuffer(desc, data));
    }

    // Each call makes its own immutable buffer, which lives until TearDown, so no later draw
    // overwrites the vertices of an earlier one. A quad is 6 vertices of 28 bytes, 168 bytes in
    // all.
    void DrawColored(const std::vector<ColoredVertex>& vertices) {
        const GpuBuffer buffer = VertexBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(ColoredVertex)));
        const uint32_t stride = sizeof(ColoredVertex), offset = 0;
        mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpContext->Draw(uint32_t(vertices.size()), 0);
    }

    void ExpectFrame(const char* name) {
        // A fatal failure here leaves only this helper, not the test that called it.
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        ASSERT_EQ(image.mWidth, kFrameWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    // A depth-stencil target of the frame's size, bound with the back buffer and cleared.
    void UseDepthTarget() {
        GpuTextureDesc desc;
        desc.mWidth = kFrameWidth;
        desc.mHeight = kFrameHeight;
        desc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
        desc.mBindFlags = eGpuBind_DepthStencil;
        const GpuTexture depth = Keep(mpDevice->CreateTexture(desc, nullptr));
        const GpuDepthView view = Keep(mpDevice->CreateDepthView(depth, nullptr));
        // Binding the depth view means setting the targets anew, so the colour target from SetUp
        // is passed again.
        mpContext->SetRenderTargets(1, &mTarget, view);
        // Depth 1 is the far end, so the first quad in front of it passes a less test; stencil 0
        // differs from the reference value 1 that the mask writes.
        mpContext->ClearDepth(view, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 0);
    }

    GpuDepthStencilState DepthState(const GpuDepthStencilDesc& desc) { return Keep(mpDevice->CreateDepthStencilState(desc)); }
    GpuBlendState BlendState(const GpuBlendDesc& desc) { return Keep(mpDevice->CreateBlendState(desc)); }
    GpuRasterizerState RasterizerState(const GpuRasterizerDesc& desc) { return Keep(mpDevice->CreateRasterizerState(desc)); }

    // Declared before the device and so destroyed after it: the device holds a pointer to this
    // log.
    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
    GpuContext* mpContext = nullptr;
    std::vector<GpuObjectId> mObjects;
};

constexpr float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1}, kWhite[4] = {1, 1, 1, 1},
                kYellow[4] = {1, 1, 0, 1}, kHalfRed[4] = {1, 0, 0, 0.5f};

// A quad of two triangles, clockwise on screen, at depth z.
std::vector<ColoredVertex> Quad(float left, float top, float right, float bottom, float z, const float color[4]) {
    auto v = [&](float x, float y) {
        return ColoredVertex{{x, y, z}, {color[0], color[1], color[2], color[3]}};
    };
    // Both triangles run clockwise and share the diagonal's two end points, so no pixel along it
    // is drawn twice, which would show under additive blending.
    return {v(left, top), v(right, top), v(left, bottom), v(left, bottom), v(right, top), v(right, bottom)};
}

}  // namespace

TEST_F(VulkanReferenceImages, Triangle) {
    const float background[4] = {0.1f, 0.2f, 0.4f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseColoredShaders();
    DrawColored({{{0.0f, 0.8f, 0.5f}, {1, 0, 0, 1}}, {{0.7f, -0.6f, 0.5f}, {0, 1, 0, 1}}, {{-0.7f, -0.6f, 0.5f}, {0, 0, 1, 1}}});
    ExpectFrame("vk-triangle");
}

// Four panels, left to right: depth (a nearer quad wins over a farther one drawn before and
// after it), blending (alpha over white, additive), stencil (a mask written without colour,
// then drawn inside and outside), culling (back faces culled, then front faces).
TEST_F(VulkanReferenceImages, States) {
    const float background[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    mpContext->ClearTarget(mTarget, background);
    UseDepthTarget();
    UseColoredShaders();

    GpuDepthStencilDesc depthTest;  // less, writing depth
    mpContext->SetDepthStencilState(DepthState(depthTest), 0);
    DrawColored(Quad(-1.0f, 0.9f, -0.55f, -0.9f, 0.6f, kRed));
    // 0.3 is nearer than the red quad's 0.6, so green replaces red from y 0.2 upwards.
    DrawColored(Quad(-1.0f, 0.9f, -0.55f, 0.2f, 0.3f, kGreen));
    DrawColored(Quad(-1.0f, 0.5f, -0.55f, -0.5f, 0.8f, kBlue));  // behind both: hidden

    GpuDepthStencilDesc noDepth;
    noDepth.mbDepthEnable = false;
    mpContext->SetDepthStencilState(DepthState(noDepth), 0);
    DrawColored(Quad(-0.5f, 0.0f, -0.05f, -0.9f, 0.5f, kWhite));
    GpuBlendDesc alpha;
    // Over white, half red gives red 1 x 0.5 + 1 x 0.5 = 1, and green and blue 0 x 0.5 + 1 x 0.5 =
    // 0.5: a pink. The alpha factors one and zero store the source's 0.5 as it is.
    alpha.mTargets[0] = {true, GpuBlend::eSrcAlpha, GpuBlend::eInvSrcAlpha, GpuBlendOp::eAdd, GpuBlend::eOne, GpuBlend::eZero,
                         GpuBlendOp::eAdd, 0xF};
    mpContext->SetBlendState(BlendState(alpha), nullptr, 0xFFFFFFFF);
    DrawColored(Quad(-0.5f, 0.0f, -0.05f, -0.9f, 0.5f, kHalfRed));
    GpuBlendDesc additive;
    // Sums clamp at 1 in the UNorm target: grey 0.2 plus red gives (1, 0.2, 0.2), and blue on top
    // gives (1, 0.2, 1).
    additive.mTargets[0] = {true, GpuBlend::eOne, GpuBlend::eOne, GpuBlendOp::eAdd, GpuBlend::eOne, GpuBlend::eOne,
                            GpuBlendOp::eAdd, 0xF};
    mpContext->SetBlendState(BlendState(additive), nullptr, 0xFFFFFFFF);
    DrawColored(Quad(-0.5f, 0.9f, -0.05f, 0.1f, 0.5f, kRed));   // grey + red
    DrawColored(Quad(-0.4f, 0.8f, -0.15f, 0.2f, 0.5f, kBlue));  // grey + red + blue
    mpContext->SetBlendState({}, nullptr, 0xFFFFFFFF);

    GpuDepthStencilDesc writeMask = noDepth;
    writeMask.mbStencilEnable = true;
    // Set for both faces, so the winding of the quad does not matter. Replace writes the reference
    // value, the 1 passed with the state below.
    writeMask.mFront.mPass = writeMask.mBack.mPass = GpuStencilOp::eReplace;
    GpuBlendDesc noColor;
    noColor.mTargets[0].mWriteMask = 0;
    mpContext->SetDepthStencilState(DepthState(writeMask), 1);
    mpContext->SetBlendState(BlendState(noColor), nullptr, 0xFFFFFFFF);
    DrawColored(Quad(0.1f, 0.5f, 0.4f, -0.5f, 0.5f, kWhite));
    // Colour writes must be back on before the two visible quads of this panel.
    mpContext->SetBlendState({}, nullptr, 0xFFFFFFFF);
    GpuDepthStencilDesc inside = noDepth;
    inside.mbStencilEnable = true;
    inside.mFront.mFunc = inside.mBack.mFunc = GpuCompare::eEqual;
    mpContext->SetDepthStencilState(DepthState(inside), 1);
    DrawColored(Quad(0.0f, 0.9f, 0.45f, -0.9f, 0.5f, kBlue));
    // The same quad and reference with the opposite test: blue fills the mask, yellow the rest of
    // the panel.
    GpuDepthStencilDesc outside = inside;
    outside.mFront.mFunc = outside.mBack.mFunc = GpuCompare::eNotEqual;
    mpContext->SetDepthStencilState(DepthState(outside), 1);
    DrawColored(Quad(0.0f, 0.9f, 0.45f, -0.9f, 0.5f, kYellow));

    // Turns the stencil test off, so that only culling decides what this panel shows.
    mpContext->SetDepthStencilState(DepthState(noDepth), 0);
    DrawColored(Quad(0.5f, 0.9f, 0.95f, 0.1f, 0.5f, kWhite));               // clockwise: drawn
    // Red over the white quad, so it would show if it were not culled.
    DrawColored({{{0.5f, 0.8f, 0.5f}, {1, 0, 0, 1}}, {{0.5f, 0.2f, 0.5f}, {1, 0, 0, 1}},
                 {{0.95f, 0.5f, 0.5f}, {1, 0, 0, 1}}});                        // counter-clockwise: culled
    GpuRasterizerDesc cullFront;
    cullFront.mCull = GpuCullMode::eFront;
    mpContext->SetRasterizerState(RasterizerState(cullFront));
    DrawColored({{{0.5f, -0.1f, 0.5f}, {1, 0, 1, 1}}, {{0.5f, -0.9f, 0.5f}, {1, 0, 1, 1}},
                 {{0.95f, -0.5f, 0.5f}, {1, 0, 1, 1}}});                       // counter-clockwise: drawn
    // Drawn after the magenta triangle and covering it, so a failure to cull would hide the
    // triangle.
    DrawColored(Quad(0.5f, -0.1f, 0.95f, -0.9f, 0.5f, kGreen));              // clockwise: culled
    ExpectFrame("vk-states");
}
