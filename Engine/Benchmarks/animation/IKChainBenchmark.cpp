// The chain solve of inverse kinematics, in ns per joint per solve: IKChainSolve on a 3-joint and
// a 10-joint chain to a reachable and an unreachable target, each from the same straight chain;
// beside a plain cyclic-coordinate-descent loop over plain arrays of the same chains (the same
// sweeps and stop rules, no work copy of 64-byte records). The particle skeleton's frame has two
// peers: a plain loop of the same shape but less work (a floor) and a plain-array port of its six
// constraints (the fair peer).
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
    // Record 0 is the effector, record joints - 1 the root, and the extra record at the end stays
    // default-built as the fixed parent. The loop counts down so that a parent is placed before
    // its child.
    std::vector<IKChainJoint> chain(size_t(joints) + 1);
    for (int k = joints - 1; k >= 0; --k) {
        // The root sits on the fixed parent with no offset, so a 3-joint chain has two bones and a
        // reach of 2.
        chain[size_t(k)].mLocalTranslation = k == joints - 1 ? Vector3() : Vector3(1, 0, 0);
        IKChainJointFromParent(chain.data(), k);
    }
    return chain;
}

// The reachable target lies at about 0.62 of the reach, the other at about 2.24 times it. For 3
// joints (reach 2) they are (0.6, 1, 0.4), 1.23 from the root, and (0, 4, 2), 4.47 from it.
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
        // The solve works in place, so each iteration must start again from the straight chain, or
        // later ones would begin at the solved pose and do almost nothing. The copy is part of the
        // measured time.
        chain = straight;
        benchmark::DoNotOptimize(IKChainSolve(chain.data(), joints, target));
        benchmark::DoNotOptimize(chain.data());
    }
    // Counting joints as items makes the reported rate joints per second; its inverse is the time
    // per joint per solve.
    state.SetItemsProcessed(state.iterations() * joints);
}
// First argument: number of joints. Second: 1 for the reachable target, 0 for the unreachable one.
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
        // The excess is how far the target lies beyond the stretched chain, zero when it is in
        // reach. For 3 joints and the far target it is 4.47 - 2 = 2.47, so the loop may stop once
        // the effector is within 2.48 of the target. Without it an unreachable target could never
        // meet the tolerance.
        const float excess = std::max(0.0f, (position[size_t(joints - 1)] - target).Length() - reach);
        const float tolerance = (excess + 0.01f) * (excess + 0.01f);
        // Errors are squared distances. Even with 10 joints (reach 9, target 20.1 away) the error
        // cannot pass 29.1 squared, about 850, so the first sweep always counts as an improvement
        // and fills the best pose.
        float bestError = 10000.0f;
        int stalls = 0;
        for (int sweep = 0; sweep < kIKChainMaxSweeps && (position[0] - target).LengthSquared() >= tolerance; ++sweep) {
            for (int k = 1; k < joints; ++k) {
                // Turning about joint k moves the joints below it, down to the effector at 0, and
                // leaves k and those above it in place. Each turn points the effector's direction
                // from the pivot at the target, using the positions that the earlier turns of the
                // same sweep left.
                const Vector3 pivot = position[size_t(k)];
                const Quaternion turn = Quaternion::ShortestArcUnit((position[0] - pivot).Normalized(), (target - pivot).Normalized());
                for (int j = k - 1; j >= 0; --j)
                    position[size_t(j)] = pivot + turn * (position[size_t(j)] - pivot);
            }
            const float error = (position[0] - target).LengthSquared();
            // A sweep that brings no gain is counted but not copied, so the best pose survives
            // while the solve goes on from the worse one. Any gain sets the count back to zero, so
            // only stalls in a row end the loop.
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

// Owns the skeleton, its solver and the two input poses. The solver is given the address of
// mInstance and the motion constraints the address of mIK, so an object of this type must stay
// where it was constructed.
struct IKBenchSkeleton {
    IKBenchSkeleton() {
        for (int j = 0; j < kIKBenchSkeletonJoints; ++j) {
            Skeleton::Entry* entry = mSkeleton.mEntries.AddElement();
            // Counting from 1 gives every joint a distinct, nonzero symbol.
            entry->mJointName = Symbol(static_cast<uint64_t>(j + 1));
            // Joint 0 gets parent -1 and is the root; every other joint hangs from the one before
            // it.
            entry->mParentIndex = j - 1;
            entry->mLocalPos = Vector3(0, 0.1f, 0);
        }
        // The order matters: the entries are filled before rest data is derived, the instance is
        // built from that, and only then is the solver pointed at it. AddJointConstraints later
        // reads the rest transforms of the instance.
        mSkeleton.DeriveRestData();
        mNode = Node::Create();
        mInstance.Build(mSkeleton, mNode.Get());
        mIK.SetSkeleton(&mInstance);
        mBall.mAngleConstraint_Enabled = mHinge.mAngleConstraint_Enabled = true;
        // Limits are in degrees. The input bends each joint by 0.15 radians, about 8.6 degrees,
        // one way and then the other: inside the ball's 20 and the hinge's 30, but past the
        // hinge's 5 on the outward side.
        mBall.mAngleConstraint_MaxBendAngle = 20.0f;
        mHinge.mAngleConstraint_MaxBendInAngle = 30.0f;
        mHinge.mAngleConstraint_MaxBendOutAngle = 5.0f;
        for (JointKey* key : {static_cast<JointKey*>(&mBall), static_cast<JointKey*>(&mHinge)}) {
            key->mTranslationConstraint_Enabled = key->mRotationConstraint_Enabled = true;
            // At 30 frames a second the acceleration limits are the tighter ones wherever speed is
            // taken to start from zero, as the peer does: 5 / 30 allows a speed of 0.167, below
            // 0.5, and 900 / 30 allows 30 degrees per second, below 90.
            key->mTranslationConstraint_MaxVelocity = 0.5f;
            key->mTranslationConstraint_MaxAcceleration = 5.0f;
            key->mRotationConstraint_MaxAngularVelocity = 90.0f;
            key->mRotationConstraint_MaxAngularAcceleration = 900.0f;
        }
        // Joint 0 is left out because every constraint here needs a parent.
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
        // The last joint has no child, so its child's rest transform is the identity instead of a
        // read past the end of mNodes.
        const auto rest = [&](int i) {
            return i < kIKBenchSkeletonJoints ? mInstance.mNodes[i].mRestXform : Transform();
        };
        const Vector3 axis(1, 0, 0);
        // The position in this array decides both the list and the order inside it. Entries 2 and
        // 5 are the hinge kinds and go to list 1, the rest to list 0 as bone length, ball bend,
        // translation, ball rotation. IKPeerChain::Frame repeats this order and must change with
        // it.
        std::unique_ptr<AnimationConstraint> constraints[] = {
            std::make_unique<BoneLengthConstraint>(0.1f),
            std::make_unique<BallJointAngleConstraint>(rest(j), rest(j - 1), rest(j + 1)),
            std::make_unique<HingeJointAngleConstraint>(rest(j), rest(j - 1), rest(j + 1), axis, 0.0f),
            std::make_unique<JointTranslationConstraint>(&mIK),
            std::make_unique<BallJointRotationConstraint>(&mIK, rest(j), rest(j - 1), rest(j + 1)),
            std::make_unique<HingeJointRotationConstraint>(&mIK, rest(j), rest(j - 1), rest(j + 1), axis, 0.0f)};
        for (size_t k = 0; k < std::size(constraints); ++k) {
            // The joints are wired in before the move, since the array slot is empty afterwards.
            constraints[k]->mpJoint = joint;
            constraints[k]->mpFirst = parent;
            constraints[k]->mpSecond = child;
            const bool hinge = k == 2 || k == 5;
            mIK.AddConstraint(hinge ? 1 : 0, std::move(constraints[k]));
        }
    }

    // Joint j's world transform in a chain bent by `bend` radians about x at every joint.
    static Transform SwungJoint(int j, float bend) {
        // Multiplies the local transforms from the root down, so the bends add up: joint 2 is
        // turned by three bends, 0.45 radians for a bend of 0.15. Joint 0 stays at the origin and
        // each later joint adds a bone of 0.1.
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
        // List 1 is prepared only after list 0 has run all its passes, so its Prepare calls come
        // when list 0 has already moved the joints.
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
            // Stored after both lists are done, so the next frame measures motion against the
            // finished solve and not against the input. The flag is added with an or, leaving the
            // other state bits as they are.
            joint->mPrevious = joint->mSolve;
            joint->mState |= IKJoint::kPreviousValid;
        }
    }
    // Must agree with the list choice in AddJointConstraints: ball constraints in list 0, hinge
    // constraints in list 1.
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
    // The peer's dt and the maxStep of the plain loop assume the same 1/30 second; a change here
    // has to be made there too.
    skeleton.mIK.SetFrameTime(1.0f / 30.0f);
    int pose = 0;
    for (auto _ : state) {
        skeleton.Frame(pose);
        // Swapping the pose every iteration keeps the joints moving. The previous transforms carry
        // over, so an iteration depends on the one before it.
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
    // Starting from the opposite pose gives the first iteration the same kind of swing as the
    // later ones.
    std::vector<Vector3> position(n), previous = poses[1];
    const float maxStep = 0.5f / 30.0f;
    // Comparing cosines avoids an arc cosine per joint. The cosine falls as the bend grows, so a
    // value below cos(20 degrees), about 0.94, means too much bend.
    const float cosMaxBend = std::cos(20.0f * 0.017453292f);
    int pose = 0;
    for (auto _ : state) {
        position = poses[pose];
        for (int pass = 0; pass < ParticleIKSkeleton::kSolvePasses; ++pass) {
            for (int j = 1; j < n; ++j) {
                Vector3 bone = position[size_t(j)] - position[size_t(j - 1)];
                const float length = bone.Length();
                if (length > 1e-6f) {
                    // Each end takes half of the error along the bone. At length 0.12 the factor
                    // is 0.5 * 0.02 / 0.12 = 0.083, so both ends move 0.01 and the bone is 0.1
                    // long again.
                    const Vector3 fix = bone * (0.5f * (length - 0.1f) / length);
                    position[size_t(j - 1)] = position[size_t(j - 1)] + fix;
                    position[size_t(j)] = position[size_t(j)] - fix;
                }
                if (j + 1 < n) {
                    const Vector3 in = (position[size_t(j)] - position[size_t(j - 1)]).Normalized();
                    const Vector3 out = position[size_t(j + 1)] - position[size_t(j)];
                    const float outLength = out.Length();
                    if (outLength > 1e-6f && Vector3::Dot(in, out) / outLength < cosMaxBend) {
                        // Turns the outgoing bone halfway back towards the incoming one, so a bend
                        // of 30 degrees becomes 15 and does not stop at the limit of 20. A
                        // rotation keeps the bone's length, so only its direction changes.
                        const Quaternion back = Quaternion::ShortestArcUnit(out * (1.0f / outLength), in);
                        Quaternion limited;
                        Quaternion::Slerp(limited, Quaternion(), back, 0.5f);
                        position[size_t(j + 1)] = position[size_t(j)] + limited * out;
                    }
                }
                // The step is measured from last frame's result, so all three passes share one
                // allowance of 0.0167 per frame.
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

// The fair peer of the skeleton frame: the same six constraints ported to plain float records
// and arrays (same steps, same maths, same order: list 0 prepared and applied three times, then
// list 1), without the engine's joint records, constraint objects or virtual calls. Its setup
// runs a few frames of both and skips with an error when the poses part, so the two stay one
// algorithm.
struct IKPeerVec {
    float x, y, z;
};
// The scalar part w comes last, and the brace initialisers below rely on that order.
struct IKPeerQuat {
    float x, y, z, w;
};

inline IKPeerVec operator+(IKPeerVec a, IKPeerVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline IKPeerVec operator-(IKPeerVec a, IKPeerVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline IKPeerVec operator*(IKPeerVec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float IKPeerDot(IKPeerVec a, IKPeerVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline IKPeerVec IKPeerCross(IKPeerVec a, IKPeerVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float IKPeerLength(IKPeerVec v) { return std::sqrt(IKPeerDot(v, v)); }
// A vector shorter than 1e-10 comes back unchanged, so zero stays zero. IKPeerBendTarget uses this
// to see that it has no direction.
inline IKPeerVec IKPeerUnit(IKPeerVec v) {
    const float squared = IKPeerDot(v, v);
    return squared < 1e-20f ? v : v * (1.0f / std::sqrt(squared));
}
// Returns 1 for a vanishing vector so that callers can divide by it; the vector itself then
// supplies the near-zero result.
inline float IKPeerSafeLength(IKPeerVec v) {
    const float squared = IKPeerDot(v, v);
    return squared < 1e-20f ? 1.0f : std::sqrt(squared);
}
// The product a * b applies b first and then a, so a world-space turn is multiplied in from the
// left, as MoveJoint does.
inline IKPeerQuat operator*(IKPeerQuat a, IKPeerQuat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline IKPeerQuat IKPeerConj(IKPeerQuat q) { return {-q.x, -q.y, -q.z, q.w}; }
// Rotates with two cross products and no matrix. It holds for unit quaternions only, as does using
// the conjugate as the inverse.
inline IKPeerVec IKPeerRotate(IKPeerQuat q, IKPeerVec v) {
    const IKPeerVec axis{q.x, q.y, q.z};
    const IKPeerVec t = IKPeerCross(axis, v) * 2.0f;
    return v + t * q.w + IKPeerCross(axis, t);
}
inline void IKPeerNormalize(IKPeerQuat& q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated comparison also catches NaN, which becomes the identity along with near-zero
    // input.
    if (!(squared >= 1e-20f)) {
        q = {0, 0, 0, 1};
        return;
    }
    const float length = std::sqrt(squared);
    q = {q.x / length, q.y / length, q.z / length, q.w / length};
}
inline float IKPeerClampUnit(float v) { return std::fmin(1.0f, std::fmax(-1.0f, v)); }
// The angle runs from 0 to two pi and is never negative; the direction of a turn lies in the axis
// alone. Near 0 and near a full turn the axis has no meaning, so x stands in for it.
inline void IKPeerAxisAngle(IKPeerQuat q, IKPeerVec& axis, float& angle) {
    angle = 2.0f * std::acos(IKPeerClampUnit(q.w));
    const bool none = (angle > -1e-6f && angle < 1e-6f) || (angle > 6.2831845f && angle < 6.2831864f);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    axis = none || !(length > 0.0f) ? IKPeerVec{1, 0, 0} : IKPeerVec{q.x / length, q.y / length, q.z / length};
}
inline IKPeerVec IKPeerRotationVector(IKPeerQuat q) {
    const IKPeerVec v{q.x, q.y, q.z};
    const float length = IKPeerLength(v);
    // Here the length is the sine of half the angle, so turns under about 0.002 radians count as
    // no motion. This also keeps the division below away from zero.
    if (!(length >= 0.001f))
        return {0, 0, 0};
    return v * (2.0f * std::acos(IKPeerClampUnit(q.w)) / length);
}
IKPeerQuat IKPeerShortestArc(IKPeerVec from, IKPeerVec to) {
    if (IKPeerDot(from, from) < 1e-12f || IKPeerDot(to, to) < 1e-12f)
        return {0, 0, 0, 1};
    const IKPeerVec a = IKPeerUnit(from);
    const IKPeerVec b = IKPeerUnit(to);
    const float d = IKPeerDot(a, b);
    // With d the cosine of the angle, s / 2 is the cosine of half of it and the cross product over
    // s has the length of its sine. For a right angle d = 0, s = 1.414 and w = 0.707. Within about
    // one degree of opposite directions s nears zero, so that case is handled apart.
    if (d > -1.0f + 0.00015230484f) {
        const float s = std::sqrt(2.0f * (1.0f + d));
        const IKPeerVec c = IKPeerCross(a, b) * (1.0f / s);
        return {c.x, c.y, c.z, s / 2.0f};
    }
    // Opposite directions have no single shortest arc. The axis is built from two components of a,
    // swapped and with one sign turned, so its dot product with a cancels; w = 0 makes it a half
    // turn.
    IKPeerVec axis;
    if (a.x >= a.y)
        axis = a.z <= a.y ? IKPeerVec{a.y, -a.x, 0} : IKPeerVec{a.z, 0, -a.x};
    else
        axis = a.x >= a.z ? IKPeerVec{a.y, -a.x, 0} : IKPeerVec{0, a.z, -a.y};
    axis = IKPeerUnit(axis);
    return {axis.x, axis.y, axis.z, 0};
}
// Finds where the middle joint p must go so that the path from a through p to b bends by `angle`.
// All points with the same bend over a chord lie on one arc, so p is moved onto that circle and
// stays on its own side.
IKPeerVec IKPeerBendTarget(IKPeerVec p, IKPeerVec a, IKPeerVec b, float angle) {
    // n is the unit direction from the chord towards p, square to the chord. It stays zero when a
    // and b nearly coincide.
    IKPeerVec n{0, 0, 0};
    const IKPeerVec e = b - a;
    const float squared = IKPeerDot(e, e);
    if (squared > 1e-6f) {
        const IKPeerVec pa = p - a;
        n = IKPeerUnit(pa - e * (IKPeerDot(pa, e) / squared));
    }
    if (std::fabs(std::sin(angle)) > 1e-6f && IKPeerDot(n, n) > 0.0f) {
        // With a and b at -1 and 1 on x and a bend of 20 degrees, the radius is 1 / 0.342 = 2.92
        // and the centre lies 2.75 below the chord. A p above the middle ends at height 0.176,
        // where each half slopes by 10 degrees.
        const float radius = (IKPeerLength(b - a) / 2.0f) / std::sin(angle);
        const IKPeerVec centre = (a + b) * 0.5f - n * (radius * std::cos(angle));
        return centre + IKPeerUnit(p - centre) * radius;
    }
    // A straight bend, or a p without a side, has no usable circle. p goes onto the chord, split
    // by its distances: 1 from a and 3 from b puts it a quarter of the way along. If both
    // distances vanish, the middle is taken.
    const float toA = IKPeerLength(p - a);
    const float toB = IKPeerLength(b - p);
    if (!(toA + toB > 1e-6f))
        return (a + b) * 0.5f;
    return a + (b - a) * (toA / (toA + toB));
}
inline float IKPeerMotionLength(IKPeerVec v) {
    const float squared = IKPeerDot(v, v);
    return squared < 1e-20f ? 1.0f : std::sqrt(squared);
}
inline bool IKPeerClampLength(IKPeerVec& v, float length) {
    // A negative limit switches the clamp off.
    if (length < 0.0f)
        return false;
    const float current = IKPeerMotionLength(v);
    if (!(current > length))
        return false;
    v = v * (length / current);
    return true;
}

// Joint data as parallel arrays indexed by joint. The previous arrays persist between calls of
// Frame, so each sequence of frames needs a chain of its own.
struct IKPeerChain {
    static constexpr int n = kIKBenchSkeletonJoints;
    // Working, previous and input transforms of every joint.
    IKPeerQuat rot[n], previousRot[n], inputRot[n];
    IKPeerVec pos[n], previousPos[n], inputPos[n];
    // Stays false until the first Frame ends; till then the motion limits see zero velocity.
    bool previousValid = false;
    // Rest rotations and translations (index n: the absent child's identity).
    IKPeerQuat restRot[n + 1];
    IKPeerVec restPos[n + 1];
    // Per-constraint settings, loaded by the prepare loops from the two keys.
    float restLength[n], parentShare[n], nodeShare[n];
    float maxBend[n], maxBendIn[n], maxBendOut[n];
    float maxVelocity[n], maxAcceleration[n];
    // First index is the list: 0 holds the ball's limits, 1 the hinge's.
    float maxAngularVelocity[2][n], maxAngularAcceleration[2][n];
    IKPeerVec hingeAxis{1, 0, 0};
    float hingeRestAngle = 0.0f;
    // Must equal the frame time given to the engine's solver, or the agreement check compares two
    // different problems.
    float dt = 1.0f / 30.0f, inverse = 1.0f / (1.0f / 30.0f);

    // Moves joint j and turns the two bones that meet there by the same change of direction, so
    // rotations follow positions. The turns need the old position, so pos[j] is written last.
    // Needs j >= 1; the last joint has no outgoing bone and turns only its parent.
    void MoveJoint(int j, IKPeerVec position) {
        const IKPeerVec old = pos[j];
        if (j + 1 < n) {
            const IKPeerVec b = pos[j + 1];
            rot[j] = IKPeerShortestArc(b - old, b - position) * rot[j];
        }
        const IKPeerVec a = pos[j - 1];
        rot[j - 1] = IKPeerShortestArc(old - a, position - a) * rot[j - 1];
        pos[j] = position;
    }
    void BendFromRest(int j, IKPeerQuat firstRot, IKPeerVec joint, IKPeerVec second, IKPeerQuat& parentDelta,
                      IKPeerQuat& bend) const {
        // parentDelta is how far the parent has turned from rest. Applied to the rest bone it
        // gives the direction the child would have with no bend at this joint; the arc from there
        // to the real direction is the bend, in world space.
        parentDelta = firstRot * IKPeerConj(restRot[j - 1]);
        const IKPeerVec expected = IKPeerRotate(parentDelta, restPos[j + 1] - restPos[j]);
        bend = IKPeerShortestArc(expected, second - joint);
        IKPeerNormalize(bend);
    }
    void BoneLength(int j) {
        const IKPeerVec v = pos[j] - pos[j - 1];
        const float length = IKPeerSafeLength(v);
        // The two shares add up to 1, so the bone ends at its rest length. Only positions change
        // here; unlike MoveJoint it turns no rotations.
        const IKPeerVec correction = v * ((length - restLength[j]) / length);
        pos[j] = pos[j] - correction * nodeShare[j];
        pos[j - 1] = pos[j - 1] + correction * parentShare[j];
    }
    void BallAngle(int j) {
        if (j + 1 >= n || maxBend[j] < 0.0f)
            return;
        IKPeerQuat parentDelta, bend;
        BendFromRest(j, rot[j - 1], pos[j], pos[j + 1], parentDelta, bend);
        IKPeerVec axis;
        float angle;
        IKPeerAxisAngle(bend, axis, angle);
        // The angle is never negative, so one comparison covers bends in every direction.
        if (!(angle > maxBend[j]))
            return;
        const IKPeerVec p = pos[j];
        const IKPeerVec target = IKPeerBendTarget(p, pos[j - 1], pos[j + 1], maxBend[j]);
        MoveJoint(j, p + (target - p) * 1.0f);
    }
    void HingeAngle(int j) {
        if (j + 1 >= n || (maxBendIn[j] < 0.0f && maxBendOut[j] < 0.0f))
            return;
        IKPeerQuat parentDelta, bend;
        BendFromRest(j, rot[j - 1], pos[j], pos[j + 1], parentDelta, bend);
        IKPeerVec axis;
        float angle;
        IKPeerAxisAngle(bend, axis, angle);
        // Opposite bends have the same angle but opposite axes. The hinge axis, carried along with
        // the parent, decides the sign: positive is tested against the inward limit, negative
        // against the outward one.
        if (IKPeerDot(IKPeerRotate(parentDelta, hingeAxis), axis) < 0.0f)
            angle = -angle;
        bool clamped = false;
        if (angle > maxBendIn[j]) {
            angle = maxBendIn[j];
            clamped = true;
        } else if (angle < -maxBendOut[j]) {
            angle = -maxBendOut[j];
            clamped = true;
        }
        if (!clamped)
            return;
        const IKPeerVec p = pos[j];
        const IKPeerVec target = IKPeerBendTarget(p, pos[j - 1], pos[j + 1], hingeRestAngle + angle);
        MoveJoint(j, p + (target - p) * 1.0f);
    }
    void Translation(int j) {
        IKPeerVec velocity = previousValid ? (pos[j] - previousPos[j]) * inverse : IKPeerVec{0, 0, 0};
        // The speed before this step is taken as zero, so acceleration is velocity over dt. A
        // limit of 5 leaves a velocity of 5 / 30 = 0.167, which is 0.0056 of travel per frame.
        IKPeerVec acceleration = velocity * inverse;
        bool clamped = false;
        if (IKPeerClampLength(acceleration, maxAcceleration[j])) {
            velocity = acceleration * dt + IKPeerVec{0, 0, 0};
            clamped = true;
        }
        // The clamp must stay the left operand: with `clamped` first, the short circuit would skip
        // the velocity limit whenever the acceleration limit had acted.
        if (!(IKPeerClampLength(velocity, maxVelocity[j]) || clamped))
            return;
        const IKPeerVec p = pos[j];
        // Measured from the previous frame's position, not from p, so repeated passes do not add
        // up to a longer step.
        const IKPeerVec target = previousPos[j] + velocity * dt;
        MoveJoint(j, p + (target - p) * 1.0f);
    }
    void Rotation(int list, int j) {
        if (j + 1 >= n)
            return;
        IKPeerVec velocity{0, 0, 0};
        if (previousValid) {
            // The world-space turn since the last frame; as a rotation vector over dt it becomes
            // an angular velocity.
            IKPeerQuat turn = rot[j] * IKPeerConj(previousRot[j]);
            IKPeerNormalize(turn);
            velocity = IKPeerRotationVector(turn) * inverse;
        }
        IKPeerVec acceleration = (velocity - IKPeerVec{0, 0, 0}) * inverse;
        bool clamped = false;
        if (IKPeerClampLength(acceleration, maxAngularAcceleration[list][j])) {
            velocity = acceleration * dt + IKPeerVec{0, 0, 0};
            clamped = true;
        }
        if (!(IKPeerClampLength(velocity, maxAngularVelocity[list][j]) || clamped))
            return;
        IKPeerQuat parentDelta, bend;
        // The bend is taken from the previous frame's pose, and one frame of the limited speed is
        // added to it below. The result is reached by moving the joint, which turns the rotations
        // through MoveJoint.
        BendFromRest(j, previousRot[j - 1], previousPos[j], previousPos[j + 1], parentDelta, bend);
        IKPeerVec axis;
        float angle;
        IKPeerAxisAngle(bend, axis, angle);
        const float speed = IKPeerLength(velocity);
        if (list == 0) {
            // A ball has no fixed axis, so speed adds to the bend when it turns about the bend's
            // own axis and reduces it otherwise. With 900 degrees per second squared the change is
            // 30 / 30 = 1 degree per frame.
            const IKPeerVec direction = velocity * (1.0f / IKPeerMotionLength(velocity));
            angle = angle + (IKPeerDot(axis, direction) >= 0.0f ? speed : -speed) * dt;
        } else {
            // For the hinge both the old bend and the speed are signed about the carried hinge
            // axis before they are added.
            const IKPeerVec hinge = IKPeerRotate(parentDelta, hingeAxis);
            const float signedAngle = IKPeerDot(hinge, axis) >= 0.0f ? angle : -angle;
            angle = signedAngle + hingeRestAngle + (IKPeerDot(velocity, hinge) >= 0.0f ? speed : -speed) * dt;
        }
        const IKPeerVec p = pos[j];
        const IKPeerVec target = IKPeerBendTarget(p, pos[j - 1], pos[j + 1], angle);
        MoveJoint(j, p + (target - p) * 1.0f);
    }

    void Frame(const BallJointKey& ball, const HingeJointKey& hinge) {
        for (int j = 0; j < n; ++j) {
            pos[j] = inputPos[j];
            rot[j] = inputRot[j];
        }
        constexpr float kDeg = AnimationConstraint::kDegreesToRadians;
        // List 0: bone length, ball bend, translation and ball rotation of every joint.
        for (int j = 1; j < n; ++j) {
            const float node = ball.mBoneLengthConstraint_NodeInverseMass;
            const float parent = ball.mBoneLengthConstraint_ParentInverseMass;
            // Each end moves in proportion to its own inverse mass: 1 for the node and 3 for the
            // parent give the parent 0.75 of the correction. If both are near zero, the error is
            // split evenly.
            parentShare[j] = node + parent > 1e-6f ? parent / (node + parent) : 0.5f;
            nodeShare[j] = node + parent > 1e-6f ? node / (node + parent) : 0.5f;
            // Rest length is measured on this frame's input, where SwungJoint made the bones 0.1
            // long.
            restLength[j] = IKPeerLength(inputPos[j] - inputPos[j - 1]);
            maxBend[j] = ball.mAngleConstraint_MaxBendAngle * kDeg;
            maxVelocity[j] = ball.mTranslationConstraint_MaxVelocity;
            maxAcceleration[j] = ball.mTranslationConstraint_MaxAcceleration;
            maxAngularVelocity[0][j] = ball.mRotationConstraint_MaxAngularVelocity * kDeg;
            maxAngularAcceleration[0][j] = ball.mRotationConstraint_MaxAngularAcceleration * kDeg;
        }
        for (int pass = 0; pass < ParticleIKSkeleton::kSolvePasses; ++pass)
            for (int j = 1; j < n; ++j) {
                // Each step sees what the one before it has moved, so both this order and the
                // joint order affect the result.
                BoneLength(j);
                BallAngle(j);
                Translation(j);
                Rotation(0, j);
            }
        // List 1: hinge bend and hinge rotation.
        for (int j = 1; j < n; ++j) {
            maxBendIn[j] = hinge.mAngleConstraint_MaxBendInAngle * kDeg;
            maxBendOut[j] = hinge.mAngleConstraint_MaxBendOutAngle * kDeg;
            maxAngularVelocity[1][j] = hinge.mRotationConstraint_MaxAngularVelocity * kDeg;
            maxAngularAcceleration[1][j] = hinge.mRotationConstraint_MaxAngularAcceleration * kDeg;
        }
        for (int pass = 0; pass < ParticleIKSkeleton::kSolvePasses; ++pass)
            for (int j = 1; j < n; ++j) {
                HingeAngle(j);
                Rotation(1, j);
            }
        for (int j = 0; j < n; ++j) {
            previousPos[j] = pos[j];
            previousRot[j] = rot[j];
        }
        previousValid = true;
    }
};

IKPeerVec IKPeerFrom(const Vector3& v) { return {v.x, v.y, v.z}; }
IKPeerQuat IKPeerFrom(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// Loads pose `pose` of the engine's skeleton into the peer's input.
void IKPeerInput(IKPeerChain& chain, const IKBenchSkeleton& skeleton, int pose) {
    // Writes the input arrays only, so the chain keeps its previous transforms from one frame to
    // the next.
    for (int j = 0; j < IKPeerChain::n; ++j) {
        chain.inputPos[j] = IKPeerFrom(skeleton.mPoses[pose][size_t(j)].mTrans);
        chain.inputRot[j] = IKPeerFrom(skeleton.mPoses[pose][size_t(j)].mRot);
    }
}

void BM_PlainSixConstraintLoop(benchmark::State& state) {
    constexpr int n = IKPeerChain::n;
    IKBenchSkeleton skeleton;
    skeleton.mIK.SetFrameTime(1.0f / 30.0f);
    // Two chains: index 1 is used up by the check, index 0 enters the timed loop without any frame
    // behind it. Both live on the heap, as their arrays are large.
    auto chains = std::make_unique<IKPeerChain[]>(2);
    for (IKPeerChain* chain : {&chains[0], &chains[1]})
        for (int j = 0; j <= n; ++j) {
            // Index n gets the identity, matching the rest lambda in AddJointConstraints.
            const Transform rest = j < n ? skeleton.mInstance.mNodes[j].mRestXform : Transform();
            chain->restRot[j] = IKPeerFrom(rest.mRot);
            chain->restPos[j] = IKPeerFrom(rest.mTrans);
        }
    // Both solve the same frames; the poses must agree.
    IKPeerChain& check = chains[1];
    float worst = 0.0f;
    // Poses alternate as in the timed loop, and both solvers carry their own previous state, so a
    // difference in the motion limits can show up over the eight frames.
    for (int frame = 0; frame < 8; ++frame) {
        skeleton.Frame(frame & 1);
        IKPeerInput(check, skeleton, frame & 1);
        check.Frame(skeleton.mBall, skeleton.mHinge);
        for (int j = 0; j < n; ++j) {
            const Vector3 ours = skeleton.mIK.GetJoint(j)->mSolve.mTrans;
            const IKPeerVec peer = check.pos[j];
            // Relative: the swinging chain reaches large coordinates.
            const float scale = std::max({1.0f, std::fabs(ours.x), std::fabs(ours.y), std::fabs(ours.z)});
            worst = std::max({worst, std::fabs(ours.x - peer.x) / scale, std::fabs(ours.y - peer.y) / scale,
                              std::fabs(ours.z - peer.z) / scale});
        }
    }
    if (!(worst < 1e-4f)) {
        state.SkipWithError("the plain constraint port parts from the engine's solve");
        // Returning here keeps the benchmark loop from running after the skip.
        return;
    }
    IKPeerChain& chain = chains[0];
    // Both poses are converted once, outside the timing. The loop then only copies arrays, which
    // stands for the input copy at the start of the skeleton's Frame.
    IKPeerVec poses[2][n];
    IKPeerQuat rotations[2][n];
    for (int p = 0; p < 2; ++p) {
        IKPeerInput(chain, skeleton, p);
        std::copy(chain.inputPos, chain.inputPos + n, poses[p]);
        std::copy(chain.inputRot, chain.inputRot + n, rotations[p]);
    }
    int pose = 0;
    for (auto _ : state) {
        std::copy(poses[pose], poses[pose] + n, chain.inputPos);
        std::copy(rotations[pose], rotations[pose] + n, chain.inputRot);
        chain.Frame(skeleton.mBall, skeleton.mHinge);
        pose ^= 1;
        benchmark::DoNotOptimize(chain.pos[n - 1]);
    }
    // Counts all n joints, as the other two frame benchmarks do, although joint 0 carries no
    // constraint, so the three rates compare directly.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainSixConstraintLoop);

}  // namespace
