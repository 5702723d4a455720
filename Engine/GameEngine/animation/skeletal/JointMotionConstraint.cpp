/*
 * Limits how fast a joint moves and turns between frames. Prepare copies the switch, limits and
 * reference frame from the joint key and has to run before Apply. Apply measures the motion of the
 * current solve against the previous transforms, derives an acceleration from the velocity stored
 * earlier, and clamps both. When something was clamped, the velocity goes back to world terms and
 * the joint is moved part or all of the way, by mWeight, to where that velocity leads. The
 * rotation constraints also work by moving the joint, to a place that gives the bend angle chosen
 * by the ball or hinge subclass.
 */
#include "animation/skeletal/JointMotionConstraint.h"

#include <cmath>

#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleIKSkeleton.h"

namespace {

// The length of `v`; a squared length below 1e-20 counts as 1.
float MotionLength(const Vector3& v) {
    // Callers divide by this result, so the substitute of 1 keeps the division finite for a vector
    // of zero or nearly zero length.
    const float squared = v.LengthSquared();
    return squared < 1e-20f ? 1.0f : std::sqrt(squared);
}

// `v` scaled to `length` when it is longer; true when it was.
bool ClampLength(Vector3& v, float length) {
    // A negative limit means unlimited, while zero is a real limit that stops the motion entirely.
    if (length < 0.0f)
        return false;
    const float current = MotionLength(v);
    // Written as a negated comparison so that a NaN length or limit also leaves v alone.
    if (!(current > length))
        return false;
    // Scaling keeps the direction: (3, 4, 0) has length 5, so a limit of 2.5 gives (1.5, 2, 0).
    v = v * (length / current);
    return true;
}

// The joint a motion is measured against in `frame`: the skeleton's first joint (Root), the
// constraint's parent joint (Parent) or none (World).
IKJoint* MotionReferenceJoint(int32_t frame, ParticleIKSkeleton* skeleton, IKJoint* parent) {
    if (frame == JointKey::eReferenceFrame_Root)
        return skeleton->GetJoint(0);
    if (frame == JointKey::eReferenceFrame_Parent)
        return parent;
    // World and any unknown frame value end up here, and callers then measure in world terms.
    return nullptr;
}

}  // namespace

// ---- Translation ----

float JointTranslationConstraint::Prepare(const JointKey* key) {
    mbEnabled = key != nullptr && key->mTranslationConstraint_Enabled;
    // When disabled, the limits from an earlier key stay in place, which does no harm because
    // Apply returns before reading them.
    if (mbEnabled) {
        mReferenceFrame = key->mTranslationConstraint_ReferenceFrame;
        mMaxVelocity = key->mTranslationConstraint_MaxVelocity;
        mMaxAcceleration = key->mTranslationConstraint_MaxAcceleration;
    }
    return 0.0f;
}

const IKJoint* JointTranslationConstraint::ReferenceJoint() const {
    return MotionReferenceJoint(mReferenceFrame, mpSkeleton, mpFirst);
}

Vector3 JointTranslationConstraint::FrameVelocity(float inverseFrameTime) const {
    Vector3 velocity = mpJoint->LinearVelocity(inverseFrameTime);
    if (const IKJoint* reference = ReferenceJoint())
        velocity = velocity - reference->LinearVelocity(inverseFrameTime);
    return velocity;
}

Vector3 JointTranslationConstraint::StoredFrameVelocity() const {
    Vector3 stored;
    // J and the reference are checked separately, since either may lack a stored velocity; a
    // missing one counts as zero.
    if ((mpJoint->mState & IKJoint::kLinearVelocityStored) != 0)
        stored = mpJoint->mLinearVelocity;
    const IKJoint* reference = ReferenceJoint();
    if (reference != nullptr && (reference->mState & IKJoint::kLinearVelocityStored) != 0)
        stored = stored - reference->mLinearVelocity;
    return stored;
}

Vector3 JointTranslationConstraint::FrameAcceleration(float inverseFrameTime, const Vector3& velocity) const {
    // Starts as the acceleration from rest; the stored velocity is then taken off where there is
    // one. With a velocity of 2, a stored velocity of 1.5 and an inverse frame time of 30, the
    // result is 60 - 45 = 15.
    Vector3 acceleration = velocity * inverseFrameTime;
    if ((mpJoint->mState & IKJoint::kLinearVelocityStored) == 0)
        return acceleration;
    const IKJoint* reference = ReferenceJoint();
    if (reference == nullptr)
        return acceleration - mpJoint->mLinearVelocity * inverseFrameTime;
    // The relative change needs stored velocities of both joints. Without the reference's, the
    // acceleration from rest is returned.
    if ((reference->mState & IKJoint::kLinearVelocityStored) != 0)
        acceleration = acceleration - (mpJoint->mLinearVelocity - reference->mLinearVelocity) * inverseFrameTime;
    return acceleration;
}

Vector3 JointTranslationConstraint::FrameAccelerationMeasured(float inverseFrameTime) const {
    Vector3 acceleration = mpJoint->LinearAcceleration(inverseFrameTime);
    const IKJoint* reference = ReferenceJoint();
    if (reference != nullptr && (reference->mState & IKJoint::kLinearVelocityStored) != 0)
        acceleration = acceleration - reference->LinearAcceleration(inverseFrameTime);
    return acceleration;
}

Vector3 JointTranslationConstraint::ParentVelocityToWorld(float inverseFrameTime, const Vector3& velocity) const {
    // Adds back what FrameVelocity subtracted, so both must use the same inverse frame time.
    // mpFirst is read unchecked and must be set.
    return velocity + mpFirst->LinearVelocity(inverseFrameTime);
}

Vector3 JointTranslationConstraint::RootVelocityToWorld(float inverseFrameTime, const Vector3& velocity) const {
    const IKJoint* root = mpSkeleton->GetJoint(0);
    return root != nullptr ? velocity + root->LinearVelocity(inverseFrameTime) : velocity;
}

// Acceleration is clamped first because it changes the velocity; the velocity limit then has the
// last word. Along one axis, with a stored velocity of 1, a velocity of 4 and a frame time of 0.5,
// the acceleration is 6. A limit of 2 brings the velocity to 2 * 0.5 + 1 = 2, and a velocity limit
// of 1.5 then cuts it to 1.5.
bool JointTranslationConstraint::ClampMotion(Vector3& velocity, Vector3& acceleration, float frameTime) const {
    bool clamped = false;
    if (ClampLength(acceleration, mMaxAcceleration)) {
        velocity = acceleration * frameTime + StoredFrameVelocity();
        clamped = true;
    }
    // ClampLength stands on the left so that it runs even when clamped is already true; the other
    // way round, the velocity limit would be skipped after an acceleration clamp.
    return ClampLength(velocity, mMaxVelocity) || clamped;
}

void JointTranslationConstraint::Apply() {
    if (!mbEnabled)
        return;
    const float dt = mpSkeleton->GetFrameTime();
    const float inverse = mpSkeleton->GetInverseFrameTime();
    Vector3 velocity = FrameVelocity(inverse);
    Vector3 acceleration = FrameAcceleration(inverse, velocity);
    // Within the limits the joint stays exactly where the solve has put it.
    if (!ClampMotion(velocity, acceleration, dt))
        return;
    if (mReferenceFrame == JointKey::eReferenceFrame_Root)
        velocity = RootVelocityToWorld(inverse, velocity);
    else if (mReferenceFrame == JointKey::eReferenceFrame_Parent)
        velocity = ParentVelocityToWorld(inverse, velocity);
    const Vector3 p = mpJoint->mSolve.mTrans;
    // The target is counted from the previous position, not the current one. From a previous x of
    // 10, a clamped velocity of 3 over 0.1 s gives 10.3; with the joint now at 10.5, a weight of
    // 0.5 moves it to 10.4 and a weight of 1 to 10.3.
    const Vector3 target = mpJoint->mPrevious.mTrans + velocity * dt;
    MoveJoint(p + (target - p) * mWeight);
}

// ---- Rotation ----

float JointRotationConstraint::Prepare(const JointKey* key) {
    mbEnabled = key != nullptr && key->mRotationConstraint_Enabled;
    if (mbEnabled) {
        // The key holds degrees and the solve works in radians. An unlimited -1 becomes about
        // -0.0175, still negative, so ClampLength still reads it as no limit.
        mMaxAngularVelocity = key->mRotationConstraint_MaxAngularVelocity * kDegreesToRadians;
        mMaxAngularAcceleration = key->mRotationConstraint_MaxAngularAcceleration * kDegreesToRadians;
        mReferenceFrame = key->mRotationConstraint_ReferenceFrame;
    }
    return 0.0f;
}

const IKJoint* JointRotationConstraint::ReferenceJoint() const {
    return MotionReferenceJoint(mReferenceFrame, mpSkeleton, mpFirst);
}

// This frame's turn of the joint (its previous against its current solve), not the velocity
// stored last frame: the limits act on the turn being made, and the acceleration is the change
// from the stored velocity.
Vector3 JointRotationConstraint::FrameAngularVelocity(float inverseFrameTime) const {
    if (const IKJoint* reference = ReferenceJoint())
        return mpJoint->AngularVelocity(*reference, inverseFrameTime);
    if (mReferenceFrame == JointKey::eReferenceFrame_Root || mReferenceFrame == JointKey::eReferenceFrame_Parent)
        return Vector3();  // no reference joint to turn against
    return mpJoint->AngularVelocity(inverseFrameTime);
}

// Unlike linear velocity, the joint keeps a separate angular velocity for each reference frame,
// each with its own state flag, so nothing is subtracted here. The frame chosen must match the one
// FrameAngularVelocity measured in, or the acceleration would compare different quantities.
Vector3 JointRotationConstraint::StoredFrameAngularVelocity() const {
    const int32_t state = mpJoint->mState;
    if (mReferenceFrame == JointKey::eReferenceFrame_Root)
        return (state & IKJoint::kRootAngularVelocityStored) != 0 ? mpJoint->mAngularVelocityRoot : Vector3();
    if (mReferenceFrame == JointKey::eReferenceFrame_Parent)
        return (state & IKJoint::kParentAngularVelocityStored) != 0 ? mpJoint->mAngularVelocityParent : Vector3();
    return (state & IKJoint::kAngularVelocityStored) != 0 ? mpJoint->mAngularVelocity : Vector3();
}

Vector3 JointRotationConstraint::FrameAngularAcceleration(float inverseFrameTime, const Vector3& angularVelocity) const {
    return (angularVelocity - StoredFrameAngularVelocity()) * inverseFrameTime;
}

Vector3 JointRotationConstraint::RelativeToWorld(const IKJoint* reference, float frameTime, float inverseFrameTime,
                                                 const Vector3& angularVelocity) const {
    // The reference's turn can be worked out only when both joints have a previous transform;
    // otherwise the velocity passes through unchanged.
    if (reference == nullptr || (mpJoint->mState & IKJoint::kPreviousValid) == 0 ||
        (reference->mState & IKJoint::kPreviousValid) == 0)
        return angularVelocity;
    Quaternion step;
    step.FromRotationVector(angularVelocity * frameTime);
    const Quaternion& previous = mpJoint->mPrevious.mRot;
    // Puts the reference's turn since the previous frame between J's previous rotation and its
    // inverse, then applies the clamped step. If the reference has not turned, its two rotations
    // cancel, then the two previous ones do, and q is just step. The order of the factors matters,
    // as quaternion products do not commute.
    Quaternion q = step * previous * reference->mPrevious.mRot.Conjugate() * reference->mSolve.mRot * previous.Conjugate();
    // Removes the rounding error gathered over the products before the rotation vector is taken.
    q.Normalize();
    return q.ToRotationVector() * inverseFrameTime;
}

Vector3 JointRotationConstraint::RootAngularVelocityToWorld(float frameTime, float inverseFrameTime,
                                                            const Vector3& angularVelocity) const {
    return RelativeToWorld(mpSkeleton->GetJoint(0), frameTime, inverseFrameTime, angularVelocity);
}

Vector3 JointRotationConstraint::ParentAngularVelocityToWorld(float frameTime, float inverseFrameTime,
                                                              const Vector3& angularVelocity) const {
    return RelativeToWorld(mpFirst, frameTime, inverseFrameTime, angularVelocity);
}

bool JointRotationConstraint::ClampAngularMotion(Vector3& angularVelocity, Vector3& angularAcceleration,
                                                 float frameTime) const {
    bool clamped = false;
    if (ClampLength(angularAcceleration, mMaxAngularAcceleration)) {
        // Reverses FrameAngularAcceleration using the same stored velocity, so the new velocity is
        // the stored one plus the change the limit allows.
        angularVelocity = angularAcceleration * frameTime + StoredFrameAngularVelocity();
        clamped = true;
    }
    return ClampLength(angularVelocity, mMaxAngularVelocity) || clamped;
}

// Rebuilds last frame's bend from the parent's previous rotation and the previous positions of J
// and B, set against the rest transforms. Both mpFirst and mpSecond are read unchecked.
void JointRotationConstraint::ComputePreviousBend(Quaternion& parentDelta, Quaternion& bend) const {
    BendFromRest(mpFirst->mPrevious.mRot, mpJoint->mPrevious.mTrans, mpSecond->mPrevious.mTrans, mRestJoint,
                 mRestFirst, mRestSecond, parentDelta, bend);
}

void JointRotationConstraint::Apply() {
    // Without a second joint there is no bend to limit, and the steps below read mpSecond.
    if (!mbEnabled || mpSecond == nullptr)
        return;
    const float dt = mpSkeleton->GetFrameTime();
    const float inverse = mpSkeleton->GetInverseFrameTime();
    Vector3 angularVelocity = FrameAngularVelocity(inverse);
    Vector3 angularAcceleration = FrameAngularAcceleration(inverse, angularVelocity);
    if (!ClampAngularMotion(angularVelocity, angularAcceleration, dt))
        return;
    if (mReferenceFrame == JointKey::eReferenceFrame_Root)
        angularVelocity = RootAngularVelocityToWorld(dt, inverse, angularVelocity);
    else if (mReferenceFrame == JointKey::eReferenceFrame_Parent)
        angularVelocity = ParentAngularVelocityToWorld(dt, inverse, angularVelocity);
    // The clamped velocity becomes one bend angle, and J is then moved to reach it between the
    // current positions of the two outer joints.
    const float angle = TargetBendAngle(angularVelocity, dt);
    const Vector3 p = mpJoint->mSolve.mTrans;
    const Vector3 target = BendTarget(p, mpFirst->mSolve.mTrans, mpSecond->mSolve.mTrans, angle);
    MoveJoint(p + (target - p) * mWeight);
}

float BallJointRotationConstraint::TargetBendAngle(const Vector3& angularVelocity, float frameTime) const {
    Quaternion parentDelta;
    Quaternion bend;
    ComputePreviousBend(parentDelta, bend);
    Vector3 axis;
    float angle = 0.0f;
    bend.GetAxisAngle(axis, angle);
    const float speed = angularVelocity.Length();
    // Only the sign of the dot product below is used. A zero velocity gives a zero direction,
    // which counts as the positive side and adds nothing, since speed is zero too.
    const Vector3 direction = angularVelocity * (1.0f / MotionLength(angularVelocity));
    // The full speed is applied, not its share along the axis. From an angle of 0.5, a speed of 2
    // over 0.1 s gives 0.7 on the axis side and 0.3 on the other.
    return angle + (Vector3::Dot(axis, direction) >= 0.0f ? speed : -speed) * frameTime;
}

float HingeJointRotationConstraint::TargetBendAngle(const Vector3& angularVelocity, float frameTime) const {
    Quaternion parentDelta;
    Quaternion bend;
    ComputePreviousBend(parentDelta, bend);
    Vector3 axis;
    float angle = 0.0f;
    bend.GetAxisAngle(axis, angle);
    // The hinge axis is turned by parentDelta so that it can be compared with the bend axis and
    // the angular velocity.
    const Vector3 hinge = parentDelta * mHingeAxis;
    // The bend axis may point either way along the hinge, so the angle takes its sign from the
    // side it is on.
    const float signedAngle = Vector3::Dot(hinge, axis) >= 0.0f ? angle : -angle;
    const float speed = angularVelocity.Length();
    // With a bend of 0.4 about the opposite axis, a rest angle of 0.1 and a speed of 2 along the
    // hinge for 0.1 s, the result is -0.4 + 0.1 + 0.2 = -0.1.
    return signedAngle + mRestAngle + (Vector3::Dot(angularVelocity, hinge) >= 0.0f ? speed : -speed) * frameTime;
}
