// The mesh effects: "Mesh" (SCENE_PASS_MAIN: the colour draw), "ScenePreZ" (SCENE_PASS_PREZ:
// depth only, for the pre-pass and the stencil mask writes) and "SceneGBuffer"
// (SCENE_PASS_GBUFFER: depth with the view-space normal, the pre-pass of the brush path).
// Vertices: position, normal and first texture coordinate (through the batch's first texture-
// coordinate transform: the mesh's, with the material's animated move and scale); a second
// coordinate for lightmaps.
// The colour is the material's first input (Sampler_sMaterialInput0) times the material's
// diffuse colour (the start of its first block) and the object's. Features:
//   SKINNING_ON     four bones a vertex from the skinning block (three rows a bone);
//   SKINNING_SINGLE one bone a vertex (the first index, weight 1);
//   LGT_TEXTURE     baked light from the first lightmap through the batch's lightmap transform;
//   ENV_LIGHTING    the light-environment group's lighting: its ambient spherical harmonics
//                   (and, at the two lowest techniques, the object's own light list), and
//                   the light probes' light at the object (BufferLights' SH terms, zero
//                   without a probe sample);
//   ENV_KEY_LIGHT   and its key (directional) light;
//   CIN_LIGHTING    the object's cinematic light rig (MeshCinematicLight.hlsli), over the
//                   environment light scaled by the rig.
// The colour passes end with the fog: the light-environment group's height fog (BufferLightEnv,
// lit programs only) and then the scene's linear fog (BufferScene), both by the distance from the
// camera; with their fog off the blocks hold values that leave the colour as it is.
// Techniques: K3_TECH_HIGH lights per pixel with a specular highlight, K3_TECH_MEDIUM per
// pixel with the key light's wrap, K3_TECH_MEDIUM2 per pixel with up to eight point and spot
// lights of the object's list (BufferLightEnvData_Medium2), K3_TECH_LOW per vertex from the
// object's spherical harmonics, which fold its ambient, key and local lights together
// (BufferLightEnvForwardVertexData). MeshShadow.hlsli adds the key light's cascades at
// Medium and Medium2, the clustered lights at High and Medium and the Medium2 shadow variants.
#define K3_USE_BufferCamera b0
#define K3_USE_BufferObject b1
#define K3_USE_BufferBatch b2
#define K3_USE_BufferLightEnv b3
#define K3_USE_BufferSkinning b4
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_MEDIUM2)
#define K3_USE_BufferLightEnvData_Medium2 b6
#endif
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING)
#define K3_USE_BufferLights b7
#endif
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_LOW)
#define K3_USE_BufferLightEnvForwardVertexData b6
#endif
#if defined(SCENE_PASS_MAIN) && defined(CIN_LIGHTING)
#define K3_USE_BufferLightCin b11  // b8 and b9 are the shadow include's
#endif
#ifdef SCENE_PASS_MAIN
#define K3_USE_BufferScene b10  // the fog, and the point lights' face matrices
#endif
#include "MeshShadow.hlsli"
#include "ShadowEVSM.hlsli"
#if defined(SCENE_PASS_MAIN) && defined(ENV_LIGHTING) && defined(K3_TECH_LOW)
#include "MeshDeferredShadow.hlsli"
#endif

#ifdef SCENE_PASS_MAIN
// The material's first block starts with its diffuse colour (white for a material without one).
cbuffer BufferMaterialVertex : register(b5)
{
    float4 sMaterialDiffuseColor : packoffset(c0);
};
Texture2D Sampler_sMaterialInput0 : register(t0);
SamplerState Sampler_sMaterialInput0Sampler : register(s0);
#ifdef LGT_TEXTURE
Texture2D Sampler_sLightMap0 : register(t1);
SamplerState Sampler_sLightMap0Sampler : register(s1);
#endif
#endif

struct VSInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
#ifdef LGT_TEXTURE
    float2 lightmapUV : TEXCOORD1;
#endif
#if defined(SKINNING_ON) || defined(SKINNING_SINGLE)
    float4 blendWeights : BLENDWEIGHT;
    uint4 blendIndices : BLENDINDICES;  // R8G8B8A8_UINT in the vertices
#endif
#ifdef K3_EVSM_CASCADE_PASS
    uint instance : SV_InstanceID;
#endif
};

struct VSOutput {
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float3 world : TEXCOORD2;
    float2 uv : TEXCOORD0;
    float2 lightmapUV : TEXCOORD1;
    float3 vertexLight : COLOR0;
#ifdef K3_EVSM_CASCADE_PASS
    float2 cascadeClip : SV_ClipDistance0;
#endif
};

#if defined(SKINNING_ON) || defined(SKINNING_SINGLE)
// The skinned local position and normal: the weighted bones' three rows each.
void Skin(VSInput input, out float4 local, out float3 normal) {
    const float4 position = float4(input.position, 1.0);
    float3 p = float3(0.0, 0.0, 0.0);
    float3 n = float3(0.0, 0.0, 0.0);
#ifdef SKINNING_SINGLE
    const int count = 1;
    const float4 weights = float4(1.0, 0.0, 0.0, 0.0);
#else
    const int count = 4;
    const float4 weights = input.blendWeights;
#endif
    [unroll] for (int i = 0; i < count; ++i) {
        const int bone = int(input.blendIndices[i]) * 3;
        const float w = weights[i];
        p += w * float3(dot(sSkinningMatrices[bone], position), dot(sSkinningMatrices[bone + 1], position),
                        dot(sSkinningMatrices[bone + 2], position));
        n += w * float3(dot(sSkinningMatrices[bone].xyz, input.normal), dot(sSkinningMatrices[bone + 1].xyz, input.normal),
                        dot(sSkinningMatrices[bone + 2].xyz, input.normal));
    }
    local = float4(p, 1.0);
    normal = n;
}
#endif

#ifdef SCENE_PASS_MAIN
// Irradiance of a nine-term set towards unit normal `n` (terms 1; y; z; x; xy; yz; 3z^2 - 1;
// xz; x^2 - y^2, each light folded in scaled so that it gives its colour face on).
float3 EvaluateSH(float4 sh[9], float3 n) {
    return sh[0].rgb + sh[1].rgb * n.y + sh[2].rgb * n.z + sh[3].rgb * n.x + sh[4].rgb * (n.x * n.y) +
           sh[5].rgb * (n.y * n.z) + sh[6].rgb * (3.0 * n.z * n.z - 1.0) + sh[7].rgb * (n.x * n.z) +
           sh[8].rgb * (n.x * n.x - n.y * n.y);
}

#if defined(ENV_LIGHTING) && defined(K3_TECH_MEDIUM2)
// The object's point and spot lights: (position, 1 / radius), (spot axis, cone start),
// (falloff, 1 / cone width), colour and (diffuse, specular, wrap scale, wrap bias) rows.
float3 ObjectLights(float3 n, float3 world) {
    float3 light = float3(0.0, 0.0, 0.0);
    const uint count = min(sLightEnvCountForObject.y, 8u);
    for (uint i = 0; i < count; ++i) {
        const float4 position = sLightEnvPositionData[i];
        const float3 offset = position.xyz - world;
        const float distance = length(offset);
        const float3 toLight = offset / max(distance, 1e-5);
        const float4 attenuation = sLightEnvAttenuationData[i];
        float reach = pow(1.0 - saturate(distance * position.w), max(attenuation.x, 0.7));
        const float4 spot = sLightEnvDirectionData[i];
        if (attenuation.y > 0.0) {
            const float cone = saturate((dot(-toLight, spot.xyz) - spot.w) * attenuation.y);
            reach *= cone * cone;
        }
        const float4 colour = sLightEnvColorData[2 * i];
        const float4 terms = sLightEnvColorData[2 * i + 1];
        const float facing = saturate(dot(n, toLight) * terms.z + terms.w);
        light += colour.rgb * (terms.x * facing * reach * MeshObjectLightShadow(i, world));
    }
    return light;
}
#endif

#ifdef ENV_LIGHTING
// The light probes' terms sampled at the object.
float3 ProbeLight(float3 n) {
    float4 sh[9];
    sh[0] = sSHParam0;
    [unroll] for (int i = 0; i < 3; ++i)
        sh[1 + i] = sSHParam123[i];
    [unroll] for (int j = 0; j < 5; ++j)
        sh[4 + j] = sSHParam45678[j];
    return max(EvaluateSH(sh, n), float3(0.0, 0.0, 0.0));
}
#endif

#ifdef CIN_LIGHTING
#include "MeshCinematicLight.hlsli"
#endif

// The light reaching a surface of normal `n` at `world` from the group's ambient and key light.
float3 EnvironmentLight(float3 n, float3 world) {
    float3 light = float3(0.0, 0.0, 0.0);
#ifdef ENV_LIGHTING
    light += ProbeLight(n);
#ifdef K3_TECH_LOW
    // The object's terms hold the group's ambient and key light and its local lights.
    light += max(EvaluateSH(sLightEnvVertexSH, n), float3(0.0, 0.0, 0.0));
#else
    light += max(EvaluateSH(sLightEnvAmbientColorSH, n), float3(0.0, 0.0, 0.0));
#ifdef ENV_KEY_LIGHT
    // The block holds the direction towards the key light.
    const float3 toLight = normalize(sLightEnvKeyDirection);
    float facing = dot(n, toLight);
#ifdef K3_TECH_MEDIUM
    // The key light wraps around the terminator: (x, y) = (1, w) / (w + 1).
    facing = facing * sLightEnvKeyWrap.x + sLightEnvKeyWrap.y;
#endif
    const float keyShadow = MeshKeyLightShadow(world) * KeyLightShadowFactor(world);
    light += sLightEnvKeyColor * (sLightEnvKeyDiffuseIntensity * saturate(facing) * keyShadow);
#ifdef K3_TECH_HIGH
    const float3 toEye = normalize(sCameraPosition - world);
    // Kept off 0: a key light straight behind the surface from the eye gives no half vector.
    const float3 halfway = toLight + toEye;
    const float highlight = pow(saturate(dot(n, halfway * rsqrt(max(dot(halfway, halfway), 1e-12)))), 24.0);
    light += sLightEnvKeyColor * (sLightEnvKeySpecularIntensity * highlight * step(0.0, facing) * keyShadow);
#endif
#endif
#ifdef K3_TECH_MEDIUM2
    light += ObjectLights(n, world);
#endif
#ifdef MESH_CLUSTERED_LIGHTS
    light += MeshClusteredLights(n, world);
#endif
#endif
#else
    light = float3(1.0, 1.0, 1.0);
#endif
#ifdef CIN_LIGHTING
    light = CinematicRigLighting(light, n, world);
#endif
    return light;
}
#endif

VSOutput VSMain(VSInput input) {
    VSOutput output;
#if defined(SKINNING_ON) || defined(SKINNING_SINGLE)
    float4 local;
    float3 localNormal;
    Skin(input, local, localNormal);
#else
    const float4 local = float4(input.position, 1.0);
    const float3 localNormal = input.normal;
#endif
    const float3 world = float3(dot(sWorldMatrix[0], local), dot(sWorldMatrix[1], local), dot(sWorldMatrix[2], local));
    const float3 normal = float3(dot(sWorldMatrix[0].xyz, localNormal), dot(sWorldMatrix[1].xyz, localNormal),
                                 dot(sWorldMatrix[2].xyz, localNormal));
    output.position = mul(sViewProjectionMatrix, float4(world, 1.0));
#ifdef K3_EVSM_CASCADE_PASS
    output.position = CascadeAtlasPosition(world, input.instance, output.cascadeClip);
#endif
    output.normal = normal;
    output.world = world;
    output.uv = input.uv * sTexCoordTransform0.xy + sTexCoordTransform0.zw;
#ifdef LGT_TEXTURE
    output.lightmapUV = input.lightmapUV * sLightmapTransform.xy + sLightmapTransform.zw;
#else
    output.lightmapUV = float2(0.0, 0.0);
#endif
#if defined(SCENE_PASS_MAIN) && defined(K3_TECH_LOW)
    output.vertexLight = EnvironmentLight(normalize(normal), world);
#else
    output.vertexLight = float3(1.0, 1.0, 1.0);
#endif
    return output;
}

#if defined(SCENE_PASS_MAIN)
#ifdef ENV_LIGHTING
// The height fog's optical depth (in halvings of the light) along the view ray from `start` units
// out to the surface: the density at the camera's height, halved every 1 / falloff units up.
float HeightFogDepth(float3 ray, float distance, float start) {
    const float span = max(distance - start, 0.0);
    const float rise = ray.y / max(distance, 1e-5);  // height gained per unit along the ray
    const float atStart = sLightEnvFogDensity * exp2(-clamp(sLightEnvFogHeightFalloff * rise * start, -120.0, 120.0));
    const float fall = clamp(sLightEnvFogHeightFalloff * rise * span, -120.0, 120.0);
    // The density's integral over the span: span (1 - 2^-fall) / (fall ln 2), the span when flat.
    const float along = abs(fall) > 1e-4 ? span * (1.0 - exp2(-fall)) / (fall * 0.693147181) : span;
    return atStart * along;
}

// The group's height fog over `colour`: what the fog leaves of the surface (at least the
// fog's least opacity), the fog's colour over the rest, and the key light scattered towards
// the eye when it looks towards the light (from the key light's own start distance).
float3 EnvironmentFog(float3 colour, float3 world) {
    const float3 ray = world - sCameraPosition;
    const float distance = length(ray);
    const float kept = max(saturate(exp2(-HeightFogDepth(ray, distance, sLightEnvFogStartDistance))),
                           sLightEnvFogMinOpacity);
    const float3 view = ray / max(distance, 1e-5);
    // The block holds the direction towards the key light (zero without one); kept off 0 for
    // the power.
    const float3 key = sLightEnvKeyDirection;
    const float towards = max(saturate(dot(view, key) * rsqrt(max(dot(key, key), 1e-12))), 1e-6);
    const float keyFog = 1.0 - saturate(exp2(-HeightFogDepth(ray, distance, sLightEnvFogKeyStartDistance)));
    const float3 scattered = sLightEnvFogKeyColor * (pow(towards, max(sLightEnvFogKeyPower, 0.001)) * keyFog);
    return colour * kept + sLightEnvFogColor * (1.0 - kept) + scattered;
}
#endif

// The scene's linear fog over `colour`: none before its start, its whole alpha from its end on.
float3 SceneFog(float3 colour, float3 world) {
    const float distance = length(world - sCameraPosition);
    const float amount = saturate((distance - sFogParams.x) * sFogParams.y) * sFogColor.a;
    return colour + (sFogColor.rgb - colour) * amount;
}

float4 PSMain(VSOutput input) : SV_Target0 {
    const float4 albedo = Sampler_sMaterialInput0.Sample(Sampler_sMaterialInput0Sampler, input.uv);
#ifdef K3_TECH_LOW
    float3 light = input.vertexLight;
#ifdef ENV_LIGHTING
    light = ApplyDeferredShadow(light, normalize(input.normal), input.position.xy);
#endif
#else
    float3 light = EnvironmentLight(normalize(input.normal), input.world);
#endif
#ifdef LGT_TEXTURE
    light += Sampler_sLightMap0.Sample(Sampler_sLightMap0Sampler, input.lightmapUV).rgb * sBatchLightmapIntensity;
#endif
    float3 colour = albedo.rgb * sMaterialDiffuseColor.rgb * sObjectDiffuseColor * light;
#ifdef ENV_LIGHTING
    colour = EnvironmentFog(colour, input.world);
#endif
    colour = SceneFog(colour, input.world);
    return float4(colour, albedo.a * sObjectAlpha);
}
#elif defined(SCENE_PASS_GBUFFER)
// The view-space normal in [0, 1] (the depth comes with the draw).
float4 PSMain(VSOutput input) : SV_Target0 {
    const float3 n = normalize(mul((float3x3)sViewMatrix, normalize(input.normal)));
    return float4(n * 0.5 + 0.5, 1.0);
}
#else
// Depth only: the colour writes are masked by the draw.
float4 PSMain(VSOutput input) : SV_Target0 {
    return float4(0.0, 0.0, 0.0, 1.0);
}
#endif
