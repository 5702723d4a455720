// The level-0 mesh colour programs' shadows of the clustered point and spot lights (included
// by MeshShadow.hlsli inside its clustered-light code, K3_TECH_HIGH only): a light with a
// place in the environment-light shadow cache (the light array's viewport entry: scale twice,
// offset x and y as unorm16, the slice in the low byte of the third word, 255 for none) reads
// the exponential variance moments of its tile, which its maps were converted into this or an
// earlier frame, through its matrix columns in halves (MeshHalfColumns). A spot light's four
// columns give the point's place in its map; a point light's are its faces' depth rows, the
// face that sees the point giving the place (MeshTetrahedralPlace, the scene block's fixed
// face matrices).
#ifndef K3_MESH_LOCAL_SHADOW_EVSM_HLSLI
#define K3_MESH_LOCAL_SHADOW_EVSM_HLSLI

#include "ShadowEVSM.hlsli"

#ifndef K3_EVSM_KEY_SHADOW
// The same cache the key light's cascades read (declared there when the program has them).
Texture2DArray Sampler_sEVSMShadow0 : register(t5);
SamplerState Sampler_sEVSMShadow0Sampler : register(s5);
#endif

// How lit `world` is under light `j`'s converted map; 1 without a place, outside the map or
// behind the light.
float MeshLocalShadowEVSM(uint j, float3 lightPosition, bool spot, float3 world) {
    const uint4 place = sLightEnvShadowViewportData[j];
    const uint slice = place.z & 0xFFu;
    if (slice == 0xFFu)
        return 1.0;
    const float4 region = float4(float(place.x & 0xFFFFu), float(place.x & 0xFFFFu), float(place.y & 0xFFFFu),
                                 float(place.y >> 16)) / 65535.0;
    const float4x4 columns = MeshHalfColumns(sLightEnvShadowMatrixData[2 * j], sLightEnvShadowMatrixData[2 * j + 1]);
    float2 uv;
    float depth;
    if (spot) {
        const float4 p = float4(world, 1.0);
        const float4 shadow = float4(dot(columns[0], p), dot(columns[1], p), dot(columns[2], p), dot(columns[3], p));
        if (shadow.w <= 0.0)
            return 1.0;
        const float2 inMap = shadow.xy / shadow.w;
        if (any(inMap < 0.0) || any(inMap > 1.0))
            return 1.0;
        uv = inMap * region.xy + region.zw;
        depth = shadow.z / shadow.w;
    } else if (!MeshTetrahedralPlace(world, lightPosition, columns, region, uv, depth)) {
        return 1.0;
    }
    if (depth <= 0.0 || depth >= 1.0)
        return 1.0;
    const float4 moments = Sampler_sEVSMShadow0.SampleLevel(Sampler_sEVSMShadow0Sampler, float3(uv, float(slice)), 0.0);
    return EVSMVisibility(moments, depth, 0.2);
}

#endif
