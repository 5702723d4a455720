// "FX_BrushOutlineBlurPrepare": the first half of the brush filter. Pixels on the outline (post
// input 1) or on a step of the linear depth (post input 2) keep the image of post input 0 as it
// is and are marked in the stencil; every other pixel is left to "FX_BrushOutlineBlur", which
// smooths it. The image is kept as RGBM at the levels that keep it so (copied texel for texel).
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);
Texture2D Sampler_sPostInput2 : register(t2);

#include "FullScreen.hlsli"

static const float kOutlineEdge = 0.15;
static const float kDepthStep = 0.02;

float LoadAt(Texture2D map, float2 uv) {
    uint width, height;
    map.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    return map.Load(int3(clamp(int2(uv * float2(size)), int2(0, 0), size - 1), 0)).r;
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float2 texel = 1.0 / float2(size);
    const float depth = LoadAt(Sampler_sPostInput2, input.uv);
    float step = 0.0;
    step = max(step, abs(LoadAt(Sampler_sPostInput2, input.uv + float2(texel.x, 0.0)) - depth));
    step = max(step, abs(LoadAt(Sampler_sPostInput2, input.uv - float2(texel.x, 0.0)) - depth));
    step = max(step, abs(LoadAt(Sampler_sPostInput2, input.uv + float2(0.0, texel.y)) - depth));
    step = max(step, abs(LoadAt(Sampler_sPostInput2, input.uv - float2(0.0, texel.y)) - depth));
    if (LoadAt(Sampler_sPostInput1, input.uv) < kOutlineEdge && step < kDepthStep) discard;
    return Sampler_sPostInput0.Load(int3(min(int2(input.uv * float2(size)), size - 1), 0));
}
