/*
 * Builds the vertices of one particle bucket for one view. The job places the emitter, lists the
 * particles to draw, and writes them either as a strip or as quads into the view's vertex memory.
 * The number of particles written goes into the draw record before the job reports to its counter.
 * ComputeParticleDrawPrimitives separately converts such a particle count into primitive, instance
 * and vertex counts.
 */
#include "particles/jobs/VertexJob.h"

#include <cmath>
#include <utility>

#include "core/jobs/JobCompletionCounter.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/threads/ThreadScratch.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"
#include "scene/world/Agent.h"

namespace {

// Where the job's emitter stands and faces, what it pulls towards, and its turbulence.
struct VertexJobPlacement {
    Vector3 mPosition;
    Vector3 mDirection{0.0f, 1.0f, 0.0f};
    Vector3 mTarget;
    // Share of the way to mTarget that a particle has covered when its age reaches its lifetime.
    // The quad path uses it; the strip request does not carry it.
    float mPull = 0.0f;
    // Largest offset per axis, in either direction; 0 switches the jitter off.
    float mTurbulence = 0.0f;
    bool mbEndClamp = false;
};

// Works in steps that each tolerate something absent. Without a state there is no pull and no
// turbulence. With a state but no emitter, position and direction keep their defaults while pull
// and turbulence are still taken.
VertexJobPlacement PlaceVertexJob(const ParticleBucketKey& key, const ParticleEmitterState* state) {
    VertexJobPlacement placement;
    if (state == nullptr) {
        placement.mTarget = placement.mPosition;
        return placement;
    }
    if (const ParticleEmitter* emitter = state->mpEmitter) {
        Vector3 forward(0.0f, 0.0f, 1.0f);
        // A local-space bucket takes the emitter's local placement, so the owner's transform is
        // not applied to it here.
        if (key.mpLocalSpaceOwner != nullptr) {
            placement.mPosition = emitter->Settings().mLocalPosition;
            forward.RotateByQuaternion(emitter->Settings().mLocalRotation);
        } else {
            placement.mPosition = state->mWorldTransform.mTrans;
            forward.RotateByQuaternion(state->mWorldTransform.mRot);
        }
        // An unrotated emitter faces +Z, whereas the default used without an emitter is +Y.
        placement.mDirection = forward;
    }
    placement.mbEndClamp = state->mbStripEndClamp;
    placement.mTurbulence = state->mGeometryTurbulence;
    placement.mPull = state->mTargetRenderLerp;
    // A target agent's world position, unconverted even for a local-space bucket.
    const Agent* agent = state->mpTargetAgent.Get();
    // With no target agent, any pull draws particles back to the emitter's position.
    placement.mTarget = agent != nullptr ? agent->GetWorldPos() : placement.mPosition;
    return placement;
}

// The signed draw of the vertex job's turbulence: (u x 2 - 1) x amplitude.
float VertexJobJitter(RandomGenerator& random, float amplitude) {
    // A draw of 0 gives -amplitude, 0x80000000 gives 0 and 0xC0000000 gives half the amplitude.
    // The largest draws round up to 2^32 as floats, so +amplitude can be reached.
    return (float(random.NextUInt32()) * 0x1p-32f * 2.0f - 1.0f) * amplitude;
}

// The quad form's corner offsets before the particle's orientation: corners 1 and 3 lift by
// the twist, folding the quad along its 0-2 diagonal.
void VertexJobQuadOffsets(float sx, float sy, float w, Vector3 pOut[4]) {
    // sx and sy are half sizes. With sx 2, sy 1 and w 0.25, corner 1 is (1.5, -0.75, 0.5) and
    // corner 3 is (-1.5, 0.75, 0.5). At w 0 the quad is flat; at w 1 both corners meet at (0, 0,
    // sx).
    pOut[0] = Vector3(-sx, -sy, 0.0f);
    pOut[1] = Vector3(sx * (1.0f - w), -sy * (1.0f - w), sx * w);
    pOut[2] = Vector3(sx, sy, 0.0f);
    pOut[3] = Vector3(-sx * (1.0f - w), sy * (1.0f - w), sx * w);
}

template <int N>
uint32_t WriteVertexJobStrip(const VertexJobContext& context, const ParticleBucketImpl<N>& bucket,
                             const ParticleDrawItem* items, uint32_t count, const VertexJobPlacement& placement,
                             RandomGenerator& geometry, RandomGenerator& colour) {
    if constexpr ((N & ParticleBucket::kMaskStrip) != 0) {
        // One particle spans no segment, so a strip needs at least two.
        if (count < 2)
            return 0;
        ParticleStripRequest request;
        request.mpItems = items;
        request.mCount = count;
        request.mAnchor = placement.mPosition;
        request.mEmitterDirection = placement.mDirection;
        request.mTarget = placement.mTarget;
        request.mbEndClamp = placement.mbEndClamp;
        request.mSubdivisions = uint32_t(bucket.GetStripSubdivisions());
        request.mpGeometryRandom = &geometry;
        request.mpColorRandom = &colour;
        const ParticleVertexSources sources{context.mpProperties, context.mpSprite};
        const uint32_t written =
            request.mSubdivisions > 0
                ? bucket.BuildSubdividedStripVertices(sources, request, context.mpVertices, context.mVertexCapacity)
                : bucket.BuildStripVertices(sources, request, context.mpVertices, context.mVertexCapacity);
        // The builder's result is tested for zero and then dropped; the caller gets particles, the
        // unit ComputeParticleDrawPrimitives works from.
        return written > 0 ? count : 0;
    } else {
        // Only masks with the strip bit are made for strip geometry.
        (void)context, (void)bucket, (void)items, (void)count, (void)placement, (void)geometry, (void)colour;
        return 0;
    }
}

template <int N>
uint32_t WriteVertexJobQuads(const VertexJobContext& context, const ParticleBucketImpl<N>& bucket,
                             const ParticleDrawItem* items, uint32_t count, const VertexJobPlacement& placement,
                             RandomGenerator& geometry, RandomGenerator& colour) {
    const bool instanced = bucket.IsInstanced();
    bool twisted = false;
    if constexpr ((N & ParticleBucket::kMaskOriented) != 0)
        twisted = bucket.GetKey().mGeometry == 2 && bucket.GetKey().mbTwist;
    // An instanced particle needs one vertex in memory, otherwise one per corner. The product
    // below is 64-bit because 0x40000000 particles times 4 would wrap to 0 in 32 bits. A capacity
    // of 10 vertices keeps two quads, and the end of the draw list is what gets cut.
    const uint32_t perParticle = instanced ? 1 : 4;
    // What does not fit the view's memory is left out.
    if (uint64_t(count) * perParticle > context.mVertexCapacity)
        count = context.mVertexCapacity / perParticle;
    const ParticleVertexSources sources{context.mpProperties, context.mpSprite};
    const auto& particles = bucket.GetParticles();
    // A byte pointer, because WriteParticleVertex returns how far to advance and the vertex size
    // depends on N.
    auto* out = static_cast<unsigned char*>(context.mpVertices);
    for (uint32_t r = 0; r < count; ++r) {
        // Particles are visited in draw-list order, with mSlotIndex leading back to the bucket's
        // own array.
        const auto& e = particles[items[r].mSlotIndex];
        ParticleVertex<N> vertex;
        BuildParticleVertex(vertex, e, sources, items[r].mDrawValue, e.mAge, 0.0f, colour);
        // Takes three draws per particle in list order, so the jitter a particle gets depends on
        // its place in the draw list, not on its slot.
        if (placement.mTurbulence > 0.0f) {
            vertex.mPosition.x += VertexJobJitter(geometry, placement.mTurbulence);
            vertex.mPosition.y += VertexJobJitter(geometry, placement.mTurbulence);
            vertex.mPosition.z += VertexJobJitter(geometry, placement.mTurbulence);
        }
        // A lifespan of 0 pulls nothing rather than writing a point that is not finite.
        float f = e.mAge / e.mLifetime;
        if (!std::isfinite(f))
            f = 0.0f;
        // Age 1 of lifetime 4 with a pull of 0.8 gives k 0.2, moving x from 10 to 8 for a target
        // at 0. The jitter is already in the position, so it shrinks along with the distance. The
        // ratio is not clamped to 1 here.
        const float k = f * placement.mPull;
        const Vector3 p = vertex.mPosition;
        vertex.mPosition = Vector3(p.x + (placement.mTarget.x - p.x) * k, p.y + (placement.mTarget.y - p.y) * k,
                                   p.z + (placement.mTarget.z - p.z) * k);
        if (instanced) {
            out += WriteParticleVertex(out, vertex, nullptr);
            continue;
        }
        // The four vertices of a plain quad share one position and differ in the corner passed
        // along.
        if (!twisted) {
            for (int c = 0; c < 4; ++c)
                out += WriteParticleVertex(out, vertex, kParticleQuadCorners[c]);
            continue;
        }
        // Twisted can be true only for oriented masks, so the other instances leave this branch,
        // with its twist and orientation reads, out at compile time.
        if constexpr ((N & ParticleBucket::kMaskOriented) != 0) {
            Vector3 offsets[4];
            VertexJobQuadOffsets(e.mScale.x, e.mScale.y, e.mTwist, offsets);
            // Saved because the loop overwrites vertex.mPosition for each corner. Pull and jitter
            // are already in it, so the quad moves as a whole and keeps its size.
            const Vector3 centre = vertex.mPosition;
            // The corners are in the positions: the shader's corner offset through the
            // size-and-rotation matrix would add them a second time (twice the size).
            for (float& m : vertex.mCornerTransform)
                m = 0.0f;
            for (int c = 0; c < 4; ++c) {
                // Turned after folding, so the fold follows the particle's orientation.
                offsets[c].RotateByQuaternion(e.mOrientation);
                vertex.mPosition = centre + offsets[c];
                out += WriteParticleVertex(out, vertex, kParticleQuadCorners[c]);
            }
        }
    }
    return count;
}

}  // namespace

template <int N>
void VertexJob(VertexJobContext* context) {
    // Stays 0 when scratch or vertex memory is unavailable, so the draw record then says that
    // nothing is drawn.
    uint32_t count = 0;
    {
        // Everything the job takes from the worker's scratch goes back at the end.
        ScratchMark mark;
        auto& bucket = static_cast<ParticleBucketImpl<N>&>(*context->mpBucket);
        const ParticleEmitterState* state = bucket.GetKey().mpUniqueOwner.Get();
        RandomGenerator geometry, colour;
        // Reseeded on every run, so equal seeds and an equal draw order repeat the same jitter
        // instead of flickering. Separate generators keep the colour draws from shifting the
        // geometry draws.
        if (state != nullptr) {
            geometry.Seed(state->mGeometryTurbulenceSeed, 0, 0, 0);
            colour.Seed(state->mColorTurbulenceSeed, 0, 0, 0);
        }
        const VertexJobPlacement placement = PlaceVertexJob(bucket.GetKey(), state);
        const auto particles = uint32_t(bucket.GetParticles().GetSize());
        // Sized for every particle in the bucket; the draw list may fill less, and just the first
        // `listed` items are used.
        auto* items = static_cast<ParticleDrawItem*>(ThreadScratch::Alloc(uint64_t(particles) * sizeof(ParticleDrawItem), 4));
        if (items != nullptr && context->mpVertices != nullptr) {
            const uint32_t listed = bucket.BuildDrawList(context->mViewMatrix, items, particles);
            const int32_t geometryType = bucket.GetKey().mGeometry;
            // Geometry types 4 and 5 take the strip path, and the rest take the quad path. A strip
            // type in a bucket whose mask lacks the strip bit yields a count of 0.
            count = geometryType == 4 || geometryType == 5
                        ? WriteVertexJobStrip(*context, bucket, items, listed, placement, geometry, colour)
                        : WriteVertexJobQuads(*context, bucket, items, listed, placement, geometry, colour);
        }
    }
    // Stored before the counter is completed, because whoever waits on the counter may read the
    // record right after. Completion is reported as a success even when the count is 0.
    if (context->mpDrawRecord != nullptr)
        context->mpDrawRecord->mCount = count;
    if (context->mpJobCounter != nullptr)
        context->mpJobCounter->Complete(true);
}

namespace {

template <int N>
void RunVertexJob(void* context) {
    VertexJob<N>(static_cast<VertexJobContext*>(context));
}

template <int... Masks>
VertexJobFunction PickVertexJob(int32_t mask, std::integer_sequence<int, Masks...>) {
    static constexpr VertexJobFunction kJobs[] = {&RunVertexJob<Masks>...};
    // Entry i holds the instance for mask i, and the five-bit mask keeps the index inside the
    // table.
    return kJobs[mask & 31];
}

}  // namespace

VertexJobFunction GetVertexJob(int32_t mask) { return PickVertexJob(mask, std::make_integer_sequence<int, 32>()); }

ParticleDrawPrimitives ComputeParticleDrawPrimitives(bool strip, bool instanced, bool quadPrimitive,
                                                     uint32_t subdivisions, uint32_t count) {
    ParticleDrawPrimitives draw;
    const uint64_t a = count;
    // Returning here also keeps a - 1 below from wrapping around.
    if (a == 0)
        return draw;
    if (strip) {
        // Each gap between neighbours splits into subdivisions + 1 pieces of two triangles. Five
        // particles with one subdivision give 2 x 4 x 2 = 16 primitives and 18 vertices. A single
        // particle gives 0 and leaves the draw at its defaults.
        const uint64_t primitives = 2 * (a - 1) * (uint64_t(subdivisions) + 1);
        if (primitives > 0) {
            draw.mPrimitiveType = 5;
            draw.mPrimitiveCount = primitives;
            draw.mInstanceCount = 1;
            draw.mVertexCount = primitives + 2;
        }
        return draw;
    }
    if (instanced) {
        draw.mPrimitiveType = quadPrimitive ? 7 : 4;
        draw.mPrimitiveCount = quadPrimitive ? 1 : 2;
        // One instance per particle, matching the single vertex per particle that
        // WriteVertexJobQuads writes; 100 particles become 100 instances of 4 vertices.
        draw.mInstanceCount = a;
        draw.mVertexCount = 4;
        return draw;
    }
    draw.mPrimitiveType = quadPrimitive ? 7 : 4;
    // Three particles make 12 vertices, drawn as 3 quads or 6 triangles.
    draw.mPrimitiveCount = quadPrimitive ? a : 2 * a;
    draw.mInstanceCount = 1;
    draw.mVertexCount = 4 * a;
    return draw;
}

#define PARTICLE_VERTEX_JOB_INSTANTIATE(N) template void VertexJob<N>(VertexJobContext*);
// These cover the same 0 to 31 range as the table behind GetVertexJob.
PARTICLE_VERTEX_JOB_INSTANTIATE(0)
PARTICLE_VERTEX_JOB_INSTANTIATE(1)
PARTICLE_VERTEX_JOB_INSTANTIATE(2)
PARTICLE_VERTEX_JOB_INSTANTIATE(3)
PARTICLE_VERTEX_JOB_INSTANTIATE(4)
PARTICLE_VERTEX_JOB_INSTANTIATE(5)
PARTICLE_VERTEX_JOB_INSTANTIATE(6)
PARTICLE_VERTEX_JOB_INSTANTIATE(7)
PARTICLE_VERTEX_JOB_INSTANTIATE(8)
PARTICLE_VERTEX_JOB_INSTANTIATE(9)
PARTICLE_VERTEX_JOB_INSTANTIATE(10)
PARTICLE_VERTEX_JOB_INSTANTIATE(11)
PARTICLE_VERTEX_JOB_INSTANTIATE(12)
PARTICLE_VERTEX_JOB_INSTANTIATE(13)
PARTICLE_VERTEX_JOB_INSTANTIATE(14)
PARTICLE_VERTEX_JOB_INSTANTIATE(15)
PARTICLE_VERTEX_JOB_INSTANTIATE(16)
PARTICLE_VERTEX_JOB_INSTANTIATE(17)
PARTICLE_VERTEX_JOB_INSTANTIATE(18)
PARTICLE_VERTEX_JOB_INSTANTIATE(19)
PARTICLE_VERTEX_JOB_INSTANTIATE(20)
PARTICLE_VERTEX_JOB_INSTANTIATE(21)
PARTICLE_VERTEX_JOB_INSTANTIATE(22)
PARTICLE_VERTEX_JOB_INSTANTIATE(23)
PARTICLE_VERTEX_JOB_INSTANTIATE(24)
PARTICLE_VERTEX_JOB_INSTANTIATE(25)
PARTICLE_VERTEX_JOB_INSTANTIATE(26)
PARTICLE_VERTEX_JOB_INSTANTIATE(27)
PARTICLE_VERTEX_JOB_INSTANTIATE(28)
PARTICLE_VERTEX_JOB_INSTANTIATE(29)
PARTICLE_VERTEX_JOB_INSTANTIATE(30)
PARTICLE_VERTEX_JOB_INSTANTIATE(31)
#undef PARTICLE_VERTEX_JOB_INSTANTIATE
