// "FX_BrushOutlineBlur": the second half of the brush filter, drawn only where the stencil is
// not marked by "FX_BrushOutlineBlurPrepare" (away from outlines and depth steps). The image of
// post input 0 is smoothed over 5x5 pixels, weighted by closeness in linear depth (post input
// 2), so flat areas are washed like paint while the kept edges stay sharp. The outline (post
// input 1) lowers the smoothing where it fades out. RGBM at the levels that keep it so.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);
Texture2D Sampler_sPostInput2 : register(t2);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float LoadAt(Texture2D map, float2 uv) {
    uint width, height;
    map.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    return map.Load(int3(clamp(int2(uv * float2(size)), int2(0, 0), size - 1), 0)).r;
}

float3 ImageAt(int2 p, int2 size) {
    const float4 texel = Sampler_sPostInput0.Load(int3(clamp(p, int2(0, 0), size - 1), 0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return DecodeRGBM(texel);
#else
    return texel.rgb;
#endif
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float2 texel = 1.0 / float2(size);
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float depth = LoadAt(Sampler_sPostInput2, input.uv);
    float3 sum = float3(0.0, 0.0, 0.0);
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            const float2 uv = input.uv + float2(x, y) * texel;
            const float w = 1.0 / (1.0 + 400.0 * abs(LoadAt(Sampler_sPostInput2, uv) - depth));
            sum += ImageAt(p + int2(x, y), size) * w;
            weights += w;
        }
    const float3 color = lerp(sum / max(weights, 1e-4), ImageAt(p, size), saturate(LoadAt(Sampler_sPostInput1, input.uv) * 4.0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(color);
#else
    return float4(color, 1.0);
#endif
}
