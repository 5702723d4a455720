// "FX_DepthOfFieldPrepare": the HDR image (post input 0) reduced to the size of the target the
// depth-of-field blurs start from, each pixel the mean of the source texels it covers (at
// most 4 x 4); decoded first at the levels that keep it as RGBM.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float3 Source(int2 texel) {
    const float4 value = Sampler_sPostInput0.Load(int3(texel, 0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return DecodeRGBM(value);
#else
    return value.rgb;
#endif
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    // The source texels under this pixel: the source-to-target ratio in each direction.
    const int2 span = clamp(int2(ceil(float2(size.x * abs(ddx(input.uv.x)), size.y * abs(ddy(input.uv.y))))), 1, 4);
    const int2 base = min(int2(input.uv * float2(size) - 0.5 * float2(span) + 0.5), size - 1);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int y = 0; y < span.y; ++y)
        for (int x = 0; x < span.x; ++x)
            sum += Source(clamp(base + int2(x, y), int2(0, 0), size - 1));
    return float4(sum / float(span.x * span.y), 1.0);
}
