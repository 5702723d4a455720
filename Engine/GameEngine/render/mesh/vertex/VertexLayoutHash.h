#pragma once
// Two small helpers the renderer, the mesh code and the particle buckets share: the 32-bit hash
// that identifies a vertex layout (the vertex-state cache and the buckets find an existing
// input layout for the same elements by it), and the on-screen size of a sphere used for
// level-of-detail choices. Neither keeps state nor allocates.
#include <cstdint>

// One vertex element as the renderer describes it: three 32-bit words (format, usage, usage
// index for the particle buckets).
struct VertexElementWords {
    uint32_t mWords[3];
};

// FNV-1 over the three words of each element, in order (not over bytes): h starts at
// 0x811C9DC5; per word h = h * 16777619, then h ^= word. No elements give 0x811C9DC5.
// `elements` may be null when `count` is 0; a negative count counts as 0.
uint32_t HashVertexElements(const void* elements, int32_t count);

struct ProjectedSizeParams {
    float mInvDistance = 0.0f;
    float mInvTanHalfFov = 0.0f;
    float mViewportSize = 0.0f;
};

// {1 / max(distance, 0.000001), 1 / tan(fieldOfView / 2), viewportSize}; the field of view in
// radians, the viewport size in pixels.
ProjectedSizeParams InitProjectedSize(float distance, float fieldOfView, int32_t viewportSize);
// The on-screen size in pixels of a sphere of `radius` at the distance of `params`: the whole
// viewport once the sphere reaches the eye (radius x inverse distance at least 0.999), else
// tan(asin(max(x, 0))) x inverse tan x viewport size.
float GetProjectedSize(float radius, const ProjectedSizeParams& params);
