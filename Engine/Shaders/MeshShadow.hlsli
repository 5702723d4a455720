// What the mesh colour programs read of the frame's shadows and local lights at the Medium
// and Medium2 techniques (included by Mesh.hlsl in place of its parameter-block include):
//   key light cascades     levels 1 and 2 with ENV_KEY_LIGHT: the group's key light is
//                          shadowed by its cascades, each a whole slice of the environment-
//                          light shadow cache (BufferLightEnv: a cascade's texture rows, its
//                          place in the cache, its far distance over the camera's, and the
//                          slices in sLightEnvKeyShadowArrayIndices, bit 31 when shadowed);
//   clustered lights       level 1 with ENV_LIGHTING: the point and spot lights of the pixel's
//                          cluster (Sampler_sLightGrid, one bit a light, the view's depth
//                          slicing in BufferLightEnvView) from the frame's light array
//                          (BufferLightEnvData_Medium), limited to the group's valid lights,
//                          each shadowed from its place in the cache when it has one (the
//                          array's viewport entry and matrix columns in halves);
//   clustered lights at    level 0 with ENV_LIGHTING: the same lookup in the volume the GPU
//   level 0                filled, its depth slicing the first two floats of
//                          sLightEnvDepthParameters, the lights from BufferLightEnvData_High
//                          (positions in 16-bit steps over the light bounds of BufferLightEnv);
//                          a spot light's shadow from its converted tile of the cache
//                          (MeshLocalShadowEVSM.hlsli);
//   ENV_LIGHT_SPOT_SHADOW  level 2: the object's first light is its shadowed one, its map in
//                          the cache slice sLightEnvShadowArrayIndices.x through the rows of
//                          sLightEnvShadowMatrixData (which carry the light's tile);
//   ENV_LIGHT_POINT_SHADOW with it: that light is a point light with four tetrahedral faces in
//                          its tile of the slice (named by sLightEnvShadowArrayIndices.w); the
//                          face holding the point (between its three clip planes) gives the
//                          place through the scene's fixed face matrices (BufferScene, which
//                          Mesh.hlsl binds for every colour program) and the
//                          depth through the light's row of that face (so also a clustered
//                          point light's).
// Every read is guarded by the blocks' own values, so a draw without the resource bound
// never samples it.
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(ENV_KEY_LIGHT) && \
    (defined(K3_TECH_MEDIUM) || defined(K3_TECH_MEDIUM2))
#define MESH_KEY_LIGHT_CASCADES 1
#endif
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_MEDIUM)
#define MESH_CLUSTERED_LIGHTS 1
#define MESH_TETRAHEDRAL_SHADOWS 1
#define K3_USE_BufferLightEnvData_Medium b8
#define K3_USE_BufferLightEnvView b9
#endif
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_HIGH)
#define MESH_CLUSTERED_LIGHTS 1
#define MESH_CLUSTERS_FROM_GPU 1
#define MESH_TETRAHEDRAL_SHADOWS 1
#define K3_USE_BufferLightEnvData_High b8
#define K3_USE_BufferLightEnvView b9
#endif
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_MEDIUM2) && defined(ENV_LIGHT_SPOT_SHADOW)
#define MESH_OBJECT_LIGHT_SHADOW 1
#ifdef ENV_LIGHT_POINT_SHADOW
#define MESH_TETRAHEDRAL_SHADOWS 1
#endif
#endif
#include "ParameterBlocks.hlsli"

#if defined(MESH_KEY_LIGHT_CASCADES) || defined(MESH_OBJECT_LIGHT_SHADOW) || \
    (defined(MESH_CLUSTERED_LIGHTS) && !defined(MESH_CLUSTERS_FROM_GPU))
// The environment-light shadow cache: 16 slices of stored depth.
Texture2DArray<float> Sampler_sEVSMShadow0 : register(t2);

// 1 where the depth stored at `uv` of cache slice `slice` lies beyond `depth`, 0 where a caster
// is nearer; four texels weighted by where `uv` falls between them. Outside the map: lit.
float MeshShadowCacheTest(float2 uv, float depth, uint slice) {
    if (any(uv < 0.0) || any(uv > 1.0) || depth <= 0.0 || depth >= 1.0)
        return 1.0;
    uint width, height, slices;
    Sampler_sEVSMShadow0.GetDimensions(width, height, slices);
    const float2 size = float2(max(width, 1u), max(height, 1u));
    const float2 at = uv * size - 0.5;
    const float2 f = frac(at);
    const int2 base = int2(floor(at));
    const int2 last = int2(size) - 1;
    float lit[4];
    [unroll] for (int i = 0; i < 4; ++i) {
        const int2 texel = clamp(base + int2(i & 1, i >> 1), int2(0, 0), last);
        lit[i] = depth <= Sampler_sEVSMShadow0.Load(int4(texel, int(min(slice, slices - 1u)), 0)) ? 1.0 : 0.0;
    }
    return lerp(lerp(lit[0], lit[1], f.x), lerp(lit[2], lit[3], f.x), f.y);
}
#endif

#ifdef MESH_TETRAHEDRAL_SHADOWS
// The tetrahedral faces: their three clip planes through the light (a point is in a face's
// part of the sphere where it lies on the inner side of all three) and their places in the
// map (width, height, x, y).
static const float3 kMeshFacePlanes[12] = {
    float3(0.0, -0.034773, 0.999395),    float3(-0.475109, -0.706679, 0.524286), float3(0.475109, -0.706679, 0.524286),
    float3(0.0, -0.034773, -0.999395),   float3(0.475109, -0.706679, -0.524286), float3(-0.475109, -0.706679, -0.524286),
    float3(-0.524286, 0.706679, -0.475109), float3(-0.524286, 0.706679, 0.475109), float3(-0.999395, 0.034773, 0.0),
    float3(0.524286, 0.706679, -0.475109),  float3(0.999395, 0.034773, 0.0),       float3(0.524286, 0.706679, 0.475109)};
static const float4 kMeshFaceRects[4] = {float4(1.0, 0.5, 0.0, 0.5), float4(1.0, 0.5, 0.0, 0.0),
                                         float4(0.5, 1.0, 0.5, 0.0), float4(0.5, 1.0, 0.0, 0.0)};

// Where a point light's map holds `world`: the face that sees the point gives its place in the
// light's map (the scene's fixed face matrices, then the face's rectangle, then the map's
// place in the cache: scale, scale, offset; `uv`) and its depth (row f of `depthRows`, the
// light's own depth row of face f). False when no face holds it.
bool MeshTetrahedralPlace(float3 world, float3 lightPosition, float4x4 depthRows, float4 place, out float2 uv,
                          out float depth) {
    uv = float2(0.0, 0.0);
    depth = 0.0;
    const float3 d = world - lightPosition;
    uint face = 4u;
    [unroll] for (uint f = 0; f < 4; ++f) {
        if (face == 4u && dot(kMeshFacePlanes[3 * f], d) >= 0.0 && dot(kMeshFacePlanes[3 * f + 1], d) >= 0.0 &&
            dot(kMeshFacePlanes[3 * f + 2], d) >= 0.0)
            face = f;
    }
    if (face == 4u)
        return false;
    const float4 local = float4(d, 1.0);
    const float w = dot(sTetrahedralMatrices[3 * face + 2], local);
    if (w <= 0.0)
        return false;
    const float2 inFace =
        float2(dot(sTetrahedralMatrices[3 * face], local), dot(sTetrahedralMatrices[3 * face + 1], local)) / w;
    const float4 rect = kMeshFaceRects[face];
    depth = dot(depthRows[face], float4(world, 1.0)) / w;
    uv = (rect.zw + saturate(inFace) * rect.xy) * place.xy + place.zw;
    return true;
}

#ifndef MESH_CLUSTERS_FROM_GPU
// A point light's shadow at `world` from its depth map in the cache.
float MeshTetrahedralShadow(float3 world, float3 lightPosition, float4x4 depthRows, float4 place, uint slice) {
    float2 uv;
    float depth;
    if (!MeshTetrahedralPlace(world, lightPosition, depthRows, place, uv, depth))
        return 1.0;
    return MeshShadowCacheTest(uv, depth, slice);
}
#endif
#endif

#ifdef MESH_KEY_LIGHT_CASCADES
// How much of the key light reaches `world`: the first cascade whose far distance lies beyond
// the point's distance along the view; 1 beyond the last one or without a shadow.
float MeshKeyLightShadow(float3 world) {
    const uint indices = sLightEnvKeyShadowArrayIndices;
    if ((indices & 0x80000000u) == 0u)
        return 1.0;
    const float4 p = float4(world, 1.0);
    const float distance = -dot(p, sTransposeViewZ) / max(sCameraFar, 1e-6);
    [unroll] for (uint i = 0; i < 4; ++i) {
        const float cascadeFar = sLightEnvKeyShadowCascadeDistance[i];
        if (cascadeFar <= 0.0 || distance > cascadeFar)
            continue;
        const float3 shadow = float3(dot(sLightEnvKeyShadowMatrices[3 * i], p), dot(sLightEnvKeyShadowMatrices[3 * i + 1], p),
                                     dot(sLightEnvKeyShadowMatrices[3 * i + 2], p));
        const float4 place = sLightEnvKeyShadowViewports[i];
        return MeshShadowCacheTest(shadow.xy * place.xy + place.zw, shadow.z, (indices >> (4u * i)) & 0xFu);
    }
    return 1.0;
}
#else
float MeshKeyLightShadow(float3 world) { return 1.0; }
#endif

#ifdef MESH_OBJECT_LIGHT_SHADOW
// How much of the object's light `i` reaches `world`: only light 0, the shadowed one, is
// tested, and only when its cache slice is known. A spot light's rows already land in its
// tile of the slice.

#ifdef ENV_LIGHT_POINT_SHADOW
// A point light's tile of its slice from the block's fourth index word, level + 4 x the tile's
// first cell of the 4 x 4 grid (0: the whole slice): (scale, scale, corner x, corner y) as
// fractions of the cache, whose tiles of a level lie 16 texels apart.
float4 MeshObjectLightTile(uint code) {
    uint width, height, slices;
    Sampler_sEVSMShadow0.GetDimensions(width, height, slices);
    const uint level = min(code & 3u, 2u);
    const uint cell = (code >> 2) & 15u;
    const uint side = 1u << level;    // tiles a side
    const uint cells = 4u >> level;   // cells a tile's side
    const uint size = max(width, 1u);
    const uint edge = (size - (side - 1u) * 16u) / side;
    const float2 corner = float2((cell & 3u) / cells, (cell >> 2) / cells) * float(edge + 16u);
    return float4(float(edge), float(edge), corner) / float(size);
}
#endif

float MeshObjectLightShadow(uint i, float3 world) {
    const float slice = sLightEnvShadowArrayIndices.x;
    if (i != 0u || slice < 0.0)
        return 1.0;
#ifdef ENV_LIGHT_POINT_SHADOW
    const float4x4 depthRows = float4x4(sLightEnvShadowMatrixData[0], sLightEnvShadowMatrixData[1],
                                        sLightEnvShadowMatrixData[2], sLightEnvShadowMatrixData[3]);
    const float4 tile = MeshObjectLightTile(uint(max(sLightEnvShadowArrayIndices.w, 0.0)));
    return MeshTetrahedralShadow(world, sLightEnvPositionData[0].xyz, depthRows, tile, uint(slice));
#else
    const float4 p = float4(world, 1.0);
    const float4 shadow = float4(dot(sLightEnvShadowMatrixData[0], p), dot(sLightEnvShadowMatrixData[1], p),
                                 dot(sLightEnvShadowMatrixData[2], p), dot(sLightEnvShadowMatrixData[3], p));
    if (shadow.w <= 0.0)
        return 1.0;
    return MeshShadowCacheTest(shadow.xy / shadow.w, shadow.z / shadow.w, uint(slice));
#endif
}
#else
float MeshObjectLightShadow(uint i, float3 world) { return 1.0; }
#endif

#ifdef MESH_CLUSTERED_LIGHTS
Texture3D<uint4> Sampler_sLightGrid : register(t3);
#ifdef MESH_CLUSTERS_FROM_GPU
ByteAddressBuffer sLightEnvDepthParameters : register(t4);
#endif

// Four columns of eight halves in two entries: (c0.xy, c0.zw, c1.xy, c1.zw), then c2 and c3.
float4x4 MeshHalfColumns(uint4 first, uint4 second) {
    const uint words[8] = {first.x, first.y, first.z, first.w, second.x, second.y, second.z, second.w};
    float4 c[4];
    [unroll] for (uint k = 0; k < 4; ++k)
        c[k] = float4(f16tof32(words[2 * k] & 0xFFFFu), f16tof32(words[2 * k] >> 16), f16tof32(words[2 * k + 1] & 0xFFFFu),
                      f16tof32(words[2 * k + 1] >> 16));
    return float4x4(c[0], c[1], c[2], c[3]);
}

// How much of frame light `j` at `lightPosition` reaches `world` past its shadow: its place in
// the cache (scale twice, offset x and y as unorm16; the slice in the low byte of the third
// word, 255 for none) and its matrix columns (a spot light's four, a point light's faces' depth
// columns) in halves.
#ifdef MESH_CLUSTERS_FROM_GPU
#include "MeshLocalShadowEVSM.hlsli"
#endif

float MeshClusterLightShadow(uint j, float3 lightPosition, bool spot, float3 world) {
#ifdef MESH_CLUSTERS_FROM_GPU
    return MeshLocalShadowEVSM(j, lightPosition, spot, world);
#else
    const uint4 place = sLightEnvShadowViewportData[j];
    const uint slice = place.z & 0xFFu;
    if (slice == 0xFFu)
        return 1.0;
    const float4 region = float4(float(place.x & 0xFFFFu), float(place.x & 0xFFFFu), float(place.y & 0xFFFFu),
                                 float(place.y >> 16)) / 65535.0;
    const float4x4 columns = MeshHalfColumns(sLightEnvShadowMatrixData[2 * j], sLightEnvShadowMatrixData[2 * j + 1]);
    if (!spot)
        return MeshTetrahedralShadow(world, lightPosition, columns, region, slice);
    const float4 p = float4(world, 1.0);
    const float4 shadow = float4(dot(columns[0], p), dot(columns[1], p), dot(columns[2], p), dot(columns[3], p));
    if (shadow.w <= 0.0)
        return 1.0;
    return MeshShadowCacheTest(shadow.xy / shadow.w * region.xy + region.zw, shadow.z / shadow.w, slice);
#endif
}

// One light of the frame's array at the Medium technique: position (floats, then half of
// +-1 / radius and half of the falloff; negative for a spot light), colour (bytes of the colour
// to the power 1.1, then the diffuse and specular halves, then the wrap halves) and a spot
// light's axis with half of its cone start and scale. At the High technique the position is in
// 16-bit steps over the light bounds.
float3 MeshClusterLight(uint j, float3 n, float3 world) {
    const uint4 position = sLightEnvPositionData[j];
    const float2 radiusFalloff = f16tof32(uint2(position.w & 0xFFFFu, position.w >> 16));
#ifdef MESH_CLUSTERS_FROM_GPU
    const float3 lightPosition = float3(position.x & 0xFFFFu, position.x >> 16, position.y & 0xFFFFu) * sLightEnvPositionScale +
                                 sLightEnvPositionBias;
#else
    const float3 lightPosition = asfloat(position.xyz);
#endif
    const float3 offset = lightPosition - world;
    const float distance = length(offset);
    const float3 toLight = offset / max(distance, 1e-5);
    float reach = pow(1.0 - saturate(distance * abs(radiusFalloff.x)), max(radiusFalloff.y, 0.7));
    if (radiusFalloff.x < 0.0) {
        const uint4 spot = sLightEnvDirectionData[j];
        const float2 cone = f16tof32(uint2(spot.w & 0xFFFFu, spot.w >> 16));
        const float along = saturate((dot(-toLight, asfloat(spot.xyz)) - cone.x) * cone.y);
        reach *= along * along;
    }
    const uint4 colour = sLightEnvColorData[j];
    const float3 rgb = float3(colour.x & 0xFFu, (colour.x >> 8) & 0xFFu, (colour.x >> 16) & 0xFFu) / 255.0;
    const float diffuse = f16tof32(colour.z & 0xFFFFu);
    const float2 wrap = f16tof32(uint2(colour.w & 0xFFFFu, colour.w >> 16));
    const float facing = saturate(dot(n, toLight) * wrap.x + wrap.y);
    const float shadow = reach > 0.0 ? MeshClusterLightShadow(j, lightPosition, radiusFalloff.x < 0.0, world) : 1.0;
    return rgb * rgb * (diffuse * facing * reach * shadow);  // (c^1.1)^2 is the linear colour
}

// The lights of the cluster `world` lies in: its screen tile of 2^log2 pixels and its depth
// slice along the view.
float3 MeshClusteredLights(float3 n, float3 world) {
    float3 light = float3(0.0, 0.0, 0.0);
    if (sLightGridZScale <= 0.0)
        return light;  // no volume for this view
    const float4 p = float4(world, 1.0);
    const float4 clip = mul(sViewProjectionMatrix, p);
    if (clip.w <= 0.0)
        return light;
    const float2 ndc = clip.xy / clip.w;
    const float2 pixel = float2((ndc.x * 0.5 + 0.5) / max(sBackbufferParams.x, 1e-9),
                                (0.5 - ndc.y * 0.5) / max(sBackbufferParams.y, 1e-9));
    uint tilesX, tilesY, slices;
    Sampler_sLightGrid.GetDimensions(tilesX, tilesY, slices);
    const uint tileSize = 1u << min(sLightEnvGridLog2TileSize, 8u);
    const int2 tile = clamp(int2(pixel) / int(tileSize), int2(0, 0), int2(max(tilesX, 1u) - 1u, max(tilesY, 1u) - 1u));
    const float distance = max(-dot(p, sTransposeViewZ), 1e-6);
#ifdef MESH_CLUSTERS_FROM_GPU
    const float2 slicing = asfloat(sLightEnvDepthParameters.Load2(0));
#else
    const float2 slicing = float2(sLightGridZScale, sLightGridZBias);
#endif
    const float sliceAt = log2(distance / max(sCameraFar, 1e-6)) * slicing.x + slicing.y;
    const int slice = int(clamp(sliceAt, 0.0, float(max(slices, 1u) - 1u)));
    const uint4 cell = Sampler_sLightGrid.Load(int4(tile, slice, 0)) & sLightEnvValidLightMask;
    [unroll] for (uint word = 0; word < 4; ++word) {
        uint bits = cell[word];
        while (bits != 0u) {
            const uint bit = firstbitlow(bits);
            bits &= bits - 1u;
            light += MeshClusterLight(word * 32u + bit, n, world);
        }
    }
    return light;
}
#endif
