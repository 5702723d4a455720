// A light's shadow factor written into one channel of the screen's light-shadow target at
// the lowest technique level (the draw's colour write mask picks the channel): 1 where the
// light reaches the surface seen at the pixel, 0 where a caster blocks it. The surface comes
// back from the frame's linear depth through the viewing camera and moves into the light's
// map (BufferShadow: sShadowMatrix0 from view space), which is compared texel by texel.
//   GLOBAL_ENV_LIGHT        a directional light's cascade, drawn full-screen;
//   GLOBAL_ENV_LIGHT_FADE   its farthest cascade: the shadow fades out over the last fifth of
//                           the cascade's range (sShadowMaxDepth, its far distance);
//   LOCAL_ENV_LIGHT_POINT, LOCAL_ENV_LIGHT_SPOT (and their _STATIC_ forms, which read the
//                           light's kept static map the same way)
//                           a point or spot light's map, drawn over the light's volume: the
//                           renderer's unit sphere (BufferObject scales it to the light) or its
//                           cone mesh, shaped here from BufferSimple's cone terms. A point light
//                           reads the tetrahedron face its direction falls in;
//   LOCAL_ENV_LIGHT_NULL_POINT, LOCAL_ENV_LIGHT_NULL_SPOT
//                           the volumes alone, for the stencil marks and clears.
#if defined(LOCAL_ENV_LIGHT_POINT) || defined(LOCAL_ENV_LIGHT_STATIC_POINT) || defined(LOCAL_ENV_LIGHT_NULL_POINT)
#define APPLY_POINT_VOLUME
#endif
#if defined(LOCAL_ENV_LIGHT_SPOT) || defined(LOCAL_ENV_LIGHT_STATIC_SPOT) || defined(LOCAL_ENV_LIGHT_NULL_SPOT)
#define APPLY_SPOT_VOLUME
#endif
#if defined(LOCAL_ENV_LIGHT_NULL_POINT) || defined(LOCAL_ENV_LIGHT_NULL_SPOT)
#define APPLY_VOLUME_ONLY
#endif
#define K3_USE_BufferCamera b0
#define K3_USE_BufferShadow b1
#if defined(APPLY_POINT_VOLUME) || defined(APPLY_SPOT_VOLUME)
#define K3_USE_BufferObject b2
#define K3_USE_BufferSimple b3
#endif
#include "ParameterBlocks.hlsli"

Texture2D<float> Sampler_sLinearDepthMap : register(t0);
Texture2D<float> Sampler_sEVSMShadow0 : register(t1);

struct VSInput {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

#if defined(APPLY_POINT_VOLUME) || defined(APPLY_SPOT_VOLUME)
struct VolumeInput {
    float3 position : POSITION;
};

// The cone mesh: rings (sin c, cos c, t) of its side for t in [0, 1] and of its cap at t + 2.
// The side runs from the apex out to the cone's length along +z, the cap closes it flat; the
// ring's polygon is widened to hold the circle.
float3 ApplyConePoint(float3 v) {
    const float tanHalf = sPrimitiveParams.y / max(sPrimitiveParams.z, 0.02) * sPrimitiveParams.x;
    const float coneLength = sPrimitiveParams.w;
    if (v.z < 1.5)
        return float3(v.xy * (tanHalf * v.z * coneLength), v.z * coneLength);
    return float3(v.xy * (tanHalf * (3.0 - v.z) * coneLength), coneLength);
}

VSOutput VSMain(VolumeInput input) {
#ifdef APPLY_SPOT_VOLUME
    const float4 local = float4(ApplyConePoint(input.position), 1.0);
#else
    const float4 local = float4(input.position, 1.0);
#endif
    const float3 world = float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
    VSOutput output;
    output.position = mul(sViewProjectionMatrix, float4(world, 1.0));
    output.uv = float2(0.0, 0.0);
    return output;
}
#else
VSOutput VSMain(VSInput input) {
    VSOutput output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    return output;
}
#endif

// The depth-buffer value of a linear depth (the distance along the view over the far clip).
float ApplyProjectedDepth(float linearDepth) {
    const float nearClip = sCameraNear, farClip = max(sCameraFar, 1e-6);
    const float distance = linearDepth * farClip;
    const bool orthographic = abs(sProjectionMatrix[3][3] - 1.0) < 1e-4;
    const float range = max(farClip - nearClip, 1e-6);
    return orthographic ? (distance - nearClip) / range : (farClip - nearClip * farClip / max(distance, 1e-6)) / range;
}

// The view-space position of the surface drawn at pixel `pixel`.
float3 ApplyViewPosition(float2 pixel) {
    uint width, height;
    Sampler_sLinearDepthMap.GetDimensions(width, height);
    const float depth = ApplyProjectedDepth(Sampler_sLinearDepthMap.Load(int3(int2(pixel), 0)));
    const float2 ndc = float2(pixel.x / float(width) * 2.0 - 1.0, 1.0 - pixel.y / float(height) * 2.0);
    float4 world = mul(sInvViewProjectionMatrix, float4(ndc, depth, 1.0));
    world /= world.w;
    return mul(sViewMatrix, float4(world.xyz, 1.0)).xyz;
}

// The map position of view-space point `view` through `m` (rows from view space), and whether
// it lies in front of the light.
bool ApplyMapPosition(float4 m[4], float3 view, out float3 shadow) {
    const float4 p = view.x * m[0] + view.y * m[1] + view.z * m[2] + m[3];
    shadow = p.xyz / max(abs(p.w), 1e-6);
    return p.w > 0.0;
}

// 1 where the map's nearest caster lies beyond the point (or the point is outside the map).
float ApplyLightPasses(float3 view) {
    float3 shadow;
#ifdef APPLY_POINT_VOLUME
    // The face whose direction the point lies nearest to, and its rectangle of the map:
    // (width, height, x, y) as the face views are laid out.
    const float3 d = view - sShadowPosition;
    const float4 along = sShadowFaceVectorX * d.x + sShadowFaceVectorY * d.y + sShadowFaceVectorZ * d.z;
    const float best = max(max(along.x, along.y), max(along.z, along.w));
    const int face = along.x == best ? 0 : along.y == best ? 1 : along.z == best ? 2 : 3;
    const float4 rects[4] = {float4(1.0, 0.5, 0.0, 0.5), float4(1.0, 0.5, 0.0, 0.0), float4(0.5, 1.0, 0.5, 0.0),
                             float4(0.5, 1.0, 0.0, 0.0)};
    bool front;
    if (face == 0)
        front = ApplyMapPosition(sShadowMatrix0, view, shadow);
    else if (face == 1)
        front = ApplyMapPosition(sShadowMatrix1, view, shadow);
    else if (face == 2)
        front = ApplyMapPosition(sShadowMatrix2, view, shadow);
    else
        front = ApplyMapPosition(sShadowMatrix3, view, shadow);
    if (!front || any(shadow.xy < 0.0) || any(shadow.xy > 1.0) || shadow.z < 0.0)
        return 1.0;
    shadow.xy = rects[face].zw + shadow.xy * rects[face].xy;
#else
    if (!ApplyMapPosition(sShadowMatrix0, view, shadow))
        return 1.0;
    if (any(shadow.xy < 0.0) || any(shadow.xy > 1.0) || shadow.z < 0.0)
        return 1.0;
#endif
    const float resolution = float(max(sShadowMapResolution, 1));
    const int2 texel = min(int2(shadow.xy * resolution), int2(resolution - 1.0, resolution - 1.0));
    const float stored = Sampler_sEVSMShadow0.Load(int3(texel, 0));
    return min(shadow.z, 0.99999) <= stored ? 1.0 : 0.0;
}

#ifdef APPLY_VOLUME_ONLY
// The marks write no colour (their colour write mask is 0).
float4 PSMain(VSOutput input) : SV_Target0 {
    return float4(0.0, 0.0, 0.0, 0.0);
}
#else
float4 PSMain(VSOutput input) : SV_Target0 {
    const float3 view = ApplyViewPosition(input.position.xy);
    float lit = ApplyLightPasses(view);
#ifdef GLOBAL_ENV_LIGHT_FADE
    const float farDistance = max(sShadowMaxDepth, 1e-6);
    const float fade = saturate((abs(view.z) - 0.8 * farDistance) / (0.2 * farDistance));
    lit = lerp(lit, 1.0, fade);
#endif
    return float4(lit, lit, lit, 1.0);
}
#endif
