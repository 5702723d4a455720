// "FX_FXAA": anti-aliasing of the final image (post input 0) from its luma alone. Where the
// contrast of the four neighbours passes a threshold, the pixel is blended towards the two
// neighbours across the edge (the direction of the larger luma gradient), by how strong the
// edge is; elsewhere it is left as it is.
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float Luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    const float3 c = Sampler_sPostInput0.Load(int3(p, 0)).rgb;
    const float3 n = Sampler_sPostInput0.Load(int3(clamp(p + int2(0, -1), int2(0, 0), size - 1), 0)).rgb;
    const float3 s = Sampler_sPostInput0.Load(int3(clamp(p + int2(0, 1), int2(0, 0), size - 1), 0)).rgb;
    const float3 w = Sampler_sPostInput0.Load(int3(clamp(p + int2(-1, 0), int2(0, 0), size - 1), 0)).rgb;
    const float3 e = Sampler_sPostInput0.Load(int3(clamp(p + int2(1, 0), int2(0, 0), size - 1), 0)).rgb;
    const float lc = Luma(c), ln = Luma(n), ls = Luma(s), lw = Luma(w), le = Luma(e);
    const float lo = min(lc, min(min(ln, ls), min(lw, le)));
    const float hi = max(lc, max(max(ln, ls), max(lw, le)));
    const float contrast = hi - lo;
    if (contrast < max(0.05, hi * 0.125))
        return float4(c, 1.0);
    const bool horizontal = abs(ln + ls - 2.0 * lc) >= abs(lw + le - 2.0 * lc);
    const float3 across = horizontal ? (n + s) * 0.5 : (w + e) * 0.5;
    const float strength = saturate(contrast / max(hi, 1e-4)) * 0.5;
    return float4(lerp(c, across, strength), 1.0);
}
