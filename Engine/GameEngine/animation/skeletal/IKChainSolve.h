#pragma once
// The chain solve of inverse kinematics: cyclic coordinate descent over a chain of joint
// records, from the end effector (record 0) up to the chain root (record n - 1); record n is
// the chain root's fixed parent. Each record's parent is the next record.
#include <cstdint>

#include "animation/skeletal/InverseKinematicsBase.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"

// One joint of the chain (64 bytes): its local rotation and translation, and its global
// rotation and position.
struct IKChainJoint {
    Quaternion mLocalRotation;
    Vector3 mLocalTranslation;
    float mPad0 = 0.0f;
    Quaternion mGlobalRotation;
    Vector3 mGlobalPosition;
    float mPad1 = 0.0f;
};
static_assert(sizeof(IKChainJoint) == 64);

// The most sweeps one solve makes, however slowly it still improves.
inline constexpr int32_t kIKChainMaxSweeps = 10000;
// Sweeps in a row without improvement after which the solve gives up.
inline constexpr int32_t kIKChainMaxStalls = 1000;

// Recomputes record k's global rotation and position from its parent, record k + 1.
void IKChainJointFromParent(IKChainJoint* joints, int32_t k);

// Turns records 1 .. n - 1 so that the end effector reaches `target`, writing the best pose
// found back into `joints` (n + 1 records). Nothing changes when the effector is already within
// the tolerance: (max(0, |root - target| - reach) + 0.01)^2 of squared distance, the reach
// being the sum of the local translation lengths of records 0 .. n - 2. Stops under the
// tolerance, after kIKChainMaxStalls sweeps without improvement, or after kIKChainMaxSweeps.
// Answers the number of sweeps made.
int32_t IKChainSolve(IKChainJoint* joints, int32_t n, const Vector3& target);

// The chain solver of the particle IK skeleton: `length` joints from the target joint up (the
// target joint is the end effector, the last one the chain root, which turns about its fixed
// parent). Each solve reads the joints' nodes in the frame of the instance's root node (the
// frame the modules give their targets in), turns the chain toward the target's position and
// tells the instance's IK skeleton every chain joint's local transform. Nothing before a
// target is set or after a reset.
class IKCcdChainSolver final : public IKChainSolver {
public:
    IKCcdChainSolver(const Symbol& target, int32_t length) : mTargetJoint(target), mLength(length) {}
    void SetTarget(const Transform& target) override {
        mTarget = target;
        mbHasTarget = true;
    }
    void Reset() override { mbHasTarget = false; }
    void Solve(SkeletonInstance& instance) override;

    const Symbol& GetTargetJoint() const { return mTargetJoint; }
    int32_t GetLength() const { return mLength; }

private:
    Symbol mTargetJoint;
    int32_t mLength;
    Transform mTarget;
    bool mbHasTarget = false;
};
