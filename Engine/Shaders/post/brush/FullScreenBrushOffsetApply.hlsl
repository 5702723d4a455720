// "FX_BrushOffsetApply": the image in post input 0 read along the brush offsets of post input 1
// (texels of the offset target, see "FX_BrushOutline"), so it is smeared in strokes along its
// edges. Offsets longer than kInkFrom texels lay dark ink in proportion. The image is kept as
// RGBM at the levels that keep it so.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

static const float kInkFrom = 2.0;
static const float3 kInk = float3(0.05, 0.04, 0.06);

float3 ImageAt(int2 p, int2 size) {
    const float4 texel = Sampler_sPostInput0.Load(int3(clamp(p, int2(0, 0), size - 1), 0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return DecodeRGBM(texel);
#else
    return texel.rgb;
#endif
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height, offsetWidth, offsetHeight;
    Sampler_sPostInput0.GetDimensions(width, height);
    Sampler_sPostInput1.GetDimensions(offsetWidth, offsetHeight);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 offsetSize = int2(max(offsetWidth, 1u), max(offsetHeight, 1u));
    const int2 q = clamp(int2(input.uv * float2(offsetSize)), int2(0, 0), offsetSize - 1);
    const float2 offset = Sampler_sPostInput1.Load(int3(q, 0)).rg;
    // The offset in the image's own texels.
    const float2 scale = float2(size) / float2(offsetSize);
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float2 from = float2(p) + 0.5 + offset * scale;
    // Two taps along the stroke, so a stroke is a short smear rather than a copied pixel.
    const float3 smeared = 0.5 * (ImageAt(int2(floor(from)), size) + ImageAt(int2(floor(lerp(float2(p) + 0.5, from, 0.5))), size));
    const float ink = saturate((length(offset) - kInkFrom) / kInkFrom) * 0.9;
    const float3 color = lerp(smeared, kInk, ink);
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(color);
#else
    return float4(color, 1.0);
#endif
}
