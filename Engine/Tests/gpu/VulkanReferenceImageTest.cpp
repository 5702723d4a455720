// Frames drawn by the Vulkan device on lavapipe, compared with the reference images in
// Engine/Tests/render/reference/ (128x72). scripts/update-reference-images.sh rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/VulkanDevice.h"
#include "support/ImageComparison.h"

namespace {

constexpr uint32_t kFrameWidth = 128;
constexpr uint32_t kFrameHeight = 72;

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
        if (mpDevice == nullptr)
            return;
        mpContext->ClearState();
        for (GpuObjectId object : mObjects)
            mpDevice->Release(object);
        mpDevice->Release(mTarget);
        mpDevice->Release(mBackBuffer);
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
        EXPECT_FALSE(mLog.Contains("refused")) << mLog.mLines.front();
    }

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

    void DrawColored(const std::vector<ColoredVertex>& vertices) {
        const GpuBuffer buffer = VertexBuffer(vertices.data(), uint32_t(vertices.size() * sizeof(ColoredVertex)));
        const uint32_t stride = sizeof(ColoredVertex), offset = 0;
        mpContext->SetVertexBuffers(0, 1, &buffer, &stride, &offset);
        mpContext->Draw(uint32_t(vertices.size()), 0);
    }

    void ExpectFrame(const char* name) {
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*mpDevice, mBackBuffer);
        ASSERT_EQ(image.mWidth, kFrameWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, name, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
    GpuContext* mpContext = nullptr;
    std::vector<GpuObjectId> mObjects;
};

// A quad of two triangles, clockwise on screen, at depth z.
std::vector<ColoredVertex> Quad(float left, float top, float right, float bottom, float z, const float color[4]) {
    auto v = [&](float x, float y) {
        return ColoredVertex{{x, y, z}, {color[0], color[1], color[2], color[3]}};
    };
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
