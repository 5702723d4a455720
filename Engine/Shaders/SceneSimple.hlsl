// The simple scene effects: "SceneSimple" (a flat colour), "SceneSimple_Texture"
// (DIFFUSE_TEXTURE: the colour times the diffuse map, through the texture transform) and
// "SceneSimple_Cone" (CONE_PRIMITIVE: the two tubes of default vertex state 12 bent into a cone
// along local +z, fading towards its far end; it reads positions only, so its VERTEX_COLOR
// variants need a state with colours). Features: VERTEX_COLOR multiplies the vertex colour in,
// VAR_CLIP_PLANE clips against sClipPlane, VAR_ALPHA takes the object's alpha.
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
#ifdef DIFFUSE_TEXTURE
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

#ifdef CONE_PRIMITIVE
// A vertex of the tubes, (sin c, cos c, z): the first tube (z 0..1) is the cone's side from the apex
// to the rim, the second (z 2..3) the cap, a piece of the sphere of the cone's length about the apex
// from the rim to the axis. sPrimitiveParams: x the factor that makes the 18-sided section enclose
// the circle, y and z sin and cos of the half angle, w the length. uv.y is the distance from the
// apex as a part of the length.
float3 ConePosition(float3 tube, out float along) {
    const float2 around = tube.xy * sPrimitiveParams.x;
    const float length = sPrimitiveParams.w;
    if (tube.z < 1.5) {
        along = tube.z;
        return float3(around * sPrimitiveParams.y, sPrimitiveParams.z) * (tube.z * length);
    }
    const float angle = atan2(sPrimitiveParams.y, sPrimitiveParams.z) * (3.0 - tube.z);
    along = 1.0;
    return float3(around * sin(angle), cos(angle)) * length;
}
#endif

VSOutput VSMain(VSInput input) {
    VSOutput output;
#ifdef CONE_PRIMITIVE
    float along;
    const float4 local = float4(ConePosition(input.position, along), 1.0);
#else
    const float4 local = float4(input.position, 1.0);
#endif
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
    output.uv = float2(0.0, along);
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
#if defined(TEXTURE_DISTANCE_FIELD)
    const float distance = Sampler_sDiffuseMap.Sample(Sampler_sDiffuseMapSampler, input.uv).a;
    const float ramp = sTextSmoothness > 0.0 ? sTextSmoothness : max(fwidth(distance), 0.0001);
    color.a *= smoothstep(0.5 - ramp, 0.5 + ramp, distance);
#elif defined(TEXTURE_ALPHA_ONLY)
    color.a *= Sampler_sDiffuseMap.Sample(Sampler_sDiffuseMapSampler, input.uv).a;
#elif defined(DIFFUSE_TEXTURE)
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
