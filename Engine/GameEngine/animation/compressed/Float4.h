#pragma once
// Four-wide float and integer arithmetic for code that works on four joints at a time. Two
// sets of operations with the same names: Sse2Float4 (SSE2, present on every x86-64
// processor) and ScalarFloat4, the plain reference that tests compare the vector code with.
// Both do the same IEEE operations in the same order, so their results agree to the bit.
//
// Integer vectors hold four uint32 lanes; loads are unaligned (the blocks are aligned, but
// the code does not depend on it).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <emmintrin.h>

struct Sse2Float4 {
    using F = __m128;
    using U = __m128i;

    static U LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F Set1(float x) { return _mm_set1_ps(x); }
    // (w >> shift) & mask in each lane.
    static U Bits(U w, int shift, uint32_t mask) {
        return _mm_and_si128(_mm_srl_epi32(w, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(static_cast<int>(mask)));
    }
    static U Shl(U w, int shift) { return _mm_sll_epi32(w, _mm_cvtsi32_si128(shift)); }
    static U Or(U a, U b) { return _mm_or_si128(a, b); }
    // Lanes below 2^31 convert exactly.
    static F ToFloat(U w) { return _mm_cvtepi32_ps(w); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Sqrt(F a) { return _mm_sqrt_ps(a); }
    static F Neg(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    // a >= b ? x : y per lane.
    static F SelectGe(F a, F b, F x, F y) {
        const F mask = _mm_cmpge_ps(a, b);
        return _mm_or_ps(_mm_and_ps(mask, x), _mm_andnot_ps(mask, y));
    }
    // a < b ? x : y and a > b ? x : y per lane (y where either is not a number).
    static F SelectLt(F a, F b, F x, F y) {
        const F mask = _mm_cmplt_ps(a, b);
        return _mm_or_ps(_mm_and_ps(mask, x), _mm_andnot_ps(mask, y));
    }
    static F SelectGt(F a, F b, F x, F y) { return SelectLt(b, a, x, y); }
    // x where a >= b, else +0 (also where either is not a number).
    static F KeepGe(F a, F b, F x) { return _mm_and_ps(_mm_cmpge_ps(a, b), x); }
    // -0 where a < b, else +0: a sign to give (Xor) to the lanes where a < b.
    static F SignLt(F a, F b) { return _mm_and_ps(_mm_cmplt_ps(a, b), _mm_set1_ps(-0.0f)); }
    static F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    // Rows a, b, c, d become the columns: lane k of the results is row k.
    static void Transpose(F& a, F& b, F& c, F& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};

struct ScalarFloat4 {
    struct F {
        float v[4];
    };
    struct U {
        uint32_t v[4];
    };

    static U LoadU(const uint8_t* p) {
        U out;
        std::memcpy(out.v, p, sizeof out.v);
        return out;
    }
    static F Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void Store(float* p, F v) { std::memcpy(p, v.v, sizeof v.v); }
    static F Set1(float x) { return {{x, x, x, x}}; }
    static U Bits(U w, int shift, uint32_t mask) {
        for (uint32_t& lane : w.v)
            lane = (lane >> shift) & mask;
        return w;
    }
    static U Shl(U w, int shift) {
        for (uint32_t& lane : w.v)
            lane <<= shift;
        return w;
    }
    static U Or(U a, U b) {
        for (int i = 0; i < 4; ++i)
            a.v[i] |= b.v[i];
        return a;
    }
    static F ToFloat(U w) {
        F out;
        for (int i = 0; i < 4; ++i)
            out.v[i] = static_cast<float>(static_cast<int32_t>(w.v[i]));
        return out;
    }
    template <class Op>
    static F Each(F a, F b, Op op) {
        for (int i = 0; i < 4; ++i)
            a.v[i] = op(a.v[i], b.v[i]);
        return a;
    }
    static F Add(F a, F b) { return Each(a, b, [](float x, float y) { return x + y; }); }
    static F Sub(F a, F b) { return Each(a, b, [](float x, float y) { return x - y; }); }
    static F Mul(F a, F b) { return Each(a, b, [](float x, float y) { return x * y; }); }
    static F Div(F a, F b) { return Each(a, b, [](float x, float y) { return x / y; }); }
    // As the vector maximum: the second operand when either is not a number.
    static F Max(F a, F b) { return Each(a, b, [](float x, float y) { return x > y ? x : y; }); }
    static F Sqrt(F a) {
        for (float& lane : a.v)
            lane = std::sqrt(lane);
        return a;
    }
    static F Neg(F a) {
        for (float& lane : a.v)
            lane = -lane;
        return a;
    }
    static F SelectGe(F a, F b, F x, F y) {
        for (int i = 0; i < 4; ++i)
            x.v[i] = a.v[i] >= b.v[i] ? x.v[i] : y.v[i];
        return x;
    }
    static F SelectLt(F a, F b, F x, F y) {
        for (int i = 0; i < 4; ++i)
            x.v[i] = a.v[i] < b.v[i] ? x.v[i] : y.v[i];
        return x;
    }
    static F SelectGt(F a, F b, F x, F y) { return SelectLt(b, a, x, y); }
    static F KeepGe(F a, F b, F x) {
        for (int i = 0; i < 4; ++i)
            x.v[i] = a.v[i] >= b.v[i] ? x.v[i] : 0.0f;
        return x;
    }
    static F SignLt(F a, F b) {
        for (int i = 0; i < 4; ++i)
            a.v[i] = a.v[i] < b.v[i] ? -0.0f : 0.0f;
        return a;
    }
    static F Xor(F a, F b) {
        for (int i = 0; i < 4; ++i) {
            uint32_t x, y;
            std::memcpy(&x, &a.v[i], 4);
            std::memcpy(&y, &b.v[i], 4);
            x ^= y;
            std::memcpy(&a.v[i], &x, 4);
        }
        return a;
    }
    static void Transpose(F& a, F& b, F& c, F& d) {
        F* rows[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                std::swap(rows[i]->v[j], rows[j]->v[i]);
    }
};
