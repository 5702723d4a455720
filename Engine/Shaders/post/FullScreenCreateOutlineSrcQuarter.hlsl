// "FX_CreateOutlineSrcQuarter": the source of the outlines at the target's (smaller) size: the
// luma of post input 0 averaged over the 2 x 2 source texels under each pixel (the target is
// half the source's size).
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 base = min(int2(floor(input.position.xy)) * 2, size - 1);
    float sum = 0.0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const int2 texel = clamp(base + int2(x, y), int2(0, 0), size - 1);
            sum += dot(Sampler_sPostInput0.Load(int3(texel, 0)).rgb, float3(0.299, 0.587, 0.114));
        }
    const float luma = sum / 4.0;
    return float4(luma, luma, luma, 1.0);
}
