// "FX_MSAAResolveLines_Float4_1x" .. "_16x": the drawn lines (post input 0, the line target of
// the quality's sample count, cleared to nothing) laid over the HDR image the pass draws into:
// the line texel's colour comes out premultiplied by its alpha and the pass blends it over what
// is there (one, inverse source alpha). A multisampled target is resolved here, each sample
// premultiplied before the mean, so a line's soft edge keeps its colour.
#if defined(FOUR_CHANNEL_TWO_SAMPLES)
#define LINE_SAMPLES 2
#elif defined(FOUR_CHANNEL_FOUR_SAMPLES)
#define LINE_SAMPLES 4
#elif defined(FOUR_CHANNEL_EIGHT_SAMPLES)
#define LINE_SAMPLES 8
#elif defined(FOUR_CHANNEL_SIXTEEN_SAMPLES)
#define LINE_SAMPLES 16
#endif

#ifdef LINE_SAMPLES
Texture2DMS<float4> Sampler_sPostInput0 : register(t0);
#else
Texture2D Sampler_sPostInput0 : register(t0);
#endif

#include "FullScreen.hlsli"
#include "DepthOfFieldLayers.hlsli"

float4 PSMain(VSOutput input) : SV_Target0 {
#ifdef LINE_SAMPLES
    uint width, height, samples;
    Sampler_sPostInput0.GetDimensions(width, height, samples);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int s = 0; s < LINE_SAMPLES; ++s) {
        const float4 drawn = Sampler_sPostInput0.Load(p, s);
        sum += float4(drawn.rgb * drawn.a, drawn.a);
    }
    return sum / float(LINE_SAMPLES);
#else
    const float4 drawn = LoadAt(Sampler_sPostInput0, input.uv);
    return float4(drawn.rgb * drawn.a, drawn.a);
#endif
}
