// ParticleBucketImpl<N>::BuildStripVertices: the plain ribbon, one strip point per listed
// particle. Each point is its particle, jittered across the strip when the emitter has geometry
// turbulence (never the particles of the array's first and last slots), put on the anchor when
// the strip is clamped to its emitter (first point only), and pulled towards the target by its
// place in the array or by its age. The running direction, the last real step, goes into the
// point's velocity; the texture coordinate is the slot fraction or the travelled distance.
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleStripPoint.h"

template <int N>
uint32_t ParticleBucketImpl<N>::BuildStripVertices(const ParticleVertexSources& sources,
                                                   const ParticleStripRequest& request, void* pRecords,
                                                   uint32_t capacity) const {
    const ParticleEmitterState* state = mKey.mpUniqueOwner.Get();
    if (!ParticleStripRequestUsable(request, state, pRecords))
        return 0;
    const uint64_t records = CountStripRecords(request.mCount, 0);
    if (records > capacity || !ParticleStripSlotsValid(request, mParticles.GetSize()))
        return 0;

    const ParticleStripSettings settings = ReadParticleStripSettings(*state);
    const ParticleDrawItem* items = request.mpItems;
    const uint32_t count = request.mCount;
    RandomGenerator& jitter = *request.mpGeometryRandom;
    const float step = 1.0f / float(count - 1);

    // The first step is measured from one segment direction behind the anchor.
    Vector3 segment =
        MeasureParticleStripStep(mParticles[items[1].mSlotIndex].mPosition - mParticles[items[0].mSlotIndex].mPosition)
            .mUnit;
    Vector3 previous = request.mAnchor - segment;
    Vector3 running = request.mEmitterDirection;
    float distance = 0.0f;
    auto* out = static_cast<unsigned char*>(pRecords);

    for (uint32_t i = 0; i < count; ++i) {
        const ParticleDrawItem& item = items[i];
        const ParticleEntry& particle = mParticles[item.mSlotIndex];
        const uint32_t slot = ParticleStripSlot(item);
        const float fraction = float(slot) * step;

        Vector3 p = particle.mPosition;
        if (settings.mTurbulence > 0.0f && slot != 0 && slot < count - 1) {
            // Least across an axis the strip runs along, most against it.
            p.x += (1.0f - (segment.x * 0.5f + 0.5f)) * (DrawParticleStripSigned(jitter) * settings.mTurbulence);
            p.y += (1.0f - (segment.y * 0.5f + 0.5f)) * (DrawParticleStripSigned(jitter) * settings.mTurbulence);
            p.z += (1.0f - (segment.z * 0.5f + 0.5f)) * (DrawParticleStripSigned(jitter) * settings.mTurbulence);
        }
        if (i == 0 && request.mbEndClamp)
            p = request.mAnchor;
        const float pull = settings.mbLifePull ? ParticleStripLifeFraction(particle) : fraction;
        const Vector3 q = PullParticleStripPoint(p, request.mTarget, settings.mPull * pull);

        const Vector3 d = q - previous;
        const ParticleStripStep measured = MeasureParticleStripStep(d);
        previous = q;
        segment = measured.mUnit;
        distance += measured.mLength;
        running = BlendParticleStripDirection(running, d, measured.mUnit);

        const float u = settings.mbTileByDistance ? distance * settings.mTileFactor + settings.mUOffset
                                                  : fraction + settings.mUOffset;
        // The working copy holds its own reference on the state until the pair is written.
        ParticleEntry copy(particle);
        copy.mPosition = q;
        copy.mVelocity = running;
        ParticleVertex<N> vertex;
        BuildParticleVertex(vertex, copy, sources, item.mDrawValue, settings.mAnimationTime, u,
                            *request.mpColorRandom);
        out = WriteParticleStripPair(out, vertex);
    }
    return uint32_t(records);
}

// Only buckets with the strip bit (8) draw strips.
#define PARTICLE_STRIP_INSTANTIATE(N)                                                                          \
    template uint32_t ParticleBucketImpl<N>::BuildStripVertices(const ParticleVertexSources&,                 \
                                                                const ParticleStripRequest&, void*, uint32_t) const;
PARTICLE_STRIP_INSTANTIATE(8)
PARTICLE_STRIP_INSTANTIATE(9)
PARTICLE_STRIP_INSTANTIATE(10)
PARTICLE_STRIP_INSTANTIATE(11)
PARTICLE_STRIP_INSTANTIATE(12)
PARTICLE_STRIP_INSTANTIATE(13)
PARTICLE_STRIP_INSTANTIATE(14)
PARTICLE_STRIP_INSTANTIATE(15)
PARTICLE_STRIP_INSTANTIATE(24)
PARTICLE_STRIP_INSTANTIATE(25)
PARTICLE_STRIP_INSTANTIATE(26)
PARTICLE_STRIP_INSTANTIATE(27)
PARTICLE_STRIP_INSTANTIATE(28)
PARTICLE_STRIP_INSTANTIATE(29)
PARTICLE_STRIP_INSTANTIATE(30)
PARTICLE_STRIP_INSTANTIATE(31)
#undef PARTICLE_STRIP_INSTANTIATE
