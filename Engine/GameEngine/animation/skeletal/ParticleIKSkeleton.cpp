#include "animation/skeletal/ParticleIKSkeleton.h"

#include <algorithm>
#include <cmath>

#include "animation/Skeleton.h"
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

void ParticleIKSkeleton::BuildConstraints() {
    mConstraints[0].clear();
    mConstraints[1].clear();
    if (mpInstance == nullptr)
        return;
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    const Skeleton* skeleton = mpInstance->GetSkeleton();
    const auto kindOf = [&](int32_t i) { return mpJoints[i].mKind & ~IKJoint::kBound; };
    const auto parentOf = [&](int32_t i) {
        const SklNodeData* parent = mpInstance->mNodes[i].mpParent;
        const int32_t index = parent != nullptr ? static_cast<int32_t>(parent - &mpInstance->mNodes[0]) : -1;
        return index >= 0 && index < count ? index : -1;
    };
    const auto rest = [&](int32_t i) { return mpInstance->mNodes[i].mRestXform; };
    const auto isBall = [](int32_t kind) { return (kind & IKJoint::kBallGroup) != 0; };

    // Bone lengths.
    for (int32_t i = 1; i < count; ++i) {
        const int32_t kind = kindOf(i);
        const int32_t parent = parentOf(i);
        if (kind == 0 || parent < 0)
            continue;
        const int32_t parentKind = kindOf(parent);
        float c = 1.0f;
        float d = 1.0f;
        if (isBall(kind)) {
            if (parentKind == IKJoint::kKindNoParent)
                d = 0.0f;
            else if (kind == 0x1)
                c = 0.0f;
        } else if ((parentKind & (0x4 | 0x40)) != 0) {
            d = 0.0f;
        } else if (kind == 0x400 || kind == 0x2000) {
            c = 0.0f;
        }
        const float boneLength =
            skeleton != nullptr && i < skeleton->mEntries.GetSize() ? skeleton->mEntries[i].mBoneLength : 1.0f;
        auto bone = std::make_unique<BoneLengthConstraint>(boneLength);
        bone->mNodeShare = c + d > 1e-6f ? c / (c + d) : 0.5f;
        bone->mParentShare = c + d > 1e-6f ? d / (c + d) : 0.5f;
        bone->mRestLength = boneLength;
        bone->mpJoint = &mpJoints[i];
        bone->mpFirst = &mpJoints[parent];
        AddConstraint(isBall(kind) ? 0 : 1, std::move(bone));
    }

    // Bend angles.
    for (int32_t i = 1; i < count; ++i) {
        const int32_t kind = kindOf(i);
        const int32_t parent = parentOf(i);
        if (kind == 0 || parent < 0 || kind == 0x1 || kind == 0x80 || kind == 0x400 || kind == 0x2000)
            continue;
        const int32_t next = i + 1 < count ? i + 1 : -1;
        int32_t joint = i;
        int32_t first = parent;
        int32_t second = next;
        if (kind == 0x40) {
            joint = 0;
            first = i;
            second = count > 1 ? 1 : -1;
        }
        const Transform restSecond = second >= 0 ? rest(second) : Transform();
        std::unique_ptr<JointAngleConstraint> angle;
        if (kind == 0x200 || kind == 0x1000) {
            Vector3 axis(1.0f, 0.0f, 0.0f);
            if (kind == 0x200)
                axis = rest(joint).mTrans.x >= 0.0f ? Vector3(0.0f, -1.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
            const Vector3 bone = rest(joint).mTrans - rest(first).mTrans;
            const Vector3 child = restSecond.mTrans - rest(joint).mTrans;
            float restAngle = 0.0f;
            if (second >= 0 && bone.LengthSquared() > 0.0f && child.LengthSquared() > 0.0f)
                restAngle = std::acos(std::clamp(Vector3::Dot(bone.Normalized(), child.Normalized()), -1.0f, 1.0f));
            angle = std::make_unique<HingeJointAngleConstraint>(rest(joint), rest(first), restSecond, axis, restAngle);
        } else {
            angle = std::make_unique<BallJointAngleConstraint>(rest(joint), rest(first), restSecond);
        }
        angle->mpJoint = &mpJoints[joint];
        angle->mpFirst = &mpJoints[first];
        angle->mpSecond = second >= 0 ? &mpJoints[second] : nullptr;
        AddConstraint(isBall(kind) ? 0 : 1, std::move(angle));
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
