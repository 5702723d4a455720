#pragma once
// The joint keys: the constraint settings of one joint of a physically driven (inverse
// kinematics) skeleton, kept as property values of the agent. A BallJointKey bends freely up
// to one angle, a HingeJointKey bends about one axis with separate in and out limits. A new
// key keeps the bone length and leaves every other constraint off; a negative velocity or
// acceleration limit means unlimited.
//
// Stored layouts, in member order (the angle members sit at the end of the object but are
// listed after mAngleConstraint_Enabled):
//   mBoneLengthConstraint_Enabled (bool), mBoneLengthConstraint_RestRelative (bool),
//   mBoneLengthConstraint_NodeInverseMass (float), mBoneLengthConstraint_ParentInverseMass
//   (float), mAngleConstraint_Enabled (bool),
//     BallJointKey:  mAngleConstraint_MaxBendAngle (float, degrees)
//     HingeJointKey: mAngleConstraint_MaxBendInAngle, mAngleConstraint_MaxBendOutAngle (floats)
//   mTranslationConstraint_Enabled (bool), mTranslationConstraint_ReferenceFrame (int32:
//   "World" 0, "Root" 1, "Parent" 2), mTranslationConstraint_MaxVelocity (float),
//   mTranslationConstraint_MaxAcceleration (float), mRotationConstraint_Enabled (bool),
//   mRotationConstraint_ReferenceFrame (int32, the same names),
//   mRotationConstraint_MaxAngularVelocity (float, degrees/s),
//   mRotationConstraint_MaxAngularAcceleration (float, degrees/s²).
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class JointKey {
public:
    enum ReferenceFrame : int32_t {
        eReferenceFrame_World = 0,
        eReferenceFrame_Root = 1,
        eReferenceFrame_Parent = 2,
    };

    JointKey() = default;
    JointKey(const JointKey&) = default;
    JointKey& operator=(const JointKey&) = default;
    virtual ~JointKey() = default;

    // The description of the whole key and where it begins, whatever pointer reached it.
    virtual MetaClassDescription* GetMetaClassDescription() const = 0;
    virtual const void* GetCompleteObject() const { return this; }

    bool mBoneLengthConstraint_Enabled = true;
    bool mBoneLengthConstraint_RestRelative = false;
    float mBoneLengthConstraint_NodeInverseMass = 1.0f;
    float mBoneLengthConstraint_ParentInverseMass = 1.0f;
    bool mAngleConstraint_Enabled = false;
    bool mTranslationConstraint_Enabled = false;
    int32_t mTranslationConstraint_ReferenceFrame = eReferenceFrame_World;
    float mTranslationConstraint_MaxVelocity = -1.0f;
    float mTranslationConstraint_MaxAcceleration = -1.0f;
    bool mRotationConstraint_Enabled = false;
    int32_t mRotationConstraint_ReferenceFrame = eReferenceFrame_World;
    float mRotationConstraint_MaxAngularVelocity = -1.0f;
    float mRotationConstraint_MaxAngularAcceleration = -1.0f;
};

class BallJointKey : public JointKey {
public:
    MetaClassDescription* GetMetaClassDescription() const override;

    float mAngleConstraint_MaxBendAngle = 0.0f;
};

class HingeJointKey : public JointKey {
public:
    MetaClassDescription* GetMetaClassDescription() const override;

    float mAngleConstraint_MaxBendInAngle = 0.0f;
    float mAngleConstraint_MaxBendOutAngle = 0.0f;
};

KV_META_CLASS_NAME(BallJointKey)
KV_META_CLASS_NAME(HingeJointKey)
KV_META_DECLARE_TYPE(BallJointKey)
KV_META_DECLARE_TYPE(HingeJointKey)
