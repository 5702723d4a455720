// "FX_RadialBlur": the HDR image (post input 0, decoded at the levels that keep it as RGBM)
// smeared towards the centre of the screen: 12 taps from each pixel a part of the way to the
// centre, the part being the camera's radial-blur scale. The composite blends it in by the
// distance from the centre.
#define K3_USE_BufferPost b0
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"
#include "DepthOfFieldLayers.hlsli"

float3 Source(float2 uv) {
    const float4 texel = LoadAt(Sampler_sPostInput0, uv);
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return DecodeRGBM(texel);
#else
    return texel.rgb;
#endif
}

float4 PSMain(VSOutput input) : SV_Target0 {
    const float2 towardsCentre = (float2(0.5, 0.5) - input.uv) * saturate(sRadialBlurScale);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < 12; ++i) sum += Source(input.uv + towardsCentre * (float(i) / 11.0));
    return float4(saturate(sum / 12.0), 1.0);
}
