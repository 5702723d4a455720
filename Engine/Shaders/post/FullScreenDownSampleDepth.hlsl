// "FX_DownSampleDepth" and "FX_LinearDownSampleDepth" (LINEAR_DEPTH): a depth at half size for
// the low-resolution passes, each pixel the nearest of the 2 x 2 full-size texels under it, so
// that what is drawn at half size is hidden wherever any of its full-size pixels is. The first
// reads the depth buffer (post input 0), the second the linear depth target.
#ifdef LINEAR_DEPTH
Texture2D Sampler_sLinearDepthMap : register(t0);
#define DEPTH_SOURCE Sampler_sLinearDepthMap
#else
Texture2D Sampler_sPostInput0 : register(t0);
#define DEPTH_SOURCE Sampler_sPostInput0
#endif

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
    const int2 base = int2(floor(input.uv * float2(TextureSize(DEPTH_SOURCE)) - 0.5));
    float nearest = 1.0;
    for (int i = 0; i < 4; ++i)
        nearest = min(nearest, LoadClamped(DEPTH_SOURCE, base + int2(i & 1, i >> 1)).r);
    return float4(nearest, 0.0, 0.0, 1.0);
}
