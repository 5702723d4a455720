#pragma once
// The joint constraints of the particle IK skeleton. Each update the skeleton prepares every
// constraint once (it reads its settings from its joint's key, a BallJointKey or HingeJointKey
// of the agent) and then applies every constraint three times in list order. A constraint moves
// the working positions (IKJoint::mSolve) of the joints it joins and turns their working
// rotations so that the bones keep pointing at the moved joints.
//
//   BoneLengthConstraint        keeps the bone from its parent at its rest length, moving
//                               both ends by their inverse masses
//   BallJointAngleConstraint    limits the bend at a joint to one angle
//   HingeJointAngleConstraint   limits the bend about the hinge axis (in and out limits)
//
// Notation: J the constraint's joint, A its first end (the parent), B its second end (the
// child, possibly absent). Rest transforms are the records' global rest transforms.
//
// Inside one instance's evaluation, on the thread that runs it; no allocation.
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"

class JointKey;
struct IKJoint;

class AnimationConstraint {
public:
    AnimationConstraint() = default;
    AnimationConstraint(const AnimationConstraint&) = delete;
    AnimationConstraint& operator=(const AnimationConstraint&) = delete;
    virtual ~AnimationConstraint() = default;

    // Joint keys give their angles in degrees.
    static constexpr float kDegreesToRadians = 0.017453292f;

    // The joint whose key configures this constraint (J's by default).
    virtual const IKJoint* GetKeyJoint() const { return mpJoint; }
    // Reloads the settings from `key` (null, or a key of the wrong kind: disabled this update).
    virtual float Prepare(const JointKey* key) = 0;
    // Moves the joints; nothing while disabled.
    virtual void Apply() = 0;

    // The rotation turning `from` into `to` by the shortest arc; the identity when either is
    // shorter than 1e-6; a half turn about a perpendicular axis for nearly opposite vectors.
    static Quaternion ShortestArc(const Vector3& from, const Vector3& to);
    // The unit component of (p - a) perpendicular to (b - a); the zero vector when |b - a|² is
    // not above 1e-6.
    static Vector3 BendPlaneNormal(const Vector3& p, const Vector3& a, const Vector3& b);
    // The point on the circle through a and b, on p's side, at which the bend between (x - a) and
    // (b - x) is `angle`; for a tiny angle or no bend plane, the point of segment ab at p's share.
    static Vector3 BendTarget(const Vector3& p, const Vector3& a, const Vector3& b, float angle);
    // The turn of A from its rest rotation (parentDelta = firstRotation x conj(rest A)) and the
    // bend (normalised) from the rest direction of J to B, turned by that delta, to the
    // direction from `joint` to `second`.
    static void BendFromRest(const Quaternion& firstRotation, const Vector3& joint, const Vector3& second,
                             const Transform& restJoint, const Transform& restFirst, const Transform& restSecond,
                             Quaternion& parentDelta, Quaternion& bend);

    bool mbEnabled = false;
    IKJoint* mpJoint = nullptr;   // J
    IKJoint* mpFirst = nullptr;   // A
    IKJoint* mpSecond = nullptr;  // B, may be null

protected:
    // Moves J to `position`, turning J (towards B) and A (towards J) to follow.
    void MoveJoint(const Vector3& position);
};

class BoneLengthConstraint : public AnimationConstraint {
public:
    // `skeletonBoneLength`: the skeleton entry's bone length of J (the rest-relative target).
    explicit BoneLengthConstraint(float skeletonBoneLength) : mSkeletonBoneLength(skeletonBoneLength) {}
    float Prepare(const JointKey* key) override;
    void Apply() override;

    float mRestLength = 0.0f;
    float mParentShare = 0.5f;
    float mNodeShare = 0.5f;
    bool mbRestRelative = true;
    float mSkeletonBoneLength;
    bool mbRestLengthLoaded = false;
};

// What both angle constraints share: the bend of B about J against the rest pose.
class JointAngleConstraint : public AnimationConstraint {
public:
    // `rest*`: the global rest rotations and translations of J, A and B.
    JointAngleConstraint(const Transform& restJoint, const Transform& restFirst, const Transform& restSecond)
        : mRestJoint(restJoint), mRestFirst(restFirst), mRestSecond(restSecond) {}
    void Apply() override;
    // The clamped bend angle into `angle`; false when the bend needs no correction.
    virtual bool LimitBend(float& angle) = 0;
    // The parent's turn from its rest rotation and the bend rotation from the rest direction of
    // J to B (turned by that parent delta) to the actual one.
    void ComputeBend(Quaternion& parentDelta, Quaternion& bend) const;
    // The bend's angle (radians), its axis into `axis`.
    float ComputeBendAngle(Quaternion& parentDelta, Vector3& axis) const;

    float mWeight = 1.0f;
    Transform mRestJoint;
    Transform mRestFirst;
    Transform mRestSecond;
};

class BallJointAngleConstraint : public JointAngleConstraint {
public:
    using JointAngleConstraint::JointAngleConstraint;
    // A's key when J is a ball joint of kind 0x20, else J's.
    const IKJoint* GetKeyJoint() const override;
    float Prepare(const JointKey* key) override;
    bool LimitBend(float& angle) override;

    float mMaxBend = 0.0f;  // radians; negative: unlimited
};

class HingeJointAngleConstraint : public JointAngleConstraint {
public:
    HingeJointAngleConstraint(const Transform& restJoint, const Transform& restFirst, const Transform& restSecond,
                              const Vector3& hingeAxis, float restAngle)
        : JointAngleConstraint(restJoint, restFirst, restSecond), mHingeAxis(hingeAxis), mRestAngle(restAngle) {}
    float Prepare(const JointKey* key) override;
    // The signed bend about the hinge axis, clamped into [-out, in] (a negative limit leaves
    // its side free); the rest angle added in every case.
    bool LimitBend(float& angle) override;

    float mMaxBendIn = 0.0f;   // radians; negative: unlimited
    float mMaxBendOut = 0.0f;  // radians; negative: unlimited
    Vector3 mHingeAxis;
    float mRestAngle = 0.0f;
};
