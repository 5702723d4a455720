// "FX_CreateOutline": outline strength (0 none, 1 full ink) in every channel, from the luma
// gradient (a Sobel filter) of the outline source in post input 1, sharpened by the luma step
// of the full-size image in post input 0 under the pixel, so the line keeps a crisp core.
Texture2D Sampler_sPostInput0 : register(t0);
Texture2D Sampler_sPostInput1 : register(t1);

#include "FullScreen.hlsli"

static const float kOutlineGain = 3.0;
static const float kOutlineFloor = 0.08;

float SourceLuma(int2 p, int2 size) { return Sampler_sPostInput1.Load(int3(clamp(p, int2(0, 0), size - 1), 0)).r; }

float ImageLuma(int2 p, int2 size) {
    return dot(Sampler_sPostInput0.Load(int3(clamp(p, int2(0, 0), size - 1), 0)).rgb, float3(0.299, 0.587, 0.114));
}

// The largest luma step between the full-size texels under the pixel and their neighbours.
float ImageStep(float2 uv) {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(uv * float2(size)), size - 1);
    const float c = ImageLuma(p, size);
    return max(max(abs(c - ImageLuma(p + int2(1, 0), size)), abs(c - ImageLuma(p + int2(-1, 0), size))),
               max(abs(c - ImageLuma(p + int2(0, 1), size)), abs(c - ImageLuma(p + int2(0, -1), size))));
}

float4 PSMain(VSOutput input) : SV_Target0 {
    uint width, height;
    Sampler_sPostInput1.GetDimensions(width, height);
    const int2 size = int2(max(width, 1u), max(height, 1u));
    const int2 p = min(int2(input.uv * float2(size)), size - 1);
    float l[3][3];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) l[y][x] = SourceLuma(p + int2(x - 1, y - 1), size);
    const float gx = (l[0][2] + 2.0 * l[1][2] + l[2][2]) - (l[0][0] + 2.0 * l[1][0] + l[2][0]);
    const float gy = (l[2][0] + 2.0 * l[2][1] + l[2][2]) - (l[0][0] + 2.0 * l[0][1] + l[0][2]);
    const float strength = max(length(float2(gx, gy)) * 0.5, ImageStep(input.uv));
    const float edge = saturate((strength - kOutlineFloor) * kOutlineGain);
    return float4(edge, edge, edge, 1.0);
}
