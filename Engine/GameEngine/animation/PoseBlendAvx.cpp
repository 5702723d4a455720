#include "animation/PoseBlendAvx.h"

#include <immintrin.h>

#include "animation/PoseSlerpKernels.h"

namespace {

// Operations for PoseSlerpKernels on N sets of eight lanes at once, each as Sse2Float4's on
// eight lanes. The N sets are independent: their instructions interleave, so that one set's
// long chains of dependent steps (the square roots and divisions above all) overlap the
// others'. In the anonymous namespace, so that the kernels' instances for it (compiled for
// AVX) belong to this unit and no other unit's copy of an inline function can be taken for
// them at link time.
template <int N>
struct AvxSets {
    struct F {
        __m256 v[N];
    };

    template <class Op>
    static F Each(F a, F b, Op op) {
        for (int n = 0; n < N; ++n)
            a.v[n] = op(a.v[n], b.v[n]);
        return a;
    }
    static F Set1(float x) {
        F out;
        for (int n = 0; n < N; ++n)
            out.v[n] = _mm256_set1_ps(x);
        return out;
    }
    static F Add(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_add_ps(x, y); }); }
    static F Sub(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_sub_ps(x, y); }); }
    static F Mul(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_mul_ps(x, y); }); }
    static F Div(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_div_ps(x, y); }); }
    static F Xor(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_xor_ps(x, y); }); }
    static F Sqrt(F a) {
        for (int n = 0; n < N; ++n)
            a.v[n] = _mm256_sqrt_ps(a.v[n]);
        return a;
    }
    // The comparisons of SSE's cmpge / cmplt: false where either is not a number.
    static F Ge(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_cmp_ps(x, y, _CMP_GE_OS); }); }
    static F Lt(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_cmp_ps(x, y, _CMP_LT_OS); }); }
    static F Select(F mask, F x, F y) {
        for (int n = 0; n < N; ++n)
            x.v[n] = _mm256_or_ps(_mm256_and_ps(mask.v[n], x.v[n]), _mm256_andnot_ps(mask.v[n], y.v[n]));
        return x;
    }
    static F And(F a, F b) { return Each(a, b, [](__m256 x, __m256 y) { return _mm256_and_ps(x, y); }); }
    static F SelectGe(F a, F b, F x, F y) { return Select(Ge(a, b), x, y); }
    static F SelectLt(F a, F b, F x, F y) { return Select(Lt(a, b), x, y); }
    static F SelectGt(F a, F b, F x, F y) { return SelectLt(b, a, x, y); }
    static F KeepGe(F a, F b, F x) { return And(Ge(a, b), x); }
    static F SignLt(F a, F b) { return And(Lt(a, b), Set1(-0.0f)); }
};

// Each 128-bit half of a, b, c, d transposed as _MM_TRANSPOSE4_PS does.
void TransposeHalves(__m256& a, __m256& b, __m256& c, __m256& d) {
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

__m256 Halves(const float* low, const float* high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// Set n of the rows: transforms 8n to 8n + 7 at `at`, transform 8n + k in lane k (as the
// four-wide Load, whose lanes 0-3 are the low half here).
template <int N>
void Load(const Transform* at, typename AvxSets<N>::F rows[7]) {
    for (int n = 0; n < N; ++n) {
        const Transform* set = at + 8 * n;
        __m256 r[4], t[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = Halves(&set[k].mRot.x, &set[4 + k].mRot.x);
            t[k] = Halves(&set[k].mRot.w, &set[4 + k].mRot.w);  // w, then the translation
        }
        TransposeHalves(r[0], r[1], r[2], r[3]);
        TransposeHalves(t[0], t[1], t[2], t[3]);
        rows[0].v[n] = t[1];
        rows[1].v[n] = t[2];
        rows[2].v[n] = t[3];
        for (int c = 0; c < 4; ++c)
            rows[3 + c].v[n] = r[c];
    }
}

// Flattened: every step inlined, so that the sets' instructions can interleave and their
// values stay in registers rather than pass through memory between calls.
template <int N>
__attribute__((flatten)) void Blend(const Transform* from, const Transform* to, float t, float sign,
                                    float* const* groups) {
    using Ops = AvxSets<N>;
    using Kernels = PoseSlerpKernels<Ops>;
    typename Ops::F a[7], b[7], blended[7];
    Load<N>(from, a);
    Load<N>(to, b);
    Kernels::Blend(a, b, Ops::Set1(t), blended);
    Kernels::NormalizeAndMirror(blended, sign);
    for (int n = 0; n < N; ++n)
        for (int r = 0; r < 7; ++r) {
            _mm_storeu_ps(groups[2 * n] + 4 * r, _mm256_castps256_ps128(blended[r].v[n]));
            _mm_storeu_ps(groups[2 * n + 1] + 4 * r, _mm256_extractf128_ps(blended[r].v[n], 1));
        }
}

// Sets blended together (four sets of eight lanes: about as many independent steps as the
// processor can have under way).
constexpr int kSets = 4;

}  // namespace

void PoseBlendAvx(const Transform* from, const Transform* to, int32_t sets, float t, float sign, float* const* groups) {
    for (; sets >= kSets; sets -= kSets, from += 8 * kSets, to += 8 * kSets, groups += 2 * kSets)
        Blend<kSets>(from, to, t, sign, groups);
    if (sets == 3)
        Blend<3>(from, to, t, sign, groups);
    else if (sets == 2)
        Blend<2>(from, to, t, sign, groups);
    else if (sets == 1)
        Blend<1>(from, to, t, sign, groups);
}
