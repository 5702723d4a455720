/*
 * Selects the particles of a bucket that are drawn and puts them in order. BuildDrawList takes a
 * sort rule from the bucket key, walks the slots, drops particles that are hidden or outside their
 * emitter's fade range, and keys the rest by weighted age and draw value. Sorting comes last and
 * moves only the small items, so each one finds its particle through its slot index.
 */
#include "particles/geometry/ParticleDrawList.h"

#include <algorithm>

#include "core/math/transforms/Matrix4.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEnums.h"

// Descending order makes a weight of 1 put the largest value first and -1 the smallest. Keys must
// not be NaN, which would break the ordering std::sort relies on.
void SortParticleKeys(ParticleDrawItem* first, ParticleDrawItem* last) {
    std::sort(first, last, [](const ParticleDrawItem& a, const ParticleDrawItem& b) { return a.mSortKey > b.mSortKey; });
}

// Needs only the z column of the matrix. With an identity view, radius 2 at z = -10 gives 12; at z
// = 1, behind the camera, it still gives 1.
float ComputeParticleDrawValue(const Matrix4& m, float x, float y, float z, float radius) {
    const float viewZ = m[0][2] * x + m[1][2] * y + m[2][2] * z + m[3][2];
    return radius - viewZ;
}

ParticleSortRule ChooseParticleSortRule(int32_t geometry, int32_t sortMode, bool hasOwner, int32_t constraintType) {
    ParticleSortRule rule;
    rule.mbSorted = sortMode != EnumParticleSortMode::eNone;
    // Strips take only sorted or unsorted from the sort mode: their points are joined in list
    // order, so a distance sort could tangle the ribbon.
    if (geometry == EnumParticleGeometryType::eStrip || geometry == EnumParticleGeometryType::eStripFacing) {
        // Strips run from their youngest point when nothing holds them to the emitter.
        rule.mAgeWeight = hasOwner && constraintType == EnumEmitterConstraintType::eNone ? -1.0f : 1.0f;
        return rule;
    }
    if (sortMode == EnumParticleSortMode::eByDistance)
        rule.mDistanceWeight = 1.0f;
    else if (sortMode == EnumParticleSortMode::eYoungestFirst)
        rule.mAgeWeight = -1.0f;
    else if (sortMode == EnumParticleSortMode::eOldestFirst)
        rule.mAgeWeight = 1.0f;
    return rule;
}

template <int N>
uint32_t ParticleBucketImpl<N>::BuildDrawList(const Matrix4& viewMatrix, ParticleDrawItem* pItems,
                                              uint32_t capacity) const {
    if (pItems == nullptr)
        return 0;
    const ParticleEmitterState* owner = mKey.mpUniqueOwner.Get();
    const ParticleSortRule rule = ChooseParticleSortRule(mKey.mGeometry, mKey.mSortMode, owner != nullptr,
                                                         owner != nullptr ? owner->mConstraintType : 0);
    uint32_t count = 0;
    const int32_t particles = mParticles.GetSize();
    // When capacity runs out the later slots are left out, whatever their keys, because the cut
    // comes before the sort.
    for (int32_t slot = 0; slot < particles && count < capacity; ++slot) {
        const ParticleEntry& entry = mParticles[slot];
        const ParticleEmitterState* state = entry.mpEmitterState.Get();
        if (state == nullptr || !state->mbVisible)
            continue;
        const float d = ComputeParticleDrawValue(viewMatrix, entry.mPosition.x, entry.mPosition.y, entry.mPosition.z,
                                                 entry.mRadius);
        // Strict on both ends; a draw value that is not a number fails both.
        if (!(state->mFadeNearEnd < d && d < state->mFadeFarEnd))
            continue;
        // The draw value is kept beside the key because the fade needs it even when the key uses
        // age. For age 3 and d 12, youngest first gives key -3 and by distance gives 12.
        pItems[count++] = {slot, d, rule.mAgeWeight * entry.mAge + rule.mDistanceWeight * d};
    }
    if (rule.mbSorted)
        SortParticleKeys(pItems, pItems + count);
    return count;
}

#define PARTICLE_DRAW_LIST_INSTANTIATE(N) \
    template uint32_t ParticleBucketImpl<N>::BuildDrawList(const Matrix4&, ParticleDrawItem*, uint32_t) const;
PARTICLE_DRAW_LIST_INSTANTIATE(0)
PARTICLE_DRAW_LIST_INSTANTIATE(1)
PARTICLE_DRAW_LIST_INSTANTIATE(2)
PARTICLE_DRAW_LIST_INSTANTIATE(3)
PARTICLE_DRAW_LIST_INSTANTIATE(4)
PARTICLE_DRAW_LIST_INSTANTIATE(5)
PARTICLE_DRAW_LIST_INSTANTIATE(6)
PARTICLE_DRAW_LIST_INSTANTIATE(7)
PARTICLE_DRAW_LIST_INSTANTIATE(8)
PARTICLE_DRAW_LIST_INSTANTIATE(9)
PARTICLE_DRAW_LIST_INSTANTIATE(10)
PARTICLE_DRAW_LIST_INSTANTIATE(11)
PARTICLE_DRAW_LIST_INSTANTIATE(12)
PARTICLE_DRAW_LIST_INSTANTIATE(13)
PARTICLE_DRAW_LIST_INSTANTIATE(14)
PARTICLE_DRAW_LIST_INSTANTIATE(15)
PARTICLE_DRAW_LIST_INSTANTIATE(16)
PARTICLE_DRAW_LIST_INSTANTIATE(17)
PARTICLE_DRAW_LIST_INSTANTIATE(18)
PARTICLE_DRAW_LIST_INSTANTIATE(19)
PARTICLE_DRAW_LIST_INSTANTIATE(20)
PARTICLE_DRAW_LIST_INSTANTIATE(21)
PARTICLE_DRAW_LIST_INSTANTIATE(22)
PARTICLE_DRAW_LIST_INSTANTIATE(23)
PARTICLE_DRAW_LIST_INSTANTIATE(24)
PARTICLE_DRAW_LIST_INSTANTIATE(25)
PARTICLE_DRAW_LIST_INSTANTIATE(26)
PARTICLE_DRAW_LIST_INSTANTIATE(27)
PARTICLE_DRAW_LIST_INSTANTIATE(28)
PARTICLE_DRAW_LIST_INSTANTIATE(29)
PARTICLE_DRAW_LIST_INSTANTIATE(30)
PARTICLE_DRAW_LIST_INSTANTIATE(31)
#undef PARTICLE_DRAW_LIST_INSTANTIATE
