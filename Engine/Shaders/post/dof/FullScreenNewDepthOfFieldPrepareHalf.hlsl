// "FX_NewDepthOfFieldPrepareHalf": the prepared image (post input 0) at half size. The colour
// is the mean of the 2 x 2 texels under each pixel; the near blur is their largest, so a near
// blur reaches over the edge of what is behind it, and the far blur their mean.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const int2 base = int2(floor(input.uv * float2(TextureSize(Sampler_sPostInput0)) - 0.5));
    float3 color = float3(0.0, 0.0, 0.0);
    float nearBlur = 0.0, farBlur = 0.0;
    for (int i = 0; i < 4; ++i) {
        const float4 texel = LoadClamped(Sampler_sPostInput0, base + int2(i & 1, i >> 1));
        color += texel.rgb;
        nearBlur = max(nearBlur, NearCoc(texel.a));
        farBlur += FarCoc(texel.a);
    }
    return float4(color * 0.25, EncodeCoc(nearBlur, farBlur * 0.25));
}
