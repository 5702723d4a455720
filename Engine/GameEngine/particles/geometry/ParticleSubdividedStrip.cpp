// ParticleBucketImpl<N>::BuildSubdividedStripVertices: the smooth ribbon. A uniform Catmull-Rom
// curve runs through the listed particles; every segment between two neighbours gives n + 1
// points at the parameters 0, 1/(n + 1), ... n/(n + 1), and a closing point sits on the last
// particle. Control points carry a jitter that travels with them through the four-point window
// (drawn when the emitter has geometry turbulence; never on the first particle, none on the
// closing point); every point is pulled towards the target by its start particle's age or by
// its slot fraction. Each point's entry blends the segment's two particles (colour, scale,
// lifespan, sprite-animation rate, age) and steps the rest at each particle.
#include <algorithm>

#include "animation/curves/CatmullRomSpline.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleStripPoint.h"

namespace {

// One jitter offset, scaled per axis by `e`: none along +1, half at 0, all of it along -1.
Vector3 DrawSubdividedStripJitter(RandomGenerator& random, const Vector3& e, float amplitude) {
    const float x = (1.0f - (e.x + 1.0f) * 0.5f) * (DrawParticleStripSigned(random) * amplitude);
    const float y = (1.0f - (e.y + 1.0f) * 0.5f) * (DrawParticleStripSigned(random) * amplitude);
    const float z = (1.0f - (e.z + 1.0f) * 0.5f) * (DrawParticleStripSigned(random) * amplitude);
    return Vector3(x, y, z);
}

// The pull of a point towards the target: by its place along the array (pA) and by its age
// (pB), blended by the life flag as a product, so that with the flag set the point is
// pA + (pB - pA), which need not be pB to the last bit.
Vector3 PullSubdividedStripPoint(const Vector3& p, const Vector3& target, float pull, float indexFraction,
                                 float lifeRatio, bool lifeFlag) {
    const Vector3 byIndex = PullParticleStripPoint(p, target, pull * indexFraction);
    const Vector3 byAge = PullParticleStripPoint(p, target, pull * lifeRatio);
    const float flag = lifeFlag ? 1.0f : 0.0f;
    return Vector3(byIndex.x + (byAge.x - byIndex.x) * flag, byIndex.y + (byAge.y - byIndex.y) * flag,
                   byIndex.z + (byAge.z - byIndex.z) * flag);
}

}  // namespace

template <int N>
uint32_t ParticleBucketImpl<N>::BuildSubdividedStripVertices(const ParticleVertexSources& sources,
                                                             const ParticleStripRequest& request, void* pRecords,
                                                             uint32_t capacity) const {
    const ParticleEmitterState* state = mKey.mpUniqueOwner.Get();
    if (!ParticleStripRequestUsable(request, state, pRecords))
        return 0;
    const uint32_t n = request.mSubdivisions;
    // In 64 bits: n comes from data, and the count decides how far the writes go.
    const uint64_t records = CountStripRecords(request.mCount, n);
    if (records > capacity || !ParticleStripSlotsValid(request, mParticles.GetSize()))
        return 0;

    const ParticleStripSettings settings = ReadParticleStripSettings(*state);
    const ParticleDrawItem* items = request.mpItems;
    const uint32_t last = request.mCount - 1;
    RandomGenerator& random = *request.mpGeometryRandom;
    const bool jittered = settings.mTurbulence > 0.0f;
    const auto position = [&](uint32_t k) -> const Vector3& { return mParticles[items[k].mSlotIndex].mPosition; };

    const float inverseCount = 1.0f / float(request.mCount);
    const float inverseSteps = 1.0f / float(uint64_t(n) + 1);
    const float inverseTotal = 1.0f / float(records / 2);

    const Vector3 initial = MeasureParticleStripStep(position(1) - position(0)).mUnit;
    Vector3 direction = initial;
    Vector3 lastUnit = initial;
    Vector3 previous = request.mAnchor - initial;
    float length = 0.0f;
    Vector3 jitter[4];
    if (jittered) {
        jitter[2] = DrawSubdividedStripJitter(random, request.mEmitterDirection, settings.mTurbulence);
        jitter[3] = DrawSubdividedStripJitter(random, request.mEmitterDirection, settings.mTurbulence);
    }
    const Vector3& start = request.mbEndClamp ? request.mAnchor : position(0);
    CatmullRomSpline curve;
    curve.Set(start + jitter[0], start + jitter[1], position(1) + jitter[2], position(std::min(2u, last)) + jitter[3]);

    auto* out = static_cast<unsigned char*>(pRecords);
    uint32_t point = 0;
    for (uint32_t s = 0; s < last; ++s) {
        const ParticleDrawItem& startItem = items[s];
        const ParticleDrawItem& endItem = items[s + 1];
        const ParticleEntry& startParticle = mParticles[startItem.mSlotIndex];
        const ParticleEntry& endParticle = mParticles[endItem.mSlotIndex];
        const float life = ParticleStripLifeFraction(startParticle);
        const float startSlot = float(ParticleStripSlot(startItem));
        const float endSlot = float(ParticleStripSlot(endItem));
        // The segment's points share one copy of the start particle (and its hold on the state
        // until the segment is written): each point sets every field that differs from it.
        ParticleEntry entry(startParticle);

        for (uint64_t i = 0; i <= n; ++i) {
            const float k = float(i) * inverseSteps;
            const Vector3 onCurve = curve.Evaluate(k);
            const float indexFraction = ((endSlot - startSlot) * k + startSlot) * inverseCount;
            const Vector3 x = PullSubdividedStripPoint(onCurve, request.mTarget, settings.mPull, indexFraction, life,
                                                       settings.mbLifePull);

            const Vector3 d = x - previous;
            const ParticleStripStep measured = MeasureParticleStripStep(d);
            lastUnit = measured.mUnit;
            direction = BlendParticleStripDirection(direction, d, measured.mUnit);
            previous = x;
            length += measured.mLength;

            const float ramp = float(point) * inverseTotal;
            const float u = settings.mbTileByDistance ? (length * settings.mTileFactor - ramp) + ramp + settings.mUOffset
                                                      : ramp + settings.mUOffset;
            const float drawValue = startItem.mDrawValue + (endItem.mDrawValue - startItem.mDrawValue) * k;
            BlendParticleStripEntry(entry, startParticle, endParticle, k);
            entry.mPosition = x;
            entry.mVelocity = direction;
            ParticleVertex<N> vertex;
            BuildParticleVertex(vertex, entry, sources, drawValue, settings.mAnimationTime, u, *request.mpColorRandom);
            out = WriteParticleStripPair(out, vertex);
            ++point;
        }

        // The window moves on by one particle, each jitter with its particle; the last
        // particle, repeated at the end, takes a fresh one at every slide.
        if (jittered) {
            jitter[0] = jitter[1];
            jitter[1] = jitter[2];
            jitter[2] = jitter[3];
            jitter[3] = DrawSubdividedStripJitter(random, lastUnit, settings.mTurbulence);
        }
        curve.Set(position(s) + jitter[0], position(s + 1) + jitter[1], position(std::min(s + 2, last)) + jitter[2],
                  position(std::min(s + 3, last)) + jitter[3]);
    }

    // The closing point: the last particle itself, pulled, with the raw last step as its
    // direction and its own draw value.
    const ParticleDrawItem& lastItem = items[last];
    const ParticleEntry& lastParticle = mParticles[lastItem.mSlotIndex];
    const Vector3 x = PullSubdividedStripPoint(lastParticle.mPosition, request.mTarget, settings.mPull, 1.0f,
                                               ParticleStripLifeFraction(lastParticle), settings.mbLifePull);
    const Vector3 d = x - previous;
    length += MeasureParticleStripStep(d).mLength;
    const float u = settings.mbTileByDistance ? (length * settings.mTileFactor - 1.0f) + 1.0f + settings.mUOffset
                                              : 1.0f + settings.mUOffset;
    ParticleEntry entry(lastParticle);
    entry.mPosition = x;
    entry.mVelocity = d;
    ParticleVertex<N> vertex;
    BuildParticleVertex(vertex, entry, sources, lastItem.mDrawValue, settings.mAnimationTime, u, *request.mpColorRandom);
    WriteParticleStripPair(out, vertex);
    return uint32_t(records);
}

// Only buckets with the strip bit (8) draw strips.
#define PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(N)                                                               \
    template uint32_t ParticleBucketImpl<N>::BuildSubdividedStripVertices(                                    \
        const ParticleVertexSources&, const ParticleStripRequest&, void*, uint32_t) const;
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(8)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(9)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(10)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(11)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(12)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(13)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(14)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(15)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(24)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(25)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(26)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(27)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(28)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(29)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(30)
PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE(31)
#undef PARTICLE_SUBDIVIDED_STRIP_INSTANTIATE
