// The look-at solve: the target's aim point seen from the host node, turned into two angles
// limited by the look-at's constraints and two weights in [-1, 1].
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/SkeletonPose.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/lookat/LookAtSwitches.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/walking/WalkAnimator.h"
#include "core/time/EngineFrameCounters.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"

namespace {

constexpr float kLookDegreesPerRadian = 57.295776f;
constexpr float kLookRadiansPerDegree = 0.017453292f;
// Starting distance for the constraint search, large enough that the first usable window beats it
// even when it misses the angle.
constexpr float kLookSearchStart = 99999.0f;
constexpr float kLookDefaultWindow = 90.0f;
// Compared with squared lengths, so it stands for a length of 1e-10; anything shorter is divided
// by 1 instead of by itself.
constexpr float kLookLengthFloor = 1e-20f;

// The direction to `aim` in the frame of `node` without its own local rotation (last frame's
// look-at rotation): the rotation is set aside for the measurement and put back.
Vector3 MeasureWithoutOwnRotation(Node& node, const Vector3& aim) {
    const Quaternion saved = node.GetLocalTransform().mRot;
    node.SetLocalRotation(Quaternion());  // a locked node keeps its rotation
    // Copied by value, since putting the local rotation back may change what the node stores;
    // through a reference the direction could be measured in the restored frame.
    const Transform world = node.GetWorldTransform();
    node.SetLocalRotation(saved);
    return world.mRot.Conjugate() * (aim - world.mTrans);
}

Vector3 MeasureInFrame(const Transform& world, const Vector3& aim) {
    return world.mRot.Conjugate() * (aim - world.mTrans);
}

// The weight of angle `a` in the window [minimum, maximum].
float WindowWeight(float a, float minimum, float maximum) {
    // Maps the window onto [-1, 1] with 0 degrees at 0, each side scaled by its own limit. In
    // [-30, 60], 45 gives 45 / 60 = 0.75 and -15 gives -1 - (15 / -30) = -0.5. A limit of 0 would
    // divide by zero, so it yields a fixed weight. Angles beyond the window give weights beyond
    // [-1, 1].
    if (a >= 0.0f)
        return maximum == 0.0f ? 1.0f : a / maximum;
    return minimum == 0.0f ? 0.0f : -1.0f - (a - minimum) / minimum;
}

// The chosen constraint's limit for one axis (the search of both axes).
struct AxisSearch {
    float mBest = kLookSearchStart;
    float mAngle = 0.0f;
};

// Returns true when this window beats those before it. For 75 degrees, [-60, 60] misses by 15 and
// stores 60; a later [-90, 90] contains 75, so it stores 75 with distance 0 and ends the search.
// Equal distances keep the earlier window.
bool SearchAxis(AxisSearch& search, float angle, float minimum, float maximum) {
    // A window of zero width is passed over; if no other window serves the axis, its angle stays
    // 0.
    if (!(search.mBest > 0.0f) || minimum == maximum)
        return false;
    if (minimum <= angle && angle <= maximum) {
        search.mAngle = angle;
        search.mBest = 0.0f;
        return true;
    }
    const float distance = angle < minimum ? minimum - angle : angle - maximum;
    if (!(distance < search.mBest))
        return false;
    search.mBest = distance;
    search.mAngle = std::min(std::max(angle, minimum), maximum);
    return true;
}

}  // namespace

// Left-right comes from the x and z parts, up-down from y against the whole length. A direction of
// (1, 0, 1) gives 45 and 0 degrees, (0, 1, 0) gives 0 and 90. The order matters: the angles are
// limited by the constraints, offset, rate limited, and only then weighed.
Procedural_LookAt::Angles SolveLookAtAngles(const LookAtSolveInput& input) {
    const Vector3& d = input.mDirection;
    const bool current = input.mbCurrentVariant;
    const float h2 = d.x * d.x + d.z * d.z;
    const float h = h2 < kLookLengthFloor ? 1.0f : std::sqrt(h2);
    // Both variants keep the cosine in [-1, 1]: a value rounded past -1 would make acos NaN.
    const float c = std::clamp(d.z / h, -1.0f, 1.0f);
    const float sign = d.x > 0.0f ? 1.0f : (d.x < 0.0f ? -1.0f : 0.0f);
    float lr = std::acos(c) * sign * kLookDegreesPerRadian;
    if (current) {
        if (std::isnan(lr))
            lr = 0.0f;
        if (lr > 180.0f)
            lr -= 360.0f;
        else if (lr < -180.0f)
            lr += 360.0f;
    }
    const float l2 = d.y * d.y + d.x * d.x + d.z * d.z;
    const float l = l2 < kLookLengthFloor ? 1.0f : std::sqrt(l2);
    float sine = d.y / l;
    if (current)
        sine = std::clamp(sine, -1.0f, 1.0f);
    float ud = std::asin(sine) * kLookDegreesPerRadian;
    if (current && std::isnan(ud))
        ud = 0.0f;

    AxisSearch searchLR;
    AxisSearch searchUD;
    // One index serves both axes: the last constraint that improved either of them supplies both
    // windows and both offsets below, while the angles stay those each axis search stored.
    int32_t chosen = -1;
    for (int32_t i = 0; i < input.mConstraintCount; ++i) {
        const Procedural_LookAt::Constraint& k = input.mpConstraints[i];
        if (SearchAxis(searchLR, lr, k.mMinLeftRight, k.mMaxLeftRight))
            chosen = i;
        if (SearchAxis(searchUD, ud, k.mMinUp, k.mMaxUp))
            chosen = i;
    }
    float minLR = -kLookDefaultWindow, maxLR = kLookDefaultWindow;
    float minUD = -kLookDefaultWindow, maxUD = kLookDefaultWindow;
    float aLR = 0.0f, aUD = 0.0f;
    if (chosen >= 0) {
        const Procedural_LookAt::Constraint& k = input.mpConstraints[chosen];
        minLR = k.mMinLeftRight;
        maxLR = k.mMaxLeftRight;
        minUD = k.mMinUp;
        maxUD = k.mMaxUp;
        // The offset comes after the limiting, so the sum can leave the window: 60 at a maximum of
        // 60 plus an offset of 15 is 75, a raw weight of 1.25.
        aLR = searchLR.mAngle + k.mLeftRightFixedOffsset;
        aUD = searchUD.mAngle + k.mUpDownFixedOffsset;
    }
    // Each angle may move at most one step from the last solve: from 10 towards 40 with a step of
    // 3 it reaches 13. The absolute value keeps the lower bound at or below the upper one, as
    // std::clamp requires, even for a negative step.
    if (current && input.mbRateLimited) {
        const float step = std::fabs(input.mStep);
        aLR = std::clamp(aLR, input.mLastLR - step, input.mLastLR + step);
        aUD = std::clamp(aUD, input.mLastUD - step, input.mLastUD + step);
    }
    Procedural_LookAt::Angles out;
    out.mLR = aLR;
    out.mUD = aUD;
    out.mLRWeight = WindowWeight(aLR, minLR, maxLR);
    out.mUDWeight = WindowWeight(aUD, minUD, maxUD);
    if (current) {
        out.mLRWeight = std::clamp(out.mLRWeight, -1.0f, 1.0f);
        out.mUDWeight = std::clamp(out.mUDWeight, -1.0f, 1.0f);
    }
    return out;
}

bool Procedural_LookAt::ComputeAngles(Procedural_LookAt_InstanceData& instance, Angles& out) {
    // Once per frame: the second value of a frame (and a second caller) reads the same result,
    // so the rate limit steps once.
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    if (instance.mSolveFrame != frame) {
        // The frame is marked before solving, so a failure is remembered too and not retried
        // within the frame. A failure leaves the last angles alone, and the next success is rate
        // limited from them.
        instance.mSolveFrame = frame;
        instance.mbSolveSucceeded = SolveAngles(instance, instance.mSolved);
        if (instance.mbSolveSucceeded) {
            mLastLRAngle = instance.mSolved.mLR;
            mLastUDAngle = instance.mSolved.mUD;
            mLastLRWeight = instance.mSolved.mLRWeight;
            mLastUDWeight = instance.mSolved.mUDWeight;
        }
    }
    if (instance.mbSolveSucceeded)
        out = instance.mSolved;
    return instance.mbSolveSucceeded;
}

bool Procedural_LookAt::FindAimPoint(Procedural_LookAt_InstanceData& instance, Vector3& out) const {
    Agent* target = FindTargetAgent(instance);
    if (target == nullptr || target->GetNode() == nullptr)
        return false;
    Node* node = target->GetNode();
    // A named target node is looked up among the additional nodes first, then among the skeleton's
    // own; an unknown name, or a target without a skeleton, falls back to the agent's node.
    if (!mTargetNode.empty()) {
        if (SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(target)) {
            const Symbol name(mTargetNode.c_str());
            if (SkeletonInstance::AdditionalNode* additional = skeleton->FindAdditionalNode(name, false))
                node = &additional->mData.mNode;
            else if (SklNodeData* record = skeleton->FindNode(name))
                node = &record->mNode;
        }
    }
    const Transform& world = node->GetWorldTransform();
    out = world.mTrans + world.mRot * mTargetOffset;
    return true;
}

bool Procedural_LookAt::SolveAngles(Procedural_LookAt_InstanceData& instance, Angles& out) {
    Agent* host = instance.mpHostAgent.Get();
    if (host == nullptr || host->GetNode() == nullptr)
        return false;
    const bool current = LookAt::IsAnimatedLookatsActive();
    const float dt = instance.GetSceneStep();
    SklNodeData* record = FindHostRecord(instance);
    Node* hostNode = record != nullptr ? &record->mNode : host->GetNode();
    if (current)
        host->GetNode()->CalcGlobalTransform();
    Vector3 aim;
    if (!FindAimPoint(instance, aim))
        return false;
    Vector3 direction;
    // A look-at that turns the host node itself must not measure its own last turn. Otherwise the
    // current variant uses the frame of its compute stage; the node's world transform serves the
    // legacy variant and a stage that yields no frame.
    if (mbRotateHostNode)
        direction = MeasureWithoutOwnRotation(*hostNode, aim);
    else if (!current || !ComputeHostFrame(record, instance, aim, direction))
        direction = MeasureInFrame(hostNode->GetWorldTransform(), aim);
    LookAtSolveInput input;
    input.mDirection = direction;
    if (mForcedConstraint >= 0 && mForcedConstraint < mConstraints.GetSize()) {
        input.mpConstraints = &mConstraints[mForcedConstraint];
        input.mConstraintCount = 1;
    } else {
        input.mpConstraints = mConstraints.GetSize() > 0 ? &mConstraints[0] : nullptr;
        input.mConstraintCount = mConstraints.GetSize();
    }
    input.mbCurrentVariant = current;
    // A buffer angle of 0 switches the rate limit off instead of freezing the angles. With 90 and
    // a scene step of 0.02 the angles may move 1.8 degrees.
    input.mbRateLimited = instance.mBufferAngle != 0.0f;
    input.mStep = dt * instance.mBufferAngle;
    input.mLastLR = mLastLRAngle;
    input.mLastUD = mLastUDAngle;
    out = SolveLookAtAngles(input);
    return true;
}

bool Procedural_LookAt::ComputeHostFrame(SklNodeData* record, Procedural_LookAt_InstanceData& instance,
                                         const Vector3& aim, Vector3& out) {
    if (record == nullptr)
        return false;
    Transform world;
    switch (mLookAtComputeStage.mVal) {
    case eIdleLookAt:
        if (!ComposeRestChain(instance, world))
            return false;
        break;
    case eDialogChoreLookAt:
        if (!ComposeSnapshotChain(instance, world))
            return false;
        break;
    case eFinalLookAt:
        world = record->mNode.GetWorldTransform();
        break;
    default:
        return false;
    }
    out = MeasureInFrame(world, aim);
    return true;
}

bool Procedural_LookAt::ComposeRestChain(Procedural_LookAt_InstanceData& instance, Transform& out) {
    return ComposeChain(instance, false, out);
}

bool Procedural_LookAt::ComposeSnapshotChain(Procedural_LookAt_InstanceData& instance, Transform& out) {
    if (WalkAnimator::Find(instance.mpHostAgent.Get()) == nullptr)
        return false;
    return ComposeChain(instance, true, out);
}

bool Procedural_LookAt::ComposeChain(Procedural_LookAt_InstanceData& instance, bool withCachedPose, Transform& out) {
    SkeletonInstance* skeleton = instance.mpHostSkeleton.Get();
    if (skeleton == nullptr)
        return false;
    const SkeletonPoseBuffer* cached = nullptr;
    if (withCachedPose)
        if (WalkAnimator* walker = WalkAnimator::Find(instance.mpHostAgent.Get()))
            if ((cached = walker->GetCachedPose()) != nullptr && cached->mAdditiveValue.mpData == nullptr)
                cached = nullptr;
    // The entries are as many as the records walked now: the chain built at attach may be
    // shorter than the skeleton of today. One reused buffer per thread: no allocation a frame.
    thread_local std::vector<Transform> tEntries;
    tEntries.clear();
    // Walks from the host node up to the root, with k also indexing the joint chain; the bound of
    // 4096 ends the loop even if the parent links form a cycle.
    int32_t k = 0;
    for (SklNodeData* record = skeleton->FindNode(mHostNodeSymbol); record != nullptr && k < 4096;
         record = record->mpParent, ++k) {
        Quaternion rotation = record->mAnimRot;
        Vector3 position = record->mAnimPos;
        const int32_t joint = k < int32_t(instance.mJointChain.size()) ? instance.mJointChain[size_t(k)] : -1;
        if (cached != nullptr && joint >= 0 && joint < cached->mBoneSlotCount) {
            const Transform additive = SkeletonPose::GetBoneTransform(cached->mAdditiveValue.mpData, joint);
            // The additive transform applies inside the joint's animated frame, hence the
            // multiplication on the right.
            position = record->mAnimPos + record->mAnimRot * additive.mTrans;
            rotation = record->mAnimRot * additive.mRot;
        }
        const Vector3& scale = record->mTranslationScale;
        const Vector3 scaled(position.x * scale.x, position.y * scale.y, position.z * scale.z);
        tEntries.emplace_back(rotation, record->mTranslationCorrection * scaled);
        if (record->mpParent == nullptr) {
            // The root's entry is followed by the world transform of the node above it, which
            // takes the composed result into world space.
            Node* above = record->mNode.GetParent();
            tEntries.push_back(above != nullptr ? above->GetWorldTransform() : Transform());
        }
    }
    if (tEntries.empty())
        return false;
    Transform composed;
    // The entries run from host to root, so they are composed backwards, outermost first; each
    // translation is turned by the rotation gathered so far before that rotation is extended.
    for (size_t i = tEntries.size(); i-- > 0;) {
        composed.mTrans = composed.mTrans + composed.mRot * tEntries[i].mTrans;
        composed.mRot = composed.mRot * tEntries[i].mRot;
    }
    out = composed;
    return true;
}

Transform Procedural_LookAt::ComputeLookAtTransform(Procedural_LookAt_InstanceData& instance) {
    Angles angles;
    if (!ComputeAngles(instance, angles))
        return Transform();
    Transform out;
    // The up-down angle goes in negated as the first Euler angle, in radians: 30 degrees becomes
    // about -0.52.
    out.mRot.SetEuler(-angles.mUD * kLookRadiansPerDegree, angles.mLR * kLookRadiansPerDegree, 0.0f);
    // The bone's animated position goes along with the turn, so writing the whole transform to the
    // bone keeps its place.
    if (SklNodeData* record = FindHostRecord(instance))
        out.mTrans = record->mAnimPos;
    else if (Agent* host = instance.mpHostAgent.Get(); host != nullptr && host->GetNode() != nullptr)
        out.mTrans = host->GetNode()->GetLocalTransform().mTrans;
    return out;
}
