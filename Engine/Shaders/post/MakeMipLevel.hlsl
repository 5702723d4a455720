// "MakeMipLevel": one mip level of a render target from the level above it (post input 0, a
// view of that level alone), each texel the mean of the 2 x 2 source texels around its texture
// coordinate, which at half the source's size are the four it covers (the last row or column
// of an odd size repeats). "MakeMipLevel_Array" (MAKE_MIP_LEVEL_ARRAY) does the same for one
// slice of an array target, drawing only the region quads of its vertex buffer, whose
// positions and texture coordinates are those of the regions.
#ifdef MAKE_MIP_LEVEL_ARRAY
Texture2DArray Sampler_sPostInput0 : register(t0);

struct VSInput {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(VSInput input) {
    VSOutput output;
    output.position = float4(input.position, 0.0, 1.0);
    output.uv = input.uv;
    return output;
}

float4 Source(int2 texel) { return Sampler_sPostInput0.Load(int4(texel, 0, 0)); }

int2 SourceSize() {
    uint width, height, slices;
    Sampler_sPostInput0.GetDimensions(width, height, slices);
    return int2(max(width, 1u), max(height, 1u));
}
#else
Texture2D Sampler_sPostInput0 : register(t0);

#include "FullScreen.hlsli"

float4 Source(int2 texel) { return Sampler_sPostInput0.Load(int3(texel, 0)); }

int2 SourceSize() {
    uint width, height;
    Sampler_sPostInput0.GetDimensions(width, height);
    return int2(max(width, 1u), max(height, 1u));
}
#endif

float4 PSMain(VSOutput input) : SV_Target0 {
    const int2 size = SourceSize();
    const int2 base = clamp(int2(floor(input.uv * float2(size) - 0.5)), int2(0, 0), size - 1);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            sum += Source(min(base + int2(x, y), size - 1));
    return sum * 0.25;
}
