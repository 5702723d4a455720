#pragma once
// The motion constraints of the particle IK skeleton: limits on how fast a joint moves and
// turns from one frame to the next, read from its joint key each update.
//
//   JointTranslationConstraint    limits the joint's linear velocity and acceleration
//   JointRotationConstraint       limits the bend's angular velocity and acceleration
//     BallJointRotationConstraint   about the axis the bend turns about
//     HingeJointRotationConstraint  about the hinge axis, counted from its rest angle
//
// Velocities are measured in a reference frame (JointKey::ReferenceFrame): the world, or
// relative to the skeleton's first joint ("Root") or to the constraint's parent joint A. A
// clamped motion is turned back into world terms and J is moved to where the clamped motion
// takes it from its previous place (translation), or to the bend the clamped turn reaches
// (rotation); the joints it joins turn to follow as the other constraints make them.
//
// A negative limit means unlimited; a constraint whose limits are all negative never moves
// anything. Every motion constraint keeps the particle skeleton that owns it, for the frame
// time and the first joint. Inside one instance's evaluation; no allocation.
#include <cstdint>

#include "animation/skeletal/AnimationConstraint.h"

class ParticleIKSkeleton;

class JointTranslationConstraint : public AnimationConstraint {
public:
    explicit JointTranslationConstraint(ParticleIKSkeleton* skeleton) : mpSkeleton(skeleton) {}
    float Prepare(const JointKey* key) override;
    void Apply() override;

    // J's velocity in the reference frame.
    virtual Vector3 FrameVelocity(float inverseFrameTime) const;
    // The frame's acceleration for `velocity` against the velocities stored last update.
    virtual Vector3 FrameAcceleration(float inverseFrameTime, const Vector3& velocity) const;
    // The acceleration measured from the joints' own stored velocities (not used by Apply).
    virtual Vector3 FrameAccelerationMeasured(float inverseFrameTime) const;
    // `velocity` relative to the parent (or the first joint) back in world terms.
    virtual Vector3 ParentVelocityToWorld(float inverseFrameTime, const Vector3& velocity) const;
    virtual Vector3 RootVelocityToWorld(float inverseFrameTime, const Vector3& velocity) const;
    // Clamps the acceleration (the velocity following it) and then the velocity to the limits;
    // true when either was clamped.
    virtual bool ClampMotion(Vector3& velocity, Vector3& acceleration, float frameTime) const;

    ParticleIKSkeleton* mpSkeleton;
    float mMaxVelocity = -1.0f;
    float mMaxAcceleration = -1.0f;
    int32_t mReferenceFrame = 0;  // JointKey::ReferenceFrame
    float mWeight = 1.0f;

private:
    // The joint velocities are measured against: the first joint (Root), A (Parent) or none.
    const IKJoint* ReferenceJoint() const;
    // The stored velocity of J in the reference frame (each part only when stored).
    Vector3 StoredFrameVelocity() const;
};

// What both rotation constraints share: the angular velocity of the frame, its clamp and the
// previous bend of B about J.
class JointRotationConstraint : public AnimationConstraint {
public:
    // `skeleton`: the owner; `rest*`: the global rest transforms of J, A and B.
    JointRotationConstraint(ParticleIKSkeleton* skeleton, const Transform& restJoint, const Transform& restFirst,
                            const Transform& restSecond)
        : mpSkeleton(skeleton), mRestJoint(restJoint), mRestFirst(restFirst), mRestSecond(restSecond) {}
    float Prepare(const JointKey* key) override;
    void Apply() override;

    // J's turn over this frame in the reference frame (world, relative to the first joint or
    // to A), from its previous and current solve rotations; the acceleration is its change
    // from the velocity stored last frame.
    virtual Vector3 FrameAngularVelocity(float inverseFrameTime) const;
    virtual Vector3 FrameAngularAcceleration(float inverseFrameTime, const Vector3& angularVelocity) const;
    // A relative angular velocity back in world terms: J's previous turn by `angularVelocity`
    // carried over the reference joint's turn since the previous frame; unchanged unless both
    // have a previous transform.
    virtual Vector3 RootAngularVelocityToWorld(float frameTime, float inverseFrameTime,
                                               const Vector3& angularVelocity) const;
    virtual Vector3 ParentAngularVelocityToWorld(float frameTime, float inverseFrameTime,
                                                 const Vector3& angularVelocity) const;
    // As JointTranslationConstraint::ClampMotion, with the angular limits.
    virtual bool ClampAngularMotion(Vector3& angularVelocity, Vector3& angularAcceleration, float frameTime) const;
    // The bend of the previous frame (JointAngleConstraint::ComputeBend on the previous
    // transforms).
    virtual void ComputePreviousBend(Quaternion& parentDelta, Quaternion& bend) const;
    // The bend angle the clamped turn reaches over the frame.
    virtual float TargetBendAngle(const Vector3& angularVelocity, float frameTime) const = 0;

    ParticleIKSkeleton* mpSkeleton;
    float mMaxAngularVelocity = -1.0f;      // radians per second
    float mMaxAngularAcceleration = -1.0f;  // radians per second squared
    int32_t mReferenceFrame = 0;
    float mWeight = 1.0f;
    Transform mRestJoint;
    Transform mRestFirst;
    Transform mRestSecond;

protected:
    // The reference joint of a relative frame, or null for the world frame.
    const IKJoint* ReferenceJoint() const;
    // The stored angular velocity of the frame (zero when not stored).
    Vector3 StoredFrameAngularVelocity() const;
    Vector3 RelativeToWorld(const IKJoint* reference, float frameTime, float inverseFrameTime,
                            const Vector3& angularVelocity) const;
};

class BallJointRotationConstraint : public JointRotationConstraint {
public:
    using JointRotationConstraint::JointRotationConstraint;
    // The previous bend angle moved by the turn, signed by the turn's side of the bend axis.
    float TargetBendAngle(const Vector3& angularVelocity, float frameTime) const override;
};

class HingeJointRotationConstraint : public JointRotationConstraint {
public:
    HingeJointRotationConstraint(ParticleIKSkeleton* skeleton, const Transform& restJoint, const Transform& restFirst,
                                 const Transform& restSecond, const Vector3& hingeAxis, float restAngle)
        : JointRotationConstraint(skeleton, restJoint, restFirst, restSecond), mHingeAxis(hingeAxis),
          mRestAngle(restAngle) {}
    // The previous signed bend about the hinge axis plus the rest angle, moved by the turn.
    float TargetBendAngle(const Vector3& angularVelocity, float frameTime) const override;

    Vector3 mHingeAxis;
    float mRestAngle = 0.0f;
};
