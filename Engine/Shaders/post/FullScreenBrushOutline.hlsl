// "FX_BrushOutline_Simple": the image in post input 1 inked along the outline strength of post
// input 0. The outline is read a little off each pixel, by a slow wave of the pixel's place,
// so the strokes waver like a brush rather than follow the edges exactly. With
// BRUSH_DEPTH_OF_FIELD the image is softened under the strokes (and without BRUSH_OUTLINE it
// gets no ink); DOF_VIGNETTE darkens it towards the corners.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"

static const float3 kInk = float3(0.05, 0.04, 0.06);
#if defined(BRUSH_DEPTH_OF_FIELD) && !defined(BRUSH_OUTLINE)
static const float kInkStrength = 0.0;
#else
static const float kInkStrength = 0.9;
#endif

float OutlineAt(float2 uv) {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    return Sampler_sPostInput0.Load(int3(clamp(int2(uv * float2(size)), int2(0, 0), size - 1), 0)).r;
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput1.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float2 wobble = float2(sin(float(p.y) * 0.21), cos(float(p.x) * 0.17)) * 1.5 / float2(size);
    const float ink = saturate(OutlineAt(input.uv + wobble)) * kInkStrength;
    float3 image = Sampler_sPostInput1.Load(int3(p, 0)).rgb;
#ifdef BRUSH_DEPTH_OF_FIELD
    float3 soft = float3(0.0, 0.0, 0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            soft += Sampler_sPostInput1.Load(int3(clamp(p + int2(x, y), int2(0, 0), size - 1), 0)).rgb;
    image = lerp(image, soft / 25.0, saturate(OutlineAt(input.uv) * 4.0));
#endif
    float3 color = lerp(image, kInk, ink);
#ifdef DOF_VIGNETTE
    const float2 d = input.uv - 0.5;
    color *= 1.0 - 0.7 * saturate(dot(d, d) * 2.0);
#endif
    return float4(color, 1.0);
}
