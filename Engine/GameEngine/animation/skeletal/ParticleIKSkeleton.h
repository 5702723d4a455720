#pragma once
// The inverse-kinematics skeleton of a skeleton instance: after the animated pose is in the
// joint nodes, it reads the joints, lets its constraints move them and writes them back.
//
//   IKSkeleton          what a skeleton instance asks of its IK skeleton (one per instance,
//                       made on demand by SkeletonInstance::GetOrCreateIKSkeleton)
//   IKJoint             one joint of the solve: the record it belongs to, its kind (low 14
//                       bits; bit 0x4000 once bound), its joint key name, state flags, its input,
//                       working and previous transforms and its velocities
//   ParticleIKSkeleton  the only IK skeleton: every joint a particle; the constraints are run a
//                       fixed number of times per update
//
// Joints get their kinds and key names when bound, from their names (the default joint table:
// "Head", "Spine 1", "Elbow L", ...); constraints are built from the kinds. An update
// with constraints prepares each once from its joint's key, applies them all three times in
// order (list 0, then list 1), writes the joints back into their nodes and keeps their
// velocities for the next frame; without constraints it leaves the animated pose as it is.
//
// Inside one instance's evaluation, on the thread that runs it.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "animation/skeletal/AnimationConstraint.h"

#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"

class IKChainSolver;
class JointKey;
class SkeletonInstance;

class IKSkeleton {
public:
    virtual ~IKSkeleton() = default;
    virtual void SetSkeleton(SkeletonInstance* instance) = 0;
    // A chain solver for `length` joints ending at `target`; null when the skeleton has none.
    virtual IKChainSolver* CreateChainSolver(const Symbol* target, int32_t length, bool matchRotation) = 0;
    virtual void Update(SkeletonInstance* instance) = 0;
    // The solved local transform of `joint` into `out`; false when it was not solved.
    virtual bool IsJointSolved(const Symbol& joint, Transform& out) {
        (void)joint;
        (void)out;
        return false;
    }
    // A chain solver tells the skeleton the local transform it solved for `joint` this frame.
    virtual void RecordSolvedJoint(const Symbol& joint, const Transform& local) {
        (void)joint;
        (void)local;
    }
};

struct IKJoint {
    // Bits of mKind.
    static constexpr int32_t kBallGroup = 0x7F;
    static constexpr int32_t kHingeGroup = 0x3F80;
    static constexpr int32_t kBound = 0x4000;
    // The kinds whose joint key is a BallJointKey, and those whose key is a HingeJointKey.
    static constexpr int32_t kBallKeyKinds = 0x2DFF;
    static constexpr int32_t kHingeKeyKinds = 0x1200;
    // Bits of mState.
    static constexpr int32_t kInputLocal = 0x1;
    static constexpr int32_t kInputGlobal = 0x2;
    static constexpr int32_t kPreviousValid = 0x10;
    static constexpr int32_t kLinearVelocityStored = 0x100;
    static constexpr int32_t kAngularVelocityStored = 0x1000;
    static constexpr int32_t kRootAngularVelocityStored = 0x2000;
    static constexpr int32_t kParentAngularVelocityStored = 0x4000;
    // The kind of a joint without a parent record.
    static constexpr int32_t kKindNoParent = 0x20;

    int32_t mIndex = -1;
    int32_t mKind = 0;
    const Symbol* mpKeyName = nullptr;
    int32_t mState = 0;
    float mWeight = 1.0f;
    Transform mInput;
    Transform mSolve;
    Transform mPrevious;
    Vector3 mLinearVelocity;
    Vector3 mAngularVelocity;
    Vector3 mAngularVelocityRoot;
    Vector3 mAngularVelocityParent;

    // (mSolve - mPrevious) translation over the frame; zero without a previous transform.
    Vector3 LinearVelocity(float inverseFrameTime) const {
        return (mState & kPreviousValid) != 0 ? (mSolve.mTrans - mPrevious.mTrans) * inverseFrameTime : Vector3();
    }
    // This frame's turn (mPrevious to mSolve) as a rotation vector per second; zero without a
    // previous transform.
    Vector3 AngularVelocity(float inverseFrameTime) const;
    // The same turn relative to `reference`'s own turn; zero unless both have a previous
    // transform.
    Vector3 AngularVelocity(const IKJoint& reference, float inverseFrameTime) const;
    // The change from the stored linear velocity over the frame; zero without one.
    Vector3 LinearAcceleration(float inverseFrameTime) const {
        return (mState & kLinearVelocityStored) != 0
                   ? (LinearVelocity(inverseFrameTime) - mLinearVelocity) * inverseFrameTime
                   : Vector3();
    }
};

class ParticleIKSkeleton : public IKSkeleton {
public:
    ParticleIKSkeleton() = default;
    ParticleIKSkeleton(const ParticleIKSkeleton&) = delete;
    ParticleIKSkeleton& operator=(const ParticleIKSkeleton&) = delete;
    // Unbinds the joint records (none keeps pointing at a freed joint).
    ~ParticleIKSkeleton() override { SetSkeleton(nullptr); }

    // Binds one IKJoint to each joint record of `instance` (index, the bound bit, the key name
    // "Unknown"); nothing when it is the instance already bound. A joint named as one of the
    // default joints (GetDefaultJoints) takes that joint's kind and its name as key name; other
    // joints keep kind 0. A new binding replaces the joints of an earlier one (no record keeps
    // pointing at them).
    void SetSkeleton(SkeletonInstance* instance) override;
    // A cyclic-coordinate-descent solver of `length` joints from `target` up (IKChainSolve).
    IKChainSolver* CreateChainSolver(const Symbol* target, int32_t length, bool matchRotation) override;
    // The joints the chain solvers solved in this engine frame.
    bool IsJointSolved(const Symbol& joint, Transform& out) override;
    void RecordSolvedJoint(const Symbol& joint, const Transform& local) override;
    // Each joint's input: the node's global transform for a constrained kind (state 0x2), else
    // its local transform (state 0x1); weight 1.
    void ReadJointTransforms();
    // One solve at the engine's frame time: nothing without a frame time or without
    // constraints, which leaves the pose as animated.
    void Update(SkeletonInstance* instance) override;
    // Builds the constraints of the bound joints from their kinds (records 1 .. n-1; the root
    // record never gets one): a bone length for every joint with a kind, the bend constraint
    // its kind asks for, then its motion constraints (translation, then rotation); ball-group
    // joints into list 0, hinge-group joints into list 1. Earlier constraints are dropped, so
    // building twice does not double them.
    void BuildConstraints();
    // One solve over `frameTime` seconds (see the file comment); nothing without constraints.
    void Solve(float frameTime);
    // Appends a constraint (owned from now on) to list `list`: 0 for ball-group joints, solved
    // first, 1 for hinge-group joints.
    void AddConstraint(int32_t list, std::unique_ptr<AnimationConstraint> constraint) {
        mConstraints[list != 0 ? 1 : 0].push_back(std::move(constraint));
    }
    // The key of `joint` in the agent's property set (under the joint's key name): a
    // BallJointKey or a HingeJointKey as the joint's kind asks; null without agent, without
    // a kind, or when the key holds the other type.
    const JointKey* FindJointKey(const IKJoint& joint) const;
    static constexpr int32_t kSolvePasses = 3;

    // A joint of the default table: its name (also the name of its joint key), its kind, the
    // key's type (hinge or ball) and the key's default inverse masses and bend limits (degrees;
    // a ball key uses mBendIn). "Root" has a kind but no key.
    struct DefaultJoint {
        Symbol mName;
        int32_t mKind;
        bool mbHinge;
        float mNodeInverseMass;
        float mParentInverseMass;
        float mBendIn;
        float mBendOut;
    };
    static const DefaultJoint* GetDefaultJoints(int32_t& count);
    // The default joint named `jointName`, or null.
    static const DefaultJoint* FindDefaultJoint(const Symbol& jointName);

    SkeletonInstance* GetInstance() const { return mpInstance; }
    int32_t GetJointCount() const { return mJointCount; }
    IKJoint* GetJoint(int32_t index) { return index >= 0 && index < mJointCount ? &mpJoints[index] : nullptr; }
    const AnimationConstraint* GetConstraint(int32_t list, int32_t index) const {
        return mConstraints[list != 0 ? 1 : 0][static_cast<size_t>(index)].get();
    }
    int32_t GetListCount(int32_t list) const { return static_cast<int32_t>(mConstraints[list != 0 ? 1 : 0].size()); }
    int32_t GetConstraintCount() const { return static_cast<int32_t>(mConstraints[0].size() + mConstraints[1].size()); }
    float GetFrameTime() const { return mFrameTime; }
    float GetInverseFrameTime() const { return mInverseFrameTime; }
    // The frame time the constraints read (its reciprocal 0 when it is not above 1e-6).
    void SetFrameTime(float frameTime) {
        mFrameTime = frameTime;
        mInverseFrameTime = frameTime > 1e-6f ? 1.0f / frameTime : 0.0f;
    }

private:
    struct SolvedJoint {
        int32_t mFrame = -1;
        Transform mLocal;
    };
    std::map<Symbol, SolvedJoint> mSolvedJoints;
    // After the write-back: every joint with a kind gets its linear and angular velocities (zero
    // without a previous transform) and the node's global transform as its previous one.
    void StoreVelocities(int32_t count);
    // The angular velocity of `joint` relative to `reference`; zero unless both have a previous
    // transform.
    Vector3 RelativeAngularVelocity(const IKJoint& joint, const IKJoint& reference) const;

    float mFrameTime = 0.0f;
    float mInverseFrameTime = 0.0f;
    SkeletonInstance* mpInstance = nullptr;  // the instance owns this skeleton
    std::unique_ptr<IKJoint[]> mpJoints;
    int32_t mJointCount = 0;
    std::vector<std::unique_ptr<AnimationConstraint>> mConstraints[2];  // they point into mpJoints
};
