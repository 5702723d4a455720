// The drawing of a mesh's generated procedural lines (CS_LineGeneration.hlsl writes them):
// "SceneNPRLinesCS_Rasterize" (SCENE_PASS_NPRLINE_CS), the lines in their ink, and
// "SceneNPRLinesCS_LinearDepth" (SCENE_PASS_NPRLINE_CS_FORCE_LINEAR_DEPTH), their distance from
// the eye over the far clip, for the passes that read linear depth. Both are indirect draws of
// the line vertices: each vertex stands at one end of its edge and is pushed across the line,
// in screen space, by half the line's width, so that lines keep their width at any distance.
// VAR_LINEAR_DEPTH_FETCH: a line fragment behind the scene's linear depth (Sampler_sLinearDepthMap)
// by more than a small part of its distance is hidden, the lines being drawn without a depth test.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferObject b1
#include "ParameterBlocks.hlsli"

#if defined(SCENE_PASS_NPRLINE_CS) && defined(VAR_LINEAR_DEPTH_FETCH)
Texture2D Sampler_sLinearDepthMap : register(t0);
#endif

static const float kLineHalfWidthPixels = 1.25;
static const float kHiddenDepthFraction = 0.02;
static const float3 kLineInk = float3(0.06, 0.05, 0.05);

struct VSInput {
    float4 at : POSITION;      // xyz the end, w the side (-1 or 1; 2 past the end; 0 folded)
    float4 other : TEXCOORD0;  // xyz the other end, w the alpha
};

struct VSOutput {
    float4 position : SV_Position;
    float alpha : TEXCOORD0;
    float depth : TEXCOORD1;  // distance from the eye over the far clip
};

float4 ToClip(float3 local) {
    const float4 p = float4(local, 1.0);
    const float3 world = float3(dot(sWorldMatrix[0], p), dot(sWorldMatrix[1], p), dot(sWorldMatrix[2], p));
    return mul(sViewProjectionMatrix, float4(world, 1.0));
}

VSOutput VSMain(VSInput input) {
    VSOutput output;
    const float4 here = ToClip(input.at.xyz);
    const float4 there = ToClip(input.other.xyz);
    // Pixels of the view port: its size over the target's, times the target's size.
    const float2 pixels = max(sViewport.zw / max(sBackbufferParams.xy, 1e-9), float2(1.0, 1.0));
    const float2 a = here.xy / max(here.w, 1e-6) * pixels;
    const float2 b = there.xy / max(there.w, 1e-6) * pixels;
    const float2 along = b - a;
    const float2 direction = dot(along, along) > 1e-12 ? normalize(along) : float2(1.0, 0.0);
    // Side 2: the point past the end, away from the other end (the joint of smooth lines).
    const bool beyond = input.at.w > 1.5;
    const float2 push = beyond ? -direction : float2(-direction.y, direction.x) * input.at.w;
    output.position = here;
    output.position.xy += push * (2.0 * kLineHalfWidthPixels / pixels) * here.w;
    output.alpha = input.other.w;
    output.depth = here.w / max(sCameraFar, 1e-6);
    return output;
}

#ifdef SCENE_PASS_NPRLINE_CS
float4 PSMain(VSOutput input) : SV_Target0 {
#ifdef VAR_LINEAR_DEPTH_FETCH
    uint width, height;
    Sampler_sLinearDepthMap.GetDimensions(width, height);
    const uint2 size = max(uint2(width, height), uint2(1, 1));
    const uint2 texel = min(uint2(input.position.xy * sBackbufferParams.xy * float2(size)), size - 1);
    const float scene = Sampler_sLinearDepthMap.Load(int3(texel, 0)).r;
    if (input.depth > scene * (1.0 + kHiddenDepthFraction) + 1e-4)
        discard;
#endif
    return float4(kLineInk, input.alpha);
}
#else
float4 PSMain(VSOutput input) : SV_Target0 {
    return float4(input.depth, 0.0, 0.0, 1.0);
}
#endif
