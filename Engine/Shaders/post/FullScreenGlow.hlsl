// "FX_Glow": the frame's image (post input 0) with the four glow levels (post inputs 1-4, from
// half to a sixteenth of its size) added over it, each read with bilinear filtering made from
// texel loads so the small levels spread smoothly. At the levels that keep the image as RGBM it
// is decoded and written again as RGBM: added to the encoded channels, the glow saturated
// them and tinted the whole frame.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);
Texture2D Sampler_sPostInput2 : register(t2);
Texture2D Sampler_sPostInput3 : register(t3);
Texture2D Sampler_sPostInput4 : register(t4);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

float3 Bilinear(Texture2D source, float2 uv) {
    uint width, height;
    source.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float2 at = uv * float2(size) - 0.5;
    const int2 low = int2(floor(at));
    const float2 f = at - float2(low);
    const int2 high = size - 1;
    const float3 a = source.Load(int3(clamp(low, int2(0, 0), high), 0)).rgb;
    const float3 b = source.Load(int3(clamp(low + int2(1, 0), int2(0, 0), high), 0)).rgb;
    const float3 c = source.Load(int3(clamp(low + int2(0, 1), int2(0, 0), high), 0)).rgb;
    const float3 d = source.Load(int3(clamp(low + int2(1, 1), int2(0, 0), high), 0)).rgb;
    return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float4 image = Sampler_sPostInput0.Load(int3(min(int2(input.uv * float2(size)), size - 1), 0));
    const float3 glow = 0.5 * Bilinear(Sampler_sPostInput1, input.uv) + 0.6 * Bilinear(Sampler_sPostInput2, input.uv) +
                        0.8 * Bilinear(Sampler_sPostInput3, input.uv) + 1.0 * Bilinear(Sampler_sPostInput4, input.uv);
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(DecodeRGBM(image) + glow);
#else
    return float4(image.rgb + glow, image.a);
#endif
}
