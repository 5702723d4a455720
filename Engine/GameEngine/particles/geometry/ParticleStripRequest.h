#pragma once
// ParticleStripRequest: what a vertex job gives a strip builder of its bucket besides the vertex
// sources and the output (ParticleBucketImpl<N>::BuildStripVertices and
// BuildSubdividedStripVertices): the draw list in strip order, where the emitter stands and
// faces, the point the strip is pulled towards, and the two generators it draws from. The job
// seeds both generators before the build, so a fixed seed gives the same ribbon every run, and
// jobs of several views of one bucket each bring their own.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class RandomGenerator;
struct ParticleDrawItem;

struct ParticleStripRequest {
    const ParticleDrawItem* mpItems = nullptr;  // the strip's points, first to last
    uint32_t mCount = 0;                        // items in mpItems
    Vector3 mAnchor;                            // the emitter position: the strip's start
    Vector3 mEmitterDirection{0.0f, 1.0f, 0.0f};  // the emitter's facing: shapes the first jitter
    Vector3 mTarget;                            // the point "Emitter - Target Render Lerp" pulls towards
    bool mbEndClamp = false;                    // "Emitter - Strip End Clamp": the strip starts at the anchor
    uint32_t mSubdivisions = 0;                 // points added per segment (sub-divided builder only)
    RandomGenerator* mpGeometryRandom = nullptr;  // the jitter ("Emitter - Geometry Turbulence")
    RandomGenerator* mpColorRandom = nullptr;     // the fill's colour turbulence
};
