// The SPIR-V reader: a module written word by word, the test shaders compiled from HLSL with
// the layer's binding shifts, and modules it must refuse.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanShaderReflection.h"

namespace {

// A SPIR-V instruction starts with a word holding its length in the high 16 bits and its opcode in
// the low 16. The length counts this first word too, so Op(2, 17) is 0x00020011 and one operand
// word follows it.
constexpr uint32_t Op(uint32_t count, uint32_t opcode) { return (count << 16) | opcode; }

// A vertex shader "main" with one input (location 2, semantic "TEXCOORD3") and a texture at
// binding 17 of set 0, by hand from the SPIR-V instruction tables.
std::vector<uint32_t> HandWrittenModule() {
    // The first five words are the header: magic, version 1.0, generator, id bound (above the
    // highest id used, 8) and schema. Instructions therefore start at index 5, which the refusal
    // cases below rely on. Strings are packed four bytes to a word, lowest byte first, and need a
    // terminating zero: "main" fills its word, so a zero word has to follow.
    return {
        kSpirvMagic, 0x00010000, 0, 20, 0,
        Op(2, 17), 1,                                           // OpCapability Shader
        Op(3, 14), 0, 1,                                        // OpMemoryModel Logical GLSL450
        Op(6, 15), 0, 1, 0x6E69616D, 0x00000000, 5,             // OpEntryPoint Vertex %1 "main" %5
        Op(4, 71), 5, 30, 2,                                    // OpDecorate %5 Location 2
        Op(6, 5632), 5, 5635, 0x43584554, 0x44524F4F, 0x00000033,  // OpDecorateString %5 UserSemantic "TEXCOORD3"
        Op(4, 71), 8, 34, 0,                                    // OpDecorate %8 DescriptorSet 0
        Op(4, 71), 8, 33, 17,                                   // OpDecorate %8 Binding 17
        Op(3, 22), 2, 32,                                       // %2 = OpTypeFloat 32
        Op(4, 23), 3, 2, 4,                                     // %3 = OpTypeVector %2 4
        Op(4, 32), 4, 1, 3,                                     // %4 = OpTypePointer Input %3
        Op(4, 59), 4, 5, 1,                                     // %5 = OpVariable %4 Input
        Op(9, 25), 6, 2, 1, 0, 0, 0, 1, 0,                      // %6 = OpTypeImage %2 2D sampled
        Op(4, 32), 7, 0, 6,                                     // %7 = OpTypePointer UniformConstant %6
        Op(4, 59), 7, 8, 0,                                     // %8 = OpVariable %7 UniformConstant
    };
}

}  // namespace

TEST(VulkanShaderReflection, ReadsAHandWrittenModule) {
    const std::vector<uint32_t> words = HandWrittenModule();
    VulkanShaderReflection reflection;
    std::string why;
    // The reader takes its size in bytes, hence the factor of 4.
    ASSERT_TRUE(ReadVulkanShaderReflection(words.data(), words.size() * 4, &reflection, &why)) << why;
    EXPECT_EQ(reflection.mEntryPoint, "main");
    EXPECT_EQ(reflection.mModel, VulkanExecutionModel::eVertex);
    ASSERT_EQ(reflection.mInputs.size(), 1u);
    EXPECT_EQ(reflection.mInputs[0].mLocation, 2u);
    // The module stores one string, "TEXCOORD3"; the reader splits the trailing digits off as the
    // index.
    EXPECT_EQ(reflection.mInputs[0].mSemantic, "TEXCOORD");
    EXPECT_EQ(reflection.mInputs[0].mSemanticIndex, 3u);
    ASSERT_EQ(reflection.mBindings.size(), 1u);
    EXPECT_EQ(reflection.mBindings[0].mBinding, 17u);
    EXPECT_EQ(reflection.mBindings[0].mKind, VulkanBindingKind::eSampledImage);
    // mBindingWord is a position in the module, not a binding number. Here it has to be 33, the
    // last word of the Binding decoration that occupies words 30 to 33.
    EXPECT_EQ(words[reflection.mBindings[0].mBindingWord], 17u);
}

TEST(VulkanShaderReflection, ReadsTheShiftedBindingsOfCompiledHlsl) {
    struct Case {
        const char* mShader;
        std::vector<std::pair<uint32_t, VulkanBindingKind>> mBindings;
        std::vector<std::pair<const char*, uint32_t>> mInputs;
    };
    // Bindings and inputs are compared by position, so their order matters here. The binding
    // numbers already include the shifts, and a change to those changes this table.
    const Case cases[] = {
        {"constants.vs", {{0, VulkanBindingKind::eUniformBuffer}}, {{"POSITION", 0}}},
        {"constants.ps", {{1, VulkanBindingKind::eUniformBuffer}}, {}},
        {"textured.vs", {}, {{"POSITION", 0}, {"TEXCOORD", 0}}},
        {"textured.ps", {{16, VulkanBindingKind::eSampledImage}, {144, VulkanBindingKind::eSampler}}, {}},
        {"colored.vs", {}, {{"POSITION", 0}, {"COLOR", 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> code = LoadTestShader(c.mShader);
        VulkanShaderReflection reflection;
        std::string why;
        ASSERT_TRUE(ReadVulkanShaderReflection(code.data(), code.size(), &reflection, &why)) << c.mShader << ": " << why;
        // The sizes are asserted, not just expected, because the loop below indexes both lists
        // with one counter.
        ASSERT_EQ(reflection.mBindings.size(), c.mBindings.size()) << c.mShader;
        for (size_t i = 0; i < c.mBindings.size(); ++i) {
            EXPECT_EQ(reflection.mBindings[i].mBinding, c.mBindings[i].first) << c.mShader;
            EXPECT_EQ(reflection.mBindings[i].mKind, c.mBindings[i].second) << c.mShader;
        }
        ASSERT_EQ(reflection.mInputs.size(), c.mInputs.size()) << c.mShader;
        for (size_t i = 0; i < c.mInputs.size(); ++i) {
            EXPECT_EQ(reflection.mInputs[i].mSemantic, c.mInputs[i].first) << c.mShader;
            EXPECT_EQ(reflection.mInputs[i].mSemanticIndex, c.mInputs[i].second) << c.mShader;
        }
    }
}

TEST(VulkanShaderReflection, RefusesWhatIsNotAWholeModule) {
    const std::vector<uint32_t> good = HandWrittenModule();
    struct Case {
        const char* mWhat;
        std::vector<uint32_t> mWords;
        size_t mTrim;  // bytes cut from the end
        const char* mMessage;
    };
    std::vector<uint32_t> wrongMagic = good;
    wrongMagic[0] = 0x43425844;  // "DXBC"
    std::vector<uint32_t> zeroCount = good;
    // Word 5 opens the first instruction. With a length of 0, a reader that steps by the length
    // would stay on this word forever.
    zeroCount[5] = Op(0, 17);
    // Ten words are the header (5), the capability (2) and the memory model (3), so the cut falls
    // right before OpEntryPoint and the remaining instructions are intact.
    std::vector<uint32_t> noEntry(good.begin(), good.begin() + 10);
    // The whole module has 66 words, or 264 bytes. Cutting 2 bytes leaves 262, not a multiple of
    // 4. Cutting 8 leaves 64 whole words, but the last instruction starts at word 62 and claims
    // four.
    const Case cases[] = {
        {"Direct3D bytecode", wrongMagic, 0, "wrong magic"},
        {"cut inside a word", good, 2, "whole number of words"},
        {"cut inside an instruction", good, 8, "past the end"},
        {"an instruction of no words", zeroCount, 0, "past the end"},
        {"no entry point", noEntry, 0, "no entry point"},
        {"only a header's start", {kSpirvMagic, 0x00010000}, 0, "shorter than its header"},
    };
    for (const Case& c : cases) {
        VulkanShaderReflection reflection;
        std::string why;
        EXPECT_FALSE(ReadVulkanShaderReflection(c.mWords.data(), c.mWords.size() * 4 - c.mTrim, &reflection, &why)) << c.mWhat;
        // Matching part of the message proves that the module was refused for the intended reason
        // and not by some other check.
        EXPECT_NE(why.find(c.mMessage), std::string::npos) << c.mWhat << ": " << why;
    }
}
