#pragma once
// VertexJob<N>: writes the vertices of one bucket of mask N for one view of the frame, on a job
// worker, after the bucket's simulation step. It lists the particles the view draws (the
// bucket's draw list, in the worker's scratch memory), reads where the emitter stands and what
// it is pulled towards, and writes strips through the ribbon builders, or sprites, streaks and
// quads itself: four vertices per particle with their corner codes (one per particle for an
// instanced bucket), jittered by the geometry turbulence and pulled towards the target. It
// stores the number of particles written in the view's draw record and reports to the frame's
// counter as its last action, on every path.
//
// The job never writes more than the view's vertex capacity: particles that do not fit are
// left out (a strip that does not fit is not drawn), and a worker without scratch room for the
// draw list writes nothing and reports 0. Both generators are the job's own, seeded from the
// emitter state, so jobs of several views of one bucket may run at once and draw alike.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"

class JobCompletionCounter;
class ParticleBucket;
class ParticleProperties;
class ParticleSprite;

struct K3RenderInst;

// One view's draw of a bucket: its draw items (made by the dispatch, primitives 0 until the
// frame's jobs are done) and what the view's job writes back, the number of particles (strip
// points before sub-division) whose vertices it wrote. The draw items carry no flag word of
// their own: each item's draw flags (the bucket's two words, the lights' and the view's, and
// for a draw that writes linear depth kDrawFlagLinearDepthWrite) are kept here beside it.
struct ParticleDrawRecord {
    K3RenderInst* mpDrawItem = nullptr;
    K3RenderInst* mpDepthDrawItem = nullptr;  // the linear-depth pass's, when drawn there
    uint32_t mDrawFlags = 0;
    uint32_t mDepthDrawFlags = 0;
    const ParticleBucket* mpBucket = nullptr;
    uint32_t mCount = 0;
    bool mbInstanced = false;
};

struct VertexJobContext {
    Matrix4 mViewMatrix;      // the bucket's simulation space to the view's space
    JobCompletionCounter* mpJobCounter = nullptr;  // Complete(true) once at the end; may be null
    const ParticleProperties* mpProperties = nullptr;
    const ParticleSprite* mpSprite = nullptr;
    ParticleBucket* mpBucket = nullptr;  // of the mask of the job's instance
    void* mpVertices = nullptr;          // the view's vertex memory
    uint32_t mVertexCapacity = 0;        // vertices it holds
    ParticleDrawRecord* mpDrawRecord = nullptr;
};

template <int N>
void VertexJob(VertexJobContext* context);

// The instance for a bucket's mask (0 to 31; others masked to five bits), as a job body taking
// its VertexJobContext.
using VertexJobFunction = void (*)(void* context);
VertexJobFunction GetVertexJob(int32_t mask);

// The draw of one view's record: primitive type (0 nothing, 4 triangle list, 5 triangle
// strip, 7 quad list), primitives, instances and the vertex range. A record of `count`
// particles of a strip bucket at `subdivisions` draws 2(count - 1)(subdivisions + 1)
// triangles as one strip (none for one point); quads draw two triangles each, or one quad
// primitive each with `quadPrimitive`; instanced buckets draw `count` instances of one quad.
struct ParticleDrawPrimitives {
    int32_t mPrimitiveType = 0;
    uint64_t mPrimitiveCount = 0;
    uint64_t mInstanceCount = 0;
    uint64_t mVertexCount = 0;
};
ParticleDrawPrimitives ComputeParticleDrawPrimitives(bool strip, bool instanced, bool quadPrimitive,
                                                     uint32_t subdivisions, uint32_t count);
// The particles one draw item can take: its primitive, instance and vertex counts are 16-bit
// and the shared quad indices cover 16,384 quads, so a larger count is cut to what fits (the
// particles beyond are not drawn this frame).
uint32_t LimitParticleDrawCount(bool strip, bool instanced, uint32_t subdivisions, uint32_t count);
