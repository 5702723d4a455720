/*
 * Binds one solver joint to each node record of a skeleton instance, lets constraints move the
 * joints and writes them back to the scene nodes. SetSkeleton creates the joints and gives them
 * kinds, BuildConstraints turns kinds and rest pose into two constraint lists, ReadJointTransforms
 * takes in the current pose, and Solve works on a copy of it. Solve ends in StoreVelocities, which
 * leaves behind the previous transforms the next solve measures motion against. Records and
 * constraints hold raw pointers into the joint array, so replacing that array means dropping both.
 * Chain solver results are kept separately, by joint name and frame number.
 */
#include "animation/skeletal/ParticleIKSkeleton.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "animation/Skeleton.h"
#include "animation/skeletal/IKChainSolve.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/JointMotionConstraint.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "core/time/EngineFrameCounters.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "core/time/FrameTimer.h"
#include "scene/base/Node.h"

namespace {

// Has static storage because joints keep the address of this symbol in mpKeyName, not a copy.
const Symbol& UnknownJointKey() {
    static const Symbol sName("Unknown");
    return sName;
}

}  // namespace

// The table is built on the first call and lives until the program ends; SetSkeleton relies on
// that when it stores the address of an entry's name in a joint.
const ParticleIKSkeleton::DefaultJoint* ParticleIKSkeleton::GetDefaultJoints(int32_t& count) {
    // Kinds: the spine, neck and head are ball joints hanging from "Root" (the joint without a
    // parent, 0x20); "Pelvis" bends against the spine at the root (0x40); "Spine 3" carries the
    // shoulders (0x4). Arms and legs are the hinge group: shoulder 0x80, upper arm 0x100, elbow
    // 0x200 (hinge axis by body side), wrist 0x400, upper leg 0x800, knee 0x1000 (hinge about
    // x), ankle 0x2000.
    static const DefaultJoint sJoints[] = {
        {Symbol("Head"), 0x1, false, 0.0f, 1.0f, 36.0f, 0.0f},
        {Symbol("Neck"), 0x10, false, 1.0f, 1.0f, 36.0f, 0.0f},
        {Symbol("Spine 3"), 0x4, false, 1.0f, 1.0f, 36.0f, 0.0f},
        {Symbol("Spine 2"), 0x8, false, 1.0f, 1.0f, 36.0f, 0.0f},
        {Symbol("Spine 1"), 0x2, false, 1.0f, 0.0f, 36.0f, 0.0f},
        {Symbol("Root"), IKJoint::kKindNoParent, false, 0.0f, 0.0f, 0.0f, 0.0f},
        {Symbol("Pelvis"), 0x40, false, 1.0f, 0.0f, 36.0f, 0.0f},
        {Symbol("Shoulder L"), 0x80, false, 1.0f, 0.0f, 90.0f, 0.0f},
        {Symbol("Arm L"), 0x100, false, 1.0f, 1.0f, 90.0f, 0.0f},
        {Symbol("Elbow L"), 0x200, true, 1.0f, 1.0f, 150.0f, 0.0f},
        {Symbol("Wrist L"), 0x400, false, 0.0f, 1.0f, 30.0f, 0.0f},
        {Symbol("Shoulder R"), 0x80, false, 1.0f, 0.0f, 90.0f, 0.0f},
        {Symbol("Arm R"), 0x100, false, 1.0f, 1.0f, 90.0f, 0.0f},
        {Symbol("Elbow R"), 0x200, true, 1.0f, 1.0f, 150.0f, 0.0f},
        {Symbol("Wrist R"), 0x400, false, 0.0f, 1.0f, 30.0f, 0.0f},
        {Symbol("Leg L"), 0x800, false, 1.0f, 0.0f, 90.0f, 0.0f},
        {Symbol("Knee L"), 0x1000, true, 1.0f, 1.0f, 135.0f, 5.0f},
        {Symbol("Ankle L"), 0x2000, false, 0.0f, 1.0f, 30.0f, 0.0f},
        {Symbol("Leg R"), 0x800, false, 1.0f, 0.0f, 90.0f, 0.0f},
        {Symbol("Knee R"), 0x1000, true, 1.0f, 1.0f, 135.0f, 5.0f},
        {Symbol("Ankle R"), 0x2000, false, 0.0f, 1.0f, 30.0f, 0.0f},
    };
    count = static_cast<int32_t>(std::size(sJoints));
    return sJoints;
}

// Linear search for an exact name. A null result is normal: that joint keeps kind 0 and
// BuildConstraints passes over it.
const ParticleIKSkeleton::DefaultJoint* ParticleIKSkeleton::FindDefaultJoint(const Symbol& jointName) {
    int32_t count = 0;
    const DefaultJoint* joints = GetDefaultJoints(count);
    for (int32_t i = 0; i < count; ++i)
        if (joints[i].mName == jointName)
            return &joints[i];
    return nullptr;
}

void ParticleIKSkeleton::SetSkeleton(SkeletonInstance* instance) {
    // Binding the same instance again must keep the joints, since they carry the previous
    // transforms and velocities. It also means that a changed node count is not noticed here, so
    // the loops over joints and nodes elsewhere take the smaller of the two counts.
    if (instance == mpInstance)
        return;
    // Has to run before the joint array is replaced below, because it compares against the old
    // array's address range. Only pointers inside that range are cleared; a record that refers to
    // a joint from elsewhere keeps it. The old instance's nodes must still exist at this point,
    // also when the destructor calls in with null.
    if (mpInstance != nullptr)
        for (int32_t i = 0; i < mpInstance->mNodes.GetSize(); ++i)
            if (mpInstance->mNodes[i].mpIKJoint != nullptr && mpInstance->mNodes[i].mpIKJoint >= mpJoints.get() &&
                mpInstance->mNodes[i].mpIKJoint < mpJoints.get() + mJointCount)
                mpInstance->mNodes[i].mpIKJoint = nullptr;
    mConstraints[0].clear();  // they point at the joints replaced here
    mConstraints[1].clear();
    mpInstance = instance;
    // With a null instance or one without nodes the count is 0 and the array null, so the binding
    // loop does not run.
    mJointCount = instance != nullptr ? instance->mNodes.GetSize() : 0;
    mpJoints.reset(mJointCount > 0 ? new IKJoint[static_cast<size_t>(mJointCount)] : nullptr);
    for (int32_t i = 0; i < mJointCount; ++i) {
        IKJoint& joint = mpJoints[i];
        instance->mNodes[i].mpIKJoint = &joint;
        joint.mIndex = i;
        joint.mKind |= IKJoint::kBound;
        joint.mpKeyName = &UnknownJointKey();
        // A joint of the default table takes its kind and its name as key name.
        if (const DefaultJoint* known = FindDefaultJoint(instance->mNodes[i].mNode.GetName())) {
            // Assigns instead of adding bits, so the bound bit has to be put in again: an elbow
            // ends up as 0x200 | 0x4000 = 0x4200.
            joint.mKind = known->mKind | IKJoint::kBound;
            joint.mpKeyName = &known->mName;
        }
    }
}

void ParticleIKSkeleton::ReadJointTransforms() {
    if (mpInstance == nullptr)
        return;
    // Guards both arrays in case the instance gained or lost nodes after the binding.
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        Node& node = mpInstance->mNodes[i].mNode;
        // The two groups cover all 14 kind bits (0x7F | 0x3F80 = 0x3FFF) but not the bound bit, so
        // a joint with a kind is handled in world space and a bound joint of kind 0 (0x4000) in
        // local space. The state bit set here later tells Solve in which space to write the joint
        // back.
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

// The solver is allocated here and not kept, so the caller has to release it. The last argument
// has no influence on the result.
IKChainSolver* ParticleIKSkeleton::CreateChainSolver(const Symbol* target, int32_t length, bool) {
    if (target == nullptr || length < 1)
        return nullptr;
    return new IKCcdChainSolver(*target, length);
}

bool ParticleIKSkeleton::IsJointSolved(const Symbol& joint, Transform& out) {
    const auto found = mSolvedJoints.find(joint);
    // Entries are never erased; the frame number makes them expire instead. A joint recorded in
    // frame 100 is found during frame 100, while in frame 101 the answer is false and the output
    // is left untouched.
    if (found == mSolvedJoints.end() || found->second.mFrame != EngineFrameCounters::GetFrameNumber())
        return false;
    out = found->second.mLocal;
    return true;
}

void ParticleIKSkeleton::RecordSolvedJoint(const Symbol& joint, const Transform& local) {
    // Creates the entry on first use; a second record for the same joint in one frame replaces the
    // first.
    SolvedJoint& solved = mSolvedJoints[joint];
    solved.mFrame = EngineFrameCounters::GetFrameNumber();
    solved.mLocal = local;
}

// The argument is ignored: the solve works on the instance bound by SetSkeleton.
void ParticleIKSkeleton::Update(SkeletonInstance*) {
    Solve(FrameTimer::Get().GetFrameTime());
}

void ParticleIKSkeleton::Solve(float frameTime) {
    // Set before the early return so that the stored frame time and its reciprocal are current
    // even when nothing is solved.
    SetFrameTime(frameTime);
    // Written as a negated comparison so that a NaN frame time also returns here, as do zero and
    // negative ones.
    if (!(mFrameTime > 1e-6f) || GetConstraintCount() == 0 || mpInstance == nullptr)
        return;  // paused, or nothing to hold: the pose and the velocities stay
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    // Each solve starts over from the input, so corrections of the last frame do not add up. The
    // input must have been refreshed by ReadJointTransforms beforehand, as nothing here reads the
    // nodes.
    for (int32_t i = 0; i < count; ++i)
        mpJoints[i].mSolve = mpJoints[i].mInput;
    // List 0 finishes all its passes before list 1 is even prepared, so the limbs are solved
    // against a torso that has already been through its own passes.
    for (const auto& list : mConstraints) {
        for (const std::unique_ptr<AnimationConstraint>& constraint : list) {
            const IKJoint* keyJoint = constraint->GetKeyJoint();
            constraint->Prepare(keyJoint != nullptr ? FindJointKey(*keyJoint) : nullptr);
        }
        // The passes go round the whole list instead of repeating one constraint: with A and B the
        // order is A B A B A B. Satisfying one constraint can disturb a neighbour, and the later
        // rounds even that out.
        for (int32_t pass = 0; pass < kSolvePasses; ++pass)
            for (const std::unique_ptr<AnimationConstraint>& constraint : list)
                constraint->Apply();
    }
    // Records come parents first: each node is placed in its parent's solved frame. A joint
    // solved in world space is placed even on a locked node; a locked node keeps its local one.
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        Node& node = mpInstance->mNodes[i].mNode;
        if ((joint.mState & IKJoint::kInputGlobal) != 0)
            node.SetWorldTransform(joint.mSolve, true);
        else if (node.GetStaticListenerCount() == 0)
            node.SetLocalTransform(joint.mSolve);
    }
    StoreVelocities(count);
}

Vector3 IKJoint::AngularVelocity(float inverseFrameTime) const {
    if ((mState & kPreviousValid) == 0)
        return Vector3();
    // Multiplying by the conjugate of the old rotation leaves just the turn made since then.
    // Normalizing removes rounding drift before the conversion. A turn of 0.1 radians in a frame
    // of 1/30 s gives a vector of length 3.
    Quaternion turn = mSolve.mRot * mPrevious.mRot.Conjugate();
    turn.Normalize();
    return turn.ToRotationVector() * inverseFrameTime;
}

Vector3 IKJoint::AngularVelocity(const IKJoint& reference, float inverseFrameTime) const {
    if ((mState & kPreviousValid) == 0 || (reference.mState & kPreviousValid) == 0)
        return Vector3();
    // Both frames are first reduced to the joint's rotation against the reference's, then the old
    // relative rotation is taken out of the new one.
    Quaternion delta = (mSolve.mRot * reference.mSolve.mRot.Conjugate()) *
                       (mPrevious.mRot * reference.mPrevious.mRot.Conjugate()).Conjugate();
    delta.Normalize();
    return delta.ToRotationVector() * inverseFrameTime;
}

Vector3 ParticleIKSkeleton::RelativeAngularVelocity(const IKJoint& joint, const IKJoint& reference) const {
    return joint.AngularVelocity(reference, mInverseFrameTime);
}

void ParticleIKSkeleton::StoreVelocities(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        IKJoint& joint = mpJoints[i];
        // Without the bound bit, a plain zero test finds the joints that have no kind and take no
        // part in the solve.
        const int32_t kind = joint.mKind & ~IKJoint::kBound;
        if (kind == 0)
            continue;
        Node& node = mpInstance->mNodes[i].mNode;
        node.CalcGlobalTransform();
        const bool previous = (joint.mState & IKJoint::kPreviousValid) != 0;
        joint.mLinearVelocity =
            previous ? (joint.mSolve.mTrans - joint.mPrevious.mTrans) * mInverseFrameTime : Vector3();
        joint.mAngularVelocity = joint.AngularVelocity(mInverseFrameTime);
        // The bits are set even when the velocities are zero for lack of a previous transform, so
        // LinearAcceleration in the next frame measures from that zero.
        joint.mState |= IKJoint::kLinearVelocityStored | IKJoint::kAngularVelocityStored;
        const SklNodeData* parent = mpInstance->mNodes[i].mpParent;
        // The root kind and joints without a parent record get no relative velocities, and their
        // state bits stay unset.
        if (kind != IKJoint::kKindNoParent && parent != nullptr) {
            // Pointer difference as index: it depends on parent records being elements of the same
            // contiguous mNodes array. Record 0 serves as the root reference.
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
        // Taken from the node, not from mSolve, so the next frame measures against the transform
        // the scene really ended up with.
        joint.mPrevious = mpInstance->mNodes[i].mNode.GetWorldTransform();
        joint.mState |= IKJoint::kPreviousValid;
    }
}

// Rebuilt rather than appended: every play of a particle IK chore asks again, and appended
// sets would pile up, each applied in every pass.
void ParticleIKSkeleton::BuildConstraints() {
    // Cleared ahead of the null test, so an unbound skeleton ends up with no constraints.
    mConstraints[0].clear();
    mConstraints[1].clear();
    if (mpInstance == nullptr)
        return;
    const int32_t count = std::min(mJointCount, mpInstance->mNodes.GetSize());
    const Skeleton* skeleton = mpInstance->GetSkeleton();
    const auto kindOf = [&](int32_t i) { return mpJoints[i].mKind & ~IKJoint::kBound; };
    // Yields -1 both for a record without a parent and for a parent beyond the bound range, so
    // callers need one test only.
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
        // Weights for how a length correction is split: c for the joint, d for its parent. They
        // start equal, and at most one of them is set to 0 below.
        float c = 1.0f;
        float d = 1.0f;
        // A ball joint under the root takes the whole correction, which leaves the root in place.
        // For the head (0x1) it is the other way round and the parent moves.
        if (isBall(kind)) {
            if (parentKind == IKJoint::kKindNoParent)
                d = 0.0f;
            else if (kind == 0x1)
                c = 0.0f;
        } else if ((parentKind & (0x4 | 0x40)) != 0) {
            // Shoulders and upper legs hang from 0x4 or 0x40 and move alone, so a limb does not
            // drag the torso along.
            d = 0.0f;
        } else if (kind == 0x400 || kind == 0x2000) {
            // Wrists and ankles keep their place and the elbow or knee gives way.
            c = 0.0f;
        }
        // Skeleton entries are matched to nodes by index; without a skeleton or an entry the
        // length falls back to 1.
        const float boneLength =
            skeleton != nullptr && i < skeleton->mEntries.GetSize() ? skeleton->mEntries[i].mBoneLength : 1.0f;
        auto bone = std::make_unique<BoneLengthConstraint>(boneLength);
        // Scales the weights to shares that add up to 1: an elbow below an upper arm gets 1 / (1 +
        // 1) = 0.5 for each end, the head 0 for itself and 1 for its parent.
        bone->mNodeShare = c + d > 1e-6f ? c / (c + d) : 0.5f;
        bone->mParentShare = c + d > 1e-6f ? d / (c + d) : 0.5f;
        bone->mRestLength = boneLength;
        bone->mpJoint = &mpJoints[i];
        bone->mpFirst = &mpJoints[parent];
        AddConstraint(isBall(kind) ? 0 : 1, std::move(bone));
    }

    // The hinge axis of a joint of kind 0x200 (by body side) or 0x1000, and the rest angle
    // between its bone and the bone to `second`.
    const auto hingeAxis = [&](int32_t kind, int32_t joint) {
        // The sign mirrors the axis between the arms: a rest x of 0.2 gives (0, -1, 0), one of
        // -0.2 gives (0, 1, 0), and exactly 0 counts with the positive side.
        if (kind == 0x200)
            return rest(joint).mTrans.x >= 0.0f ? Vector3(0.0f, -1.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
        return Vector3(1.0f, 0.0f, 0.0f);
    };
    const auto restAngle = [&](int32_t joint, int32_t first, int32_t second) {
        if (second < 0)
            return 0.0f;
        // Both vectors point down the chain, so a straight limb has angle 0. With first at (0, 0,
        // 0), joint at (0, 1, 0) and second at (1, 1, 0) the dot product is 0 and the angle about
        // 1.571 radians.
        const Vector3 bone = rest(joint).mTrans - rest(first).mTrans;
        const Vector3 child = rest(second).mTrans - rest(joint).mTrans;
        // Two joints in the same place give no direction to normalize.
        if (!(bone.LengthSquared() > 0.0f) || !(child.LengthSquared() > 0.0f))
            return 0.0f;
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN.
        return std::acos(std::clamp(Vector3::Dot(bone.Normalized(), child.Normalized()), -1.0f, 1.0f));
    };
    const auto restOf = [&](int32_t i) { return i >= 0 ? rest(i) : Transform(); };

    // Bend angles. The pelvis (0x40) bends at the root record and needs no parent of its own.
    for (int32_t i = 1; i < count; ++i) {
        const int32_t kind = kindOf(i);
        const int32_t parent = parentOf(i);
        if (kind == 0 || (parent < 0 && kind != 0x40) || kind == 0x1 || kind == 0x80 || kind == 0x400 ||
            kind == 0x2000)
            continue;
        // The child is taken to be the next record, not looked up through parent links, so the
        // result depends on the order of the records.
        const int32_t next = i + 1 < count ? i + 1 : -1;
        int32_t joint = i;
        int32_t first = parent;
        int32_t second = next;
        // For the pelvis the bend sits at record 0, between the pelvis itself and record 1. The
        // kind still comes from the pelvis record, which puts the constraint in list 0.
        if (kind == 0x40) {
            joint = 0;
            first = i;
            second = count > 1 ? 1 : -1;
        }
        std::unique_ptr<JointAngleConstraint> angle;
        if (kind == 0x200 || kind == 0x1000)
            angle = std::make_unique<HingeJointAngleConstraint>(rest(joint), rest(first), restOf(second),
                                                                hingeAxis(kind, joint), restAngle(joint, first, second));
        else
            angle = std::make_unique<BallJointAngleConstraint>(rest(joint), rest(first), restOf(second));
        angle->mpJoint = &mpJoints[joint];
        angle->mpFirst = &mpJoints[first];
        angle->mpSecond = second >= 0 ? &mpJoints[second] : nullptr;
        AddConstraint(isBall(kind) ? 0 : 1, std::move(angle));
    }

    // Motion: a translation constraint, then the rotation constraint, in the joint's list.
    for (int32_t i = 1; i < count; ++i) {
        const int32_t kind = kindOf(i);
        const int32_t parent = parentOf(i);
        // Head, pelvis and upper legs (0x1, 0x40, 0x800) are in neither set and get no motion
        // constraints.
        const bool ballMotion = kind == 0x2 || kind == 0x4 || kind == 0x8 || kind == 0x10;
        const bool hingeMotion = kind == 0x80 || kind == 0x100 || kind == 0x200 || kind == 0x400 || kind == 0x1000 ||
                                 kind == 0x2000;
        if (parent < 0 || (!ballMotion && !hingeMotion))
            continue;
        // Wrists and ankles (0x400, 0x2000) end their chains: no child.
        const int32_t next = i + 1 < count && kind != 0x400 && kind != 0x2000 ? i + 1 : -1;
        IKJoint* child = next >= 0 ? &mpJoints[next] : nullptr;
        const int32_t list = ballMotion ? 0 : 1;
        auto translation = std::make_unique<JointTranslationConstraint>(this);
        translation->mpJoint = &mpJoints[i];
        translation->mpFirst = &mpJoints[parent];
        translation->mpSecond = child;
        AddConstraint(list, std::move(translation));
        std::unique_ptr<JointRotationConstraint> rotation;
        // A ball-group joint gets its rotation constraint even as the last record, with a default
        // transform in place of the child's rest. A hinge-group ball joint without a child, such
        // as a wrist, gets none and keeps just the translation constraint added above.
        if (kind == 0x200 || kind == 0x1000)
            rotation = std::make_unique<HingeJointRotationConstraint>(this, rest(i), rest(parent), restOf(next),
                                                                      hingeAxis(kind, i), restAngle(i, parent, next));
        else if (ballMotion || next >= 0)
            rotation = std::make_unique<BallJointRotationConstraint>(this, rest(i), rest(parent), restOf(next));
        if (rotation == nullptr)
            continue;
        rotation->mpJoint = &mpJoints[i];
        rotation->mpFirst = &mpJoints[parent];
        rotation->mpSecond = child;
        AddConstraint(list, std::move(rotation));
    }
}

const JointKey* ParticleIKSkeleton::FindJointKey(const IKJoint& joint) const {
    Agent* agent = mpInstance != nullptr ? mpInstance->mpAgent.Get() : nullptr;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || joint.mpKeyName == nullptr)
        return nullptr;
    // The two masks share no bit and both leave out the bound bit, so a joint of kind 0 passes
    // both tests and gets null.
    if ((joint.mKind & IKJoint::kBallKeyKinds) != 0)
        return props->GetKeyValue<BallJointKey>(*joint.mpKeyName, true);
    if ((joint.mKind & IKJoint::kHingeKeyKinds) != 0)
        return props->GetKeyValue<HingeJointKey>(*joint.mpKeyName, true);
    return nullptr;
}
