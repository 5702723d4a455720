// "FX_BlurUp": one step back up the outline's blur chain: the sharper level in post input 0
// combined with the blurred, smaller level in post input 1 (read bilinearly by hand), keeping
// the stronger of the two (the blurred one a little faded) so the line feathers into a stroke.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"

float4 CoarseAt(float2 uv) {
    uint width, height;
    Sampler_sPostInput1.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float2 at = uv * float2(size) - 0.5;
    const int2 base = int2(floor(at));
    const float2 f = at - float2(base);
    const float4 a = Sampler_sPostInput1.Load(int3(clamp(base, int2(0, 0), size - 1), 0));
    const float4 b = Sampler_sPostInput1.Load(int3(clamp(base + int2(1, 0), int2(0, 0), size - 1), 0));
    const float4 c = Sampler_sPostInput1.Load(int3(clamp(base + int2(0, 1), int2(0, 0), size - 1), 0));
    const float4 d = Sampler_sPostInput1.Load(int3(clamp(base + int2(1, 1), int2(0, 0), size - 1), 0));
    return lerp(lerp(a, b, f.x), lerp(c, d, f.x), f.y);
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const float4 fine = Sampler_sPostInput0.Load(int3(min(int2(input.uv * float2(size)), size - 1), 0));
    // The blurred level only feathers the stroke: the sharp line stays its core.
    return float4(max(fine.rgb, CoarseAt(input.uv).rgb * 0.8), 1.0);
}
