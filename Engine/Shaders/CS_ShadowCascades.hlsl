// "CS_ShadowCascades_Auto" (AUTO_DEPTH_RANGE) and "_Manual" (MANUAL_DEPTH_RANGE): a
// directional light's cascades placed on the GPU, one thread a cascade. The light's shadow
// block gives the depth range (sShadowMinDepth to sShadowMaxDepth, the Auto variant narrowed
// to the scene's nearest and farthest surface from the depth reduction), the cascade count, the
// split blend, the scene box, the softness, the region edge and the master camera's view
// (sShadowViewMatrix). Cascade i covers s_i to s_(i+1) x 1.005, s_i the blend of the
// logarithmic and the even split a quarter a step (the last ends at the far distance). Its box
// is the square round the viewing frustum's slice in the master camera's view, snapped to
// whole texels, as deep as the scene box. Written per cascade (ShadowEVSM.hlsli's layout):
// the world-to-cascade rows, its near and far distance, the blur width (1-4 texels, from the
// softness), and the indirect counts of the EVSM conversions: the picked width's two passes
// cover the region, the other widths' are empty.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferShadow b1
#include "ParameterBlocks.hlsli"
#include "ShadowEVSM.hlsli"

RWByteAddressBuffer sBufferIndirectArgs : register(u0);
RWByteAddressBuffer sBufferShadowCascades : register(u1);
#ifdef AUTO_DEPTH_RANGE
ByteAddressBuffer sBufferDepthRange : register(t0);
#endif

float SplitDistance(uint i, uint count, float nearClip, float farClip) {
    if (i == 0)
        return nearClip;
    if (i >= count)
        return farClip;
    const float t = float(i) * 0.25;
    const float lambda = sShadowCascadeSplitLambda;
    return lambda * nearClip * pow(farClip / nearClip, t) + (1.0 - lambda) * (nearClip + (farClip - nearClip) * t);
}

// A corner of the viewing frustum at view distance `z`, in world space.
float3 FrustumCorner(float2 side, float z) {
    const float3 view = float3(side.x * 0.5 * sTanCameraHFOV * z, side.y * 0.5 * sTanCameraVFOV * z, -z);
    return mul(sInvViewMatrix, float4(view, 1.0)).xyz;
}

float3 LightSpace(float3 world) { return mul(sShadowViewMatrix, float4(world, 1.0)).xyz; }

[numthreads(1, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint count = uint(sShadowCascadeCount + 0.5);
    const uint i = id.x;
    if (i >= count || count > K3_EVSM_MAX_CASCADES)
        return;
    float nearClip = max(sShadowMinDepth, 1e-4);
    float farClip = max(sShadowMaxDepth, nearClip + 0.01);
#ifdef AUTO_DEPTH_RANGE
    // The scene's nearest and farthest surface, as fractions of the camera's far clip; none
    // seen leaves the range.
    const float2 surfaces = asfloat(sBufferDepthRange.Load2(0)) * sCameraFar;
    if (surfaces.x <= surfaces.y) {
        nearClip = clamp(surfaces.x, nearClip, farClip - 0.01);
        farClip = clamp(surfaces.y, nearClip + 0.01, farClip);
    }
#endif
    const float sliceNear = SplitDistance(i, count, nearClip, farClip);
    const float sliceFar = i + 1 < count ? SplitDistance(i + 1, count, nearClip, farClip) * 1.005 : farClip;
    float2 low = float2(1e30, 1e30), high = float2(-1e30, -1e30);
    [unroll] for (uint k = 0; k < 8; ++k) {
        const float2 side = float2((k & 1) ? 1.0 : -1.0, (k & 2) ? 1.0 : -1.0);
        const float3 p = LightSpace(FrustumCorner(side, (k & 4) ? sliceFar : sliceNear));
        low = min(low, p.xy);
        high = max(high, p.xy);
    }
    float depthNear = 1e30, depthFar = -1e30;
    [unroll] for (uint b = 0; b < 8; ++b) {
        const float3 corner = float3((b & 1) ? sShadowSceneMax.x : sShadowSceneMin.x,
                                     (b & 2) ? sShadowSceneMax.y : sShadowSceneMin.y,
                                     (b & 4) ? sShadowSceneMax.z : sShadowSceneMin.z);
        const float depth = -LightSpace(corner).z;
        depthNear = min(depthNear, depth);
        depthFar = max(depthFar, depth);
    }
    const float edge = float(max(sShadowMapResolution, 1));
    const float half = max(max(high.x - low.x, high.y - low.y) * 0.5, 1e-3);
    const float texel = 2.0 * half / edge;
    const float2 centre = floor((low + high) * 0.5 / texel) * texel;
    const float range = max(depthFar - depthNear, 1e-3);
    const float4x4 view = sShadowViewMatrix;
    const uint base = i * K3_EVSM_CASCADE_BYTES;
    sBufferShadowCascades.Store4(base + 0, asuint((view[0] - float4(0.0, 0.0, 0.0, centre.x)) / half));
    sBufferShadowCascades.Store4(base + 16, asuint((view[1] - float4(0.0, 0.0, 0.0, centre.y)) / half));
    sBufferShadowCascades.Store4(base + 32, asuint((-view[2] - float4(0.0, 0.0, 0.0, depthNear)) / range));
    sBufferShadowCascades.Store4(base + 48, asuint(float4(0.0, 0.0, 0.0, 1.0)));
    const float blur = clamp(round(sShadowSoftness * 0.5 * edge / (2.0 * half)), 1.0, 4.0);
    sBufferShadowCascades.Store4(base + 64, asuint(float4(sliceNear, sliceFar, blur, half)));
    sBufferShadowCascades.Store(base + 80, count);
    // The EVSM conversions' counts: groups of 8 x 8 texels for the picked width.
    const uint groups = (uint(edge) + 7) / 8;
    [unroll] for (uint w = 1; w <= 4; ++w) {
        const uint at = 4 * (24 * i + 6 * (w - 1));
        const uint3 counts = w == uint(blur) ? uint3(groups, groups, 1) : uint3(0, 0, 0);
        sBufferIndirectArgs.Store3(at, counts);
        sBufferIndirectArgs.Store3(at + 12, counts);
    }
}
