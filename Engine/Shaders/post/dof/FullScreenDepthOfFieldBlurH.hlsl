// "FX_DepthOfFieldBlurH1x": the half-size prepared image (post input 0) split into its near
// and far layers (see DepthOfFieldLayers.hlsli) and blurred across: the near layer into the
// first target, the far layer into the second. POST_NEW_DEPTH_OF_FIELD_HQ blurs wider.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

#ifdef POST_NEW_DEPTH_OF_FIELD_HQ
static const int kRadius = 6;
#else
static const int kRadius = 4;
#endif

struct Layers {
    float4 mNear : SV_Target0;
    float4 mFar : SV_Target1;
};

Layers PSMain(VSOutput input) {
    const int2 centre = int2(floor(input.uv * float2(TextureSize(Sampler_sPostInput0))));
    float4 nearSum = float4(0.0, 0.0, 0.0, 0.0), farSum = float4(0.0, 0.0, 0.0, 0.0);
    float total = 0.0;
    for (int i = -kRadius; i <= kRadius; ++i) {
        const float4 texel = LoadClamped(Sampler_sPostInput0, centre + int2(i, 0));
        const float w = BlurWeight(i, kRadius);
        const float nearBlur = NearCoc(texel.a), farBlur = FarCoc(texel.a);
        nearSum += w * float4(texel.rgb * nearBlur, nearBlur);
        farSum += w * float4(texel.rgb * farBlur, farBlur);
        total += w;
    }
    Layers output;
    output.mNear = nearSum / total;
    output.mFar = farSum / total;
    return output;
}
