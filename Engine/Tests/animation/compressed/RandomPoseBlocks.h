#pragma once
// Compressed skeleton-pose blocks of random values for `joints` joints named "joint0",
// "joint1", ..., shared by the compressed-keys benchmark and the tests that hold a jump in
// time to forward play. Every packed word is random, so every value is one the block can
// hold.
//   First generation: 60 samples 1/30 s apart, a full sample followed by 9 deltas, six times.
//   Second generation: per track, translation and rotation keys every 1/15 s over 2 s; the
//   first key of each is absolute, the rest deltas.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "core/text/Symbol.h"

namespace randomposeblocks {

constexpr float kSampleStep = 1.0f / 30.0f;

template <class T>
inline void Put(std::vector<uint8_t>& bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof raw);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

inline Symbol JointName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "joint%d", i);
    return Symbol(name);
}

inline void PutRandomWords(std::vector<uint8_t>& bytes, size_t words, RandomGenerator& random) {
    for (size_t i = 0; i < words; ++i)
        Put(bytes, random.NextUInt32());
}

// First generation: 60 samples over 2 s, a full sample followed by 9 deltas, six times.
inline std::vector<uint8_t> FirstGenerationBlock(int joints) {
    RandomGenerator random(7, 1, 2, 3);
    std::vector<uint8_t> block;
    for (int v = 0; v < 6; ++v) {
        const float range = v % 2 == 0 ? -0.01f : 0.02f;  // minimum, range alternate
        for (int c = 0; c < 4; ++c)
            Put(block, v >= 4 ? (v == 4 ? -1.0f : 2.0f) : range);
    }
    const int32_t samples = 60, full = 6;
    Put(block, int32_t{joints});
    Put(block, samples);
    Put(block, full);
    Put(block, int32_t{full + 1});
    block.resize(block.size() + 16);
    for (int i = 0; i < joints; ++i)
        Put(block, JointName(i).GetCRC());
    PutRandomWords(block, static_cast<size_t>(full) * 4 * joints, random);
    PutRandomWords(block, static_cast<size_t>(samples - full) * 2 * joints, random);
    for (int s = 0; s < samples; ++s)
        Put(block, static_cast<float>(s) * kSampleStep);
    Put(block, int32_t{0});
    for (int i = 0; i < full; ++i)
        Put(block, int32_t{9});
    return block;
}

// Second generation: per track, translation and rotation keys every 1/15 s over 2 s; the
// first key of each is absolute, the rest deltas.
inline std::vector<uint8_t> SecondGenerationBlock(int joints) {
    RandomGenerator random(11, 1, 2, 3);
    constexpr int kKeysPerTrack = 31;
    struct Due {
        float when;
        uint32_t record;
    };
    std::vector<Due> records;
    size_t absolute = 0, deltas = 0;
    for (uint32_t track = 0; track < static_cast<uint32_t>(joints); ++track) {
        for (uint32_t rotation = 0; rotation < 2; ++rotation) {
            for (int k = 0; k < kKeysPerTrack; ++k) {
                const uint32_t q = static_cast<uint32_t>(k) * 65535u / (kKeysPerTrack - 1);
                const bool delta = k > 0;
                (delta ? deltas : absolute) += 1;
                const float when = k == 0 ? -1.0f : static_cast<float>(k - 1) / (kKeysPerTrack - 1);
                records.push_back({when, q | (track << 16) | (rotation << 30) | (delta ? 1u << 31 : 0u)});
            }
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const Due& a, const Due& b) { return a.when < b.when; });
    // Each kind takes a new batch every four values; size the value area for all of them.
    const uint64_t valueBytes = 2 * (32 * ((absolute / 2 + 3) / 4) + 16 * ((deltas / 2 + 3) / 4)) + 64;
    std::vector<uint8_t> block;
    for (int v = 0; v < 18; ++v)
        Put(block, v % 6 < 3 ? -0.01f : 0.02f);
    Put(block, 2.0f);
    Put(block, static_cast<uint16_t>(joints));
    Put(block, uint16_t{0});
    Put(block, valueBytes);
    block.resize(block.size() + 8);
    PutRandomWords(block, valueBytes / 4, random);
    for (int i = 0; i < joints; ++i)
        Put(block, JointName(i).GetCRC());
    for (const Due& due : records)
        Put(block, due.record);
    return block;
}

}  // namespace randomposeblocks
