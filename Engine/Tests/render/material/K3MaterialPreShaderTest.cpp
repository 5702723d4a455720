#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "render/material/K3MaterialPreShader.h"

namespace material_preshader_test {

namespace {

// A program of opcodes and operands: integers are opcode or operand bytes, floats four bytes.
struct Program {
    std::vector<uint8_t> mBytes;
    Program& Op(uint8_t op) {
        mBytes.push_back(op);
        return *this;
    }
    Program& F(float value) {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        mBytes.insert(mBytes.end(), raw, raw + 4);
        return *this;
    }
};

struct Result {
    bool mOk;
    float mValue[4];
};

Result RunProgram(const Program& program, const std::vector<float>& params = {}, float scalar = 0.0f) {
    Result result{};
    PreShaderStack stack;
    stack.Clear(params.empty() ? nullptr : params.data(), uint32_t(params.size()));
    result.mOk = RunPreShader(result.mValue, stack, scalar, program.mBytes.data(), uint32_t(program.mBytes.size()));
    return result;
}

void ExpectAll(const Result& result, float value) {
    EXPECT_TRUE(result.mOk);
    for (float component : result.mValue)
        EXPECT_FLOAT_EQ(component, value);
}

}  // namespace

TEST(MaterialPreShader, ProgramsOfTheReference) {
    ExpectAll(RunProgram(Program().Op(2).F(1.5f).Op(2).F(0.5f).Op(21).Op(1)), -1.0f);
    ExpectAll(RunProgram(Program().Op(3).F(1).F(2).Op(30).Op(1)), 1.0f);
    ExpectAll(RunProgram(Program().Op(2).F(0.5f).Op(2).F(4).Op(2).F(2).Op(27).Op(1)), 3.0f);

    const std::vector<float> params = {0, 10, 20, 30, 40};
    const Result swizzled = RunProgram(Program().Op(9).Op(1).Op(29).Op(3).Op(2).Op(1).Op(6).Op(1), params);
    EXPECT_TRUE(swizzled.mOk);
    EXPECT_EQ(std::vector<float>(swizzled.mValue, swizzled.mValue + 4), (std::vector<float>{30, 20, 10, 1}));

    // Selector 0 ends the rebuild: only x changes.
    const Result partial = RunProgram(Program().Op(5).F(1).F(2).F(3).F(4).Op(29).Op(2).Op(0).Op(9).Op(9).Op(1));
    EXPECT_EQ(std::vector<float>(partial.mValue, partial.mValue + 4), (std::vector<float>{2, 2, 3, 4}));
}

TEST(MaterialPreShader, SelectsAndEnds) {
    // U = 7, V = 8 below S and T; equal T.x and S.x.
    auto select = [](uint8_t op, float t, float s) {
        return RunProgram(Program().Op(2).F(8).Op(2).F(7).Op(2).F(s).Op(2).F(t).Op(op).Op(1)).mValue[0];
    };
    EXPECT_EQ(select(54, 1, 1), 7.0f);
    EXPECT_EQ(select(56, 1, 1), 8.0f);
    EXPECT_EQ(select(55, 1, 2), 7.0f);
    EXPECT_EQ(select(57, 2, 1), 8.0f);
    EXPECT_EQ(select(59, 2, 1), 7.0f);
    EXPECT_EQ(select(54, std::nanf(""), 1), 7.0f);  // unordered counts as equal
    for (uint8_t end : {uint8_t(1), uint8_t(53), uint8_t(60), uint8_t(255)})
        ExpectAll(RunProgram(Program().Op(2).F(5).Op(end).Op(2).F(9).Op(1)), 5.0f);
    // An empty stack at the end leaves the result as it was (zero).
    ExpectAll(RunProgram(Program().Op(0).Op(1)), 0.0f);
    ExpectAll(RunProgram(Program().Op(35).Op(12).Op(1), {}, 1.25f), 2.5f);
}

TEST(MaterialPreShader, BrokenBoundsFailWithZeros) {
    Program deep;
    for (int i = 0; i < 65; ++i)
        deep.Op(2).F(1);
    deep.Op(1);
    const std::vector<float> two = {1, 2};
    const Program cases[] = {
        deep,                                  // 65 pushes
        Program().Op(2).F(1).Op(20).Op(1),     // pops more than pushed
        Program().Op(10).Op(1),                // an operation on an empty stack
        Program().Op(9).Op(0).Op(1),           // reads p[0..3] of two values
        Program().Op(2).Op(0x80),              // float operand cut off by the end
        Program().Op(2).F(1).Op(34).Op(0),     // transform operands cut off
    };
    for (const Program& program : cases) {
        const Result result = RunProgram(program, two);
        EXPECT_FALSE(result.mOk);
        for (float component : result.mValue)
            EXPECT_EQ(component, 0.0f);
    }
    // Evaluating runs on the caller's stack; offsets outside the buffer fail, and a failure
    // leaves the stack empty for the next program.
    const Program good = Program().Op(2).F(4).Op(2).F(6).Op(1).Op(1);
    float result[4];
    PreShaderStack stack;
    stack.Clear(nullptr, 0);
    EXPECT_TRUE(K3MaterialUtil::EvaluatePreShader(result, stack, good.mBytes.data(), uint32_t(good.mBytes.size()), 0,
                                                  0.0f));
    EXPECT_EQ(result[3], 6.0f);
    EXPECT_EQ(stack.mDepth, 1u);
    EXPECT_FALSE(K3MaterialUtil::EvaluatePreShader(result, stack, good.mBytes.data(), uint32_t(good.mBytes.size()), 12,
                                                   0.0f));
    EXPECT_EQ(result[0], 0.0f);
    EXPECT_EQ(stack.mDepth, 0u);
}

}  // namespace material_preshader_test
