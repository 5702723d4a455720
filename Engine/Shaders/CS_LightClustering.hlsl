// "CS_LightClustering": fills a view's light clusters on the GPU, one thread a cell (32 x 32
// pixels on screen, one of 32 depth slices), with the same cells, tests and bit layout as the
// CPU build: light j sets bit j % 32 of word j / 32, for the first 128 lights of the frame's
// array (BufferLightEnvData_High, positions decoded through BufferLightEnv). Each group first
// bounds every light once in view space (its screen tiles and slices, its sphere and cone);
// then each thread keeps the lights whose bounds hold its cell and whose sphere (and spot
// cone) may touch it. The depth slicing (scale, bias) is the first two floats of
// sLightEnvDepthParameters; the view's pixel size comes in BufferLightEnvView's last two words.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferLightEnv b1
#define K3_USE_BufferLightEnvData_High b2
#include "ParameterBlocks.hlsli"

cbuffer BufferLightEnvView : register(b3)
{
    float2 sLightGridDepthSlicing : packoffset(c0.x);
    float2 sLightGridPixelSize : packoffset(c0.z);
};
ByteAddressBuffer sLightEnvDepthParameters : register(t4);
[[vk::image_format("rgba32ui")]] RWTexture3D<uint4> Sampler_sPostOutput0 : register(u5);

#define K3_CLUSTER_GROUP 4
#define K3_CLUSTER_THREADS (K3_CLUSTER_GROUP * K3_CLUSTER_GROUP * K3_CLUSTER_GROUP)
#define K3_CLUSTER_LIGHTS 128
#define K3_CLUSTER_TILE 32.0

groupshared int4 sClusterTiles[K3_CLUSTER_LIGHTS];    // first and last column, first and last row
groupshared int2 sClusterSlices[K3_CLUSTER_LIGHTS];   // first and last slice; empty when first > last
groupshared float4 sClusterSphere[K3_CLUSTER_LIGHTS]; // view-space position, radius
groupshared float4 sClusterCone[K3_CLUSTER_LIGHTS];   // view-space axis, cosine (0 axis: a point light)

float3 ClusterNormalised(float3 v) {
    const float length2 = dot(v, v);
    return length2 > 0.0 ? v * rsqrt(length2) : float3(0.0, 0.0, 0.0);
}

// Grows the screen rectangle by a view-space point, its depth pulled to the near plane.
void ClusterBoundPoint(float3 p, inout float2 low, inout float2 high) {
    const float4 clip = mul(sProjectionMatrix, float4(p.xy, min(p.z, -sCameraNear), 1.0));
    const float2 ndc = clip.xy / clip.w;
    low = min(low, ndc);
    high = max(high, ndc);
}

int ClusterSliceOf(float distance, float farClip, float2 slicing) {
    if (!(distance > 0.0) || !(farClip > 0.0))
        return 0;
    return clamp(int(floor(log2(distance / farClip) * slicing.x + slicing.y)), 0, 31);
}

// Where slice k starts, as a fraction of the far clip.
float ClusterSliceStart(int k, float2 slicing) {
    if (k <= 0)
        return 0.0;
    if (k >= 32)
        return 1.0;
    return exp2((float(k) - slicing.y) / slicing.x);
}

int ClusterTile(float value, int tiles) { return clamp(int(value), 0, max(tiles - 1, 0)); }

// Light j's bounds and shape. A spot light's sides come from its axis without a roll (the
// side across the world's up), as the engine's lights are turned.
void ClusterPrepareLight(uint j, float2 size, int2 tiles, float2 slicing) {
    const uint4 position = sLightEnvPositionData[j];
    const float3 quantised = float3(position.x & 0xFFFFu, position.x >> 16, position.y & 0xFFFFu);
    const float3 world = quantised * sLightEnvPositionScale + sLightEnvPositionBias;
    const float signedRadius = f16tof32(position.y >> 16);
    const float r = abs(signedRadius);
    const bool spot = signedRadius < 0.0;
    const float3 p = mul(sViewMatrix, float4(world, 1.0)).xyz;
    float2 low = float2(1.0, 1.0), high = float2(-1.0, -1.0);
    float nearest = -p.z - r, farthest = -p.z + r;
    float4 cone = float4(0.0, 0.0, 0.0, 1.0);
    if (!spot) {
        [unroll] for (int i = 0; i < 8; ++i)
            ClusterBoundPoint(p + float3((i & 1) != 0 ? r : -r, (i & 2) != 0 ? r : -r, (i & 4) != 0 ? r : -r), low, high);
    } else {
        const uint4 direction = sLightEnvDirectionData[j];
        const float3 axisWorld = normalize(asfloat(direction.xyz));
        const float c = f16tof32(direction.w & 0xFFFFu);
        const float3 across = abs(axisWorld.y) < 0.9999 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
        const float3 sideWorld = normalize(cross(axisWorld, across));
        const float3 upWorld = normalize(cross(sideWorld, axisWorld));
        const float3 axis = ClusterNormalised(mul((float3x3)sViewMatrix, axisWorld));
        const float3 side = ClusterNormalised(mul((float3x3)sViewMatrix, sideWorld));
        const float3 up = ClusterNormalised(mul((float3x3)sViewMatrix, upWorld));
        float3 points[8];
        uint count = 0;
        if (c < 0.0871557) {
            // Wider than 170 degrees: the box over the light's half space.
            [unroll] for (int i = 0; i < 8; ++i) {
                const float3 base = (i & 4) != 0 ? p + axis * r : p;
                points[i] = base + side * ((i & 1) != 0 ? r : -r) + up * ((i & 2) != 0 ? r : -r);
            }
            count = 8;
        } else {
            const float3 base = p + axis * r;
            const float w = sqrt(max(1.0 - c * c, 0.0)) / c * r * 1.4142135;
            points[0] = p;
            points[1] = base + side * w;
            points[2] = base - side * w;
            points[3] = base + up * w;
            points[4] = base - up * w;
            points[5] = p;
            points[6] = p;
            points[7] = p;
            count = 5;
        }
        nearest = 3.4e38;
        farthest = -3.4e38;
        for (uint k = 0; k < count; ++k) {
            ClusterBoundPoint(points[k], low, high);
            nearest = min(nearest, -points[k].z);
            farthest = max(farthest, -points[k].z);
        }
        cone = float4(axis, c);
    }
    int4 bounds = int4(ClusterTile(floor((low.x + 1.0) * 0.5 * size.x) / K3_CLUSTER_TILE, tiles.x),
                       ClusterTile((ceil((high.x + 1.0) * 0.5 * size.x) + 31.0) / K3_CLUSTER_TILE, tiles.x),
                       ClusterTile(floor((0.5 - high.y * 0.5) * size.y) / K3_CLUSTER_TILE, tiles.y),
                       ClusterTile((ceil((0.5 - low.y * 0.5) * size.y) + 31.0) / K3_CLUSTER_TILE, tiles.y));
    int2 slices = int2(ClusterSliceOf(nearest, sCameraFar, slicing), ClusterSliceOf(farthest, sCameraFar, slicing));
    if (!(r > 0.0) || !(low.x <= high.x) || !(low.y <= high.y) || !(nearest <= farthest))
        slices = int2(1, 0);
    sClusterTiles[j] = bounds;
    sClusterSlices[j] = slices;
    sClusterSphere[j] = float4(p, r);
    sClusterCone[j] = cone;
}

// Whether light j reaches the cell between view-space corners at slice fractions f0 and f1.
bool ClusterCellReached(uint j, float2 xs, float2 ys, float f0, float f1) {
    const float farClip = sCameraFar;
    const float3 p = sClusterSphere[j].xyz;
    const float r = sClusterSphere[j].w;
    float3 corners[8];
    [unroll] for (int i = 0; i < 8; ++i) {
        const float f = (i & 4) != 0 ? f1 : f0;
        corners[i] = float3(((i & 1) != 0 ? xs.y : xs.x) * f, ((i & 2) != 0 ? ys.y : ys.x) * f, -farClip * f);
    }
    const float3 centre = float3((xs.x * f0 + xs.y * f1) * 0.5, (ys.x * f0 + ys.y * f1) * 0.5, -farClip * (f0 + f1) * 0.5);
    const float3 toCell = ClusterNormalised(centre - p);
    float nearest = dot(toCell, corners[0] - p);
    [unroll] for (int a = 1; a < 8; ++a)
        nearest = min(nearest, dot(toCell, corners[a] - p));
    if (!(nearest < r))
        return false;
    const float4 cone = sClusterCone[j];
    if (all(cone.xyz == float3(0.0, 0.0, 0.0)))
        return true;
    const float s = sqrt(max(0.0, 1.0 - cone.w * cone.w));
    const float3 n = ClusterNormalised(cross(cone.xyz, centre - p));
    const float3 rim = (cone.xyz * cone.w + cross(n, cone.xyz) * s) * r;
    const float3 t = ClusterNormalised(cross(n, rim));
    float least = dot(t, corners[0] - p);
    [unroll] for (int b = 1; b < 8; ++b)
        least = min(least, dot(t, corners[b] - p));
    return least < 0.0;
}

[numthreads(K3_CLUSTER_GROUP, K3_CLUSTER_GROUP, K3_CLUSTER_GROUP)]
void CSMain(uint3 id : SV_DispatchThreadID, uint index : SV_GroupIndex) {
    uint tilesX, tilesY, slices;
    Sampler_sPostOutput0.GetDimensions(tilesX, tilesY, slices);
    const float2 size = max(sLightGridPixelSize, float2(1.0, 1.0));
    const float2 slicing = asfloat(sLightEnvDepthParameters.Load2(0));
    const uint count = min(sLightEnvCount, uint(K3_CLUSTER_LIGHTS));
    for (uint j = index; j < count; j += K3_CLUSTER_THREADS)
        ClusterPrepareLight(j, size, int2(tilesX, tilesY), slicing);
    GroupMemoryBarrierWithGroupSync();
    if (id.x >= tilesX || id.y >= tilesY || id.z >= slices)
        return;
    const int3 cell = int3(id);
    const float halfHeightFar = sTanCameraVFOV * 0.5 * sCameraFar;
    const float halfWidthFar = sCameraAspectRatio * halfHeightFar;
    const float x = float(cell.x) * K3_CLUSTER_TILE, y = float(cell.y) * K3_CLUSTER_TILE;
    const float2 xs = float2((x / size.x * 2.0 - 1.0) * halfWidthFar, ((x + K3_CLUSTER_TILE) / size.x * 2.0 - 1.0) * halfWidthFar);
    const float2 ys = float2((1.0 - y / size.y * 2.0) * halfHeightFar, (1.0 - (y + K3_CLUSTER_TILE) / size.y * 2.0) * halfHeightFar);
    const float f0 = ClusterSliceStart(cell.z, slicing), f1 = ClusterSliceStart(cell.z + 1, slicing);
    uint words[4] = {0u, 0u, 0u, 0u};
    for (uint k = 0; k < count; ++k) {
        const int4 tiles = sClusterTiles[k];
        const int2 range = sClusterSlices[k];
        if (cell.x < tiles.x || cell.x > tiles.y || cell.y < tiles.z || cell.y > tiles.w || cell.z < range.x ||
            cell.z > range.y)
            continue;
        if (ClusterCellReached(k, xs, ys, f0, f1))
            words[k >> 5] |= 1u << (k & 31u);
    }
    Sampler_sPostOutput0[id] = uint4(words[0], words[1], words[2], words[3]);
}
