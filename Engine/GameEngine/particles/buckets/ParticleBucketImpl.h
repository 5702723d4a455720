#pragma once
// ParticleBucketImpl<N>: the thirty-two concrete particle buckets, one per five-bit attribute
// mask N (ParticleBucket.h): the shared bucket plus the typed particle array whose entries have
// the layout of N (ParticleEntry.h), the vertex elements of N, and the per-particle operations
// compiled for exactly the members N has. Masks that differ only in bits 3 and 4 store and add
// particles alike; bit 0 changes only the type of the animation row.
#include <cstdint>

#include "containers/DCArray.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/buckets/ParticleEntry.h"

// The most particles one AddParticles call appends, so that a damaged count cannot make one
// frame allocate without bound. Below it every record is appended, also past the emitter's
// "Emitter - Max Particles" and the bucket's reservation: the emitter has already counted
// them as live.
inline constexpr int32_t kParticleBatchCeiling = 65536;

class Matrix4;
struct ParticleDrawItem;
struct ParticleStripRequest;
struct ParticleVertexSources;

template <int N>
class ParticleBucketImpl : public ParticleBucket {
public:
    using ParticleEntry = ParticleEntryLayout<N>;
    using ParticleArray = DCArray<ParticleEntry>;

    // An empty bucket of `scene` with the vertex elements of N (the corner element only when
    // not instanced) and their layout hash.
    ParticleBucketImpl(Scene* scene, bool instanced);
    // Releases every entry's state reference with the array.
    ~ParticleBucketImpl() override = default;

    // Defined with the frame jobs (particles/jobs/ParticleBucketPrepareFrame.cpp).
    void PrepareFrame(const ParticleFrameContext& context) override;
    void AddParticles(const ParticleSpawnRecord* records, int32_t count) override;
    void KillParticles(ParticleEmitterState* state) override;
    int32_t GetParticleCount() const override { return mParticles.GetSize(); }
    bool SampleNearest(float t, Vector3* pOutPosition, Vector3* pOutDirection) const override;
    bool GetPointAlongParticles(float t, Vector3* pOutPosition, Vector3* pOutDirection) const override;

    // One simulation step of `dt` seconds (the caller's frame time, above 0): every particle
    // is aged, tested against the kill planes, colliders and attractors of the bucket's
    // affector group, moved, turned and twisted, and removed when it dies (the last particle
    // takes its slot and is stepped in the same pass); then the chain constraint, and the
    // bounds of the survivors are stored. A plain function of the bucket: it takes no lock and
    // allocates only from the calling thread's scratch block.
    void Simulate(float dt);
    // The chain constraint of the first particle's emitter ("Emitter - Constraint Type"):
    // false when the bucket holds fewer than two particles or the type is None.
    bool ApplyEmitterConstraint(float dt);

    // The draw list of one view (particles/geometry/ParticleDrawList.cpp): the visible
    // particles inside their emitter's fade window, in slot order, keyed and sorted by the
    // bucket's sort mode. `viewMatrix` maps the bucket's simulation space to view space. Writes
    // at most `capacity` items to `pItems` and returns their number.
    uint32_t BuildDrawList(const Matrix4& viewMatrix, ParticleDrawItem* pItems, uint32_t capacity) const;

    // The ribbon of a Strip or StripFacing bucket (particles/geometry/ParticleStripBuilder.cpp
    // and ParticleSubdividedStrip.cpp): two vertex records per strip point, the second
    // differing from the first only in its corner code, written from `pRecords` on. The plain
    // builder makes one point per listed particle; the sub-divided one lays a Catmull-Rom curve
    // through the listed particles with request.mSubdivisions extra points per segment and a
    // closing point on the last. Both return the records written: 0, with nothing written and
    // nothing drawn from the generators, when fewer than two particles are listed, the bucket
    // has no unique owner (its emitter state), a generator is missing, a listed slot is not a
    // particle of the bucket, or the ribbon needs more than `capacity` records.
    uint32_t BuildStripVertices(const ParticleVertexSources& sources, const ParticleStripRequest& request,
                                void* pRecords, uint32_t capacity) const;
    uint32_t BuildSubdividedStripVertices(const ParticleVertexSources& sources, const ParticleStripRequest& request,
                                          void* pRecords, uint32_t capacity) const;

    ParticleArray& GetParticles() { return mParticles; }
    const ParticleArray& GetParticles() const { return mParticles; }

private:
    // Removes the particle at `index` (the last one moves in) with its count and reference.
    void RemoveParticle(int32_t index);

    ParticleArray mParticles;
};

// A new bucket of the class of `mask` (0 to 31; other values are masked to five bits).
ParticleBucket* CreateParticleBucketImpl(int32_t mask, Scene* scene, bool instanced);

extern template class ParticleBucketImpl<0>;
extern template class ParticleBucketImpl<1>;
extern template class ParticleBucketImpl<2>;
extern template class ParticleBucketImpl<3>;
extern template class ParticleBucketImpl<4>;
extern template class ParticleBucketImpl<5>;
extern template class ParticleBucketImpl<6>;
extern template class ParticleBucketImpl<7>;
extern template class ParticleBucketImpl<8>;
extern template class ParticleBucketImpl<9>;
extern template class ParticleBucketImpl<10>;
extern template class ParticleBucketImpl<11>;
extern template class ParticleBucketImpl<12>;
extern template class ParticleBucketImpl<13>;
extern template class ParticleBucketImpl<14>;
extern template class ParticleBucketImpl<15>;
extern template class ParticleBucketImpl<16>;
extern template class ParticleBucketImpl<17>;
extern template class ParticleBucketImpl<18>;
extern template class ParticleBucketImpl<19>;
extern template class ParticleBucketImpl<20>;
extern template class ParticleBucketImpl<21>;
extern template class ParticleBucketImpl<22>;
extern template class ParticleBucketImpl<23>;
extern template class ParticleBucketImpl<24>;
extern template class ParticleBucketImpl<25>;
extern template class ParticleBucketImpl<26>;
extern template class ParticleBucketImpl<27>;
extern template class ParticleBucketImpl<28>;
extern template class ParticleBucketImpl<29>;
extern template class ParticleBucketImpl<30>;
extern template class ParticleBucketImpl<31>;
