// "FX_MotionBlur": the HDR image (post input 0) blurred along each pixel's motion. The velocity
// target (post input 1) holds the screen motion since the last frame in texture coordinates,
// stored as 0.5 + 4 x motion in red and green (up to an eighth of the screen either way); the
// motion is scaled to the frame rate by the post block's motion-blur scale. Eight taps are
// spread over the motion, centred on the pixel. At the levels that keep the image as RGBM it is
// decoded and written again as RGBM.
#define K3_USE_BufferPost b0
#include "ParameterBlocks.hlsli"

Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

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
    const float2 motion = (LoadAt(Sampler_sPostInput1, input.uv).rg - 0.5) * 0.25 * sMotionBlurScale;
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < 8; ++i) sum += Source(input.uv + motion * (float(i) / 7.0 - 0.5));
    const float3 image = sum / 8.0;
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(image);
#else
    return float4(image, 1.0);
#endif
}
