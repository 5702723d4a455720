#include "animation/skeletal/ParticleIKSkeleton.h"

#include <algorithm>

#include "animation/skeletal/SkeletonInstance.h"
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
    mFrameTime = FrameTimer::Get().GetFrameTime();
    if (!(mFrameTime > 1e-6f) || GetConstraintCount() == 0)
        return;  // paused, or nothing to hold: the pose stays as animated
    mInverseFrameTime = 1.0f / mFrameTime;
}
