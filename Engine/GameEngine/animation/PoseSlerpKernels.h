#pragma once
// The blend of skeleton-pose keys, four joints at a time, written once over the operations of
// Float4.h (Ops = Sse2Float4 or ScalarFloat4, which agree to the bit).
//
// Slerp takes Quaternion::Slerp's steps in its order (the dot product, the flip to the shorter
// arc, the weights 1 - t and t within 1e-6 of a zero angle, else sin((1 - t) a) and sin(t a))
// with the arc cosine and the sines as polynomials instead of libm calls, and leaves out the
// division of the curved weights by sin a: its results are meant to be normalised (as every
// pose blend is), which that common factor does not change beyond rounding (only blends of
// rotations shorter than about 1e-7 can meet the normalisation's floor at other angles
// than before). On unit rotations and
// 0 <= t <= 1 the normalised result stays within 2.5e-7 of each component of Quaternion::Slerp's,
// normalised; non-numbers and rotations longer than 1 take the same branches as there.
// Everything without a transcendental (the translation lerp, the normalisation, the
// mirroring) is the scalar arithmetic, bit for bit.
//
// Rows of a group: translation x, y, z, then rotation x, y, z, w.
#include "animation/compressed/Float4.h"
#include "core/math/transforms/Transform.h"

template <class Ops>
struct PoseSlerpKernels {
    using F = typename Ops::F;

    // acos(x) for 0 <= x < 1 as sqrt(1 - x) times a degree-7 polynomial (Abramowitz and
    // Stegun 4.4.46), the polynomial in pairs of terms (the pairs are independent, which
    // shortens the chain of dependent operations): within 3 ulp of the angle. Not a number
    // above 1.
    static F Acos(F x) {
        const F x2 = Ops::Mul(x, x);
        const F x4 = Ops::Mul(x2, x2);
        const F p01 = Pair(1.5707963050f, -0.2145988016f, x);
        const F p23 = Pair(0.0889789874f, -0.0501743046f, x);
        const F p45 = Pair(0.0308918810f, -0.0170881256f, x);
        const F p67 = Pair(0.0066700901f, -0.0012624911f, x);
        const F p = Ops::Add(Ops::Add(p01, Ops::Mul(p23, x2)), Ops::Mul(Ops::Add(p45, Ops::Mul(p67, x2)), x4));
        return Ops::Mul(Ops::Sqrt(Ops::Sub(Ops::Set1(1.0f), x)), p);
    }

    // sin(y) for |y| <= pi / 2 (a little beyond is fine) by its Taylor series to y^13, whose
    // remainder there is below 1e-9, in pairs of terms as Acos: within 2 ulp.
    static F Sin(F y) {
        const F z = Ops::Mul(y, y);
        const F z2 = Ops::Mul(z, z);
        const F z4 = Ops::Mul(z2, z2);
        const F p01 = Pair(-1.6666667e-1f, 8.3333333e-3f, z);
        const F p23 = Pair(-1.9841270e-4f, 2.7557319e-6f, z);
        const F p45 = Pair(-2.5052108e-8f, 1.6059044e-10f, z);
        const F p = Ops::Add(Ops::Add(p01, Ops::Mul(p23, z2)), Ops::Mul(p45, z4));
        return Ops::Add(y, Ops::Mul(Ops::Mul(y, z), p));
    }

    // a + b x.
    static F Pair(float a, float b, F x) { return Ops::Add(Ops::Set1(a), Ops::Mul(Ops::Set1(b), x)); }

    // The rotation rows `from` and `to` blended by `t` (see above), to be normalised.
    static void Slerp(const F from[4], const F to[4], F t, F out[4]) {
        F cosine = Ops::Mul(from[0], to[0]);
        for (int c = 1; c < 4; ++c)
            cosine = Ops::Add(cosine, Ops::Mul(from[c], to[c]));
        const F one = Ops::Set1(1.0f);
        const F flip = Ops::SignLt(cosine, Ops::Set1(0.0f));
        F target[4];
        for (int c = 0; c < 4; ++c)
            target[c] = Ops::Xor(to[c], flip);
        cosine = Ops::Xor(cosine, flip);

        const F rest = Ops::Sub(one, t);
        const F theta = Acos(cosine);
        const F curved = Ops::Sub(one, cosine);
        const F threshold = Ops::Set1(1e-6f);
        // The curved weights lack their common divisor sin a, which the normalisation that
        // follows every blend makes no difference to. Lanes on the linear weights compute the
        // curved ones too (possibly not numbers) and drop them.
        const F weightFrom = Ops::SelectGt(curved, threshold, Sin(Ops::Mul(rest, theta)), rest);
        const F weightTo = Ops::SelectGt(curved, threshold, Sin(Ops::Mul(t, theta)), t);
        for (int c = 0; c < 4; ++c)
            out[c] = Ops::Add(Ops::Mul(weightFrom, from[c]), Ops::Mul(weightTo, target[c]));
    }

    // a + (b - a) * t per lane, as Vector3's operators compute it.
    static F Lerp(F a, F b, F t) { return Ops::Add(a, Ops::Mul(Ops::Sub(b, a), t)); }

    // Two groups of rows blended by `t`: rotations by Slerp, translations by Lerp.
    static void Blend(const F from[7], const F to[7], F t, F out[7]) {
        for (int c = 0; c < 3; ++c)
            out[c] = Lerp(from[c], to[c], t);
        Slerp(from + 3, to + 3, t, out + 3);
    }

    // Quaternion::Normalize on each rotation of the rows (the identity below its floor), then
    // translation x and rotation y and z multiplied by `sign` (the mirroring).
    static void NormalizeAndMirror(F rows[7], float sign) {
        F* q = rows + 3;
        F lengthSquared = Ops::Mul(q[0], q[0]);
        for (int c = 1; c < 4; ++c)
            lengthSquared = Ops::Add(lengthSquared, Ops::Mul(q[c], q[c]));
        const F length = Ops::Sqrt(lengthSquared);
        const F floor = Ops::Set1(kNormalizeMinLengthSquared);
        for (int c = 0; c < 3; ++c)
            q[c] = Ops::KeepGe(lengthSquared, floor, Ops::Div(q[c], length));
        q[3] = Ops::SelectGe(lengthSquared, floor, Ops::Div(q[3], length), Ops::Set1(1.0f));
        const F s = Ops::Set1(sign);
        rows[0] = Ops::Mul(rows[0], s);
        rows[4] = Ops::Mul(rows[4], s);
        rows[5] = Ops::Mul(rows[5], s);
    }

    // The rows of four transforms, one per lane.
    static void Load(const Transform* const lanes[4], F rows[7]) {
        F r[4], t[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = Ops::Load(&lanes[k]->mRot.x);
            t[k] = Ops::Load(&lanes[k]->mRot.w);  // w, then the translation: inside the transform
        }
        Ops::Transpose(r[0], r[1], r[2], r[3]);
        Ops::Transpose(t[0], t[1], t[2], t[3]);
        rows[0] = t[1];
        rows[1] = t[2];
        rows[2] = t[3];
        for (int c = 0; c < 4; ++c)
            rows[3 + c] = r[c];
    }

    // Lane k of the rows into *lanes[k].
    static void Store(const F rows[7], Transform* const lanes[4]) {
        F r[4] = {rows[3], rows[4], rows[5], rows[6]};
        F t[4] = {rows[6], rows[0], rows[1], rows[2]};
        Ops::Transpose(r[0], r[1], r[2], r[3]);
        Ops::Transpose(t[0], t[1], t[2], t[3]);
        for (int k = 0; k < 4; ++k) {
            float rotation[4], rest[4];
            Ops::Store(rotation, r[k]);
            Ops::Store(rest, t[k]);
            lanes[k]->mRot = Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]);
            lanes[k]->mTrans = Vector3(rest[1], rest[2], rest[3]);
        }
    }
};

// One rotation through the four-wide blend (its first lane), for comparisons with it.
inline Quaternion PoseSlerp(const Quaternion& from, const Quaternion& to, float t) {
    using Kernels = PoseSlerpKernels<ScalarFloat4>;
    const ScalarFloat4::F a[4] = {ScalarFloat4::Set1(from.x), ScalarFloat4::Set1(from.y), ScalarFloat4::Set1(from.z),
                                  ScalarFloat4::Set1(from.w)};
    const ScalarFloat4::F b[4] = {ScalarFloat4::Set1(to.x), ScalarFloat4::Set1(to.y), ScalarFloat4::Set1(to.z),
                                  ScalarFloat4::Set1(to.w)};
    ScalarFloat4::F out[4];
    Kernels::Slerp(a, b, ScalarFloat4::Set1(t), out);
    return Quaternion(out[0].v[0], out[1].v[0], out[2].v[0], out[3].v[0]);
}
