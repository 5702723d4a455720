// "FX_GlowPrepare": the bright part of the frame's image (post input 0) at the size of the
// target, each pixel the mean of the source texels it covers, less a threshold of 0.6 and
// scaled back up, so only what is near white glows. At the levels that keep the image as RGBM
// it is decoded first (its encoded channels are not its light).
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float3 ImageAt(int2 texel) {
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
    const int2 base = min(int2(input.uv * float2(size)), size - 1);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int y = -1; y <= 0; ++y)
        for (int x = -1; x <= 0; ++x)
            sum += ImageAt(clamp(base + int2(x, y), int2(0, 0), size - 1));
    const float3 bright = max(sum * 0.25 - 0.6, 0.0) * 2.5;
    return float4(bright, 1.0);
}
