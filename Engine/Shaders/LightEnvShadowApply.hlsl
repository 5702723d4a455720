// A light's shadow factor written into one channel of the screen's light-shadow target at
// the lowest technique level (the draw's colour write mask picks the channel): 1 where the
// light reaches the surface seen at the pixel, 0 where a caster blocks it. The surface comes
// back from the frame's linear depth through the viewing camera and moves into the light's
// map (BufferShadow: sShadowMatrix0 from view space), which is compared texel by texel.
//   GLOBAL_ENV_LIGHT        a directional light's cascade, drawn full-screen;
//   GLOBAL_ENV_LIGHT_FADE   its farthest cascade: the shadow fades out over the last fifth of
//                           the cascade's range (sShadowMaxDepth, its far distance).
#define K3_USE_BufferCamera b0
#define K3_USE_BufferShadow b1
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

VSOutput VSMain(VSInput input) {
    VSOutput output;
    output.position = float4(input.position, 1.0);
    output.uv = input.uv;
    return output;
}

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

// 1 where the map's nearest caster lies beyond the point (or the point is outside the map).
float ApplyLightPasses(float3 view) {
    const float4 p = view.x * sShadowMatrix0[0] + view.y * sShadowMatrix0[1] + view.z * sShadowMatrix0[2] +
                     sShadowMatrix0[3];
    if (p.w <= 0.0)
        return 1.0;
    const float3 shadow = p.xyz / p.w;
    if (any(shadow.xy < 0.0) || any(shadow.xy > 1.0) || shadow.z < 0.0)
        return 1.0;
    const float resolution = float(max(sShadowMapResolution, 1));
    const int2 texel = min(int2(shadow.xy * resolution), int2(resolution - 1.0, resolution - 1.0));
    const float stored = Sampler_sEVSMShadow0.Load(int3(texel, 0));
    return min(shadow.z, 0.99999) <= stored ? 1.0 : 0.0;
}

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
