#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation/skeletal/IKChainSolve.h"

namespace ik_chain_solve_test {

// A straight chain of `bones` bones of length 1 along +x from `root`, under a parent turned by
// `parentTurn`: records 0 (the effector) .. bones (the chain root), then the fixed parent.
std::vector<IKChainJoint> StraightChain(int bones, const Vector3& root = Vector3(),
                                        const Quaternion& parentTurn = Quaternion()) {
    std::vector<IKChainJoint> joints(size_t(bones) + 2);
    IKChainJoint& parent = joints.back();
    parent.mGlobalRotation = parentTurn;
    parent.mGlobalPosition = root;
    for (int k = bones; k >= 0; --k) {
        joints[size_t(k)].mLocalTranslation = k == bones ? Vector3() : Vector3(1, 0, 0);
        IKChainJointFromParent(joints.data(), k);
    }
    return joints;
}

float Distance(const Vector3& a, const Vector3& b) {
    return (a - b).Length();
}

// The shortest arc between unit vectors: none for equal ones, a quarter turn about z from +x to
// +y, and for opposite ones a half turn about a x (1, 0, 0), or a x (0, 1, 0) when the first
// vanishes.
TEST(IKChainSolve, ShortestArcUnitCases) {
    struct Case {
        Vector3 mFrom, mTo;
        Quaternion mExpected;
    };
    const float h = 0.70710678f;
    const Case cases[] = {
        {Vector3(0, 0, 1), Vector3(0, 0, 1), Quaternion()},
        {Vector3(1, 0, 0), Vector3(0, 1, 0), Quaternion(0, 0, h, h)},
        {Vector3(0, 1, 0), Vector3(1, 0, 0), Quaternion(0, 0, -h, h)},
        {Vector3(0, 0, 1), Vector3(0, 0, -1), Quaternion(0, 1, 0, -4.371139e-8f)},
        {Vector3(1, 0, 0), Vector3(-1, 0, 0), Quaternion(0, 0, 1, -4.371139e-8f)},
    };
    for (const Case& c : cases) {
        const Quaternion q = Quaternion::ShortestArcUnit(c.mFrom, c.mTo);
        EXPECT_NEAR(q.x, c.mExpected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.mExpected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.mExpected.z, 1e-6f);
        EXPECT_NEAR(q.w, c.mExpected.w, 1e-6f);
        const Vector3 turned = q * c.mFrom;
        EXPECT_NEAR(turned.x, c.mTo.x, 1e-5f);
        EXPECT_NEAR(turned.y, c.mTo.y, 1e-5f);
        EXPECT_NEAR(turned.z, c.mTo.z, 1e-5f);
    }
}

// One bone of length 1 along +x from the origin.
TEST(IKChainSolve, OneBoneByHand) {
    {
        // Target (0, 1, 0): one sweep turns the root a quarter turn about z onto the target.
        std::vector<IKChainJoint> chain = StraightChain(1);
        EXPECT_EQ(IKChainSolve(chain.data(), 2, Vector3(0, 1, 0)), 1);
        const Quaternion& q = chain[1].mLocalRotation;
        EXPECT_NEAR(q.x, 0.0f, 1e-6f);
        EXPECT_NEAR(q.y, 0.0f, 1e-6f);
        EXPECT_NEAR(q.z, 0.7071068f, 1e-6f);
        EXPECT_NEAR(q.w, 0.7071068f, 1e-6f);
        EXPECT_LT(Distance(chain[0].mGlobalPosition, Vector3(0, 1, 0)), 1e-5f);
    }
    {
        // Target (3, 0, 0): excess 2, tolerance 4.0401; the error 4 is inside: nothing moves.
        std::vector<IKChainJoint> chain = StraightChain(1);
        EXPECT_EQ(IKChainSolve(chain.data(), 2, Vector3(3, 0, 0)), 0);
        EXPECT_EQ(chain[1].mLocalRotation, Quaternion());
        EXPECT_EQ(chain[0].mGlobalPosition, Vector3(1, 0, 0));
    }
    {
        // Target (0, 3, 0): the chain straightens toward it, the effector at (0, 1, 0).
        std::vector<IKChainJoint> chain = StraightChain(1);
        IKChainSolve(chain.data(), 2, Vector3(0, 3, 0));
        EXPECT_LT(Distance(chain[0].mGlobalPosition, Vector3(0, 1, 0)), 1e-5f);
    }
}

// Longer chains: a reachable target is met within 0.01; an unreachable one leaves the chain
// straight on the line toward it, its effector the chain's length from the root.
TEST(IKChainSolve, ChainsReachOrPointAtTheirTargets) {
    struct Case {
        int mBones;
        Vector3 mTarget;
        bool mbReachable;
        Quaternion mParentTurn;
    };
    const float h = 0.70710678f;
    const Case cases[] = {
        {2, Vector3(1, 1, 0), true, Quaternion()},
        {2, Vector3(0.5f, -0.8f, 0.9f), true, Quaternion()},
        {2, Vector3(0, 5, 0), false, Quaternion()},
        {9, Vector3(3, 4, 2), true, Quaternion()},
        {9, Vector3(-4, 6, 3), true, Quaternion()},
        {9, Vector3(20, 10, 0), false, Quaternion()},
        // The chain root's parent turned a quarter about z: the turns still aim at the target.
        {2, Vector3(-1, 1, 0.5f), true, Quaternion(0, 0, h, h)},
        {9, Vector3(2, -3, 4), true, Quaternion(h, 0, 0, h)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mBones);
        std::vector<IKChainJoint> chain = StraightChain(c.mBones, Vector3(), c.mParentTurn);
        const int32_t n = c.mBones + 1;
        const int32_t sweeps = IKChainSolve(chain.data(), n, c.mTarget);
        EXPECT_LE(sweeps, kIKChainMaxSweeps);
        const Vector3 end = chain[0].mGlobalPosition;
        if (c.mbReachable) {
            EXPECT_LT(Distance(end, c.mTarget), 0.0101f);
        } else {
            const float length = float(c.mBones);
            EXPECT_NEAR(end.Length(), length, 0.02f);
            const Vector3 toward = c.mTarget.Normalized();
            EXPECT_NEAR(Vector3::Dot(end, toward), length, 0.02f);
        }
        // Every record's globals still follow from its local transform and its parent.
        for (int32_t k = n - 1; k >= 0; --k) {
            IKChainJoint copy[2] = {chain[size_t(k)], chain[size_t(k) + 1]};
            IKChainJointFromParent(copy, 0);
            EXPECT_LT(Distance(copy[0].mGlobalPosition, chain[size_t(k)].mGlobalPosition), 1e-4f) << k;
        }
    }
}

}  // namespace ik_chain_solve_test
