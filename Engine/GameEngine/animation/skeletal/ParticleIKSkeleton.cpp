#include "animation/skeletal/ParticleIKSkeleton.h"

#include <algorithm>

#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "meta/TypeDescription.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/Agent.h"
#include "core/time/FrameTimer.h"
#include "scene/Node.h"

namespace {

const Symbol& UnknownJointKey() {
    static const Symbol sName("Unknown");
    return sName;
}

}  // namespace

void ParticleIKSkeleton::SetSkeleton(SkeletonInstance* instance) {
    if (instance == mpInstance)
        return;
    if (mpInstance != nullptr)
        for (int32_t i = 0; i < mpInstance->mNodes.GetSize(); ++i)
            if (mpInstance->mNodes[i].mpIKJoint != nullptr && mpInstance->mNodes[i].mpIKJoint >= mpJoints.get() &&
                mpInstance->mNodes[i].mpIKJoint < mpJoints.get() + mJointCount)
                mpInstance->mNodes[i].mpIKJoint = nullptr;
    mConstraints[0].clear();  // they point at the joints replaced here
    mConstraints[1].clear();
    mpInstance = instance;
    mJointCount = instance != nullptr ? instance->mNodes.GetSize() : 0;
    mpJoints.reset(mJointCount > 0 ? new IKJoint[static_cast<size_t>(mJointCount)] : nullptr);
    for (int32_t i = 0; i < mJointCount; ++i) {
        IKJoint& joint = mpJoints[i];
        instance->mNodes[i].mpIKJoint = &joint;
        joint.mIndex = i;
        joint.mKind |= IKJoint::kBound;
        joint.mpKeyName = &UnknownJointKey();
    }
}

void ParticleIKSkeleton::ReadJointTransforms() {
    if (mpInstance == nullptr)
        return;
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        Node& node = mpInstance->mNodes[i].mNode;
        if ((joint.mKind & (IKJoint::kBallGroup | IKJoint::kHingeGroup)) != 0) {
            node.CalcGlobalTransform();
            joint.mInput = node.GetWorldTransform();
            joint.mState |= IKJoint::kInputGlobal;
        } else {
            joint.mInput = node.GetLocalTransform();
            joint.mState |= IKJoint::kInputLocal;
        }
        joint.mWeight = 1.0f;
    }
}

void ParticleIKSkeleton::Update(SkeletonInstance*) {
    Solve(FrameTimer::Get().GetFrameTime());
}

void ParticleIKSkeleton::Solve(float frameTime) {
    mFrameTime = frameTime;
    if (!(mFrameTime > 1e-6f) || GetConstraintCount() == 0 || mpInstance == nullptr)
        return;  // paused, or nothing to hold: the pose and the velocities stay
    mInverseFrameTime = 1.0f / mFrameTime;
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    for (int32_t i = 0; i < count; ++i)
        mpJoints[i].mSolve = mpJoints[i].mInput;
    for (const auto& list : mConstraints) {
        for (const std::unique_ptr<AnimationConstraint>& constraint : list) {
            const IKJoint* keyJoint = constraint->GetKeyJoint();
            constraint->Prepare(keyJoint != nullptr ? FindJointKey(*keyJoint) : nullptr);
        }
        for (int32_t pass = 0; pass < kSolvePasses; ++pass)
            for (const std::unique_ptr<AnimationConstraint>& constraint : list)
                constraint->Apply();
    }
    // Records come parents first: each node is placed in its parent's solved frame.
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        Node& node = mpInstance->mNodes[i].mNode;
        if ((joint.mState & IKJoint::kInputGlobal) != 0)
            node.SetWorldTransform(joint.mSolve, false);
        else if (node.GetLockCount() == 0)
            node.SetLocalTransform(joint.mSolve);
    }
    StoreVelocities(count);
}

Vector3 ParticleIKSkeleton::RelativeAngularVelocity(const IKJoint& joint, const IKJoint& reference) const {
    if ((joint.mState & IKJoint::kPreviousValid) == 0 || (reference.mState & IKJoint::kPreviousValid) == 0)
        return Vector3();
    Quaternion delta = (joint.mSolve.mRot * reference.mSolve.mRot.Conjugate()) *
                       (joint.mPrevious.mRot * reference.mPrevious.mRot.Conjugate()).Conjugate();
    delta.Normalize();
    return delta.GetRotationVector() * mInverseFrameTime;
}

void ParticleIKSkeleton::StoreVelocities(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        const int32_t kind = joint.mKind & ~IKJoint::kBound;
        if (kind == 0)
            continue;
        Node& node = mpInstance->mNodes[i].mNode;
        node.CalcGlobalTransform();
        const bool previous = (joint.mState & IKJoint::kPreviousValid) != 0;
        joint.mLinearVelocity =
            previous ? (joint.mSolve.mTrans - joint.mPrevious.mTrans) * mInverseFrameTime : Vector3();
        Vector3 angular;
        if (previous) {
            Quaternion turn = joint.mSolve.mRot * joint.mPrevious.mRot.Conjugate();
            turn.Normalize();
            angular = turn.GetRotationVector() * mInverseFrameTime;
        }
        joint.mAngularVelocity = angular;
        joint.mState |= IKJoint::kLinearVelocityStored | IKJoint::kAngularVelocityStored;
        const SklNodeData* parent = mpInstance->mNodes[i].mpParent;
        if (kind != IKJoint::kKindNoParent && parent != nullptr) {
            const int32_t parentIndex = static_cast<int32_t>(parent - &mpInstance->mNodes[0]);
            joint.mAngularVelocityRoot = RelativeAngularVelocity(joint, mpJoints[0]);
            joint.mAngularVelocityParent =
                parentIndex >= 0 && parentIndex < count ? RelativeAngularVelocity(joint, mpJoints[parentIndex]) : Vector3();
            joint.mState |= IKJoint::kRootAngularVelocityStored | IKJoint::kParentAngularVelocityStored;
        }
    }
    // The previous transforms only after every relative velocity has read them.
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        if ((joint.mKind & ~IKJoint::kBound) == 0)
            continue;
        joint.mPrevious = mpInstance->mNodes[i].mNode.GetWorldTransform();
        joint.mState |= IKJoint::kPreviousValid;
    }
}

const JointKey* ParticleIKSkeleton::FindJointKey(const IKJoint& joint) const {
    Agent* agent = mpInstance != nullptr ? mpInstance->mpAgent.Get() : nullptr;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || joint.mpKeyName == nullptr)
        return nullptr;
    if (const BallJointKey* ball = props->GetKeyValue<BallJointKey>(*joint.mpKeyName, true))
        return ball;
    return props->GetKeyValue<HingeJointKey>(*joint.mpKeyName, true);
}
