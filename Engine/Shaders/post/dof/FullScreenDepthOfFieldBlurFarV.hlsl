// "FX_DepthOfFieldBlurV2x2" and "FX_DepthOfFieldBlurV2x4": the widened far layer (post input
// 0) blurred further down while its height is halved, with taps two (DOF_FAR_BLUR_2x) or four
// (DOF_FAR_BLUR_4x) source texels apart.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

#ifdef DOF_FAR_BLUR_4x
static const int kStep = 4;
#else
static const int kStep = 2;
#endif
static const int kRadius = 3;

float4 PSMain(VSOutput input) : SV_Target0 {
    const float2 at = input.uv * float2(TextureSize(Sampler_sPostInput0));
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    float total = 0.0;
    for (int i = -kRadius; i <= kRadius; ++i) {
        const float w = BlurWeight(i, kRadius);
        sum += w * Bilinear(Sampler_sPostInput0, (at + float2(0.0, i * kStep)) / float2(TextureSize(Sampler_sPostInput0)));
        total += w;
    }
    return sum / total;
}
