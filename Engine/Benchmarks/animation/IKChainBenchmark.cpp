// The chain solve of inverse kinematics, in ns per joint per solve: IKChainSolve on a 3-joint and
// a 10-joint chain to a reachable and an unreachable target, each from the same straight chain;
// beside a plain cyclic-coordinate-descent loop over plain arrays of the same chains (the same
// sweeps and stop rules, no work copy of 64-byte records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/skeletal/AnimationConstraint.h"
#include "animation/skeletal/IKChainSolve.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/JointMotionConstraint.h"
#include "animation/skeletal/ParticleIKSkeleton.h"
#include "animation/skeletal/SkeletonInstance.h"

namespace {

// A straight chain of `joints` records (bones of length 1 along +x) and its fixed parent.
std::vector<IKChainJoint> IKBenchChain(int joints) {
    std::vector<IKChainJoint> chain(size_t(joints) + 1);
    for (int k = joints - 1; k >= 0; --k) {
        chain[size_t(k)].mLocalTranslation = k == joints - 1 ? Vector3() : Vector3(1, 0, 0);
        IKChainJointFromParent(chain.data(), k);
    }
    return chain;
}

Vector3 IKBenchTarget(int joints, bool reachable) {
    const float reach = float(joints - 1);
    return reachable ? Vector3(0.3f * reach, 0.5f * reach, 0.2f * reach) : Vector3(0, 2 * reach, reach);
}

void BM_IKChainSolve(benchmark::State& state) {
    const int joints = int(state.range(0));
    const Vector3 target = IKBenchTarget(joints, state.range(1) != 0);
    const std::vector<IKChainJoint> straight = IKBenchChain(joints);
    std::vector<IKChainJoint> chain;
    for (auto _ : state) {
        chain = straight;
        benchmark::DoNotOptimize(IKChainSolve(chain.data(), joints, target));
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_IKChainSolve)->Args({3, 1})->Args({3, 0})->Args({10, 1})->Args({10, 0});

// The plain loop: positions and world rotations in arrays, the same sweeps from the effector's
// parent up, the same tolerance, best-pose copy and stall count.
void BM_PlainCCDLoop(benchmark::State& state) {
    const int joints = int(state.range(0));
    const Vector3 target = IKBenchTarget(joints, state.range(1) != 0);
    std::vector<Vector3> position(static_cast<size_t>(joints));
    std::vector<Vector3> best(static_cast<size_t>(joints));
    for (auto _ : state) {
        for (int k = 0; k < joints; ++k)
            position[size_t(k)] = Vector3(float(joints - 1 - k), 0, 0);
        const float reach = float(joints - 1);
        const float excess = std::max(0.0f, (position[size_t(joints - 1)] - target).Length() - reach);
        const float tolerance = (excess + 0.01f) * (excess + 0.01f);
        float bestError = 10000.0f;
        int stalls = 0;
        for (int sweep = 0; sweep < kIKChainMaxSweeps && (position[0] - target).LengthSquared() >= tolerance; ++sweep) {
            for (int k = 1; k < joints; ++k) {
                const Vector3 pivot = position[size_t(k)];
                const Quaternion turn = Quaternion::ShortestArcUnit((position[0] - pivot).Normalized(), (target - pivot).Normalized());
                for (int j = k - 1; j >= 0; --j)
                    position[size_t(j)] = pivot + turn * (position[size_t(j)] - pivot);
            }
            const float error = (position[0] - target).LengthSquared();
            if (error >= bestError) {
                if (++stalls > kIKChainMaxStalls)
                    break;
                continue;
            }
            best = position;
            stalls = 0;
            bestError = error;
        }
        benchmark::DoNotOptimize(best.data());
    }
    state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_PlainCCDLoop)->Args({3, 1})->Args({3, 0})->Args({10, 1})->Args({10, 0});


// One frame of the particle IK skeleton on a 100-joint chain, in ns per joint: every joint from
// the first on carries one constraint of each kind (bone length, ball and hinge bend, translation,
// ball and hinge rotation), each prepared once from its key and applied three times, list 0
// then list 1, and the solve kept as the next frame's previous transform. The animated input
// swings between two poses, so the bends and the motion limits all have work to do.
constexpr int kIKBenchSkeletonJoints = 100;

struct IKBenchSkeleton {
    IKBenchSkeleton() {
        for (int j = 0; j < kIKBenchSkeletonJoints; ++j) {
            Skeleton::Entry* entry = mSkeleton.mEntries.AddElement();
            entry->mJointName = Symbol(static_cast<uint64_t>(j + 1));
            entry->mParentIndex = j - 1;
            entry->mLocalPos = Vector3(0, 0.1f, 0);
        }
        mSkeleton.DeriveRestData();
        mNode = Node::Create();
        mInstance.Build(mSkeleton, mNode.Get());
        mIK.SetSkeleton(&mInstance);
        mBall.mAngleConstraint_Enabled = mHinge.mAngleConstraint_Enabled = true;
        mBall.mAngleConstraint_MaxBendAngle = 20.0f;
        mHinge.mAngleConstraint_MaxBendInAngle = 30.0f;
        mHinge.mAngleConstraint_MaxBendOutAngle = 5.0f;
        for (JointKey* key : {static_cast<JointKey*>(&mBall), static_cast<JointKey*>(&mHinge)}) {
            key->mTranslationConstraint_Enabled = key->mRotationConstraint_Enabled = true;
            key->mTranslationConstraint_MaxVelocity = 0.5f;
            key->mTranslationConstraint_MaxAcceleration = 5.0f;
            key->mRotationConstraint_MaxAngularVelocity = 90.0f;
            key->mRotationConstraint_MaxAngularAcceleration = 900.0f;
        }
        for (int j = 1; j < kIKBenchSkeletonJoints; ++j)
            AddJointConstraints(j);
        for (int pose = 0; pose < 2; ++pose)
            for (int j = 0; j < kIKBenchSkeletonJoints; ++j)
                mPoses[pose].push_back(SwungJoint(j, pose == 0 ? 0.15f : -0.15f));
    }

    void AddJointConstraints(int j) {
        IKJoint* joint = mIK.GetJoint(j);
        IKJoint* parent = mIK.GetJoint(j - 1);
        IKJoint* child = mIK.GetJoint(j + 1);
        const auto rest = [&](int i) {
            return i < kIKBenchSkeletonJoints ? mInstance.mNodes[i].mRestXform : Transform();
        };
        const Vector3 axis(1, 0, 0);
        std::unique_ptr<AnimationConstraint> constraints[] = {
            std::make_unique<BoneLengthConstraint>(0.1f),
            std::make_unique<BallJointAngleConstraint>(rest(j), rest(j - 1), rest(j + 1)),
            std::make_unique<HingeJointAngleConstraint>(rest(j), rest(j - 1), rest(j + 1), axis, 0.0f),
            std::make_unique<JointTranslationConstraint>(&mIK),
            std::make_unique<BallJointRotationConstraint>(&mIK, rest(j), rest(j - 1), rest(j + 1)),
            std::make_unique<HingeJointRotationConstraint>(&mIK, rest(j), rest(j - 1), rest(j + 1), axis, 0.0f)};
        for (size_t k = 0; k < std::size(constraints); ++k) {
            constraints[k]->mpJoint = joint;
            constraints[k]->mpFirst = parent;
            constraints[k]->mpSecond = child;
            const bool hinge = k == 2 || k == 5;
            mIK.AddConstraint(hinge ? 1 : 0, std::move(constraints[k]));
        }
    }

    // Joint j's world transform in a chain bent by `bend` radians about x at every joint.
    static Transform SwungJoint(int j, float bend) {
        Transform world;
        for (int i = 0; i <= j; ++i) {
            const Transform local(Quaternion(Vector3(1, 0, 0), bend), Vector3(0, i == 0 ? 0.0f : 0.1f, 0));
            world = world * local;
        }
        return world;
    }

    // The engine's frame: input in, prepare, three passes of each list, previous transforms kept.
    void Frame(int pose) {
        for (int j = 0; j < kIKBenchSkeletonJoints; ++j) {
            IKJoint* joint = mIK.GetJoint(j);
            joint->mInput = mPoses[pose][size_t(j)];
            joint->mSolve = joint->mInput;
        }
        for (int32_t list = 0; list < 2; ++list) {
            const int32_t count = mIK.GetListCount(list);
            for (int32_t c = 0; c < count; ++c)
                const_cast<AnimationConstraint*>(mIK.GetConstraint(list, c))->Prepare(ListKey(list));
            for (int32_t pass = 0; pass < ParticleIKSkeleton::kSolvePasses; ++pass)
                for (int32_t c = 0; c < count; ++c)
                    const_cast<AnimationConstraint*>(mIK.GetConstraint(list, c))->Apply();
        }
        for (int j = 0; j < kIKBenchSkeletonJoints; ++j) {
            IKJoint* joint = mIK.GetJoint(j);
            joint->mPrevious = joint->mSolve;
            joint->mState |= IKJoint::kPreviousValid;
        }
    }
    const JointKey* ListKey(int32_t list) const {
        return list == 0 ? static_cast<const JointKey*>(&mBall) : &mHinge;
    }

    Skeleton mSkeleton;
    Ptr<Node> mNode;
    SkeletonInstance mInstance;
    ParticleIKSkeleton mIK;
    BallJointKey mBall;
    HingeJointKey mHinge;
    std::vector<Transform> mPoses[2];
};

void BM_ParticleIKSkeletonFrame(benchmark::State& state) {
    IKBenchSkeleton skeleton;
    skeleton.mIK.SetFrameTime(1.0f / 30.0f);
    int pose = 0;
    for (auto _ : state) {
        skeleton.Frame(pose);
        pose ^= 1;
        benchmark::DoNotOptimize(skeleton.mIK.GetJoint(kIKBenchSkeletonJoints - 1)->mSolve);
    }
    state.SetItemsProcessed(state.iterations() * kIKBenchSkeletonJoints);
}
BENCHMARK(BM_ParticleIKSkeletonFrame);

// The plain loop over the same chain and swinging input: positions in an array, three passes
// of a bone-length projection, a cone clamp of the bend at each joint and a clamp of the
// joint's speed against the previous frame (the shape of the work, without records or keys).
void BM_PlainConstraintLoop(benchmark::State& state) {
    constexpr int n = kIKBenchSkeletonJoints;
    std::vector<Vector3> poses[2];
    for (int p = 0; p < 2; ++p)
        for (int j = 0; j < n; ++j)
            poses[p].push_back(IKBenchSkeleton::SwungJoint(j, p == 0 ? 0.15f : -0.15f).mTrans);
    std::vector<Vector3> position(n), previous = poses[1];
    const float maxStep = 0.5f / 30.0f;
    const float cosMaxBend = std::cos(20.0f * 0.017453292f);
    int pose = 0;
    for (auto _ : state) {
        position = poses[pose];
        for (int pass = 0; pass < ParticleIKSkeleton::kSolvePasses; ++pass) {
            for (int j = 1; j < n; ++j) {
                Vector3 bone = position[size_t(j)] - position[size_t(j - 1)];
                const float length = bone.Length();
                if (length > 1e-6f) {
                    const Vector3 fix = bone * (0.5f * (length - 0.1f) / length);
                    position[size_t(j - 1)] = position[size_t(j - 1)] + fix;
                    position[size_t(j)] = position[size_t(j)] - fix;
                }
                if (j + 1 < n) {
                    const Vector3 in = (position[size_t(j)] - position[size_t(j - 1)]).Normalized();
                    const Vector3 out = position[size_t(j + 1)] - position[size_t(j)];
                    const float outLength = out.Length();
                    if (outLength > 1e-6f && Vector3::Dot(in, out) / outLength < cosMaxBend) {
                        const Quaternion back = Quaternion::ShortestArcUnit(out * (1.0f / outLength), in);
                        Quaternion limited;
                        Quaternion::Slerp(limited, Quaternion(), back, 0.5f);
                        position[size_t(j + 1)] = position[size_t(j)] + limited * out;
                    }
                }
                const Vector3 step = position[size_t(j)] - previous[size_t(j)];
                const float stepLength = step.Length();
                if (stepLength > maxStep)
                    position[size_t(j)] = previous[size_t(j)] + step * (maxStep / stepLength);
            }
        }
        previous = position;
        pose ^= 1;
        benchmark::DoNotOptimize(position.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainConstraintLoop);

}  // namespace
