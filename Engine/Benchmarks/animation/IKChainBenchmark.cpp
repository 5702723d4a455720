// The chain solve of inverse kinematics, in ns per joint per solve: IKChainSolve on a 3-joint and
// a 10-joint chain to a reachable and an unreachable target, each from the same straight chain;
// beside a plain cyclic-coordinate-descent loop over plain arrays of the same chains (the same
// sweeps and stop rules, no work copy of 64-byte records).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/skeletal/IKChainSolve.h"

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

}  // namespace
