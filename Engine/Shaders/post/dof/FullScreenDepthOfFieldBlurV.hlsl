// "FX_DepthOfFieldBlurV1x": the near and far layers (post inputs 0 and 1, premultiplied by
// their blur amounts) blurred down, into the first and second target. POST_NEW_DEPTH_OF_FIELD_HQ
// blurs wider.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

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
        const float w = BlurWeight(i, kRadius);
        nearSum += w * LoadClamped(Sampler_sPostInput0, centre + int2(0, i));
        farSum += w * LoadClamped(Sampler_sPostInput1, centre + int2(0, i));
        total += w;
    }
    Layers output;
    output.mNear = nearSum / total;
    output.mFar = farSum / total;
    return output;
}
