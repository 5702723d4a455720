// The movie quad: "SceneHLSMovieRGB" (HLSMOVIE_RGB) shows the movie's current frame, an RGBA
// texture, on the quad (the centred quad placed by the object block); "SceneHLSMovieYUV"
// shows a frame kept as a luma plane and an interleaved chroma plane, converted with the
// BT.601 video-range formulas (with the default textures, black luma and chroma, it is a dark
// green). Both are opaque, in the simple block's colour.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferObject b1
#define K3_USE_BufferSimple b2
#include "ParameterBlocks.hlsli"
#ifdef HLSMOVIE_RGB
Texture2D Sampler_sHLSMovieRGB : register(t0);
SamplerState Sampler_sHLSMovieRGBSampler : register(s0);
#else
Texture2D Sampler_sHLSMovieY : register(t0);
SamplerState Sampler_sHLSMovieYSampler : register(s0);
Texture2D Sampler_sHLSMovieC : register(t1);
SamplerState Sampler_sHLSMovieCSampler : register(s1);
#endif

struct VSInput {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct VSOutput {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(VSInput input) {
    VSOutput output;
    const float4 local = float4(input.position, 1.0);
    const float3 world = float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
    output.position = mul(sViewProjectionMatrix, float4(world, 1.0));
    output.uv = input.uv;
    return output;
}

float4 PSMain(VSOutput input) : SV_Target0 {
#ifdef HLSMOVIE_RGB
    const float3 rgb = Sampler_sHLSMovieRGB.Sample(Sampler_sHLSMovieRGBSampler, input.uv).rgb;
#else
    const float y = 1.164 * (Sampler_sHLSMovieY.Sample(Sampler_sHLSMovieYSampler, input.uv).r - 0.0625);
    const float2 c = Sampler_sHLSMovieC.Sample(Sampler_sHLSMovieCSampler, input.uv).rg - 0.5;
    const float3 rgb = saturate(float3(y + 1.596 * c.y, y - 0.391 * c.x - 0.813 * c.y, y + 2.018 * c.x));
#endif
    return float4(rgb * sSimpleColor.rgb, 1.0);
}
