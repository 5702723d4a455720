// The light of a cinematic light rig on a mesh ("CIN_LIGHTING", the "BufferLightCin" block):
// the rig's key, rim and fill lights, each a directional light with its own colour, diffuse
// intensity, wrap and specular intensity, over the scene's environment light scaled by the
// rig's "CinRig - Intensity EnvLight". Without ENV_LIGHTING the rig alone lights the mesh.
// At K3_TECH_HIGH the rig's shadow light is darkened by the rig's own EVSM shadow map
// (Sampler_sEVSMShadow1) where the block says the rig drew one this frame: the block's four
// rows take a world position to the map's (u, v, depth), and the shadow fades out over the
// last 30 % of the rig's shadow distance.
// Included by Mesh.hlsl after the parameter blocks and ShadowEVSM.hlsli; needs BufferLightCin
// and BufferCamera.
#ifndef MESH_CINEMATIC_LIGHT_HLSLI
#define MESH_CINEMATIC_LIGHT_HLSLI

#ifdef K3_TECH_HIGH
#define K3_RIG_SHADOW 1
Texture2D Sampler_sEVSMShadow1 : register(t8);
SamplerState Sampler_sEVSMShadow1Sampler : register(s8);

// EVSMVisibility for a map of 16-bit unsigned texels: near the light the positive warp and
// the squares fall below one step of the texels and read as 0, which would leave every such
// receiver in shadow; the variances are kept at two steps at least (the negative warp, large
// there, still finds the occluders near the light).
float CinematicRigEVSMVisibility(float4 moments, float depth) {
    const float4 receiver = EVSMMomentsFromDepth(depth);
    const float storageStep = 2.0 / 65535.0;
    const float positiveStep = max(0.0005 * kEVSMPositiveExponent * receiver.x, storageStep);
    const float negativeStep = max(0.0005 * kEVSMNegativeExponent * receiver.z, storageStep);
    const float positive = EVSMChebyshevUpper(moments.x, moments.y, receiver.x, positiveStep * positiveStep, 0.2);
    const float negative = EVSMChebyshevUpper(-moments.z, moments.w, -receiver.z, negativeStep * negativeStep, 0.2);
    return min(positive, negative);
}

// How much of the rig's shadow light reaches `world`: 1 without a map this frame, outside the
// map and beyond the rig's shadow distance.
float CinematicRigShadow(float3 world) {
    if (sLightCinWorldToShadow[3].w == 0.0)
        return 1.0;  // no map: the block's rows are 0
    const float4 p = float4(world, 1.0);
    const float3 map = float3(dot(sLightCinWorldToShadow[0], p), dot(sLightCinWorldToShadow[1], p),
                              dot(sLightCinWorldToShadow[2], p));
    if (any(map.xy < 0.0) || any(map.xy > 1.0) || map.z >= 1.0)
        return 1.0;
    const float4 moments = Sampler_sEVSMShadow1.SampleLevel(Sampler_sEVSMShadow1Sampler, map.xy, 0.0);
    const float visibility = CinematicRigEVSMVisibility(moments, map.z);
    const float distance = -mul(sViewMatrix, p).z;
    const float fade = saturate(distance * sLightCinShadowInvDeltaDistance + sLightCinShadowMinDistance);
    return lerp(visibility, 1.0, fade);
}

// The block's light (0 key, 1 rim, 2 fill) the rig's map was drawn along: its shadow light is
// the first of key, fill and rim that it has, and a light it lacks is all zero.
int CinematicRigShadowedLight() {
    if (any(sLightCinColor0 * sLightCinDiffuseIntensity0 != 0.0))
        return 0;
    if (any(sLightCinColor2 * sLightCinDiffuseIntensity2 != 0.0))
        return 2;
    return 1;
}

float CinematicRigShadowIntensity(int k) {
    return k == 0 ? sLightCinShadowIntensity0 : (k == 1 ? sLightCinShadowIntensity1 : sLightCinShadowIntensity2);
}
#endif

struct CinematicRigLight {
    float3 colour;
    float diffuse;
    float2 wrap;      // (1, w) / (w + 1)
    float specular;
    float3 toLight;   // the block holds the way towards the light
};

CinematicRigLight CinematicRigLightAt(int k) {
    CinematicRigLight light;
    if (k == 0) {
        light.colour = sLightCinColor0;
        light.diffuse = sLightCinDiffuseIntensity0;
        light.wrap = sLightCinWrap0;
        light.specular = sLightCinSpecularIntensity0;
        light.toLight = sLightCinDirection0;
    } else if (k == 1) {
        light.colour = sLightCinColor1;
        light.diffuse = sLightCinDiffuseIntensity1;
        light.wrap = sLightCinWrap1;
        light.specular = sLightCinSpecularIntensity1;
        light.toLight = sLightCinDirection1;
    } else {
        light.colour = sLightCinColor2;
        light.diffuse = sLightCinDiffuseIntensity2;
        light.wrap = sLightCinWrap2;
        light.specular = sLightCinSpecularIntensity2;
        light.toLight = sLightCinDirection2;
    }
    return light;
}

// `environment` is what the scene's lights give the surface (unused without ENV_LIGHTING).
float3 CinematicRigLighting(float3 environment, float3 n, float3 world) {
#ifdef ENV_LIGHTING
    float3 total = environment * sLightCinLightEnvIntensity;
#else
    float3 total = float3(0.0, 0.0, 0.0);
#endif
#ifdef K3_RIG_SHADOW
    const int shadowed = CinematicRigShadowedLight();
    const float rigShadow = CinematicRigShadow(world);
#endif
    [unroll] for (int k = 0; k < 3; ++k) {
        CinematicRigLight light = CinematicRigLightAt(k);
#ifdef K3_RIG_SHADOW
        if (k == shadowed) {
            const float lit = lerp(1.0, rigShadow, CinematicRigShadowIntensity(k));
            light.diffuse *= lit;
            light.specular *= lit;
        }
#endif
        // A disabled light is all zero: no colour, nothing added (its direction is kept off 0).
        const float3 toLight = light.toLight * rsqrt(max(dot(light.toLight, light.toLight), 1e-12));
        const float facing = dot(n, toLight);
        total += light.colour * (light.diffuse * saturate(facing * light.wrap.x + light.wrap.y));
#ifdef K3_TECH_HIGH
        const float3 toEye = normalize(sCameraPosition - world);
        // Kept off 0: a light straight behind the surface from the eye gives no half vector.
        const float3 halfway = toLight + toEye;
        const float highlight = pow(saturate(dot(n, halfway * rsqrt(max(dot(halfway, halfway), 1e-12)))), 24.0);
        total += light.colour * (light.specular * highlight * step(0.0, facing));
#endif
    }
    return total;
}

#endif
