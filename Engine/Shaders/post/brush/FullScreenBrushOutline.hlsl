// The brush outline's two effects, both reading the outline strength in post input 0.
// "FX_BrushOutline_Simple" (BRUSH_SIMPLE): the image in post input 1 inked along the outline.
// The outline is read a little off each pixel, by a slow wave of the pixel's place, so the
// strokes waver like a brush rather than follow the edges exactly. With BRUSH_DEPTH_OF_FIELD
// the image is softened under the strokes (and without BRUSH_OUTLINE it gets no ink);
// DOF_VIGNETTE darkens it towards the corners. At the levels that keep the image as RGBM it is
// decoded and written again as RGBM.
// "FX_BrushOutline" (the level-0 strokes): no image; each pixel's offset, in texels of the
// offset target, along which "FX_BrushOffsetApply" reads the image. Offsets run along the
// edges, so the image is smeared in strokes; an offset longer than kInkFrom texels also marks
// ink (BRUSH_OUTLINE, or no feature at all). BRUSH_DEPTH_OF_FIELD alone scatters the pixels
// under the outline a short way (a stippled softening, no ink); DOF_VIGNETTE smears the
// corners towards the middle.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"
#include "RGBM.hlsli"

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

#ifdef BRUSH_SIMPLE
float3 ImageAt(int2 p) {
    const float4 texel = Sampler_sPostInput1.Load(int3(p, 0));
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return DecodeRGBM(texel);
#else
    return texel.rgb;
#endif
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput1.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float2 wobble = float2(sin(float(p.y) * 0.21), cos(float(p.x) * 0.17)) * 1.5 / float2(size);
    const float ink = saturate(OutlineAt(input.uv + wobble)) * kInkStrength;
    float3 image = ImageAt(p);
#ifdef BRUSH_DEPTH_OF_FIELD
    float3 soft = float3(0.0, 0.0, 0.0);
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            soft += ImageAt(clamp(p + int2(x, y), int2(0, 0), size - 1));
    image = lerp(image, soft / 25.0, saturate(OutlineAt(input.uv) * 4.0));
#endif
    float3 color = lerp(image, kInk, ink);
#ifdef DOF_VIGNETTE
    const float2 d = input.uv - 0.5;
    color *= 1.0 - 0.7 * saturate(dot(d, d) * 2.0);
#endif
#if defined(K3_TECH_HIGH) || defined(K3_TECH_LOW)
    return EncodeRGBM(color);
#else
    return float4(color, 1.0);
#endif
}
#else
static const float kInkFrom = 2.0;

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const float2 texel = 1.0 / float2(max(width, 1u), max(height, 1u));
    const float2 uv = input.uv;
    const float strength = saturate(OutlineAt(uv));
    const float2 gradient = float2(OutlineAt(uv + float2(texel.x, 0.0)) - OutlineAt(uv - float2(texel.x, 0.0)),
                                   OutlineAt(uv + float2(0.0, texel.y)) - OutlineAt(uv - float2(0.0, texel.y)));
    // Along the edge, or a slow wave of the place where the outline is flat.
    const float2 wave = float2(sin(uv.y * 23.0), cos(uv.x * 19.0));
    const float2 along = dot(gradient, gradient) > 1e-6 ? normalize(float2(-gradient.y, gradient.x)) : normalize(wave + 1e-3);
    const float sway = sin(dot(uv, float2(41.0, 37.0)));
    float2 offset = float2(0.0, 0.0);
#if defined(BRUSH_DEPTH_OF_FIELD) && !defined(BRUSH_OUTLINE)
    const float angle = frac(sin(dot(floor(uv / texel), float2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
    offset = float2(cos(angle), sin(angle)) * (kInkFrom * 0.9 * strength);
#else
    offset = along * sign(sway + 1e-3) * (2.0 * kInkFrom * strength);
#endif
#ifdef DOF_VIGNETTE
    const float2 d = uv - 0.5;
    offset -= d * (6.0 * saturate(dot(d, d) * 2.0 - 0.1)) / (texel * 24.0);
#endif
    return float4(offset, 0.0, 0.0);
}
#endif
