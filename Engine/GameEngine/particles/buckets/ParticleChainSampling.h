#pragma once
// The arithmetic of the two chain queries of a bucket (ParticleBucket::SampleNearest and
// GetPointAlongParticles): which entries of a particle array of `count` entries lie at a
// fraction of the way along it, and the unit direction of a velocity. The buckets read their
// own entries with the answers, so one body serves every entry layout.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

// The index of the entry nearest fraction `t` of `count` (at least 1) entries:
// floor((count - 1) t + 0.5), with `t` clamped to [0, 1] first (not a number counts as 0), so
// the index is always inside the array.
int32_t FindNearestChainIndex(int32_t count, float t);

// The segment at `t`: entries *pOutIndex and *pOutIndex + 1 with the fraction *pOutFraction in
// [0, 1) between them, from x = (count - 1) t. False, nothing written, when x is below 0, not a
// number, or at or past the last entry (one entry has no segment).
bool FindChainSegment(int32_t count, float t, int32_t* pOutIndex, float* pOutFraction);

// `v` times 1 / its length when its squared length is at least 1e-20, else `v` unchanged.
Vector3 ChainUnitDirection(const Vector3& v);
