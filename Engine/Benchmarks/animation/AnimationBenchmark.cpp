// Keyframed evaluation: a 100-key track evaluated at random times and in forward playback,
// beside a plain peer (std::upper_bound over the key times and a linear blend), in
// nanoseconds per evaluation. The engine's track uses knot keys, so both do the same work:
// bisection and one blend per evaluation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "animation/values/KeyframedValue.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/RandomGenerator.h"

namespace {

// Evaluates the same random keys at the same times through KeyframedValue and through a
// hand-written search and blend. Track fills both forms from one seeded generator, and
// EvaluationTimes supplies either random or steadily rising times. Engine and Peer each build
// their own copies before timing, and the small functions near the end fix the value type and time
// order for registration.
constexpr int kKeys = 100;
constexpr int kTimes = 4096;
constexpr float kLength = 10.0f;

float KeyTime(int i) {
    // Key 0 is at 0 and key 99 at exactly 10, so neighbouring keys are about 0.101 apart.
    return kLength * static_cast<float>(i) / static_cast<float>(kKeys - 1);
}

Quaternion RandomRotation(RandomGenerator& random) {
    Quaternion q(random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1),
                 random.NextFloatRange(-1, 1));
    // Four independent components rarely have unit length, which Slerp needs for its inputs to be
    // rotations.
    q.Normalize();
    return q;
}

// Declared without a body: a Track of a type that has no specialisation below fails to link.
template <class T>
T RandomKey(RandomGenerator& random);
template <>
float RandomKey<float>(RandomGenerator& random) {
    return random.NextFloatRange(-100, 100);
}
template <>
Quaternion RandomKey<Quaternion>(RandomGenerator& random) {
    return RandomRotation(random);
}

template <class T>
struct Track {
    KeyframedValue<T> mValue;
    std::vector<float> mTimes;  // the peer's keys
    std::vector<T> mKeys;

    Track() {
        // The fixed seed gives the separate tracks of Engine and Peer identical keys.
        RandomGenerator random(777, 0, 0, 0);
        for (int i = 0; i < kKeys; ++i) {
            const T key = RandomKey<T>(random);
            mValue.AddSample(KeyTime(i), key, eTangentKnot);
            mTimes.push_back(KeyTime(i));
            mKeys.push_back(key);
        }
    }
};

// Forward times step by 10 / 4096, about 0.0024, so some 41 evaluations in a row fall between the
// same two keys. They stop just short of 10, and the next iteration starts again at 0.
std::vector<float> EvaluationTimes(bool forward) {
    std::vector<float> times(kTimes);
    RandomGenerator random(4242, 0, 0, 0);
    for (int i = 0; i < kTimes; ++i)
        times[i] = forward ? kLength * static_cast<float>(i) / kTimes : random.NextFloatRange(0, kLength);
    return times;
}

template <class T>
void Engine(benchmark::State& state, bool forward) {
    Track<T> track;
    const std::vector<float> times = EvaluationTimes(forward);
    ComputedValue<T> out;
    const float weight = 1.0f;
    for (auto _ : state) {
        for (float time : times) {
            track.mValue.ComputeValue(&out, nullptr, time, &weight);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTimes);
}

// The peer: upper_bound over the times, then the two-key blend.
template <class T>
void Peer(benchmark::State& state, bool forward) {
    Track<T> track;
    const std::vector<float> times = EvaluationTimes(forward);
    T out{};
    for (auto _ : state) {
        for (float time : times) {
            // Finds the first key strictly later than the time, so a time exactly on a key starts
            // that key's interval: time 0 gives key 1 and a blend factor of 0.
            const auto next = std::upper_bound(track.mTimes.begin(), track.mTimes.end(), time);
            if (next == track.mTimes.begin()) {
                out = track.mKeys.front();
            } else if (next == track.mTimes.end()) {
                // Times at or past the last key hold its value; without this case the code below
                // would index beyond the keys.
                out = track.mKeys.back();
            } else {
                const size_t hi = static_cast<size_t>(next - track.mTimes.begin());
                // For time 0.5 the later key is 5, at about 0.505, and the earlier is 4, at about
                // 0.404, so u is about 0.95.
                const float u = (time - track.mTimes[hi - 1]) / (track.mTimes[hi] - track.mTimes[hi - 1]);
                // The branch not taken is not instantiated, so float needs no Slerp and Quaternion
                // need not support the linear formula.
                if constexpr (std::is_same_v<T, Quaternion>)
                    Quaternion::Slerp(out, track.mKeys[hi - 1], track.mKeys[hi], u);
                else
                    out = track.mKeys[hi - 1] + (track.mKeys[hi] - track.mKeys[hi - 1]) * u;
            }
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTimes);
}

// BENCHMARK registers functions that take only the state, so these wrappers bind the type and the
// time order.
void KeyframedFloat_Random(benchmark::State& state) { Engine<float>(state, false); }
void KeyframedFloat_Forward(benchmark::State& state) { Engine<float>(state, true); }
void PeerFloat_Random(benchmark::State& state) { Peer<float>(state, false); }
void PeerFloat_Forward(benchmark::State& state) { Peer<float>(state, true); }
void KeyframedQuaternion_Random(benchmark::State& state) { Engine<Quaternion>(state, false); }
void KeyframedQuaternion_Forward(benchmark::State& state) { Engine<Quaternion>(state, true); }
void PeerQuaternion_Random(benchmark::State& state) { Peer<Quaternion>(state, false); }
void PeerQuaternion_Forward(benchmark::State& state) { Peer<Quaternion>(state, true); }

}  // namespace

// Each engine run is registered next to its peer so that their results appear together. An
// iteration covers 4,096 evaluations; the items rate counts single ones.
BENCHMARK(KeyframedFloat_Random);
BENCHMARK(PeerFloat_Random);
BENCHMARK(KeyframedFloat_Forward);
BENCHMARK(PeerFloat_Forward);
BENCHMARK(KeyframedQuaternion_Random);
BENCHMARK(PeerQuaternion_Random);
BENCHMARK(KeyframedQuaternion_Forward);
BENCHMARK(PeerQuaternion_Forward);
