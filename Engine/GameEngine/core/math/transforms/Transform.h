#pragma once
// Rigid transform: rotation `mRot` then translation `mTrans`; it maps a point p to
// mRot * p + mTrans. The default is the identity.
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

struct Transform {
    Quaternion mRot;
    Vector3 mTrans;

    constexpr Transform() = default;
    constexpr Transform(const Quaternion& rot, const Vector3& trans) : mRot(rot), mTrans(trans) {}

    constexpr bool operator==(const Transform&) const = default;

    // Composition: b applies first, then this (parent * local gives the child's world
    // transform). Rotation mRot * b.mRot, translation mTrans + mRot * b.mTrans.
    constexpr Transform operator*(const Transform& b) const { return {mRot * b.mRot, mTrans + mRot * b.mTrans}; }
    constexpr Transform& operator*=(const Transform& b) { return *this = *this * b; }

    // This expressed in the frame of b, so that b * (this / b) == this: rotation
    // conj(b.mRot) * mRot, translation conj(b.mRot) * (mTrans - b.mTrans).
    constexpr Transform operator/(const Transform& b) const {
        const Quaternion inverse = b.mRot.Conjugate();
        return {inverse * mRot, inverse * (mTrans - b.mTrans)};
    }

    // Rotation conj(mRot), translation conj(mRot) * -mTrans.
    constexpr Transform Inverse() const {
        const Quaternion inverse = mRot.Conjugate();
        return {inverse, inverse * -mTrans};
    }

    // mRot * p + mTrans.
    constexpr Vector3 TransformPoint(const Vector3& p) const { return mRot * p + mTrans; }
};
