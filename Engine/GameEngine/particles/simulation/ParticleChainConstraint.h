#pragma once
// The particle chain of an emitter whose "Emitter - Constraint Type" is not None: the bucket's
// particles in array order are a rope from the head (entry 0) to the tail. 0Point keeps every
// link at its rest length by pulling each particle to its predecessor; 1Point does the same
// with the head pinned to the emitter; 2Point is a damped spring chain between the emitter and
// the target agent that straightens as it tightens. Only positions and velocities change.
#include <cstddef>
#include <cstdint>

#include "particles/buckets/ParticleEntry.h"

class ParticleEmitterState;

// The entries of one bucket seen through their common head: `mCount` entries of `mStride`
// bytes from `mpEntries`.
struct ParticleChain {
    unsigned char* mpEntries = nullptr;
    size_t mStride = 0;
    int32_t mCount = 0;

    ParticleEntryHead& operator[](int32_t i) const {
        return *reinterpret_cast<ParticleEntryHead*>(mpEntries + size_t(i) * mStride);
    }
};

// Applies `state`'s constraint to the chain for a step of `dt` seconds; false when the chain
// has fewer than two particles or the type is None (nothing changes then, nor for unknown
// types, which answer true).
bool ApplyParticleChainConstraint(const ParticleChain& chain, const ParticleEmitterState& state, float dt);

// The straightening weight of a 2Point chain of tautness m: min(m^200, 1).
float ParticleChainStraightening(float tautness);

// b when a - b >= 0, else a (a NaN difference gives a).
float FloatMin(float a, float b);
