// What every device of the GPU layer must do alike, run over the headless device and the
// Vulkan device: creation and its refusals, maps and copies read back, fences, and objects
// kept while something still holds them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <cstring>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

#include "gpu/GpuTestSupport.h"

// The fixture lives outside the anonymous namespace: the tests derive from it.
class GpuConformance : public ::testing::TestWithParam<const char*> {
protected:
    // Makes the device named by the test parameter. A device that cannot be made is a failure, not
    // a skip, and the fatal assertion keeps the test body from running with a null device.
    void SetUp() override {
        std::string why;
        mpDevice = MakeTestGpuDevice(GetParam(), &why);
        ASSERT_NE(mpDevice, nullptr) << GetParam() << " device missing: " << why;
        // The callback receives the address of mLog, so the log must live as long as the device
        // can send messages.
        mpDevice->SetMessageCallback(GpuMessageLog::Receive, &mLog);
        mpContext = mpDevice->GetImmediateContext();
    }

    // Sets no bind flags, because a staging resource that binds is refused. The caller owns the
    // buffer and must release it.
    GpuBuffer StagingBuffer(uint32_t bytes, uint32_t access) {
        GpuBufferDesc desc;
        desc.mByteWidth = bytes;
        desc.mUsage = GpuUsage::eStaging;
        desc.mCpuAccess = access;
        return mpDevice->CreateBuffer(desc, nullptr);
    }

    // Copies a buffer into a staging buffer and reads it.
    std::vector<uint8_t> ReadBuffer(GpuBuffer buffer, uint32_t bytes) {
        // The copy covers the whole resource, so bytes must be the full size of the source buffer.
        const GpuBuffer staging = StagingBuffer(bytes, eGpuCpu_Read);
        mpContext->CopyResource(staging, buffer);
        std::vector<uint8_t> out;
        GpuMapped mapped;
        // If the map fails the result stays empty, and a comparison with the expected bytes then
        // fails.
        if (mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
            // The bytes are copied out before Unmap, after which the mapped pointer may no longer
            // be used.
            out.assign(static_cast<uint8_t*>(mapped.mpData), static_cast<uint8_t*>(mapped.mpData) + bytes);
            mpContext->Unmap(staging, 0);
        }
        mpDevice->Release(staging);
        return out;
    }

    // Members are destroyed in reverse order, so declaring the log before the device keeps it
    // alive while the device is torn down.
    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuContext* mpContext = nullptr;
};

namespace {

// Fills in just the fields that differ between tests; dimension, mips, slices, samples and usage
// keep the description's defaults.
GpuTextureDesc ConformanceTexture2D(uint32_t width, uint32_t height, GpuFormat format, uint32_t bind) {
    GpuTextureDesc desc;
    desc.mWidth = width;
    desc.mHeight = height;
    desc.mFormat = format;
    desc.mBindFlags = bind;
    return desc;
}

}  // namespace

// Each refused creation is checked by its empty handle and by a piece of its message, so a refusal
// for the wrong reason does not pass.
TEST_P(GpuConformance, RefusesBadDescriptionsAlike) {
    struct TextureCase {
        const char* mWhat;
        GpuTextureDesc mDesc;
        const char* mMessage;
    };
    // A 4 x 4 texture has mips of 4, 2 and 1 texels, a chain of three, so a fourth is one too
    // many.
    GpuTextureDesc tooManyMips = ConformanceTexture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
    tooManyMips.mMipLevels = 4;
    // Six slices are right for a cube, which leaves the 4 x 8 shape as the reason for the refusal.
    GpuTextureDesc cube = ConformanceTexture2D(4, 8, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
    cube.mArraySize = 6;
    cube.mFlags = eGpuResource_Cube;
    // CPU read access suits a staging texture; the shader bind flag is what makes this description
    // invalid.
    GpuTextureDesc stagingBound = ConformanceTexture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
    stagingBound.mUsage = GpuUsage::eStaging;
    stagingBound.mCpuAccess = eGpuCpu_Read;
    const TextureCase textures[] = {
        {"no size", ConformanceTexture2D(0, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource), "outside 1-"},
        {"no format", ConformanceTexture2D(4, 4, GpuFormat::eUnknown, eGpuBind_ShaderResource), "no format"},
        {"mips beyond the chain", tooManyMips, "the chain has 3"},
        {"a cube that is not square", cube, "a cube needs a square"},
        {"a compressed target", ConformanceTexture2D(4, 4, GpuFormat::eBC1_UNorm, eGpuBind_RenderTarget), "compressed format cannot"},
        {"depth in a colour format", ConformanceTexture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_DepthStencil), "cannot hold depth"},
        {"a staging texture that binds", stagingBound, "staging texture has CPU access"},
    };
    for (const TextureCase& c : textures) {
        // Clearing the log keeps a message from an earlier case from satisfying this one.
        mLog.mLines.clear();
        EXPECT_FALSE(mpDevice->CreateTexture(c.mDesc, nullptr)) << c.mWhat;
        EXPECT_TRUE(mLog.Contains(c.mMessage)) << c.mWhat;
    }
    { // A constant buffer whose size is not a multiple of 16.
        GpuBufferDesc desc;
        desc.mByteWidth = 20;
        desc.mBindFlags = eGpuBind_ConstantBuffer;
        EXPECT_FALSE(mpDevice->CreateBuffer(desc, nullptr));
        EXPECT_TRUE(mLog.Contains("a multiple of 16"));
    }
    { // Views: an incompatible format, a depth format for a shader view, a mip beyond the texture.
        const GpuTexture texture = mpDevice->CreateTexture(ConformanceTexture2D(8, 8, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource), nullptr);
        ASSERT_TRUE(texture);
        // Both formats take 32 bits per texel, so equal size alone does not make a view format
        // compatible.
        GpuViewDesc wrong;
        wrong.mFormat = GpuFormat::eR32_Float;
        EXPECT_FALSE(mpDevice->CreateShaderView(texture, &wrong));
        EXPECT_TRUE(mLog.Contains("cannot show a RGBA8_UNorm texture"));
        // Mips count from 0 and the texture has just one, so mip 1 is the first beyond it.
        GpuViewDesc beyond;
        beyond.mFirstMip = 1;
        EXPECT_FALSE(mpDevice->CreateShaderView(texture, &beyond));
        EXPECT_TRUE(mLog.Contains("mip 1 of 1"));
        // No view description is passed, so the refusal comes from the texture's bind flags, which
        // name the shader view alone.
        EXPECT_FALSE(mpDevice->CreateTargetView(texture, nullptr));
        EXPECT_TRUE(mLog.Contains("not made to bind as one"));
        mpDevice->Release(texture);
    }
    { // Maps the usage does not allow.
        // The usage stays at its default, which is not dynamic. A refused map reports
        // eInvalidCall, where a refused creation gives an empty handle.
        GpuBufferDesc desc;
        desc.mByteWidth = 64;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        const GpuBuffer buffer = mpDevice->CreateBuffer(desc, nullptr);
        GpuMapped mapped;
        EXPECT_EQ(mpContext->Map(buffer, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eInvalidCall);
        EXPECT_TRUE(mLog.Contains("write-discard needs a dynamic resource"));
        mpDevice->Release(buffer);
    }
}

TEST_P(GpuConformance, MapsUpdatesAndCopiesReadBack) {
    { // A default buffer: its first data, then an update of bytes 16-31.
        std::vector<uint8_t> bytes(64);
        // The bytes count from 0 to 63, so data copied to a shifted position would not compare
        // equal.
        std::iota(bytes.begin(), bytes.end(), uint8_t(0));
        GpuBufferDesc desc;
        desc.mByteWidth = 64;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        const GpuBuffer buffer = mpDevice->CreateBuffer(desc, bytes.data());
        EXPECT_EQ(ReadBuffer(buffer, 64), bytes);
        const std::vector<uint8_t> patch(16, 0xEE);
        // The first three numbers are where the box begins and the last three where it ends,
        // exclusive: bytes 16 to 31 of a single row.
        const GpuBox box{16, 0, 0, 32, 1, 1};
        mpContext->UpdateSubresource(buffer, 0, &box, patch.data(), 16, 16);
        std::fill(bytes.begin() + 16, bytes.begin() + 32, uint8_t(0xEE));
        EXPECT_EQ(ReadBuffer(buffer, 64), bytes);
        mpDevice->Release(buffer);
    }
    { // A dynamic buffer rewritten by write-discard, then appended to without overwriting.
        GpuBufferDesc desc;
        desc.mByteWidth = 32;
        desc.mUsage = GpuUsage::eDynamic;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        desc.mCpuAccess = eGpuCpu_Write;
        const GpuBuffer buffer = mpDevice->CreateBuffer(desc, nullptr);
        GpuMapped mapped;
        // Discarding gives up the old content, so the whole buffer is written before it is used.
        ASSERT_EQ(mpContext->Map(buffer, 0, GpuMapMode::eWriteDiscard, &mapped), GpuResult::eOk);
        std::memset(mapped.mpData, 0x11, 32);
        mpContext->Unmap(buffer, 0);
        // This mode promises not to touch bytes already handed to the GPU. Only the second half is
        // written, and the first must still hold 0x11 afterwards.
        ASSERT_EQ(mpContext->Map(buffer, 0, GpuMapMode::eWriteNoOverwrite, &mapped), GpuResult::eOk);
        std::memset(static_cast<uint8_t*>(mapped.mpData) + 16, 0x22, 16);
        mpContext->Unmap(buffer, 0);
        std::vector<uint8_t> expected(32, 0x11);
        std::fill(expected.begin() + 16, expected.end(), uint8_t(0x22));
        EXPECT_EQ(ReadBuffer(buffer, 32), expected);
        mpDevice->Release(buffer);
    }
    { // A texture of two mips and two slices: first data per subresource, an update of a box,
      // and a copy into a staging texture read subresource by subresource.
        GpuTextureDesc desc = ConformanceTexture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource);
        // Subresources are numbered slice * mips + mip: 0 and 1 are the mips of slice 0, 2 and 3
        // those of slice 1.
        desc.mMipLevels = 2;
        desc.mArraySize = 2;
        std::vector<std::vector<uint8_t>> contents;
        std::vector<GpuSubresourceData> initial;
        for (uint32_t slice = 0; slice < 2; ++slice)
            for (uint32_t mip = 0; mip < 2; ++mip) {
                const uint32_t size = 4 >> mip;
                // Each subresource gets its own fill, 0x10, 0x20, 0x30 and 0x40, so data landing
                // in the wrong one is noticed. The sizes are 64 bytes for mip 0 and 16 for mip 1.
                contents.emplace_back(size * size * 4, uint8_t(0x10 * (slice * 2 + mip + 1)));
            }
        // The remainder sub % 2 is the mip, so the row pitch is 16 or 8 bytes. The pointers into
        // contents stay valid because no vector is added or resized before the texture is created.
        for (uint32_t sub = 0; sub < 4; ++sub)
            initial.push_back({contents[sub].data(), (4u >> (sub % 2)) * 4, 0});
        const GpuTexture texture = mpDevice->CreateTexture(desc, initial.data());
        ASSERT_TRUE(texture);
        const uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
        // Covers columns 1 and 2 of row 2, two texels of four bytes, which is the 8-byte row
        // passed with it.
        const GpuBox box{1, 2, 0, 3, 3, 1};
        mpContext->UpdateSubresource(texture, 2, &box, red, 8, 8);  // slice 1, mip 0
        // Makes the same change in the expected data: row 2, column 1 of a four-texel row begins
        // at byte (2 * 4 + 1) * 4 = 36.
        std::memcpy(&contents[2][(2 * 4 + 1) * 4], red, 8);
        // Starting from the same description keeps size, format, mips and slices equal, as a
        // whole-resource copy requires. The bind flags are cleared because staging textures may
        // not bind.
        GpuTextureDesc stagingDesc = desc;
        stagingDesc.mUsage = GpuUsage::eStaging;
        stagingDesc.mBindFlags = eGpuBind_None;
        stagingDesc.mCpuAccess = eGpuCpu_Read;
        const GpuTexture staging = mpDevice->CreateTexture(stagingDesc, nullptr);
        mpContext->CopyResource(staging, texture);
        for (uint32_t sub = 0; sub < 4; ++sub) {
            GpuMapped mapped;
            ASSERT_EQ(mpContext->Map(staging, sub, GpuMapMode::eRead, &mapped), GpuResult::eOk);
            const uint32_t size = 4 >> (sub % 2);
            std::vector<uint8_t> read;
            // Rows are gathered one at a time, because mRowPitch may be larger than the size * 4
            // bytes of texels in a row.
            for (uint32_t row = 0; row < size; ++row)
                read.insert(read.end(), static_cast<uint8_t*>(mapped.mpData) + row * mapped.mRowPitch,
                            static_cast<uint8_t*>(mapped.mpData) + row * mapped.mRowPitch + size * 4);
            mpContext->Unmap(staging, sub);
            EXPECT_EQ(read, contents[sub]) << "subresource " << sub;
        }
        mpDevice->Release(staging);
        mpDevice->Release(texture);
    }
    { // A staging buffer written by the CPU, copied through a default buffer.
        // The bytes pass through two copies, from upload to the default buffer and from there to
        // the staging buffer inside ReadBuffer.
        const GpuBuffer upload = StagingBuffer(16, eGpuCpu_Write);
        GpuMapped mapped;
        ASSERT_EQ(mpContext->Map(upload, 0, GpuMapMode::eWrite, &mapped), GpuResult::eOk);
        std::memset(mapped.mpData, 0x5A, 16);
        mpContext->Unmap(upload, 0);
        GpuBufferDesc desc;
        desc.mByteWidth = 16;
        desc.mBindFlags = eGpuBind_VertexBuffer;
        const GpuBuffer buffer = mpDevice->CreateBuffer(desc, nullptr);
        mpContext->CopyResource(buffer, upload);
        EXPECT_EQ(ReadBuffer(buffer, 16), std::vector<uint8_t>(16, 0x5A));
        mpDevice->Release(buffer);
        mpDevice->Release(upload);
    }
    // Calls such as CopyResource and UpdateSubresource are used here without a result, so the log
    // is where a refusal of one would show.
    EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
}

TEST_P(GpuConformance, FencesCompleteWhatWasSignalledAndFlushed) {
    // The initial value counts as completed at once, before anything is signalled.
    const GpuFence fence = mpDevice->CreateFence(5);
    ASSERT_TRUE(fence);
    EXPECT_EQ(mpDevice->GetFenceCompletedValue(fence), 5u);
    // The signal is queued behind earlier work, and the flush submits it; the wait below depends
    // on both.
    mpContext->Signal(fence, 6);
    mpContext->Flush();
    // The GPU finishes on its own time; a bounded poll, not a timed expectation.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop ends at the value or at the limit of 60 seconds, so a stuck GPU becomes a failed
    // expectation below instead of a hanging test.
    while (mpDevice->GetFenceCompletedValue(fence) < 6 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(mpDevice->GetFenceCompletedValue(fence), 6u);
    // A blocking wait: a flushed value is reached; one never signalled gives up at its limit.
    mpContext->Signal(fence, 7);
    mpContext->Flush();
    EXPECT_TRUE(mpDevice->WaitForFenceValue(fence, 7, 20000));
    EXPECT_EQ(mpDevice->GetFenceCompletedValue(fence), 7u);
    // The fence already stands at 7, so a wait for 6 succeeds with a timeout of zero: reaching a
    // value means being at or beyond it.
    EXPECT_TRUE(mpDevice->WaitForFenceValue(fence, 6, 0));
    // Value 9 is never signalled and the next call has an empty fence. Both waits return false,
    // and the status check after them shows that neither counts as a device failure.
    EXPECT_FALSE(mpDevice->WaitForFenceValue(fence, 9, 10));
    EXPECT_FALSE(mpDevice->WaitForFenceValue(GpuFence{}, 1, 10));
    EXPECT_EQ(mpDevice->GetStatus(), GpuResult::eOk);
    mpDevice->Release(fence);
}

TEST_P(GpuConformance, ViewsKeepTheirResourceAndStatesAreShared) {
    const GpuTexture texture = mpDevice->CreateTexture(ConformanceTexture2D(4, 4, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource), nullptr);
    const GpuShaderView view = mpDevice->CreateShaderView(texture, nullptr);
    // Gives up the test's own hold on the texture. The handle is still used below to ask whether
    // the object exists.
    mpDevice->Release(texture);
    GpuTextureDesc desc;
    EXPECT_TRUE(mpDevice->GetTextureDesc(texture, &desc)) << "the view keeps the texture";
    mpDevice->Release(view);
    EXPECT_FALSE(mpDevice->GetTextureDesc(texture, &desc)) << "the texture goes with its last view";

    GpuBlendDesc blend;
    blend.mTargets[0].mbEnable = true;
    // Equal descriptions give the same handle, yet each creation is paired with its own release.
    const GpuBlendState a = mpDevice->CreateBlendState(blend);
    const GpuBlendState b = mpDevice->CreateBlendState(blend);
    EXPECT_EQ(a, b);
    mpDevice->Release(a);
    mpDevice->Release(b);
}

namespace {

// A description made in storage that held `fill`: its fields set, its padding left as it was.
template <class Desc>
struct FilledDesc {
    // The storage is filled before the object is constructed in it, so bytes that no field covers
    // keep the fill.
    explicit FilledDesc(uint8_t fill) {
        std::memset(mStorage, fill, sizeof(mStorage));
        // Written without parentheses on purpose: Desc() could zero the whole object first,
        // padding included, and erase the difference between two fills.
        mpDesc = new (mStorage) Desc;
    }
    // The destructor is not run, so Desc must own nothing. mpDesc points into this same object, so
    // a copy would still refer to the original's storage.
    alignas(Desc) unsigned char mStorage[sizeof(Desc)];
    Desc* mpDesc;
};

}  // namespace

// Equal descriptions whose padding bytes differ (the rasterizer's after its three one-byte
// fields, the sampler's after its comparison) meet in the state cache; different ones do not.
TEST_P(GpuConformance, EqualStatesMeetWhateverTheirPaddingHolds) {
    // These checks hold the test to its premise: if a layout change closed the gaps after these
    // fields, the build would stop here instead of the test passing without padding to compare.
    static_assert(offsetof(GpuRasterizerDesc, mDepthBias) > offsetof(GpuRasterizerDesc, mbFrontCounterClockwise) + 1);
    static_assert(offsetof(GpuSamplerDesc, mBorderColor) > offsetof(GpuSamplerDesc, mCompare) + 1);
    FilledDesc<GpuRasterizerDesc> rasterZero(0x00), rasterFilled(0xA5);
    rasterZero.mpDesc->mCull = rasterFilled.mpDesc->mCull = GpuCullMode::eNone;
    // Confirms that the bytes still differ once the fields are set; otherwise equal handles would
    // prove nothing about padding.
    ASSERT_NE(std::memcmp(rasterZero.mStorage, rasterFilled.mStorage, sizeof(GpuRasterizerDesc)), 0);
    const GpuRasterizerState r1 = mpDevice->CreateRasterizerState(*rasterZero.mpDesc);
    const GpuRasterizerState r2 = mpDevice->CreateRasterizerState(*rasterFilled.mpDesc);
    // Changes one real field in the same storage, so a cache that treated all descriptions as
    // equal would fail on r3.
    rasterFilled.mpDesc->mbScissor = true;
    const GpuRasterizerState r3 = mpDevice->CreateRasterizerState(*rasterFilled.mpDesc);
    EXPECT_EQ(r1, r2);
    EXPECT_NE(r1, r3);

    FilledDesc<GpuSamplerDesc> samplerZero(0x00), samplerFilled(0x5A);
    samplerZero.mpDesc->mAddressU = samplerFilled.mpDesc->mAddressU = GpuAddress::eWrap;
    ASSERT_NE(std::memcmp(samplerZero.mStorage, samplerFilled.mStorage, sizeof(GpuSamplerDesc)), 0);
    const GpuSamplerState s1 = mpDevice->CreateSamplerState(*samplerZero.mpDesc);
    const GpuSamplerState s2 = mpDevice->CreateSamplerState(*samplerFilled.mpDesc);
    // Two failed creations would also compare equal, so the handle itself is checked first.
    EXPECT_TRUE(s1);
    EXPECT_EQ(s1, s2);
    // r1 and r2 are the same handle, as are s1 and s2; the list releases once for each creation.
    for (GpuObjectId id : {GpuObjectId(r1), GpuObjectId(r2), GpuObjectId(r3), GpuObjectId(s1), GpuObjectId(s2)})
        mpDevice->Release(id);
}

// Runs each TEST_P of the fixture once per device, including those defined further down, since the
// cases are expanded when the tests start. The lambda puts the device's name in place of a number,
// so the names must be valid in a test name: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Devices, GpuConformance, ::testing::Values("headless", "vulkan"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(GpuConformance, MakesTexturesAndViewsOfEveryDimension) {
    struct Case {
        const char* mWhat;
        GpuTextureDimension mDimension;
        // Slices count single faces for cubes: 6 make one cube and 12 an array of two.
        uint32_t mWidth, mHeight, mDepth, mSlices, mFlags;
        GpuViewDimension mView;
    };
    const Case cases[] = {
        {"1D", GpuTextureDimension::e1D, 8, 1, 1, 1, 0, GpuViewDimension::eTexture1D},
        {"1D array", GpuTextureDimension::e1D, 8, 1, 1, 3, 0, GpuViewDimension::eTexture1DArray},
        {"2D array", GpuTextureDimension::e2D, 8, 4, 1, 3, 0, GpuViewDimension::eTexture2DArray},
        {"3D", GpuTextureDimension::e3D, 4, 4, 4, 1, 0, GpuViewDimension::eTexture3D},
        {"cube", GpuTextureDimension::e2D, 4, 4, 1, 6, eGpuResource_Cube, GpuViewDimension::eTextureCube},
        {"cube array", GpuTextureDimension::e2D, 4, 4, 1, 12, eGpuResource_Cube, GpuViewDimension::eTextureCubeArray},
    };
    for (const Case& c : cases) {
        GpuTextureDesc desc = ConformanceTexture2D(c.mWidth, c.mHeight, GpuFormat::eRGBA8_UNorm, eGpuBind_ShaderResource | eGpuBind_RenderTarget);
        desc.mDimension = c.mDimension;
        desc.mDepth = c.mDepth;
        desc.mArraySize = c.mSlices;
        desc.mFlags = c.mFlags;
        const GpuTexture texture = mpDevice->CreateTexture(desc, nullptr);
        ASSERT_TRUE(texture) << c.mWhat;
        GpuViewDesc view;
        // A cube is stored as a 2D texture with six slices, so the view has to say which dimension
        // the shader sees.
        view.mDimension = c.mView;
        const GpuShaderView shaderView = mpDevice->CreateShaderView(texture, &view);
        EXPECT_TRUE(shaderView) << c.mWhat;
        const GpuTargetView targetView = mpDevice->CreateTargetView(texture, nullptr);
        EXPECT_TRUE(targetView) << c.mWhat;
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        // Clearing uses the new view in recorded work. Its objects are released right after, while
        // the flush comes at the end of the test, so the device must cope with releases before
        // submission.
        mpContext->ClearTarget(targetView, grey);
        mpDevice->Release(targetView);
        mpDevice->Release(shaderView);
        mpDevice->Release(texture);
    }
    { // Depth with stencil: a depth view, and shader views of its depth and of its stencil.
        // The typeless format fixes just the bit layout, and each view below picks its own reading
        // of the same texels: both parts for depth testing, the 24 depth bits, or the 8 stencil
        // bits.
        GpuTextureDesc desc = ConformanceTexture2D(8, 8, GpuFormat::eR24G8_Typeless, eGpuBind_DepthStencil | eGpuBind_ShaderResource);
        const GpuTexture depth = mpDevice->CreateTexture(desc, nullptr);
        ASSERT_TRUE(depth);
        GpuViewDesc dsv, depthRead, stencilRead;
        dsv.mFormat = GpuFormat::eD24_UNorm_S8_UInt;
        depthRead.mFormat = GpuFormat::eR24_UNorm_X8_Typeless;
        stencilRead.mFormat = GpuFormat::eX24_Typeless_G8_UInt;
        const GpuDepthView depthView = mpDevice->CreateDepthView(depth, &dsv);
        const GpuShaderView depthShaderView = mpDevice->CreateShaderView(depth, &depthRead);
        const GpuShaderView stencilShaderView = mpDevice->CreateShaderView(depth, &stencilRead);
        EXPECT_TRUE(depthView && depthShaderView && stencilShaderView);
        mpContext->ClearDepth(depthView, eGpuClear_Depth | eGpuClear_Stencil, 1.0f, 7);
        // The views go before the texture they were made from.
        for (GpuObjectId id : {GpuObjectId(stencilShaderView), GpuObjectId(depthShaderView), GpuObjectId(depthView), GpuObjectId(depth)})
            mpDevice->Release(id);
    }
    // Submits the recorded clears, so a message about them reaches the log before it is checked.
    mpContext->Flush();
    EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
}

namespace {

// Makes a buffer of default usage without CPU access. The stride is nonzero just for structured
// buffers, and a null initial pointer leaves the content unset.
GpuBuffer ConformanceBuffer(GpuDevice& device, uint32_t bytes, uint32_t bind, uint32_t flags, uint32_t stride,
                            const void* initial) {
    GpuBufferDesc desc;
    desc.mByteWidth = bytes;
    desc.mBindFlags = bind;
    desc.mFlags = flags;
    desc.mStructureStride = stride;
    return device.CreateBuffer(desc, initial);
}

}  // namespace

// Unordered views of 2D, 2D-array and 3D textures and of typed, raw and structured buffers;
// buffers with argument, raw and structured flags; multisampled targets read per sample; a
// comparison sampler; compute and geometry shaders.
TEST_P(GpuConformance, MakesUnorderedViewsMultisampledTexturesAndNewStages) {
    struct TextureCase {
        const char* mWhat;
        GpuTextureDimension mDimension;
        // A 3D texture has depth and one slice, an array has slices and a depth of one; the cases
        // keep the two apart.
        uint32_t mDepth, mSlices;
        GpuViewDimension mView;
    };
    const TextureCase textures[] = {
        {"2D", GpuTextureDimension::e2D, 1, 1, GpuViewDimension::eTexture2D},
        {"2D array", GpuTextureDimension::e2D, 1, 3, GpuViewDimension::eTexture2DArray},
        {"3D", GpuTextureDimension::e3D, 4, 1, GpuViewDimension::eTexture3D},
    };
    for (const TextureCase& c : textures) {
        GpuTextureDesc desc = ConformanceTexture2D(8, 4, GpuFormat::eRGBA32_Float, eGpuBind_ShaderResource | eGpuBind_UnorderedAccess);
        desc.mDimension = c.mDimension;
        desc.mDepth = c.mDepth;
        desc.mArraySize = c.mSlices;
        const GpuTexture texture = mpDevice->CreateTexture(desc, nullptr);
        ASSERT_TRUE(texture) << c.mWhat;
        GpuViewDesc view;
        view.mDimension = c.mView;
        const GpuUnorderedView unordered = mpDevice->CreateUnorderedView(texture, &view);
        EXPECT_TRUE(unordered) << c.mWhat;
        mpDevice->Release(unordered);
        mpDevice->Release(texture);
    }
    struct BufferCase {
        const char* mWhat;
        uint32_t mFlags, mStride;
        GpuFormat mViewFormat;
    };
    // The view format follows the kind of buffer: a real format for typed, typeless 32-bit for
    // raw, and none for structured, where the stride of 16 divides the 64 bytes into four
    // elements.
    const BufferCase buffers[] = {
        {"typed", 0, 0, GpuFormat::eR32_UInt},
        {"raw with arguments", eGpuResource_Raw | eGpuResource_IndirectArgs, 0, GpuFormat::eR32_Typeless},
        {"structured", eGpuResource_Structured, 16, GpuFormat::eUnknown},
    };
    for (const BufferCase& c : buffers) {
        const GpuBuffer buffer =
            ConformanceBuffer(*mpDevice, 64, eGpuBind_ShaderResource | eGpuBind_UnorderedAccess, c.mFlags, c.mStride, nullptr);
        ASSERT_TRUE(buffer) << c.mWhat;
        GpuViewDesc view;
        view.mFormat = c.mViewFormat;
        // The same description serves the write view and the read view, so both must accept the
        // format.
        const GpuUnorderedView unordered = mpDevice->CreateUnorderedView(buffer, &view);
        const GpuShaderView read = mpDevice->CreateShaderView(buffer, &view);
        EXPECT_TRUE(unordered && read) << c.mWhat;
        mpDevice->Release(read);
        mpDevice->Release(unordered);
        mpDevice->Release(buffer);
    }
    {  // A 4-sample target, cleared, with a per-sample shader view.
        GpuTextureDesc desc = ConformanceTexture2D(8, 8, GpuFormat::eRGBA8_UNorm, eGpuBind_RenderTarget | eGpuBind_ShaderResource);
        // The views below pass no description, so they must take the four samples from the
        // texture.
        desc.mSampleCount = 4;
        const GpuTexture texture = mpDevice->CreateTexture(desc, nullptr);
        ASSERT_TRUE(texture);
        const GpuTargetView target = mpDevice->CreateTargetView(texture, nullptr);
        const GpuShaderView read = mpDevice->CreateShaderView(texture, nullptr);
        EXPECT_TRUE(target && read);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        mpContext->ClearTarget(target, grey);
        for (GpuObjectId id : {GpuObjectId(read), GpuObjectId(target), GpuObjectId(texture)})
            mpDevice->Release(id);
    }
    GpuSamplerDesc compare;
    compare.mFilter = GpuFilter::eComparisonLinear;
    compare.mCompare = GpuCompare::eLessEqual;
    const GpuSamplerState sampler = mpDevice->CreateSamplerState(compare);
    EXPECT_TRUE(sampler);
    mpDevice->Release(sampler);
    // These shaders are created but not run here, which shows that both devices accept the code
    // for its stage.
    for (const auto& [stage, name] : {std::pair{GpuShaderStage::eCompute, "squares.cs"}, std::pair{GpuShaderStage::eGeometry, "expand.gs"}}) {
        const std::vector<uint8_t> code = LoadTestShader(name);
        const GpuShader shader = mpDevice->CreateShader(stage, code.data(), code.size());
        EXPECT_TRUE(shader) << name;
        mpDevice->Release(shader);
    }
    mpContext->Flush();
    EXPECT_FALSE(mLog.Contains("refused")) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
}

// A compute shader squares four structured elements into a structured buffer and writes their
// indices into a typed buffer, once dispatched directly and once from an argument buffer; the
// Vulkan device's results are read back (the headless device runs no shaders).
TEST_P(GpuConformance, DispatchesDirectlyAndFromArguments) {
    const uint32_t input[4] = {1, 2, 3, 12};
    const GpuBuffer source = ConformanceBuffer(*mpDevice, 16, eGpuBind_ShaderResource, eGpuResource_Structured, 4, input);
    // A structured buffer's views need no description because the stride describes its elements.
    // The indices buffer has neither stride nor flags, so its view must name a format.
    const GpuBuffer squares = ConformanceBuffer(*mpDevice, 16, eGpuBind_UnorderedAccess, eGpuResource_Structured, 4, nullptr);
    const GpuBuffer indices = ConformanceBuffer(*mpDevice, 16, eGpuBind_UnorderedAccess, 0, 0, nullptr);
    // The indirect call reads three group counts, x, y and z. The fourth word just fills the
    // buffer to 16 bytes.
    const uint32_t groups[4] = {1, 1, 1, 0};
    const GpuBuffer arguments = ConformanceBuffer(*mpDevice, 16, eGpuBind_ShaderResource, eGpuResource_IndirectArgs, 0, groups);
    ASSERT_TRUE(source && squares && indices && arguments);
    GpuViewDesc typed;
    typed.mFormat = GpuFormat::eR32_UInt;
    const GpuShaderView sourceView = mpDevice->CreateShaderView(source, nullptr);
    // The position in the array is the slot: the squares go to slot 0 and the indices to slot 1.
    const GpuUnorderedView writes[2] = {mpDevice->CreateUnorderedView(squares, nullptr),
                                        mpDevice->CreateUnorderedView(indices, &typed)};
    const std::vector<uint8_t> code = LoadTestShader("squares.cs");
    const GpuShader shader = mpDevice->CreateShader(GpuShaderStage::eCompute, code.data(), code.size());
    ASSERT_TRUE(sourceView && writes[0] && writes[1] && shader);
    mpContext->SetShader(GpuShaderStage::eCompute, shader);
    mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 1, &sourceView);
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 2, writes);
    // The bindings are set once and must still hold for the second pass, which takes its group
    // counts from the buffer.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            mpContext->Dispatch(1, 1, 1);
        else
            mpContext->DispatchIndirect(arguments, 0);
        // Stricter than looking for a refusal: a single message of whatever kind fails the pass.
        EXPECT_TRUE(mLog.mLines.empty()) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
        if (std::string(GetParam()) != "vulkan")
            continue;
        const std::vector<uint8_t> squared = ReadBuffer(squares, 16), numbered = ReadBuffer(indices, 16);
        // ReadBuffer returns an empty vector when its map fails, so the size is asserted before
        // the squares are copied out.
        ASSERT_EQ(squared.size(), 16u);
        uint32_t values[4], order[4];
        std::memcpy(values, squared.data(), 16);
        std::memcpy(order, numbered.data(), 16);
        EXPECT_EQ(std::vector<uint32_t>(values, values + 4), (std::vector<uint32_t>{1, 4, 9, 144})) << "pass " << pass;
        EXPECT_EQ(std::vector<uint32_t>(order, order + 4), (std::vector<uint32_t>{0, 1, 2, 3})) << "pass " << pass;
        const uint32_t zeros[4] = {};
        // Clears the squares, so that the indirect pass cannot succeed on results left by the
        // direct one.
        mpContext->UpdateSubresource(squares, 0, nullptr, zeros, 16, 0);
    }
    // Unbinds the shader and views, so that the context no longer holds them when they are
    // released.
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(shader), GpuObjectId(writes[0]), GpuObjectId(writes[1]), GpuObjectId(sourceView),
                           GpuObjectId(arguments), GpuObjectId(indices), GpuObjectId(squares), GpuObjectId(source)})
        mpDevice->Release(id);
}

// What both devices refuse of dispatches, unordered views and indirect calls, one line each.
TEST_P(GpuConformance, RefusesDispatchesAndIndirectCallsAlike) {
    // At 32 bytes, the buffer has room for the arguments of one call at offset 0 but not at the
    // offsets tried below.
    const GpuBuffer arguments = ConformanceBuffer(*mpDevice, 32, eGpuBind_UnorderedAccess, eGpuResource_Raw | eGpuResource_IndirectArgs,
                                                  0, nullptr);
    // Differs from the argument buffer by the missing IndirectArgs flag alone, so that flag is
    // what the refusal tests.
    const GpuBuffer plain = ConformanceBuffer(*mpDevice, 32, eGpuBind_UnorderedAccess, eGpuResource_Raw, 0, nullptr);
    GpuViewDesc raw;
    raw.mFormat = GpuFormat::eR32_Typeless;
    const GpuUnorderedView argumentWrites = mpDevice->CreateUnorderedView(arguments, &raw);
    // Binds both ways, so that one resource can be read and written in the same dispatch.
    const GpuBuffer readBuffer = ConformanceBuffer(*mpDevice, 32, eGpuBind_ShaderResource | eGpuBind_UnorderedAccess, eGpuResource_Raw, 0, nullptr);
    const GpuShaderView read = mpDevice->CreateShaderView(readBuffer, &raw);
    const GpuUnorderedView write = mpDevice->CreateUnorderedView(readBuffer, &raw);
    const std::vector<uint8_t> cs = LoadTestShader("squares.cs"), vs = LoadTestShader("colored.vs");
    const GpuShader compute = mpDevice->CreateShader(GpuShaderStage::eCompute, cs.data(), cs.size());
    const GpuShader vertex = mpDevice->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size());
    ASSERT_TRUE(arguments && plain && argumentWrites && read && write && compute && vertex);
    // Empty handles, used to clear a slot.
    const GpuShaderView noView{};
    const GpuUnorderedView noWrite{};
    struct Case {
        const char* mWhat;
        // The lambdas capture by reference and run later, in the loop, so the views and shaders
        // they use must stay alive until then.
        std::function<void()> mCall;
        const char* mMessage;
    };
    // The order of the rows matters, since bindings carry over: the first row needs no compute
    // shader bound, and the second binds the one that later dispatches rely on. The offsets are
    // chosen to just fail: 2 is not a multiple of 4, and 24 plus 12 bytes of group counts ends at
    // 36, beyond 32.
    const Case cases[] = {
        {"no compute shader", [&] { mpContext->Dispatch(1, 1, 1); }, "Dispatch: no compute shader bound"},
        {"too many groups", [&] {
             // With a shader bound, the group count is what remains to refuse; 65536 is one over
             // the limit.
             mpContext->SetShader(GpuShaderStage::eCompute, compute);
             mpContext->Dispatch(65536, 1, 1);
         }, "at most 65535 in each"},
        {"arguments misaligned", [&] { mpContext->DispatchIndirect(arguments, 2); }, "indirect call: arguments at 2"},
        {"arguments past the end", [&] { mpContext->DispatchIndirect(arguments, 24); }, "outside a buffer of 32"},
        {"a buffer not for arguments", [&] { mpContext->DispatchIndirect(plain, 0); }, "was not made for arguments"},
        {"vertex-stage unordered views", [&] { mpContext->SetUnorderedViews(GpuShaderStage::eVertex, 0, 1, &write); },
         "the vertex stage has no unordered views"},
        {"slots beyond 8", [&] { mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 8, 1, &write); }, "slots beyond 8"},
        {"reading what the dispatch writes", [&] {
             // Both views show the same buffer, and the conflict is reported by the dispatch, not
             // by the calls that bind them.
             mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 1, &read);
             mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &write);
             mpContext->Dispatch(1, 1, 1);
             // Clears both slots, so that the conflict does not follow into later rows.
             mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 1, &noView);
             mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &noWrite);
         }, "reads a resource bound as a target"},
        {"draw arguments past the end", [&] {
             // The vertex shader and topology are set so that the argument range is what fails: 20
             // + 16 = 36 bytes of 32. The indexed row below reuses both, and its 16 + 20 bytes end
             // at 36 as well.
             mpContext->SetShader(GpuShaderStage::eVertex, vertex);
             mpContext->SetTopology(GpuTopology::eTriangleList);
             mpContext->DrawInstancedIndirect(arguments, 20);
         }, "arguments at 20 (16 bytes) outside a buffer of 32"},
        {"indexed draw arguments past the end", [&] { mpContext->DrawIndexedInstancedIndirect(arguments, 16); },
         "arguments at 16 (20 bytes) outside a buffer of 32"},
    };
    for (const Case& c : cases) {
        mLog.mLines.clear();
        c.mCall();
        // Exactly one line is expected, so the setup calls must log nothing and the refusal must
        // be reported once. The assertion also guards the access to the first line below.
        ASSERT_EQ(mLog.mLines.size(), 1u) << c.mWhat;
        EXPECT_NE(mLog.mLines[0].find(c.mMessage), std::string::npos) << c.mWhat << ": " << mLog.mLines[0];
    }
    // Drops the shaders still bound by the cases before their handles are released.
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(vertex), GpuObjectId(compute), GpuObjectId(write), GpuObjectId(read), GpuObjectId(readBuffer),
                           GpuObjectId(argumentWrites), GpuObjectId(plain), GpuObjectId(arguments)})
        mpDevice->Release(id);
}
