// The edge blend of the final image, in three passes of our own (simpler than the filter the
// names come from):
// - "FX_SMAA_EdgeDetect" marks where the luma of post input 0 jumps against the left (red) and
//   the upper (green) neighbour;
// - "FX_SMAA_BlendWeight" turns the edges of post input 0 into the weights of the four
//   neighbours: left and up from the pixel's own edges, right and down from its neighbours';
// - "FX_SMAA_Final" blends each pixel of post input 0 with its neighbours by the weights of
//   post input 1. Pixels away from any edge are left as they are.
Texture2D Sampler_sPostInput0 : register(t0);
#ifdef SMAA_NEIGHBORHOOD_BLENDING
Texture2D Sampler_sPostInput1 : register(t1);
#endif

#include "FullScreen.hlsli"

static const float kEdgeThreshold = 0.1;
static const float kNeighbourWeight = 0.25;

int2 InputSize() {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    return int2(max(width, 1u), max(height, 1u));
}

float4 Texel(int2 p, int2 size) { return Sampler_sPostInput0.Load(int3(clamp(p, int2(0, 0), size - 1), 0)); }

float Luma(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

float4 PSMain(VSOutput input) : SV_Target0 {
    const int2 size = InputSize();
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
#if defined(SMAA_EDGE_DETECT)
    const float lc = Luma(Texel(p, size).rgb);
    const float left = p.x > 0 && abs(lc - Luma(Texel(p + int2(-1, 0), size).rgb)) > kEdgeThreshold ? 1.0 : 0.0;
    const float up = p.y > 0 && abs(lc - Luma(Texel(p + int2(0, -1), size).rgb)) > kEdgeThreshold ? 1.0 : 0.0;
    return float4(left, up, 0.0, 1.0);
#elif defined(SMAA_BLEND_WEIGHT)
    const float2 own = Texel(p, size).rg;
    const float right = p.x + 1 < size.x ? Texel(p + int2(1, 0), size).r : 0.0;
    const float down = p.y + 1 < size.y ? Texel(p + int2(0, 1), size).g : 0.0;
    return float4(own, right, down) * kNeighbourWeight;
#else
    const float4 w = Sampler_sPostInput1.Load(int3(p, 0));
    const float3 c = Texel(p, size).rgb;
    const float3 blended = c * (1.0 - (w.x + w.y + w.z + w.w)) + Texel(p + int2(-1, 0), size).rgb * w.x +
                           Texel(p + int2(0, -1), size).rgb * w.y + Texel(p + int2(1, 0), size).rgb * w.z +
                           Texel(p + int2(0, 1), size).rgb * w.w;
    return float4(blended, 1.0);
#endif
}
