#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "animation/skeletal/AnimationConstraint.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/JointMotionConstraint.h"
#include "animation/skeletal/ParticleIKSkeleton.h"

namespace animation_constraint_test {

constexpr float kPi = std::numbers::pi_v<float>;
const float kS = std::sin(kPi / 16.0f);  // half-angle sine of 22.5 degrees
const float kC = std::cos(kPi / 16.0f);

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

void ExpectNear(const Quaternion& actual, const Quaternion& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    EXPECT_NEAR(actual.w, expected.w, 1e-4f);
}

Transform At(const Vector3& position) {
    return Transform(Quaternion(), position);
}

// An arm A (origin) - J (0, 1, 0) - B, straight at rest along +Y, identity rotations.
class ArmTest : public ::testing::Test {
protected:
    void Pose(const Vector3& a, const Vector3& j, const Vector3& b) {
        mA.mSolve = At(a);
        mJ.mSolve = At(j);
        mB.mSolve = At(b);
    }
    template <class C>
    void Bind(C& constraint) {
        constraint.mpFirst = &mA;
        constraint.mpJoint = &mJ;
        constraint.mpSecond = &mB;
    }
    IKJoint mA, mJ, mB;
    Transform mRestA = At(Vector3(0, 0, 0));
    Transform mRestJ = At(Vector3(0, 1, 0));
    Transform mRestB = At(Vector3(0, 2, 0));
};

TEST(AnimationConstraintGeometry, ShortestArcsAndBendTargets) {
    const float h = std::sqrt(0.5f);
    ExpectNear(AnimationConstraint::ShortestArc(Vector3(1, 0, 0), Vector3(0, 3, 0)), Quaternion(0, 0, h, h));
    ExpectNear(AnimationConstraint::ShortestArc(Vector3(0, 2, 0), Vector3(0, 1, 0)), Quaternion());
    ExpectNear(AnimationConstraint::ShortestArc(Vector3(0, 0, 0), Vector3(0, 1, 0)), Quaternion());
    ExpectNear(AnimationConstraint::ShortestArc(Vector3(1, 0, 0), Vector3(-1, 0, 0)), Quaternion(0, -1, 0, 0));
    ExpectNear(AnimationConstraint::ShortestArc(Vector3(0, 0, 1), Vector3(0, 0, -1)), Quaternion(1, 0, 0, 0));

    // On the circle through A and B where the bend is 45 degrees, on P's side.
    ExpectNear(AnimationConstraint::BendTarget(Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(1, 1, 0), kPi / 4.0f),
               Vector3(1.0f - h, h, 0.0f));
    // Collinear points (no bend plane) and a zero angle: P's share of the segment.
    ExpectNear(AnimationConstraint::BendTarget(Vector3(0, 0.5f, 0), Vector3(0, 0, 0), Vector3(0, 2, 0), 0.5f),
               Vector3(0, 0.5f, 0));
    ExpectNear(AnimationConstraint::BendTarget(Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(0, 2, 0), 0.0f),
               Vector3(0, 1, 0));
    ExpectNear(AnimationConstraint::BendTarget(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), 0.3f),
               Vector3(0, 0, 0));
    // A bend of a half turn (sin 0) takes P's share of the segment too, not a point far away.
    for (float angle : {kPi, -kPi, kPi - 1e-7f}) {
        const Vector3 target = AnimationConstraint::BendTarget(Vector3(1, 1, 0), Vector3(0, 0, 0), Vector3(0, 2, 0), angle);
        ExpectNear(target, Vector3(0, 1, 0));
    }
}

// The bone length error is shared by the inverse masses; rest-relative keys keep the skeleton's
// bone length, others take the animated length of this update.
TEST_F(ArmTest, BoneLengthsMoveTheEndsByTheirInverseMasses) {
    struct Case {
        float node, parent;
        Vector3 joint, first;
    };
    const Case cases[] = {
        {1, 1, {0, 1.5f, 0}, {0, 0.5f, 0}},
        {0, 1, {0, 2, 0}, {0, 1, 0}},
        {0, 0, {0, 1.5f, 0}, {0, 0.5f, 0}},
        {3, 1, {0, 1.25f, 0}, {0, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        BoneLengthConstraint constraint(1.0f);
        Bind(constraint);
        BallJointKey key;
        key.mBoneLengthConstraint_RestRelative = true;
        key.mBoneLengthConstraint_NodeInverseMass = c.node;
        key.mBoneLengthConstraint_ParentInverseMass = c.parent;
        Pose(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 3, 0));
        constraint.Prepare(&key);
        constraint.Apply();
        ExpectNear(mJ.mSolve.mTrans, c.joint);
        ExpectNear(mA.mSolve.mTrans, c.first);
        ExpectNear(mJ.mSolve.mRot, Quaternion());  // rotations stay
    }

    BoneLengthConstraint constraint(1.0f);
    Bind(constraint);
    BallJointKey key;
    key.mBoneLengthConstraint_RestRelative = false;
    mA.mInput = At(Vector3(0, 0, 0));
    mJ.mInput = At(Vector3(0, 3, 0));
    constraint.Prepare(&key);
    EXPECT_FLOAT_EQ(constraint.mRestLength, 3.0f);  // the animated length
    key.mBoneLengthConstraint_RestRelative = true;
    constraint.Prepare(&key);
    EXPECT_FLOAT_EQ(constraint.mRestLength, 1.0f);  // the skeleton's again
    key.mBoneLengthConstraint_Enabled = false;
    constraint.Prepare(&key);
    Pose(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 3, 0));
    constraint.Apply();
    ExpectNear(mJ.mSolve.mTrans, Vector3(0, 2, 0));
    constraint.Prepare(nullptr);  // no key: disabled
    EXPECT_FALSE(constraint.mbEnabled);
}

// A 90 degree bend limited to 45: J moves onto the circle through A and B, A turns by 22.5
// degrees towards it and J by 22.5 degrees back towards B.
TEST_F(ArmTest, BallAnglesLimitTheBend) {
    const float h = std::sqrt(0.5f);
    struct Case {
        float maxDegrees;
        bool moves;
    };
    for (const Case& c : {Case{45.0f, true}, Case{-1.0f, false}, Case{100.0f, false}, Case{90.0f, false}}) {
        SCOPED_TRACE(c.maxDegrees);
        BallJointAngleConstraint constraint(mRestJ, mRestA, mRestB);
        Bind(constraint);
        BallJointKey key;
        key.mAngleConstraint_Enabled = true;
        key.mAngleConstraint_MaxBendAngle = c.maxDegrees;
        constraint.Prepare(&key);
        Pose(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0));
        constraint.Apply();
        if (!c.moves) {
            ExpectNear(mJ.mSolve.mTrans, Vector3(0, 1, 0));
            continue;
        }
        ExpectNear(mJ.mSolve.mTrans, Vector3(1.0f - h, h, 0.0f));
        ExpectNear(mA.mSolve.mRot, Quaternion(0, 0, -kS, kC));
        ExpectNear(mJ.mSolve.mRot, Quaternion(0, 0, kS, kC));
        constraint.Apply();  // at the maximum now: left as it is
        ExpectNear(mJ.mSolve.mTrans, Vector3(1.0f - h, h, 0.0f));
    }
    BallJointAngleConstraint constraint(mRestJ, mRestA, mRestB);
    Bind(constraint);
    EXPECT_EQ(constraint.GetKeyJoint(), &mJ);
    mJ.mKind = 0x20 | IKJoint::kBound;
    EXPECT_EQ(constraint.GetKeyJoint(), &mA);
    HingeJointKey hinge;
    hinge.mAngleConstraint_Enabled = true;
    constraint.Prepare(&hinge);  // a key of the other kind
    EXPECT_FALSE(constraint.mbEnabled);
}

// The hinge's signed bend about its axis is clamped into [-out, in] (a negative limit leaves
// its side free); the rest angle is added whether or not it was clamped.
TEST_F(ArmTest, HingeAnglesClampTheSignedBend) {
    const float h = std::sqrt(0.5f);
    HingeJointAngleConstraint constraint(mRestJ, mRestA, mRestB, Vector3(0, 0, 1), 0.0f);
    Bind(constraint);
    HingeJointKey key;
    key.mAngleConstraint_Enabled = true;
    key.mAngleConstraint_MaxBendInAngle = 45.0f;
    key.mAngleConstraint_MaxBendOutAngle = 10.0f;
    constraint.Prepare(&key);
    Pose(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(-1, 1, 0));  // +90 about the hinge axis
    constraint.Apply();
    ExpectNear(mJ.mSolve.mTrans, Vector3(h - 1.0f, h, 0.0f));

    struct Case {
        Vector3 b;
        float restAngle;
        bool clamped;
        float angle;
    };
    const Case cases[] = {
        {{-1, 1, 0}, 0.1f, true, 0.1f + kPi / 4.0f},     // in: clamped to 45
        {{1, 1, 0}, 0.1f, true, 0.1f - kPi / 18.0f},     // out: clamped to -10
        {{-1, 2, 0}, 0.1f, false, 0.1f + kPi / 4.0f},    // 45 in: within
    };
    for (const Case& c : cases) {
        constraint.mRestAngle = c.restAngle;
        Pose(Vector3(0, 0, 0), Vector3(0, 1, 0), c.b);
        float angle = 0.0f;
        EXPECT_EQ(constraint.LimitBend(angle), c.clamped) << c.b.x << " " << c.b.y;
        EXPECT_NEAR(angle, c.angle, 1e-4f);
    }
    // A negative limit leaves its side free; the other side still holds.
    struct OneSided {
        float in, out;
        Vector3 b;
        bool clamped;
        float angle;
    };
    const OneSided oneSided[] = {
        {45.0f, -1.0f, {1, 1, 0}, false, 0.1f - kPi / 2.0f},   // 90 out: free
        {45.0f, -1.0f, {-1, 1, 0}, true, 0.1f + kPi / 4.0f},   // 90 in: clamped to 45
        {-1.0f, 10.0f, {-1, 1, 0}, false, 0.1f + kPi / 2.0f},  // 90 in: free
        {-1.0f, 10.0f, {1, 1, 0}, true, 0.1f - kPi / 18.0f},   // 90 out: clamped to -10
    };
    for (const OneSided& c : oneSided) {
        key.mAngleConstraint_MaxBendInAngle = c.in;
        key.mAngleConstraint_MaxBendOutAngle = c.out;
        constraint.Prepare(&key);
        Pose(Vector3(0, 0, 0), Vector3(0, 1, 0), c.b);
        float angle = 0.0f;
        EXPECT_EQ(constraint.LimitBend(angle), c.clamped) << c.in << " " << c.out << " " << c.b.x;
        EXPECT_NEAR(angle, c.angle, 1e-4f) << c.in << " " << c.out << " " << c.b.x;
    }
    key.mAngleConstraint_MaxBendInAngle = -1.0f;
    key.mAngleConstraint_MaxBendOutAngle = -1.0f;
    constraint.Prepare(&key);
    float angle = 0.0f;
    EXPECT_FALSE(constraint.LimitBend(angle));
}

// Translation limits over a frame of 0.5 s: J was at (0, 1, 0) and is now at (0, 3, 0), a
// velocity of (0, 4, 0); a clamped motion moves J to where the clamped velocity takes it from
// its previous place.
TEST_F(ArmTest, TranslationLimitsClampTheFrameVelocity) {
    ParticleIKSkeleton skeleton;
    skeleton.SetFrameTime(0.5f);
    struct Case {
        const char* name;
        int32_t frame;
        float maxVelocity;
        float maxAcceleration;
        Vector3 storedVelocity;  // J's velocity of the last update (none when zero)
        Vector3 parentNow;       // A moved here from the origin
        float weight;
        Vector3 joint;
    };
    const Case cases[] = {
        {"within the limits", JointKey::eReferenceFrame_World, 5.0f, 9.0f, {}, {}, 1.0f, {0, 3, 0}},
        {"velocity clamped to 2", JointKey::eReferenceFrame_World, 2.0f, -1.0f, {}, {}, 1.0f, {0, 2, 0}},
        {"half weight", JointKey::eReferenceFrame_World, 2.0f, -1.0f, {}, {}, 0.5f, {0, 2.5f, 0}},
        // a = (4 - 2) / 0.5 = 4 clamped to 2: v = 2 x 0.5 + 2 = 3, J at 1 + 3 x 0.5.
        {"acceleration clamped to 2", JointKey::eReferenceFrame_World, -1.0f, 2.0f, {0, 2, 0}, {}, 1.0f, {0, 2.5f, 0}},
        {"no limits", JointKey::eReferenceFrame_World, -1.0f, -1.0f, {}, {}, 1.0f, {0, 3, 0}},
        // Moving with its parent: no relative velocity, nothing clamped.
        {"parent moves along", JointKey::eReferenceFrame_Parent, 1.0f, -1.0f, {}, {0, 2, 0}, 1.0f, {0, 3, 0}},
        {"parent still", JointKey::eReferenceFrame_Parent, 2.0f, -1.0f, {}, {}, 1.0f, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BallJointKey key;
        key.mTranslationConstraint_Enabled = true;
        key.mTranslationConstraint_ReferenceFrame = c.frame;
        key.mTranslationConstraint_MaxVelocity = c.maxVelocity;
        key.mTranslationConstraint_MaxAcceleration = c.maxAcceleration;
        JointTranslationConstraint constraint(&skeleton);
        Bind(constraint);
        constraint.mWeight = c.weight;
        Pose(c.parentNow, Vector3(0, 3, 0), Vector3(0, 4, 0));
        mA.mPrevious = At(Vector3(0, 0, 0));
        mJ.mPrevious = At(Vector3(0, 1, 0));
        mA.mState = mJ.mState = IKJoint::kPreviousValid;
        if (c.storedVelocity.LengthSquared() > 0.0f) {
            mJ.mLinearVelocity = c.storedVelocity;
            mJ.mState |= IKJoint::kLinearVelocityStored;
        }
        constraint.Prepare(&key);
        constraint.Apply();
        ExpectNear(mJ.mSolve.mTrans, c.joint);
        ExpectNear(mJ.mSolve.mRot, Quaternion());  // along the line to B: no turn
    }
    // A disabled key, or none, leaves the joint; the reference frame stays "World".
    JointTranslationConstraint constraint(&skeleton);
    Bind(constraint);
    Pose(Vector3(0, 0, 0), Vector3(0, 3, 0), Vector3(0, 4, 0));
    BallJointKey off;
    off.mTranslationConstraint_ReferenceFrame = JointKey::eReferenceFrame_Parent;
    constraint.Prepare(&off);
    constraint.Apply();
    constraint.Prepare(nullptr);
    constraint.Apply();
    ExpectNear(mJ.mSolve.mTrans, Vector3(0, 3, 0));
    EXPECT_EQ(constraint.mReferenceFrame, JointKey::eReferenceFrame_World);
}

// A sideways step turns the parent to follow: A at the origin points from (2, 1, 0) to the
// clamped (1, 1, 0), a turn of 45 - atan(1/2) degrees about z.
TEST_F(ArmTest, AClampedStepTurnsTheParentToFollow) {
    ParticleIKSkeleton skeleton;
    skeleton.SetFrameTime(0.5f);
    BallJointKey key;
    key.mTranslationConstraint_Enabled = true;
    key.mTranslationConstraint_MaxVelocity = 2.0f;
    JointTranslationConstraint constraint(&skeleton);
    Bind(constraint);
    constraint.mpSecond = nullptr;
    Pose(Vector3(0, 0, 0), Vector3(2, 1, 0), Vector3(0, 2, 0));
    mJ.mPrevious = At(Vector3(0, 1, 0));
    mJ.mState = IKJoint::kPreviousValid;
    constraint.Prepare(&key);
    constraint.Apply();
    ExpectNear(mJ.mSolve.mTrans, Vector3(1, 1, 0));
    const float half = 0.1608753f;  // (45 - 26.565051) / 2 degrees, in radians
    ExpectNear(mA.mSolve.mRot, Quaternion(0, 0, std::sin(half), std::cos(half)));
}

// Rotation limits over a frame of 0.5 s. The previous pose was straight (no bend); J now bends
// to (1, 1, 0) between A (origin) and B (0, 2, 0), and J itself turned about z by `turn` this
// frame. The limits act on that turn: a velocity clamped to 1 rad/s reaches a bend of 0.5 rad
// (ball) or rest angle 0.1 + 0.5 (hinge about z); J goes to the point of the circle through A
// and B with that bend, x = (1 - cos t) / sin t. A turn that speeds up from the velocity stored
// last frame by more than the acceleration limit is held to stored + limit x frame time.
TEST_F(ArmTest, RotationLimitsBendTowardsTheClampedTurn) {
    ParticleIKSkeleton skeleton;
    skeleton.SetFrameTime(0.5f);
    const float degreesPerRadian = 57.2957795f;
    struct Case {
        const char* name;
        bool hinge;
        float maxAngularVelocity;      // radians per second
        float maxAngularAcceleration;  // radians per second squared
        float turn;                    // radians about z this frame
        float storedAngularVelocity;   // about z, last frame
        float x;
    };
    const Case cases[] = {
        {"ball, this frame's turn clamped", false, 1.0f, -1.0f, 1.0f, 0.5f, 0.255342f},
        {"ball, within", false, 1.0f, -1.0f, 0.25f, 0.5f, 1.0f},
        {"ball, unlimited", false, -1.0f, -1.0f, 1.0f, 2.0f, 1.0f},
        {"hinge, clamped", true, 1.0f, -1.0f, 1.0f, 2.0f, 0.309336f},
        {"ball, speeding up past the acceleration limit", false, -1.0f, 1.0f, 1.0f, 1.0f, 0.393627f},
        {"hinge, speeding up past the acceleration limit", true, -1.0f, 1.0f, 1.0f, 1.0f, 0.452583f},
        {"ball, speeding up within the acceleration limit", false, -1.0f, 3.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<JointRotationConstraint> constraint;
        if (c.hinge)
            constraint = std::make_unique<HingeJointRotationConstraint>(&skeleton, mRestJ, mRestA, mRestB,
                                                                        Vector3(0, 0, 1), 0.1f);
        else
            constraint = std::make_unique<BallJointRotationConstraint>(&skeleton, mRestJ, mRestA, mRestB);
        Bind(*constraint);
        HingeJointKey key;
        key.mRotationConstraint_Enabled = true;
        key.mRotationConstraint_MaxAngularVelocity = c.maxAngularVelocity * degreesPerRadian;
        key.mRotationConstraint_MaxAngularAcceleration = c.maxAngularAcceleration * degreesPerRadian;
        Pose(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(0, 2, 0));
        mJ.mSolve.mRot = Quaternion(Vector3(0, 0, 1), c.turn);
        mA.mPrevious = mRestA;
        mJ.mPrevious = mRestJ;
        mB.mPrevious = mRestB;
        mJ.mAngularVelocity = Vector3(0, 0, c.storedAngularVelocity);
        mJ.mState = IKJoint::kPreviousValid | IKJoint::kAngularVelocityStored;
        constraint->Prepare(&key);
        EXPECT_NEAR(constraint->mMaxAngularVelocity, c.maxAngularVelocity, 1e-5f);
        ExpectNear(constraint->FrameAngularVelocity(2.0f), Vector3(0, 0, 2.0f * c.turn));
        constraint->Apply();
        ExpectNear(mJ.mSolve.mTrans, Vector3(c.x, 1, 0));
    }
    // A turn relative to the parent goes back to world terms over the parent's own turn: 1 rad/s
    // about z for 0.5 s after a parent turn of 0.2 rad gives 0.7 rad over the frame.
    BallJointRotationConstraint constraint(&skeleton, mRestJ, mRestA, mRestB);
    Bind(constraint);
    mA.mPrevious = mRestA;
    mJ.mPrevious = mRestJ;
    mA.mSolve.mRot = Quaternion(Vector3(0, 0, 1), 0.2f);
    mA.mState = mJ.mState = IKJoint::kPreviousValid;
    ExpectNear(constraint.ParentAngularVelocityToWorld(0.5f, 2.0f, Vector3(0, 0, 1)), Vector3(0, 0, 1.4f));
    mA.mState = 0;  // no previous transform of the parent: unchanged
    ExpectNear(constraint.ParentAngularVelocityToWorld(0.5f, 2.0f, Vector3(0, 0, 1)), Vector3(0, 0, 1));
}

}  // namespace animation_constraint_test
