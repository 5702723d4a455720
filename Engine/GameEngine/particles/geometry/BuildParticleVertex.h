#pragma once
// BuildParticleVertex<N>: fills the vertex record of one particle of a bucket of mask N from
// its entry, the entry's own emitter state and the job's resources: position, corner matrix,
// age and property row, sprite frames, the packed colour with tint, colour turbulence and fade
// factor, and the optional fields of N. The sprite angle is the emitter's geometry rotation,
// plus the per-particle rotation times "Geometry Rotation PP" where the layout has one; plain
// sprites (no facing, orientation or strip bit) add the particle's rotation again, or, with
// bit 0, turn by the particle's rotation alone. With bit 0 the property sample is taken here
// and applied to position, corner matrix and colour, and the age and row fields are left as
// the caller prepared them.
//
// Writes only the record and the colour generator (zero to two draws: intensity first, then
// alpha); reads only its arguments, so job workers call it without locks. Damaged input is
// drawn, never read past: a sprite animation past the sheet's list shows frame 0, a property
// row past the resource's animations (or one without samples) gives no sample, a lifespan of 0
// gives age fraction 0 and the first sample, an animation of no frames shows frame 0.
#include "core/math/vectors/Vector3.h"
#include "particles/buckets/ParticleEntry.h"
#include "particles/geometry/ParticleVertex.h"

class ParticleProperties;
class ParticleSprite;
class RandomGenerator;

// What one vertex job gives every fill: the bucket's resources.
struct ParticleVertexSources {
    const ParticleProperties* mpProperties = nullptr;  // read with bit 0 only
    const ParticleSprite* mpSprite = nullptr;          // null shows frame 0 for animations
};

// The sprite frame pair at animation time `time` of a particle.
struct ParticleSpriteFrames {
    float mFrame = 0.0f;
    float mNextFrame = 0.0f;
};
ParticleSpriteFrames ComputeParticleSpriteFrames(const ParticleSprite* sprite, int32_t spriteAnimation, float rate,
                                                 float time);

// A colour turbulence factor, (1 - turbulence) + u x turbulence, for the draw u in [0, 1]
// (the turbulence itself, not 1 - (1 - turbulence), which is not always it in floats).
float ComputeColorTurbulenceFactor(float turbulence, float u);

// One colour channel as a byte: 0 for a value that is negative or not a number, 255 from 1,
// else truncated.
uint32_t PackParticleChannel(float value);

// `drawValue` is the particle's draw-list value (the fade's depth), `animationTime` the sprite
// animation clock (the entry's age for sprites and quads), `stripCoordinate` the strip's
// texture coordinate (kept with bit 3 only), `colorRandom` the bucket's colour generator.
template <int N>
void BuildParticleVertex(ParticleVertex<N>& vertex, const ParticleEntryLayout<N>& entry,
                         const ParticleVertexSources& sources, float drawValue, float animationTime,
                         float stripCoordinate, RandomGenerator& colorRandom);
