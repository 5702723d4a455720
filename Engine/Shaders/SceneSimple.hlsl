// The simple scene effects: "SceneSimple" (a flat colour), "SceneSimple_Texture"
// (DIFFUSE_TEXTURE: the colour times the diffuse map, through the texture transform) and "SceneSimple_Cone" (CONE_PRIMITIVE:
// a cone primitive fading towards its rim). Features: VERTEX_COLOR multiplies the vertex
// colour in, VAR_CLIP_PLANE clips against sClipPlane, VAR_ALPHA takes the object's alpha.
// The technique levels (K3_TECH_HIGH ... K3_TECH_LOW) only soften the cone's fade here.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferObject b1
#define K3_USE_BufferSimple b2
#include "ParameterBlocks.hlsli"

#ifdef DIFFUSE_TEXTURE
Texture2D Sampler_sDiffuseMap : register(t0);
SamplerState Sampler_sDiffuseMapSampler : register(s0);
#endif

struct VSInput {
    float3 position : POSITION;
#ifdef VERTEX_COLOR
    float4 color : COLOR0;
#endif
#if defined(DIFFUSE_TEXTURE) || defined(CONE_PRIMITIVE)
    float2 uv : TEXCOORD0;
#endif
};

struct VSOutput {
    float4 position : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
#ifdef VAR_CLIP_PLANE
    float clip : SV_ClipDistance0;
#endif
};

VSOutput VSMain(VSInput input) {
    VSOutput output;
    const float4 local = float4(input.position, 1.0);
    const float3 world = float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
    output.position = mul(sViewProjectionMatrix, float4(world, 1.0));
    output.color = sSimpleColor;
#ifdef VERTEX_COLOR
    output.color *= input.color;
#endif
#ifdef VAR_ALPHA
    output.color.a *= sObjectAlpha;
#endif
#if defined(DIFFUSE_TEXTURE)
    // The texture transform picks a rectangle of the map (the identity shows all of it).
    output.uv = input.uv.x * sTextureMatrix0.xy + input.uv.y * sTextureMatrix0.zw + sTextureMatrix1;
#elif defined(CONE_PRIMITIVE)
    output.uv = input.uv;
#else
    output.uv = float2(0.0, 0.0);
#endif
#ifdef VAR_CLIP_PLANE
    output.clip = dot(float4(world, 1.0), sClipPlane);
#endif
    return output;
}

float4 PSMain(VSOutput input) : SV_Target0 {
    float4 color = input.color;
#ifdef DIFFUSE_TEXTURE
    color *= Sampler_sDiffuseMap.Sample(Sampler_sDiffuseMapSampler, input.uv);
#endif
#ifdef CONE_PRIMITIVE
#ifdef K3_TECH_LOW
    const float fade = 1.0 - input.uv.y;
#else
    const float fade = saturate(1.0 - input.uv.y * input.uv.y);
#endif
    color.a *= fade;
#endif
    return color;
}
