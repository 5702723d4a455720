// Direct3D shader bytecode on the Vulkan device: the container check against damaged bytes,
// the refusals of shaders that cannot be translated (one console line each, the device still
// working after), semantic matching through the input signature, and compute shaders of
// Direct3D bytecode (over a typed texture, and over raw and structured buffers) whose writes
// are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gpu/DxbcTestWriter.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDxbcTranslator.h"

namespace {

void DxbcTestPut(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// Damage to a container, with the checksum made right again after it (so that only the
// damage itself is refused) unless the damage is the checksum.
struct DxbcDamage {
    const char* mWhat;
    std::function<void(std::vector<uint8_t>&)> mDamage;
    const char* mMessage;
    bool mbKeepChecksum = false;
};

std::vector<DxbcDamage> DxbcDamages() {
    // The pixel shader's container: header (32 bytes), three chunk offsets (44 bytes in), then
    // "ISGN", "OSGN" and "SHEX" chunks.
    return {
        {"not a container", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a Direct3D shader container", true},
        {"header cut short", [](std::vector<uint8_t>& b) { b.resize(24); }, "header is cut short", true},
        {"version 2", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 20, 2); }, "container version 2"},
        {"size field larger", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 24, uint32_t(b.size()) + 4); }, "bytes but has"},
        {"bytes cut off the end", [](std::vector<uint8_t>& b) { b.erase(b.end() - 8, b.end()); }, "bytes but has", true},
        {"no chunks", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 28, 0); }, "0 chunks cannot fit"},
        {"a million chunks", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 28, 1000000); }, "1000000 chunks cannot fit"},
        {"chunk inside the table", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 32, 36); }, "lies outside the container"},
        {"chunk past the end", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 36, uint32_t(b.size()) - 4); },
         "lies outside the container"},
        {"chunk offset unaligned", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 36, 46); }, "lies outside the container"},
        {"chunk size past the end", [](std::vector<uint8_t>& b) { DxbcTestPut(b, 44 + 4, 0xFFFFFFF0u); },
         "runs past the container's end"},
        {"no shader chunk", [](std::vector<uint8_t>& b) { std::memcpy(b.data() + b.size() - 4 * 22 - 8 + 0, "XXXX", 4); },
         "holds no shader chunk"},
        {"shader model 3", [](std::vector<uint8_t>& b) { DxbcTestPut(b, b.size() - 4 * 22, 0x00000030); },
         "shader model 3.0"},
        {"tokens beyond the chunk", [](std::vector<uint8_t>& b) { DxbcTestPut(b, b.size() - 4 * 21, 23); },
         "tokens do not fit"},
        {"checksum wrong", [](std::vector<uint8_t>& b) { b[9] ^= 0x40; }, "checksum does not match", true},
    };
}

}  // namespace

TEST(VulkanDxbc, ChecksContainersBeforeTranslating) {
    struct Good {
        const char* mWhat;
        std::vector<uint8_t> mBytes;
        uint32_t mProgramType;
    };
    const Good good[] = {{"vertex", DxbcTestWriter::PassThroughVertexShader(), 1},
                         {"pixel", DxbcTestWriter::ConstantColourPixelShader(), 0},
                         {"compute", DxbcTestWriter::GradientComputeShader(), 5}};
    for (const Good& g : good) {
        DxbcContainerInfo info;
        std::string why;
        ASSERT_TRUE(CheckDxbcContainer(g.mBytes.data(), g.mBytes.size(), &info, &why)) << g.mWhat << ": " << why;
        EXPECT_EQ(info.mProgramType, g.mProgramType) << g.mWhat;
        EXPECT_EQ(info.mMajor, 5u);
        EXPECT_EQ(info.mChunkCount, 3u);
        EXPECT_EQ(info.mbInputSignature, true);
    }
    // The pixel shader has 20 tokens after its two header tokens: its chunk is the last 88 bytes.
    ASSERT_EQ(DxbcTestWriter::ConstantColourPixelTokens().size(), 20u);
    for (const DxbcDamage& d : DxbcDamages()) {
        std::vector<uint8_t> bytes = DxbcTestWriter::ConstantColourPixelShader();
        d.mDamage(bytes);
        if (!d.mbKeepChecksum && bytes.size() >= 32)
            ComputeDxbcChecksum(bytes.data(), bytes.size(), bytes.data() + 4);
        std::string why;
        EXPECT_FALSE(CheckDxbcContainer(bytes.data(), bytes.size(), nullptr, &why)) << d.mWhat;
        EXPECT_NE(why.find(d.mMessage), std::string::npos) << d.mWhat << ": " << why;
    }
}

class VulkanDxbcDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        mpDevice = MakeTestGpuDevice("vulkan", &why);
        ASSERT_NE(mpDevice, nullptr) << why;
        mpDevice->SetMessageCallback(GpuMessageLog::Receive, &mLog);
        mpContext = mpDevice->GetImmediateContext();
    }

    GpuMessageLog mLog;
    std::unique_ptr<GpuDevice> mpDevice;
    GpuContext* mpContext = nullptr;
};

// Each kind of bytecode the device cannot run is refused with one line naming the stage, the
// shader (hash and size) and why; the device makes the next good shader as before.
TEST_F(VulkanDxbcDevice, RefusesWhatCannotBeTranslatedWithOneLine) {
    std::vector<uint32_t> unknownOpcode = DxbcTestWriter::ConstantColourPixelTokens();
    unknownOpcode.insert(unknownOpcode.end() - 1, 0x010007F0u);  // opcode 0x7F0, one word
    std::vector<uint8_t> damaged = DxbcTestWriter::ConstantColourPixelShader();
    DxbcTestPut(damaged, 36, uint32_t(damaged.size()));  // the second chunk past the end
    ComputeDxbcChecksum(damaged.data(), damaged.size(), damaged.data() + 4);
    const std::vector<uint8_t> unknownKind = {'G', 'L', 'S', 'L', 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* mWhat;
        GpuShaderStage mStage;
        std::vector<uint8_t> mBytes;
        const char* mLineStart;
        const char* mReason;
    };
    const Case cases[] = {
        {"damaged container", GpuShaderStage::ePixel, damaged, "GPU: refused: CreateShader: the Direct3D bytecode of pixel shader ",
         "cannot be translated: chunk 1 at offset"},
        {"unknown opcode", GpuShaderStage::ePixel, DxbcTestWriter::PixelShaderOf(unknownOpcode),
         "GPU: refused: CreateShader: the Direct3D bytecode of pixel shader ", "cannot be translated: the translator"},
        {"unknown kind of bytecode", GpuShaderStage::eVertex, unknownKind, "GPU: refused: CreateShader: the bytecode of vertex shader ",
         "(12 bytes) is neither SPIR-V nor Direct3D bytecode"},
        {"a pixel shader for the vertex stage", GpuShaderStage::eVertex, DxbcTestWriter::ConstantColourPixelShader(),
         "GPU: refused: CreateShader: the Direct3D bytecode of vertex shader ", "the bytecode is a pixel shader"},
        {"a hull shader", GpuShaderStage::eHull, DxbcTestWriter::ConstantColourPixelShader(),
         "GPU: refused: CreateShader: the Vulkan device runs no hull shaders", ""},
    };
    for (const Case& c : cases) {
        mLog.mLines.clear();
        EXPECT_FALSE(mpDevice->CreateShader(c.mStage, c.mBytes.data(), c.mBytes.size())) << c.mWhat;
        ASSERT_EQ(mLog.mLines.size(), 1u) << c.mWhat;
        EXPECT_EQ(mLog.mLines[0].rfind(c.mLineStart, 0), 0u) << c.mWhat << ": " << mLog.mLines[0];
        EXPECT_NE(mLog.mLines[0].find(c.mReason), std::string::npos) << c.mWhat << ": " << mLog.mLines[0];
    }
    mLog.mLines.clear();
    const std::vector<uint8_t> good = DxbcTestWriter::ConstantColourPixelShader();
    const GpuShader shader = mpDevice->CreateShader(GpuShaderStage::ePixel, good.data(), good.size());
    EXPECT_TRUE(shader);
    EXPECT_TRUE(mLog.mLines.empty());
    mpDevice->Release(shader);
}

// vkd3d-shader stops its process on some damaged shaders that pass the container check (a
// declaration longer than it is) and never ends on others (a billion temporary registers): the
// translator's process is lost or stopped, the shader fails with one line, and the next shader
// is translated by a new process.
TEST_F(VulkanDxbcDevice, SurvivesATranslatorThatStopsOrNeverEnds) {
    auto damaged = [](uint32_t tokenIndex, uint32_t token) {
        std::vector<uint8_t> bytes = DxbcTestWriter::GradientComputeShader();
        DxbcTestPut(bytes, bytes.size() - 4 * 42 + 4 * tokenIndex, token);  // the shader's 42 tokens end the container
        ComputeDxbcChecksum(bytes.data(), bytes.size(), bytes.data() + 4);
        return bytes;
    };
    // Long enough for a translator that stops, and for the good shader after it, to end within
    // it on a loaded machine; the never-ending one spends all of it.
    VulkanDxbcTranslator::Get().SetTimeLimit(std::chrono::milliseconds(2000));
    struct Case {
        const char* mWhat;
        std::vector<uint8_t> mBytes;
        const char* mReason;
    };
    const Case cases[] = {
        {"flags declared five words long", damaged(0, 0x0500086Au), "the translator stopped on the bytecode (signal 6)"},
        {"a billion temporary registers", damaged(8, 0x40000001u), "the translator took longer than 2000 ms"},
    };
    const std::vector<uint8_t> good = DxbcTestWriter::GradientComputeShader();
    for (const Case& c : cases) {
        mLog.mLines.clear();
        EXPECT_FALSE(mpDevice->CreateShader(GpuShaderStage::eCompute, c.mBytes.data(), c.mBytes.size())) << c.mWhat;
        ASSERT_EQ(mLog.mLines.size(), 1u) << c.mWhat;
        EXPECT_NE(mLog.mLines[0].find(c.mReason), std::string::npos) << c.mWhat << ": " << mLog.mLines[0];
        const GpuShader shader = mpDevice->CreateShader(GpuShaderStage::eCompute, good.data(), good.size());
        EXPECT_TRUE(shader) << "after " << c.mWhat;
        mpDevice->Release(shader);
    }
    VulkanDxbcTranslator::Get().SetTimeLimit(std::chrono::milliseconds(10000));
}

// The translator is a program of its own, not a fork of this many-threaded process: a fork
// copies the heap's locks as other threads hold them, and the copy then hung on its first
// allocation until its time limit refused a good shader. Every translation here succeeds while
// four threads allocate and free.
TEST(VulkanDxbc, TranslatesWhileOtherThreadsAllocate) {
    VulkanDxbcTranslator& translator = VulkanDxbcTranslator::Get();
    std::string why;
    if (!translator.IsAvailable(&why))
        GTEST_SKIP() << why;
    // A translator that hangs is refused at the limit; the engine's own is too short for a
    // sanitized translator started on a loaded machine while four threads allocate.
    const std::chrono::milliseconds defaultLimit(10000);
    translator.SetTimeLimit(std::chrono::milliseconds(60000));
    std::atomic<bool> stop{false};
    std::vector<std::thread> allocators;
    for (int t = 0; t < 4; ++t)
        allocators.emplace_back([&stop, t]() {
            std::vector<std::unique_ptr<char[]>> held(64);
            for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i)
                held[i % held.size()] = std::make_unique<char[]>(16 + (i * 37 + size_t(t)) % 4000);
        });
    const std::vector<uint8_t> shaders[2] = {DxbcTestWriter::PassThroughVertexShader(), DxbcTestWriter::ConstantColourPixelShader()};
    // A new translator every fourth request (the path named changes between two spellings of
    // the same program): starting it is what a fork got wrong, now and then.
    const char* set = std::getenv("PLAYHOST_SHADER_TRANSLATOR");
    const std::string spellings[2] = {std::string(), set != nullptr ? set : ""};
    int refused = 0;
    std::string firstWhy;
    for (int i = 0; i < 200; ++i) {
        if (i % 4 == 0)
            translator.SetProgramPath(spellings[(i / 4) % 2]);
        const std::vector<uint8_t>& bytes = shaders[i % 2];
        std::vector<uint32_t> spirv;
        if (!translator.Translate(i % 2 == 0 ? GpuShaderStage::eVertex : GpuShaderStage::ePixel, bytes.data(), bytes.size(),
                                  &spirv, &why) && refused++ == 0)
            firstWhy = why;
    }
    stop = true;
    for (std::thread& thread : allocators)
        thread.join();
    translator.SetProgramPath(std::string());
    translator.SetTimeLimit(defaultLimit);
    EXPECT_EQ(refused, 0) << firstWhy;
}

// A translator program that cannot be started fails the shader with its path and reason; the
// next request after the path is mended is translated.
TEST(VulkanDxbc, NamesATranslatorProgramThatCannotStart) {
    VulkanDxbcTranslator& translator = VulkanDxbcTranslator::Get();
    std::string why;
    if (!translator.IsAvailable(&why))
        GTEST_SKIP() << why;
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader();
    std::vector<uint32_t> spirv;
    translator.SetProgramPath("/nonexistent/playhost_shader_translator");
    EXPECT_FALSE(translator.Translate(GpuShaderStage::eVertex, vs.data(), vs.size(), &spirv, &why));
    EXPECT_NE(why.find("cannot start the shader translator \"/nonexistent/playhost_shader_translator\""), std::string::npos)
        << why;
    translator.SetProgramPath(std::string());
    EXPECT_TRUE(translator.Translate(GpuShaderStage::eVertex, vs.data(), vs.size(), &spirv, &why)) << why;
}

// Input layouts of Direct3D vertex shaders are matched by semantic through the input
// signature: any order of elements works, a missing semantic is refused by name.
TEST_F(VulkanDxbcDevice, MatchesInputLayoutsBySemantic) {
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader();
    const GpuInputElement both[] = {{"color", 0, GpuFormat::eRGBA8_UNorm, 1, 0}, {"Position", 0, GpuFormat::eRGB32_Float, 0, 0}};
    const GpuInputLayout layout = mpDevice->CreateInputLayout(both, 2, vs.data(), vs.size());
    EXPECT_TRUE(layout);
    const GpuInputElement positionOnly[] = {{"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0}};
    EXPECT_FALSE(mpDevice->CreateInputLayout(positionOnly, 1, vs.data(), vs.size()));
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("no element for the shader's input COLOR0"), std::string::npos) << mLog.mLines[0];
    mpDevice->Release(layout);
}

// A system value the translator's library does not define (a fuzzed shader held 3504472576 in
// its first input) refuses the layout with one line; it is not taken as a vertex input.
TEST_F(VulkanDxbcDevice, RefusesAnUndefinedSystemValueInTheInputSignature) {
    std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader();
    const char* const tag = "ISGN";
    const auto signature = std::search(vs.begin(), vs.end(), tag, tag + 4);
    ASSERT_NE(signature, vs.end());
    // After the chunk's tag and size: the element count, 8, then each element's name offset,
    // semantic index and system value.
    DxbcTestPut(vs, size_t(signature - vs.begin()) + 8 + 8 + 8, 3504472576u);
    ComputeDxbcChecksum(vs.data(), vs.size(), vs.data() + 4);
    const GpuInputElement both[] = {{"COLOR", 0, GpuFormat::eRGBA8_UNorm, 1, 0}, {"POSITION", 0, GpuFormat::eRGB32_Float, 0, 0}};
    EXPECT_FALSE(mpDevice->CreateInputLayout(both, 2, vs.data(), vs.size()));
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("CreateInputLayout: input 0 of the input signature has the undefined system value 3504472576"),
              std::string::npos)
        << mLog.mLines[0];
}

// The compute shader of Direct3D bytecode writes (x / 127, y / 71, 0.5, 1) into each texel of
// a 16 x 8 float texture through u0: read back, texel by texel.
TEST_F(VulkanDxbcDevice, RunsComputeBytecodeIntoAnUnorderedView) {
    const std::vector<uint8_t> cs = DxbcTestWriter::GradientComputeShader();
    const GpuShader shader = mpDevice->CreateShader(GpuShaderStage::eCompute, cs.data(), cs.size());
    ASSERT_TRUE(shader) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    GpuTextureDesc desc;
    desc.mWidth = 16;
    desc.mHeight = 8;
    desc.mFormat = GpuFormat::eRGBA32_Float;
    desc.mBindFlags = eGpuBind_UnorderedAccess;
    const GpuTexture texture = mpDevice->CreateTexture(desc, nullptr);
    const GpuUnorderedView view = mpDevice->CreateUnorderedView(texture, nullptr);
    ASSERT_TRUE(texture && view);
    mpContext->SetShader(GpuShaderStage::eCompute, shader);
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 1, &view);
    mpContext->Dispatch(2, 1, 1);
    GpuTextureDesc stagingDesc = desc;
    stagingDesc.mUsage = GpuUsage::eStaging;
    stagingDesc.mBindFlags = 0;
    stagingDesc.mCpuAccess = eGpuCpu_Read;
    const GpuTexture staging = mpDevice->CreateTexture(stagingDesc, nullptr);
    mpContext->CopyResource(staging, texture);
    GpuMapped mapped;
    ASSERT_EQ(mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            float texel[4];
            std::memcpy(texel, static_cast<const uint8_t*>(mapped.mpData) + y * mapped.mRowPitch + x * 16, 16);
            EXPECT_FLOAT_EQ(texel[0], float(x) * (1.0f / 127.0f)) << x << "," << y;
            EXPECT_FLOAT_EQ(texel[1], float(y) * (1.0f / 71.0f)) << x << "," << y;
            EXPECT_EQ(texel[2], 0.5f);
            EXPECT_EQ(texel[3], 1.0f);
        }
    mpContext->Unmap(staging, 0);
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(staging), GpuObjectId(view), GpuObjectId(texture), GpuObjectId(shader)})
        mpDevice->Release(id);
    EXPECT_TRUE(mLog.mLines.empty()) << mLog.mLines.front();
}

// Raw and structured views read and written by Direct3D bytecode (translated to texel buffers
// of 32-bit words): sixteen threads add word i of a raw buffer to the second word of element i
// of an 8-byte structured buffer, store the sum into a raw buffer and (sum, i) into a
// structured one; both are read back.
TEST_F(VulkanDxbcDevice, RunsComputeBytecodeOverRawAndStructuredViews) {
    const std::vector<uint8_t> cs = DxbcTestWriter::BufferViewsComputeShader();
    const GpuShader shader = mpDevice->CreateShader(GpuShaderStage::eCompute, cs.data(), cs.size());
    ASSERT_TRUE(shader) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    uint32_t words[16], pairs[32];
    for (uint32_t i = 0; i < 16; ++i) {
        words[i] = 1000 * i;
        pairs[2 * i] = 0xDEAD;  // the first word of each element is not read
        pairs[2 * i + 1] = i * i;
    }
    auto buffer = [&](uint32_t bytes, uint32_t bind, uint32_t flags, const void* data) {
        GpuBufferDesc desc;
        desc.mByteWidth = bytes;
        desc.mBindFlags = bind;
        desc.mFlags = flags;
        desc.mStructureStride = (flags & eGpuResource_Structured) ? 8 : 0;
        return mpDevice->CreateBuffer(desc, data);
    };
    const GpuBuffer rawIn = buffer(64, eGpuBind_ShaderResource, eGpuResource_Raw, words);
    const GpuBuffer structuredIn = buffer(128, eGpuBind_ShaderResource, eGpuResource_Structured, pairs);
    const GpuBuffer rawOut = buffer(64, eGpuBind_UnorderedAccess, eGpuResource_Raw, nullptr);
    const GpuBuffer structuredOut = buffer(128, eGpuBind_UnorderedAccess, eGpuResource_Structured, nullptr);
    GpuViewDesc raw, structured;
    raw.mFormat = GpuFormat::eR32_Typeless;
    raw.mElementCount = 16;
    structured.mElementCount = 16;
    const GpuShaderView reads[2] = {mpDevice->CreateShaderView(rawIn, &raw), mpDevice->CreateShaderView(structuredIn, &structured)};
    const GpuUnorderedView writes[2] = {mpDevice->CreateUnorderedView(rawOut, &raw),
                                        mpDevice->CreateUnorderedView(structuredOut, &structured)};
    ASSERT_TRUE(reads[0] && reads[1] && writes[0] && writes[1]) << (mLog.mLines.empty() ? "" : mLog.mLines.front());
    mpContext->SetShader(GpuShaderStage::eCompute, shader);
    mpContext->SetShaderViews(GpuShaderStage::eCompute, 0, 2, reads);
    mpContext->SetUnorderedViews(GpuShaderStage::eCompute, 0, 2, writes);
    mpContext->Dispatch(1, 1, 1);
    auto readBack = [&](GpuBuffer source, uint32_t bytes) {
        GpuBufferDesc desc;
        desc.mByteWidth = bytes;
        desc.mUsage = GpuUsage::eStaging;
        desc.mCpuAccess = eGpuCpu_Read;
        const GpuBuffer staging = mpDevice->CreateBuffer(desc, nullptr);
        mpContext->CopyResource(staging, source);
        std::vector<uint32_t> out(bytes / 4);
        GpuMapped mapped;
        if (mpContext->Map(staging, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
            std::memcpy(out.data(), mapped.mpData, bytes);
            mpContext->Unmap(staging, 0);
        }
        mpDevice->Release(staging);
        return out;
    };
    const std::vector<uint32_t> sums = readBack(rawOut, 64), elements = readBack(structuredOut, 128);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(sums[i], 1000 * i + i * i) << i;
        EXPECT_EQ(elements[2 * i], 1000 * i + i * i) << i;
        EXPECT_EQ(elements[2 * i + 1], i) << i;
    }
    mpContext->ClearState();
    for (GpuObjectId id : {GpuObjectId(writes[0]), GpuObjectId(writes[1]), GpuObjectId(reads[0]), GpuObjectId(reads[1]),
                           GpuObjectId(structuredOut), GpuObjectId(rawOut), GpuObjectId(structuredIn), GpuObjectId(rawIn),
                           GpuObjectId(shader)})
        mpDevice->Release(id);
    EXPECT_TRUE(mLog.mLines.empty()) << mLog.mLines.front();
}
