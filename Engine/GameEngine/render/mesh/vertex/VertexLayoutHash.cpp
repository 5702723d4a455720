/*
 * Hashes vertex element lists for layout lookup and, separately, turns a view set up once by
 * InitProjectedSize into sphere sizes through GetProjectedSize.
 */
#include "render/mesh/vertex/VertexLayoutHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t HashVertexElements(const void* elements, int32_t count) {
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const unsigned char*>(elements);
    for (int32_t i = 0; i < count * 3; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + size_t(i) * sizeof(uint32_t), sizeof(word));
        hash = (hash * 16777619u) ^ word;
    }
    return hash;
}

ProjectedSizeParams InitProjectedSize(float distance, float fieldOfView, int32_t viewportSize) {
    ProjectedSizeParams params;
    params.mInvDistance = 1.0f / std::max(distance, 0.000001f);
    params.mInvTanHalfFov = 1.0f / std::tan(fieldOfView * 0.5f);
    params.mViewportSize = static_cast<float>(viewportSize);
    return params;
}

float GetProjectedSize(float radius, const ProjectedSizeParams& params) {
    const float x = radius * params.mInvDistance;
    // Returning early keeps asin within its domain, as x above 1 would give NaN. With radius 1,
    // distance 2, a 90 degree field of view and 1000 pixels, x is 0.5 and the result about 577.
    if (x >= 0.999f)
        return params.mViewportSize;
    return std::tan(std::asin(std::max(x, 0.0f))) * params.mInvTanHalfFov * params.mViewportSize;
}
