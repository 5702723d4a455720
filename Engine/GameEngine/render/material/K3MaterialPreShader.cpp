// The pre-shader interpreter.
#include "render/material/K3MaterialPreShader.h"

#include <cmath>
#include <cstring>

namespace {


// Reads a program byte by byte and gives checked access to the register stack. A failed read or
// stack access sets mbFailed and returns a harmless value or null; the flag is never cleared, and
// RunPreShader stops at it after the current opcode.
class PreShaderRun {
public:
    PreShaderRun(PreShaderStack& stack, const uint8_t* program, uint32_t size)
        : mStack(stack), mpProgram(program), mSize(size) {}

    bool mbFailed = false;
    bool mbEnded = false;

    bool AtEnd() const { return mPos >= mSize; }
    uint8_t Byte() {
        if (mPos >= mSize) {
            mbFailed = true;
            return 0;
        }
        return mpProgram[mPos++];
    }
    float Float() {
        // The subtraction is unsigned, so the second test guards against a position past the end
        // wrapping to a large remainder.
        if (mSize - mPos < 4 || mPos > mSize) {
            mbFailed = true;
            return 0.0f;
        }
        float value;
        // Copied bytewise because a float in the program can start at any byte position.
        std::memcpy(&value, mpProgram + mPos, 4);
        mPos += 4;
        return value;
    }
    // Parameter k, or 0 with a failure past the values.
    float Param(uint32_t k) {
        if (mStack.mpParams == nullptr || k >= mStack.mParamCount) {
            mbFailed = true;
            return 0.0f;
        }
        return mStack.mpParams[k];
    }
    void Push(float x, float y, float z, float w) {
        // A full stack fails the run and leaves the existing registers untouched.
        if (mStack.mDepth >= PreShaderStack::kRegisterCount) {
            mbFailed = true;
            return;
        }
        float* r = mStack.mSlots[mStack.mDepth++];
        r[0] = x;
        r[1] = y;
        r[2] = z;
        r[3] = w;
    }
    // Register i from the top (0 = T); null with a failure when the stack is shallower.
    float* Top(uint32_t i) {
        if (mStack.mDepth <= i) {
            mbFailed = true;
            return nullptr;
        }
        return mStack.mSlots[mStack.mDepth - 1 - i];
    }
    // Drops `n` registers after a check that n + 1 are there; the new top, where the result goes.
    float* Pop(uint32_t n) {
        // With three registers, Pop(2) leaves one and returns it. The registers dropped keep their
        // contents until the next push, but callers compute into a local first.
        if (mStack.mDepth <= n) {
            mbFailed = true;
            return nullptr;
        }
        mStack.mDepth -= n;
        return mStack.mSlots[mStack.mDepth - 1];
    }

private:
    PreShaderStack& mStack;
    const uint8_t* mpProgram;
    uint32_t mSize;
    uint32_t mPos = 0;
};

template <class F>
void PreShaderUnary(PreShaderRun& run, F f) {
    float* t = run.Top(0);
    if (t != nullptr)
        for (int i = 0; i < 4; ++i)
            t[i] = f(t[i]);
}

void PreShaderBroadcast(float* r, float v) { r[0] = r[1] = r[2] = r[3] = v; }

// A binary operation of T and S per component; the result replaces S.
template <class F>
void PreShaderBinary(PreShaderRun& run, F f) {
    // T is the register pushed last and S the one below it, so operand order is the reverse of
    // push order.
    float* t = run.Top(0);
    float* s = run.Top(1);
    if (t == nullptr || s == nullptr)
        return;
    // All four components are computed before the pop, since the result overwrites S.
    float out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = f(t[i], s[i]);
    float* dst = run.Pop(1);
    std::memcpy(dst, out, sizeof(out));
}

float PreShaderDot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

void PreShaderSwizzle(PreShaderRun& run) {
    // Read in separate statements to fix the order. All four bytes are consumed even if a selector
    // ends the swizzle early, which keeps the program position right for the next opcode.
    const uint8_t s0 = run.Byte();
    const uint8_t s1 = run.Byte();
    const uint8_t s2 = run.Byte();
    const uint8_t s3 = run.Byte();
    const uint8_t selectors[4] = {s0, s1, s2, s3};
    float* t = run.Top(0);
    if (t == nullptr || run.mbFailed)
        return;
    // Selectors refer to the register as it was before the swizzle, so a copy is needed while it
    // is overwritten.
    float old[4];
    std::memcpy(old, t, sizeof(old));
    for (int i = 0; i < 4; ++i) {
        // 1 to 4 pick a component, 5 gives zero, 6 gives one, and 0 stops with the rest unchanged.
        // Selectors 3, 5, 0, 0 turn (1, 2, 3, 4) into (3, 0, 3, 4).
        const uint8_t s = selectors[i];
        if (s == 0)
            break;
        if (s >= 1 && s <= 4)
            t[i] = old[s - 1];
        else if (s == 5)
            t[i] = 0.0f;
        else if (s == 6)
            t[i] = 1.0f;
    }
}

void PreShaderTransform2D(PreShaderRun& run) {
    const uint8_t m = run.Byte();
    const uint8_t tr = run.Byte();
    float* t = run.Top(0);
    if (t == nullptr || run.mbFailed)
        return;
    // Both coordinates are saved first, because the second output line needs x after t[0] has been
    // replaced.
    const float x = t[0], y = t[1];
    // Four parameters hold the 2x2 part by columns, the same layout UpdateTransforms writes to the
    // pre-shader buffer; the offset has its own index.
    const float a = run.Param(m), b = run.Param(m + 1u), c = run.Param(m + 2u), d = run.Param(m + 3u);
    const float ox = run.Param(tr), oy = run.Param(tr + 1u);
    t[0] = x * a + y * c + ox;
    t[1] = x * b + y * d + oy;
    t[2] = 0.0f;
    t[3] = 0.0f;
}

// Four-operand selects: the result replaces V. `pickU` chooses U over V.
template <class F>
void PreShaderSelect(PreShaderRun& run, F pickU) {
    float* t = run.Top(0);
    float* s = run.Top(1);
    float* u = run.Top(2);
    // V is the deepest operand, so if it exists the other three do too, and one null test is
    // enough.
    float* v = run.Top(3);
    if (v == nullptr)
        return;
    // Goes through a local because the destination is V's own register, and copying V onto itself
    // with memcpy is not allowed.
    float out[4];
    std::memcpy(out, pickU(t[0], s[0]) ? u : v, sizeof(out));
    std::memcpy(run.Pop(3), out, sizeof(out));
}

void PreShaderPushParams(PreShaderRun& run, int count) {
    const uint8_t k = run.Byte();
    if (run.mbFailed)
        return;
    // With two or three values the remaining components stay 0; a single value is spread to all
    // four.
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        v[i] = run.Param(k + uint32_t(i));
    if (count == 1)
        v[1] = v[2] = v[3] = v[0];
    // A failed read pushes nothing, so a partly read value never reaches the stack.
    if (!run.mbFailed)
        run.Push(v[0], v[1], v[2], v[3]);
}

// Same filling rule as for parameters, but the values come from the program itself.
void PreShaderPushFloats(PreShaderRun& run, int count) {
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        v[i] = run.Float();
    if (count == 1)
        v[1] = v[2] = v[3] = v[0];
    if (!run.mbFailed)
        run.Push(v[0], v[1], v[2], v[3]);
}

// One opcode of the arithmetic range 10-28.
void PreShaderArithmetic(PreShaderRun& run, uint8_t op) {
    switch (op) {
        case 10: PreShaderUnary(run, [](float x) { return -x; }); break;
        case 11: PreShaderUnary(run, [](float x) { return 1.0f - x; }); break;
        case 12: PreShaderUnary(run, [](float x) { return 2.0f * x; }); break;
        case 13: PreShaderUnary(run, [](float x) { return std::sqrt(x); }); break;
        case 14: PreShaderUnary(run, [](float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }); break;
        // Clamps to 0 to 1. NaN fails the first comparison and becomes 0.
        case 15: {
            // Weighted sum of the first three components, spread to all four; the fourth is
            // ignored.
            float* t = run.Top(0);
            if (t != nullptr)
                PreShaderBroadcast(t, 0.3f * t[0] + 0.59f * t[1] + 0.11f * t[2]);
            break;
        }
        case 16: {
            float* t = run.Top(0);
            if (t != nullptr)
                PreShaderBroadcast(t, std::sqrt(PreShaderDot4(t, t)));
            break;
        }
        case 17: PreShaderUnary(run, [](float x) { return std::sin(x); }); break;
        case 18: PreShaderUnary(run, [](float x) { return std::cos(x); }); break;
        case 19: PreShaderUnary(run, [](float x) { return std::tan(x); }); break;
        case 20: PreShaderBinary(run, [](float t, float s) { return t + s; }); break;
        // T minus S, so pushing 5 and then 3 gives 3 - 5 = -2. Division and power take their
        // operands in the same order.
        case 21: PreShaderBinary(run, [](float t, float s) { return t - s; }); break;
        case 22: PreShaderBinary(run, [](float t, float s) { return t * s; }); break;
        case 23: PreShaderBinary(run, [](float t, float s) { return t / s; }); break;
        case 24: PreShaderBinary(run, [](float t, float s) { return std::pow(t, s); }); break;
        case 25: {
            float* t = run.Top(0);
            float* s = run.Top(1);
            // Testing S is enough: if the second register exists, so does the top one.
            if (s == nullptr)
                break;
            const float d = PreShaderDot4(t, s);
            PreShaderBroadcast(run.Pop(1), d);
            break;
        }
        case 26: {
            float* t = run.Top(0);
            float* s = run.Top(1);
            if (s == nullptr)
                break;
            // Cross product of T and S in that order; swapping them would flip the sign.
            const float out[4] = {t[1] * s[2] - t[2] * s[1], t[2] * s[0] - t[0] * s[2], t[0] * s[1] - t[1] * s[0], 0};
            std::memcpy(run.Pop(1), out, sizeof(out));
            break;
        }
        case 27: {
            float* t = run.Top(0);
            float* s = run.Top(1);
            float* u = run.Top(2);
            if (u == nullptr)
                break;
            float out[4];
            // Blends from T to S by U, per component: T = 2, S = 6 and U = 0.25 give 3.
            for (int i = 0; i < 4; ++i)
                out[i] = t[i] + (s[i] - t[i]) * u[i];
            std::memcpy(run.Pop(2), out, sizeof(out));
            break;
        }
        case 28: {
            float* t = run.Top(0);
            float* s = run.Top(1);
            if (s == nullptr)
                break;
            // Scales T's first two components by S's first, keeps the third and zeroes the fourth.
            const float out[4] = {t[0] * s[0], t[1] * s[0], t[2], 0};
            std::memcpy(run.Pop(1), out, sizeof(out));
            break;
        }
        default: break;
    }
}

// One opcode of the range 29-59 (53 ends the program before this is reached).
void PreShaderExtended(PreShaderRun& run, uint8_t op, float scalarInput) {
    switch (op) {
        case 29: PreShaderSwizzle(run); break;
        case 30: case 31: case 32: case 33: {
            float* t = run.Top(0);
            // Opcodes 30 to 33 spread component 0 to 3 over the register. The component is passed
            // by value, so overwriting it does not disturb the rest.
            if (t != nullptr)
                PreShaderBroadcast(t, t[op - 30]);
            break;
        }
        case 34: PreShaderTransform2D(run); break;
        // Pushes the scalar handed in by the caller, which is the material time when run through
        // EvaluatePreShader.
        case 35: run.Push(scalarInput, scalarInput, scalarInput, scalarInput); break;
        case 36: PreShaderUnary(run, [](float x) { return std::asin(x); }); break;
        case 37: PreShaderUnary(run, [](float x) { return std::acos(x); }); break;
        case 38: PreShaderUnary(run, [](float x) { return std::atan(x); }); break;
        case 39: PreShaderUnary(run, [](float x) { return std::fabs(x); }); break;
        case 40: PreShaderUnary(run, [](float x) { return std::floor(x); }); break;
        case 41: PreShaderUnary(run, [](float x) { return std::ceil(x); }); break;
        // Keeps the sign of the input: -1.25 gives -0.25, unlike x - floor(x), which would give
        // 0.75.
        case 42: PreShaderUnary(run, [](float x) { float whole; return std::modf(x, &whole); }); break;
        case 43: {
            float* t = run.Top(0);
            if (t != nullptr) {
                const float length = std::sqrt(PreShaderDot4(t, t));
                for (int i = 0; i < 4; ++i)
                    t[i] /= length;
            }
            break;
        }
        case 44: PreShaderUnary(run, [](float x) { return 1.0f / x; }); break;
        case 45: PreShaderUnary(run, [](float x) { return 1.0f / std::sqrt(x); }); break;
        case 46: {
            float* t = run.Top(0);
            float* s = run.Top(1);
            if (s == nullptr)
                break;
            // Reflects T about S. The formula gives a true mirror image only when S has unit
            // length.
            const float d = 2.0f * PreShaderDot4(t, s);
            float out[4];
            for (int i = 0; i < 4; ++i)
                out[i] = t[i] - d * s[i];
            std::memcpy(run.Pop(1), out, sizeof(out));
            break;
        }
        // The smaller of the two. A NaN on either side fails the test and yields T here, but S in
        // the maximum below.
        case 47: PreShaderBinary(run, [](float t, float s) { return t - s >= 0.0f ? s : t; }); break;
        case 48: PreShaderBinary(run, [](float t, float s) { return t - s >= 0.0f ? t : s; }); break;
        case 49: PreShaderBinary(run, [](float t, float s) { return std::atan2(t, s); }); break;
        case 50: case 51: case 52: {
            const uint32_t n = uint32_t(op - 49);  // operands below T
            float* lowest = run.Top(n);
            if (lowest == nullptr)
                break;
            float out[4] = {0, 0, 0, 0};
            // Packs the first components of n + 1 registers, deepest first. Opcode 50 with S = (7,
            // ...) and T = (9, ...) gives (7, 9, 0, 0).
            for (uint32_t i = 0; i <= n; ++i)
                out[i] = run.Top(n - i)[0];
            std::memcpy(run.Pop(n), out, sizeof(out));
            break;
        }
        // The selects differ in how they treat NaN: the negated tests pick U when T and S cannot
        // be ordered, while opcode 55 picks V then. Rewriting !(t >= s) as t < s would change
        // that.
        case 54: PreShaderSelect(run, [](float t, float s) { return !(t < s) && !(t > s); }); break;
        case 55: PreShaderSelect(run, [](float t, float s) { return t < s || t > s; }); break;
        case 56: PreShaderSelect(run, [](float t, float s) { return !(t >= s); }); break;
        case 57: PreShaderSelect(run, [](float t, float s) { return !(t > s); }); break;
        case 58: PreShaderSelect(run, [](float t, float s) { return !(t <= s); }); break;
        case 59: PreShaderSelect(run, [](float t, float s) { return !(t < s); }); break;
        default: break;
    }
}

// Opcodes from 60 up end the program too, so an unknown one stops the run normally and not as a
// failure.
bool IsPreShaderEnd(uint8_t op) { return op == 1 || op == 53 || op >= 60; }

}  // namespace

void PreShaderStack::Clear(const float* params, uint32_t paramCount) {
    mpParams = params;
    // A null array gets a count of 0, so a parameter read fails the run and never touches the
    // pointer.
    mParamCount = params != nullptr ? paramCount : 0;
    std::memset(mSlots, 0, sizeof(mSlots));
    mDepth = 0;
}

bool RunPreShader(float result[4], PreShaderStack& stack, float scalarInput, const uint8_t* program, uint32_t size) {
    // A null program is given size 0; the loop then does not run and the result stays as the
    // caller set it.
    PreShaderRun run(stack, program, program != nullptr ? size : 0);
    while (!run.AtEnd() && !run.mbFailed) {
        const uint8_t op = run.Byte();
        if (IsPreShaderEnd(op)) {
            // Only the top register is popped. Any others stay on the stack for the next program
            // that shares it, and an empty stack leaves the result unchanged.
            if (stack.mDepth > 0)
                std::memcpy(result, stack.mSlots[--stack.mDepth], 4 * sizeof(float));
            return true;
        }
        // Opcode 0 does nothing and takes no operand bytes.
        if (op == 0)
            continue;
        // The opcode encodes the count: 2 to 5 push one to four floats from the program, and 6 to
        // 9 push one to four parameters.
        if (op <= 5)
            PreShaderPushFloats(run, op - 1);
        else if (op <= 9)
            PreShaderPushParams(run, op - 5);
        else if (op <= 28)
            PreShaderArithmetic(run, op);
        else
            PreShaderExtended(run, op, scalarInput);
    }
    // Reaching the end of the bytes without an end opcode is not a failure, but then nothing is
    // popped and the result keeps its earlier value.
    if (run.mbFailed) {
        std::memset(result, 0, 4 * sizeof(float));
        return false;
    }
    return true;
}

bool K3MaterialUtil::EvaluatePreShader(float result[4], PreShaderStack& stack, const uint8_t* buffer,
                                       uint32_t bufferSize, int32_t offset, float materialTime) {
    // Zeroed up front, because several paths through RunPreShader succeed without writing a
    // result.
    std::memset(result, 0, 4 * sizeof(float));
    // The offset is checked before it is added to the pointer. The program is given all bytes up
    // to the end of the shared buffer, so its own end opcode is what stops it before the next
    // program.
    const bool ran = buffer != nullptr && offset >= 0 && uint32_t(offset) < bufferSize &&
                     RunPreShader(result, stack, materialTime, buffer + offset, bufferSize - uint32_t(offset));
    // After a failure the depth is unknown, so the stack is emptied to let the next program in the
    // batch start clean. The register contents are not cleared.
    if (!ran)
        stack.mDepth = 0;
    return ran;
}
