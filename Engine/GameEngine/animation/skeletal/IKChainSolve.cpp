/*
 * Bends a chain of joints toward a target point by cyclic coordinate descent and records the
 * resulting local transforms in the instance's IK skeleton. The array runs from the end joint at
 * index 0 up to the chain root at n - 1, with an extra entry at n for the fixed parent that
 * anchors it. IKCcdChainSolver::Solve gathers the joints in the root node's frame, and
 * IKChainSolve sweeps over a work copy, writing a pose back when its error beats the best so far.
 * Only rotations change, so bone lengths are kept.
 */
#include "animation/skeletal/IKChainSolve.h"

#include "animation/skeletal/ParticleIKSkeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "scene/base/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// unit(v), a squared length below 1e-20 counting as length 1.
Vector3 IKChainUnit(const Vector3& v) {
    const float length2 = v.LengthSquared();
    if (length2 < 1e-20f)
        return v;
    const float inverse = 1.0f / std::sqrt(length2);
    return Vector3(v.x * inverse, v.y * inverse, v.z * inverse);
}

}  // namespace

// Entry k + 1 must already be up to date, so refreshing several joints has to go from the higher
// index down.
void IKChainJointFromParent(IKChainJoint* joints, int32_t k) {
    const IKChainJoint& parent = joints[k + 1];
    IKChainJoint& joint = joints[k];
    joint.mGlobalRotation = parent.mGlobalRotation * joint.mLocalRotation;
    joint.mGlobalPosition = parent.mGlobalPosition + parent.mGlobalRotation * joint.mLocalTranslation;
}

int32_t IKChainSolve(IKChainJoint* joints, int32_t n, const Vector3& target) {
    // Joint 0 is only moved, never turned, so a solve needs at least one joint above it.
    if (joints == nullptr || n < 2)
        return 0;
    float reach = 0.0f;
    // Stops before the chain root, whose own translation places the chain and adds nothing to its
    // reach.
    for (int32_t k = 0; k + 1 < n; ++k)
        reach += joints[k].mLocalTranslation.Length();
    const float excess = std::max(0.0f, (joints[n - 1].mGlobalPosition - target).Length() - reach);
    // Squared, to compare with squared distances. With a reach of 2 and a target 3 from the chain
    // root the excess is 1 and the tolerance 1.01 squared, so a chain stretched straight at an
    // unreachable target counts as done.
    const float tolerance = (excess + 0.01f) * (excess + 0.01f);
    if ((joints[0].mGlobalPosition - target).LengthSquared() < tolerance)
        return 0;
    // One reused work copy per thread: no allocation per solve once it has grown.
    thread_local std::vector<IKChainJoint> tWork;
    // Copies n + 1 entries, so the caller must supply the fixed parent too.
    tWork.assign(joints, joints + n + 1);
    IKChainJoint* work = tWork.data();
    // A squared distance: a pose still 100 units or more from the target counts as a stall and is
    // not written back.
    float best = 10000.0f;
    int32_t stalls = 0;
    int32_t sweeps = 0;
    while (sweeps < kIKChainMaxSweeps) {
        ++sweeps;
        for (int32_t k = 1; k < n; ++k) {
            const Vector3 from = IKChainUnit(work[0].mGlobalPosition - work[k].mGlobalPosition);
            const Vector3 to = IKChainUnit(target - work[k].mGlobalPosition);
            const Quaternion turn = Quaternion::ShortestArcUnit(from, to);
            // The turn is a world one: taken into the parent's frame before it joins the local
            // rotation, so a chain whose root's parent is turned still turns toward the target.
            const Quaternion& parent = work[k + 1].mGlobalRotation;
            work[k].mLocalRotation = parent.Conjugate() * turn * parent * work[k].mLocalRotation;
            work[k].mLocalRotation.Normalize();
            // Every joint below the turned one has moved; the next k needs the end joint's new
            // position to aim correctly.
            for (int32_t j = k; j >= 0; --j)
                IKChainJointFromParent(work, j);
        }
        const float error = (work[0].mGlobalPosition - target).LengthSquared();
        // The next sweep continues from this pose rather than going back, while joints keeps the
        // best one. Only stalls in a row count, since an improvement resets the counter.
        if (error >= best) {
            if (++stalls > kIKChainMaxStalls)
                break;
            continue;
        }
        std::copy(work, work + n + 1, joints);
        if (error < tolerance)
            break;
        stalls = 0;
        best = error;
    }
    return sweeps;
}

void IKCcdChainSolver::Solve(SkeletonInstance& instance) {
    IKSkeleton* skeleton = instance.GetIKSkeleton();
    if (!mbHasTarget || mLength < 1 || skeleton == nullptr)
        return;
    std::vector<SklNodeData*> records;
    // Walks from the target joint toward the root and may stop short of mLength when the hierarchy
    // ends.
    for (SklNodeData* record = instance.FindNode(mTargetJoint);
         record != nullptr && int32_t(records.size()) < mLength; record = record->mpParent)
        records.push_back(record);
    if (records.empty())
        return;
    const int32_t n = int32_t(records.size());
    // Globals in the root node's frame; the fixed parent is the chain root's parent joint, or
    // the root node itself.
    Transform frame;
    if (instance.mpRootNode != nullptr)
        frame = instance.mpRootNode->GetWorldTransform();
    const Transform toFrame = frame.Inverse();
    // The extra entry is the fixed parent; it keeps its default value when the chain reaches the
    // topmost joint.
    std::vector<IKChainJoint> joints(size_t(n) + 1);
    for (int32_t k = 0; k < n; ++k) {
        const Transform& local = records[size_t(k)]->mNode.GetLocalTransform();
        const Transform global = toFrame * records[size_t(k)]->mNode.GetWorldTransform();
        joints[size_t(k)].mLocalRotation = local.mRot;
        joints[size_t(k)].mLocalTranslation = local.mTrans;
        joints[size_t(k)].mGlobalRotation = global.mRot;
        joints[size_t(k)].mGlobalPosition = global.mTrans;
    }
    if (SklNodeData* above = records.back()->mpParent) {
        const Transform global = toFrame * above->mNode.GetWorldTransform();
        joints[size_t(n)].mGlobalRotation = global.mRot;
        joints[size_t(n)].mGlobalPosition = global.mTrans;
    }
    // The target is passed as it stands, so it has to be in the root node's frame like the joint
    // positions.
    IKChainSolve(joints.data(), n, mTarget.mTrans);
    // Runs even if the solver made no sweep, in which case the joints' current local transforms
    // are recorded.
    for (int32_t k = 0; k < n; ++k)
        skeleton->RecordSolvedJoint(records[size_t(k)]->mNode.GetName(),
                                    Transform(joints[size_t(k)].mLocalRotation, joints[size_t(k)].mLocalTranslation));
}
