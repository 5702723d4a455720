// "FX_OcclusionFilter": the environment lights' occlusion (post input 0, drawn at full size with
// few samples, so it is noisy) smoothed over 5 x 5 texels, each neighbour weighted by how close
// its linear depth is to the pixel's, so the smoothing does not carry a near object's shadow
// onto the wall behind it. A scene with sharp shadows (VAR_SHARP_SHADOWS) smooths over 3 x 3
// texels only, so its shadow edges stay hard.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sLinearDepthMap : register(t1);

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

static const float kDepthTolerance = 0.02;
#ifdef VAR_SHARP_SHADOWS
static const int kRadius = 1;
#else
static const int kRadius = 2;
#endif

float4 PSMain(VSOutput input) : SV_Target0 {
    const int2 size = TextureSize(Sampler_sPostInput0);
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const int2 depthSize = TextureSize(Sampler_sLinearDepthMap);
    const float2 toDepth = float2(depthSize) / float2(size);
    const float centre = LoadClamped(Sampler_sLinearDepthMap, int2(float2(p) * toDepth)).r;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    float weights = 0.0;
    for (int y = -kRadius; y <= kRadius; ++y)
        for (int x = -kRadius; x <= kRadius; ++x) {
            const int2 q = clamp(p + int2(x, y), int2(0, 0), size - 1);
            const float depth = LoadClamped(Sampler_sLinearDepthMap, int2(float2(q) * toDepth)).r;
            const float w = 1.0 / (1.0 + abs(depth - centre) / kDepthTolerance);
            sum += LoadClamped(Sampler_sPostInput0, q) * w;
            weights += w;
        }
    return sum / max(weights, 1e-5);
}
