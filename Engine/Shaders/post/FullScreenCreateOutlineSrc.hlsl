// "FX_CreateOutlineSrc": the source of the outlines from the linear depth target rather than
// the image: the depth stretched so that a step between near and far things becomes a luma
// step the outline's edge filter finds, while a slope across one surface stays faint. The
// sky (depth 1) stays at the far end.
Texture2D Sampler_sLinearDepthMap : register(t0);

#include "FullScreen.hlsli"

static const float kDepthGain = 2.0;

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sLinearDepthMap.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float depth = saturate(Sampler_sLinearDepthMap.Load(int3(p, 0)).r);
    const float luma = saturate(depth * kDepthGain);
    return float4(luma, luma, luma, 1.0);
}
