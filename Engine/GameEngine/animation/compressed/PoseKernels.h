#pragma once
// The four-joint arithmetic of the compressed skeleton-pose keys, written once over the
// operations of Float4.h (Ops = Sse2Float4 or ScalarFloat4).
//
// Packed words hold three fields: a in bits 0-9, b in bits 10-20, c in bits 21-31. A wide
// value takes two words: x = a(low) | a(high) << 10 (20 bits), y = b(low) | b(high) << 11
// and z = c(low) | c(high) << 11 (22 bits). Values are n * scale + minimum.
//
// A group's rows: translation x, y, z, then rotation x, y, z, w, four floats each.
#include <cstdint>

#include "animation/compressed/Float4.h"

// The scale and minimum of one quantity, per component, formed once per block.
struct PoseQuantity {
    float mScale[3];
    float mMinimum[3];
};

// Dequantisation constants (range / (2^bits - 1), and the rotation rules).
constexpr float kPoseWideX = 9.536752e-7f;     // 20 bits
constexpr float kPoseWideYZ = 2.3841864e-7f;   // 22 bits
constexpr float kPoseNarrowX = 9.775171e-4f;   // 10 bits
constexpr float kPoseNarrowYZ = 4.885198e-4f;  // 11 bits
constexpr float kPoseRotation1X = 1.9073505e-6f;
constexpr float kPoseRotation1YZ = 4.768373e-7f;
constexpr float kPoseRotation2X = 1.3487004e-6f;
constexpr float kPoseRotation2YZ = 3.3717487e-7f;
constexpr float kPoseRotation2Offset = 0.70710677f;

template <class Ops>
struct PoseKernels {
    using F = typename Ops::F;
    using U = typename Ops::U;

    static void WideFields(U low, U high, U out[3]) {
        out[0] = Ops::Or(Ops::Bits(low, 0, 0x3FF), Ops::Shl(Ops::Bits(high, 0, 0x3FF), 10));
        out[1] = Ops::Or(Ops::Bits(low, 10, 0x7FF), Ops::Shl(Ops::Bits(high, 10, 0x7FF), 11));
        out[2] = Ops::Or(Ops::Bits(low, 21, 0x7FF), Ops::Shl(Ops::Bits(high, 21, 0x7FF), 11));
    }
    static void NarrowFields(U word, U out[3]) {
        out[0] = Ops::Bits(word, 0, 0x3FF);
        out[1] = Ops::Bits(word, 10, 0x7FF);
        out[2] = Ops::Bits(word, 21, 0x7FF);
    }
    // n * scale + minimum per component.
    static void Dequantize(const U n[3], const PoseQuantity& q, F out[3]) {
        for (int c = 0; c < 3; ++c)
            out[c] = Ops::Add(Ops::Mul(Ops::ToFloat(n[c]), Ops::Set1(q.mScale[c])), Ops::Set1(q.mMinimum[c]));
    }
    // n * step - offset per component (the rotation rules).
    static void DequantizeRotation(const U n[3], float stepX, float stepYZ, float offset, F out[3]) {
        const float steps[3] = {stepX, stepYZ, stepYZ};
        for (int c = 0; c < 3; ++c)
            out[c] = Ops::Sub(Ops::Mul(Ops::ToFloat(n[c]), Ops::Set1(steps[c])), Ops::Set1(offset));
    }
    // sqrt(max(0, 1 - p^2 - q^2 - r^2)), subtracted in that order.
    static F MissingComponent(F p, F q, F r) {
        F sum = Ops::Sub(Ops::Set1(1.0f), Ops::Mul(p, p));
        sum = Ops::Sub(sum, Ops::Mul(q, q));
        sum = Ops::Sub(sum, Ops::Mul(r, r));
        return Ops::Sqrt(Ops::Max(sum, Ops::Set1(0.0f)));
    }
    // previous (x) delta, the Hamilton product with the previous rotation on the left.
    static void Compose(const F p[4], const F d[4], F out[4]) {
        using O = Ops;
        out[0] = O::Sub(O::Add(O::Add(O::Mul(p[3], d[0]), O::Mul(p[0], d[3])), O::Mul(p[1], d[2])), O::Mul(p[2], d[1]));
        out[1] = O::Add(O::Add(O::Sub(O::Mul(p[3], d[1]), O::Mul(p[0], d[2])), O::Mul(p[1], d[3])), O::Mul(p[2], d[0]));
        out[2] = O::Add(O::Sub(O::Add(O::Mul(p[3], d[2]), O::Mul(p[0], d[1])), O::Mul(p[1], d[0])), O::Mul(p[2], d[3]));
        out[3] = O::Sub(O::Sub(O::Sub(O::Mul(p[3], d[3]), O::Mul(p[0], d[0])), O::Mul(p[1], d[1])), O::Mul(p[2], d[2]));
    }
    // a + u (b - a) per component.
    static F Lerp(F a, F b, F u) { return Ops::Add(a, Ops::Mul(u, Ops::Sub(b, a))); }
    // The normalised blend lo (1 - u) + hi (s u), s the sign of the 4-component dot product
    // (+1 at 0); a blend of length 0 gives the identity.
    static void BlendRotation(const F lo[4], const F hi[4], F u, F out[4]) {
        F dot = Ops::Mul(lo[0], hi[0]);
        for (int c = 1; c < 4; ++c)
            dot = Ops::Add(dot, Ops::Mul(lo[c], hi[c]));
        const F zero = Ops::Set1(0.0f);
        const F wLo = Ops::Sub(Ops::Set1(1.0f), u);
        const F wHi = Ops::SelectGe(dot, zero, u, Ops::Neg(u));
        F length2 = zero;
        for (int c = 0; c < 4; ++c) {
            out[c] = Ops::Add(Ops::Mul(lo[c], wLo), Ops::Mul(hi[c], wHi));
            length2 = Ops::Add(length2, Ops::Mul(out[c], out[c]));
        }
        const F length = Ops::Sqrt(length2);
        const F tiny = Ops::Set1(1e-30f);
        for (int c = 0; c < 4; ++c) {
            const F identity = Ops::Set1(c == 3 ? 1.0f : 0.0f);
            out[c] = Ops::SelectGe(length, tiny, Ops::Div(out[c], Ops::SelectGe(length, tiny, length, Ops::Set1(1.0f))),
                                   identity);
        }
    }
    static void LoadRows(const float* rows, F out[7]) {
        for (int r = 0; r < 7; ++r)
            out[r] = Ops::Load(rows + 4 * r);
    }
    static void StoreRows(float* rows, const F in[7]) {
        for (int r = 0; r < 7; ++r)
            Ops::Store(rows + 4 * r, in[r]);
    }
    // Mirrored playback: translation x and rotation y and z change sign.
    static void Mirror(F rows[7]) {
        rows[0] = Ops::Neg(rows[0]);
        rows[4] = Ops::Neg(rows[4]);
        rows[5] = Ops::Neg(rows[5]);
    }
};
