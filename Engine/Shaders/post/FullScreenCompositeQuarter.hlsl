// "FX_CompositeQuarter": the half-size layer of the low-resolution passes (post input 1,
// premultiplied colour, and in alpha how much of the image still shows through: its target
// clears to alpha 1) laid over the HDR image (post input 0), read between its texels; decoded
// and encoded again at the levels that keep the image as RGBM.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const float4 texel = LoadAt(Sampler_sPostInput0, input.uv);
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    const float3 image = DecodeRGBM(texel);
#else
    const float3 image = texel.rgb;
#endif
    const float4 layer = Bilinear(Sampler_sPostInput1, input.uv);
    const float3 result = image * saturate(layer.a) + layer.rgb;
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(result);
#else
    return float4(result, texel.a);
#endif
}
