/*
 * Corrects joint positions and rotations in place on the working transforms of two or three
 * neighbouring joints. Prepare turns a key into stored limits and an enabled flag, and Apply
 * relies on them, so Prepare has to run first. The bone-length constraint shifts positions only.
 * The angle constraints share one Apply: it asks the subclass's LimitBend for a permitted angle,
 * has BendTarget find where the middle joint would have that bend, and commits the move through
 * MoveJoint. Each Apply reads the positions the previous one left, so the order of constraints
 * affects the result.
 */
#include "animation/skeletal/AnimationConstraint.h"

#include <cmath>

#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleIKSkeleton.h"

namespace {

// The vector scaled to unit length; a squared length below 1e-20 counts as 1.
Vector3 Unit(const Vector3& v) {
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? v : v * (1.0f / std::sqrt(squared));
}

// Never returns a value near zero, so callers may divide by it. For two coincident joints the
// vector itself is about zero, and so is any correction scaled from it.
float SafeLength(const Vector3& v) {
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? 1.0f : std::sqrt(squared);
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

Quaternion AnimationConstraint::ShortestArc(const Vector3& from, const Vector3& to) {
    if (from.LengthSquared() < 1e-12f || to.LengthSquared() < 1e-12f)
        return Quaternion();
    const Vector3 a = Unit(from);
    const Vector3 b = Unit(to);
    const float d = Vector3::Dot(a, b);
    // As the vectors approach opposite directions, s tends to 0 and the division by it below would
    // blow up, so this formula stops short of that point.
    if (d > -1.0f + 0.00015230484f) {
        // s is twice the cosine of half the angle, which gives both the scale for the cross
        // product and w = s / 2. For perpendicular vectors d = 0, s = 1.414 and w = 0.707, a
        // quarter turn.
        const float s = std::sqrt(2.0f * (1.0f + d));
        const Vector3 c = Cross(a, b) * (1.0f / s);
        return Quaternion(c.x, c.y, c.z, s / 2.0f);
    }
    // Nearly opposite: a half turn about an axis perpendicular to `from`.
    const float x = a.x, y = a.y, z = a.z;
    Vector3 axis;
    if (x >= y)
        axis = z <= y ? Vector3(y, -x, 0.0f) : Vector3(z, 0.0f, -x);
    else
        axis = x >= z ? Vector3(y, -x, 0.0f) : Vector3(0.0f, z, -y);
    axis = Unit(axis);
    return Quaternion(axis.x, axis.y, axis.z, 0.0f);
}

// Subtracts from (p - a) its part along (b - a). With a = (0,0,0), b = (2,0,0) and p = (1,3,0) the
// share along is 2 / 4 = 0.5, leaving (0,3,0) and so (0,1,0). A p exactly on the line leaves zero,
// which BendTarget tests for.
Vector3 AnimationConstraint::BendPlaneNormal(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 e = b - a;
    const float squared = e.LengthSquared();
    // Negated rather than written as <=, so that a NaN length also returns here.
    if (!(squared > 1e-6f))
        return Vector3();
    const Vector3 pa = p - a;
    return Unit(pa - e * (Vector3::Dot(pa, e) / squared));
}

Vector3 AnimationConstraint::BendTarget(const Vector3& p, const Vector3& a, const Vector3& b, float angle) {
    const Vector3 n = BendPlaneNormal(p, a, b);
    // A bend near 0 or near a half turn has no circle of finite radius (sin(angle) -> 0): the
    // circle through A and B tends to their line, so both take P's share of the segment.
    if (std::fabs(std::sin(angle)) > 1e-6f && n.LengthSquared() > 0.0f) {
        // A chord of length c seen under a bend t belongs to a circle of radius c / (2 sin t).
        // With a = (-1,0,0), b = (1,0,0) and a bend of 90 degrees the radius is 1 and the centre
        // is the midpoint, so p = (0,3,0) goes to (0,1,0), where the two bones are perpendicular.
        const float radius = ((b - a).Length() / 2.0f) / std::sin(angle);
        const Vector3 centre = (a + b) * 0.5f - n * (radius * std::cos(angle));
        return centre + Unit(p - centre) * radius;
    }
    const float toA = (p - a).Length();
    const float toB = (b - p).Length();
    // All three points practically coincide; the share below would be 0 / 0.
    if (!(toA + toB > 1e-6f))
        return (a + b) * 0.5f;
    return a + (b - a) * (toA / (toA + toB));
}

void AnimationConstraint::MoveJoint(const Vector3& position) {
    // Both arcs measure the turn from the old position, so it is saved here and the new one is
    // written last.
    const Vector3 old = mpJoint->mSolve.mTrans;
    if (mpSecond != nullptr) {
        const Vector3 b = mpSecond->mSolve.mTrans;
        // The arc is multiplied on the left because it is a turn in the space of the positions,
        // applied after the joint's existing rotation.
        mpJoint->mSolve.mRot = ShortestArc(b - old, b - position) * mpJoint->mSolve.mRot;
    }
    const Vector3 a = mpFirst->mSolve.mTrans;
    mpFirst->mSolve.mRot = ShortestArc(old - a, position - a) * mpFirst->mSolve.mRot;
    mpJoint->mSolve.mTrans = position;
}

// ---- Bone length ----

float BoneLengthConstraint::Prepare(const JointKey* key) {
    mbEnabled = key != nullptr && key->mBoneLengthConstraint_Enabled;
    if (!mbEnabled)
        return 0.0f;
    const float n = key->mBoneLengthConstraint_NodeInverseMass;
    const float p = key->mBoneLengthConstraint_ParentInverseMass;
    // The shares add up to 1, so one Apply restores the whole length. Inverse masses n = 1 and p =
    // 3 give the parent 0.75 of the correction and the joint 0.25; two zero masses would divide by
    // zero and split it evenly instead.
    if (n + p > 1e-6f) {
        mParentShare = p / (n + p);
        mNodeShare = n / (n + p);
    } else {
        mParentShare = mNodeShare = 0.5f;
    }
    if (key->mBoneLengthConstraint_RestRelative) {
        // Loads the skeleton's length on the first prepare and whenever the mode has just been
        // switched on; otherwise the current mRestLength is kept. The separate loaded flag is
        // needed because mbRestRelative starts out true.
        if (!mbRestRelative || !mbRestLengthLoaded)
            mRestLength = mSkeletonBoneLength;
        mbRestLengthLoaded = true;
    } else {
        mRestLength = (mpJoint->mInput.mTrans - mpFirst->mInput.mTrans).Length();
    }
    // Stored after the test above, which needs the mode of the previous prepare.
    mbRestRelative = key->mBoneLengthConstraint_RestRelative;
    return 0.0f;
}

void BoneLengthConstraint::Apply() {
    if (!mbEnabled)
        return;
    const Vector3 v = mpJoint->mSolve.mTrans - mpFirst->mSolve.mTrans;
    const float length = SafeLength(v);
    // With a length of 12 and a rest length of 10 the correction is 2 units along the bone; shares
    // of 0.25 and 0.75 pull the joint back 0.5 and the parent forward 1.5. A bone that is too
    // short gives a negative factor, and the ends move apart.
    const Vector3 correction = v * ((length - mRestLength) / length);
    mpJoint->mSolve.mTrans = mpJoint->mSolve.mTrans - correction * mNodeShare;
    mpFirst->mSolve.mTrans = mpFirst->mSolve.mTrans + correction * mParentShare;
}

// ---- Bend angles ----

void AnimationConstraint::BendFromRest(const Quaternion& firstRotation, const Vector3& joint, const Vector3& second,
                                       const Transform& restJoint, const Transform& restFirst,
                                       const Transform& restSecond, Quaternion& parentDelta, Quaternion& bend) {
    // Taking the parent's turn out first keeps a chain that swings as a whole from counting as
    // bent.
    parentDelta = firstRotation * restFirst.mRot.Conjugate();
    const Vector3 expected = parentDelta * (restSecond.mTrans - restJoint.mTrans);
    bend = ShortestArc(expected, second - joint);
    bend.Normalize();
}

void JointAngleConstraint::ComputeBend(Quaternion& parentDelta, Quaternion& bend) const {
    BendFromRest(mpFirst->mSolve.mRot, mpJoint->mSolve.mTrans, mpSecond->mSolve.mTrans, mRestJoint, mRestFirst,
                 mRestSecond, parentDelta, bend);
}

float JointAngleConstraint::ComputeBendAngle(Quaternion& parentDelta, Vector3& axis) const {
    Quaternion bend;
    ComputeBend(parentDelta, bend);
    float angle = 0.0f;
    bend.GetAxisAngle(axis, angle);
    return angle;
}

void JointAngleConstraint::Apply() {
    if (!mbEnabled || mpSecond == nullptr)
        return;
    float angle = 0.0f;
    if (!LimitBend(angle))
        return;
    const Vector3 p = mpJoint->mSolve.mTrans;
    const Vector3 target = BendTarget(p, mpFirst->mSolve.mTrans, mpSecond->mSolve.mTrans, angle);
    // The weight scales the step: 0.5 goes halfway to the target, and 1 goes all the way.
    MoveJoint(p + (target - p) * mWeight);
}

const IKJoint* BallJointAngleConstraint::GetKeyJoint() const {
    // The mask drops bits 14 and up of mKind, so flags held there do not affect the comparison.
    return (mpJoint->mKind & 0x3FFF) == 0x20 ? mpFirst : mpJoint;
}

float BallJointAngleConstraint::Prepare(const JointKey* key) {
    // The cast yields null both for a null key and for a key of another class. In that case the
    // old limit stays, unused while the constraint is disabled.
    const auto* ball = dynamic_cast<const BallJointKey*>(key);
    mbEnabled = ball != nullptr && ball->mAngleConstraint_Enabled;
    if (ball != nullptr)
        mMaxBend = ball->mAngleConstraint_MaxBendAngle * kDegreesToRadians;
    return 0.0f;
}

bool BallJointAngleConstraint::LimitBend(float& angle) {
    if (mMaxBend < 0.0f)
        return false;
    Quaternion parentDelta;
    Vector3 axis;
    const float bendAngle = ComputeBendAngle(parentDelta, axis);
    if (!(bendAngle > mMaxBend))
        return false;
    angle = mMaxBend;
    return true;
}

float HingeJointAngleConstraint::Prepare(const JointKey* key) {
    const auto* hinge = dynamic_cast<const HingeJointKey*>(key);
    mbEnabled = hinge != nullptr && hinge->mAngleConstraint_Enabled;
    if (hinge != nullptr) {
        mMaxBendIn = hinge->mAngleConstraint_MaxBendInAngle * kDegreesToRadians;
        mMaxBendOut = hinge->mAngleConstraint_MaxBendOutAngle * kDegreesToRadians;
    }
    return 0.0f;
}

bool HingeJointAngleConstraint::LimitBend(float& angle) {
    if (mMaxBendIn < 0.0f && mMaxBendOut < 0.0f)
        return false;
    Quaternion parentDelta;
    Vector3 axis;
    float bendAngle = ComputeBendAngle(parentDelta, axis);
    // The sign comes from the hinge axis, carried along by the parent's turn: a bend about the
    // opposite direction is an out-bend, so 0.5 becomes -0.5 and is tested against -mMaxBendOut.
    if (Vector3::Dot(parentDelta * mHingeAxis, axis) < 0.0f)
        bendAngle = -bendAngle;
    // A negative limit leaves its side free, as every joint limit does: clamped to it, a free
    // out-bend (-1) would hold the joint bent inward by that amount and never let it straighten.
    bool clamped = false;
    if (mMaxBendIn >= 0.0f && bendAngle > mMaxBendIn) {
        bendAngle = mMaxBendIn;
        clamped = true;
    } else if (mMaxBendOut >= 0.0f && bendAngle < -mMaxBendOut) {
        bendAngle = -mMaxBendOut;
        clamped = true;
    }
    // The bend is measured from the rest pose, but BendTarget expects the angle from a straight
    // limb. With a rest angle of 0.25 and an in limit of 2.0, a bend of 2.5 gives 2.25.
    angle = mRestAngle + bendAngle;
    return clamped;
}
