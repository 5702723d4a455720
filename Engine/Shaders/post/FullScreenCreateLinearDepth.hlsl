// "FX_CreateLinearDepth": the depth buffer (post input 0) as the distance from the camera's
// eye over its far clip (0 at the eye, 1 at the far plane), texel for texel. An orthographic
// camera's depth is already linear; a perspective one's is undone from its near and far clips.
#define K3_USE_BufferCamera b0
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const float depth = Sampler_sPostInput0.Load(int3(min(uint2(input.uv * float2(size)), size - 1), 0)).r;
    const float nearClip = sCameraNear, farClip = max(sCameraFar, 1e-6);
    const bool orthographic = abs(sProjectionMatrix[3][3] - 1.0) < 1e-4;
    const float distance = orthographic ? nearClip + depth * (farClip - nearClip)
                                        : nearClip * farClip / max(farClip - depth * (farClip - nearClip), 1e-6);
    return float4(distance / farClip, 0.0, 0.0, 1.0);
}
