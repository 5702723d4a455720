#pragma once
// Pre-shaders: small byte programs of a material that compute shader parameters on the CPU
// from the material's parameter values. A stack machine over 64 registers of four floats.
//
// Programs come from material files, so every read is bounded: operands past the program's
// end, parameter reads past the parameter values, and pushes or pops outside the 64
// registers stop the program with a zero result and a false answer.
#include <cstdint>

struct PreShaderStack {
    static constexpr uint32_t kRegisterCount = 64;
    const float* mpParams = nullptr;
    uint32_t mParamCount = 0;  // floats readable at mpParams
    float mSlots[kRegisterCount][4];  // read only below mDepth
    uint32_t mDepth = 0;

    void Clear(const float* params, uint32_t paramCount);
};

// Runs the program of `size` bytes at `program`; `result` (four floats) gets the top register
// at the end opcode, and keeps its value when the stack is empty then. A program that runs off
// its end without an end opcode ends there. False, with a zero result, when it breaks a bound.
bool RunPreShader(float result[4], PreShaderStack& stack, float scalarInput, const uint8_t* program, uint32_t size);

struct K3MaterialUtil {
    // One pre-shader of a material: the program starting at `offset` of the buffer, over the
    // stack's parameter values and the material time. The caller clears the stack once for a
    // material's batch of programs: a register a program leaves behind is what the next one
    // finds below its own. The result is zero when the program fails or its offset lies
    // outside the buffer; a failed program leaves the stack empty for the next.
    static bool EvaluatePreShader(float result[4], PreShaderStack& stack, const uint8_t* buffer, uint32_t bufferSize,
                                  int32_t offset, float materialTime);
};
