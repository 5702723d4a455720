// "FX_GaussianBlur": post input 0 blurred onto the target with a 5 x 5 binomial kernel
// (1 4 6 4 1 in each direction) around the source texel under each pixel, which also
// smooths the step down when the target is smaller than the source.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 base = min(int2(input.uv * float2(size)), size - 1);
    const float weights[5] = {1.0, 4.0, 6.0, 4.0, 1.0};
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const int2 texel = clamp(base + int2(x - 2, y - 2), int2(0, 0), size - 1);
            sum += weights[x] * weights[y] * Sampler_sPostInput0.Load(int3(texel, 0)).rgb;
        }
    return float4(sum / 256.0, 1.0);
}
