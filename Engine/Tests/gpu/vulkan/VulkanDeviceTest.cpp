// What only the Vulkan device has: the adapter it reports, its pipeline caches (in memory and
// on disk), object look-ups, shaders refused as they are made, objects that wait for the GPU
// before they go, timelines that only move forward, and a lost device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "gpu/vulkan/VulkanPipelineCacheFile.h"

// The fixture lives outside an anonymous namespace: the tests derive from it.
class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Open({}); }

    void Open(const VulkanDeviceOptions& options) {
        mpDevice.reset();
        std::string why;
        std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why, options);
        ASSERT_NE(device, nullptr) << "no Vulkan device: " << why;
        mpDevice.reset(static_cast<VulkanDevice*>(device.release()));
        mpDevice->SetMessageCallback(GpuMessageLog::Receive, &mLog);
        mpContext = mpDevice->GetImmediateContext();
    }

    GpuShader Shader(GpuShaderStage stage, const std::string& name) {
        const std::vector<uint8_t> code = LoadTestShader(name);
        return mpDevice->CreateShader(stage, code.data(), code.size());
    }

    // A 16x16 target bound with the viewport over it, and the constants shaders.
    struct DrawSetup {
        GpuTexture mTexture;
        GpuTargetView mTarget;
        GpuShader mVertex, mPixel;
        GpuInputLayout mLayout;
        GpuBuffer mVertices;
    };
    DrawSetup PrepareDraws() {
        DrawSetup s;
        GpuTextureDesc desc;
        desc.mWidth = desc.mHeight = 16;
        desc.mFormat = GpuFormat::eRGBA8_UNorm;
        desc.mBindFlags = eGpuBind_RenderTarget;
        s.mTexture = mpDevice->CreateTexture(desc, nullptr);
        s.mTarget = mpDevice->CreateTargetView(s.mTexture, nullptr);
        s.mVertex = Shader(GpuShaderStage::eVertex, "constants.vs");
        s.mPixel = Shader(GpuShaderStage::ePixel, "constants.ps");
        const std::vector<uint8_t> vs = LoadTestShader("constants.vs");
        const GpuInputElement element{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0};
        s.mLayout = mpDevice->CreateInputLayout(&element, 1, vs.data(), vs.size());
        const float triangle[6] = {0, 1, 1, -1, -1, -1};
        GpuBufferDesc buffer;
        buffer.mByteWidth = sizeof(triangle);
        buffer.mBindFlags = eGpuBind_VertexBuffer;
        s.mVertices = mpDevice->CreateBuffer(buffer, triangle);
        mpContext->SetRenderTargets(1, &s.mTarget, {});
        GpuViewport viewport;
        viewport.mWidth = viewport.mHeight = 16;
        mpContext->SetViewport(viewport);
        mpContext->SetShader(GpuShaderStage::eVertex, s.mVertex);
        mpContext->SetShader(GpuShaderStage::ePixel, s.mPixel);
        mpContext->SetInputLayout(s.mLayout);
        const uint32_t stride = 8, offset = 0;
        mpContext->SetVertexBuffers(0, 1, &s.mVertices, &stride, &offset);
        mpContext->SetTopology(GpuTopology::eTriangleList);
        return s;
    }
    // Submits what was issued, waits until the GPU has finished it and lets the device collect
    // what completed.
    void FinishAndCollect() {
        const GpuFence fence = mpDevice->CreateFence(0);
        mpContext->Signal(fence, 1);
        mpContext->Flush();
        while (mpDevice->GetFenceCompletedValue(fence) < 1 && mpDevice->GetStatus() == GpuResult::eOk)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mpDevice->Release(fence);
        mpContext->Flush();  // collects what completed
    }
    void Release(const DrawSetup& s) {
        mpContext->ClearState();
        for (GpuObjectId id : {GpuObjectId(s.mTarget), GpuObjectId(s.mTexture), GpuObjectId(s.mVertex), GpuObjectId(s.mPixel),
                               GpuObjectId(s.mLayout), GpuObjectId(s.mVertices)})
            mpDevice->Release(id);
    }

    GpuMessageLog mLog;
    std::unique_ptr<VulkanDevice> mpDevice;
    GpuContext* mpContext = nullptr;
};

TEST_F(VulkanDeviceTest, ReportsTheSoftwareAdapterAndItsLevel) {
    const GpuAdapterInfo adapter = mpDevice->GetAdapterInfo();
    EXPECT_FALSE(adapter.mDescription.empty());
    EXPECT_TRUE(adapter.mbSoftware) << adapter.mDescription << " is not a CPU device";
    const GpuCapabilities caps = mpDevice->GetCapabilities();
    EXPECT_GE(uint32_t(caps.mFeatureLevel), uint32_t(GpuFeatureLevel::eLevel_11_0));
    EXPECT_TRUE(caps.mbConstantBufferRanges);
    EXPECT_TRUE(caps.mbComputeShaders);
    EXPECT_EQ(mpDevice->GetStatus(), GpuResult::eOk);
}

TEST_F(VulkanDeviceTest, PipelinesAreCachedByStateAndTopologyClass) {
    const DrawSetup s = PrepareDraws();
    mpContext->Draw(3, 0);
    mpContext->Draw(3, 0);
    EXPECT_EQ(mpDevice->GetPipelineCount(), 1);
    mpContext->SetTopology(GpuTopology::eTriangleStrip);  // the same class: the same pipeline
    mpContext->Draw(3, 0);
    EXPECT_EQ(mpDevice->GetPipelineCount(), 1);
    GpuBlendDesc additive;
    additive.mTargets[0].mbEnable = true;
    additive.mTargets[0].mDest = GpuBlend::eOne;
    const GpuBlendState blend = mpDevice->CreateBlendState(additive);
    mpContext->SetBlendState(blend, nullptr, 0xFFFFFFFF);
    mpContext->Draw(3, 0);
    EXPECT_EQ(mpDevice->GetPipelineCount(), 2);
    mpContext->SetTopology(GpuTopology::eLineList);
    mpContext->Draw(2, 0);
    EXPECT_EQ(mpDevice->GetPipelineCount(), 3);
    // Releasing a state drops the pipelines made with it.
    mpContext->SetBlendState({}, nullptr, 0xFFFFFFFF);
    mpDevice->Release(blend);
    EXPECT_EQ(mpDevice->GetPipelineCount(), 1);
    mpContext->Flush();
    Release(s);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
}

// The disk pipeline cache's header check, on bytes written by hand: version one, then the
// vendor, device and cache identifier the device reports, all little-endian.
TEST(VulkanPipelineCacheFile, UsesOnlyAVersionOneHeaderOfTheSameDevice) {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = 0x10005;
    properties.deviceID = 0x20304;
    for (uint8_t i = 0; i < VK_UUID_SIZE; ++i)
        properties.pipelineCacheUUID[i] = uint8_t(0xA0 + i);
    auto header = [&](std::vector<uint8_t> bytes) {
        std::vector<uint8_t> data = {32, 0, 0, 0, 1, 0, 0, 0, 0x05, 0, 1, 0, 0x04, 0x03, 2, 0};
        data.insert(data.end(), properties.pipelineCacheUUID, properties.pipelineCacheUUID + VK_UUID_SIZE);
        for (size_t i = 0; i < bytes.size(); i += 2)
            data[bytes[i]] = bytes[i + 1];
        return data;
    };
    struct Case {
        const char* mWhat;
        std::vector<uint8_t> mData;
        bool mbFits;
    } cases[] = {
        {"the device's own header", header({}), true},
        {"a header of 40 bytes in 48", [&] { auto d = header({0, 40}); d.resize(48, 7); return d; }(), true},
        {"a header longer than the file", header({0, 33}), false},
        {"a header shorter than version one's", header({0, 31}), false},
        {"another header version", header({4, 2}), false},
        {"another vendor", header({8, 0x06}), false},
        {"another device", header({14, 3}), false},
        {"another cache identifier", header({31, 0}), false},
        {"cut short", [&] { auto d = header({}); d.resize(31); return d; }(), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VulkanPipelineCacheFile::FitsDevice(c.mData.data(), c.mData.size(), properties), c.mbFits) << c.mWhat;
}

// A device given a cache file writes its pipelines there as it goes, and the next device on
// the same driver starts from them (and, making no pipeline the file lacks, leaves the file as it
// was); a file of another driver is left unused and replaced.
TEST_F(VulkanDeviceTest, PipelinesOutliveTheDeviceInItsCacheFile) {
    char folder[] = "/tmp/playhost-pipeline-cache-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/pipelines.bin";
    {
        std::FILE* foreign = std::fopen(path.c_str(), "wb");
        ASSERT_NE(foreign, nullptr);
        const uint8_t bytes[40] = {32, 0, 0, 0, 1, 0, 0, 0, 0xEE};
        std::fwrite(bytes, 1, sizeof(bytes), foreign);
        std::fclose(foreign);
    }
    VulkanDeviceOptions options;
    options.mPipelineCachePath = path;
    ino_t firstWritten = 0;
    for (int run = 0; run < 2; ++run) {
        std::string why;
        std::unique_ptr<GpuDevice> made = CreateVulkanGpuDevice(&why, options);
        ASSERT_NE(made, nullptr) << why;
        mpDevice.reset(static_cast<VulkanDevice*>(made.release()));
        mpDevice->SetMessageCallback(GpuMessageLog::Receive, &mLog);
        mpContext = mpDevice->GetImmediateContext();
        if (run == 0) {
            EXPECT_EQ(mpDevice->GetLoadedPipelineCacheBytes(), 0u);
            EXPECT_EQ(mpDevice->GetPipelineCacheNote(), "of another driver or device");
        } else {
            EXPECT_GE(mpDevice->GetLoadedPipelineCacheBytes(), VulkanPipelineCacheFile::kHeaderBytes);
            EXPECT_EQ(mpDevice->GetPipelineCacheNote(), "");
        }
        const DrawSetup s = PrepareDraws();
        mpContext->Draw(3, 0);
        mpContext->Flush();
        Release(s);
        EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
        mpDevice.reset();
        std::FILE* written = std::fopen(path.c_str(), "rb");
        ASSERT_NE(written, nullptr) << "run " << run;
        uint8_t head[8] = {};
        EXPECT_EQ(std::fread(head, 1, sizeof(head), written), sizeof(head));
        std::fclose(written);
        EXPECT_EQ(head[4], 1) << "run " << run;  // header version one
        struct stat file = {};
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        if (run == 0)
            firstWritten = file.st_ino;
        else
            EXPECT_EQ(file.st_ino, firstWritten);  // not written anew: a rewrite renames a new file over it
    }
    std::remove(path.c_str());
    rmdir(folder);
}

// Objects are found through a small cache before the map: over random makes and releases
// (more objects than the cache holds), a binding is refused exactly when its buffer is gone.
TEST_F(VulkanDeviceTest, LookUpsFollowMakesAndReleases) {
    std::mt19937 random(7);
    std::vector<GpuBuffer> live, gone;
    GpuBufferDesc desc;
    desc.mByteWidth = 16;
    desc.mBindFlags = eGpuBind_ConstantBuffer;
    int32_t refused = 0;
    for (int step = 0; step < 600; ++step) {
        const uint32_t choice = random() % 4;
        if (choice == 0 || live.empty()) {
            live.push_back(mpDevice->CreateBuffer(desc, nullptr));
        } else if (choice == 1) {
            const size_t i = random() % live.size();
            mpDevice->Release(live[i]);
            gone.push_back(live[i]);
            live.erase(live.begin() + std::ptrdiff_t(i));
        } else {
            const bool pickGone = choice == 3 && !gone.empty();
            const GpuBuffer buffer = pickGone ? gone[random() % gone.size()] : live[random() % live.size()];
            mpContext->SetConstantBuffers(GpuShaderStage::eVertex, 0, 1, &buffer);
            refused += pickGone ? 1 : 0;
            ASSERT_EQ(mpDevice->GetRefusedCount(), refused) << "step " << step;
        }
    }
    const GpuBuffer none{};
    mpContext->SetConstantBuffers(GpuShaderStage::eVertex, 0, 1, &none);
    for (GpuBuffer buffer : live)
        mpDevice->Release(buffer);
}

TEST_F(VulkanDeviceTest, RefusesShadersAsTheyAreMade) {
    { // Direct3D bytecode that is no container (the translator's cases: VulkanDxbcTest).
        const uint8_t dxbc[32] = {'D', 'X', 'B', 'C'};
        EXPECT_FALSE(mpDevice->CreateShader(GpuShaderStage::ePixel, dxbc, sizeof(dxbc)));
        EXPECT_TRUE(mLog.Contains("cannot be translated: container version 0"));
    }
    { // A vertex module given as a pixel shader.
        EXPECT_FALSE(Shader(GpuShaderStage::ePixel, "colored.vs"));
        EXPECT_TRUE(mLog.Contains("the module is not a pixel shader"));
    }
    { // A vertex module given as a geometry shader; the stages the device does not run.
        const std::vector<uint8_t> code = LoadTestShader("colored.vs");
        EXPECT_FALSE(mpDevice->CreateShader(GpuShaderStage::eGeometry, code.data(), code.size()));
        EXPECT_TRUE(mLog.Contains("the module is not a geometry shader"));
        EXPECT_FALSE(mpDevice->CreateShader(GpuShaderStage::eDomain, code.data(), code.size()));
        EXPECT_TRUE(mLog.Contains("runs no domain shaders"));
    }
    { // A binding beyond the slots of the layer: refused now, not at the draw.
        EXPECT_FALSE(Shader(GpuShaderStage::ePixel, "farslot.ps"));
        EXPECT_TRUE(mLog.Contains("binding 156 of set 0 is outside the slots of the layer for its kind"));
    }
    { // An input layout without an element for one of the shader's inputs.
        const std::vector<uint8_t> vs = LoadTestShader("colored.vs");
        const GpuInputElement position{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0};
        EXPECT_FALSE(mpDevice->CreateInputLayout(&position, 1, vs.data(), vs.size()));
        EXPECT_TRUE(mLog.Contains("no element for the shader's input COLOR0"));
    }
}

TEST_F(VulkanDeviceTest, ObjectsWaitForTheSubmissionsThatUseThem) {
    const DrawSetup s = PrepareDraws();
    mpContext->Draw(3, 0);
    mpContext->ClearState();
    mpDevice->Release(s.mVertices);  // read by the draw not yet submitted
    EXPECT_GE(mpDevice->GetPendingDestructionCount(), 1);
    mpContext->Flush();
    FinishAndCollect();
    EXPECT_EQ(mpDevice->GetPendingDestructionCount(), 0);
    for (GpuObjectId id : {GpuObjectId(s.mTarget), GpuObjectId(s.mTexture), GpuObjectId(s.mVertex), GpuObjectId(s.mPixel),
                           GpuObjectId(s.mLayout)})
        mpDevice->Release(id);
    EXPECT_EQ(mpDevice->GetLiveObjectCount(), 0);
}

TEST_F(VulkanDeviceTest, KeepsOnlyAReserveOfFreeUploadBlocks) {
    VulkanDeviceOptions options;
    options.mUploadBlockBytes = 64 * 1024;
    Open(options);
    GpuBufferDesc desc;
    desc.mByteWidth = options.mUploadBlockBytes;
    desc.mBindFlags = eGpuBind_VertexBuffer;
    const std::vector<uint8_t> bytes(desc.mByteWidth, 7);
    // A burst of uploads in one submission, each filling a block of its own.
    std::vector<GpuBuffer> buffers;
    for (int i = 0; i < 12; ++i) {
        buffers.push_back(mpDevice->CreateBuffer(desc, nullptr));
        mpContext->UpdateSubresource(buffers.back(), 0, nullptr, bytes.data(), 0, 0);
    }
    FinishAndCollect();
    EXPECT_GT(mpDevice->GetFreeUploadBytes(), 0u);
    EXPECT_LE(mpDevice->GetFreeUploadBytes(), uint64_t(options.mUploadBlockBytes) * VulkanDevice::kFreeUploadBlocks);
    for (GpuBuffer buffer : buffers)
        mpDevice->Release(buffer);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
}

namespace {

// Messages of a device whose waits run on one thread while another watches for the notice.
struct StallLog {
    std::mutex mMutex;
    std::vector<std::string> mLines;
    std::atomic<int> mNotices{0};
    static void Receive(void* user, const char* text) {
        auto* log = static_cast<StallLog*>(user);
        std::lock_guard<std::mutex> lock(log->mMutex);
        log->mLines.push_back(text);
        if (std::strstr(text, "the GPU is slow, still waiting") != nullptr)
            ++log->mNotices;
    }
    bool Contains(const char* text) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace

// A GPU slow past the waits' notice (its submissions stalled until another thread lets them
// run) is waited for, with a console line: the device stays, and what the stalled submission
// draws with goes only once it has run. Stalled past the limit, the device counts as lost, yet
// still frees nothing the stalled queue uses until the GPU has finished with it.
TEST_F(VulkanDeviceTest, AStalledSubmissionFreesNothingItUses) {
    for (const bool pastTheLimit : {false, true}) {
        SCOPED_TRACE(pastTheLimit ? "stalled past the limit" : "stalled past the notice");
        VulkanDeviceOptions options;
        options.mWaitNoticeNs = 20ull * 1000 * 1000;
        options.mWaitLimitNs = pastTheLimit ? 100ull * 1000 * 1000 : 60ull * 1000 * 1000 * 1000;
        Open(options);
        StallLog log;
        mpDevice->SetMessageCallback(StallLog::Receive, &log);
        const DrawSetup s = PrepareDraws();
        mpDevice->StallSubmissions();
        mpContext->Draw(3, 0);
        mpContext->ClearState();
        mpContext->Flush();  // stalled: it draws into the texture
        mpDevice->Release(s.mTarget);
        mpDevice->Release(s.mTexture);
        mpDevice->Release(s.mVertices);
        EXPECT_EQ(mpDevice->GetPendingDestructionCount(), 3);
        // The third submission after comes round to the stalled one's frame slot and waits.
        std::thread resume;
        if (!pastTheLimit)
            resume = std::thread([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (log.mNotices < 2 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                mpDevice->ResumeSubmissions();
            });
        for (int i = 0; i < 3; ++i)
            mpContext->Flush();
        if (resume.joinable())
            resume.join();
        EXPECT_GE(log.mNotices, pastTheLimit ? 4 : 2);
        EXPECT_EQ(mpDevice->GetStatus(), pastTheLimit ? GpuResult::eDeviceRemoved : GpuResult::eOk);
        EXPECT_EQ(log.Contains("the Vulkan device is lost"), pastTheLimit);
        if (pastTheLimit) {
            // Lost, and the stalled submission's objects are still kept.
            mpContext->Flush();
            EXPECT_EQ(mpDevice->GetPendingDestructionCount(), 3);
            mpDevice->ResumeSubmissions();
        }
        // Once it has run, they go.
        const GpuFence fence = mpDevice->CreateFence(0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mpDevice->GetPendingDestructionCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            mpDevice->GetFenceCompletedValue(fence);  // collects what completed
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(mpDevice->GetPendingDestructionCount(), 0);
        mpDevice->Release(fence);
        for (GpuObjectId id : {GpuObjectId(s.mVertex), GpuObjectId(s.mPixel), GpuObjectId(s.mLayout)})
            mpDevice->Release(id);
        EXPECT_EQ(mpDevice->GetLiveObjectCount(), 0);
        EXPECT_FALSE(log.Contains("did not finish its work"));
        mpDevice.reset();  // the device's last wait finds the queue idle
        EXPECT_FALSE(log.Contains("did not finish its work"));
    }
}

TEST_F(VulkanDeviceTest, FenceValuesOnlyMoveForward) {
    const GpuFence fence = mpDevice->CreateFence(3);
    mpContext->Signal(fence, 3);
    EXPECT_TRUE(mLog.Contains("is not above the last one signalled"));
    mpContext->Signal(fence, 4);
    mpContext->Flush();
    mpDevice->Release(fence);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 1);
}

TEST_F(VulkanDeviceTest, ALostDeviceAnswersRemovedAndHangsNoWaiter) {
    const GpuFence fence = mpDevice->CreateFence(0);
    for (int i = 0; i < 3; ++i)
        mpContext->Flush();  // submissions the lost device may still hold
    mpContext->Signal(fence, 1);
    mpDevice->SimulateDeviceLost();
    EXPECT_EQ(mpDevice->GetStatus(), GpuResult::eDeviceRemoved);
    EXPECT_TRUE(mLog.Contains("the Vulkan device is lost"));
    EXPECT_GE(mpDevice->GetFenceCompletedValue(fence), 1u);  // waiters see it done
    EXPECT_TRUE(mpDevice->WaitForFenceValue(fence, 5, 20000));  // at once, never signalled
    GpuSwapChain* swapChain = nullptr;
    EXPECT_EQ(swapChain = mpDevice->CreateSwapChain({nullptr, 8, 8, GpuFormat::eRGBA8_UNorm, 2}), nullptr);
    GpuBufferDesc desc;
    desc.mByteWidth = 16;
    desc.mBindFlags = eGpuBind_VertexBuffer;
    EXPECT_FALSE(mpDevice->CreateBuffer(desc, nullptr));
    for (int i = 0; i < 4; ++i)
        mpContext->Flush();  // each frame records into fresh pools
    mpDevice->Release(fence);
}

// Forty textures of 1/40 grey each add up to white: the draw binds more than the driver pushes,
// so it takes a descriptor set from the frame's pool.
TEST_F(VulkanDeviceTest, DrawsThatBindMoreThanTheDriverPushesTakeADescriptorSet) {
    const GpuShader vertex = Shader(GpuShaderStage::eVertex, "manybindings.vs");
    const GpuShader pixel = Shader(GpuShaderStage::ePixel, "manybindings.ps");
    ASSERT_TRUE(vertex && pixel);
    const std::vector<uint8_t> vs = LoadTestShader("manybindings.vs");
    const GpuInputElement element{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0};
    const GpuInputLayout layout = mpDevice->CreateInputLayout(&element, 1, vs.data(), vs.size());
    const float triangle[6] = {-1, -1, -1, 3, 3, -1};
    GpuBufferDesc bufferDesc;
    bufferDesc.mByteWidth = sizeof(triangle);
    bufferDesc.mBindFlags = eGpuBind_VertexBuffer;
    const GpuBuffer vertices = mpDevice->CreateBuffer(bufferDesc, triangle);
    GpuTextureDesc grey;
    grey.mFormat = GpuFormat::eR32_Float;
    grey.mBindFlags = eGpuBind_ShaderResource;
    const float fortieth = 1.0f / 40.0f;
    const GpuSubresourceData data{&fortieth, 4, 0};
    const GpuTexture texture = mpDevice->CreateTexture(grey, &data);
    const GpuShaderView view = mpDevice->CreateShaderView(texture, nullptr);
    const std::vector<GpuShaderView> views(40, view);
    const GpuSamplerState sampler = mpDevice->CreateSamplerState(GpuSamplerDesc{});
    GpuTextureDesc targetDesc;
    targetDesc.mWidth = targetDesc.mHeight = 4;
    targetDesc.mFormat = GpuFormat::eRGBA8_UNorm;
    targetDesc.mBindFlags = eGpuBind_RenderTarget;
    const GpuTexture target = mpDevice->CreateTexture(targetDesc, nullptr);
    const GpuTargetView targetView = mpDevice->CreateTargetView(target, nullptr);

    mpContext->SetRenderTargets(1, &targetView, {});
    GpuViewport viewport;
    viewport.mWidth = viewport.mHeight = 4;
    mpContext->SetViewport(viewport);
    mpContext->SetShader(GpuShaderStage::eVertex, vertex);
    mpContext->SetShader(GpuShaderStage::ePixel, pixel);
    mpContext->SetInputLayout(layout);
    const uint32_t stride = 8, offset = 0;
    mpContext->SetVertexBuffers(0, 1, &vertices, &stride, &offset);
    mpContext->SetTopology(GpuTopology::eTriangleList);
    mpContext->SetShaderViews(GpuShaderStage::ePixel, 0, 40, views.data());
    mpContext->SetSamplers(GpuShaderStage::ePixel, 0, 1, &sampler);
    mpContext->Draw(3, 0);
    const RgbaImage image = ReadBackTexture(*mpDevice, target);
    ASSERT_EQ(image.mWidth, 4u);
    EXPECT_GE(image.Pixel(2, 2)[0], 253);  // red: the sum of forty 1/40
    EXPECT_EQ(image.Pixel(2, 2)[1], 0);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);

    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(targetView), GpuObjectId(target), GpuObjectId(sampler), GpuObjectId(view),
                           GpuObjectId(texture), GpuObjectId(vertices), GpuObjectId(layout), GpuObjectId(pixel),
                           GpuObjectId(vertex)})
        mpDevice->Release(id);
}

// Multisampled textures are drawn into and read per sample, nothing else: what Vulkan cannot do
// with them (copies from the CPU, copies between sample counts, CPU access) is refused.
TEST_F(VulkanDeviceTest, RefusesWhatMultisampledTexturesCannotDo) {
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = 8;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mSampleCount = 4;
    desc.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    const GpuTexture samples = mpDevice->CreateTexture(desc, nullptr);
    ASSERT_TRUE(samples);
    GpuTextureDesc single = desc;
    single.mSampleCount = 1;
    const GpuTexture plain = mpDevice->CreateTexture(single, nullptr);
    GpuTextureDesc staging = desc;
    staging.mUsage = GpuUsage::eStaging;
    staging.mBindFlags = 0;
    staging.mCpuAccess = eGpuCpu_Read;
    GpuTextureDesc tooMany = desc;
    tooMany.mSampleCount = 64;
    const uint8_t texels[8 * 8 * 4] = {};
    struct Case {
        const char* mWhat;
        std::function<void()> mCall;
        const char* mMessage;
    };
    const Case cases[] = {
        {"an update", [&] { mpContext->UpdateSubresource(samples, 0, nullptr, texels, 32, 0); }, "a multisampled texture cannot be updated"},
        {"a copy into one sample", [&] { mpContext->CopyResource(plain, samples); }, "differ in sample count"},
        {"a staging texture", [&] { EXPECT_FALSE(mpDevice->CreateTexture(staging, nullptr)); }, "has default usage, no initial data"},
        {"64 samples", [&] { EXPECT_FALSE(mpDevice->CreateTexture(tooMany, nullptr)); }, "sample"},
    };
    for (const Case& c : cases) {
        mLog.mLines.clear();
        c.mCall();
        ASSERT_EQ(mLog.mLines.size(), 1u) << c.mWhat;
        EXPECT_NE(mLog.mLines[0].find(c.mMessage), std::string::npos) << c.mWhat << ": " << mLog.mLines[0];
    }
    mpDevice->Release(plain);
    mpDevice->Release(samples);
}

// What the Vulkan device does not do yet, refused with one console line each and nothing made
// or copied: shader views of dynamic buffers, copies into dynamic resources, depth-stencil
// copies to the CPU, and targets of formats stored swizzled (A8; 4444 is stored plain where the
// driver has A4R4G4B4, as lavapipe does).
TEST_F(VulkanDeviceTest, RefusesWhatItDoesNotDoYet) {
    GpuBufferDesc dynamicView;
    dynamicView.mByteWidth = 256;
    dynamicView.mUsage = GpuUsage::eDynamic;
    dynamicView.mBindFlags = eGpuBind_ShaderResource;
    dynamicView.mCpuAccess = eGpuCpu_Write;
    GpuBufferDesc plainDesc;
    plainDesc.mByteWidth = 256;
    plainDesc.mBindFlags = eGpuBind_VertexBuffer;
    GpuBufferDesc dynamicDesc = plainDesc;
    dynamicDesc.mUsage = GpuUsage::eDynamic;
    dynamicDesc.mCpuAccess = eGpuCpu_Write;
    const GpuBuffer plain = mpDevice->CreateBuffer(plainDesc, nullptr);
    const GpuBuffer dynamic = mpDevice->CreateBuffer(dynamicDesc, nullptr);
    GpuTextureDesc depthDesc;
    depthDesc.mWidth = depthDesc.mHeight = 8;
    depthDesc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
    depthDesc.mBindFlags = eGpuBind_DepthStencil;
    const GpuTexture depth = mpDevice->CreateTexture(depthDesc, nullptr);
    GpuTextureDesc readBack = depthDesc;
    readBack.mUsage = GpuUsage::eStaging;
    readBack.mBindFlags = 0;
    readBack.mCpuAccess = eGpuCpu_Read;
    const GpuTexture staging = mpDevice->CreateTexture(readBack, nullptr);
    ASSERT_TRUE(plain && dynamic && depth && staging);
    GpuTextureDesc alphaDesc;
    alphaDesc.mWidth = alphaDesc.mHeight = 8;
    alphaDesc.mFormat = GpuFormat::eA8_UNorm;
    alphaDesc.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    const GpuTexture alpha = mpDevice->CreateTexture(alphaDesc, nullptr);
    ASSERT_TRUE(alpha);
    struct Case {
        const char* mWhat;
        std::function<void()> mCall;
        const char* mMessage;
    };
    const Case cases[] = {
        {"a dynamic buffer with shader views", [&] { EXPECT_FALSE(mpDevice->CreateBuffer(dynamicView, nullptr)); },
         "no shader views of dynamic buffers"},
        {"a copy into a dynamic buffer", [&] { mpContext->CopyResource(dynamic, plain); }, "copies into no dynamic resource"},
        {"a depth-stencil copy to the CPU", [&] { mpContext->CopyResource(staging, depth); },
         "copies no depth-stencil texture to the CPU"},
        {"an A8 target", [&] { EXPECT_FALSE(mpDevice->CreateTargetView(alpha, nullptr)); }, "cannot draw into"},
    };
    for (const Case& c : cases) {
        mLog.mLines.clear();
        const int32_t before = mpDevice->GetRefusedCount();
        c.mCall();
        EXPECT_EQ(mpDevice->GetRefusedCount(), before + 1) << c.mWhat;
        ASSERT_EQ(mLog.mLines.size(), 1u) << c.mWhat;
        EXPECT_EQ(mLog.mLines[0].rfind("GPU: refused: ", 0), 0u) << mLog.mLines[0];
        EXPECT_NE(mLog.mLines[0].find(c.mMessage), std::string::npos) << c.mWhat << ": " << mLog.mLines[0];
    }
    for (GpuObjectId id :
         {GpuObjectId(plain), GpuObjectId(dynamic), GpuObjectId(depth), GpuObjectId(staging), GpuObjectId(alpha)})
        mpDevice->Release(id);
}

// The pixel stage writes an unordered view beside its render target: every pixel of an 8 x 8
// target writes its centre / 8 into a float texture, read back after the draw.
TEST_F(VulkanDeviceTest, PixelShadersWriteUnorderedViewsBesideTargets) {
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = 8;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mBindFlags = eGpuBind_RenderTarget;
    const GpuTexture target = mpDevice->CreateTexture(desc, nullptr);
    const GpuTargetView targetView = mpDevice->CreateTargetView(target, nullptr);
    desc.mFormat = GpuFormat::eRGBA32_Float;
    desc.mBindFlags = eGpuBind_UnorderedAccess;
    const GpuTexture marks = mpDevice->CreateTexture(desc, nullptr);
    const GpuUnorderedView marksView = mpDevice->CreateUnorderedView(marks, nullptr);
    const GpuShader vertex = Shader(GpuShaderStage::eVertex, "pixelwrites.vs");
    const GpuShader pixel = Shader(GpuShaderStage::ePixel, "pixelwrites.ps");
    ASSERT_TRUE(target && targetView && marks && marksView && vertex && pixel);
    mpContext->SetRenderTargets(1, &targetView, {});
    mpContext->SetUnorderedViews(GpuShaderStage::ePixel, 1, 1, &marksView);
    mpContext->SetShader(GpuShaderStage::eVertex, vertex);
    mpContext->SetShader(GpuShaderStage::ePixel, pixel);
    mpContext->SetTopology(GpuTopology::eTriangleList);
    GpuViewport viewport;
    viewport.mWidth = viewport.mHeight = 8;
    mpContext->SetViewport(viewport);
    mpContext->Draw(3, 0);
    GpuTextureDesc stagingDesc = desc;
    stagingDesc.mUsage = GpuUsage::eStaging;
    stagingDesc.mBindFlags = 0;
    stagingDesc.mCpuAccess = eGpuCpu_Read;
    const GpuTexture staging = mpDevice->CreateTexture(stagingDesc, nullptr);
    mpContext->CopyResource(staging, marks);
    GpuMapped mapped;
    ASSERT_EQ(mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            float texel[4];
            std::memcpy(texel, static_cast<const uint8_t*>(mapped.mpData) + y * mapped.mRowPitch + x * 16, 16);
            EXPECT_EQ(texel[0], (float(x) + 0.5f) / 8.0f) << x << "," << y;
            EXPECT_EQ(texel[1], (float(y) + 0.5f) / 8.0f) << x << "," << y;
            EXPECT_EQ(texel[3], 1.0f) << x << "," << y;
        }
    mpContext->Unmap(staging, 0);
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(staging), GpuObjectId(pixel), GpuObjectId(vertex), GpuObjectId(marksView),
                           GpuObjectId(marks), GpuObjectId(targetView), GpuObjectId(target)})
        mpDevice->Release(id);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
}

// A depth map cleared to the far plane is read by one dispatch through its shader view into
// 16-bit moments, which the next dispatch reads into the RGBA32F copy read back here: what a
// depth pass wrote and what one compute pass wrote reach the pass that reads them.
TEST_F(VulkanDeviceTest, DispatchesReadWhatTheDepthClearAndTheDispatchBeforeWrote) {
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = 4;
    desc.mFormat = GpuFormat::eR16_Typeless;
    desc.mBindFlags = eGpuBind_DepthStencil | eGpuBind_ShaderResource;
    const GpuTexture depth = mpDevice->CreateTexture(desc, nullptr);
    GpuViewDesc depthView, readView;
    depthView.mFormat = GpuFormat::eD16_UNorm;
    readView.mFormat = GpuFormat::eR16_UNorm;
    const GpuDepthView depthTarget = mpDevice->CreateDepthView(depth, &depthView);
    const GpuShaderView depthRead = mpDevice->CreateShaderView(depth, &readView);
    desc.mFormat = GpuFormat::eRGBA16_UNorm;
    desc.mBindFlags = eGpuBind_ShaderResource | eGpuBind_UnorderedAccess;
    const GpuTexture moments = mpDevice->CreateTexture(desc, nullptr);
    desc.mFormat = GpuFormat::eRGBA32_Float;
    desc.mBindFlags = eGpuBind_UnorderedAccess;
    const GpuTexture copy = mpDevice->CreateTexture(desc, nullptr);
    const GpuUnorderedView momentsWrite = mpDevice->CreateUnorderedView(moments, nullptr);
    const GpuShaderView momentsRead = mpDevice->CreateShaderView(moments, nullptr);
    const GpuUnorderedView copyWrite = mpDevice->CreateUnorderedView(copy, nullptr);
    const GpuShader shader = Shader(GpuShaderStage::eCompute, "texelcopy.cs");
    ASSERT_TRUE(depth && depthTarget && depthRead && moments && copy && momentsWrite && momentsRead && copyWrite && shader);
    mpContext->SetRenderTargets(0, nullptr, depthTarget);
    mpContext->ClearDepth(depthTarget, eGpuClear_Depth, 1.0f, 0);
    mpContext->SetRenderTargets(0, nullptr, {});
    mpContext->SetShader(GpuShaderStage::eCompute, shader);
    const struct {
        GpuShaderView mRead;
        GpuUnorderedView mWrite;
    } passes[] = {{depthRead, momentsWrite}, {momentsRead, copyWrite}};
    for (const auto& pass : passes) {
        const GpuUnorderedView none{};
        mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &none);
        mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 1, &pass.mRead);
        mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &pass.mWrite);
        mpContext->Dispatch(1, 1, 1);
        const GpuShaderView empty{};
        mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 1, &empty);
    }
    GpuTextureDesc stagingDesc = desc;
    stagingDesc.mUsage = GpuUsage::eStaging;
    stagingDesc.mBindFlags = 0;
    stagingDesc.mCpuAccess = eGpuCpu_Read;
    const GpuTexture staging = mpDevice->CreateTexture(stagingDesc, nullptr);
    mpContext->CopyResource(staging, copy);
    GpuMapped mapped;
    ASSERT_EQ(mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            float texel[4];
            std::memcpy(texel, static_cast<const uint8_t*>(mapped.mpData) + y * mapped.mRowPitch + x * 16, 16);
            EXPECT_EQ(texel[0], 1.0f) << x << "," << y;  // the far plane
        }
    mpContext->Unmap(staging, 0);
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(staging), GpuObjectId(shader), GpuObjectId(copyWrite), GpuObjectId(momentsRead),
                           GpuObjectId(momentsWrite), GpuObjectId(copy), GpuObjectId(moments), GpuObjectId(depthRead),
                           GpuObjectId(depthTarget), GpuObjectId(depth)})
        mpDevice->Release(id);
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
    EXPECT_TRUE(mLog.mLines.empty()) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
}

// Clears of whole targets wait on the target until its next use: a target cleared and released
// unused costs the GPU nothing, a clear a later one covers is never recorded, and what is read
// back is what the clears and writes before it left, in their order.
TEST_F(VulkanDeviceTest, ClearsOfTargetsAreRecordedOnlyBeforeTheirNextUse) {
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = 4;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    GpuTextureDesc depthDesc = desc;
    depthDesc.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
    depthDesc.mBindFlags = eGpuBind_DepthStencil;
    GpuTextureDesc stagingDesc = desc;
    stagingDesc.mUsage = GpuUsage::eStaging;
    stagingDesc.mBindFlags = 0;
    stagingDesc.mCpuAccess = eGpuCpu_Read;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
    // The texels of `target` as a copy reads them.
    const auto readBack = [&](GpuTexture target) {
        const GpuTexture staging = mpDevice->CreateTexture(stagingDesc, nullptr);
        mpContext->CopyResource(staging, target);
        std::vector<uint32_t> texels(16, 0xDEADBEEFu);
        GpuMapped mapped;
        if (mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
            for (uint32_t y = 0; y < 4; ++y)
                std::memcpy(&texels[y * 4], static_cast<const uint8_t*>(mapped.mpData) + y * mapped.mRowPitch, 16);
            mpContext->Unmap(staging, 0);
        }
        mpDevice->Release(staging);
        return texels;
    };
    const struct Case {
        const char* mpName;
        std::function<void(GpuTexture, GpuTargetView)> mUse;
        int32_t mRecorded;                // clears recorded for the GPU
        std::vector<uint32_t> mExpected;  // what is read back (none: not read)
    } cases[] = {
        {"made and cleared, never used", [&](GpuTexture, GpuTargetView view) { mpContext->ClearTarget(view, red); }, 0, {}},
        {"made and read", [](GpuTexture, GpuTargetView) {}, 1, std::vector<uint32_t>(16, 0u)},
        {"cleared twice and read",
         [&](GpuTexture, GpuTargetView view) {
             mpContext->ClearTarget(view, red);
             mpContext->ClearTarget(view, green);
         },
         1, std::vector<uint32_t>(16, kGreen)},
        {"cleared, one texel written, read",
         [&](GpuTexture texture, GpuTargetView view) {
             mpContext->ClearTarget(view, red);
             const GpuBox box;
             mpContext->UpdateSubresource(texture, 0, &box, &kBlue, 4, 4);
         },
         1, [&] {
             std::vector<uint32_t> texels(16, kRed);
             texels[0] = kBlue;
             return texels;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        const int32_t before = mpDevice->GetRecordedClearCount();
        const GpuTexture texture = mpDevice->CreateTexture(desc, nullptr);
        const GpuTargetView view = mpDevice->CreateTargetView(texture, nullptr);
        const GpuTexture depth = mpDevice->CreateTexture(depthDesc, nullptr);
        const GpuDepthView depthView = mpDevice->CreateDepthView(depth, nullptr);
        ASSERT_TRUE(texture && view && depth && depthView);
        mpContext->ClearDepth(depthView, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 0);
        c.mUse(texture, view);
        if (!c.mExpected.empty()) {
            EXPECT_EQ(readBack(texture), c.mExpected);
        }
        for (GpuObjectId id : {GpuObjectId(depthView), GpuObjectId(depth), GpuObjectId(view), GpuObjectId(texture)})
            mpDevice->Release(id);
        FinishAndCollect();
        EXPECT_EQ(mpDevice->GetRecordedClearCount() - before, c.mRecorded);
    }
    EXPECT_EQ(mpDevice->GetRefusedCount(), 0);
    EXPECT_TRUE(mLog.mLines.empty()) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
}
