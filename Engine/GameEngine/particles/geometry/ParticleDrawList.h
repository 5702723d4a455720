#pragma once
// The draw list of a bucket's vertex job: one item per particle it draws, in drawing order.
// ParticleBucketImpl<N>::BuildDrawList fills it (definitions in ParticleDrawList.cpp); the
// job then writes the vertices of the items in list order, and strips join them in that order.
#include <cstdint>

class Matrix4;

struct ParticleDrawItem {
    int32_t mSlotIndex = 0;    // the particle's index in the bucket's array
    float mDrawValue = 0.0f;   // its radius minus its view-space z: depth in front plus radius
    float mSortKey = 0.0f;     // larger keys are drawn first
};
static_assert(sizeof(ParticleDrawItem) == 12);

// Orders [first, last) by descending sort key; equal keys end in no defined order.
void SortParticleKeys(ParticleDrawItem* first, ParticleDrawItem* last);

// The draw value of a particle at `position` with radius `radius` under `viewMatrix` (row
// vectors, translation in row 3; the camera looks along -z).
float ComputeParticleDrawValue(const Matrix4& viewMatrix, float x, float y, float z, float radius);

// How a bucket keys its items: key = ageWeight x age + distanceWeight x draw value.
struct ParticleSortRule {
    float mDistanceWeight = 0.0f;
    float mAgeWeight = 0.0f;
    bool mbSorted = true;
};
// The rule of a bucket of geometry `geometry` and sort mode `sortMode` whose unique owner has
// constraint type `constraintType` (`hasOwner` false: no unique owner).
ParticleSortRule ChooseParticleSortRule(int32_t geometry, int32_t sortMode, bool hasOwner, int32_t constraintType);
