// The deferred shadows of a light over the scene already drawn: each pixel's position comes
// back from the depth buffer through the viewing camera, moves into the light's shadow map
// (BufferShadow: sShadowMatrix0 from view space, sShadowViewport the map's place in its
// atlas page) and is compared with the stored depth. The draws multiply the target by the
// shadow's colour (the light colour where the light is blocked, white where it passes):
//   "DirectionalLightShadow"       one comparison, filtered over the 2x2 texels round it;
//   SHADOW_QUALITY_HIGH            five comparisons over the PCF kernel;
//   PROJECTED_TEXTURE_SHADOW       a projected texture's red channel darkens (no map);
//   PROJECTED_TEXTURE_COLOR        the projected texture times the light colour, blended by
//                                  the light's own alpha mode, with the gutter colour outside.
//   VAR_LINEAR_DEPTH_FETCH         the pixel's depth comes from the frame's linear depth (the
//                                  distance along the view over the far clip) instead.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferShadow b1
#include "ParameterBlocks.hlsli"

#ifdef VAR_LINEAR_DEPTH_FETCH
Texture2D<float> Sampler_sLinearDepthMap : register(t3);
#else
Texture2D<float> Sampler_sDepthBufferMap : register(t0);
#endif
#if !defined(PROJECTED_TEXTURE_COLOR) && !defined(PROJECTED_TEXTURE_SHADOW)
Texture2D<float> Sampler_sShadowMap : register(t1);
SamplerComparisonState Sampler_sShadowMapSampler : register(s1);
#endif
#if defined(PROJECTED_TEXTURE_SHADOW) || defined(PROJECTED_TEXTURE_COLOR)
Texture2D Sampler_sProjectedMap : register(t2);
SamplerState Sampler_sProjectedMapSampler : register(s2);
#endif

struct VSInput {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(VSInput input) {
    VSOutput output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    return output;
}

#ifdef VAR_LINEAR_DEPTH_FETCH
// The depth-buffer value of a linear depth: the camera's projection of the distance.
float ProjectedDepth(float linearDepth) {
    const float nearClip = sCameraNear, farClip = max(sCameraFar, 1e-6);
    const float distance = linearDepth * farClip;
    const bool orthographic = abs(sProjectionMatrix[3][3] - 1.0) < 1e-4;
    const float range = max(farClip - nearClip, 1e-6);
    return orthographic ? (distance - nearClip) / range : (farClip - nearClip * farClip / max(distance, 1e-6)) / range;
}
#endif

// The view-space position of the surface drawn at pixel `pixel`.
float3 ViewPosition(float2 pixel) {
    uint width, height;
#ifdef VAR_LINEAR_DEPTH_FETCH
    Sampler_sLinearDepthMap.GetDimensions(width, height);
    const float depth = ProjectedDepth(Sampler_sLinearDepthMap.Load(int3(int2(pixel), 0)));
#else
    Sampler_sDepthBufferMap.GetDimensions(width, height);
    const float depth = Sampler_sDepthBufferMap.Load(int3(int2(pixel), 0));
#endif
    const float2 ndc = float2(pixel.x / float(width) * 2.0 - 1.0, 1.0 - pixel.y / float(height) * 2.0);
    float4 world = mul(sInvViewProjectionMatrix, float4(ndc, depth, 1.0));
    world /= world.w;
    return mul(sViewMatrix, float4(world.xyz, 1.0)).xyz;
}

// The shadow-map position of a view-space point: (u, v) in the map, its depth, w.
float4 ShadowPosition(float3 view) {
    const float4 p = view.x * sShadowMatrix0[0] + view.y * sShadowMatrix0[1] + view.z * sShadowMatrix0[2] +
                     sShadowMatrix0[3];
    return float4(p.xyz / p.w, p.w);
}

// Points behind the map's depth range stay in it: a map fitted round its casters shadows
// every receiver beyond them.
bool InsideMap(float4 shadow) {
    return all(shadow.xy >= 0.0) && all(shadow.xy <= 1.0) && shadow.z >= 0.0 && shadow.w > 0.0;
}

// The depth compared with the map's: just short of the cleared depth at most, so that texels
// no caster wrote always let the light pass.
float CompareDepth(float4 shadow) {
    return min(shadow.z, 0.99999);
}

#if !defined(PROJECTED_TEXTURE_COLOR) && !defined(PROJECTED_TEXTURE_SHADOW)
// 1 where the light reaches the point, 0 where a caster blocks it.
float LightPasses(float4 shadow) {
    if (!InsideMap(shadow))
        return 1.0;
    const float2 uv = shadow.xy * sShadowViewport.xy + sShadowViewport.zw;
#ifdef SHADOW_QUALITY_HIGH
    const float depth = CompareDepth(shadow);
    float lit = Sampler_sShadowMap.SampleCmpLevelZero(Sampler_sShadowMapSampler, uv, depth);
    [unroll] for (int k = 0; k < 4; ++k) {
        const float2 offset = (k & 1) == 0 ? sShadowPCFKernel[k >> 1].xy : sShadowPCFKernel[k >> 1].zw;
        lit += Sampler_sShadowMap.SampleCmpLevelZero(Sampler_sShadowMapSampler, uv + offset * sShadowViewport.xy,
                                                     depth);
    }
    return lit * 0.2;
#else
    return Sampler_sShadowMap.SampleCmpLevelZero(Sampler_sShadowMapSampler, uv, CompareDepth(shadow));
#endif
}
#endif

#if defined(PROJECTED_TEXTURE_SHADOW) || defined(PROJECTED_TEXTURE_COLOR)
// The projected texture at a shadow position (the projector's clip space: its cone's square
// is -1..1, before it w > 0), through the light's texture transform, a 2x2 matrix and a
// translation for row vectors: (m00, m01, m10, m11) then (t0, t1).
float4 Projected(float4 shadow, out bool inside) {
    inside = all(abs(shadow.xy) <= 1.0) && shadow.w > 0.0;
    const float2 uv = shadow.x * sShadowTextureMatrix0.xy + shadow.y * sShadowTextureMatrix0.zw + sShadowTextureMatrix1;
    return Sampler_sProjectedMap.SampleLevel(Sampler_sProjectedMapSampler, uv, 0.0);
}
#endif

float4 PSMain(VSOutput input) : SV_Target0 {
    const float4 shadow = ShadowPosition(ViewPosition(input.position.xy));
#ifdef PROJECTED_TEXTURE_COLOR
    bool inside;
    const float4 texel = Projected(shadow, inside);
    if (!inside)
        return sShadowGutterColor;
    return float4(texel.rgb * sShadowLightColor.rgb * sShadowLightIntensity, texel.a * sShadowLightColor.a);
#else
#ifdef PROJECTED_TEXTURE_SHADOW
    // A projected texture has no shadow map: its dark texels are the shadow.
    bool inside;
    const float4 texel = Projected(shadow, inside);
    const float blocked = inside ? 1.0 - texel.r : 0.0;
#else
    const float blocked = 1.0 - LightPasses(shadow);
#endif
    const float amount = saturate(blocked * sShadowLightIntensity);
    return float4(lerp(float3(1.0, 1.0, 1.0), sShadowLightColor.rgb, amount), 1.0);
#endif
}
